#include "widgets/RowBytes.h"

#include <QAbstractItemView>
#include <QAction>
#include <QEvent>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QToolTip>
#include <memory>

#include "widgets/BytesMenu.h"
#include "widgets/UiCommon.h"
#include "widgets/ViewRequests.h"

namespace vellumark {

namespace {

// Sets the item's state just before the context menu shows: the listing's
// lines may have been replaced since the current row last changed.
class MenuRefresh final : public QObject {
public:
    MenuRefresh(QObject* parent, std::function<void()> refresh) : QObject(parent), m_refresh(std::move(refresh)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ContextMenu)
            m_refresh();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_refresh;
};

} // namespace

QAction* offerRowBytes(QAbstractItemView* view, StructureOfRow structureOf, SayLine say)
{
    auto* a = new QAction(QString::fromUtf8(kShowBytesText), view);
    a->setObjectName(QStringLiteral("Action_ShowBytes"));
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    if (view->contextMenuPolicy() == Qt::DefaultContextMenu)
        view->setContextMenuPolicy(Qt::ActionsContextMenu);
    view->addAction(a);

    auto of = std::make_shared<StructureOfRow>(std::move(structureOf));
    // Our choice: a window with no notes of its own says it over the row,
    // which adds nothing to its layout.
    if (!say) {
        say = [view](const QString& line) {
            const QModelIndex row = view->currentIndex();
            const QRect rect = view->visualRect(row);
            if (line.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(view->viewport()->mapToGlobal(rect.bottomLeft()), line, view->viewport(), rect);
        };
    }
    const auto refresh = [a, view, of] {
        const auto s = (*of)(view->currentIndex());
        // A structure not in the file is still offered: choosing it says so.
        a->setEnabled(s.has_value() && (!s->inFile || viewRequests() != nullptr));
    };
    refresh();
    auto* filter = new MenuRefresh(a, refresh);
    view->installEventFilter(filter);
    view->viewport()->installEventFilter(filter);
    if (view->selectionModel())
        QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged, a, refresh);
    QObject::connect(a, &QAction::triggered, view, [view, of, say] {
        const auto s = (*of)(view->currentIndex());
        if (!s)
            return;
        if (!s->inFile) {
            say(fromCore(notInFileLine(*s)));
            return;
        }
        say(QString());
        requestBytes(BytesOf{*s->offset, s->size});
    });
    return a;
}

SayLine sayInNotes(QLabel* notes)
{
    // The line said last, to take back before the next one.
    auto said = std::make_shared<QString>();
    return [notes, said](const QString& line) {
        QString text = notes->text();
        if (!said->isEmpty() && text.endsWith(*said)) {
            text.chop(said->size());
            if (text.endsWith(QLatin1Char('\n')))
                text.chop(1);
        }
        *said = line;
        if (!line.isEmpty())
            text = text.isEmpty() ? line : text + QLatin1Char('\n') + line;
        showNotes(notes, text);
    };
}

} // namespace vellumark
