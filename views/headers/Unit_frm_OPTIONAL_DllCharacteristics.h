#pragma once

#include <QFrame>
#include <QListWidget>
#include <cstdint>

#include "widgets/FormWindow.h"
#include "core/image/ByteView.h"

namespace vellumark {

// Lists the optional header's DllCharacteristics as named flags.
class Tfrm_DllCharacteristics : public FormWindow {
    Q_OBJECT
public:
    explicit Tfrm_DllCharacteristics(ImageBuffer& mem, MessageSink& sink);

    QFrame* Panel1 = nullptr;
    QListWidget* CheckListBox1 = nullptr;

protected:
    void FormShow() override;

private:
    ImageBuffer& m_mem;
};

} // namespace vellumark
