#pragma once
// The debug directory: one row per entry, and the selected entry's data decoded.

#include "core/image/ByteView.h"
#include "widgets/FormWindow.h"

class QLabel;
class QModelIndex;
class QTreeView;

namespace vellumark {

class DebugEntriesModel;
class ListingView;

class Tfrm_DEBUG : public FormWindow {
    Q_OBJECT
public:
    explicit Tfrm_DEBUG(ImageBuffer& mem, MessageSink& sink);

    // A report list, one row per IMAGE_DEBUG_DIRECTORY.
    QTreeView* ListView1;
    // The selected entry's data, decoded or dumped.
    ListingView* Memo1;
    // What could not be shown; hidden while empty.
    QLabel* Label_Notes;

    void ListView1SelectItem(const QModelIndex& current);

protected:
    void FormShow() override;

private:
    ImageBuffer& m_mem;
    DebugEntriesModel* m_entries;
};

} // namespace vellumark
