#pragma once
// "反汇编" at the end of a listing's or an edit's context menu: it asks the
// shell (ViewRequests::showRva) for the code at the RVA the line or the edit
// names, so that no view needs to know the disassembly window.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QAction;
class QLineEdit;

namespace vellumark {

class ListingView;

// The RVA an 8-digit hex word names: word `column` (counted from 0) of text
// split at blanks; nothing when that word is not 8 hex digits.
std::optional<std::uint32_t> rvaInColumn(const QString& text, int column);

// Appends the item to the listing's context menu, enabled on a line for
// which rvaOfRow gives an RVA.
QAction* addDisassembleAction(ListingView* listing, std::function<std::optional<std::uint32_t>(int row)> rvaOfRow);

// Appends the item after the edit's own context menu items; it takes the
// edit's text as an RVA.
void addDisassembleAction(QLineEdit* edit);

// "查找调用" at the end of a listing's context menu, enabled on a line for
// which slotOfRow gives the RVA of an IAT slot: it asks the shell
// (ViewRequests::findCalls) for every call and jump through that slot.
QAction* addFindCallsAction(ListingView* listing, std::function<std::optional<std::uint32_t>(int row)> slotOfRow);

} // namespace vellumark
