/*
 * Disassembles one region of the image, a section or the headers, and lets the user follow
 * branches, go to addresses and search for calls through an import slot. FormShow must run first:
 * it takes the layout and builds the annotator, the disassembler and the model that the other
 * methods depend on. Each jump ends in moveTo, which reuses the model's rows or resets them around
 * the target; goTo adds history on top. Rows are added in blocks at both ends while the user
 * scrolls. Searches run in m_worker with a disassembler of their own and come back through
 * showCalls.
 */
#include "views/disasm/Unit_frm_DISASM.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <deque>
#include <span>

#include "core/image/ImageLayout.h"
#include "core/text/HexFormat.h"
#include "core/text/Listing.h"
#include "core/text/Messages.h"
#include "disasm/CodeWalk.h"
#include "disasm/Disassembler.h"
#include "widgets/ListingView.h"
#include "widgets/UiCommon.h"
#include "widgets/ViewRequests.h"

namespace vellumark {

namespace {

// Lines decoded at a time forwards, and backwards when the top is reached.
constexpr std::size_t kForwardBlock = 256;
// reset takes half of this, 64 lines, as context above the target; fetchBefore asks for all 128
// each time the top is reached.
constexpr std::size_t kBackwardBlock = 128;

// Names in the file carry no encoding, so they are read in the local 8-bit one. The size is passed
// on, so the text isn't cut at a zero byte.
QString fromFile(const std::string& text) { return QString::fromLocal8Bit(text.data(), qsizetype(text.size())); }

} // namespace

// The instructions of one region: only where each starts is kept; a row's
// text is decoded again when it is drawn, so a long walk holds 4 bytes a line.
class DisasmModel final : public QAbstractTableModel {
public:
    DisasmModel(Disassembler& d, const CodeAnnotator& annotator, QObject* parent)
        : QAbstractTableModel(parent), m_d(d), m_annotator(annotator)
    {
    }

    const CodeRegion& region() const { return m_region; }
    // Example: ImageBase 0x400000 and a region at RVA 0x1000 give 0x401000. Offsets in m_starts
    // are counted from here.
    std::uint64_t regionVa() const { return m_annotator.imageBase() + m_region.rva; }
    std::span<const std::uint8_t> bytes() const
    {
        // A view that can't give its range counts as an empty region, so callers need no separate
        // failure path.
        return m_region.bytes.span(0, m_region.bytes.size()).value_or(std::span<const std::uint8_t>());
    }

    // Lines from `offset` on and some before it; the row of offset.
    int reset(const CodeRegion& region, std::uint32_t offset)
    {
        // The region, cache and starts change together inside the model reset, so the view never
        // asks for a row of one region with the starts of another.
        beginResetModel();
        m_region = region;
        // The cache is keyed by offset alone; rows of the old region would otherwise be taken for
        // rows of the new one at the same offset.
        m_cache.fill({});
        m_starts.clear();
        m_known.clear();
        // Keeps the known code starts that lie in this region, as offsets: with the region at
        // 0x1000, a start at 0x1234 becomes 0x234. The first test comes before the subtraction
        // because that would wrap for a lower RVA.
        for (const std::uint32_t rva : m_annotator.codeStarts())
            if (rva >= region.rva && rva - region.rva < region.bytes.size())
                m_known.push_back(rva - region.rva);
        // Decoding starts exactly at offset, so the target is always the start of a line, even
        // where it lies inside an instruction of an earlier walk.
        const auto after = startsFrom(m_d, bytes(), regionVa(), offset, kForwardBlock);
        const auto before = startsBefore(m_d, bytes(), regionVa(), offset, m_known, kBackwardBlock / 2);
        m_starts.assign(before.begin(), before.end());
        m_starts.insert(m_starts.end(), after.begin(), after.end());
        endResetModel();
        // The lines before the target come first, so their number is the target's row: with 64
        // lines before it, the target is row 64.
        return static_cast<int>(before.size());
    }

    // The row that starts at offset; -1 when none does.
    int rowOf(std::uint32_t offset) const
    {
        // Needs m_starts in ascending order. With starts 0, 3 and 5, offset 3 gives row 1, while
        // offset 4 gives -1 because it falls inside a line.
        const auto it = std::lower_bound(m_starts.begin(), m_starts.end(), offset);
        return it != m_starts.end() && *it == offset ? static_cast<int>(it - m_starts.begin()) : -1;
    }

