/*
 * Compares two images, A and B, by structure and byte by byte, and shows each result on its own
 * tab. FormShow, or setFileB once the window has been shown, calls startComparison, which clears
 * the old results and starts two workers side by side. The structure worker delivers to
 * showComparison twice, first without and then with the whole-file groups, and each delivery
 * refills the tree. The byte worker delivers to showByteDiff, whose list of runs is what the next
 * and previous steps walk through. m_comparison and m_byteDiff hold the results now on show and
 * are null while there is none, so their readers test them first. A section pair is known
 * throughout by its index in m_comparison->sections, which is also its index in ComboBox_Section.
 */
#include "views/compare/Unit_frm_COMPARE.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <span>
#include <string>
#include <utility>

#include "compare/FileCompare.h"
#include "core/analysis/ByteDiff.h"
#include "core/image/ImageLayout.h"
#include "report/ReportOut.h"
#include "widgets/HexView.h"
#include "widgets/SaveFile.h"
#include "widgets/UiCommon.h"

namespace vellumark {

namespace {

// Where a tree row leads: the index of its matched section pair.
constexpr int kSectionPairRole = Qt::UserRole + 1;

const QString kMissing = QStringLiteral("（无）");

// The stored path is in the file system's 8-bit encoding, so decodeName turns it back into text;
// setFileB does the reverse with encodeName.
QString pathOf(const ImageBuffer& b)
{
    return QFile::decodeName(b.sourcePath().c_str());
}

// A wash that reads on light and dark backgrounds alike, as the region colours.
QColor differenceColour() { return QColor(230, 60, 60, 110); }

// Gives an empty string for an index beyond the section table. The buffer must have a layout, as
// it is dereferenced without a test.
QString sectionName(const ImageBuffer& b, std::uint32_t index)
{
    const auto& sections = b.layout()->sections();
    if (index >= sections.size())
        return {};
    return fromCore(latin1Text(sectionNameBytes(sections[index])));
}

} // namespace

// Builds the controls and wires them but compares nothing: FormShow starts the work. Both images
// are held as the window's own members, B being moved in.
Tfrm_COMPARE::Tfrm_COMPARE(ImageBuffer& mem, MessageSink& sink, ImageBuffer fileB)
    : FormWindow(sink), m_a(mem), m_b(std::move(fileB))
{
    setObjectName(QStringLiteral("frm_COMPARE"));
    setWindowTitle(QStringLiteral("比较文件"));
    setFont(tahomaFont(11));
    resize(1100, 720);
    // Without this Qt never calls dragEnterEvent or dropEvent.
    setAcceptDrops(true);

    Label_Files = valueLabel(this, QStringLiteral("Label_Files"), QStringLiteral("比较的两个文件"));
    Label_Summary = valueLabel(this, QStringLiteral("Label_Summary"), QStringLiteral("各组不同之处的数目"));
    Label_Summary->setWordWrap(true);
    Label_Notes = notesLabel(this);
    ProgressBar1 = new QProgressBar(this);
    nameControl(ProgressBar1, QStringLiteral("ProgressBar1"), QStringLiteral("结构比较进度"));
    ProgressBar1->setRange(0, 100);

    PageControl_Compare = new QTabWidget(this);
    nameControl(PageControl_Compare, QStringLiteral("PageControl_Compare"), QStringLiteral("比较方式"));
    // The tab bar's own scroll buttons carry names of Qt's: they say what they are, as every control does.
    for (QToolButton* b : PageControl_Compare->tabBar()->findChildren<QToolButton*>())
        b->setAccessibleDescription(b->objectName() + QStringLiteral(": 滚动标签"));

    // ---- the structure ----
    auto* structure = new QWidget(PageControl_Compare);
    CheckBox_OnlyDiff = new QCheckBox(QStringLiteral("只显示不同"), structure);
    nameControl(CheckBox_OnlyDiff, QStringLiteral("CheckBox_OnlyDiff"));
    // Set before toggled is connected further down, so it does not run fillTree.
    CheckBox_OnlyDiff->setChecked(true);
    Btn_Export = new QPushButton(QStringLiteral("导出…"), structure);
    nameControl(Btn_Export, QStringLiteral("Btn_Export"));
    // Stays off until showComparison receives a result with wholeFile set.
    Btn_Export->setEnabled(false);
    TreeView_Diff = new QTreeWidget(structure);
    nameControl(TreeView_Diff, QStringLiteral("TreeView_Diff"), QStringLiteral("按结构比较的结果"));
    TreeView_Diff->setColumnCount(3);
    TreeView_Diff->setHeaderLabels({QStringLiteral("项目"), QStringLiteral("A"), QStringLiteral("B")});
    // Lets Qt take one row's height for the whole tree instead of measuring each row, which holds
    // as long as no row gets taller than the others.
    TreeView_Diff->setUniformRowHeights(true);
    TreeView_Diff->header()->setSectionResizeMode(QHeaderView::Interactive);
    TreeView_Diff->setColumnWidth(0, 380);
    TreeView_Diff->setColumnWidth(1, 330);
    auto* tools = new QHBoxLayout;
    tools->addWidget(CheckBox_OnlyDiff);
    tools->addStretch(1);
    tools->addWidget(Btn_Export);
    auto* structureLayout = new QVBoxLayout(structure);
    structureLayout->setContentsMargins(4, 4, 4, 4);
    structureLayout->addLayout(tools);
    structureLayout->addWidget(TreeView_Diff, 1);
    PageControl_Compare->addTab(structure, QStringLiteral("结构"));

    // ---- the bytes ----
    auto* bytes = new QWidget(PageControl_Compare);
    ComboBox_Align = new QComboBox(bytes);
    // The order counts: the rest of the code takes index 0 as the same file offsets and index 1 as
    // section against section.
    ComboBox_Align->addItems({QStringLiteral("相同文件偏移"), QStringLiteral("按节对齐")});
    ComboBox_Align->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ComboBox_Section = new QComboBox(bytes);
    nameControl(ComboBox_Section, QStringLiteral("ComboBox_Section"), QStringLiteral("比较的节"));
    ComboBox_Section->setEnabled(false);
    // Their lists made now: a style sheet would make them at first polish
    // anyway, and a window's controls should not depend on the sheet.
    ComboBox_Align->view();
    ComboBox_Section->view();
    Btn_PrevDiff = new QPushButton(QStringLiteral("上一处 (Shift+F8)"), bytes);
    nameControl(Btn_PrevDiff, QStringLiteral("Btn_PrevDiff"));
    Btn_NextDiff = new QPushButton(QStringLiteral("下一处 (F8)"), bytes);
    nameControl(Btn_NextDiff, QStringLiteral("Btn_NextDiff"));
    Label_Runs = valueLabel(bytes, QStringLiteral("Label_Runs"), QStringLiteral("不同字节段的数目"));
    ProgressBar_Bytes = new QProgressBar(bytes);
    nameControl(ProgressBar_Bytes, QStringLiteral("ProgressBar_Bytes"), QStringLiteral("字节比较进度"));
    ProgressBar_Bytes->setRange(0, 100);
    HexView_A = new HexView(bytes);
    nameControl(HexView_A, QStringLiteral("HexView_A"), QStringLiteral("文件 A 的字节"));
    HexView_B = new HexView(bytes);
    nameControl(HexView_B, QStringLiteral("HexView_B"), QStringLiteral("文件 B 的字节"));
    // Fixed pitch, as in the hex view: the cells are laid out by the advance of one character.
    HexView_A->setFont(cjkMonospaceFont(13, QStringLiteral("Consolas")));
    HexView_B->setFont(cjkMonospaceFont(13, QStringLiteral("Consolas")));
    auto* alignRow = new QHBoxLayout;
    alignRow->addWidget(captionFor(bytes, QStringLiteral("对齐方式"), ComboBox_Align));
    alignRow->addWidget(ComboBox_Align);
    alignRow->addWidget(ComboBox_Section, 1);
    alignRow->addWidget(Btn_PrevDiff);
    alignRow->addWidget(Btn_NextDiff);
    nameControl(ComboBox_Align, QStringLiteral("ComboBox_Align"));
    auto* views = new QHBoxLayout;
    views->addWidget(HexView_A, 1);
    views->addWidget(HexView_B, 1);
    auto* bytesLayout = new QVBoxLayout(bytes);
    bytesLayout->setContentsMargins(4, 4, 4, 4);
    bytesLayout->addLayout(alignRow);
    bytesLayout->addWidget(Label_Runs);
    bytesLayout->addWidget(ProgressBar_Bytes);
    bytesLayout->addLayout(views, 1);
    PageControl_Compare->addTab(bytes, QStringLiteral("字节"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(Label_Files);
    layout->addWidget(Label_Summary);
    layout->addWidget(ProgressBar1);
    layout->addWidget(Label_Notes);
    layout->addWidget(PageControl_Compare, 1);

    m_worker.setProgressBar(ProgressBar1);
    m_byteWorker.setProgressBar(ProgressBar_Bytes);
    ProgressBar1->hide();
    ProgressBar_Bytes->hide();
    connect(&m_worker, &Worker::failed, this, [this](const QString& what) {
        Label_Summary->setText(QStringLiteral("比较时出错：") + what);
        Label_Summary->setAccessibleName(Label_Summary->text());
    });
    connect(&m_byteWorker, &Worker::failed, this, [this](const QString& what) {
        Label_Runs->setText(QStringLiteral("比较时出错：") + what);
    });

    connect(CheckBox_OnlyDiff, &QCheckBox::toggled, this, [this] { guarded([&] { fillTree(); }); });
    connect(Btn_Export, &QPushButton::clicked, this, [this] { guarded([&] { Btn_ExportClick(); }); });
    connect(TreeView_Diff, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { guarded([&] { TreeView_DiffActivated(item); }); });
    // activated comes only from the user's choice, not from setCurrentIndex. startComparison and
    // showSectionPair can therefore set both boxes and start the byte diff once, when everything
    // is in place.
    connect(ComboBox_Align, &QComboBox::activated, this, [this] { guarded([&] { ComboBox_AlignSelect(); }); });
    connect(ComboBox_Section, &QComboBox::activated, this, [this] { guarded([&] { startByteDiff(); }); });
    connect(Btn_NextDiff, &QPushButton::clicked, this, [this] { guarded([&] { FindNextDiff(); }); });
    connect(Btn_PrevDiff, &QPushButton::clicked, this, [this] { guarded([&] { FindPrevDiff(); }); });
    auto* next = new QShortcut(QKeySequence(Qt::Key_F8), this);
    // The key works while the focus is on this window or on a control inside it.
    next->setContext(Qt::WidgetWithChildrenShortcut);
    connect(next, &QShortcut::activated, this, [this] { guarded([&] { FindNextDiff(); }); });
    auto* prev = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F8), this);
    prev->setContext(Qt::WidgetWithChildrenShortcut);
    connect(prev, &QShortcut::activated, this, [this] { guarded([&] { FindPrevDiff(); }); });

    // The two views scroll together, row for row.
    const auto follow = [this](HexView* other) {
        return [this, other](int value) {
            // setValue on the other bar emits its valueChanged, which would come straight back
            // here. With files of unequal length that echo would do harm: if A's bar ends at 100
            // and B's at 500, scrolling B to 300 puts A at 100, and the echo would drag B back to
            // 100.
            if (m_syncing)
                return;
            m_syncing = true;
            other->verticalScrollBar()->setValue(value);
            m_syncing = false;
        };
    };
    connect(HexView_A->verticalScrollBar(), &QScrollBar::valueChanged, this, follow(HexView_B));
    connect(HexView_B->verticalScrollBar(), &QScrollBar::valueChanged, this, follow(HexView_A));
    // Bytes that differ from the other side's at the same place are marked;
    // a byte past the other side's end differs too.
    const auto marking = [](HexView* self, HexView* other) {
        // The bytes are fetched from the views at each call, so a later setBytes needs no new
        // marking. Offsets count from the start of each view's bytes, not of the file, so the same
        // test serves both alignments.
        return [self, other](std::uint64_t offset) {
            const auto x = self->bytes().u8(offset);
            const auto y = other->bytes().u8(offset);
            return HexView::Shade{x != y ? differenceColour() : QColor(), offset + 1};
        };
    };
    HexView_A->setMarking(marking(HexView_A, HexView_B));
    HexView_B->setMarking(marking(HexView_B, HexView_A));

    runSaveDialog = [](QFileDialog& dialog) -> std::optional<QString> {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    };
    showFiles();
}

// Until this has run, setFileB only stores its file; m_filled tells it that the window is up and
// that a new B must be compared at once.
void Tfrm_COMPARE::FormShow()
{
    m_filled = true;
    startComparison();
}

void Tfrm_COMPARE::showFiles()
{
    // The hint to drop a file appears only if B has neither bytes nor a path, so an empty buffer
    // that came from a file still shows its name.
    const QString b = m_b.size() == 0 && m_b.sourcePath().empty() ? QStringLiteral("（把文件拖到此窗口）") : pathOf(m_b);
    Label_Files->setText(QStringLiteral("A：") + pathOf(m_a) + QStringLiteral("\nB：") + b);
}

void Tfrm_COMPARE::showNotes(const QString& extra)
{
    QStringList lines;
    if (!extra.isEmpty())
        lines << extra;
    // The comparison's own notes follow the extra line, A's before B's, each marked with its side.
    // While m_comparison is null only the extra line is left.
    if (m_comparison) {
        for (const std::string& n : m_comparison->notesA)
            lines << QStringLiteral("A：") + fromCore(n);
        for (const std::string& n : m_comparison->notesB)
            lines << QStringLiteral("B：") + fromCore(n);
    }
    // The qualifier is needed: inside the class the plain name finds this member, which hides the
    // free function.
    vellumark::showNotes(Label_Notes, lines.join(QLatin1Char('\n')));
}

// Reads into a local buffer and moves it into m_b only on success, so a file that fails leaves B,
// its results and any running comparison untouched.
bool Tfrm_COMPARE::setFileB(const QString& path)
{
    ImageBuffer read;
    if (const auto why = readComparable(QFile::encodeName(path).toStdString(), read)) {
        // Kept in a member because startComparison and showComparison rewrite the notes; they pass
        // it on again, so the message stays until a file loads.
        m_loadNote = QStringLiteral("无法比较 ") + path + QStringLiteral("：") + fromCore(*why);
        showNotes(m_loadNote);
        return false;
    }
    m_loadNote.clear();
    m_b = std::move(read);
    showFiles();
    if (m_filled)
        startComparison();
    return true;
}

// Only a drag of exactly one local file is accepted; for others Qt offers no drop here. dropEvent
// repeats the test before it takes the path.
void Tfrm_COMPARE::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() == 1 && urls.first().isLocalFile())
        event->acceptProposedAction();
}

