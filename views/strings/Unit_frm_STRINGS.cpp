/*
 * Scans the image's bytes for strings on one worker, filters and sorts on a second and exports on
 * a third; the workers hand results back through task.deliver instead of touching the model
 * themselves. FormShow takes the layout and calls rescan, whose batches arrive in receive and
 * whose end arrives in scanEnded. A filter or sort change goes through reorder, which works inline
 * for short lists and otherwise gets its result in ordered. Batches that arrive during such a pass
 * wait in the store until catchUp merges them. m_filterSpec and m_orderSpec decide where new rows
 * go.
 */
#include "views/strings/Unit_frm_STRINGS.h"

#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QVBoxLayout>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/image/ImageLayout.h"
#include "widgets/SaveFile.h"
#include "widgets/UiCommon.h"
#include "widgets/ViewRequests.h"

namespace vellumark {

namespace {

// Bytes scanned between two looks at the stop flag and the progress.
constexpr std::uint64_t kScanStep = std::uint64_t{1} << 20;
// Strings handed to the window at once, at the latest after kBatchTime.
constexpr std::size_t kBatch = 1 << 16;
// Both limits are tested only between two scan steps, so a batch can hold more than 65,536 strings
// or leave later than 50 ms.
constexpr auto kBatchTime = std::chrono::milliseconds(50);

// A CSV field as RFC 4180 quotes it.
QString csvField(const QString& text)
{
    // Only a comma, a quote or a line break makes quoting necessary; other text goes out
    // unchanged.
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    // Inner quotes are doubled before the outer ones go on: a"b,c becomes "a""b,c". The replace
    // works on a copy, since it changes the string in place.
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QCheckBox* checkBox(QWidget* parent, const QString& name, const QString& text)
{
    auto* box = new QCheckBox(text, parent);
    nameControl(box, name);
    return box;
}

} // namespace

// The controls get their starting values before any signal is connected, so setting them starts no
// scan. Even after that rescan does nothing until FormShow has stored a layout.
Tfrm_STRINGS::Tfrm_STRINGS(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
    setObjectName(QStringLiteral("frm_STRINGS"));
    setWindowTitle(QStringLiteral("字符串"));
    setFont(tahomaFont(11));
    resize(900, 600);

    Edit_Filter = new QLineEdit(this);
    nameControl(Edit_Filter, QStringLiteral("Edit_Filter"));
    QLabel* filterCaption = captionFor(this, QStringLiteral("筛选："), Edit_Filter);
    CheckBox_Regex = checkBox(this, QStringLiteral("CheckBox_Regex"), QStringLiteral("正则表达式"));
    CheckBox_Case = checkBox(this, QStringLiteral("CheckBox_Case"), QStringLiteral("区分大小写"));
    Label_Count = valueLabel(this, QStringLiteral("Label_Count"), QStringLiteral("显示的条数和找到的条数"));

    SpinEdit_MinLength = new QSpinBox(this);
    nameControl(SpinEdit_MinLength, QStringLiteral("SpinEdit_MinLength"));
    SpinEdit_MinLength->setRange(static_cast<int>(StringScanOptions::kMinLengthLowest),
                                 static_cast<int>(StringScanOptions::kMinLengthHighest));
    SpinEdit_MinLength->setValue(4);
    // Typing "16" would otherwise scan for 1 (refused) and then 16: one scan
    // when the value is settled.
    SpinEdit_MinLength->setKeyboardTracking(false);
    QLabel* minCaption = captionFor(this, QStringLiteral("最短长度："), SpinEdit_MinLength);
    CheckBox_AnyBmp = checkBox(this, QStringLiteral("CheckBox_AnyBmp"), QStringLiteral("UTF-16 含任意可打印 BMP 字符"));
    CheckBox_Sections = checkBox(this, QStringLiteral("CheckBox_Sections"), QStringLiteral("只扫描节的原始数据"));

    Label_FilterError = valueLabel(this, QStringLiteral("Label_FilterError"), QStringLiteral("筛选条件的错误"));
    setTextColour(Label_FilterError, Qt::red);
    // Hidden until reorder meets a pattern that is not valid.
    Label_FilterError->hide();

    ProgressBar1 = new QProgressBar(this);
    nameControl(ProgressBar1, QStringLiteral("ProgressBar1"), QStringLiteral("扫描进度"));

    m_model = new StringTableModel(this);
    ListView1 = new StringTableView(m_model, this);
    nameControl(ListView1, QStringLiteral("ListView1"), QStringLiteral("字符串列表"));
    ListView1->setFont(cjkMonospaceFont(13, QStringLiteral("新宋体")));
    {
        // Measured after the list's font is set, so the widths follow the digits really drawn.
        const QFontMetrics fm(ListView1->font());
        const int digit = fm.horizontalAdvance(QLatin1Char('0'));
        // One width, in digits, for each column before ColText. With a digit 8 pixels wide they
        // come to 88, 88, 80, 40 and 56. A column added before ColText needs an entry here, or the
        // loop below reads past the array.
        const int widths[] = {11 * digit, 11 * digit, 10 * digit, 5 * digit, 7 * digit};
        for (int c = 0; c < ColText; ++c)
            ListView1->header()->resizeSection(c, widths[c]);
    }

    Label_Status = valueLabel(this, QStringLiteral("Label_Status"), QStringLiteral("扫描和操作的状态"));

    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(filterCaption);
    filterRow->addWidget(Edit_Filter, 1);
    filterRow->addWidget(CheckBox_Regex);
    filterRow->addWidget(CheckBox_Case);
    filterRow->addWidget(Label_Count);
    auto* scanRow = new QHBoxLayout;
    scanRow->addWidget(minCaption);
    scanRow->addWidget(SpinEdit_MinLength);
    scanRow->addWidget(CheckBox_AnyBmp);
    scanRow->addWidget(CheckBox_Sections);
    scanRow->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(filterRow);
    layout->addWidget(Label_FilterError);
    layout->addLayout(scanRow);
    layout->addWidget(ProgressBar1);
    layout->addWidget(ListView1, 1);
    layout->addWidget(Label_Status);

    // The list's own actions are its context menu, so the order of these calls is the order of the
    // menu entries.
    const auto action = [this](const QString& text, const QString& name) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        ListView1->addAction(a);
        return a;
    };
    Action_CopyText = action(QStringLiteral("复制文本"), QStringLiteral("Action_CopyText"));
    Action_CopyOffset = action(QStringLiteral("复制偏移"), QStringLiteral("Action_CopyOffset"));
    Action_CopyRow = action(QStringLiteral("复制行"), QStringLiteral("Action_CopyRow"));
    Action_SelectAll = action(QStringLiteral("全选"), QStringLiteral("Action_SelectAll"));
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    ListView1->addAction(separator);
    Action_Export = action(QStringLiteral("导出…"), QStringLiteral("Action_Export"));
    ListView1->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(Action_CopyText, &QAction::triggered, this, [this] { ListView1->copySelection(ColText); });
    connect(Action_CopyOffset, &QAction::triggered, this, [this] { ListView1->copySelection(ColOffset); });
    connect(Action_CopyRow, &QAction::triggered, this, [this] { ListView1->copySelection(-1); });
    connect(Action_SelectAll, &QAction::triggered, ListView1, &QAbstractItemView::selectAll);
    connect(Action_Export, &QAction::triggered, this, [this] { guarded([this] { ExportClick(); }); });
    connect(ListView1, &StringTableView::rowChosen, this, [this](int row) { guarded([this, row] { showRowBytes(row); }); });

