/*
 * Stores the strings found in a file, filters and sorts them, and shows them in a table. Found
 * strings go into a chunked store, and an id is a string's index there. orderStrings works on a
 * snapshot of that store and returns the ids that pass a filter, in the wanted order. The model
 * shows either the store in its own order or such an id list, into which mergeRows places ids that
 * come later. Cells are made on request through StringRowContext, which reads the text from the
 * image, so the model shows empty cells until reset gives it a context.
 */
#include "views/strings/StringTable.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QWheelEvent>
#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <numeric>
#include <unordered_map>
#include <utility>

#include "widgets/ListingFind.h"
#include "widgets/UiCommon.h"

namespace vellumark {

static_assert(std::endian::native == std::endian::little, "UTF-16LE bytes are copied as host units");

// Fills the last chunk, then adds new ones. Strings already stored never move, and only slots past
// the old size are written, so an earlier snapshot keeps reading the same values.
void StringStore::append(const std::vector<FoundString>& strings)
{
    std::size_t done = 0;
    while (done < strings.size()) {
        // The chunk size is a power of two: the low bits of the size are the slot, the high bits
        // the chunk. With chunks of 4,096, a size of 5,000 means slot 904 of chunk 1.
        const std::size_t at = m_size & (kChunk - 1);
        if (at == 0 && (m_size >> kChunkBits) == m_chunks.size())
            m_chunks.push_back(std::shared_ptr<FoundString[]>(new FoundString[kChunk]));
        const std::size_t n = std::min(kChunk - at, strings.size() - done);
        std::copy_n(strings.data() + done, n, m_chunks[m_size >> kChunkBits].get() + at);
        done += n;
        m_size += n;
    }
}

// Drops the store's own references only: a chunk that a snapshot still holds lives on, and the
// next append starts a fresh one instead of writing over it.
void StringStore::clear()
{
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    m_size = 0;
}

// Copies the chunk pointers, not the strings, and fixes the size. The cost is one pointer per
// chunk, and strings appended later stay outside the snapshot's range.
StringStore::Snapshot StringStore::snapshot() const
{
    Snapshot s;
    s.chunks.reserve(m_chunks.size());
    for (const auto& c : m_chunks)
        s.chunks.push_back(c);
    s.size = m_size;
    return s;
}

// Chunks are allocated whole, so the last one counts in full even when it holds a single string.
std::uint64_t StringStore::bytesHeld() const
{
    return m_chunks.size() * kChunk * sizeof(FoundString) + m_chunks.capacity() * sizeof(m_chunks[0]);
}

// Reads the text from the image at each call, at most maxChars characters of it. The result is
// empty when the needed bytes do not all lie inside the view.
QString stringQText(ByteView view, const FoundString& s, std::uint64_t maxChars)
{
    const std::uint64_t n = std::min(s.length(), maxChars);
    if (s.kind() == StringKind::Ascii) {
        const auto bytes = view.span(s.offset(), n);
        if (!bytes)
            return {};
        return QString::fromLatin1(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(n));
    }
    // The length counts 16-bit units, not bytes: 5 units take 10 bytes.
    const auto bytes = view.span(s.offset(), 2 * n);
    if (!bytes)
        return {};
    // Copied, not cast: a run at an odd offset is not aligned for 16-bit reads.
    QString out(static_cast<qsizetype>(n), Qt::Uninitialized);
    std::memcpy(out.data(), bytes->data(), bytes->size());
    return out;
}

// Chooses how strings will be compared, once, so that matches only has to switch on the mode.
// Empty text returns early and leaves the mode as declared.
StringFilter::StringFilter(const StringFilterOptions& wanted)
    : m_text(wanted.text), m_case(wanted.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive)
{
    if (wanted.text.isEmpty())
        return;
    if (wanted.regex) {
        m_re = QRegularExpression(wanted.text, wanted.caseSensitive ? QRegularExpression::NoPatternOption
                                                                : QRegularExpression::CaseInsensitiveOption);
        // A bad pattern sets m_error and never enters Regex mode, so a caller has to look at the
        // error before it filters. The offset counts from 0 and the message from 1: offset 3 is
        // reported as character 4.
        if (!m_re.isValid()) {
            m_error = QStringLiteral("正则表达式无效（第 %1 个字符）：%2")
                          .arg(m_re.patternErrorOffset() + 1)
                          .arg(m_re.errorString());
            return;
        }
        m_mode = Mode::Regex;
        return;
    }
    const std::u16string needle(reinterpret_cast<const char16_t*>(wanted.text.utf16()), static_cast<std::size_t>(wanted.text.size()));
    // The byte matcher takes only some needles; for the others each string is decoded and searched
    // by QString, with the same case setting.
    if (StringMatcher::handles(needle, wanted.caseSensitive)) {
        m_matcher.emplace(needle, wanted.caseSensitive);
        m_mode = Mode::Bytes;
    } else {
        m_mode = Mode::Decoded;
    }
}

// scratch is overwritten in the two modes that decode and left alone in the others. The regular
// expression runs on a view of it, so it must not change during the match.
bool StringFilter::matches(ByteView view, const FoundString& s, QString& scratch) const
{
    switch (m_mode) {
    case Mode::All:
        return true;
    case Mode::Bytes:
        return m_matcher->matches(view, s);
    case Mode::Decoded:
        scratch = stringQText(view, s);
        return scratch.contains(m_text, m_case);
    case Mode::Regex:
        scratch = stringQText(view, s);
        return m_re.match(QStringView(scratch)).hasMatch();
    }
    return false;
}

// Appends the ids of the matching strings to out, where strings[i] has the id firstId + i: with
// firstId 4,096, the third string is 4,098. The n strings must be contiguous in memory, so a call
// cannot span two chunks of the store.
void StringFilter::select(ByteView view, const FoundString* strings, std::size_t n, std::uint32_t firstId,
                          std::vector<std::uint32_t>& out, QString& scratch) const
{
    if (m_mode == Mode::Bytes) {
        m_matcher->select(view, strings, n, firstId, out);
        return;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (matches(view, strings[i], scratch))
            out.push_back(firstId + static_cast<std::uint32_t>(i));
}

// m_places is built from *m_layout, so m_layout must be declared before it in the class. Holding
// the layout keeps the image bytes alive for as long as rows are read.
StringRowContext::StringRowContext(std::shared_ptr<const ImageLayout> layout)
    : m_layout(std::move(layout)), m_places(*m_layout)
{
    const std::size_t sections = m_layout->sections().size();
    std::vector<QString> names;
    names.reserve(3 + sections);
    for (StringRegion r : {StringRegion::None, StringRegion::Headers, StringRegion::Overlay})
        names.push_back(regionText({r, 0}));
    for (std::size_t i = 0; i < sections; ++i)
        names.push_back(regionText({StringRegion::Section, static_cast<std::uint32_t>(i)}));
    // Turns names into ranks, so that sorting by region compares numbers. Slots 0 to 2 are none,
    // headers and overlay, and sections follow from 3. With sections .text and .data the sorted
    // order is none, .data, .text, headers, overlay, so .text in slot 3 gets rank 2 and .data in
    // slot 4 gets rank 1.
    std::vector<std::uint32_t> byName(names.size());
    std::iota(byName.begin(), byName.end(), 0u);
    // Stable, so sections that share a name rank in section order. Each still has a rank of its
    // own, which keeps its rows together.
    std::stable_sort(byName.begin(), byName.end(), [&](std::uint32_t a, std::uint32_t b) { return names[a] < names[b]; });
    m_ranks.resize(names.size());
    for (std::uint32_t rank = 0; rank < byName.size(); ++rank)
        m_ranks[byName[rank]] = rank;
}

QString StringRowContext::regionText(StringPlace place) const
{
    switch (place.region) {
    case StringRegion::None:
        return {};
    case StringRegion::Headers:
        return QStringLiteral("头部");
    case StringRegion::Overlay:
        return QStringLiteral("附加数据");
    case StringRegion::Section: {
        // Section names map each byte to the character with the same code.
        const std::string name = m_places.sectionName(place.section);
        return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    }
    }
    return {};
}

// The slots must match the order in which the constructor pushed the names: section 1 is slot 4. A
// section index beyond the table gives 0.
std::uint32_t StringRowContext::rankOf(StringPlace place) const
{
    switch (place.region) {
    case StringRegion::None:
        return m_ranks[0];
    case StringRegion::Headers:
        return m_ranks[1];
    case StringRegion::Overlay:
        return m_ranks[2];
    case StringRegion::Section:
        return 3 + place.section < m_ranks.size() ? m_ranks[3 + place.section] : 0;
    }
    return 0;
}

QString StringRowContext::cell(const FoundString& s, int column, std::uint64_t maxChars) const
{
    switch (column) {
    case ColOffset:
        return hexText(s.offset(), 8);
    case ColRva: {
        // An offset that maps to no RVA leaves the cell empty.
        const auto rva = rvaOf(s.offset());
        return rva ? hexText(*rva, 8) : QString();
    }
    case ColSection:
        return regionText(m_places.placeOf(s.offset()));
    case ColKind:
        return s.kind() == StringKind::Ascii ? QStringLiteral("A") : QStringLiteral("U");
    case ColLength:
        return QString::number(s.length());
    case ColText: {
        // Only this column heeds maxChars. A cut text ends in an ellipsis, which comes on top of
        // the limit.
        QString text = stringQText(mem(), s, maxChars);
        if (s.length() > maxChars)
            text += QChar(0x2026);
        return text;
    }
    default:
        return {};
    }
}

// A number that sorts as the column does; equal keys are left for the caller to separate. The text
// column has no such number and would get the offset here, so text is ordered by textLess instead.
std::uint64_t StringRowContext::key(const FoundString& s, int column) const
{
    switch (column) {
    case ColRva: {
        // Our choice: rows without an RVA come after every RVA.
        const auto rva = rvaOf(s.offset());
        // An RVA is 32 bits, so this is one more than the highest, 0xFFFFFFFF.
        return rva ? *rva : std::uint64_t{1} << 32;
    }
    case ColSection:
        return rankOf(m_places.placeOf(s.offset()));
    case ColKind:
        return s.kind() == StringKind::Ascii ? 0 : 1;
    case ColLength:
        return s.length();
    default:
        return s.offset();
    }
}

// Compares the strings in the image by character code, without decoding them, so an ASCII string
// and a UTF-16 string with the same characters are equal.
bool StringRowContext::textLess(ByteView view, const FoundString& a, const FoundString& b)
{
    const auto pa = view.span(a.offset(), a.byteLength());
    const auto pb = view.span(b.offset(), b.byteLength());
    // An unreadable string sorts before a readable one, and two unreadable ones are equal, which
    // keeps the order consistent for std::sort.
    if (!pa || !pb)
        return !pa && pb;
    const bool wa = a.kind() == StringKind::Utf16, wb = b.kind() == StringKind::Utf16;
    const auto unit = [](const std::uint8_t* p, bool wide, std::size_t i) -> std::uint16_t {
        return wide ? static_cast<std::uint16_t>(p[2 * i] | (p[2 * i + 1] << 8)) : p[i];
    };
    const std::size_t n = static_cast<std::size_t>(std::min(a.length(), b.length()));
    // memcmp serves only when both are single bytes. In UTF-16LE the low byte comes first, so it
    // would put U+0100 (00 01) before U+0041 (41 00).
    if (!wa && !wb) {
        const int c = std::memcmp(pa->data(), pb->data(), n);
        if (c != 0)
            return c < 0;
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint16_t ua = unit(pa->data(), wa, i), ub = unit(pb->data(), wb, i);
            if (ua != ub)
                return ua < ub;
        }
    }
    // With a common start the shorter one comes first: "abc" before "abcd".
    return a.length() < b.length();
}

// Falls back to the index whenever the column's values are equal, so two different ids never tie
// and the order is the same however it is reached.
bool StringRowLess::ascending(std::uint32_t a, std::uint32_t b) const
{
    const FoundString& sa = m_strings[a];
    const FoundString& sb = m_strings[b];
    if (m_spec.column == ColText) {
        // textLess tells only less from not less, so equality takes a second call with the
        // arguments swapped.
        if (StringRowContext::textLess(m_context.mem(), sa, sb))
            return true;
        if (StringRowContext::textLess(m_context.mem(), sb, sa))
            return false;
    } else if (m_spec.column != ColOffset) {
        const std::uint64_t ka = m_context.key(sa, m_spec.column), kb = m_context.key(sb, m_spec.column);
        if (ka != kb)
            return ka < kb;
    }
    // Indexes follow the offsets: the scan finds strings in file order.
    return a < b;
}

bool StringRowLess::operator()(std::uint32_t a, std::uint32_t b) const
{
    // Swaps the arguments instead of negating the result: a negated comparison would call an id
    // less than itself, which std::sort does not allow.
    return m_spec.order == Qt::AscendingOrder ? ascending(a, b) : ascending(b, a);
}

// Returns the ids in [from, to) that pass the filter, in the wanted order, or nothing once running
// answers false. An empty running means the work cannot be stopped. The sorts themselves do not
// ask, so a stop during one takes effect late or not at all.
std::optional<std::vector<std::uint32_t>> orderStrings(const StringStore::Snapshot& strings, std::size_t from,
                                                       std::size_t to, const StringFilter& filter,
                                                       const StringOrderSpec& wanted, const StringRowContext& context,
                                                       const std::function<bool()>& running)
{
    const ByteView view = context.mem();
    std::vector<std::uint32_t> ids;
    if (filter.passesAll()) {
        ids.resize(to - from);
        std::iota(ids.begin(), ids.end(), static_cast<std::uint32_t>(from));
    } else {
        // Our choice: one thread. A second one gained nothing on a shared
        // machine: the pass is bound by reading the strings' cache lines,
        // and a helper that loses its core holds the whole pass back.
        QString scratch;
        // Each step ends at a chunk boundary, because &strings[i] is contiguous only that far.
        // With chunks of 4,096 and from at 5,000, the first step ends at 8,192.
        for (std::size_t i = from; i < to;) {
            if (running && !running())
                return std::nullopt;
            // A chunk a call: the byte matcher looks ahead within it.
            const std::size_t end = std::min(to, (i | (StringStore::kChunk - 1)) + 1);
            filter.select(view, &strings[i], end - i, static_cast<std::uint32_t>(i), ids, scratch);
            i = end;
        }
        ids.shrink_to_fit();
    }
    // The ids already ascend, and that is file order, so no sort is needed.
    if (wanted.column == ColOffset) {
        if (wanted.order == Qt::DescendingOrder)
            std::reverse(ids.begin(), ids.end());
        return ids;
    }
    if (running && !running())
        return std::nullopt;
    if (wanted.column == ColText) {
        std::sort(ids.begin(), ids.end(), StringRowLess(strings, context, wanted));
        return ids;
    }
    // Keys made once, not at every comparison: a lookup of the RVA or the
    // region is logarithmic.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // Asks once in 4,096 keys, which keeps the check cheap beside the lookups.
        if ((i & 0xFFF) == 0 && running && !running())
            return std::nullopt;
        keyed[i] = {context.key(strings[ids[i]], wanted.column), ids[i]};
    }
    // Pairs compare by key, then by id, the same tie rule as StringRowLess. Keys 5, 3, 5 for ids
    // 2, 7, 1 give 7, 1, 2, and reversed for descending 2, 1, 7. mergeRows relies on this
    // agreement when it adds to the list.
    std::sort(keyed.begin(), keyed.end());
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = keyed[i].second;
    if (wanted.order == Qt::DescendingOrder)
        std::reverse(ids.begin(), ids.end());
    return ids;
}

