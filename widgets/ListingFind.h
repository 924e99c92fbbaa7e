#pragma once
// Find in a listing: Ctrl+F opens a small field ("查找") over the list's top
// right corner. Typing selects and scrolls to the first line from the current
// one that holds the text; Enter and F3 go to the next such line, Shift+Enter
// and Shift+F3 to the previous one; Escape closes the field. It adds nothing
// to the lines themselves.

#include <QFrame>

class QLineEdit;

namespace vellumark {

class ListingView;

class ListingFind final : public QFrame {
    Q_OBJECT
public:
    explicit ListingFind(ListingView* view);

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

    ListingView* m_view;
    QLineEdit* m_field;
};

} // namespace vellumark
