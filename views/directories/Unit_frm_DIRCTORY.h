#pragma once
// The data directory view: VirtualAddress and Size of the first fifteen
// entries, and the buttons that open the export, import, base relocation and
// certificate views.

#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "core/image/ByteView.h"
#include "widgets/BytesMenu.h"
#include "widgets/FormWindow.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace vellumark {

// One way into a directory's view from outside this window (the main
// window's menu): its text, and what choosing it does.
struct DirectoryLauncher {
    QString text;
    // The data directory entry it opens.
    int entry;
    std::function<void(ImageBuffer&, MessageSink&)> open;
};

class Tfrm_DIRCTORY : public FormWindow {
    Q_OBJECT
public:
    explicit Tfrm_DIRCTORY(ImageBuffer& mem, MessageSink& sink);

    // Every row that leads somewhere, by its description, doing what its
    // button does (or, without one, what the row does), with the same checks
    // and boxes; then "验证签名", the security row's own view.
    static std::vector<DirectoryLauncher> launchers();

    void Btn_EXPORTClick();
    void Btn_IMPORTClick();
    void Btn_BASERELOCClick();
    void Btn_SECURITYClick();

    // Opens what row `row` (0 to 14, in the window's order) leads to, as a
    // double-click on its caption or edits or Enter in its edits does.
    void openRow(int row);
    // The context menu of a row's caption or edit, not yet shown; null for a
    // control that has none. The caller shows it.
    QMenu* rowMenu(QWidget* control);

    QPushButton* Btn_EXPORT = nullptr;
    QPushButton* Btn_IMPORT = nullptr;
    QPushButton* Btn_BASERELOC = nullptr;
    QPushButton* Btn_SECURITY = nullptr;

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The button's check of `entry`, read afresh; the view when it passes,
    // else its box, if it shows one.
    void pressed(int entry, QWidget* (*view)(ImageBuffer&, MessageSink&));
    // The bytes of row `row`'s entry in the file loaded now; nothing for an empty entry.
    std::optional<BytesOf> entryBytes(int row) const;
    // The row whose caption or edit `control` is; -1 for any other.
    int rowOf(const QObject* control) const;
    void openDirectoryView(int row);

    ImageBuffer& m_mem;
    // Per row of the row table: the VirtualAddress and Size edits.
    QList<QLineEdit*> m_addressEdits;
    QList<QLineEdit*> m_sizeEdits;
    QList<QLabel*> m_captions;
};

} // namespace vellumark
