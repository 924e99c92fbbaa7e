#include "views/sections/Unit_frm_SECTION.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QStringList>
#include <QTreeView>
#include <QVariant>
#include <QVBoxLayout>
#include <array>
#include <utility>
#include <vector>

#include "widgets/BytesMenu.h"
#include "widgets/UiCommon.h"
#include "widgets/ViewRequests.h"
#include "core/text/HexFormat.h"
#include "core/image/Unit_main.h"
#include "views/sections/Unit_frm_Section_Chara.h"

namespace vellumark {

namespace {

struct Column {
    const char* caption;
    int width;
};

// Not the header's field order: VirtualSize follows VirtualAddress,
// PointerToRawData precedes SizeOfRawData, Characteristics is sixth.
constexpr std::array<Column, 10> kColumns{{
    {"BYTE Name", 80},
    {"VirtualAddress", 90},
    {"VirtualSize", 80},
    {"PointerToRawData", 110},
    {"SizeOfRawData", 90},
    {"Characteristics", 90},
    {"PointerToRelocations", 120},
    {"PointerToLinenumbers", 120},
    {"NumberOfRelocations", 120},
    // Lower-case l, as the column has always been captioned.
    {"NumberOflinenumbers", 120},
}};
constexpr int kCharacteristicsColumn = 5;

// Each name byte is the character of the same code: no code page applies.
QString sectionName(const IMAGE_SECTION_HEADER& sec)
{
    const std::string name = sectionNameBytes(sec);
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QString cellText(const IMAGE_SECTION_HEADER& sec, int column)
{
    switch (column) {
    case 0: return sectionName(sec);
    case 1: return hexText(sec.VirtualAddress, 8);
    case 2: return hexText(sec.Misc.VirtualSize, 8);
    case 3: return hexText(sec.PointerToRawData, 8);
    case 4: return hexText(sec.SizeOfRawData, 8);
    case 5: return hexText(sec.Characteristics, 8);
    case 6: return hexText(sec.PointerToRelocations, 8);
    case 7: return hexText(sec.PointerToLinenumbers, 8);
    case 8: return hexText(sec.NumberOfRelocations, 4);
    case 9: return hexText(sec.NumberOfLinenumbers, 4);
    default: return {};
    }
}

} // namespace

// Keeps the section headers and makes a cell's text when the list asks for it:
// a table of 65,535 sections then costs its headers, not ten strings a row,
// and only the rows drawn are ever formatted.
class SectionTableModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setSections(std::vector<IMAGE_SECTION_HEADER> sections)
    {
        beginResetModel();
        m_sections = std::move(sections);
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // At most 65,535 headers: NumberOfSections is 16 bits.
        return parent.isValid() ? 0 : static_cast<int>(m_sections.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(kColumns.size());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
            return QVariant();
        return QString::fromLatin1(kColumns[static_cast<std::size_t>(section)].caption);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return QVariant();
        return cellText(m_sections[static_cast<std::size_t>(index.row())], index.column());
    }

private:
    std::vector<IMAGE_SECTION_HEADER> m_sections;
};

TFrm_SECTION::TFrm_SECTION(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
    setObjectName(QStringLiteral("Frm_SECTION"));
    // The opener replaces it with one naming the file.
    setWindowTitle(QStringLiteral("节表信息"));
    // Our choice: the program's usual window font, Tahoma at 11 pixels.
    setFont(tahomaFont(11));
    resize(817, 447);

    m_sections = new SectionTableModel(this);
    ListView1 = new QTreeView(this);
    nameControl(ListView1, QStringLiteral("ListView1"), QStringLiteral("节表"));
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setModel(m_sections);
    // Fixed column widths: the last column does not stretch with the window.
    ListView1->header()->setStretchLastSection(false);
    ListView1->header()->setSectionsMovable(false);
    for (int i = 0; i < static_cast<int>(kColumns.size()); ++i)
        ListView1->setColumnWidth(i, kColumns[static_cast<std::size_t>(i)].width);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);

    Label1 = new QLabel(QStringLiteral("   鼠标右键查看属性"), this);
    nameControl(Label1, QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setFont(tahomaFont(11, true));
    setTextColour(Label1, Qt::red);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ListView1, 1);
    layout->addWidget(Label1);