void Tfrm_COMPARE::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return;
    event->acceptProposedAction();
    const QString path = urls.first().toLocalFile();
    guarded([&] { setFileB(path); });
}

// Drops the old results before anything new starts, so that the tree, the export and the run
// search cannot work on a former B. It then fills both byte views and starts the two workers.
void Tfrm_COMPARE::startComparison()
{
    m_comparison.reset();
    m_byteDiff.reset();
    TreeView_Diff->clear();
    Btn_Export->setEnabled(false);
    ComboBox_Section->clear();
    // Alignment by section needs the matched pairs, and m_comparison has just been reset. The byte
    // diff started at the end must therefore run on file offsets.
    ComboBox_Align->setCurrentIndex(0);
    ComboBox_Section->setEnabled(false);
    HexView_A->setBytes(m_a.share(), m_a.view());
    HexView_B->setBytes(m_b.share(), m_b.view());
    HexView_A->setOffsetBase(0);
    HexView_B->setOffsetBase(0);
    showNotes(m_loadNote);
    if (m_b.size() == 0) {
        Label_Summary->setText(QStringLiteral("请把要比较的文件 B 拖到此窗口"));
        Label_Runs->clear();
        return;
    }
    Label_Summary->setText(QStringLiteral("正在比较…"));
    ProgressBar1->show();
    // Copies share the bytes: a later load in the main window cannot pull them away.
    const ImageBuffer a = m_a, b = m_b;
    // Our choice: the tree is shown as soon as the structure is compared;
    // 签名 and 哈希 follow in a second step, because each reads every byte of
    // both files and the structure does not need them.
    m_worker.start([this, a, b](Worker::Task& task) {
        // Hands the task's answer back to the comparison, which is how a long run learns that it
        // should stop; c.cancelled then reports that it did.
        const auto progress = [&](std::uint64_t done, std::uint64_t total) { return task.progress(done, total); };
        FileComparison c = compareStructure(a, b, progress);
        // A stopped run delivers nothing, so an incomplete result never reaches the window.
        if (!task.running() || c.cancelled)
            return;
        // A copy, not a move: the delivered result is read by the window while addWholeFileGroups
        // goes on filling c on the worker. The second result can be moved, as c is not used after
        // it.
        auto structure = std::make_shared<const FileComparison>(c);
        task.deliver([this, structure] { showComparison(structure); });
        addWholeFileGroups(a, b, c, progress);
        if (!task.running() || c.cancelled)
            return;
        auto whole = std::make_shared<const FileComparison>(std::move(c));
        task.deliver([this, whole] { showComparison(whole); });
    });
    // Does not wait for the structure: at equal file offsets the byte diff needs only the two
    // buffers.
    startByteDiff();
}

