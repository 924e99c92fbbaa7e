#pragma once
// The strings window's list: the found strings kept as 12-byte records in
// fixed chunks, the rows shown as indexes into them (filtered and sorted),
// and a table view with the listing widget's copy, select-all, find and zoom.
// No text is kept: a row's text is decoded from the file when it is drawn,
// filtered, copied or exported.

#include <QAbstractTableModel>
#include <QRegularExpression>
#include <QString>
#include <QTreeView>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/analysis/StringRows.h"
#include "core/analysis/StringScan.h"
#include "core/image/ImageLayout.h"
#include "widgets/FontZoom.h"

class QAction;

namespace vellumark {

// The strings of one scan in chunks that never move once made: a worker may
// read the first size() strings of a snapshot while more are appended.
class StringStore {
public:
    // Our choice: 4,096 strings (48 KiB) a chunk: the last one's spare room stays
    // small beside a list of millions.
    static constexpr unsigned kChunkBits = 12;
    static constexpr std::size_t kChunk = std::size_t{1} << kChunkBits;

    // What another thread reads: the first `size` strings, kept alive by it.
    struct Snapshot {
        std::vector<std::shared_ptr<const FoundString[]>> chunks;
        std::size_t size = 0;
        const FoundString& operator[](std::size_t i) const { return chunks[i >> kChunkBits][i & (kChunk - 1)]; }
    };

    std::size_t size() const { return m_size; }
    const FoundString& operator[](std::size_t i) const { return m_chunks[i >> kChunkBits][i & (kChunk - 1)]; }
    void append(const std::vector<FoundString>& strings);
    void clear();
    Snapshot snapshot() const;
    // Bytes held for the strings: whole chunks and the chunk table.
    std::uint64_t bytesHeld() const;

private:
    std::vector<std::shared_ptr<FoundString[]>> m_chunks;
    std::size_t m_size = 0;
};

enum StringColumn : int { ColOffset, ColRva, ColSection, ColKind, ColLength, ColText, ColCount };

// A row's text as the window decodes it: ASCII bytes as Latin-1 (they are all
// ASCII), UTF-16LE units as they are; at most maxChars characters. Empty
// when its bytes are not in the view.
QString stringQText(ByteView view, const FoundString& s, std::uint64_t maxChars = FoundString::kMaxLength);

struct StringFilterOptions {
    QString text;
    bool regex = false;
    bool caseSensitive = false;
};

// The filter one pass uses; each thread builds its own (a regular expression
// is not shared between threads).
class StringFilter {
public:
    explicit StringFilter(const StringFilterOptions& wanted);
    // Why the pattern is not a valid regular expression, in one line; empty when it is.
    QString error() const { return m_error; }
    // Every string passes: no text, or an invalid pattern.
    bool passesAll() const { return m_mode == Mode::All; }
    // scratch: reused between calls, for the strings that are decoded.
    bool matches(ByteView view, const FoundString& s, QString& scratch) const;
    // Appends firstId + i for each strings[i] that passes, in order; the
    // strings come in offset order.
    void select(ByteView view, const FoundString* strings, std::size_t n, std::uint32_t firstId,
                std::vector<std::uint32_t>& out, QString& scratch) const;

private:
    enum class Mode { All, Bytes, Decoded, Regex };
    Mode m_mode = Mode::All;
    std::optional<StringMatcher> m_matcher;
    QString m_text;
    Qt::CaseSensitivity m_case = Qt::CaseInsensitive;
    QRegularExpression m_re;
    QString m_error;
};

struct StringOrderSpec {
    int column = ColOffset;
    Qt::SortOrder order = Qt::AscendingOrder;
    // All strings in scan (offset) order: the rows are the store itself.
    bool natural() const { return column == ColOffset && order == Qt::AscendingOrder; }
};

// What rows are read through, on any thread: the layout that keeps the bytes
// alive, the regions, and the rank of each region's shown name.
class StringRowContext {
public:
    explicit StringRowContext(std::shared_ptr<const ImageLayout> layout);
    ByteView mem() const { return m_layout->mem(); }
    const StringPlaces& places() const { return m_places; }
    QString regionText(StringPlace place) const;
    std::optional<std::uint32_t> rvaOf(std::uint64_t offset) const { return m_places.rvaOf(offset); }
    // The row's columns as shown, the text whole.
    QString cell(const FoundString& s, int column, std::uint64_t maxChars = FoundString::kMaxLength) const;
    // A sort key of a column other than the text: ties go by offset.
    std::uint64_t key(const FoundString& s, int column) const;
    // Text order: by UTF-16 code units, then by length.
    static bool textLess(ByteView view, const FoundString& a, const FoundString& b);

private:
    std::uint32_t rankOf(StringPlace place) const;

