#pragma once

#include <QFrame>
#include <cstdint>

#include "widgets/FormWindow.h"
#include "core/image/ByteView.h"
#include "widgets/DecoderDialog.h"

namespace vellumark {

// Tells an ordinary image from a ROM image by the optional header's Magic.
class TFrm_Magic : public FormWindow {
    Q_OBJECT
public:
    explicit TFrm_Magic(ImageBuffer& mem, MessageSink& sink);

    // The selected item, or -1 when none is.
    int itemIndex() const { return m_group.items->checkedId(); }

    QFrame* Panel1 = nullptr;
    QGroupBox* DBRadioGroup1 = nullptr;

protected:
    void FormShow() override;

private:
    ImageBuffer& m_mem;
    decoder::RadioGroup m_group;
};

} // namespace vellumark