StringTableModel::StringTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// Strings, order and context change inside one model reset, so a view never pairs old rows with
// the new image.
void StringTableModel::reset(std::shared_ptr<const StringRowContext> context)
{
    beginResetModel();
    m_store.clear();
    m_order.clear();
    m_order.shrink_to_fit();
    m_natural = true;
    m_context = std::move(context);
    endResetModel();
}

void StringTableModel::appendStrings(const std::vector<FoundString>& strings)
{
    if (strings.empty())
        return;
    // While an id list is shown, new strings enter the store without becoming rows; they appear
    // once mergeRows receives their ids.
    if (!m_natural) {
        m_store.append(strings);
        return;
    }
    const int first = rowCount();
    // Qt counts rows in ints, so strings past INT_MAX are stored but not announced.
    const std::size_t last = std::min<std::size_t>(m_store.size() + strings.size(), INT_MAX);
    if (static_cast<std::size_t>(first) >= last) {
        m_store.append(strings);
        return;
    }
    // Qt wants the insertion announced before the data changes: rowCount follows the store and
    // must still give the old count here.
    beginInsertRows(QModelIndex(), first, static_cast<int>(last - 1));
    m_store.append(strings);
    endInsertRows();
}

void StringTableModel::showNatural()
{
    beginResetModel();
    m_natural = true;
    m_order.clear();
    m_order.shrink_to_fit();
    endResetModel();
}