    // Adds lines before the first; how many.
    int fetchBefore()
    {
        // Offset 0 is the start of the region; nothing can come before it.
        if (m_starts.empty() || m_starts.front() == 0)
            return 0;
        const auto before = startsBefore(m_d, bytes(), regionVa(), m_starts.front(), m_known, kBackwardBlock);
        if (before.empty())
            return 0;
        // Qt takes the last row inclusively, hence the - 1, and must be told before m_starts
        // changes. The announcement also moves the view's current and selected rows down with
        // their lines.
        beginInsertRows(QModelIndex(), 0, static_cast<int>(before.size()) - 1);
        m_starts.insert(m_starts.begin(), before.begin(), before.end());
        endInsertRows();
        return static_cast<int>(before.size());
    }

    bool canFetchMore(const QModelIndex& parent) const override
    {
        // More lines exist as long as the last one ends before the region does. The view asks this
        // when it is scrolled near its end, which is how the list grows downwards.
        return !parent.isValid() && !m_starts.empty() && endOf(static_cast<int>(m_starts.size()) - 1) < bytes().size();
    }

    void fetchMore(const QModelIndex& parent) override
    {
        if (!canFetchMore(parent))
            return;
        // Goes on at the end of the last line, so the new block joins the old one without a gap or
        // an overlap.
        const auto after =
            startsFrom(m_d, bytes(), regionVa(), static_cast<std::uint32_t>(endOf(static_cast<int>(m_starts.size()) - 1)),
                       kForwardBlock);
        // An empty block must not be announced: the last row passed to beginInsertRows would lie
        // before the first.
        if (after.empty())
            return;
        const int first = static_cast<int>(m_starts.size());
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(after.size()) - 1);
        m_starts.insert(m_starts.end(), after.begin(), after.end());
        endInsertRows();
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_starts.size());
    }
    // The five columns are fixed in three places: here, in kTitles and in the switch of data().
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 5; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const char* const kTitles[] = {"VA", "字节", "助记符", "操作数", "注释"};
        return section >= 0 && section < 5 ? QString::fromUtf8(kTitles[section]) : QVariant();
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // The tooltip repeats the cell's text, so a column too narrow for it can still be read in
        // full.
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return {};
        const Row& r = row(index.row());
        switch (index.column()) {
        case 0:
            return r.va;
        case 1:
            return r.bytes;
        case 2:
            return r.mnemonic;
        case 3:
            return r.operands;
        default:
            return r.comment;
        }
    }

    const Instruction& instruction(int row) const { return this->row(row).insn; }

    QString text(int rowIndex) const
    {
        const Row& r = row(rowIndex);
        // Pads the columns with spaces so that copied lines stay aligned in a fixed-pitch font;
        // longer text is not cut but pushes the rest to the right.
        QString out = r.va + QStringLiteral("  ") + r.bytes.leftJustified(31) + QStringLiteral("  ") +
                      r.mnemonic.leftJustified(8) + QStringLiteral("  ") + r.operands;
        if (!r.comment.isEmpty())
            out += QStringLiteral("  ; ") + r.comment;
        return out;
    }