// Runs twice for a comparison that completes. The first result has wholeFile false: the progress
// bar stays, the summary says that more is coming and the export is off. The second replaces it
// whole, and the section list and the tree are built anew from it.
void Tfrm_COMPARE::showComparison(std::shared_ptr<const FileComparison> c)
{
    m_comparison = std::move(c);
    const FileComparison& r = *m_comparison;
    if (r.wholeFile)
        ProgressBar1->hide();
    QString summary = QString::number(r.totalDifferences) + QStringLiteral(" 处不同");
    if (r.totalDifferences == 0)
        summary += QStringLiteral("：两个文件相同");
    QStringList groups;
    // Group numbers run from 0 to kDiffGroups - 1 and serve both as DiffGroup values and as
    // indexes into r.differences.
    for (std::size_t g = 0; g < kDiffGroups; ++g)
        groups << fromCore(diffGroupTitle(static_cast<DiffGroup>(g))) + QLatin1Char(' ') +
                      QString::number(r.differences[g]) + QStringLiteral(" 处不同");
    summary += QStringLiteral("（") + groups.join(QStringLiteral("，")) + QStringLiteral("）");
    if (!r.wholeFile)
        summary += QStringLiteral("，正在比较签名和哈希…");
    Label_Summary->setText(summary);
    Label_Summary->setAccessibleName(Label_Summary->text());
    // Only the pairs the structure matched can be aligned by section.
    ComboBox_Section->clear();
    // Item k must stand for r.sections[k], because startByteDiff and showSectionPair use the box's
    // index directly as an index into the pairs. Sorting or filtering this list would make them
    // open the wrong sections.
    for (const SectionMatch& m : r.sections)
        ComboBox_Section->addItem(QStringLiteral("A ") + sectionName(m_a, m.a) + QStringLiteral(" ↔ B ") +
                                  sectionName(m_b, m.b));
    showNotes(m_loadNote);
    fillTree();
    // What is written should be the whole comparison.
    Btn_Export->setEnabled(r.wholeFile);
}

