#pragma once
// The import address table view: one line per slot, with the import the
// import directory puts there.

#include "core/image/ByteView.h"
#include "widgets/FormWindow.h"

class QLabel;

namespace vellumark {

class ListingView;

class Tfrm_IAT : public FormWindow {
    Q_OBJECT
public:
    explicit Tfrm_IAT(ImageBuffer& mem, MessageSink& sink);

    // What could not be read.
    QLabel* Label_Notes;
    ListingView* Memo1;

protected:
    void FormShow() override;

private:
    ImageBuffer& m_mem;
};

} // namespace vellumark
