/*
 * Shows a file's bytes in a hex view and keeps a region tree, a value inspector and a status line
 * in step with the cursor. FormShow must run first: go-to and search use the layout it sets.
 * Go-to, tree clicks, range requests and search hits all end in visit, which records the place in
 * the history and selects it; the hex view's signals then refresh the other panes. Searches run on
 * m_search with shared copies of the layout and pattern and hand back a function that shows the
 * result. Copying, saving and opening a structure start from the current selection or cursor.
 */
#include "views/hex/Unit_frm_HEX.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QShortcut>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/analysis/ByteSearch.h"
#include "core/analysis/ValueInspector.h"
#include "core/image/ImageLayout.h"
#include "core/text/HexFormat.h"
#include "widgets/HexView.h"
#include "widgets/RegionColours.h"
#include "widgets/SaveFile.h"
#include "widgets/UiCommon.h"
#include "widgets/ViewRequests.h"

namespace vellumark {

namespace {

// legendEntry indexes this by the numeric value of a RegionKind, so the order must follow the
// enum. The constructor asks for each kind up to RegionKind::Gap, so a kind added before Gap needs
// its name here at the same position.
const char* const kKindNames[] = {"DOS头", "DOS Stub", "Rich头", "NT头", "节表", "节", "数据目录", "证书表", "附加数据", "空隙"};

// The regions as a tree: each under the smallest region that holds it.
class RegionTreeModel final : public QAbstractItemModel {
public:
    // Builds the child lists in one pass, with an extra list at the end, number regions.size(),
    // for regions without a parent. Say region 0 has no parent and regions 1 and 2 lie in it:
    // m_children[3] is {0}, m_children[0] is {1, 2} and m_rowInParent is {0, 0, 1}. A parent may
    // come after its children, since every list exists before the loop starts.
    RegionTreeModel(const RegionMap& map, std::shared_ptr<const ImageLayout> layout, QObject* parent)
        : QAbstractItemModel(parent), m_map(map), m_layout(std::move(layout))
    {
        const auto& regions = m_map.regions();
        m_children.resize(regions.size() + 1);
        for (std::uint32_t i = 0; i < regions.size(); ++i) {
            const std::uint32_t p = regions[i].parent == kNoRegion ? static_cast<std::uint32_t>(regions.size())
                                                                   : regions[i].parent;
            // The row is the list's length before the push; read afterwards it would be one too
            // high.
            m_rowInParent.push_back(static_cast<int>(m_children[p].size()));
            m_children[p].push_back(i);
        }
    }

    // Makes the column 0 index from the stored row, with no walk through the tree; cursorMoved
    // uses it to find the row of the region under the cursor. A number past the last region gives
    // an invalid index.
    QModelIndex indexOf(std::uint32_t region) const
    {
        if (region >= m_rowInParent.size())
            return {};
        return createIndex(m_rowInParent[region], 0, quintptr{region});
    }
    // The internal id of an index is its region's number, so row and column play no part here.
    // Check that the index is valid first: an invalid one has the id 0 and would read as region 0.
    static std::uint32_t regionOf(const QModelIndex& index) { return static_cast<std::uint32_t>(index.internalId()); }

