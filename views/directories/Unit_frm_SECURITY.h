#pragma once
// The certificate table (the digital signature) as a hexadecimal dump.

#include "core/image/ByteView.h"
#include "widgets/FormWindow.h"

class QScrollArea;

namespace vellumark {

class ListingView;

class Tfrm_SECURITY : public FormWindow {
    Q_OBJECT
public:
    explicit Tfrm_SECURITY(ImageBuffer& mem, MessageSink& sink);

    QScrollArea* ScrollBox1;
    // Read-only, fixed pitch so that the dump's columns line up.
    ListingView* Memo1;

protected:
    void FormShow() override;

private:
    ImageBuffer& m_mem;
};

} // namespace vellumark
