/*
 * Shows the Rich header of the loaded image as a few read-only fields above a table of its
 * entries. The static open() parses the buffer first and creates a window only if a header is
 * found; otherwise it just sends a message. The constructor builds empty controls, and FormShow()
 * parses the buffer again to fill them and hands the entries to the table model. The window keeps
 * a reference to the buffer, so the buffer must outlive it.
 */
#include "views/facts/Unit_frm_RICH.h"

#include <QAbstractTableModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>
#include <QVBoxLayout>
#include <utility>

#include "core/analysis/RichHeader.h"
#include "core/analysis/RichProducts.h"
#include "widgets/UiCommon.h"

namespace vellumark {

namespace {
// The order must match the cases in data(). The length also sets the column count, so a new title
// needs a case there too.
const char* const kColumns[] = {"序号", "comp.id", "产品 ID", "build", "count", "产品名称", "工具链版本"};
} // namespace

// The decoded entries; each cell's text made when drawn.
class RichEntriesModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setEntries(std::vector<RichEntry> entries)
    {
        // The reset pair must enclose the swap: the view then drops its old indexes and asks for
        // the row count again.
        beginResetModel();
        m_entries = std::move(entries);
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // The entries lie before e_lfanew, a signed 32-bit offset: far fewer than an int holds.
        return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // A valid parent is an entry, which has no children; zero keeps the table flat.
        return parent.isValid() ? 0 : static_cast<int>(std::size(kColumns));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < static_cast<int>(std::size(kColumns)))
            return QString::fromUtf8(kColumns[section]);
        return QVariant();
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Screen readers get the same text as the screen; other roles get an empty value, which
        // leaves the view's defaults.
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
            return QVariant();
        const RichEntry& e = m_entries[static_cast<std::size_t>(index.row())];
        switch (index.column()) {
        case 0: return QString::number(index.row());
        case 1: return hexText(e.compId, 8);
        case 2: return hexText(e.productId, 4);
        case 3: return QString::number(e.build);
        case 4: return QString::number(e.count);
        case 5: {
            // The name depends on the product ID alone and the toolchain on the build alone, so
            // one can be unknown while the other is found.
            const auto name = richProductName(e.productId);
            return name ? QString::fromLatin1(name->data(), static_cast<qsizetype>(name->size())) : QStringLiteral("未知");
        }
        case 6: {
            const auto release = richToolchainOfBuild(e.build);
            return release ? fromCore(*release) : QStringLiteral("未知");
        }
        default: return QVariant();
        }
    }

private:
    std::vector<RichEntry> m_entries;
};

Tfrm_RICH::Tfrm_RICH(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
    setObjectName(QStringLiteral("frm_RICH"));
    setWindowTitle(QStringLiteral("Rich头信息"));
    setFont(tahomaFont(11));
    resize(760, 420);

    Edit_Offset = readOnlyEdit(this, QStringLiteral("Edit_Offset"));
    Edit_Key = readOnlyEdit(this, QStringLiteral("Edit_Key"));
    Edit_Checksum = readOnlyEdit(this, QStringLiteral("Edit_Checksum"));
    Label_Checksum = valueLabel(this, QStringLiteral("Label_Checksum"), QStringLiteral("校验和与密钥是否一致"));

    auto* fields = new QGridLayout;
    fields->addWidget(captionFor(this, QStringLiteral("DanS  (Rich头起始偏移)"), Edit_Offset), 0, 0);
    fields->addWidget(Edit_Offset, 0, 1);
    fields->addWidget(captionFor(this, QStringLiteral("Key  (异或密钥)"), Edit_Key), 0, 2);
    fields->addWidget(Edit_Key, 0, 3);
    fields->addWidget(captionFor(this, QStringLiteral("Checksum  (计算的校验和)"), Edit_Checksum), 1, 0);
    fields->addWidget(Edit_Checksum, 1, 1);
    // Spans columns 2 and 3, below the key's caption and edit.
    fields->addWidget(Label_Checksum, 1, 2, 1, 2);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);

    // The window owns the model as its parent, since setModel() does not take ownership.
    m_entries = new RichEntriesModel(this);
    ListView1 = new QTreeView(this);
    nameControl(ListView1, QStringLiteral("ListView1"), QStringLiteral("Rich头条目"));
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setModel(m_entries);
    ListView1->header()->setStretchLastSection(true);

    Label_Notes = notesLabel(this);
    Label_Notes->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(fields);
    layout->addWidget(ListView1, 1);
    layout->addWidget(Label_Notes);
}

void Tfrm_RICH::open(ImageBuffer& mem, MessageSink& sink)
{
    // This result serves only as the test; FormShow() does its own parse.
    if (!readRichHeader(mem.view()).found) {
        sink.message("没有Rich头信息");
        return;
    }
    showModeless(new Tfrm_RICH(mem, sink));
}

void Tfrm_RICH::FormShow()
{
    const RichHeader h = readRichHeader(m_mem.view());
    QStringList notes;
    if (!h.found) {
        notes << QStringLiteral("e_lfanew 之前没有 Rich 标记");
    } else {
        Edit_Key->setText(hexText(h.key, 8));
        // The start offset and the checksum can each be absent although the header was found;
        // their fields are then left unset.
        if (h.dansOffset)
            Edit_Offset->setText(hexText(*h.dansOffset, 8));
        if (h.checksum) {
            Edit_Checksum->setText(hexText(*h.checksum, 8));
            Label_Checksum->setText(h.checksumMatches ? QStringLiteral("校验一致") : QStringLiteral("校验不一致"));
        }
    }
    // The parser's notes are added whether or not a header was found.
    for (const std::string& n : h.notes)
        notes << fromCore(n);
    m_entries->setEntries(h.entries);
    // Must follow setEntries(), because the widths are measured from the cells' contents.
    ListView1->header()->resizeSections(QHeaderView::ResizeToContents);
    showNotes(Label_Notes, notes.join(QLatin1Char('\n')));
}

} // namespace vellumark