    QModelIndex index(int row, int column, const QModelIndex& parent) const override
    {
        // An invalid parent stands for the invisible root, whose children are in the extra last
        // list.
        const auto& kids = m_children[parent.isValid() ? regionOf(parent) : m_map.regions().size()];
        if (row < 0 || row >= static_cast<int>(kids.size()) || column < 0 || column >= 3)
            return {};
        return createIndex(row, column, quintptr{kids[static_cast<std::size_t>(row)]});
    }
    QModelIndex parent(const QModelIndex& child) const override
    {
        if (!child.isValid())
            return {};
        // The parent is given in column 0, the only column that has children in rowCount.
        const std::uint32_t p = m_map.regions()[regionOf(child)].parent;
        return p == kNoRegion ? QModelIndex() : indexOf(p);
    }
    int rowCount(const QModelIndex& parent) const override
    {
        // Without this test the offset and size cells of a row would claim the same children as
        // its name cell.
        if (parent.isValid() && parent.column() != 0)
            return 0;
        return static_cast<int>(m_children[parent.isValid() ? regionOf(parent) : m_map.regions().size()].size());
    }
    int columnCount(const QModelIndex&) const override { return 3; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        const Region& r = m_map.regions()[regionOf(index)];
        // The tree shows the colour opaque: only its RGB part is taken, while legendEntry keeps
        // the alpha.
        if (role == Qt::DecorationRole && index.column() == 0)
            return QColor(regionColour(r.kind).rgb());
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case 0: return fromCore(regionName(*m_layout, r)) + (r.split ? QStringLiteral("（部分）") : QString());
        case 1: return hexText(r.offset, 8);
        default: return hexText(r.size, 8);
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        // One heading for each of the three columns in columnCount; a new column needs an entry
        // here, a case in data and a higher limit in index.
        static const char* const kHeads[] = {"区域", "偏移", "大小"};
        return QString::fromUtf8(kHeads[section]);
    }

private:
    // Held by reference, while the layout is shared. The lists below are computed once in the
    // constructor, so regions changed in the map afterwards would not appear in them.
    const RegionMap& m_map;
    std::shared_ptr<const ImageLayout> m_layout;
    std::vector<std::vector<std::uint32_t>> m_children;
    // Indexed by region number: the place of a region in its parent's list, kept so that indexOf
    // and parent need no search.
    std::vector<int> m_rowInParent;
};

// Writes each byte as two hex digits after the prefix, with the separator only between bytes. The
// bytes 0x12 and 0x34 give "12 34" with a space as separator, or "\x12\x34" with the prefix \x and
// no separator. No bytes give an empty string.
QString hexBytes(const std::vector<std::uint8_t>& bytes, const QString& prefix, const QString& separator)
{
    QString out;
    // Counts a separator for each byte, one more than is written: three bytes with no prefix and a
    // one-character separator reserve 3 * (0 + 2 + 1) = 9 characters and use 8.
    out.reserve(static_cast<qsizetype>(bytes.size()) * (prefix.size() + 2 + separator.size()));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            out += separator;
        out += prefix + QString::fromLatin1(formatHex(bytes[i], 2));
    }
    return out;
}

QLabel* legendEntry(QWidget* parent, RegionKind kind)
{
    auto* l = new QLabel(QString::fromUtf8(kKindNames[static_cast<int>(kind)]), parent);
    l->setTextFormat(Qt::PlainText);
    const QColor c = regionColour(kind);
    l->setStyleSheet(QStringLiteral("background-color: rgba(%1,%2,%3,%4); padding: 1px 4px;")
                         .arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha()));
    return l;
}

} // namespace