    PopupMenu1 = new QMenu(this);
    nameControl(PopupMenu1, QStringLiteral("PopupMenu1"), QStringLiteral("节表右键菜单"));
    attribute1 = PopupMenu1->addAction(QStringLiteral("attribute块属性"));
    attribute1->setObjectName(QStringLiteral("attribute1"));
    // The row's raw data in the hex view; nothing visible is added to the window.
    PopupMenu1->addSeparator();
    Action_ShowBytes = PopupMenu1->addAction(QString::fromUtf8(kShowBytesText));
    Action_ShowBytes->setObjectName(QStringLiteral("Action_ShowBytes"));
    Action_ShowBytes->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
    Action_ShowBytes->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    ListView1->addAction(Action_ShowBytes);

    popupMenu = [](QMenu& menu, const QPoint& globalPos) { menu.popup(globalPos); };

    connect(ListView1, &QWidget::customContextMenuRequested, this, &TFrm_SECTION::ListView1ContextPopup);
    connect(attribute1, &QAction::triggered, this, &TFrm_SECTION::N1Click);
    connect(Action_ShowBytes, &QAction::triggered, this, [this] {
        // PointerToRawData and SizeOfRawData of the row as the window shows it.
        const QModelIndex current = ListView1->currentIndex();
        if (!current.isValid())
            return;
        const auto offset = parseHex64(toCore(current.siblingAtColumn(3).data().toString()));
        const auto size = parseHex64(toCore(current.siblingAtColumn(4).data().toString()));
        if (offset && size)
            requestBytes({*offset, *size});
    });
    ListView1->installEventFilter(this);
}

bool TFrm_SECTION::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != ListView1 || event->type() != QEvent::KeyPress)
        return FormWindow::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
        const QModelIndex current = ListView1->currentIndex();
        ListView1ContextPopup(current.isValid() ? ListView1->visualRect(current).center() : QPoint());
        return true;
    }
    // The item view alone would copy the current cell only.
    if (key == QKeySequence::Copy) {
        const QModelIndexList selected = ListView1->selectionModel()->selectedRows();
        if (!selected.isEmpty()) {
            QStringList cells;
            for (int c = 0; c < m_sections->columnCount(); ++c)
                cells << selected.first().siblingAtColumn(c).data().toString();
            QGuiApplication::clipboard()->setText(cells.join(QLatin1Char('\t')));
        }
        return true;
    }
    return FormWindow::eventFilter(watched, event);
}

void TFrm_SECTION::FormShow()
{
    const ByteView view = m_mem.view();
    // Shows "不支持的系统" once for an unknown Magic, and then there is no table.
    const auto table = GetSECTIONHeader(view, m_sink);
    const auto count = fieldOf(GetFILEHeader(view), &IMAGE_FILE_HEADER::NumberOfSections);
    if (!table || !count)
        return;
    // Our choice: a NumberOfSections beyond the buffer lists only the headers that lie wholly inside it.
    std::vector<IMAGE_SECTION_HEADER> sections;
    sections.reserve(*count);
    forEachSection(view, *table, *count, [&](const IMAGE_SECTION_HEADER& sec) {
        sections.push_back(sec);
        return false;
    });
    m_sections->setSections(std::move(sections));
}

void TFrm_SECTION::ListView1ContextPopup(const QPoint& pos)
{
    // A right click on a row acts on that row.
    if (const QModelIndex index = ListView1->indexAt(pos); index.isValid())
        ListView1->setCurrentIndex(index);
    popupMenu(*PopupMenu1, ListView1->viewport()->mapToGlobal(pos));
}

void TFrm_SECTION::N1Click()
{
    const QModelIndexList selected = ListView1->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    // The value comes from the row's text, not the buffer: the dialog decodes what the row shows.
    const QString text = selected.first().siblingAtColumn(kCharacteristicsColumn).data().toString();
    guarded([&] {
        const std::uint32_t value = hexToUInt32(toCore(text));
        auto* dialog = new TFrm_Section_Chara(m_sink);
        dialog->dd = value;
        showModeless(dialog);
    });
}

} // namespace vellumark
