#pragma once
// The one widget for every long listing (imports, exports, relocations, the
// certificate dump): a list of plain-text lines over a model that makes each
// row's text when it is drawn, so that hundreds of thousands of lines show at
// once. Lines are selectable and copyable; each is an accessible item.
// Ctrl++ (or Ctrl+=), Ctrl+- and Ctrl+0, and Ctrl with the mouse wheel, zoom
// the lines for high-resolution screens; the font set by the window is 100 %.

#include <QAbstractListModel>
#include <QFont>
#include <QHash>
#include <QListView>
#include <QString>
#include <memory>

#include "core/text/Listing.h"
#include "widgets/FontZoom.h"

class QAction;

namespace vellumark {

// Rows of a Listing, decoded when asked for; typed-in texts in a side map.
class ListingModel final : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ListingModel(QObject* parent = nullptr);

    void setListing(std::shared_ptr<const Listing> lines);
    void setLinesEditable(bool editable) { m_editable = editable; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    QString text(int row) const;
    // The row whose text is longest in bytes (or typed characters): the one
    // that sets the width of every row.
    int longestRow() const { return m_longestRow; }

private:
    std::shared_ptr<const Listing> m_lines;
    // Set when the lines are stored ones, to read them without a copy.
    const TextLines* m_stored = nullptr;
    int m_rows = 0;
    int m_longestRow = -1;
    qsizetype m_longestLength = 0;
    bool m_editable = false;
    QHash<int, QString> m_edited;
};

class ListingView : public QListView {
    Q_OBJECT
public:
    explicit ListingView(QWidget* parent = nullptr);

    // Replaces every line in one go.
    void setListing(std::shared_ptr<const Listing> lines);
    void clearListing();
    // The user may type into a line; nothing typed is used or kept beyond the shown text.
    void setLinesEditable(bool editable);
    // For listings of hundreds of thousands of lines: rows are laid out in
    // batches once the window shows, not all before its first paint; the
    // rest follow within a few event-loop turns.
    void layOutInBatches();

    int lineCount() const;
    // What the row shows now.
    QString lineText(int row) const;
    // The selected lines in row order, joined with "\n".
    QString selectedText() const;

    // Puts selectedText() on the clipboard.
    void copySelection();

    // Zoom in steps of 10 % of the designed font (widgets/FontZoom.h).
    void zoomIn() { m_zoom.zoomIn(); }
    void zoomOut() { m_zoom.zoomOut(); }
    // Back to the font the window set.
    void resetZoom() { m_zoom.reset(); }
    int zoomStep() const { return m_zoom.step(); }

    // The context menu's entries ("复制", "全选").
    QAction* copyAction() const { return m_copy; }
    QAction* selectAllAction() const { return m_selectAll; }
    // Appends a window's own entry to the context menu, after the kit's.
    void addContextAction(QAction* action);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    ListingModel* m_model;
    QAction* m_copy;
    QAction* m_selectAll;
    FontZoom m_zoom{this};
};

} // namespace vellumark