Tfrm_HEX::Tfrm_HEX(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
    setObjectName(QStringLiteral("frm_HEX"));
    setWindowTitle(QStringLiteral("十六进制视图"));
    setFont(tahomaFont(12));
    resize(1100, 680);

    // Go to and find, above the bytes.
    ComboBox_GotoKind = new QComboBox(this);
    nameControl(ComboBox_GotoKind, QStringLiteral("ComboBox_GotoKind"), QStringLiteral("转到的地址种类"));
    // gotoTyped casts the current index to GotoKind, so the items must stay in the order of that
    // enum.
    ComboBox_GotoKind->addItems({QStringLiteral("文件偏移"), QStringLiteral("RVA"), QStringLiteral("VA")});
    Edit_Goto = new QLineEdit(this);
    nameControl(Edit_Goto, QStringLiteral("Edit_Goto"));
    Edit_Goto->setPlaceholderText(QStringLiteral("十六进制地址"));
    QLabel* gotoCaption = captionFor(this, QStringLiteral("转到(&G):"), Edit_Goto);
    Label_Goto = valueLabel(this, QStringLiteral("Label_Goto"), QStringLiteral("转到结果"));

    ComboBox_FindKind = new QComboBox(this);
    nameControl(ComboBox_FindKind, QStringLiteral("ComboBox_FindKind"), QStringLiteral("查找的内容种类"));
    // findNext casts the current index to PatternKind, so these items must keep that enum's order
    // too.
    ComboBox_FindKind->addItems({QStringLiteral("十六进制"), QStringLiteral("ASCII"), QStringLiteral("UTF-16LE")});
    Edit_Find = new QLineEdit(this);
    nameControl(Edit_Find, QStringLiteral("Edit_Find"));
    Edit_Find->setPlaceholderText(QStringLiteral("4D 5A ?? 00"));
    QLabel* findCaption = captionFor(this, QStringLiteral("查找(&F):"), Edit_Find);
    CheckBox_IgnoreCase = new QCheckBox(QStringLiteral("忽略大小写"), this);
    nameControl(CheckBox_IgnoreCase, QStringLiteral("CheckBox_IgnoreCase"));
    Label_Find = valueLabel(this, QStringLiteral("Label_Find"), QStringLiteral("查找结果"));
    ProgressBar_Find = new QProgressBar(this);
    nameControl(ProgressBar_Find, QStringLiteral("ProgressBar_Find"), QStringLiteral("查找进度"));
    ProgressBar_Find->setMaximumWidth(160);
    ProgressBar_Find->hide();

    auto* bar = new QHBoxLayout;
    bar->addWidget(gotoCaption);
    bar->addWidget(ComboBox_GotoKind);
    bar->addWidget(Edit_Goto, 1);
    bar->addWidget(Label_Goto, 1);
    bar->addSpacing(12);
    bar->addWidget(findCaption);
    bar->addWidget(ComboBox_FindKind);
    bar->addWidget(Edit_Find, 1);
    bar->addWidget(CheckBox_IgnoreCase);
    bar->addWidget(ProgressBar_Find);
    bar->addWidget(Label_Find, 1);

    HexView1 = new HexView(this);
    nameControl(HexView1, QStringLiteral("HexView1"), QStringLiteral("文件的字节"));
    HexView1->setFont(cjkMonospaceFont(13, QStringLiteral("Consolas")));
    HexView1->setContextMenuPolicy(Qt::CustomContextMenu);

    TreeView_Regions = new QTreeView(this);
    nameControl(TreeView_Regions, QStringLiteral("TreeView_Regions"), QStringLiteral("文件的区域"));
    TreeView_Regions->setUniformRowHeights(true);
    TreeView_Regions->setSelectionBehavior(QAbstractItemView::SelectRows);

    Memo_Inspector = new QPlainTextEdit(this);
    nameControl(Memo_Inspector, QStringLiteral("Memo_Inspector"), QStringLiteral("光标处的值"));
    Memo_Inspector->setReadOnly(true);
    Memo_Inspector->setFont(cjkMonospaceFont(12, QStringLiteral("Consolas")));
    Memo_Inspector->setLineWrapMode(QPlainTextEdit::NoWrap);

    Label_Status = valueLabel(this, QStringLiteral("Label_Status"), QStringLiteral("光标位置"));
    Label_Status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Label_Notes = notesLabel(this);
    Label_Notes->hide();

    auto* legend = new QHBoxLayout;
    legend->setSpacing(4);
    for (int k = 0; k <= static_cast<int>(RegionKind::Gap); ++k)
        legend->addWidget(legendEntry(this, static_cast<RegionKind>(k)));
    legend->addStretch(1);

    auto* side = new QSplitter(Qt::Vertical, this);
    side->addWidget(TreeView_Regions);
    side->addWidget(Memo_Inspector);
    side->setStretchFactor(0, 3);
    side->setStretchFactor(1, 2);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(HexView1);
    split->addWidget(side);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(bar);
    layout->addWidget(split, 1);
    layout->addLayout(legend);
    layout->addWidget(Label_Status);
    layout->addWidget(Label_Notes);

    connect(Edit_Goto, &QLineEdit::returnPressed, this, [this] { guarded([this] { gotoTyped(); }); });
    connect(Edit_Find, &QLineEdit::returnPressed, this, [this] { guarded([this] { findNext(); }); });
    // The slot is copied into the connection, so it outlives this local helper. It runs through
    // guarded, as the two return-pressed handlers above do.
    auto shortcut = [this](const QKeySequence& keys, auto slot) {
        auto* s = new QShortcut(keys, this);
        connect(s, &QShortcut::activated, this, [this, slot] { guarded(slot); });
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_G), [this] {
        Edit_Goto->setFocus();
        Edit_Goto->selectAll();
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        Edit_Find->setFocus();
        Edit_Find->selectAll();
    });
    shortcut(QKeySequence(Qt::Key_F3), [this] { findNext(false); });
    shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { findNext(true); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Left), [this] { back(); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Right), [this] { forward(); });

    connect(HexView1, &HexView::cursorMoved, this, [this] { cursorMoved(); });
    // A changed selection affects only the byte count in the status line. Unlike cursorMoved, this
    // leaves m_message in place.
    connect(HexView1, &HexView::selectionChanged, this, [this] { Label_Status->setText(statusText()); });
    connect(HexView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // popup returns at once, so the menu cannot be a local object; it is made on the heap and
        // deletes itself when it closes. Whether bytes are selected is read once here, for the
        // items that need a selection.
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const bool any = HexView1->selectionLength() > 0;
        menu->addAction(QStringLiteral("复制（十六进制）"), this, [this] { copyAs(0); })->setEnabled(any);
        menu->addAction(QStringLiteral("复制为 C 数组"), this, [this] { copyAs(1); })->setEnabled(any);
        menu->addAction(QStringLiteral("复制为 Python bytes"), this, [this] { copyAs(2); })->setEnabled(any);
        menu->addAction(QStringLiteral("复制为 Base64"), this, [this] { copyAs(3); })->setEnabled(any);
        menu->addAction(QStringLiteral("选区另存为…"), this, [this] { guarded([this] { saveSelection(); }); })
            ->setEnabled(any);
        menu->addSeparator();
        menu->addAction(QStringLiteral("打开所在结构"), this, [this] { guarded([this] { openStructure(); }); });
        menu->popup(HexView1->viewport()->mapToGlobal(at));
    });

    m_search.setProgressBar(ProgressBar_Find);
    connect(&m_search, &Worker::failed, this,
            [this](const QString& what) { Label_Find->setText(QStringLiteral("查找时出错：") + what); });

    // An accepted dialog without a file counts as cancelled, so first() is not called on an empty
    // list.
    runSaveDialog = [](QFileDialog& dialog) -> std::optional<QString> {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    };
}