    connect(Edit_Filter, &QLineEdit::textChanged, this, [this] { guarded([this] { reorder(); }); });
    connect(CheckBox_Regex, &QCheckBox::toggled, this, [this] { guarded([this] { reorder(); }); });
    connect(CheckBox_Case, &QCheckBox::toggled, this, [this] { guarded([this] { reorder(); }); });
    // The order is stored first because reorder reads it from m_orderSpec, as catchUp does for
    // later batches.
    connect(ListView1->header(), &QHeaderView::sortIndicatorChanged, this, [this](int column, Qt::SortOrder order) {
        m_orderSpec = {column, order};
        guarded([this] { reorder(); });
    });
    connect(SpinEdit_MinLength, &QSpinBox::valueChanged, this, [this] { guarded([this] { rescan(); }); });
    connect(CheckBox_AnyBmp, &QCheckBox::toggled, this, [this] { guarded([this] { rescan(); }); });
    connect(CheckBox_Sections, &QCheckBox::toggled, this, [this] { guarded([this] { rescan(); }); });

    m_scanWorker.setProgressBar(ProgressBar1);
    for (Worker* w : {&m_scanWorker, &m_orderWorker, &m_exportWorker})
        connect(w, &Worker::failed, this, [this](const QString& what) { setStatus(QStringLiteral("出错：") + what); });

