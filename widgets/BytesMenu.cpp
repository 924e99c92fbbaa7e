/*
 * Lets read-only or editable fields send the bytes behind them to the hex view, from their context
 * menu or by a key. An extended edit owns one helper object that rebuilds its menu on every
 * opening: the standard items first, then the registered groups. The menu item and the shortcut
 * both end in requestBytes, which passes the range to the current ViewRequests as a file range or
 * an RVA range.
 */
#include "widgets/BytesMenu.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <vector>

#include "core/image/HeaderFields.h"
#include "core/image/ImageLayout.h"
#include "widgets/UiCommon.h"
#include "widgets/ViewRequests.h"

namespace vellumark {

namespace {
// Used for both the menu item and the window's shortcut, so the key shown and the key that works
// stay the same.
QKeySequence bytesKeys()
{
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H);
}

// The groups an edit's menu adds, kept as a child of the edit.
class EditMenuExtras final : public QObject {
public:
    explicit EditMenuExtras(QLineEdit* edit) : QObject(edit)
    {
        // extendEditMenu finds the helper by this exact name; if the two differ, each call would
        // add another helper and another menu.
        setObjectName(QStringLiteral("qt_vellumark_menu_extras"));
        edit->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(edit, &QWidget::customContextMenuRequested, this, [this, edit](const QPoint& at) {
            QMenu* menu = edit->createStandardContextMenu();
            // popup() returns at once, so the menu must outlive this handler and delete itself
            // when closed.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            for (const auto& add : groups) {
                menu->addSeparator();
                add(menu);
            }
            menu->popup(edit->mapToGlobal(at));
        });
    }
    std::vector<std::function<void(QMenu*)>> groups;
};
} // namespace

void extendEditMenu(QLineEdit* edit, std::function<void(QMenu*)> add)
{
    // By name: the class has no meta-object of its own for findChild to tell it by.
    auto* extras = dynamic_cast<EditMenuExtras*>(
        edit->findChild<QObject*>(QStringLiteral("qt_vellumark_menu_extras"), Qt::FindDirectChildrenOnly));
    // The first call for an edit creates the helper, which the edit then owns as its parent.
    if (!extras)
        extras = new EditMenuExtras(edit);
    extras->groups.push_back(std::move(add));
}

bool requestBytes(const BytesOf& bytes)
{
    ViewRequests* requests = viewRequests();
    if (!requests)
        return false;
    if (bytes.isRva)
        return requests->showRvaBytes(static_cast<std::uint32_t>(bytes.start), bytes.length);
    return requests->showBytes(bytes.start, bytes.length);
}

std::optional<BytesOf> headerFieldBytes(const ImageBuffer& mem, const QLineEdit* edit)
{
    const QString name = edit->objectName();
    if (!name.startsWith(QStringLiteral("Edit_")))
        return std::nullopt;
    // mid(5) drops the prefix, so "Edit_Magic" looks up "Magic".
    const auto range = headerFieldRange(*mem.layout(), toCore(name.mid(5)));
    if (!range)
        return std::nullopt;
    return BytesOf{range->offset, range->size};
}

void addBytesItem(QMenu* menu, std::function<std::optional<BytesOf>()> bytes)
{
    // Evaluated once, while the menu is built; the item later requests this same range, even if
    // the source has changed meanwhile.
    const std::optional<BytesOf> now = bytes();
    QAction* a = menu->addAction(QString::fromUtf8(kShowBytesText));
    a->setShortcut(bytesKeys());
    a->setEnabled(now.has_value() && viewRequests());
    QObject::connect(a, &QAction::triggered, menu, [now] {
        if (now)
            requestBytes(*now);
    });
}

void offerBytesOnEdits(QWidget* window, const QList<QLineEdit*>& edits,
                       std::function<std::optional<BytesOf>(const QLineEdit*)> bytesOf)
{
    for (QLineEdit* edit : edits)
        extendEditMenu(edit, [edit, bytesOf](QMenu* menu) { addBytesItem(menu, [edit, bytesOf] { return bytesOf(edit); }); });
    auto* keys = new QShortcut(bytesKeys(), window);
    QObject::connect(keys, &QShortcut::activated, window, [window, edits, bytesOf] {
        // The key does nothing when the focus is on a widget outside the given edits.
        auto* edit = qobject_cast<QLineEdit*>(window->focusWidget());
        if (!edit || !edits.contains(edit))
            return;
        if (const auto bytes = bytesOf(edit))
            requestBytes(*bytes);
    });
}

} // namespace vellumark
