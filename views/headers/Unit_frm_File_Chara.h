#pragma once

#include <QFrame>
#include <QListWidget>
#include <cstdint>

#include "widgets/FormWindow.h"
#include "core/image/ByteView.h"

namespace vellumark {

// Lists the file header's Characteristics as named flags.
class Tfrm_Characteristics : public FormWindow {
    Q_OBJECT
public:
    explicit Tfrm_Characteristics(ImageBuffer& mem, MessageSink& sink);

    QFrame* Panel1 = nullptr;
    QListWidget* CheckListBox1 = nullptr;

protected:
    void FormShow() override;

private:
    ImageBuffer& m_mem;
};

} // namespace vellumark
