// The data directory view's rows open their views by double-click, Enter and menu.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <string>
#include <vector>

#include "tests/support/UiTest.h"
#include "views/directories/Unit_frm_DIRCTORY.h"
#include "views/directories/Unit_frm_EXPORT.h"

namespace vellumark::test {
namespace {

using Strings = std::vector<std::string>;

// What one directory row must show: name builds the object names of its two edits, menuText is its
// own menu item, and noneMessage is what it says when the directory is absent.
struct LaunchRow {
    int row;         // in the window's order
    const char* name;
    int entry;
    const char* menuText;
    const char* noneMessage;
};

// The window's order is not the order of the data directory: DELAY_IMPORT is shown in row 11 but
// is entry 13, and BOUND_IMPORT is in row 13 but is entry 11.
const LaunchRow kLaunchRows[] = {
    {2, "RESOURCE", 2, "查看资源目录", "没有资源信息"},
    {3, "EXCEPTION", 3, "查看异常目录", "没有异常信息"},
    {6, "DEBUG", 6, "查看调试目录", "没有调试信息"},
    {9, "TLS", 9, "查看TLS目录", "没有TLS信息"},
    {10, "LOAD_CONFIG", 10, "查看载入配值目录", "没有载入配置信息"},
    {11, "DELAY_IMPORT", 13, "查看延迟载入描述", "没有延迟载入信息"},
    {12, "IAT", 12, "查看导入地址表", "没有导入地址表信息"},
    {13, "BOUND_IMPORT", 11, "查看绑定输入表", "没有绑定输入信息"},
    {14, "COM_DESCRIPTOR", 14, "查看COM信息", "没有COM信息"},
};

class RowLaunchers : public UiTest {
protected:
    Tfrm_DIRCTORY* openDirectory()
    {
        auto* v = new Tfrm_DIRCTORY(mem, sink);
        v->show();
        // Cleared after show, so that the tests count only messages caused by their own gestures.
        sink.clear();
        return v;
    }
    static QLineEdit* edit(QWidget* v, const std::string& name)
    {
        return v->findChild<QLineEdit*>(QString::fromStdString(name));
    }
    // Captions are found through the buddy link to their edit, so this also depends on the view
    // having set that link. Null when no label has it.
    static QLabel* captionOf(QWidget* v, QWidget* buddy)
    {
        for (QLabel* l : v->findChildren<QLabel*>())
            if (l->buddy() == buddy)
                return l;
        return nullptr;
    }
    // Counts visible top-level windows other than the one given. Menus are top-level widgets too
    // and are left out, so that an open menu doesn't count as a view.
    static int openWindows(QWidget* except)
    {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += w->isVisible() && w != except && !qobject_cast<QMenu*>(w);
        return n;
    }
};

TEST_F(RowLaunchers, EveryGestureOfEveryRowSaysWhenThereIsNothing)
{
    // Every entry 0 with a non-zero Size: each gesture shows the row's box and opens nothing.
    PeBuilder b;
    // A non-zero Size with a zero address still has to count as no directory.
    for (int i = 0; i < 15; ++i)
        b.directory(i, 0, 0x10);
    load(b);
    auto* v = openDirectory();
    for (const LaunchRow& r : kLaunchRows) {
        SCOPED_TRACE(r.name);
        QLineEdit* address = edit(v, std::string("Edit_") + r.name);
        QLineEdit* size = edit(v, std::string("Edit_") + r.name + "_SIZE");
        ASSERT_TRUE(address && size);
        QLabel* caption = captionOf(v, address);
        ASSERT_NE(caption, nullptr);
        // The casts give the list a single element type; a QLabel* and a QLineEdit* would not
        // deduce one.
        for (QWidget* w : {static_cast<QWidget*>(caption), static_cast<QWidget*>(address), static_cast<QWidget*>(size)}) {
            EXPECT_EQ(w->toolTip(), QStringLiteral("双击或按回车查看"));
            QTest::mouseDClick(w, Qt::LeftButton);
        }
        // The main Return key and the keypad's Enter are different key codes, so each edit gets
        // one of them.
        QTest::keyClick(address, Qt::Key_Return);
        QTest::keyClick(size, Qt::Key_Enter);
        // The test deletes each menu it gets from rowMenu.
        QMenu* menu = v->rowMenu(size);
        ASSERT_NE(menu, nullptr);
        // The edit's own items stay, and the row's item comes last.
        EXPECT_GT(menu->actions().size(), 2);
        EXPECT_EQ(menu->actions().last()->text(), QString::fromUtf8(r.menuText));
        menu->actions().last()->trigger();
        delete menu;
        QMenu* captionMenu = v->rowMenu(caption);
        ASSERT_NE(captionMenu, nullptr);
        // A label brings no items of its own, unlike an edit, so the count is exact here.
        ASSERT_EQ(captionMenu->actions().size(), 2);
        EXPECT_EQ(captionMenu->actions().first()->text(), QStringLiteral("在十六进制视图中显示"));
        EXPECT_EQ(captionMenu->actions().last()->text(), QString::fromUtf8(r.menuText));
        delete captionMenu;
        // Six messages: three double-clicks, two keys and one menu item. The caption's menu is
        // only looked at, not triggered.
        EXPECT_EQ(sink.messages(), Strings(6, r.noneMessage));
        EXPECT_EQ(openWindows(v), 0);
        sink.clear();
    }
}

TEST_F(RowLaunchers, EachOpenReadsTheFileLoadedNow)
{
    PeBuilder first;
    first.directory(2, 0x1000, 0x10);
    load(first);
    // This one view stays open over all the loads below, so each openRow has to read the buffer
    // again.
    auto* v = openDirectory();
    // An unknown layout: the tag's messages, as for the buttons, and nothing opens.
    PeBuilder unknown;
    unknown.directory(2, 0x1000, 0x10).magic(0x107);
    load(unknown);
    v->openRow(2);
    EXPECT_EQ(sink.messages(), (Strings{"不支持的系统", "不支持的系统"}));
    sink.clear();
    // Now the entry is 0.
    PeBuilder none;
    load(none);
    v->openRow(2);
    EXPECT_EQ(sink.messages(), Strings{"没有资源信息"});
    sink.clear();
    // The data directory cut off: "err", as every button says.
    PeBuilder cut;
    // 0x80 for the start of the PE header, 24 for the signature and file header, and 96 for the
    // PE32 optional header up to its data directories: the file ends where entry 0 would begin.
    cut.resize(0x80 + 24 + 96);
    load(cut);
    v->openRow(2);
    EXPECT_EQ(sink.messages(), Strings{"err"});
    // Rows that have no view (COPYRIGHT, GLOBALPTR) have their bytes only.
    QMenu* bytesOnly = v->rowMenu(edit(v, "Edit_COPYRIGHT"));
    ASSERT_NE(bytesOnly, nullptr);
    EXPECT_EQ(bytesOnly->actions().last()->text(), QStringLiteral("在十六进制视图中显示"));
    delete bytesOnly;
    EXPECT_EQ(edit(v, "Edit_GLOBALPTR")->toolTip(), QString());
}

TEST_F(RowLaunchers, ButtonRowsDoWhatTheirButtonDoes)
{
    PeBuilder b;
    // Entries 0, 1 and 5 are export, import and relocation, again with a size but no address.
    b.directory(0, 0, 0x28).directory(1, 0, 0x28).directory(5, 0, 0x10);
    load(b);
    auto* v = openDirectory();
    // One gesture per row, each on a different part of it: the address edit, the size edit and the
    // caption. The messages must come in the same order.
    QTest::mouseDClick(edit(v, "Edit_EXPORT"), Qt::LeftButton);
    QTest::keyClick(edit(v, "Edit_IMPORT_SIZE"), Qt::Key_Return);
    QTest::mouseDClick(captionOf(v, edit(v, "Edit_BASERELOC")), Qt::LeftButton);
    EXPECT_EQ(sink.messages(), (Strings{"没有导出信息", "没有导入信息", "没有重定位信息"}));
    EXPECT_EQ(openWindows(v), 0);
}

} // namespace
} // namespace vellumark::test