// Rebuilds the tree from m_comparison, after each delivered result and whenever the check box
// changes. Nothing is computed on the files again, and with no comparison the tree is just left
// empty.
void Tfrm_COMPARE::fillTree()
{
    TreeView_Diff->clear();
    if (!m_comparison)
        return;
    const FileComparison& r = *m_comparison;
    const bool only = CheckBox_OnlyDiff->isChecked();
    const QColor mark = differenceColour();
    std::vector<QTreeWidgetItem*> groups(kDiffGroups);
    for (std::size_t g = 0; g < kDiffGroups; ++g) {
        auto* item = new QTreeWidgetItem(TreeView_Diff);
        const auto group = static_cast<DiffGroup>(g);
        // The first result does not cover these two groups yet, so their heading says that work is
        // going on instead of giving a count.
        const bool pending = !r.wholeFile && (group == DiffGroup::Signature || group == DiffGroup::Hashes);
        item->setText(0, fromCore(diffGroupTitle(group)) +
                             (pending ? QStringLiteral("（正在比较…）")
                                      : QStringLiteral("（") + QString::number(r.differences[g]) +
                                            QStringLiteral(" 处不同）")));
        // Every group keeps its heading, even with no differences, but only those with some are
        // opened. The item already belongs to the tree, which setExpanded requires.
        item->setExpanded(r.differences[g] != 0);
        groups[g] = item;
    }
    // Our choice: a scope holds its rows together under the group ("节 .text").
    QHash<QString, QTreeWidgetItem*> scopes;
    // The equal exports are made only now, when they are to be shown.
    const std::vector<DiffRow> every = only ? std::vector<DiffRow>() : everyRow(r);
    // Both operands are const lvalues, so the reference binds to one of the lists without copying
    // it. `every` has to live as long as the loop does.
    const std::vector<DiffRow>& rows = only ? r.rows : every;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const DiffRow& row = rows[i];
        // r.rows can hold equal rows too, so the test is needed even when the full list was not
        // made.
        if (only && !row.differs)
            continue;
        const auto g = static_cast<std::size_t>(row.group);
        QTreeWidgetItem* parent = groups[g];
        if (!row.scope.empty()) {
            const QString scope = fromCore(row.scope);
            // The group number keeps equal scope names apart: \".text\" in groups 2 and 5 gives
            // two keys, \"2\" and \"5\" each followed by the separator and the name, and so two
            // nodes.
            const QString key = QString::number(g) + QLatin1Char('\x1F') + scope;
            auto it = scopes.find(key);
            if (it == scopes.end()) {
                auto* s = new QTreeWidgetItem(parent);
                s->setText(0, scope);
                it = scopes.insert(key, s);
            }
            parent = *it;
            // A scope whose rows are all equal stays closed when everything is shown, so the
            // differences stand out.
            if (row.differs)
                parent->setExpanded(true);
        }
        auto* item = new QTreeWidgetItem(parent);
        // A differing row is marked in its text as well as by colour.
        item->setText(0, (row.differs ? QStringLiteral("≠ ") : QString()) + fromCore(row.item));
        // An absent value gets its own text, so that it can be told from a value that is present
        // but empty.
        item->setText(1, row.a ? fromCore(*row.a) : kMissing);
        item->setText(2, row.b ? fromCore(*row.b) : kMissing);
        if (row.differs)
            for (int col = 0; col < 3; ++col)
                item->setBackground(col, mark);
        if (row.sectionA && row.sectionB) {
            // Stores the index of the pair, not the two section numbers, as showSectionPair
            // expects it. If the two sections are not matched with each other no index is stored,
            // and activating the row does nothing.
            for (std::size_t k = 0; k < r.sections.size(); ++k)
                if (r.sections[k].a == *row.sectionA && r.sections[k].b == *row.sectionB)
                    item->setData(0, kSectionPairRole, static_cast<qulonglong>(k));
            item->setToolTip(0, QStringLiteral("双击或按 Enter 在字节视图中按节比较"));
        }
    }
}