// The order of the steps matters: the region map is built from the layout, the shading and the
// tree read the map, and the closing cursorMoved needs the layout, the map and the tree's model.
void Tfrm_HEX::FormShow()
{
    m_layout = m_mem.layout();
    m_regions = RegionMap(*m_layout);
    HexView1->setBytes(m_layout->owner(), m_layout->mem());
    // Looks the region up in m_regions at each call. A byte in no region gets an invalid QColor,
    // and the run end from the map goes along with the colour.
    HexView1->setShading([this](std::uint64_t offset) {
        const std::uint32_t r = m_regions.regionAt(offset);
        const QColor colour = r == kNoRegion ? QColor() : regionColour(m_regions.regions()[r].kind);
        return HexView::Shade{colour, m_regions.runEnd(offset)};
    });
    auto* model = new RegionTreeModel(m_regions, m_layout, TreeView_Regions);
    TreeView_Regions->setModel(model);
    TreeView_Regions->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // The top level open: the sections and headers show at once.
    if (m_regions.regions().size() < 5000)
        TreeView_Regions->expandToDepth(0);
    connect(TreeView_Regions, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        const Region& r = m_regions.regions()[RegionTreeModel::regionOf(index)];
        visit(r.offset, r.size);
    });
    QStringList notes;
    for (const std::string& n : m_regions.notes())
        notes << fromCore(n);
    showNotes(Label_Notes, notes.join(QLatin1Char('\n')));
    // The start of the file is the first place, so back can return there after the first visit.
    // From here on the history is not empty and m_historyAt names one of its entries.
    m_history = {{0, 0}};
    m_historyAt = 0;
    // Fills the status line, the inspector and the tree selection for the starting cursor, before
    // any move is signalled.
    cursorMoved();
}

