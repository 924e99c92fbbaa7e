#pragma once
// The import address table view: one line per slot, with the import the
// import directory puts there.

#include <memory>

#include "core/image/ByteView.h"
#include "widgets/FormWindow.h"

class QLabel;

namespace vellumark {

class IatListing;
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
    // The lines shown, for the slot of a row.
    std::shared_ptr<const IatListing> m_listing;
};

} // namespace vellumark
