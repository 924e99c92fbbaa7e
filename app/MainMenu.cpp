// The main window's menu bar: every view and tool by name, the files opened
// last, the open windows and the help. It adds nothing to the client area
// below it, whose controls keep their places.
#include <QAction>
#include <QFile>
#include <filesystem>
#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QLineEdit>

#include "app/Unit_frm_MANUAL.h"
#include "app/Unit_main.h"
#include "compare/FileCompare.h"
#include "core/text/Messages.h"
#include "views/compare/Unit_frm_COMPARE.h"
#include "views/directories/Unit_frm_DIRCTORY.h"
#include "views/disasm/Unit_frm_DISASM.h"
#include "views/strings/Unit_frm_STRINGS.h"
#include "views/facts/Unit_frm_FILEINFO.h"
#include "views/facts/Unit_frm_RICH.h"
#include "views/report/Unit_frm_REPORT.h"
#include "widgets/UiCommon.h"

namespace vellumark {

namespace {

// The one key that reading, saving and clearing the list share.
const QString kRecentKey = QStringLiteral("RecentFiles/Files");

// Text from outside (a path, a caption) as a menu item's text: an ampersand
// would otherwise mark a mnemonic and a tab a shortcut column.
QString menuText(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&")).replace(QLatin1Char('\t'), QLatin1Char(' '));
}

QMenu* addMenu(QMenuBar* bar, const QString& title, const QString& name)
{
    QMenu* menu = bar->addMenu(title);
    menu->setObjectName(name);
    menu->setAccessibleDescription(name);
    return menu;
}

// The object name is more than a label: fillViewMenu works out from it which button a view item
// belongs to.
QAction* addItem(QMenu* menu, const QString& text, const QString& name)
{
    QAction* a = menu->addAction(text);
    a->setObjectName(name);
    return a;
}

// The windows the Window menu lists and "关闭所有视图" closes: every window
// on the screen that no other owns, but the main window.
QList<QWidget*> viewWindows(const QWidget* main)
{
    QList<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // A minimised window still counts as visible in Qt, so it stays in the list and can be
        // brought back from the menu.
        if (w == main || !w->isVisible() || w->parentWidget())
            continue;
        const Qt::WindowType type = w->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop)
            continue;
        out.push_back(w);
    }
    return out;
}

} // namespace

QStringList recentFiles()
{
    // QSettings without arguments uses the organisation and application names set on the
    // application object, so those must be set before the first call. A missing key gives an empty
    // list.
    return QSettings().value(kRecentKey).toStringList();
}

void rememberRecentFile(const QString& path)
{
    QStringList files = recentFiles();
    // Removing before prepending moves a reopened file to the front instead of listing it twice:
    // a, b, c with b opened again becomes b, a, c. Paths are compared as text, so another spelling
    // of the same file is a separate entry.
    files.removeAll(path);
    files.prepend(path);
    // A loop, not a single removal, so a stored list longer than the limit is cut down too.
    while (files.size() > kRecentFiles)
        files.removeLast();
    QSettings().setValue(kRecentKey, files);
}

void clearRecentFiles()
{
    QSettings().remove(kRecentKey);
}

void pruneRecentFiles()
{
    const QStringList files = recentFiles();
    QStringList kept;
    for (const QString& f : files)
        if (QFileInfo::exists(f))
            kept.push_back(f);
    // The settings are written only when an entry was dropped; the remaining ones keep their
    // order.
    if (kept != files)
        QSettings().setValue(kRecentKey, kept);
}