// Headings and rows without a stored pair give an invalid QVariant and are passed over, as is a
// null item.
void Tfrm_COMPARE::TreeView_DiffActivated(QTreeWidgetItem* item)
{
    const QVariant k = item ? item->data(0, kSectionPairRole) : QVariant();
    if (k.isValid())
        showSectionPair(static_cast<std::size_t>(k.toULongLong()));
}

// An index that is out of range, or a call before there is a comparison, changes nothing. Both
// boxes are set before startByteDiff, which reads the alignment and the pair from them.
void Tfrm_COMPARE::showSectionPair(std::size_t k)
{
    if (!m_comparison || k >= m_comparison->sections.size())
        return;
    ComboBox_Align->setCurrentIndex(1);
    ComboBox_Section->setEnabled(true);
    ComboBox_Section->setCurrentIndex(static_cast<int>(k));
    PageControl_Compare->setCurrentIndex(1);
    startByteDiff();
}

// The section box is usable only when aligning by section and with pairs to choose from.
// startByteDiff runs either way and reports it when there is no pair.
void Tfrm_COMPARE::ComboBox_AlignSelect()
{
    const bool bySection = ComboBox_Align->currentIndex() == 1;
    ComboBox_Section->setEnabled(bySection && ComboBox_Section->count() > 0);
    startByteDiff();
}