    // Held as a callable so that the step which shows the dialog can be replaced without touching
    // ExportClick. No value means cancelled or nothing selected, and ExportClick then writes
    // nothing.
    runSaveDialog = [](QFileDialog& dialog) -> std::optional<QString> {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    };
    showCount();
}

void Tfrm_STRINGS::FormShow()
{
    // Kept apart from m_mem, which may have another file loaded later; ExportClick refuses to
    // write over either one.
    m_openedPath = m_mem.sourcePath();
    // The bytes as they are now, kept alive by the layout whatever a later load does.
    m_layout = m_mem.layout();
    rescan();
}

// Starts over with an empty list. The scan and order workers are stopped before the model is
// reset, because their results are strings and indexes of the old store and would not fit the new
// one. A running export may go on: it reads its own snapshot and context.
void Tfrm_STRINGS::rescan()
{
    if (!m_layout)
        return;
    m_orderWorker.stop();
    // A pass stopped midway ends without calling ordered, which otherwise clears this. Left true,
    // it would keep receive from merging the new scan's batches into a filtered or sorted list.
    m_ordering = false;
    m_scanWorker.stop();
    m_model->reset(std::make_shared<const StringRowContext>(m_layout));
    // The order and filter chosen stay; the rows come again as the scan finds them.
    if (!(StringFilter(m_filterSpec).passesAll() && m_orderSpec.natural()))
        m_model->showOrder({});
    m_scanFinished = false;

    // The controls are read here and their values copied into the task, so the worker touches no
    // widget.
    StringScanOptions options;
    options.minLength = static_cast<std::uint32_t>(SpinEdit_MinLength->value());
    options.anyBmp = CheckBox_AnyBmp->isChecked();
    const bool sectionsOnly = CheckBox_Sections->isChecked();
    std::vector<ScanRange> ranges;
    if (sectionsOnly) {
        ranges = sectionRawRanges(m_layout->mem());
        // With no range to read, the scan counts as finished at once and no worker is started.
        if (ranges.empty()) {
            m_scanFinished = true;
            ProgressBar1->hide();
            setStatus(QStringLiteral("没有节的原始数据在文件中，未扫描"));
            showCount();
            return;
        }
    }
    m_scanState = QStringLiteral("正在扫描…");
    setStatus(m_scanState);
    showCount();
    // The task holds its own reference, so the bytes stay valid for the scanner even if m_layout
    // is replaced.
    auto layout = m_layout;
    m_scanWorker.start([this, layout, options, sectionsOnly, ranges = std::move(ranges)](Worker::Task& task) {
        StringScanner scanner = sectionsOnly ? StringScanner(layout->mem(), options, ranges)
                                             : StringScanner(layout->mem(), options);
        std::vector<FoundString> part;
        auto last = std::chrono::steady_clock::now();
        bool delivered = false;
        for (;;) {
            const bool more = scanner.scanSome(part, kScanStep);
            const auto now = std::chrono::steady_clock::now();
            // The first strings go at once, so that the list fills within a blink.
            if (!part.empty() && (!delivered || !more || part.size() >= kBatch || now - last >= kBatchTime)) {
                // The lambda is mutable because the batch is moved out of it again into receive.
                task.deliver([this, batch = std::move(part)]() mutable { receive(std::move(batch)); });
                // A moved-from vector has no promised content, so it is set to empty before the
                // next step.
                part = {};
                last = now;
                delivered = true;
            }
            // A stopped scan leaves here, without the scanEnded call that would report it as
            // complete.
            if (!task.progress(scanner.done(), scanner.total()))
                return;
            if (!more)
                break;
        }
        // The last step sends whatever part still holds, because !more forces a delivery, so each
        // string is handed over before the end is.
        task.deliver([this, total = scanner.total()] { scanEnded(total); });
    });
}

// In natural order the appended strings are rows already. In a filtered or sorted list they must
// be merged, unless a pass is running: then ordered will merge them, and doing it here too would
// show them twice.
void Tfrm_STRINGS::receive(std::vector<FoundString> strings)
{
    const std::size_t from = m_model->store().size();
    m_model->appendStrings(strings);
    if (!m_model->natural() && !m_ordering)
        catchUp(from);
    showCount();
}

void Tfrm_STRINGS::scanEnded(std::uint64_t total)
{
    m_scanFinished = true;
    // No more batches will grow the shown order.
    m_model->compact();
    // Kept in m_scanState as well as shown, so that ordered can put it back after the sorting
    // message.
    m_scanState = (CheckBox_Sections->isChecked() ? QStringLiteral("扫描完成：节的原始数据 %1 字节")
                                                  : QStringLiteral("扫描完成：%1 字节"))
                      .arg(total);
    setStatus(m_scanState);
    showCount();
}

// Brings the strings from index `from` onwards into a shown order that already covers the earlier
// ones. Only the new part is filtered and sorted, then merged, which spares sorting the whole list
// for each batch.
void Tfrm_STRINGS::catchUp(std::size_t from)
{
    // The comparison object below keeps references to this snapshot and to the context, so both
    // must outlive the merge.
    const StringStore::Snapshot strings = m_model->store().snapshot();
    if (from >= strings.size || !m_model->context())
        return;
    const StringFilter filter(m_filterSpec);
    const auto ids = orderStrings(strings, from, strings.size, filter, m_orderSpec, *m_model->context());
    if (ids)
        m_model->mergeRows(*ids, StringRowLess(strings, *m_model->context(), m_orderSpec));
}

// Rebuilds the shown rows for the current filter and sort. The same filter object serves to check
// the pattern and, for short lists, to do the work.
void Tfrm_STRINGS::reorder()
{
    StringFilterOptions wanted{Edit_Filter->text(), CheckBox_Regex->isChecked(), CheckBox_Case->isChecked()};
    const StringFilter filter(wanted);
    // Our choice: an invalid pattern says why and leaves the rows as the
    // last valid filter made them.
    Label_FilterError->setText(filter.error());
    Label_FilterError->setVisible(!filter.error().isEmpty());
    if (!filter.error().isEmpty())
        return;
    // Stored only once the pattern is known to be valid, since catchUp and rescan build their
    // filters from it.
    m_filterSpec = wanted;
    if (!m_model->context())
        return;
    // A pass still running was started for an earlier filter or order, so its result is no longer
    // wanted.
    m_orderWorker.stop();
    m_ordering = false;
    // Every string in offset order needs no index list; the rows are the store itself.
    if (filter.passesAll() && m_orderSpec.natural()) {
        m_model->showNatural();
        showCount();
        return;
    }
    const StringStore::Snapshot strings = m_model->store().snapshot();
    if (strings.size <= kInlineRows) {
        // No running callback is given, so the pass cannot be cut short and the result holds a
        // value, even if it is an empty list.
        auto ids = orderStrings(strings, 0, strings.size, filter, m_orderSpec, *m_model->context());
        m_model->showOrder(std::move(*ids));
        showCount();
        return;
    }
    // From here until ordered runs, receive only appends to the store.
    m_ordering = true;
    setStatus(QStringLiteral("正在筛选和排序…"));
    // The task copies the snapshot, the order and the context pointer, so later batches or a new
    // scan do not change what it reads.
    m_orderWorker.start([this, strings, wanted, order = m_orderSpec, context = m_model->context()](Worker::Task& task) {
        const StringFilter own(wanted);
        auto ids = orderStrings(strings, 0, strings.size, own, order, *context, [&task] { return task.running(); });
        if (!ids)
            return;
        // upTo is the number of strings this pass has seen; later ones are left to catchUp.
        task.deliver([this, ids = std::move(*ids), upTo = strings.size]() mutable { ordered(std::move(ids), upTo); });
    });
}

// The new order must be shown before catchUp, which merges into it. If the pass covered 200,000
// strings and 5,000 arrived meanwhile, indexes 200,000 to 204,999 are filtered and merged here.
void Tfrm_STRINGS::ordered(std::vector<std::uint32_t> order, std::size_t upTo)
{
    m_ordering = false;
    m_model->showOrder(std::move(order));
    catchUp(upTo);
    setStatus(m_scanState);
    showCount();
}

void Tfrm_STRINGS::showCount()
{
    Label_Count->setText(QStringLiteral("显示 %1 / 共 %2 条").arg(m_model->rowCount()).arg(m_model->store().size()));
}

void Tfrm_STRINGS::setStatus(const QString& text)
{
    Label_Status->setText(text);
}

void Tfrm_STRINGS::showRowBytes(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const FoundString& s = m_model->stringAt(row);
    ViewRequests* requests = viewRequests();
    if (!requests || !requests->showBytes(s.offset(), s.byteLength()))
        setStatus(QStringLiteral("十六进制视图不可用"));
}

void Tfrm_STRINGS::ExportClick()
{
    if (!m_model->context())
        return;
    QFileDialog dialog(this, QStringLiteral("导出"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("文本文件 (*.txt)"), QStringLiteral("CSV 文件 (*.csv)")});
    if (!m_openedPath.empty())
        dialog.setDirectory(QFileInfo(QFile::decodeName(m_openedPath.c_str())).absolutePath());
    dialog.selectFile(QStringLiteral("strings.txt"));
    const std::optional<QString> chosen = runSaveDialog(dialog);
    if (!chosen || chosen->isEmpty())
        return;
    // Our choice: neither the file this window shows nor the one loaded
    // since is written; the window says so in its own text.
    if (sameFile(*chosen, m_openedPath) || sameFile(*chosen, m_mem.sourcePath())) {
        setStatus(QStringLiteral("不能保存到已打开的文件"));
        return;
    }
    // Our choice: the chosen name's extension decides: ".csv" writes CSV
    // with a header row, anything else the rows as shown, tab-separated.
    const bool csv = chosen->endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
    // Taken after the dialog closes, so strings found while it was open are included. A scan still
    // running does not add to this export.
    const StringStore::Snapshot strings = m_model->store().snapshot();
    std::vector<std::uint32_t> order;
    if (!m_model->natural())
        order = m_model->order();
    // The row count travels separately because an empty order has two meanings: natural order, or
    // a filter that nothing passed.
    const std::size_t rows = m_model->natural() ? static_cast<std::size_t>(m_model->rowCount()) : order.size();
    setStatus(QStringLiteral("正在导出…"));
    m_exportWorker.start([this, path = *chosen, csv, strings, order = std::move(order), rows,
                          context = m_model->context()](Worker::Task& task) {
        QFile out(path);
        auto fail = [&] {
            // The error text is copied into the lambda because the file object is gone by the time
            // the window shows it.
            task.deliver([this, why = out.errorString()] { setStatus(QStringLiteral("保存失败：") + why); });
        };
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail();
        QString text;
        const QLatin1Char separator = csv ? QLatin1Char(',') : QLatin1Char('\t');
        const QString end = csv ? QStringLiteral("\r\n") : QStringLiteral("\n");
        if (csv)
            text = QStringLiteral("offset,rva,section,kind,length,text") + end;
        for (std::size_t r = 0; r < rows; ++r) {
            // An empty order here means natural order, where the row is the index; a filter
            // without hits has zero rows and never enters the loop.
            const FoundString& s = strings[order.empty() ? r : order[r]];
            for (int c = 0; c < ColCount; ++c) {
                if (c)
                    text += separator;
                const QString cell = context->cell(s, c);
                text += csv ? csvField(cell) : cell;
            }
            text += end;
            // Text is written in pieces of about a million UTF-16 units, so memory stays bounded
            // however long the list is. The last row forces out the rest.
            if (text.size() >= (1 << 20) || r + 1 == rows) {
                const QByteArray bytes = text.toUtf8();
                if (out.write(bytes) != bytes.size())
                    return fail();
                text.clear();
                if (!task.progress(r + 1, rows))
                    return;
            }
        }
        // Text is left over only when there were no rows: a CSV then still gets its header line.
        if (!text.isEmpty() && out.write(text.toUtf8()) < 0)
            return fail();
        // QFile buffers its writes, so a full disk may show up only here; success is reported
        // after this.
        if (!out.flush())
            return fail();
        // The path is filled in last, so a "%1" inside it is not taken for a placeholder.
        task.deliver([this, rows, path] { setStatus(QStringLiteral("已导出 %1 行到 %2").arg(rows).arg(path)); });
    });
}

void Tfrm_STRINGS::waitUntilIdle()
{
    m_scanWorker.waitUntilFinished();
    m_orderWorker.waitUntilFinished();
    m_exportWorker.waitUntilFinished();
    // What the order delivered may have been queued behind the scan's.
    m_orderWorker.waitUntilFinished();
}

} // namespace vellumark
