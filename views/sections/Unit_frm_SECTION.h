#pragma once
// The section table: one row per section header, all ten fields in columns,
// and a right-click menu that decodes the selected row's Characteristics.

#include <QPoint>
#include <functional>

#include "widgets/FormWindow.h"
#include "core/image/ByteView.h"

class QAction;
class QLabel;
class QMenu;
class QTreeView;

namespace vellumark {

class SectionTableModel;

class TFrm_SECTION : public FormWindow {
    Q_OBJECT
public:
    explicit TFrm_SECTION(ImageBuffer& mem, MessageSink& sink);

    // Opens a characteristics dialog for the selected row; nothing without one.
    void N1Click();
    // A right click in the list (viewport coordinates): selects the row under
    // the pointer, if any, then pops up PopupMenu1.
    void ListView1ContextPopup(const QPoint& pos);
    // Shows the menu at a global position; replaced in tests, which must not
    // leave a real popup open.
    std::function<void(QMenu&, const QPoint&)> popupMenu;

    // Selecting a row needs no handler of its own (ListView1SelectItem): the
    // list's highlighting is all it does.
    QTreeView* ListView1;
    QLabel* Label1;
    QMenu* PopupMenu1;
    QAction* attribute1;
    // "在十六进制视图中显示": the row's raw data.
    QAction* Action_ShowBytes;

protected:
    void FormShow() override;
    // Keyboard: Shift+F10 opens the menu as the menu key does; Ctrl+C copies
    // the selected row, its columns separated by tabs.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ImageBuffer& m_mem;
    SectionTableModel* m_sections;
};

} // namespace vellumark