// Needs the view buttons to exist already, since their captions and object names are read here.
// The recent, view and window menus are refreshed each time they are about to open, so changes
// elsewhere need not update them.
void TFrm_main::buildMainMenu()
{
    MainMenu = new QMenuBar(this);
    nameControl(MainMenu, QStringLiteral("MainMenu"), QStringLiteral("菜单栏"));
    // Our own bar in the window on every desktop, never moved to a global one.
    MainMenu->setNativeMenuBar(false);

    Menu_File = addMenu(MainMenu, QStringLiteral("文件(&F)"), QStringLiteral("Menu_File"));
    QAction* open = addItem(Menu_File, QStringLiteral("打开文件…"), QStringLiteral("Action_Open"));
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(open, &QAction::triggered, this, &TFrm_main::SpeedButton1Click);
    Menu_Recent = Menu_File->addMenu(QStringLiteral("最近打开的文件"));
    Menu_Recent->setObjectName(QStringLiteral("Menu_Recent"));
    Menu_Recent->setAccessibleDescription(QStringLiteral("Menu_Recent"));
    connect(Menu_Recent, &QMenu::aboutToShow, this, &TFrm_main::fillRecentMenu);
    // Filled once now as well, so the submenu has its items before it is first opened.
    fillRecentMenu();
    Menu_File->addSeparator();
    Action_ExportReport = addItem(Menu_File, QStringLiteral("导出报告…"), QStringLiteral("Action_ExportReport"));
    connect(Action_ExportReport, &QAction::triggered, this, [this] { reportErrors(sink, [&] { exportReport(); }); });
    Action_Compare = addItem(Menu_File, QStringLiteral("比较文件…"), QStringLiteral("Action_Compare"));
    connect(Action_Compare, &QAction::triggered, this, [this] { reportErrors(sink, [&] { compareWithFile(); }); });
    Menu_File->addSeparator();
    QAction* quit = addItem(Menu_File, QStringLiteral("退出"), QStringLiteral("Action_Quit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, &QWidget::close);

    Menu_View = addMenu(MainMenu, QStringLiteral("查看(&V)"), QStringLiteral("Menu_View"));
    // Pairs each button with its click method, so a menu item runs the same code as the button and
    // takes its caption from it.
    const std::pair<QPushButton*, void (TFrm_main::*)()> views[] = {
        {Btn_DOS, &TFrm_main::Btn_DOSClick},         {Btn_PE, &TFrm_main::Btn_PEClick},
        {Btn_SECTION, &TFrm_main::Btn_SECTIONClick}, {Btn_DIRCTORY, &TFrm_main::Btn_DIRCTORYClick},
        {Btn_Addr, &TFrm_main::Btn_AddrClick},
    };
    for (const auto& view : views) {
        // The prefix plus the button's own name is what fillViewMenu takes apart again; changing
        // one side alone would leave these items disabled.
        QAction* a = addItem(Menu_View, view.first->text(), QStringLiteral("Action_") + view.first->objectName());
        // The method pointer is copied into the lambda because the array is local and gone by the
        // time the item is chosen.
        connect(a, &QAction::triggered, this,
                [this, click = view.second] { reportErrors(sink, [&] { (this->*click)(); }); });
    }
    Menu_View->addSeparator();
    for (const DirectoryLauncher& launcher : Tfrm_DIRCTORY::launchers()) {
        QAction* a = Menu_View->addAction(launcher.text);
        // Marks the items that have no button of their own; fillViewMenu lets them follow
        // Btn_DIRCTORY.
        a->setProperty("directoryView", true);
        // The opener is copied, so the item does not depend on the launcher entry the loop refers
        // to.
        connect(a, &QAction::triggered, this, [this, open = launcher.open] {
            // As the view buttons: nothing before a file was chosen.
            if (Edit1->text().isEmpty())
                return;
            reportErrors(sink, [&] { open(mem, sink); });
        });
    }
    connect(Menu_View, &QMenu::aboutToShow, this, &TFrm_main::fillViewMenu);

    // Each tool adds its item here; the menu shows once one has.
    Menu_Tools = addMenu(MainMenu, QStringLiteral("工具(&T)"), QStringLiteral("Menu_Tools"));
    Menu_Tools->menuAction()->setVisible(false);
    addTool(QStringLiteral("十六进制视图"), QStringLiteral("Action_Hex"), QKeySequence(Qt::CTRL | Qt::Key_H),
            [this] { showBytes(0, 0); });
    // The views reach the main window through these callbacks, and the returned bool says whether
    // the request was taken up. They capture this window, so they must not be called once it is
    // gone.
    requests.bytes = [this](std::uint64_t offset, std::uint64_t length) { return showBytes(offset, length); };
    requests.rvaBytes = [this](std::uint32_t rva, std::uint64_t length) { return showRvaBytes(rva, length); };
    requests.structure = [this](Structure kind, int index) { return showStructure(kind, index); };
    requests.calls = [this](std::uint32_t iatSlotRva) { return findCalls(iatSlotRva); };
    addTool(QStringLiteral("反汇编"), QStringLiteral("Action_Disasm"), QKeySequence(),
            [this] { Tfrm_DISASM::open(mem, sink); });
    // "Disassemble here" from any view: a new window at that RVA.
    requests.rva = [this](std::uint32_t rva) {
        // This callback does not pass through addTool, so it needs its own check for a chosen
        // file.
        if (Edit1->text().isEmpty())
            return false;
        reportErrors(sink, [&] { Tfrm_DISASM::open(mem, sink, rva); });
        return true;
    };
    addTool(QStringLiteral("字符串"), QStringLiteral("Action_Strings"), QKeySequence(),
            [this] { showModeless(new Tfrm_STRINGS(mem, sink)); });
    addTool(QStringLiteral("文件信息"), QStringLiteral("Action_FileInfo"), QKeySequence(),
            [this] { showModeless(new Tfrm_FILEINFO(mem, sink)); });
    addTool(QStringLiteral("Rich头信息"), QStringLiteral("Action_Rich"), QKeySequence(),
            [this] { Tfrm_RICH::open(mem, sink); });

    Menu_Window = addMenu(MainMenu, QStringLiteral("窗口(&W)"), QStringLiteral("Menu_Window"));
    connect(Menu_Window, &QMenu::aboutToShow, this, &TFrm_main::fillWindowMenu);
    fillWindowMenu();

    Menu_Help = addMenu(MainMenu, QStringLiteral("帮助(&H)"), QStringLiteral("Menu_Help"));
    connect(addItem(Menu_Help, QStringLiteral("使用手册"), QStringLiteral("Action_Manual")), &QAction::triggered, this,
            &TFrm_main::showManual);
    connect(addItem(Menu_Help, QStringLiteral("关于"), QStringLiteral("Action_About")), &QAction::triggered, this,
            &TFrm_main::Btn_AboutClick);

    // F10 opens the first menu with its first item chosen, as Alt+F does;
    // Alt and a menu's letter open that menu.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this, [this] {
        MainMenu->setActiveAction(Menu_File->menuAction());
        Menu_File->setActiveAction(Menu_File->actions().first());
    });
}

