#include "widgets/ListingView.h"

#include "widgets/ListingFind.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace vellumark {

namespace {

// Every row is as wide as the longest one: with uniform item sizes the view
// measures one row only, and would otherwise take the last.
class LongestRowDelegate final : public QStyledItemDelegate {
public:
    LongestRowDelegate(const ListingModel& model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int longest = m_model.longestRow();
        const QModelIndex sample = longest >= 0 ? m_model.index(longest) : index;
        QSize size = QStyledItemDelegate::sizeHint(option, sample);
        // Our choice: the longest line is found by its length, not measured
        // for every line; two characters of slack cover a line of equal
        // length with wider glyphs in a proportional font.
        size.rwidth() += 2 * option.fontMetrics.averageCharWidth();
        return size;
    }

private:
    const ListingModel& m_model;
};

} // namespace

ListingModel::ListingModel(QObject* parent) : QAbstractListModel(parent) {}

void ListingModel::setListing(std::shared_ptr<const Listing> lines)
{
    beginResetModel();
    m_lines = std::move(lines);
    m_stored = dynamic_cast<const TextLines*>(m_lines.get());
    m_edited.clear();
    m_longestRow = -1;
    m_longestLength = 0;
    const std::size_t n = m_lines ? m_lines->size() : 0;
    // Our choice: a listing beyond the list's int rows shows its first INT_MAX lines.
    m_rows = static_cast<int>(std::min<std::size_t>(n, INT_MAX));
    if (m_stored) {
        for (int i = 0; i < m_rows; ++i) {
            const auto len = static_cast<qsizetype>(m_stored->view(static_cast<std::size_t>(i)).size());
            if (m_longestRow < 0 || len > m_longestLength) {
                m_longestRow = i;
                m_longestLength = len;
            }
        }
    } else if (const std::size_t longest = m_lines ? m_lines->longestLine() : Listing::kUnknown;
               longest != Listing::kUnknown && longest < static_cast<std::size_t>(m_rows)) {
        m_longestRow = static_cast<int>(longest);
        m_longestLength = static_cast<qsizetype>(m_lines->line(longest).size());
    } else {
        // Our choice: lines made on demand are not all made here; those of a
        // dump are alike in form, so the first and last few stand for all.
        constexpr int kSample = 64;
        for (int i = 0; i < m_rows; i = (i == kSample - 1 && m_rows > 2 * kSample) ? m_rows - kSample : i + 1) {
            const auto len = static_cast<qsizetype>(m_lines->line(static_cast<std::size_t>(i)).size());
            if (m_longestRow < 0 || len > m_longestLength) {
                m_longestRow = i;
                m_longestLength = len;
            }
        }
    }
    endResetModel();
}

int ListingModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

QString ListingModel::text(int row) const
{
    if (row < 0 || row >= m_rows)
        return {};
    if (!m_edited.isEmpty()) {
        if (auto it = m_edited.constFind(row); it != m_edited.constEnd())
            return *it;
    }
    // Names from the file keep their bytes: the locale's 8-bit code page decodes them.
    if (m_stored) {
        const std::string_view line = m_stored->view(static_cast<std::size_t>(row));
        return QString::fromLocal8Bit(line.data(), static_cast<qsizetype>(line.size()));
    }
    const std::string line = m_lines->line(static_cast<std::size_t>(row));
    return QString::fromLocal8Bit(line.data(), static_cast<qsizetype>(line.size()));
}

QVariant ListingModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return text(index.row());
}

Qt::ItemFlags ListingModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractListModel::flags(index) | Qt::ItemNeverHasChildren;
    if (m_editable)
        f |= Qt::ItemIsEditable;
    return f;
}

bool ListingModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!m_editable || role != Qt::EditRole || !index.isValid() || index.row() >= m_rows)
        return false;
    const QString typed = value.toString();
    m_edited.insert(index.row(), typed);
    if (typed.size() > m_longestLength) {
        m_longestRow = index.row();
        m_longestLength = typed.size();
    }
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

ListingView::ListingView(QWidget* parent) : QListView(parent), m_model(new ListingModel(this))
{
    setModel(m_model);
    setItemDelegate(new LongestRowDelegate(*m_model, this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One line per row, never wrapped: long lines scroll sideways.
    setWordWrap(false);
    setWrapping(false);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    m_copy = new QAction(QStringLiteral("复制"), this);
    m_copy->setObjectName(QStringLiteral("ListingCopy"));
    m_selectAll = new QAction(QStringLiteral("全选"), this);
    m_selectAll->setObjectName(QStringLiteral("ListingSelectAll"));
    addAction(m_copy);
    addAction(m_selectAll);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(m_copy, &QAction::triggered, this, &ListingView::copySelection);
    connect(m_selectAll, &QAction::triggered, this, &QAbstractItemView::selectAll);
    new ListingFind(this);
}

void ListingView::addContextAction(QAction* action)
{
    addAction(action);
}

void ListingView::setListing(std::shared_ptr<const Listing> lines)
{
    m_model->setListing(std::move(lines));
}

void ListingView::clearListing()
{
    m_model->setListing(nullptr);
}

void ListingView::layOutInBatches()
{
    setLayoutMode(QListView::Batched);
    setBatchSize(8192);
}

void ListingView::setLinesEditable(bool editable)
{
    m_model->setLinesEditable(editable);
    setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                                   | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                             : QAbstractItemView::NoEditTriggers);
}

int ListingView::lineCount() const
{
    return m_model->rowCount();
}

QString ListingView::lineText(int row) const
{
    return m_model->text(row);
}

QString ListingView::selectedText() const
{
    // Whole ranges rather than one index per row: a select-all of a long
    // listing stays a handful of ranges.
    std::vector<std::pair<int, int>> ranges;
    for (const QItemSelectionRange& r : selectionModel()->selection())
        ranges.emplace_back(r.top(), r.bottom());
    std::sort(ranges.begin(), ranges.end());
    QString out;
    int next = 0; // first row not yet copied
    bool first = true;
    for (const auto& [top, bottom] : ranges) {
        for (int row = std::max(top, next); row <= bottom; ++row) {
            if (!first)
                out += QLatin1Char('\n');
            first = false;
            out += m_model->text(row);
        }
        next = std::max(next, bottom + 1);
    }
    return out;
}

void ListingView::copySelection()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(selectedText());
}

void ListingView::keyPressEvent(QKeyEvent* event)
{
    // The item view alone would copy the current row only.
    if (event == QKeySequence::Copy) {
        copySelection();
        event->accept();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        event->accept();
        return;
    }
    if (m_zoom.handleKey(event))
        return;
    QListView::keyPressEvent(event);
}

void ListingView::wheelEvent(QWheelEvent* event)
{
    if (!m_zoom.handleWheel(event))
        QListView::wheelEvent(event);
}

} // namespace vellumark