private:
    struct Row {
        // -1 marks an unused slot. The field is wider than a start, so no 32-bit offset can equal
        // it.
        std::int64_t offset = -1;
        Instruction insn;
        QString va, bytes, mnemonic, operands, comment;
    };

    // Offset just past a row. A row with a successor ends where that one starts; only the last row
    // needs decoding. For example, a last line at offset 0x10 with 5 bytes ends at 0x15.
    std::uint64_t endOf(int row) const
    {
        return row + 1 < static_cast<int>(m_starts.size()) ? m_starts[static_cast<std::size_t>(row) + 1]
                                                            : instruction(row).address - regionVa() + instruction(row).size;
    }

    // The rows drawn lately, by their start: a row is asked for once per column.
    const Row& row(int index) const
    {
        const std::uint32_t start = m_starts[static_cast<std::size_t>(index)];
        // The slot follows from the offset: start 0x1234 (4660) goes to slot 52, as do starts 128
        // further on. The returned reference therefore holds only until another row with the same
        // slot is asked for. As the key is not the row number, entries stay right when fetchBefore
        // shifts the rows.
        Row& r = m_cache[start % m_cache.size()];
        if (r.offset == start)
            return r;
        r.offset = start;
        // The next line's start bounds the decoding, so a row can't take in bytes shown by the
        // line below it.
        const std::uint32_t limit = index + 1 < static_cast<int>(m_starts.size())
                                        ? m_starts[static_cast<std::size_t>(index) + 1]
                                        : static_cast<std::uint32_t>(bytes().size());
        // An instruction left from the slot's previous row must not show through when decoding
        // fails.
        if (!decodeRow(m_d, bytes(), regionVa(), start, limit, r.insn))
            r.insn = Instruction{};
        makeColumns(r.insn, m_annotator, m_annotator.image().pointerDigits(), m_columns);
        r.va = QString::fromLatin1(m_columns.va);
        r.bytes = QString::fromUtf8(m_columns.bytes);
        r.mnemonic = QString::fromLatin1(m_columns.mnemonic);
        r.operands = QString::fromLatin1(m_columns.operands);
        r.comment = fromFile(m_columns.comment);
        return r;
    }

    // Both are borrowed from the window, which creates them before the model.
    Disassembler& m_d;
    const CodeAnnotator& m_annotator;
    CodeRegion m_region;
    // Ascending offsets from the start of the region. Blocks are added at both ends, which a deque
    // does without moving the lines already there.
    std::deque<std::uint32_t> m_starts;
    // Offsets known to start code; startsBefore gets them when it looks for lines backwards.
    std::vector<std::uint32_t> m_known;
    // Mutable because data() is const yet fills the cache and the scratch columns below.
    mutable std::array<Row, 128> m_cache;
    mutable CodeColumns m_columns;
};