// Holds the check for a chosen file in one place: while Edit1 is empty the opener is not run, so
// the tools passed in need not test it. An empty key sequence leaves the item without a shortcut.
QAction* TFrm_main::addTool(const QString& text, const QString& objectName, const QKeySequence& shortcut,
                            std::function<void()> open)
{
    QAction* a = addItem(Menu_Tools, text, objectName);
    a->setShortcut(shortcut);
    connect(a, &QAction::triggered, this, [this, open = std::move(open)] {
        if (Edit1->text().isEmpty())
            return;
        reportErrors(sink, open);
    });
    Menu_Tools->menuAction()->setVisible(true);
    return a;
}

void TFrm_main::exportReport()
{
    // As the view buttons: nothing before a file was chosen.
    if (Edit1->text().isEmpty())
        return;
    // The folder and the suggested name come from the file that is loaded, not from the text in
    // Edit1. For a loaded a.exe the dialog proposes a.exe.json beside it.
    const QFileInfo opened(QFile::decodeName(mem.sourcePath().c_str()));
    QFileDialog dialog(this, QStringLiteral("导出报告"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("JSON (*.json)"), QStringLiteral("文本 (*.txt)")});
    dialog.setDirectory(opened.absolutePath());
    dialog.selectFile(opened.fileName() + QStringLiteral(".json"));
    const std::optional<QString> chosen = runReportDialog(dialog);
    if (!chosen || chosen->isEmpty())
        return;
    // Never onto the file the report is about.
    std::error_code ec;
    // The first test compares the files themselves, so a link or another spelling of the path is
    // caught. With an error code it does not throw when the target does not exist yet, which is
    // the usual case for a new report; it is then false. The second test compares the absolute
    // paths and still works if the loaded file has since been removed from disk.
    if (std::filesystem::equivalent(std::filesystem::path(QFile::encodeName(*chosen).toStdString()),
                                    std::filesystem::path(mem.sourcePath()), ec) ||
        QFileInfo(*chosen).absoluteFilePath() == opened.absoluteFilePath()) {
        sink.message(msg::kSaveOntoOpenedFile);
        return;
    }
    showModeless(new Tfrm_REPORT(mem, sink, *chosen));
}

