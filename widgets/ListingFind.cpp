/*
 * Lays a small search field over an item view and moves the view's current row to a line that
 * holds the typed text. Shortcuts, typing and Enter all end in findFrom, which reads rows through
 * two callbacks, so one search serves a listing and a table alike. No search position is kept: the
 * view's current row is where the next search starts. The event filter handles keys in the field
 * and keeps the frame in its corner when the view resizes.
 */
#include "widgets/ListingFind.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QShortcut>
#include <utility>

#include "widgets/ListingView.h"
#include "widgets/UiCommon.h"

namespace vellumark {

ListingFind::ListingFind(ListingView* view)
    : ListingFind(
          view, [view](int row) { return view->lineText(row); }, [view] { return view->lineCount(); })
{
}

ListingFind::ListingFind(QAbstractItemView* view, std::function<QString(int)> rowText, std::function<int()> rowCount)
    : QFrame(view), m_view(view), m_rowText(std::move(rowText)), m_rowCount(std::move(rowCount))
{
    nameControl(this, QStringLiteral("ListingFind"), QStringLiteral("查找"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);

    auto* label = new QLabel(QStringLiteral("查找"), this);
    label->setTextFormat(Qt::PlainText);
    m_field = new QLineEdit(this);
    nameControl(m_field, QStringLiteral("ListingFindText"), QStringLiteral("查找"));
    label->setBuddy(m_field);
    m_field->setMinimumWidth(160);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(label);
    layout->addWidget(m_field);
    hide();

    // Active while the focus is in the list or in the field.
    const auto shortcut = [&](const QKeySequence& keys, auto slot) {
        // The frame is a child of the view, so a shortcut set on the view with this context also
        // fires from inside the field.
        auto* s = new QShortcut(keys, view, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence::Find, &ListingFind::open);
    shortcut(QKeySequence(Qt::Key_F3), &ListingFind::findNext);
    shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), &ListingFind::findPrevious);

    // Starts on the current row itself, not after it, so that a longer text stays on a line that
    // still matches.
    connect(m_field, &QLineEdit::textEdited, this, [this] {
        const QModelIndex current = m_view->currentIndex();
        findFrom(current.isValid() ? current.row() : 0, 1);
    });
    m_field->installEventFilter(this);
    view->installEventFilter(this);
}

void ListingFind::open()
{
    // Resizes are ignored while the frame is hidden, so its position may be stale by now.
    place();
    show();
    raise();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
}

void ListingFind::dismiss()
{
    hide();
    m_view->setFocus(Qt::OtherFocusReason);
}

bool ListingFind::findNext()
{
    const QModelIndex current = m_view->currentIndex();
    return findFrom(current.isValid() ? current.row() + 1 : 0, 1);
}

bool ListingFind::findPrevious()
{
    const QModelIndex current = m_view->currentIndex();
    return findFrom(current.isValid() ? current.row() - 1 : m_rowCount() - 1, -1);
}

bool ListingFind::findFrom(int start, int step)
{
    const QString text = m_field->text();
    // F3 before anything was typed asks for the text first.
    if (text.isEmpty()) {
        open();
        return false;
    }
    const int rows = m_rowCount();
    bool found = false;
    for (int i = 0; i < rows && !found; ++i) {
        // Wraps both ways. In C++ % keeps the sign: with 5 rows a start of -1 gives -1, and adding
        // rows makes it 4; a start of 5 gives 0. With no rows the loop is skipped, so nothing is
        // divided by zero.
        const int row = ((start + step * i) % rows + rows) % rows;
        // Our choice: case is ignored, so "ff" finds the upper-case hex digits.
        if (m_rowText(row).contains(text, Qt::CaseInsensitive)) {
            const QModelIndex index = m_view->model()->index(row, 0);
            m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                    QItemSelectionModel::Rows);
            m_view->scrollTo(index, QAbstractItemView::PositionAtCenter);
            found = true;
        }
    }
    // A field with no match turns its text red.
    QPalette p = m_field->palette();
    // The normal colour comes from the frame's palette, as the field's own may still be red from
    // the last search.
    p.setColor(QPalette::Text, found ? palette().color(QPalette::Text) : QColor(Qt::red));
    m_field->setPalette(p);
    return found;
}

void ListingFind::place()
{
    adjustSize();
    // In the view's coordinates, the ones move() takes for a child; scroll bars lie outside it.
    const QRect area = m_view->viewport()->geometry();
    move(area.right() - width() - 2, area.top() + 2);
}

bool ListingFind::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::Resize && isVisible())
        place();
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            dismiss();
            // Taken here, so Escape does not go on to close a surrounding dialog.
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier)
                findPrevious();
            else
                findNext();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace vellumark