void Tfrm_HEX::showRange(std::uint64_t offset, std::uint64_t length)
{
    const std::uint64_t size = m_layout ? m_layout->mem().size() : 0;
    // Compares with size - offset because offset + length could overflow 64 bits; the first test
    // keeps the subtraction from going below zero. With size 0x1000, offset 0xFF0 and length 0x20,
    // only 0x10 bytes remain and the range is refused. An empty file, or no layout yet, has size 0
    // and refuses every range.
    if (offset >= size || length > size - offset) {
        m_message = QStringLiteral("范围 %1，长 %2 字节，不在文件中").arg(hexText(offset, 8)).arg(length);
        Label_Status->setText(statusText());
        return;
    }
    visit(offset, length);
}

// Only the first RVA is translated; the length is then counted in file bytes from that offset, and
// showRange checks it against the file's end.
void Tfrm_HEX::showRvaRange(std::uint32_t rva, std::uint64_t length)
{
    const auto offset = m_layout ? m_layout->loader().offsetOf(rva) : std::nullopt;
    if (!offset) {
        m_message = QStringLiteral("RVA %1 没有文件偏移（不在文件中）").arg(hexText(rva, 8));
        Label_Status->setText(statusText());
        return;
    }
    showRange(*offset, length);
}

void Tfrm_HEX::visit(std::uint64_t offset, std::uint64_t length)
{
    // Cleared before select, so that a status text built in answer to the hex view's signals no
    // longer carries the old message.
    m_message.clear();
    // Forward history ends where a new place is visited.
    m_history.resize(std::min(m_history.size(), m_historyAt + 1));
    m_history.emplace_back(offset, length);
    m_historyAt = m_history.size() - 1;
    HexView1->select(offset, length);
}

void Tfrm_HEX::back()
{
    if (m_historyAt == 0)
        return;
    // Selects the place directly: going through visit would cut off the entries that forward
    // needs.
    --m_historyAt;
    HexView1->select(m_history[m_historyAt].first, m_history[m_historyAt].second);
}

void Tfrm_HEX::forward()
{
    // Adding one on the left also covers an empty history, where size() - 1 would wrap round to a
    // huge number.
    if (m_historyAt + 1 >= m_history.size())
        return;
    ++m_historyAt;
    HexView1->select(m_history[m_historyAt].first, m_history[m_historyAt].second);
}

