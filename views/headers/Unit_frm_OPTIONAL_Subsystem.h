#pragma once

#include <QFrame>
#include <cstdint>

#include "widgets/FormWindow.h"
#include "core/image/ByteView.h"
#include "widgets/DecoderDialog.h"

namespace vellumark {

// Names the subsystem the image expects by the optional header's Subsystem.
class Tfrm_Subsystem : public FormWindow {
    Q_OBJECT
public:
    explicit Tfrm_Subsystem(ImageBuffer& mem, MessageSink& sink);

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
