// The main window's menu bar: every view and tool by name, recent files kept
// across runs, the open windows, and a client area that keeps its layout.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QTest>
#include <memory>

#include "app/Unit_frm_About.h"
#include "app/Unit_frm_MANUAL.h"
#include "app/Unit_main.h"
#include "tests/support/TestData.h"
#include "tests/support/UiTest.h"
#include "views/directories/Unit_frm_DIRCTORY.h"
#include "views/directories/Unit_frm_EXPORT.h"
#include "views/directories/Unit_frm_SECURITY.h"
#include "views/disasm/Unit_frm_DISASM.h"
#include "views/headers/Unit_frm_DOS.h"
#include "views/resources/Unit_frm_RESOURCE.h"
#include "views/sections/Unit_frm_SECTION.h"
#include "views/report/Unit_frm_REPORT.h"
#include "views/signature/Unit_frm_SIGNATURE.h"
#include "tests/support/ReportSchema.h"

namespace vellumark::test {
namespace {

// Separators become "-" and hidden items get a suffix, so one list comparison checks order,
// grouping and visibility together.
QStringList itemTexts(const QMenu* menu)
{
    QStringList out;
    for (const QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isVisible() ? QString() : QStringLiteral(" (hidden)")));
    return out;
}

// The text must match exactly, including any ampersand. A missing item is recorded as a failure
// that names it, and the caller then gets null.
QAction* item(const QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    ADD_FAILURE() << "no item " << text.toStdString();
    return nullptr;
}

// Each test gets a main window and a temporary folder of its own. The window is held by pointer so
// that a test can destroy it and build another, which stands in for closing and starting the
// program.
class MainMenuTest : public UiTest {
protected:
    void SetUp() override
    {
        // Every file a test writes goes into this folder, so without it the test stops here.
        ASSERT_TRUE(dir.isValid());
        restart();
    }
    void TearDown() override
    {
        // The window was built on the sink, so it is destroyed before the base fixture tears down.
        main.reset();
        UiTest::TearDown();
    }
    // A new main window, as at the program's next start.
    void restart()
    {
        // Assigning alone would build the new window while the old one still lived. Resetting
        // first keeps the two from overlapping, as two runs of a program would not.
        main.reset();
        main = std::make_unique<TFrm_main>(sink);
        main->show();
    }
    // The file is closed when f goes out of scope, so its bytes are on disk by the time a caller
    // uses the path. Writing to a name again replaces the old content.
    QString writeFile(const QString& name, const std::vector<std::uint8_t>& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path;
    }
    // The dialog is swapped for a function that answers with the path, and then the real button is
    // clicked, so loading takes the user's route. The function stays installed after this returns,
    // so it captures the path by value.
    void open(const QString& path)
    {
        main->runOpenDialog = [path](QFileDialog&) { return std::optional<QString>(path); };
        QTest::mouseClick(main->SpeedButton1, Qt::LeftButton);
    }
    // The menu's items as the user sees them when it opens.
    QStringList shown(QMenu* menu)
    {
        // Menus that refresh their items on opening do it on this signal, so emitting it brings
        // them up to date without a popup on screen.
        emit menu->aboutToShow();
        return itemTexts(menu);
    }