// Builds the widgets and connects them, but reads nothing from the image. Without an rva, FormShow
// picks the starting place.
Tfrm_DISASM::Tfrm_DISASM(ImageBuffer& mem, MessageSink& sink, std::optional<std::uint32_t> rva)
    : FormWindow(sink), m_mem(mem), m_startRva(rva)
{
    setObjectName(QStringLiteral("frm_DISASM"));
    setWindowTitle(QStringLiteral("反汇编"));
    setFont(tahomaFont(11));
    resize(1000, 620);

    Label_Where = valueLabel(this, QStringLiteral("Label_Where"), QStringLiteral("所在的节和范围"));

    Edit_Goto = new QLineEdit(this);
    nameControl(Edit_Goto, QStringLiteral("Edit_Goto"));
    // Enough for "0x" and the 16 digits of a 64-bit address.
    Edit_Goto->setMaxLength(18);
    Edit_Goto->setFixedWidth(180);
    QLabel* gotoCaption = captionFor(this, QStringLiteral("转到（RVA 或 VA，Ctrl+G）："), Edit_Goto);

    ListView1 = new QTreeView(this);
    nameControl(ListView1, QStringLiteral("ListView1"), QStringLiteral("反汇编行"));
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    // Lets the view take one height for all rows instead of measuring each, which would decode
    // every row.
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One row a scroll step: the rows added above the top keep the view still.
    ListView1->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    ListView1->setFont(monospaceFont(13));
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);

    ProgressBar1 = new QProgressBar(this);
    nameControl(ProgressBar1, QStringLiteral("ProgressBar1"), QStringLiteral("查找调用进度"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->hide();

    ListView_Calls = new ListingView(this);
    nameControl(ListView_Calls, QStringLiteral("ListView_Calls"), QStringLiteral("查找调用的结果"));
    ListView_Calls->setFont(monospaceFont(13));
    ListView_Calls->hide();

    Label_Notes = notesLabel(this);

    Action_Follow = new QAction(QStringLiteral("跟随"), this);
    Action_Follow->setObjectName(QStringLiteral("Action_Follow"));
    Action_Copy = new QAction(QStringLiteral("复制"), this);
    Action_Copy->setObjectName(QStringLiteral("Action_Copy"));
    Action_Copy->setShortcut(QKeySequence::Copy);
    // Ctrl+C acts only while ListView1 has the focus, so Edit_Goto and the result list keep their
    // own copy. For this the action must also be added to the view, as below.
    Action_Copy->setShortcutContext(Qt::WidgetShortcut);
    ListView1->addAction(Action_Copy);
    Action_ShowBytes = new QAction(QStringLiteral("在十六进制视图中显示"), this);
    Action_ShowBytes->setObjectName(QStringLiteral("Action_ShowBytes"));
    Action_FindCalls = new QAction(QStringLiteral("查找调用"), this);
    Action_FindCalls->setObjectName(QStringLiteral("Action_FindCalls"));

    auto* top = new QHBoxLayout;
    top->addWidget(Label_Where, 1);
    top->addWidget(gotoCaption);
    top->addWidget(Edit_Goto);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(ListView1);
    split->addWidget(ListView_Calls);
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(top);
    layout->addWidget(Label_Notes);
    layout->addWidget(split, 1);
    layout->addWidget(ProgressBar1);

    m_worker.setProgressBar(ProgressBar1);
    connect(&m_worker, &Worker::failed, this, [this](const QString& what) {
        m_status = QStringLiteral("查找调用时出错：") + what;
        setNotes();
    });

    connect(Edit_Goto, &QLineEdit::returnPressed, this, [this] { guarded([&] { Edit_GotoReturn(); }); });
    connect(ListView1, &QAbstractItemView::activated, this, [this] { guarded([&] { followCurrent(); }); });
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { guarded([&] { ListView1ContextMenu(at); }); });
    connect(Action_Follow, &QAction::triggered, this, [this] { guarded([&] { followCurrent(); }); });
    connect(Action_Copy, &QAction::triggered, this, [this] { guarded([&] { copyClick(); }); });
    connect(Action_ShowBytes, &QAction::triggered, this, [this] { guarded([&] { showBytesClick(); }); });
    connect(Action_FindCalls, &QAction::triggered, this, [this] { guarded([&] { findCallsClick(); }); });
    connect(ListView_Calls, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { guarded([&] { callsActivated(index); }); });
    // Scrolling to the top is what brings in earlier lines; the view itself only asks the model
    // for rows at the end.
    connect(ListView1->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { guarded([&] { fetchAround(); }); });

    auto* goKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this);
    connect(goKey, &QShortcut::activated, this, [this] {
        Edit_Goto->setFocus();
        Edit_Goto->selectAll();
    });
    auto* backKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    connect(backKey, &QShortcut::activated, this, [this] { guarded([&] { back(); }); });
    auto* forwardKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Right), this);
    connect(forwardKey, &QShortcut::activated, this, [this] { guarded([&] { forward(); }); });
}

Tfrm_DISASM::~Tfrm_DISASM()
{
    // A running task holds this and reads the region's bytes, so it has to stop before the members
    // are destroyed.
    m_worker.stop();
}

// Checks the machine before making a window, so an unsupported image gives a message and null
// instead of an empty view.
Tfrm_DISASM* Tfrm_DISASM::open(ImageBuffer& mem, MessageSink& sink, std::optional<std::uint32_t> rva)
{
    const auto layout = mem.layout();
    const auto machine = layout->loader().machine();
    if (!machine || !codeArchOfMachine(*machine) || layout->platform() == Platform::Unknown) {
        sink.message(msg::kUnsupportedMachine);
        return nullptr;
    }
    auto* w = new Tfrm_DISASM(mem, sink, rva);
    showModeless(w);
    return w;
}

