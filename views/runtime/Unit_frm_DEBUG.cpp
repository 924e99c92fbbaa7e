/*
 * Lists an image's debug directory, one row per entry, and shows the selected entry's data below
 * it. FormShow reads the directory into DebugEntriesModel and selects the first row, which runs
 * ListView1SelectItem to fill Memo1. The model keeps the entries as they were read, while an
 * entry's data and the row-bytes command go back to the buffer as it is at that moment. Without
 * any entry, the problems met in reading take the place of the data.
 */
#include "views/runtime/Unit_frm_DEBUG.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTreeView>
#include <QVBoxLayout>
#include <memory>

#include "core/directories/DebugDirectory.h"
#include "core/image/ImageLayout.h"
#include "widgets/ListingView.h"
#include "widgets/RowBytes.h"
#include "widgets/UiCommon.h"

namespace vellumark {

namespace {

// The order here is the order of the cases in DebugEntriesModel::data, and the number of names is
// the column count. A new column needs both a name here and a case there.
const char* const kColumns[] = {"Characteristics", "TimeDateStamp",   "MajorVersion",     "MinorVersion",
                                "Type",            "SizeOfData",      "AddressOfRawData", "PointerToRawData"};

} // namespace

// The entries as read at the window's fill; each cell's text made when drawn,
// so that a hostile Size does not cost a row object per entry.
class DebugEntriesModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Replaces the whole table. The entries and the row count change together between the two
    // reset calls, so the view drops its old indexes and does not ask for a row that is gone.
    void setDirectory(DebugDirectory d)
    {
        beginResetModel();
        m_directory = std::move(d);
        // A view over an int row count: the rest of a larger table is not listed.
        m_rows = static_cast<int>(std::min<std::size_t>(m_directory.entries.size(), 0x7FFFFFFF));
        endResetModel();
    }
    const DebugDirectory& directory() const { return m_directory; }

    // Rows have no children, so a valid parent gets 0; this keeps the table flat in a tree view.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(std::size(kColumns));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < static_cast<int>(std::size(kColumns)))
            return QString::fromLatin1(kColumns[section]);
        return QVariant();
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
            return QVariant();
        // The row needs no further test: the view's indexes come from rowCount, which is never
        // above the number of entries.
        const IMAGE_DEBUG_DIRECTORY e = m_directory.entries[static_cast<std::size_t>(index.row())];
        switch (index.column()) {
        // The digits follow each member's size, 8 for 32 bits and 4 for 16. The type is the one
        // column shown as text.
        case 0: return hexText(e.Characteristics, 8);
        case 1: return hexText(e.TimeDateStamp, 8);
        case 2: return hexText(e.MajorVersion, 4);
        case 3: return hexText(e.MinorVersion, 4);
        case 4: return fromCore(debugTypeText(e.Type));
        case 5: return hexText(e.SizeOfData, 8);
        case 6: return hexText(e.AddressOfRawData, 8);
        case 7: return hexText(e.PointerToRawData, 8);
        default: return QVariant();
        }
    }

private:
    DebugDirectory m_directory;
    int m_rows = 0;
};

Tfrm_DEBUG::Tfrm_DEBUG(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
    setObjectName(QStringLiteral("frm_DEBUG"));
    setWindowTitle(QStringLiteral("调试目录"));
    setFont(tahomaFont(11));
    resize(940, 480);

    m_entries = new DebugEntriesModel(this);
    ListView1 = new QTreeView(this);
    nameControl(ListView1, QStringLiteral("ListView1"), QStringLiteral("调试目录项"));
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Sets the still empty model now, because the view gets its selection model from this call and
    // the connection at the end needs it. FormShow refills this same model instead of setting a
    // new one, so the connection stays good.
    ListView1->setModel(m_entries);
    ListView1->header()->setStretchLastSection(false);
    ListView1->header()->setDefaultSectionSize(104);

    Memo1 = new ListingView(this);
    nameControl(Memo1, QStringLiteral("Memo1"), QStringLiteral("所选调试数据"));
    Memo1->setFont(cjkMonospaceFont(13, QStringLiteral("新宋体")));

    Label_Notes = notesLabel(this);
    showNotes(Label_Notes, QString());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(ListView1, 1);
    layout->addWidget(Memo1, 2);
    layout->addWidget(Label_Notes);

    // The entry as the file loaded now holds it.
    offerRowBytes(
        ListView1,
        [this](const QModelIndex& row) -> std::optional<RowStructure> {
            if (!row.isValid())
                return std::nullopt;
            return debugEntryStructure(m_mem.layout()->loader(), static_cast<std::size_t>(row.row()));
        },
        sayInNotes(Label_Notes));

    connect(ListView1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { guarded([&] { ListView1SelectItem(current); }); });
}

void Tfrm_DEBUG::FormShow()
{
    m_entries->setDirectory(readDebugDirectory(m_mem));
    // Must follow the fill, since the widths are taken from the cells' contents.
    ListView1->header()->resizeSections(QHeaderView::ResizeToContents);
    if (m_entries->rowCount() > 0) {
        // Raises currentRowChanged, and the handler fills Memo1; hence the return without touching
        // it here.
        ListView1->setCurrentIndex(m_entries->index(0, 0));
        return;
    }
    // With no row there is no selection to trigger the handler, so the problems are put in Memo1
    // directly. If there are none either, the listing is empty.
    auto lines = std::make_shared<TextLines>();
    for (const std::string& p : m_entries->directory().problems)
        lines->add(p);
    Memo1->setListing(lines);
}

void Tfrm_DEBUG::ListView1SelectItem(const QModelIndex& current)
{
    // The selection can also become empty, and the previous entry's data must not stay on show
    // then.
    if (!current.isValid()) {
        Memo1->clearListing();
        return;
    }
    const DebugDirectory& d = m_entries->directory();
    // The entry as listed; its data as the buffer holds it now.
    auto listing = std::make_shared<DebugDataListing>(
        debugDataListing(m_mem, d.entries[static_cast<std::size_t>(current.row())]));
    // Our choice: what of the directory itself is not in the file follows
    // every entry's data, so that it stays in sight whichever row is selected.
    for (const std::string& p : d.problems)
        listing->tail.add(p);
    Memo1->setListing(listing);
}

} // namespace vellumark
