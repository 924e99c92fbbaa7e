#pragma once
// The exception directory: one line per function entry, and the selected
// x64 function's unwind information below.

#include <memory>

#include "core/image/ByteView.h"
#include "widgets/FormWindow.h"

class QLabel;
class QPlainTextEdit;

namespace vellumark {

class ExceptionListing;
class ListingView;

class Tfrm_EXCEPTION : public FormWindow {
    Q_OBJECT
public:
    explicit Tfrm_EXCEPTION(ImageBuffer& mem, MessageSink& sink);

    // Any notes, a header line, then one line per entry (or a dump).
    ListingView* Memo1;
    // The selected x64 entry's UNWIND_INFO.
    QPlainTextEdit* Memo2;
    // What could not be shown; hidden while empty.
    QLabel* Label_Notes;

    // Shows the UNWIND_INFO of the entry on `row` of Memo1; empties Memo2 for
    // any other line.
    void Memo1Select(int row);

protected:
    void FormShow() override;

private:
    ImageBuffer& m_mem;
    // The lines Memo1 shows, with the bytes they were made from.
    std::shared_ptr<const ExceptionListing> m_listing;
};

} // namespace vellumark
