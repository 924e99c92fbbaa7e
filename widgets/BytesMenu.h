#pragma once
// "在十六进制视图中显示" on the fields of a view: an item at the end of each
// edit's context menu and Ctrl+Shift+H on the edit that has the focus. It
// adds nothing visible to the window.

#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QLineEdit;

namespace vellumark {
class ImageBuffer;
}
class QMenu;
class QWidget;

namespace vellumark {

// The bytes a control stands for: a file range, or an RVA range the hex view translates.
struct BytesOf {
    std::uint64_t start;
    std::uint64_t length;
    bool isRva = false;
};

// Adds a group of items after an edit's own context-menu items; every call
// adds one more group, in the order of the calls, so that the kit's items
// share one menu.
void extendEditMenu(QLineEdit* edit, std::function<void(QMenu*)> add);

// Asks the shell for the bytes; false when nothing serves the request.
bool requestBytes(const BytesOf& bytes);

// The bytes of the header field an edit of the DOS or NT headers view shows,
// named "Edit_" + the field, in the file loaded now.
std::optional<BytesOf> headerFieldBytes(const ImageBuffer& mem, const QLineEdit* edit);

// Adds the item to `menu`, asking for what `bytes` gives when chosen
// (disabled when it gives nothing now).
void addBytesItem(QMenu* menu, std::function<std::optional<BytesOf>()> bytes);

// The item on each edit's context menu and Ctrl+Shift+H in `window` for the
// focused one; `bytesOf` names the edit's bytes, read when asked.
void offerBytesOnEdits(QWidget* window, const QList<QLineEdit*>& edits,
                       std::function<std::optional<BytesOf>(const QLineEdit*)> bytesOf);

} // namespace vellumark