// Turns the typed number into a file offset by the chosen kind, then goes there through visit.
// When any step fails, the cursor, the selection and the history stay as they were.
bool Tfrm_HEX::gotoTyped()
{
    const auto kind = static_cast<GotoKind>(ComboBox_GotoKind->currentIndex());
    const std::optional<std::uint64_t> value = parseHex64(toCore(Edit_Goto->text().trimmed()));
    if (!value) {
        Label_Goto->setText(QStringLiteral("不是十六进制数"));
        return false;
    }
    const LoaderImage& image = m_layout->loader();
    std::optional<std::uint64_t> offset;
    QString why;
    switch (kind) {
    case GotoKind::FileOffset:
        if (*value < m_layout->mem().size())
            offset = *value;
        else
            why = QStringLiteral("偏移超出文件大小");
        break;
    case GotoKind::Va: {
        // A VA takes two steps, each with its own message: first to an RVA, then to an offset.
        // With an image base of 0x400000, the VA 0x401000 becomes the RVA 0x1000, which may still
        // have no bytes in the file.
        const auto rva = image.rvaOfVa(*value);
        if (!rva) {
            why = QStringLiteral("VA 不在映像中（低于 ImageBase 或超出 4 GiB）");
            break;
        }
        offset = image.offsetOf(*rva);
        if (!offset)
            why = QStringLiteral("RVA %1 没有文件偏移（不在文件中）").arg(hexText(*rva, 8));
        break;
    }
    case GotoKind::Rva:
        // Tested before the cast to 32 bits, which would turn 0x100001000 into 0x1000 and go to
        // the wrong place.
        if (*value > 0xFFFFFFFFu) {
            why = QStringLiteral("RVA 超出 32 位");
            break;
        }
        offset = image.offsetOf(static_cast<std::uint32_t>(*value));
        if (!offset)
            why = QStringLiteral("该 RVA 没有文件偏移（不在文件中）");
        break;
    }
    if (!offset) {
        Label_Goto->setText(why);
        return false;
    }
    Label_Goto->setText(QStringLiteral("文件偏移 ") + hexText(*offset, 8));
    // One byte is selected, so the place reached is visible and the copy items in the menu are
    // enabled.
    visit(*offset, 1);
    HexView1->setFocus();
    return true;
}

// Keeps the parsed pattern and its count between calls, so that repeated F3 presses only look for
// the next match. The search does not wrap round: past the last match in a direction it says that
// there are no more.
void Tfrm_HEX::findNext(bool backwards)
{
    const QString text = Edit_Find->text();
    const int kind = ComboBox_FindKind->currentIndex();
    const bool ignoreCase = CheckBox_IgnoreCase->isChecked();
    // Text, kind and case setting are compared with those of the last pattern that parsed; a
    // change in any of them also makes the old count useless.
    const bool fresh = !m_searcher || text != m_searchedText || kind != m_searchedKind || ignoreCase != m_searchedCase;
    if (fresh) {
        std::string error;
        const auto pattern = parsePattern(static_cast<PatternKind>(kind), toCore(text), ignoreCase, &error);
        if (!pattern) {
            Label_Find->setText(fromCore(error));
            // Dropping the searcher forces a new parse next time. Without it, going back to the
            // earlier valid text would match m_searchedText and skip that step.
            m_searcher.reset();
            return;
        }
        m_searcher = std::make_shared<const ByteSearcher>(*pattern);
        m_searchedText = text;
        m_searchedKind = kind;
        m_searchedCase = ignoreCase;
        m_count.reset();
    }
    Label_Find->setText(QStringLiteral("正在查找…"));
    // Copies of the shared pointers keep the image and the pattern alive for the task, even if a
    // later call replaces m_searcher meanwhile. The cursor is read here, before the task starts.
    const auto layout = m_layout;
    const auto searcher = m_searcher;
    const std::uint64_t cursor = HexView1->cursor();
    // The whole file is counted only while the count for this pattern is unknown.
    const bool count = !m_count;
    m_search.start([this, layout, searcher, cursor, backwards, count](Worker::Task& task) {
        const ByteView mem = layout->mem();
        const std::uint64_t size = mem.size();
        // The pass that finds the next match counts for the first half of the bar.
        const std::uint64_t scale = count ? 2 : 1;
        // For a file of 100 bytes with a count to follow, the first pass reports up to 100 of 200
        // and the count goes on from 100 to 200. With no count the scale is 1 and this pass fills
        // the bar.
        const auto progress = [&](std::uint64_t done, std::uint64_t total) {
            return task.progress(done, total * scale);
        };
        // Forward search starts one byte past the cursor, so a match that begins at the cursor is
        // not found again.
        const std::optional<std::uint64_t> hit =
            backwards ? searcher->previous(mem, cursor, progress) : searcher->next(mem, cursor + 1, progress);
        std::optional<std::uint64_t> all;
        // A task stopped during the first pass skips the count, and the total stays empty.
        if (count && task.running())
            all = searcher->count(mem, [&](std::uint64_t done, std::uint64_t total) {
                return task.progress(total + done, total * 2);
            });
        (void)size;
        const std::uint64_t length = searcher->length();
        // The task changes members and widgets only inside this delivered function; the search
        // itself works on its captured copies.
        task.deliver([this, hit, all, length, count] {
            // An empty total leaves m_count empty, so the next search for this pattern counts
            // again. A call that did not count keeps the known total.
            if (count)
                m_count = all;
            QString text = m_count ? QStringLiteral("共 %1 处").arg(*m_count) : QString();
            if (hit) {
                // A hit goes into the history like any other place, with the whole match selected.
                visit(*hit, length);
                text += (text.isEmpty() ? QString() : QStringLiteral("，")) + QStringLiteral("位于 ") +
                        hexText(*hit, 8);
            } else {
                text += (text.isEmpty() ? QString() : QStringLiteral("，")) + QStringLiteral("此方向没有更多匹配");
            }
            Label_Find->setText(text);
        });
    });
}

