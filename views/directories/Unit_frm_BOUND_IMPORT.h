#pragma once
// The bound import view: each bound module with its time stamp, and the
// modules it forwards to.

#include <memory>

#include "core/image/ByteView.h"
#include "widgets/FormWindow.h"

class QAction;
class QLabel;

namespace vellumark {

class BoundImportListing;
class ListingView;

class Tfrm_BOUND_IMPORT : public FormWindow {
    Q_OBJECT
public:
    explicit Tfrm_BOUND_IMPORT(ImageBuffer& mem, MessageSink& sink);

    // Opens the time-stamp dialog for the selected line's TimeDateStamp.
    void TimeDateStampClick();

    ListingView* Memo1;
    // The listing's context-menu entry "文件生成时间".
    QAction* Action_TimeDateStamp;
    // What could not be shown; hidden while empty.
    QLabel* Label_Notes;

protected:
    void FormShow() override;

private:
    // The selected line's time stamp as its hex text; empty when the line holds none.
    QString selectedStamp() const;
    void updateStampAction();

    ImageBuffer& m_mem;
    std::shared_ptr<const BoundImportListing> m_listing;
};

} // namespace vellumark