void Tfrm_DISASM::FormShow()
{
    // The window keeps the layout it takes here; the annotator, the model and the searches all
    // work on it.
    m_layout = m_mem.layout();
    m_annotator = std::make_shared<const CodeAnnotator>(m_layout);
    for (const std::string& p : m_annotator->problems())
        m_problems.push_back(fromCore(p));
    const auto arch = m_annotator->arch();
    if (!arch || m_layout->platform() == Platform::Unknown) {
        m_status = QString::fromUtf8(msg::kUnsupportedMachine);
        setNotes();
        return;
    }
    m_disasm = std::make_unique<Disassembler>(*arch);
    // From here back to the start of the method, each early return leaves m_model null, which the
    // other methods test before they touch the rows.
    if (!m_disasm->ok()) {
        m_status = QStringLiteral("反汇编引擎无法打开");
        setNotes();
        return;
    }
    m_model = new DisasmModel(*m_disasm, *m_annotator, this);
    ListView1->setModel(m_model);
    ListView1->header()->setStretchLastSection(true);
    // Column widths come from sample strings in the view's own font, so they follow its size. The
    // address column has room for the digits and two more characters.
    const int digits = m_annotator->image().pointerDigits();
    const QFontMetrics fm(ListView1->font());
    ListView1->setColumnWidth(0, fm.horizontalAdvance(QString(digits + 2, QLatin1Char('0'))));
    ListView1->setColumnWidth(1, fm.horizontalAdvance(QString(32, QLatin1Char('0'))));
    ListView1->setColumnWidth(2, fm.horizontalAdvance(QString(12, QLatin1Char('m'))));
    ListView1->setColumnWidth(3, fm.horizontalAdvance(QString(40, QLatin1Char('0'))));
    // Connected only now because setModel gives the view a new selection model; a connection to
    // the earlier one would be lost.
    connect(ListView1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { guarded([&] { fetchAround(); }); });

    // The starting place, in order: the RVA given to the constructor, a nonzero entry point, and
    // for an entry point of 0 the first code section. An entry point that can't be found ends here
    // with a note.
    std::uint32_t start = 0;
    if (m_startRva) {
        start = *m_startRva;
    } else if (!m_annotator->entryPoint()) {
        m_status = QStringLiteral("AddressOfEntryPoint ") + QString::fromUtf8(kNotInFileText);
        setNotes();
        return;
    } else if (*m_annotator->entryPoint() == 0) {
        const auto code = firstCodeSection(m_annotator->image());
        m_status = QStringLiteral("AddressOfEntryPoint 为 0（没有入口点）：");
        if (!code) {
            m_status += QStringLiteral("文件中没有代码节");
            setNotes();
            return;
        }
        m_status += QStringLiteral("从第一个代码节开始");
        start = *code;
    } else {
        start = *m_annotator->entryPoint();
    }
    // moveTo clears the status when it succeeds, so the note about a missing entry point is set
    // again afterwards. If moveTo fails, its own note stays.
    const QString kept = m_status;
    if (moveTo(start) && !kept.isEmpty()) {
        m_status = kept;
        setNotes();
    }
}

// Joins the current status with the problems found on loading. The status is replaced by each
// action while the problems stay, so callers set m_status first and then call this.
void Tfrm_DISASM::setNotes()
{
    QStringList lines;
    if (!m_status.isEmpty())
        lines.push_back(m_status);
    lines += m_problems;
    showNotes(Label_Notes, lines.join(QLatin1Char('\n')));
}

// Shows the line at rva without touching the history. On failure the rows and the current line
// stay as they were, and only the note changes.
bool Tfrm_DISASM::moveTo(std::uint32_t rva)
{
    if (!m_model)
        return false;
    const std::uint64_t va = m_annotator->imageBase() + rva;
    const int digits = m_annotator->image().pointerDigits();
    const auto region = codeRegionAt(m_annotator->image(), rva);
    if (!region) {
        m_status = QStringLiteral("RVA ") + hexText(rva, 8) + QStringLiteral("（VA ") + hexText(va, digits) +
                   QStringLiteral("）") + QString::fromUtf8(kNotInFileText);
        setNotes();
        return false;
    }
    m_status.clear();
    // codeRegionAt gave the region for rva, so this counts from its start: RVA 0x1234 in a region
    // at 0x1000 is offset 0x234.
    const std::uint32_t offset = rva - region->rva;
    int row = -1;
    // In the same region the rows are kept if one starts at the target. If none does, as with a
    // target inside an instruction, rowOf gives -1 and the rows are rebuilt with a line starting
    // there.
    if (region->rva == m_model->region().rva && region->bytes.size() == m_model->region().bytes.size() &&
        m_model->rowCount() > 0)
        row = m_model->rowOf(offset);
    if (row < 0)
        row = m_model->reset(*region, offset);
    const std::uint64_t regionVa = m_annotator->imageBase() + region->rva;
    // The second address is just past the region: 0x200 bytes at 0x401000 read as 401000 to
    // 401200.
    Label_Where->setText((region->name.empty() ? QStringLiteral("文件头") : QStringLiteral("节 ") + QString::fromLatin1(region->name.c_str())) +
                         QStringLiteral("  VA ") + hexText(regionVa, digits) + QStringLiteral(" – ") +
                         hexText(regionVa + region->bytes.size(), digits));
    const QModelIndex index = m_model->index(row, 0);
    // This reports a new current row and so may call fetchAround, which can add lines above. That
    // is why the queued scroll below asks for the current index again instead of keeping this one.
    ListView1->setCurrentIndex(index);
    ListView1->scrollTo(index, QAbstractItemView::PositionAtTop);
    // While the window first shows, the list has no height to scroll in yet:
    // once it is laid out, the line moves to the top again.
    QMetaObject::invokeMethod(
        ListView1, [this] { ListView1->scrollTo(ListView1->currentIndex(), QAbstractItemView::PositionAtTop); },
        Qt::QueuedConnection);
    setNotes();
    return true;
}