// Brings the status line, the inspector and the tree up to date with the cursor. A message about
// an earlier failure is dropped here, since it belonged to the previous position.
void Tfrm_HEX::cursorMoved()
{
    m_message.clear();
    Label_Status->setText(statusText());
    QStringList lines;
    if (m_layout)
        for (const InspectedValue& v : inspectValues(m_layout->mem(), HexView1->cursor()))
            lines << fromCore(v.type).leftJustified(14) + fromCore(v.value);
    Memo_Inspector->setPlainText(lines.join(QLatin1Char('\n')));
    if (m_layout) {
        const std::uint32_t r = m_regions.regionAt(HexView1->cursor());
        if (r != kNoRegion) {
            // The cast relies on FormShow having given the tree this model type.
            auto* model = static_cast<RegionTreeModel*>(TreeView_Regions->model());
            const QModelIndex index = model->indexOf(r);
            // Setting the current index from code does not emit clicked, so the tree follows the
            // cursor without starting a visit that would select the whole region.
            TreeView_Regions->setCurrentIndex(index);
            TreeView_Regions->scrollTo(index);
        }
    }
}

// Builds the line afresh from the cursor, the selection and m_message, so whoever changes the
// message must set the label again. The message comes last, or stands alone when there are no
// bytes to describe.
QString Tfrm_HEX::statusText() const
{
    if (!m_layout || m_layout->mem().size() == 0)
        return m_message.isEmpty() ? QStringLiteral("文件为空") : m_message;
    const std::uint64_t offset = HexView1->cursor();
    const LoaderImage& image = m_layout->loader();
    QString s = QStringLiteral("偏移 ") + hexText(offset, 8);
    const auto rva = image.rvaOfOffset(offset);
    // VA and section are shown only when the offset maps to an RVA. With an image base of 0x400000
    // and the RVA 0x1200, the VA is 0x401200, padded by the image's pointer width.
    if (rva) {
        s += QStringLiteral("  RVA ") + hexText(*rva, 8);
        if (const auto base = image.imageBase())
            s += QStringLiteral("  VA ") + hexText(*base + *rva, image.pointerDigits());
        if (const auto name = image.sectionNameOf(*rva))
            s += QStringLiteral("  节 ") + QString::fromLatin1(name->data(), static_cast<qsizetype>(name->size()));
    } else {
        s += QStringLiteral("  RVA （不在映像中）");
    }
    const std::uint32_t r = m_regions.regionAt(offset);
    if (r != kNoRegion)
        s += QStringLiteral("  区域 ") + fromCore(regionName(*m_layout, m_regions.regions()[r]));
    s += QStringLiteral("  选中 %1 字节").arg(HexView1->selectionLength());
    if (!m_message.isEmpty())
        s += QStringLiteral("  ") + m_message;
    return s;
}