// The ids index the store, so they must come from strings it already holds.
void StringTableModel::showOrder(std::vector<std::uint32_t> order)
{
    beginResetModel();
    m_natural = false;
    m_order = std::move(order);
    m_order.shrink_to_fit();
    endResetModel();
}

// Adds ids to the shown list without sorting it again. Both ids and m_order must already be sorted
// by less; it does nothing in natural order, which has no id list.
void StringTableModel::mergeRows(const std::vector<std::uint32_t>& ids, const StringRowLess& less)
{
    if (ids.empty() || m_natural)
        return;
    // Our choice: Qt's rows are ints; rows past INT_MAX are not shown.
    if (m_order.size() + ids.size() > static_cast<std::size_t>(INT_MAX))
        return;
    // Most often (file order, a filter) every new row goes after the last one.
    if (m_order.empty() || !less(ids.front(), m_order.back())) {
        const int first = static_cast<int>(m_order.size());
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(ids.size()) - 1);
        m_order.insert(m_order.end(), ids.begin(), ids.end());
        endInsertRows();
        return;
    }
    emit layoutAboutToBeChanged();
    // Taken after the signal, because views and selection models may create persistent indexes in
    // answer to it.
    const QModelIndexList before = persistentIndexList();
    std::vector<std::uint32_t> merged;
    merged.reserve(m_order.size() + ids.size());
    // Each new row's place by binary search: a comparison may look up an RVA.
    auto from = m_order.begin();
    // Each search starts where the last one ended, which is right only because ids are sorted.
    // Merging 15 and 25 into 10, 20, 30 copies 10, adds 15, copies 20, adds 25, and the tail 30
    // follows after the loop.
    for (std::uint32_t id : ids) {
        const auto at = std::upper_bound(from, m_order.end(), id, less);
        merged.insert(merged.end(), from, at);
        merged.push_back(id);
        from = at;
    }
    merged.insert(merged.end(), from, m_order.end());
    // From here merged holds the old order, which is needed below to turn an old row into its id.
    m_order.swap(merged);
    if (!before.isEmpty()) {
        // Moves persistent indexes, such as the selection, along with their strings: old row to
        // id, then id to new row. In the example above id 20 goes from row 1 to row 2. Only the
        // ids in use are put in the map, and one pass over the new order fills in their rows.
        std::unordered_map<std::uint32_t, int> rowOf;
        for (const QModelIndex& i : before)
            rowOf.emplace(merged[static_cast<std::size_t>(i.row())], -1);
        for (std::size_t r = 0; r < m_order.size(); ++r)
            if (auto it = rowOf.find(m_order[r]); it != rowOf.end())
                it->second = static_cast<int>(r);
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& i : before)
            after.push_back(index(rowOf[merged[static_cast<std::size_t>(i.row())]], i.column()));
        changePersistentIndexList(before, after);
    }
    emit layoutChanged();
}