bool Tfrm_DISASM::goTo(std::uint32_t rva, bool remember)
{
    // Read before the move, which changes the current line.
    const auto from = currentVa();
    if (!moveTo(rva))
        return false;
    // A jump to the line already current adds no entry, so going back always leads somewhere else.
    // A new jump drops the forward places, as in a browser.
    if (remember && from && *from != m_annotator->imageBase() + rva) {
        m_backStack.push_back(*from);
        m_forwardStack.clear();
    }
    return true;
}

bool Tfrm_DISASM::goToText(const QString& text)
{
    if (!m_annotator)
        return false;
    QString t = text.trimmed();
    if (t.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        t = t.mid(2);
    // Hexadecimal with or without "0x"; the prefix is taken off first, so parseHex64 sees digits
    // only.
    const auto value = parseHex64(toCore(t));
    if (!value) {
        m_status = QStringLiteral("不是十六进制地址：") + text;
        setNotes();
        return false;
    }
    // Our choice: a value at or above ImageBase is a VA, one below it an RVA.
    const std::uint64_t base = m_annotator->imageBase();
    // With ImageBase 0x400000, "401000" is taken as a VA and leads to RVA 0x1000, while "1000"
    // leads to the same place as an RVA. With ImageBase 0 the two are equal, so the RVA path
    // serves both.
    if (base != 0 && *value >= base) {
        const auto rva = m_annotator->rvaOf(*value);
        if (!rva) {
            m_status = QStringLiteral("VA ") + hexText(*value, m_annotator->image().pointerDigits()) +
                       QString::fromUtf8(kNotInFileText);
            setNotes();
            return false;
        }
        return goTo(*rva);
    }
    // An RVA has 32 bits; without this test the cast below would cut off the high digits and lead
    // to an unrelated address.
    if (*value > 0xFFFFFFFFu) {
        m_status = QStringLiteral("RVA ") + hexText(*value, 8) + QString::fromUtf8(kNotInFileText);
        setNotes();
        return false;
    }
    return goTo(static_cast<std::uint32_t>(*value));
}

void Tfrm_DISASM::Edit_GotoReturn()
{
    // The focus moves to the lines only on success; otherwise it stays in the edit so that the
    // input can be corrected.
    if (goToText(Edit_Goto->text()))
        ListView1->setFocus();
}

// Goes to the target of the current branch or call. Returns false, without moving, for lines that
// transfer nowhere, for returns and for targets that can't be resolved.
bool Tfrm_DISASM::followCurrent()
{
    const int row = currentRow();
    if (row < 0)
        return false;
    const Instruction& insn = m_model->instruction(row);
    if (insn.flow == Flow::None || insn.flow == Flow::Return)
        return false;
    // No fixed target in the instruction. If it goes through an import slot the note names the
    // import; otherwise the target is known only at run time.
    if (!insn.branchTarget) {
        const auto slot = m_annotator->slotOf(insn);
        m_status = slot ? QStringLiteral("经导入地址表间接转移：") + fromFile(*m_annotator->importAt(*slot))
                        : QStringLiteral("间接转移：目标在运行时才知道");
        setNotes();
        return false;
    }
    const auto rva = m_annotator->rvaOf(*insn.branchTarget);
    if (!rva) {
        m_status = QStringLiteral("VA ") + hexText(*insn.branchTarget, m_annotator->image().pointerDigits()) +
                   QString::fromUtf8(kNotInFileText);
        setNotes();
        return false;
    }
    return goTo(*rva);
}

// Takes the last place from one stack and puts the current one on the other. It calls moveTo, not
// goTo, because goTo could clear the forward stack that is being filled here.
void Tfrm_DISASM::back()
{
    if (m_backStack.empty())
        return;
    const std::uint64_t to = m_backStack.back();
    m_backStack.pop_back();
    // The places are stored as addresses, not rows, since row numbers shift when lines are added
    // above and lose their meaning when the model is reset.
    if (const auto from = currentVa())
        m_forwardStack.push_back(*from);
    if (const auto rva = m_annotator->rvaOf(to))
        moveTo(*rva);
}

void Tfrm_DISASM::forward()
{
    if (m_forwardStack.empty())
        return;
    const std::uint64_t to = m_forwardStack.back();
    m_forwardStack.pop_back();
    if (const auto from = currentVa())
        m_backStack.push_back(*from);
    if (const auto rva = m_annotator->rvaOf(to))
        moveTo(*rva);
}

void Tfrm_DISASM::fetchAround()
{
    if (!m_model)
        return;
    QScrollBar* bar = ListView1->verticalScrollBar();
    const int current = currentRow();
    // Lines are needed above only when the view is at its top or the current line is the first
    // one, as after moving up with the keyboard.
    if (bar->value() > bar->minimum() && current != 0)
        return;
    const int added = m_model->fetchBefore();
    // With one row per scroll step, moving the bar by the number of new rows keeps the same line
    // on top: at 0 with 128 rows added it goes to 128. This calls fetchAround again, which then
    // normally stops at the test above.
    if (added > 0)
        bar->setValue(bar->value() + added);
}

int Tfrm_DISASM::lineCount() const { return m_model ? m_model->rowCount() : 0; }

int Tfrm_DISASM::currentRow() const
{
    if (!m_model)
        return -1;
    const QModelIndex index = ListView1->currentIndex();
    return index.isValid() ? index.row() : -1;
}

std::optional<std::uint64_t> Tfrm_DISASM::currentVa() const
{
    const int row = currentRow();
    if (row < 0)
        return std::nullopt;
    // The address is copied out, so it stays good after the cached row is replaced.
    return m_model->instruction(row).address;
}

QString Tfrm_DISASM::lineText(int row) const
{
    return m_model && row >= 0 && row < m_model->rowCount() ? m_model->text(row) : QString();
}

void Tfrm_DISASM::ListView1ContextMenu(const QPoint& at)
{
    // The menu works on the current row; the point given only decides where it opens.
    const int row = currentRow();
    const Instruction* insn = row >= 0 ? &m_model->instruction(row) : nullptr;
    // Only a branch with a fixed target can be followed from the menu. Activating the line still
    // works for an indirect one and explains it in the notes.
    Action_Follow->setEnabled(insn && insn->branchTarget.has_value());
    Action_Copy->setEnabled(insn != nullptr);
    Action_ShowBytes->setEnabled(insn != nullptr);
    Action_FindCalls->setEnabled(insn && m_annotator->slotOf(*insn).has_value());
    QMenu menu(this);
    menu.addAction(Action_Follow);
    menu.addAction(Action_Copy);
    menu.addAction(Action_ShowBytes);
    menu.addAction(Action_FindCalls);
    menu.exec(ListView1->viewport()->mapToGlobal(at));
}

void Tfrm_DISASM::copyClick()
{
    if (!m_model)
        return;
    QModelIndexList rows = ListView1->selectionModel()->selectedRows();
    // The selection model gives rows in the order of selection; the sort puts the copied lines in
    // address order.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex& i : rows)
        lines.push_back(m_model->text(i.row()));
    // With nothing selected, the current line is copied instead.
    if (lines.isEmpty() && currentRow() >= 0)
        lines.push_back(m_model->text(currentRow()));
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

void Tfrm_DISASM::showBytesClick()
{
    const int row = currentRow();
    if (row < 0)
        return;
    const Instruction& insn = m_model->instruction(row);
    const auto rva = m_annotator->rvaOf(insn.address);
    // The hex view works in file offsets, so the address goes from VA to RVA to offset. Either
    // step can fail, and a missing offset leads to the same note as a missing view.
    const auto offset = rva ? m_annotator->image().offsetOf(*rva) : std::nullopt;
    ViewRequests* server = viewRequests();
    if (!offset || !server || !server->showBytes(*offset, insn.size)) {
        m_status = QStringLiteral("没有可以显示这些字节的十六进制视图");
        setNotes();
    }
}

void Tfrm_DISASM::findCallsClick()
{
    const int row = currentRow();
    if (row < 0)
        return;
    // Lines that use no import slot are passed over without a note.
    if (const auto slot = m_annotator->slotOf(m_model->instruction(row)))
        findCalls(*slot);
}

// Searches the region now shown, not the whole image, for calls and jumps through the slot at
// slotRva. Returns at once; showCalls presents the result.
void Tfrm_DISASM::findCalls(std::uint32_t slotRva)
{
    if (!m_model || m_model->region().bytes.size() == 0)
        return;
    // The search has a disassembler of its own, because the view goes on decoding rows with
    // m_disasm meanwhile. It is made once and kept for later searches.
    if (!m_searchDisasm)
        m_searchDisasm = std::make_shared<Disassembler>(m_disasm->arch());
    const std::uint64_t slotVa = m_annotator->imageBase() + slotRva;
    const std::uint64_t regionVa = m_model->regionVa();
    const auto bytes = m_model->bytes();
    const char* name = m_annotator->importAt(slotRva) ? m_annotator->importAt(slotRva)->c_str() : "";
    m_status = QStringLiteral("正在查找调用：") + fromFile(name);
    setNotes();
    // Old results go at once, so they don't stand under the name of the new search.
    ListView_Calls->clearListing();
    ListView_Calls->show();
    ProgressBar1->show();
    // The layout keeps the bytes alive whatever a later load does.
    m_worker.start([this, layout = m_layout, d = m_searchDisasm, bytes, regionVa, slotVa](Worker::Task& task) {
        auto sites = callsThrough(*d, bytes, regionVa, slotVa,
                                  [&](std::uint64_t done, std::uint64_t total) { return task.progress(done, total); });
        // A stopped search may have found only part of the sites, so its result is dropped.
        if (!task.running())
            return;
        // Handed over rather than shown directly, since Qt widgets may be used only on the GUI
        // thread. The list is moved along, not copied.
        task.deliver([this, slotVa, sites = std::move(sites)]() mutable { showCalls(slotVa, std::move(sites)); });
    });
}

void Tfrm_DISASM::showCalls(std::uint64_t slotVa, std::vector<std::uint64_t> sites)
{
    m_callSites = std::move(sites);
    auto lines = std::make_shared<TextLines>();
    const int digits = m_annotator->image().pointerDigits();
    // The slot arrives as a VA and is turned back into an RVA to look up the import; without a
    // name the status shows the address.
    const auto slot = m_annotator->rvaOf(slotVa);
    const std::string* name = slot ? m_annotator->importAt(*slot) : nullptr;
    const auto bytes = m_model->bytes();
    // Both are reused from line to line, so their storage is kept.
    Instruction insn;
    CodeColumns columns;
    for (const std::uint64_t va : m_callSites) {
        const auto offset = static_cast<std::uint32_t>(va - m_model->regionVa());
        if (!decodeRow(*m_disasm, bytes, m_model->regionVa(), offset, offset, insn))
            continue;
        makeColumns(insn, *m_annotator, digits, columns);
        // "%8.8X  %s %s" (the VA with 16 digits on PE32+)
        lines->add(columns.va + "  " + columns.mnemonic + " " + columns.operands);
    }
    ListView_Calls->setListing(lines);
    m_status = QString::number(m_callSites.size()) + QStringLiteral(" 处经 ") +
               (name ? fromFile(*name) : hexText(slotVa, digits)) + QStringLiteral(" 的调用和转移（本节内）");
    setNotes();
}

void Tfrm_DISASM::callsActivated(const QModelIndex& index)
{
    if (!index.isValid() || index.row() >= static_cast<int>(m_callSites.size()))
        return;
    if (const auto rva = m_annotator->rvaOf(m_callSites[static_cast<std::size_t>(index.row())]))
        goTo(*rva);
}

void Tfrm_DISASM::waitUntilFinished()
{
    m_worker.waitUntilFinished();
}

} // namespace vellumark