// The formats are the numbers the context menu passes: 0 for plain hex, 1 for a C array, 2 for
// Python bytes, and Base64 for anything else.
void Tfrm_HEX::copyAs(int format)
{
    const std::vector<std::uint8_t> bytes = HexView1->selectedBytes();
    QString text;
    switch (format) {
    case 0:
        text = hexBytes(bytes, QString(), QStringLiteral(" "));
        break;
    case 1: {
        text = QStringLiteral("unsigned char data[%1] = {").arg(bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // A new row starts before bytes 0, 16, 32 and so on, so 17 bytes make a full row and a
            // row of one. The last byte gets no comma.
            text += (i % 16 == 0 ? QStringLiteral("\n    ") : QStringLiteral(" "));
            text += QStringLiteral("0x") + QString::fromLatin1(formatHex(bytes[i], 2)) +
                    (i + 1 < bytes.size() ? QStringLiteral(",") : QString());
        }
        text += QStringLiteral("\n};");
        break;
    }
    case 2:
        // Each byte is written as an escape, even a printable one, so a quote or backslash among
        // the bytes cannot end or alter the literal. toLower affects just the hex digits, as the x
        // is already lower case.
        text = QStringLiteral("b\"") + hexBytes(bytes, QStringLiteral("\\x"), QString()).toLower() +
               QStringLiteral("\"");
        break;
    default:
        text = QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())).toBase64());
        break;
    }
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

void Tfrm_HEX::saveSelection()
{
    // The bytes are taken before the dialog opens, so what is written is the selection as it was
    // then. An empty selection opens no dialog.
    const std::vector<std::uint8_t> bytes = HexView1->selectedBytes();
    if (bytes.empty())
        return;
    QFileDialog dialog(this, QStringLiteral("选区另存为"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The dialog starts in the folder of the file shown, if its path is known, and proposes a name
    // made from the offset where the selection starts.
    const std::string& opened = m_layout->sourcePath();
    if (!opened.empty())
        dialog.setDirectory(QFileInfo(QFile::decodeName(opened.c_str())).absolutePath());
    dialog.selectFile(QStringLiteral("%1.bin").arg(hexText(HexView1->selectionStart(), 8)));
    const std::optional<QString> chosen = runSaveDialog(dialog);
    if (!chosen || chosen->isEmpty())
        return;
    // Neither the file this window shows nor the one loaded since is written.
    saveToChosenFile(*chosen, {opened, m_mem.sourcePath()}, bytes, m_sink);
}

// Maps the kind of the region under the cursor to a request to the other views. Outside any
// region, or with no receiver for requests, it does nothing; a request that is refused leads to
// the message at the end.
void Tfrm_HEX::openStructure()
{
    const std::uint32_t r = m_regions.regionAt(HexView1->cursor());
    ViewRequests* requests = viewRequests();
    if (r == kNoRegion || !requests)
        return;
    const Region& region = m_regions.regions()[r];
    bool shown = false;
    switch (region.kind) {
    // The stub and the Rich header have no request of their own and open the DOS header's view.
    case RegionKind::DosHeader:
    case RegionKind::DosStub:
    case RegionKind::RichHeader:
        shown = requests->showStructure(Structure::DosHeader, 0);
        break;
    case RegionKind::NtHeaders:
        shown = requests->showStructure(Structure::NtHeaders, 0);
        break;
    case RegionKind::SectionTable:
        shown = requests->showStructure(Structure::SectionTable, 0);
        break;
    case RegionKind::Section:
        shown = requests->showStructure(Structure::Section, static_cast<int>(region.index));
        break;
    case RegionKind::Directory:
        shown = requests->showStructure(Structure::Directory, static_cast<int>(region.index));
        break;
    case RegionKind::Certificate:
        // In the PE format, data directory 4 is the one that locates the certificate table, so its
        // entry is shown.
        shown = requests->showStructure(Structure::Directory, 4);
        break;
    // These kinds ask for no view, so shown stays false and the status line says so.
    case RegionKind::Overlay:
    case RegionKind::Gap:
        break;
    }
    if (!shown) {
        m_message = QStringLiteral("没有显示该区域的视图");
        Label_Status->setText(statusText());
    }
}

} // namespace vellumark