    std::shared_ptr<const ImageLayout> m_layout;
    StringPlaces m_places;
    // Ranks of the region names: none, headers, overlay, then each section.
    std::vector<std::uint32_t> m_ranks;
};

// "a before b" in the wanted's order, for indexes into the same strings.
class StringRowLess {
public:
    StringRowLess(const StringStore::Snapshot& strings, const StringRowContext& context, StringOrderSpec wanted)
        : m_strings(strings), m_context(context), m_spec(wanted)
    {
    }
    bool operator()(std::uint32_t a, std::uint32_t b) const;

private:
    bool ascending(std::uint32_t a, std::uint32_t b) const;
    const StringStore::Snapshot& m_strings;
    const StringRowContext& m_context;
    StringOrderSpec m_spec;
};

// The indexes in [from, to) that pass the filter, in the wanted's order;
// nothing when `running` turned false on the way.
std::optional<std::vector<std::uint32_t>> orderStrings(const StringStore::Snapshot& strings, std::size_t from,
                                                       std::size_t to, const StringFilter& filter,
                                                       const StringOrderSpec& wanted, const StringRowContext& context,
                                                       const std::function<bool()>& running = {});

class StringTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    // Our choice: a cell shows at most this many characters of a text, with
    // "…" after; copy and export take it whole.
    static constexpr std::uint64_t kShownChars = 1000;

    explicit StringTableModel(QObject* parent = nullptr);

    // A new scan: no strings, the rows read through `context`.
    void reset(std::shared_ptr<const StringRowContext> context);
    // Strings the scan found next (after every earlier one).
    void appendStrings(const std::vector<FoundString>& strings);
    // The rows are every string in scan order.
    void showNatural();
    // The rows are these indexes, in this order.
    void showOrder(std::vector<std::uint32_t> order);
    // Adds indexes (sorted by `less`) to a shown order kept by `less`.
    void mergeRows(const std::vector<std::uint32_t>& ids, const StringRowLess& less);
    // Gives back what growing the shown order left unused.
    void compact() { m_order.shrink_to_fit(); }

    const StringStore& store() const { return m_store; }
    const std::shared_ptr<const StringRowContext>& context() const { return m_context; }
    bool natural() const { return m_natural; }
    const std::vector<std::uint32_t>& order() const { return m_order; }
    // The string shown in `row`.
    const FoundString& stringAt(int row) const { return m_store[idAt(row)]; }
    std::uint32_t idAt(int row) const { return m_natural ? static_cast<std::uint32_t>(row) : m_order[static_cast<std::size_t>(row)]; }
    // The row's columns joined by tabs, the text whole.
    QString rowText(int row) const;
    QString cellText(int row, int column) const;
    // Bytes held for the strings and the shown order.
    std::uint64_t bytesHeld() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    StringStore m_store;
    std::shared_ptr<const StringRowContext> m_context;
    bool m_natural = true;
    std::vector<std::uint32_t> m_order;
};

// The table: rows selected whole; Ctrl+C copies the selected rows, Ctrl+A
// selects all, Ctrl+F finds (widgets/ListingFind.h), Ctrl++/-/0 and Ctrl
// with the wheel zoom (widgets/FontZoom.h), Enter and a double-click choose
// the current row.
class StringTableView final : public QTreeView {
    Q_OBJECT
public:
    explicit StringTableView(StringTableModel* model, QWidget* parent = nullptr);

    StringTableModel* tableModel() const { return m_model; }
    // The selected rows in row order.
    std::vector<int> selectedRows() const;
    // The given column of each selected row (-1: the whole row), a line each.
    QString selectedText(int column) const;
    void copySelection(int column);
    FontZoom& zoom() { return m_zoom; }

signals:
    void rowChosen(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    StringTableModel* m_model;
    FontZoom m_zoom{this};
};

} // namespace vellumark