QString StringTableModel::cellText(int row, int column) const
{
    if (row < 0 || row >= rowCount() || !m_context)
        return {};
    return m_context->cell(stringAt(row), column);
}

QString StringTableModel::rowText(int row) const
{
    QStringList cells;
    for (int c = 0; c < ColCount; ++c)
        cells << cellText(row, c);
    return cells.join(QLatin1Char('\t'));
}

std::uint64_t StringTableModel::bytesHeld() const
{
    return m_store.bytesHeld() + m_order.capacity() * sizeof(std::uint32_t);
}

int StringTableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return static_cast<int>(std::min<std::size_t>(m_natural ? m_store.size() : m_order.size(), INT_MAX));
}

int StringTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColCount;
}

QVariant StringTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_context || index.row() >= rowCount())
        return {};
    // Text is cut at kShownChars for display, so a very long string does not slow the painting;
    // cellText does not pass this limit.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_context->cell(stringAt(index.row()), index.column(), kShownChars);
    return {};
}

QVariant StringTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const kTitles[ColCount] = {"文件偏移", "RVA", "节", "类型", "长度", "文本"};
    return section >= 0 && section < ColCount ? QString::fromUtf8(kTitles[section]) : QVariant();
}

Qt::ItemFlags StringTableModel::flags(const QModelIndex& index) const
{
    // Tells the tree view that it need not ask each row for children.
    return QAbstractTableModel::flags(index) | Qt::ItemNeverHasChildren;
}