void TFrm_main::compareWithFile()
{
    // As the view buttons: nothing before a file was chosen.
    if (Edit1->text().isEmpty())
        return;
    // Both files pass the load's checks, or nothing opens; each failure is said once.
    if (const auto why = comparableProblem(mem.view())) {
        sink.message(msg::kCannotCompareOpened + *why);
        return;
    }
    const std::optional<QString> chosen = runOpenDialog(*OpenDialog1);
    if (!chosen)
        return;
    // Filled by readComparable and then moved into the view, which therefore does not rely on this
    // local. Leaving early on a failure discards it and leaves the loaded file alone.
    ImageBuffer b;
    if (const auto why = readComparable(QFile::encodeName(*chosen).toStdString(), b)) {
        sink.message(msg::kCannotCompareFile + *why);
        return;
    }
    showModeless(new Tfrm_COMPARE(mem, sink, std::move(b)));
}

void TFrm_main::fillRecentMenu()
{
    // Clearing deletes the menu's own actions and their connections with them, so refilling does
    // not pile up handlers.
    Menu_Recent->clear();
    const QStringList files = recentFiles();
    for (const QString& path : files) {
        QAction* a = Menu_Recent->addAction(menuText(path));
        // A file gone since the start is shown, but cannot be chosen; the
        // next start drops it.
        a->setEnabled(QFileInfo::exists(path));
        connect(a, &QAction::triggered, this, [this, path] { openPath(path); });
    }
    if (!files.isEmpty())
        Menu_Recent->addSeparator();
    // Added even for an empty list, where it is the only item and disabled, so the submenu can
    // still be opened.
    QAction* clear = Menu_Recent->addAction(QStringLiteral("清除列表"));
    clear->setObjectName(QStringLiteral("Action_ClearRecent"));
    clear->setEnabled(!files.isEmpty());
    connect(clear, &QAction::triggered, this, [] { clearRecentFiles(); });
    Menu_Recent->setEnabled(true);
}

void TFrm_main::fillViewMenu()
{
    // An item can do what its button does, and nothing before a file was chosen.
    const bool chosen = !Edit1->text().isEmpty();
    const QList<QAction*> actions = Menu_View->actions();
    for (QAction* a : actions) {
        if (a->isSeparator())
            continue;
        // Cutting the seven characters of "Action_" leaves the button's name: "Action_Btn_PE"
        // looks for "Btn_PE". If no such button is found the result is null and the item is
        // disabled.
        QPushButton* button = a->property("directoryView").toBool()
                                  ? Btn_DIRCTORY
                                  : findChild<QPushButton*>(a->objectName().mid(int(qstrlen("Action_"))));
        // This state is only as fresh as the last opening of the menu, which is why the directory
        // items also check Edit1 when chosen.
        a->setEnabled(chosen && button && button->isEnabled());
    }
}

void TFrm_main::fillWindowMenu()
{
    Menu_Window->clear();
    const QList<QWidget*> windows = viewWindows(this);
    for (QWidget* w : windows) {
        QAction* a = Menu_Window->addAction(menuText(w->windowTitle()));
        // The window is the connection's context, so if it is destroyed while the menu still lists
        // it, the item does nothing instead of using a dead pointer.
        connect(a, &QAction::triggered, w, [w] {
            // Restores a minimised window first; raising and activating alone would not bring it
            // back.
            w->showNormal();
            w->raise();
            w->activateWindow();
        });
    }
    if (!windows.isEmpty())
        Menu_Window->addSeparator();
    QAction* closeAll = addItem(Menu_Window, QStringLiteral("关闭所有视图"), QStringLiteral("Action_CloseAll"));
    closeAll->setEnabled(!windows.isEmpty());
    connect(closeAll, &QAction::triggered, this, &TFrm_main::closeAllViews);
}

void TFrm_main::closeAllViews()
{
    // viewWindows returns a list of its own, so closing a window does not disturb the iteration.
    for (QWidget* w : viewWindows(this))
        w->close();
}

void TFrm_main::showManual()
{
    showModeless(new Tfrm_MANUAL(sink));
}

void TFrm_main::openPath(const QString& path)
{
    // Set before loading because loadSequence takes no path. The text also opens the checks for an
    // empty Edit1 used by the views and tools.
    Edit1->setText(path);
    reportErrors(sink, [this] { loadSequence(); });
}

} // namespace vellumark
