/*
 * Adds menu items that take an RVA from a listing line or an edit and pass it to the shell, to
 * show the code there or to find calls through a slot. Both listing items share addRowAction,
 * which follows the current row; the edit item goes through extendEditMenu and is made anew for
 * each menu. Without a ViewRequests server a chosen item does nothing.
 */
#include "widgets/DisasmAction.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QStringList>
#include <memory>

#include "core/text/HexFormat.h"
#include "widgets/BytesMenu.h"
#include "widgets/ListingView.h"
#include "widgets/UiCommon.h"
#include "widgets/ViewRequests.h"

namespace vellumark {

namespace {

QAction* makeAction(QObject* parent)
{
    auto* a = new QAction(QStringLiteral("反汇编"), parent);
    a->setObjectName(QStringLiteral("Action_Disassemble"));
    return a;
}

void ask(std::optional<std::uint32_t> rva)
{
    if (ViewRequests* server = viewRequests(); server && rva)
        server->showRva(*rva);
}

// The item on the listing's context menu, enabled on a line for which
// rvaOfRow gives an RVA, handing that RVA to `ask` when chosen.
QAction* addRowAction(ListingView* listing, QAction* a, std::function<std::optional<std::uint32_t>(int row)> rvaOfRow,
                      std::function<void(std::uint32_t)> ask)
{
    // Stays disabled until the current row changes to one that gives an RVA.
    a->setEnabled(false);
    listing->addContextAction(a);
    // The lambda below is copied into two connections; the shared pointer lets both copies use one
    // rvaOfRow and whatever state it holds.
    auto rvaOf = std::make_shared<std::function<std::optional<std::uint32_t>(int)>>(std::move(rvaOfRow));
    const auto current = [listing, rvaOf]() -> std::optional<std::uint32_t> {
        const QModelIndex index = listing->currentIndex();
        return index.isValid() ? (*rvaOf)(index.row()) : std::nullopt;
    };
    // The listing's model is made once; its selection model with it.
    QObject::connect(listing->selectionModel(), &QItemSelectionModel::currentChanged, a,
                     [a, current] { a->setEnabled(current().has_value()); });
    // Asks for the row's RVA again at the moment of choosing, rather than keeping the one that
    // enabled the item.
    QObject::connect(a, &QAction::triggered, listing, [current, ask] {
        if (const auto rva = current())
            ask(*rva);
    });
    return a;
}

} // namespace

std::optional<std::uint32_t> rvaInColumn(const QString& text, int column)
{
    // Runs of blanks count as one separator. With "00001000  ADD" column 0 gives 0x1000, while
    // column 1 gives nothing: "ADD" is valid hex, but the length test refuses it.
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (column < 0 || column >= words.size() || words[column].size() != 8)
        return std::nullopt;
    return parseHex32(toCore(words[column]));
}

QAction* addDisassembleAction(ListingView* listing, std::function<std::optional<std::uint32_t>(int row)> rvaOfRow)
{
    return addRowAction(listing, makeAction(listing), std::move(rvaOfRow), [](std::uint32_t rva) { ask(rva); });
}

QAction* addFindCallsAction(ListingView* listing, std::function<std::optional<std::uint32_t>(int row)> slotOfRow)
{
    auto* a = new QAction(QStringLiteral("查找调用"), listing);
    a->setObjectName(QStringLiteral("Action_FindCalls"));
    return addRowAction(listing, a, std::move(slotOfRow), [](std::uint32_t slot) {
        if (ViewRequests* server = viewRequests())
            server->findCalls(slot);
    });
}

void addDisassembleAction(QLineEdit* edit)
{
    extendEditMenu(edit, [edit](QMenu* menu) {
        QAction* a = makeAction(menu);
        // Parsed as the menu opens, so the item reflects the edit's text at that time and keeps
        // that RVA until chosen.
        const auto rva = parseHex32(toCore(edit->text().trimmed()));
        a->setEnabled(rva.has_value());
        menu->addAction(a);
        QObject::connect(a, &QAction::triggered, edit, [rva] { ask(rva); });
    });
}

} // namespace vellumark
