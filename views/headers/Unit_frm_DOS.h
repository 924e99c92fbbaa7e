#pragma once
// The DOS header view: the nineteen fields of IMAGE_DOS_HEADER, read-only.

#include <QList>

#include "widgets/FormWindow.h"
#include "core/image/ByteView.h"

class QLineEdit;

namespace vellumark {

class Tfrm_DOS : public FormWindow {
    Q_OBJECT
public:
    explicit Tfrm_DOS(ImageBuffer& mem, MessageSink& sink);

protected:
    void FormShow() override;

private:
    ImageBuffer& m_mem;
    // One edit per row of the row table, in its order.
    QList<QLineEdit*> m_edits;
};

} // namespace vellumark