// Compares whatever the two boxes select: the whole files, or the raw data of one matched pair.
// The old result goes first, so the next and previous steps do nothing until the new one arrives.
void Tfrm_COMPARE::startByteDiff()
{
    m_byteDiff.reset();
    ByteView va = m_a.view(), vb = m_b.view();
    std::uint64_t baseA = 0, baseB = 0;
    // -1 while the list is empty, which is why k is tested for being negative before it is cast to
    // an unsigned index.
    const int k = ComboBox_Section->currentIndex();
    if (ComboBox_Align->currentIndex() == 1) {
        if (!m_comparison || k < 0 || static_cast<std::size_t>(k) >= m_comparison->sections.size()) {
            Label_Runs->setText(QStringLiteral("没有可按节对齐的节"));
            return;
        }
        const SectionMatch m = m_comparison->sections[static_cast<std::size_t>(k)];
        const IMAGE_SECTION_HEADER sa = m_a.layout()->sections()[m.a];
        const IMAGE_SECTION_HEADER sb = m_b.layout()->sections()[m.b];
        // From here on offsets count from each section's own start. If A's data begins at 0x400
        // and B's at 0x600, a run at 0x10 lies at 0x410 in A and 0x610 in B; baseA and baseB carry
        // that shift to the views.
        va = sectionRawData(va, sa.PointerToRawData, sa.SizeOfRawData);
        vb = sectionRawData(vb, sb.PointerToRawData, sb.SizeOfRawData);
        // A section with no bytes to show gets base 0, since its raw data pointer then leads to
        // nothing.
        baseA = va.size() ? sa.PointerToRawData : 0;
        baseB = vb.size() ? sb.PointerToRawData : 0;
    }
    HexView_A->setBytes(m_a.share(), va);
    HexView_B->setBytes(m_b.share(), vb);
    HexView_A->setOffsetBase(baseA);
    HexView_B->setOffsetBase(baseB);
    Label_Runs->setText(QStringLiteral("正在比较字节…"));
    ProgressBar_Bytes->show();
    // The task never reads these two; it captures them so that the bytes behind va and vb stay
    // alive if B is replaced while the thread is still reading.
    auto ownerA = m_a.share();
    auto ownerB = m_b.share();
    m_byteWorker.start([this, va, vb, ownerA, ownerB](Worker::Task& task) {
        auto result = std::make_shared<const ByteDiff>(
            diffBytes(va, vb, [&](std::uint64_t done, std::uint64_t total) { return task.progress(done, total); }));
        if (!task.running() || result->cancelled)
            return;
        task.deliver([this, result] { showByteDiff(result); });
    });
}

