#pragma once
// "在十六进制视图中显示" (Ctrl+Shift+H) on the rows of a listing or a table:
// the structure a row stands for, as the core's accessor finds it, asked of
// the shell as a file range. A structure whose bytes are not in the file is
// said in one line of the asking window's own text instead; nothing visible
// is added to the window.

#include <QString>
#include <functional>
#include <optional>

#include "core/image/StructureBytes.h"

class QAbstractItemView;
class QAction;
class QLabel;
class QModelIndex;

namespace vellumark {

using StructureOfRow = std::function<std::optional<RowStructure>(const QModelIndex& row)>;
// Shows one line in a window's text; an empty line takes the last one back.
using SayLine = std::function<void(const QString& line)>;

// Appends the item to the view's context menu, after the entries already
// there, for its current row; enabled on a row that stands for a structure.
// Without `say`, the line shows as a tool tip over the row: for the windows
// whose layout is fixed. Call once the view has its model.
QAction* offerRowBytes(QAbstractItemView* view, StructureOfRow structureOf, SayLine say = {});

// Says the line below the notes the label shows, in place of the line said
// before; the label shows while it has text.
SayLine sayInNotes(QLabel* notes);

} // namespace vellumark