    // The folder and its files are deleted with the fixture.
    QTemporaryDir dir;
    std::unique_ptr<TFrm_main> main;
};

TEST_F(MainMenuTest, MenuTree)
{
    QStringList titles;
    for (const QAction* a : main->MainMenu->actions())
        if (a->isVisible())
            titles << a->text();
    EXPECT_EQ(titles, (QStringList{"文件(&F)", "查看(&V)", "工具(&T)", "窗口(&W)", "帮助(&H)"}));
    EXPECT_EQ(item(main->Menu_Tools, QStringLiteral("反汇编"))->objectName(), QStringLiteral("Action_Disasm"));
    EXPECT_EQ(main->MainMenu->objectName(), QStringLiteral("MainMenu"));
    EXPECT_EQ(itemTexts(main->Menu_File),
              (QStringList{"打开文件…", "最近打开的文件", "-", "导出报告…", "比较文件…", "-", "退出"}));
    EXPECT_EQ(item(main->Menu_File, QStringLiteral("打开文件…"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    EXPECT_EQ(item(main->Menu_File, QStringLiteral("退出"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    EXPECT_EQ(itemTexts(main->Menu_View),
              (QStringList{"DOS头信息", "PE头信息", "节表信息", "数据目录表", "地址计算", "-", "导出表", "导入表",
                           "资源目录", "异常目录", "安全目录", "重定位基本表", "调试目录", "TLS目录", "载入配值目录",
                           "延迟载入描述", "导入地址表", "绑定输入表", "COM信息", "验证签名"}));
    EXPECT_EQ(itemTexts(main->Menu_Tools), (QStringList{"十六进制视图", "反汇编", "字符串", "文件信息", "Rich头信息"}));
    EXPECT_EQ(item(main->Menu_Tools, QStringLiteral("字符串"))->objectName(), QStringLiteral("Action_Strings"));
    EXPECT_EQ(item(main->Menu_Tools, QStringLiteral("十六进制视图"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+H")));
    EXPECT_EQ(item(main->Menu_Tools, QStringLiteral("文件信息"))->objectName(), QStringLiteral("Action_FileInfo"));
    EXPECT_EQ(item(main->Menu_Tools, QStringLiteral("Rich头信息"))->objectName(), QStringLiteral("Action_Rich"));
    EXPECT_EQ(itemTexts(main->Menu_Help), (QStringList{"使用手册", "关于"}));
    // With no view open there is no separator either, only the closing item. The recent list
    // behaves the same way when it is empty.
    EXPECT_EQ(shown(main->Menu_Window), (QStringList{"关闭所有视图"}));
    EXPECT_EQ(shown(main->Menu_Recent), (QStringList{"清除列表"}));

    // Assistive technology reads each item by its text, a menu's without the
    // ampersand that marks its letter.
    for (QWidget* menu : {static_cast<QWidget*>(main->MainMenu), static_cast<QWidget*>(main->Menu_File),
                          static_cast<QWidget*>(main->Menu_View), static_cast<QWidget*>(main->Menu_Tools),
                          static_cast<QWidget*>(main->Menu_Help)}) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(menu);
        ASSERT_NE(iface, nullptr);
        const QList<QAction*> actions = menu->actions();
        // Separators count as children too, so index i means the same item in both lists.
        ASSERT_EQ(iface->childCount(), actions.size());
        for (int i = 0; i < actions.size(); ++i) {
            if (!actions[i]->isSeparator()) {
                // The top menu "文件(&F)", for example, must be read as "文件(F)".
                EXPECT_EQ(iface->child(i)->text(QAccessible::Name), QString(actions[i]->text()).remove(QLatin1Char('&')));
            }
        }
    }
}

// 文件 → 导出报告… writes the loaded file's report, JSON or text by the
// name's extension, off the window's thread, and never onto the opened file.
TEST_F(MainMenuTest, ExportReportWritesTheLoadedFilesReport)
{
    const QString sample = writeFile(QStringLiteral("sample.dll"), readTestData("hello64.dll"));
    open(sample);
    // The opened file's bytes are kept to show at the end that no row changed them. The lambda
    // runs at once, and its QFile is closed before the test goes on.
    const QByteArray before = [&] {
        QFile f(sample);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    struct Row {
        const char* name;
        QString target;
        const char* startsWith; // empty: nothing is written
        std::vector<std::string> messages;
    };
    // The last two rows name the same file. The second spelling goes through "sub/..", so
    // comparing the path text alone would not recognise it.
    const Row rows[] = {
        {"JSON", dir.filePath(QStringLiteral("r.json")), "{\n    \"schema_version\": \"1.0\"", {}},
        {"text", dir.filePath(QStringLiteral("r.txt")), "schema_version: 1.0\npath: ", {}},
        {"onto the opened file", sample, "", {"不能保存到已打开的文件"}},
        {"onto the opened file by another spelling", dir.filePath(QStringLiteral("./sub/../sample.dll")), "",
         {"不能保存到已打开的文件"}},
    };
    std::vector<std::string> made;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sink.clear();
        // The folder has to exist, or a path through "sub/.." would not resolve to the opened file
        // on every platform.
        QDir().mkpath(dir.filePath(QStringLiteral("sub")));
        // Capturing by reference is enough here, since the dialog function runs inside trigger()
        // during the same turn of the loop.
        main->runReportDialog = [&](QFileDialog& d) {
            // It offers the opened file's name with ".json".
            EXPECT_EQ(d.selectedFiles().value(0).section(QLatin1Char('/'), -1), QStringLiteral("sample.dll.json"));
            return std::optional<QString>(row.target);
        };
        main->Action_ExportReport->trigger();
        EXPECT_EQ(sink.messages(), row.messages);
        const QList<Tfrm_REPORT*> windows = windowsOf<Tfrm_REPORT>();
        Tfrm_REPORT* w = windows.isEmpty() ? nullptr : windows.first();
        // A refused target must not open a report window at all; the message checked above is the
        // whole response.
        if (!*row.startsWith) {
            EXPECT_EQ(w, nullptr);
            continue;
        }
        ASSERT_NE(w, nullptr);
        // The report is written on another thread, so the status and the file can be checked only
        // after this wait.
        w->waitUntilFinished();
        EXPECT_TRUE(w->finished());
        EXPECT_TRUE(w->Label_Status->text().startsWith(QStringLiteral("已写入"))) << w->Label_Status->text().toStdString();
        QFile f(row.target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray written = f.readAll();
        EXPECT_TRUE(written.startsWith(row.startsWith)) << written.left(200).toStdString();
        // Only the JSON reports are collected, for the schema check after the loop.
        if (QString(row.name) == QStringLiteral("JSON"))
            made.push_back(written.toStdString());
        // The next turn takes the first report window it finds, or expects none, so this one has
        // to be gone by then.
        w->close();
        QApplication::processEvents();
    }
    QFile f(sample);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // This covers all the rows at once: neither the accepted exports nor the refused ones touched
    // the opened file.
    EXPECT_EQ(f.readAll(), before);
    expectValidReports(made);
}

TEST_F(MainMenuTest, ClientAreaKeepsItsLayoutBelowTheBar)
{
    // The bar's height depends on the style and font, so it is measured and the other positions
    // are worked out from it.
    const int bar = main->MainMenu->height();
    EXPECT_GT(bar, 0);
    EXPECT_EQ(main->MainMenu->geometry(), QRect(0, 0, 594, bar));
    EXPECT_EQ(main->Panel1->geometry(), QRect(0, bar, 594, 368));
    EXPECT_EQ(main->size(), QSize(594, 368 + bar));
    // Every control where the client area has always had it.
    const std::pair<QWidget*, QRect> places[] = {
        {main->Edit1, {8, 8, 337, 25}},         {main->SpeedButton1, {351, 8, 81, 25}},
        {main->Btn_DOS, {8, 48, 81, 33}},       {main->Btn_PE, {8, 93, 81, 33}},
        {main->Btn_SECTION, {8, 138, 81, 33}},  {main->Btn_DIRCTORY, {8, 183, 81, 33}},
        {main->Btn_Addr, {8, 228, 81, 33}},     {main->Btn_About, {8, 273, 81, 33}},
        {main->panle3, {100, 48, 486, 258}},
    };
    for (const auto& [w, rect] : places) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_EQ(w->parentWidget(), w == main->panle3 || w->parentWidget() == main->Panel1 ? main->Panel1 : nullptr);
        // Positions are mapped into Panel1, so the bar's height does not enter into them and the
        // table can hold fixed numbers.
        EXPECT_EQ(QRect(w->mapTo(main->Panel1, QPoint(0, 0)), w->size()), rect);
    }
    // Below the bar the window looks exactly as it did without one: the same
    // window with the bar taken away and the client area at the top.
    TFrm_main plain(sink);
    // Hiding the bar leaves the panel where it was, so it is moved up and the window cut to the
    // panel's height by hand.
    plain.MainMenu->hide();
    plain.Panel1->move(0, 0);
    plain.setFixedSize(594, 368);
    plain.show();
    // Both windows get the same long text, so the comparison also covers a filled label and the
    // two differ only in the bar.
    for (TFrm_main* w : {main.get(), &plain})
        w->Label5->setText(QStringLiteral("该文件的运行平台为：x86 ,文件类型为：DLL"));
    // Both images are brought to one pixel format, so that the equality test below compares like
    // with like.
    const QImage with = main->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage without = plain.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // A grabbed image is measured in device pixels. At a ratio of 2 the client area is 1188 by 736
    // and starts at twice the bar's height.
    const int dpr = static_cast<int>(with.devicePixelRatio());
    ASSERT_EQ(without.size(), QSize(594, 368) * dpr);
    EXPECT_TRUE(with.copy(0, bar * dpr, 594 * dpr, 368 * dpr) == without);
}

TEST_F(MainMenuTest, ViewItemsDoWhatTheirButtonsDo)
{
    // Before a file is chosen the buttons do nothing, and the items cannot be chosen.
    emit main->Menu_View->aboutToShow();
    // A separator cannot be chosen anyway, so only real items have to be disabled.
    for (QAction* a : main->Menu_View->actions())
        EXPECT_TRUE(a->isSeparator() || !a->isEnabled()) << a->text().toStdString();
    // QAction ignores trigger() while it is disabled, so no export view may appear.
    item(main->Menu_View, QStringLiteral("导出表"))->trigger();
    EXPECT_TRUE(windowsOf<Tfrm_EXPORT>().isEmpty());

    const QString path = writeFile(QStringLiteral("hello64.dll"), readTestData("hello64.dll"));
    open(path);
    // The items take their enabled state when the menu opens, so it has to be opened again after
    // the file is loaded.
    emit main->Menu_View->aboutToShow();
    item(main->Menu_View, QStringLiteral("DOS头信息"))->trigger();
    item(main->Menu_View, QStringLiteral("节表信息"))->trigger();
    ASSERT_EQ(windowsOf<Tfrm_DOS>().size(), 1);
    EXPECT_EQ(windowsOf<Tfrm_DOS>().first()->windowTitle(), QStringLiteral("DOS头__") + path);
    ASSERT_EQ(windowsOf<TFrm_SECTION>().size(), 1);

    // The directory items: the button's view, the row's box for an empty entry.
    sink.clear();
    item(main->Menu_View, QStringLiteral("导出表"))->trigger();
    EXPECT_EQ(windowsOf<Tfrm_EXPORT>().size(), 1);
    item(main->Menu_View, QStringLiteral("安全目录"))->trigger();
    // Viewing the security directory and checking the signature give the same message when there
    // is no signature, and neither opens a window.
    item(main->Menu_View, QStringLiteral("验证签名"))->trigger();
    item(main->Menu_View, QStringLiteral("COM信息"))->trigger();
    EXPECT_EQ(sink.messages(), (std::vector<std::string>{"没有数字签名", "没有数字签名", "没有COM信息"}));
    EXPECT_TRUE(windowsOf<Tfrm_SECURITY>().isEmpty());
    EXPECT_TRUE(windowsOf<Tfrm_SIGNATURE>().isEmpty());

    // A file without "MZ" disables the buttons, and with them the items.
    open(writeFile(QStringLiteral("text.txt"), std::vector<std::uint8_t>(64, 'h')));
    emit main->Menu_View->aboutToShow();
    EXPECT_FALSE(item(main->Menu_View, QStringLiteral("PE头信息"))->isEnabled());
    EXPECT_FALSE(item(main->Menu_View, QStringLiteral("导入表"))->isEnabled());
}

TEST_F(MainMenuTest, SignedFileOpensBothSecurityViews)
{
    open(writeFile(QStringLiteral("signed.exe"), readTestData("hello64_signed.exe")));
    sink.clear();
    item(main->Menu_View, QStringLiteral("安全目录"))->trigger();
    item(main->Menu_View, QStringLiteral("验证签名"))->trigger();
    EXPECT_EQ(windowsOf<Tfrm_SECURITY>().size(), 1);
    ASSERT_EQ(windowsOf<Tfrm_SIGNATURE>().size(), 1);
    // Checking the signature finishes later, and waiting for it means the sink check below also
    // catches any message it raises at the end.
    windowsOf<Tfrm_SIGNATURE>().first()->waitUntilFinished();
    EXPECT_TRUE(sink.messages().empty());
}

TEST_F(MainMenuTest, RecentFilesSurviveARestart)
{
    const auto dll = readTestData("hello64.dll");
    QStringList paths;
    // Twelve files are two more than the list keeps, so f0 and f1 must drop out.
    for (int i = 0; i < 12; ++i)
        paths << writeFile(QStringLiteral("f%1.dll").arg(i), dll);
    for (const QString& p : paths)
        open(p);
    // Newest first, ten at most; a file opened again moves to the top.
    open(paths[5]);
    // After twelve openings the list runs from f11 down to f2. Opening f5 again takes it out of
    // the middle and puts it first, so there are still ten and no duplicate.
    QStringList expected{paths[5], paths[11], paths[10], paths[9], paths[8], paths[7], paths[6], paths[4], paths[3], paths[2]};
    EXPECT_EQ(recentFiles(), expected);

    restart();
    // The list is on disk, in the program's own settings file.
    QSettings onDisk(QSettings().fileName(), QSettings::IniFormat);
    EXPECT_EQ(onDisk.value(QStringLiteral("RecentFiles/Files")).toStringList(), expected);
    QStringList items = shown(main->Menu_Recent);
    // Ten files, a separator and the clearing item.
    ASSERT_EQ(items.size(), 12);
    EXPECT_EQ(items.mid(0, 10), expected);
    EXPECT_EQ(items.mid(10), (QStringList{"-", "清除列表"}));

    // A file removed meanwhile is shown but cannot be chosen, and is gone
    // from the list at the next start.
    ASSERT_TRUE(QFile::remove(paths[11]));
    // The menu is refreshed so that it looks at the disk again. Entry 1 is the deleted f11; entry
    // 0 is f5, which still exists.
    shown(main->Menu_Recent);
    EXPECT_FALSE(main->Menu_Recent->actions().at(1)->isEnabled());
    EXPECT_TRUE(main->Menu_Recent->actions().at(0)->isEnabled());
    restart();
    // Only the missing file goes; the others keep their order.
    expected.removeAll(paths[11]);
    EXPECT_EQ(recentFiles(), expected);

    // Choosing an entry loads it as the dialog does.
    shown(main->Menu_Recent);
    // With f11 gone the list starts f5, f10, f9, so entry 2 is f9. Loading it also moves it to the
    // top.
    main->Menu_Recent->actions().at(2)->trigger();
    EXPECT_EQ(main->Edit1->text(), expected[2]);
    EXPECT_EQ(main->Label5->text(), QStringLiteral("该文件的运行平台为：x64 ,文件类型为：DLL"));
    EXPECT_EQ(recentFiles().first(), expected[2]);

    item(main->Menu_Recent, QStringLiteral("清除列表"))->trigger();
    EXPECT_TRUE(recentFiles().isEmpty());
    EXPECT_EQ(shown(main->Menu_Recent), (QStringList{"清除列表"}));
}

TEST_F(MainMenuTest, PathsWithAmpersandsAreShownAsTheyAre)
{
    const QString path = writeFile(QStringLiteral("a&b.dll"), readTestData("hello64.dll"));
    open(path);
    const QStringList items = shown(main->Menu_Recent);
    ASSERT_FALSE(items.isEmpty());
    // In a menu a single ampersand marks the shortcut letter, so the path's own must be doubled:
    // "a&b.dll" becomes "a&&b.dll". QString(path) makes a copy because replace() changes the
    // string in place.
    EXPECT_EQ(items.first(), QString(path).replace(QStringLiteral("&"), QStringLiteral("&&")));
}

TEST_F(MainMenuTest, WindowMenuListsRaisesAndClosesTheViews)
{
    open(writeFile(QStringLiteral("hello64.dll"), readTestData("hello64.dll")));
    main->Btn_DOSClick();
    main->Btn_SECTIONClick();
    main->Btn_AboutClick();
    const QStringList items = shown(main->Menu_Window);
    // Three views, a separator and the closing item. The About window counts as a view here.
    EXPECT_EQ(items.size(), 5);
    EXPECT_TRUE(items.contains(QStringLiteral("DOS头__") + main->Edit1->text()));
    EXPECT_TRUE(items.contains(QStringLiteral("About")));
    EXPECT_EQ(items.mid(3), (QStringList{"-", "关闭所有视图"}));

    item(main->Menu_Window, QStringLiteral("关闭所有视图"))->trigger();
    // Objects given to deleteLater are deleted by the event loop, which is not running here, so
    // those deletions are carried out by hand before the windows are looked for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(windowsOf<Tfrm_DOS>().isEmpty());
    EXPECT_TRUE(windowsOf<TFrm_About>().isEmpty());
    // Closing all views must leave the main window open.
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(shown(main->Menu_Window), (QStringList{"关闭所有视图"}));
}

TEST_F(MainMenuTest, KeyboardReachesTheMenus)
{
    // Key shortcuts work only in the active window, and showing the window does not guarantee that
    // it is active.
    QApplication::setActiveWindow(main.get());
    QTest::keyClick(main.get(), Qt::Key_F10);
    EXPECT_EQ(main->MainMenu->activeAction(), main->Menu_File->menuAction());
    EXPECT_EQ(main->Menu_File->activeAction(), main->Menu_File->actions().first());
    // An open popup takes the keyboard, so it is closed before Ctrl+O is tried.
    main->Menu_File->close();

    int dialogs = 0;
    main->runOpenDialog = [&dialogs](QFileDialog&) {
        ++dialogs;
        return std::optional<QString>();
    };
    QTest::keyClick(main.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(dialogs, 1);
}

TEST_F(MainMenuTest, ManualShowsTheUsersSections)
{
    item(main->Menu_Help, QStringLiteral("使用手册"))->trigger();
    ASSERT_EQ(windowsOf<Tfrm_MANUAL>().size(), 1);
    const QString text = windowsOf<Tfrm_MANUAL>().first()->Memo1->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("# Vellumark")));
    EXPECT_TRUE(text.contains(QStringLiteral("## Keyboard")));
    EXPECT_TRUE(text.contains(QStringLiteral("## The menu bar")));
    // The set-up section and the picture marks belong to the readme but must not reach the manual.
    EXPECT_FALSE(text.contains(QStringLiteral("## Set-up")));
    EXPECT_FALSE(text.contains(QStringLiteral("![")));

    item(main->Menu_Help, QStringLiteral("关于"))->trigger();
    EXPECT_EQ(windowsOf<TFrm_About>().size(), 1);
}

TEST(ManualText, KeepsTheOpeningAndTheUsersSections)
{
    // The sample has an opening with a picture, a set-up section with a code block, a keyboard
    // section and a layout section. Only the opening text and the keyboard section may remain,
    // with no doubled blank line where the picture was and no line break at the end.
    const QString readme = QStringLiteral("# T\n\nIntro.\n\n![pic](a.png)\n\n## Set-up\n\n```\nbash x\n```\n\n"
                                          "## Keyboard\n\nKeys.\n\n## Layout\n\nFolders.\n");
    EXPECT_EQ(manualText(readme), QStringLiteral("# T\n\nIntro.\n\n## Keyboard\n\nKeys."));
}

// hello64.exe's EnterCriticalSection slot: the mingw-w64 objdump finds four
// calls and jumps through it in .text, which holds the entry point.
TEST_F(MainMenuTest, FindCallsOpensADisassemblyThatListsThem)
{
    // With no file loaded the request is refused by returning false, and no empty window opens.
    EXPECT_FALSE(viewRequests()->findCalls(0x91A0));
    EXPECT_TRUE(windowsOf<Tfrm_DISASM>().isEmpty());
    open(writeFile(QStringLiteral("hello64.exe"), readTestData("hello64.exe")));
    ASSERT_TRUE(viewRequests()->findCalls(0x91A0));
    ASSERT_EQ(windowsOf<Tfrm_DISASM>().size(), 1);
    Tfrm_DISASM* w = windowsOf<Tfrm_DISASM>().first();
    // The search runs in the background. After the wait, pending events are processed so that its
    // results reach the list.
    w->waitUntilFinished();
    QCoreApplication::processEvents();
    const QStringList lines = listingLines(w->ListView_Calls);
    // The loop below reads lines[0] to lines[3], so a wrong count has to stop the test here.
    ASSERT_EQ(lines.size(), 4);
    // The sites objdump shows, in order.
    const char* const sites[] = {"0000000140001F54  call", "0000000140001FF7  call", "000000014000204A  call",
                                 "0000000140002760  jmp"};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(lines[i].startsWith(QString::fromLatin1(sites[i]))) << lines[i].toStdString();
    // The note names the import behind the slot, so the address alone was enough to find it.
    EXPECT_TRUE(w->Label_Notes->text().contains(QStringLiteral("KERNEL32.dll!EnterCriticalSection")))
        << w->Label_Notes->text().toStdString();
    // Row 3 is the jump at 0x140002760. Pressing Return on it must move the disassembly to that
    // address.
    const QModelIndex last = w->ListView_Calls->model()->index(3, 0);
    w->ListView_Calls->setCurrentIndex(last);
    QTest::keyClick(w->ListView_Calls, Qt::Key_Return);
    EXPECT_EQ(w->currentVa(), std::optional<std::uint64_t>(0x140002760));
    EXPECT_TRUE(sink.entries.empty());
}

TEST_F(MainMenuTest, RequestsReachTheRegisteredTool)
{
    // The views reach the tools through this one pointer, which refers to a member of the main
    // window.
    ASSERT_EQ(viewRequests(), &main->requests);
    // No tool has been set for bytes yet, so the request returns false and does nothing else.
    EXPECT_FALSE(viewRequests()->showBytes(0, 16));
    std::pair<std::uint64_t, std::uint64_t> asked{};
    // The function keeps a reference to asked, so the window that holds it is destroyed below
    // while asked still exists.
    main->requests.bytes = [&asked](std::uint64_t offset, std::uint64_t length) {
        asked = {offset, length};
        return true;
    };
    EXPECT_TRUE(viewRequests()->showBytes(0x400, 0x20));
    // The offset and the length must arrive unchanged and in that order.
    EXPECT_EQ(asked, (std::pair<std::uint64_t, std::uint64_t>{0x400, 0x20}));
    // The pointer must be cleared with the window, or it would refer to a destroyed member.
    // Callers therefore have to expect null when there is no main window.
    main.reset();
    EXPECT_EQ(viewRequests(), nullptr);
}

} // namespace
} // namespace vellumark::test