StringTableView::StringTableView(StringTableModel* model, QWidget* parent) : QTreeView(parent), m_model(model)
{
    setModel(model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Lets the view measure one row and compute the position of the rest, which a very long list
    // needs.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(ColOffset, Qt::AscendingOrder);
    header()->setStretchLastSection(true);
    // Widths from the font, never measured over the rows: a million of them.
    header()->setSectionResizeMode(QHeaderView::Interactive);
    new ListingFind(
        this, [model](int row) { return model->rowText(row); }, [model] { return model->rowCount(); });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        if (i.isValid())
            emit rowChosen(i.row());
    });
}

// Gives the rows in ascending order and each one once, although the selection's ranges may come in
// any order and overlap.
std::vector<int> StringTableView::selectedRows() const
{
    // Whole ranges rather than one index per row: a select-all of a long
    // list stays one range.
    std::vector<std::pair<int, int>> ranges;
    for (const QItemSelectionRange& r : selectionModel()->selection())
        ranges.emplace_back(r.top(), r.bottom());
    std::sort(ranges.begin(), ranges.end());
    std::vector<int> rows;
    // The first row not yet listed. Ranges 2 to 5 and 4 to 8 give 2 to 5 and then 6 to 8.
    int next = 0;
    for (const auto& [top, bottom] : ranges) {
        for (int row = std::max(top, next); row <= bottom; ++row)
            rows.push_back(row);
        next = std::max(next, bottom + 1);
    }
    return rows;
}

