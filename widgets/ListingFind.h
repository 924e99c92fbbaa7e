#pragma once
// Find in a listing: Ctrl+F opens a small field ("查找") over the list's top
// right corner. Typing selects and scrolls to the first line from the current
// one that holds the text; Enter and F3 go to the next such line, Shift+Enter
// and Shift+F3 to the previous one; Escape closes the field. It adds nothing
// to the lines themselves.

#include <QFrame>
#include <QString>
#include <functional>

class QAbstractItemView;
class QLineEdit;

namespace vellumark {

class ListingView;

class ListingFind final : public QFrame {
    Q_OBJECT
public:
    explicit ListingFind(ListingView* view);
    // Over another item view (a table): rowText gives what a row holds for
    // the search, rowCount how many rows there are.
    ListingFind(QAbstractItemView* view, std::function<QString(int)> rowText, std::function<int()> rowCount);

    // Shows the field and puts the cursor in it, its text selected.
    void open();
    // Hides the field and gives the focus back to the list.
    void dismiss();
    // Selects the nearest line after (or before) the current one that holds
    // the text, wrapping at the ends; false when no line does.
    bool findNext();
    bool findPrevious();

    QLineEdit* field() const { return m_field; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Searches from row start (inclusive) in the given direction, wrapping.
    bool findFrom(int start, int step);
    void place();

    QAbstractItemView* m_view;
    std::function<QString(int)> m_rowText;
    std::function<int()> m_rowCount;
    QLineEdit* m_field;
};

} // namespace vellumark