void Tfrm_COMPARE::showByteDiff(std::shared_ptr<const ByteDiff> d)
{
    m_byteDiff = std::move(d);
    ProgressBar_Bytes->hide();
    QString text = QString::number(m_byteDiff->runCount) + QStringLiteral(" 处不同的字节段，共 ") +
                   QString::number(m_byteDiff->differentBytes) + QStringLiteral(" 字节");
    // runCount counts all runs, while the list may hold fewer. With 12000 counted and 10000 kept,
    // the label gives 12000 and adds that F8 reaches only the 10000th.
    if (m_byteDiff->runCount > m_byteDiff->runs.size())
        text += QStringLiteral("（F8 只到第 ") + QString::number(m_byteDiff->runs.size()) + QStringLiteral(" 处）");
    if (m_byteDiff->runCount == 0)
        text = QStringLiteral("字节完全相同");
    Label_Runs->setText(text);
}

// The caller must have checked that m_byteDiff is set and that index is within its runs. One
// offset fits both views, because each counts from the start of its own bytes.
void Tfrm_COMPARE::selectRun(std::size_t index)
{
    const ByteRun run = m_byteDiff->runs[index];
    HexView_A->select(run.offset, run.length);
    HexView_B->select(run.offset, run.length);
    // A run past A's end lies in B's tail only: the views scroll together from B.
    if (run.offset >= HexView_A->bytes().size())
        HexView_A->verticalScrollBar()->setValue(HexView_B->verticalScrollBar()->value());
}