// A negative column means the whole row, its cells separated by tabs. Line breaks go between rows,
// with none after the last.
QString StringTableView::selectedText(int column) const
{
    QString out;
    bool first = true;
    for (int row : selectedRows()) {
        if (!first)
            out += QLatin1Char('\n');
        first = false;
        out += column < 0 ? m_model->rowText(row) : m_model->cellText(row, column);
    }
    return out;
}

void StringTableView::copySelection(int column)
{
    if (QClipboard* clipboard = QApplication::clipboard())
        clipboard->setText(selectedText(column));
}

void StringTableView::keyPressEvent(QKeyEvent* event)
{
    // The item view alone would copy the current cell only.
    if (event == QKeySequence::Copy) {
        copySelection(-1);
        event->accept();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        event->accept();
        return;
    }
    // The keypad's Enter carries KeypadModifier, so that bit is masked out; with Ctrl, Shift or
    // Alt held the key passes on to the handlers below.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (currentIndex().isValid())
            emit rowChosen(currentIndex().row());
        event->accept();
        return;
    }
    // Zoom gets the key before the tree view does, and a key it takes goes no further.
    if (m_zoom.key(event))
        return;
    QTreeView::keyPressEvent(event);
}

void StringTableView::wheelEvent(QWheelEvent* event)
{
    // A wheel turn that zoom does not take scrolls the list as usual.
    if (!m_zoom.wheel(event))
        QTreeView::wheelEvent(event);
}

} // namespace vellumark