void Tfrm_COMPARE::FindNextDiff()
{
    if (!m_byteDiff || m_byteDiff->runs.empty())
        return;
    const auto& runs = m_byteDiff->runs;
    // The further of the two cursors, so that the search goes on from there if one view has stayed
    // behind.
    const std::uint64_t cursor = std::max(HexView_A->cursor(), HexView_B->cursor());
    // The first run that starts past the cursor; before any was shown, one at the cursor too.
    const bool fresh = HexView_A->selectionLength() == 0 && HexView_B->selectionLength() == 0;
    // The run found may have begun before the cursor and reach over it; the loop steps past it.
    // With runs at 0x10 and 0x40 and the cursor at 0x14, 0x40 is chosen. With the cursor at 0x10,
    // the run there is taken if nothing is selected, and 0x40 if something is.
    std::size_t i = runAtOrAfter(runs, cursor);
    while (i < runs.size() && (runs[i].offset < cursor || (!fresh && runs[i].offset == cursor)))
        ++i;
    // Past the last run the selection stays where it is; the search does not start over from the
    // top.
    if (i < runs.size())
        selectRun(i);
}

void Tfrm_COMPARE::FindPrevDiff()
{
    if (!m_byteDiff || m_byteDiff->runs.empty())
        return;
    const auto& runs = m_byteDiff->runs;
    const std::uint64_t cursor = std::max(HexView_A->cursor(), HexView_B->cursor());
    // The last run that starts before the cursor.
    const std::size_t i = runAtOrAfter(runs, cursor);
    // `before` is the number of runs that start before the cursor. Take runs of 8 bytes at 0x10
    // and 0x40: at 0x14 the first run itself counts, so before is 1 and that run is selected. At
    // 0x10 it does not, and before is 0.
    std::size_t before = i;
    if (i < runs.size() && runs[i].offset < cursor)
        before = i + 1;
    // Needed ahead of the subtraction, as an unsigned 0 - 1 would wrap to a huge index.
    if (before == 0)
        return;
    selectRun(before - 1);
}

void Tfrm_COMPARE::Btn_ExportClick()
{
    if (!m_comparison)
        return;
    QFileDialog dialog(this, QStringLiteral("导出比较结果"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("文本 (*.txt)"), QStringLiteral("*.*; (*)")});
    // Suggests A's folder and A's name without its last suffix: \"setup.v2.exe\" is offered as
    // \"setup.v2-比较.txt\".
    const QFileInfo a(pathOf(m_a));
    dialog.setDirectory(a.absolutePath());
    dialog.selectFile(a.completeBaseName() + QStringLiteral("-比较.txt"));
    const std::optional<QString> chosen = runSaveDialog(dialog);
    if (!chosen || chosen->isEmpty())
        return;
    const std::string text = comparisonText(*m_comparison, m_a.sourcePath(), m_b.sourcePath(), true);
    // The span only points into `text`, so the string has to outlive this call.
    saveToChosenFile(*chosen, {m_a.sourcePath(), m_b.sourcePath()},
                     std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                     m_sink);
}

bool Tfrm_COMPARE::finished() const
{
    // By section there may be no byte diff at all, as startByteDiff returns early when no pair can
    // be chosen. A null m_byteDiff therefore counts as finished in that mode, and the busy tests
    // cover a diff still running.
    return m_comparison != nullptr && m_comparison->wholeFile && (m_byteDiff != nullptr || ComboBox_Align->currentIndex() == 1) &&
           !m_worker.busy() && !m_byteWorker.busy();
}

// Neither result starts the other worker, so the order of the two waits does not matter.
void Tfrm_COMPARE::waitUntilFinished()
{
    m_worker.waitUntilFinished();
    m_byteWorker.waitUntilFinished();
}

} // namespace vellumark
