// The hex view: rows drawn from the buffer, the cursor and selection, what
// assistive technology reads, go-to, find, the regions, and the requests other
// windows make of it.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QMenu>
#include <QComboBox>
#include <QFile>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest/QTest>
#include <memory>

#include "app/Unit_main.h"
#include "tests/support/TestData.h"
#include "tests/support/UiTest.h"
#include "views/hex/Unit_frm_HEX.h"
#include "views/sections/Unit_frm_SECTION.h"
#include "widgets/HexView.h"

namespace vellumark::test {
namespace {

// Byte i holds i modulo 256, since the cast keeps the low eight bits: offset 0x11 holds 11, and
// offset 0x100 holds 00 again. A value seen in a row or on the clipboard therefore tells which
// offset it was read from.
std::vector<std::uint8_t> counting(std::size_t n)
{
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(i);
    return v;
}

// Serves two kinds of test: those that drive a bare HexView over a local byte vector, and those
// that open Tfrm_HEX on the image from twoSections through the mem and sink of UiTest.
class HexViewTest : public UiTest {
protected:
    // .text at 0x400 (RVA 0x1000, a virtual tail past its 0x200 raw bytes),
    // .data at 0x600 (RVA 0x3000); the file ends at 0x800.
    static PeBuilder twoSections()
    {
        PeBuilder b;
        b.imageBase(0x400000).sizeOfHeaders(0x400);
        // The distance between offset and RVA differs by section: 0x410 is RVA 0x1010, while 0x610
        // is RVA 0x3010. RVAs 0x1200 to 0x1FFF belong to .text but have no bytes in the file. The
        // go-to and status tests depend on these numbers.
        b.section(".text", 0x1000, 0x1000, 0x400, 0x200).section(".data", 0x3000, 0x200, 0x600, 0x200);
        b.text(0x610, "Hello, hex").resize(0x800);
        return b;
    }
    Tfrm_HEX* open(const PeBuilder& b)
    {
        // The image goes in first, so the window is built over bytes that are already there.
        load(b);
        auto* w = new Tfrm_HEX(mem, sink);
        w->show();
        return w;
    }
};

TEST_F(HexViewTest, RowsAsDrawn)
{
    // Keep bytes declared ahead of view: locals are destroyed in reverse order, so the memory
    // behind the pointer outlives the widget.
    const auto bytes = counting(0x25);
    HexView view;
    view.setBytes(nullptr, ByteView(bytes.data(), bytes.size()));
    // 0x25 is 37 bytes: two full rows of 16 and a third row with 5.
    EXPECT_EQ(view.rowCount(), 3u);
    EXPECT_EQ(view.rowText(0), QStringLiteral("00000000  00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F  ................"));
    // A short row is padded so that its characters stand under those of the full rows. The offset
    // takes 10 columns and five bytes take 14; 36 blanks then bring the text to column 60.
    EXPECT_EQ(view.rowText(2), QStringLiteral("00000020  20 21 22 23 24") + QString(36, QLatin1Char(' ')) + QStringLiteral(" !\"#$"));
    // Row 3 is one past the last; asking for it gives an empty string.
    EXPECT_EQ(view.rowText(3), QString());
}

TEST_F(HexViewTest, KeysMoveAndSelectAndCopy)
{
    const auto bytes = counting(0x100);
    HexView view;
    view.resize(700, 300);
    view.setBytes(nullptr, ByteView(bytes.data(), bytes.size()));
    view.show();
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_Right);
    // Down adds a row of 0x10 and Right adds 1. Moving without Shift leaves nothing selected.
    EXPECT_EQ(view.cursor(), 0x11u);
    EXPECT_EQ(view.selectionLength(), 0u);
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    // The selection counts both the byte where Shift was first held and the byte under the cursor:
    // 0x11 to 0x13 is three bytes after two key presses.
    EXPECT_EQ(view.selectionStart(), 0x11u);
    EXPECT_EQ(view.selectionLength(), 3u);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("11 12 13"));
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    // The end is the last byte, 0xFF, and not the position after it. Home alone then goes to the
    // start of that row, 0xF0.
    EXPECT_EQ(view.cursor(), 0xFFu);
    QTest::keyClick(&view, Qt::Key_Home);
    EXPECT_EQ(view.cursor(), 0xF0u);
    // A click on a byte's hex digits or its character puts the cursor there.
    view.select(0, 0);
    // Clicks are aimed by character column, so the cell width comes from the view's own font and
    // the test holds for whatever fixed-width font it has.
    const qreal cw = QFontMetricsF(view.font()).horizontalAdvance(QLatin1Char('0'));
    const int y = view.fontMetrics().height() / 2;
    // Turns a column of the first row into a pixel: 4 pixels of left margin, then the middle of
    // the cell, so that rounding can't push the click into a neighbouring column.
    auto at = [&](int column) { return QPoint(4 + static_cast<int>((column + 0.5) * cw), y); };
    // Hex digits start at column 10 and take three columns a byte, with one more blank after the
    // eighth byte. Byte 9 is therefore at 10 + 27 + 1 = 38.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at(10 + 3 * 9 + 1));
    EXPECT_EQ(view.cursor(), 9u);
    // Characters start at column 60, so this is byte 2. Shift keeps byte 9 as the fixed end, and
    // the selection runs backwards over 2 to 9, eight bytes.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, at(60 + 2));
    EXPECT_EQ(view.selectionStart(), 2u);
    EXPECT_EQ(view.selectionLength(), 8u);
}

TEST_F(HexViewTest, AssistiveTechnologyReadsTheVisibleRows)
{
    const auto bytes = counting(0x1000);
    HexView view;
    view.resize(700, 200);
    view.setBytes(nullptr, ByteView(bytes.data(), bytes.size()));
    view.show();
    // 0x800 is row 128 of 256, far below the first screen, so the view has to scroll before the
    // row can be among the visible ones.
    view.select(0x800, 4);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(iface, nullptr);
    QAccessibleTextInterface* text = iface->textInterface();
    ASSERT_NE(text, nullptr);
    const QString all = text->text(0, text->characterCount());
    const QStringList rows = all.split(QLatin1Char('\n'));
    // Equal counts also mean that the text has no line break after its last row, which would split
    // off an extra empty string.
    ASSERT_EQ(rows.size(), view.rowsOnScreen());
    EXPECT_EQ(rows.first(), view.rowText(view.firstRow()));
    // The cursor's row is where the reader's caret is.
    EXPECT_TRUE(all.mid(text->cursorPosition()).startsWith(QStringLiteral("00000800  00 01 02 03")));
}

TEST_F(HexViewTest, StatusInspectorAndRegionsFollowTheCursor)
{
    Tfrm_HEX* w = open(twoSections());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("十六进制视图"));
    EXPECT_EQ(w->HexView1->cursor(), 0u);
    w->showRange(0x610, 10);
    EXPECT_EQ(w->HexView1->selectionStart(), 0x610u);
    EXPECT_EQ(w->HexView1->selectionLength(), 10u);
    // 0x610 is 0x10 into .data, which gives RVA 0x3010, and adding the image base 0x400000 gives
    // the VA. The inspector reads the first selected byte, the H of the text, as 72.
    EXPECT_EQ(w->Label_Status->text(),
              QStringLiteral("偏移 00000610  RVA 00003010  VA 00403010  节 .data  区域 节 .data (#1)  选中 10 字节"));
    EXPECT_TRUE(w->Memo_Inspector->toPlainText().contains(QStringLiteral("uint8         72")));
    EXPECT_EQ(w->TreeView_Regions->currentIndex().data().toString(), QStringLiteral("节 .data (#1)"));
    // A range that is not in the file is said in the status line.
    w->showRange(0x7F0, 0x20);
    // The range would end at 0x810, past the end at 0x800. It is refused as a whole even though
    // its first 16 bytes exist, and the earlier selection stays.
    EXPECT_TRUE(w->Label_Status->text().endsWith(QStringLiteral("范围 000007F0，长 32 字节，不在文件中")));
    EXPECT_EQ(w->HexView1->selectionStart(), 0x610u);
    // The refusal is shown in the window's own label and doesn't go through the message sink.
    EXPECT_TRUE(sink.entries.empty());
}

TEST_F(HexViewTest, GotoByOffsetRvaAndVa)
{
    Tfrm_HEX* w = open(twoSections());
    struct Row {
        const char* name;
        // Index in ComboBox_GotoKind: 0 is a file offset, 1 an RVA, 2 a VA. The order of the box's
        // items must match.
        int kind;
        const char* text;
        bool moves;
        // Read only when moves is true; the refused rows leave it 0.
        std::uint64_t offset;
        const char* said;
    };
    // Offset 800 equals the file size, so it is the first one outside. RVA 1010 becomes 0x1010 -
    // 0x1000 + 0x400 = 0x410, and RVA 3C, below the 0x400 bytes of headers, maps to itself. VA
    // 403000 loses the image base first, then RVA 0x3000 gives 0x600.
    const Row rows[] = {
        {"file offset", 0, "612", true, 0x612, "文件偏移 00000612"},
        {"file offset past the end", 0, "800", false, 0, "偏移超出文件大小"},
        {"RVA in .text's raw data", 1, "1010", true, 0x410, "文件偏移 00000410"},
        {"RVA in the headers", 1, "3C", true, 0x3C, "文件偏移 0000003C"},
        {"RVA in a virtual-only tail", 1, "1800", false, 0, "该 RVA 没有文件偏移（不在文件中）"},
        {"VA", 2, "403000", true, 0x600, "文件偏移 00000600"},
        {"VA below ImageBase", 2, "3FFFFF", false, 0, "VA 不在映像中（低于 ImageBase 或超出 4 GiB）"},
        {"not hex", 0, "xyz", false, 0, "不是十六进制数"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Puts the cursor at an offset no row expects, so a refused jump shows as a cursor still
        // at 0x20 and nothing carries over from the row before.
        w->showRange(0x20, 1);
        w->ComboBox_GotoKind->setCurrentIndex(r.kind);
        w->Edit_Goto->setText(QString::fromLatin1(r.text));
        EXPECT_EQ(w->gotoTyped(), r.moves);
        EXPECT_EQ(w->HexView1->cursor(), r.moves ? r.offset : 0x20u);
        EXPECT_EQ(w->Label_Goto->text(), QString::fromUtf8(r.said));
    }
    // Back and forward through the places visited.
    w->showRange(0x100, 1);
    w->ComboBox_GotoKind->setCurrentIndex(0);
    w->Edit_Goto->setText(QStringLiteral("612"));
    ASSERT_TRUE(w->gotoTyped());
    // showRange records a place as gotoTyped does, so going back from 0x612 lands on 0x100.
    w->back();
    EXPECT_EQ(w->HexView1->cursor(), 0x100u);
    w->forward();
    EXPECT_EQ(w->HexView1->cursor(), 0x612u);
    // At the newest place there is nowhere further to go, and the cursor stays.
    w->forward();
    EXPECT_EQ(w->HexView1->cursor(), 0x612u);
}

TEST_F(HexViewTest, FindCountsAndSteps)
{
    PeBuilder b = twoSections();
    // The last match takes 0x7FB to 0x7FF and ends flush with the file, which catches a search
    // that stops one byte early.
    b.text(0x650, "Hello").text(0x7FB, "hello");
    Tfrm_HEX* w = open(b);
    // Item 1 searches for text, item 0 for hex bytes.
    w->ComboBox_FindKind->setCurrentIndex(1);
    w->Edit_Find->setText(QStringLiteral("hello"));
    w->CheckBox_IgnoreCase->setChecked(true);
    w->findNext();
    // Results are read only after the search has finished; without the wait the label and the
    // cursor could still be those of the step before.
    w->waitForSearch();
    EXPECT_EQ(w->HexView1->selectionStart(), 0x610u);
    EXPECT_EQ(w->HexView1->selectionLength(), 5u);
    EXPECT_EQ(w->Label_Find->text(), QStringLiteral("共 3 处，位于 00000610"));
    w->findNext();
    w->waitForSearch();
    EXPECT_EQ(w->HexView1->cursor(), 0x650u);
    w->findNext();
    w->waitForSearch();
    EXPECT_EQ(w->HexView1->cursor(), 0x7FBu);
    w->findNext();
    w->waitForSearch();
    // The search doesn't wrap in this window: past the last match the total is still given and the
    // cursor stays at 0x7FB. That is why the step backwards that follows finds 0x650.
    EXPECT_EQ(w->Label_Find->text(), QStringLiteral("共 3 处，此方向没有更多匹配"));
    w->findNext(true);
    w->waitForSearch();
    EXPECT_EQ(w->HexView1->cursor(), 0x650u);

    w->ComboBox_FindKind->setCurrentIndex(0);
    // The pair of question marks stands for a byte of any value.
    w->Edit_Find->setText(QStringLiteral("4D 5A ?? 00"));
    w->showRange(0, 1);
    w->findNext(true);
    w->waitForSearch();
    EXPECT_TRUE(w->Label_Find->text().startsWith(QStringLiteral("共 ")));
    w->Edit_Find->setText(QStringLiteral("4D 5"));
    w->findNext();
    // Half a byte at the end is rejected before a search starts, so the message is there at once
    // and no wait is needed.
    EXPECT_TRUE(w->Label_Find->text().startsWith(QStringLiteral("十六进制")));
    EXPECT_TRUE(sink.entries.empty());
}

TEST_F(HexViewTest, CopiesTheSelectionInEachForm)
{
    PeBuilder b = twoSections();
    Tfrm_HEX* w = open(b);
    w->showRange(0, 3);
    // The first three bytes of the image in each form. Three bytes make exactly four Base64
    // characters, so no padding appears.
    const std::pair<const char*, QString> forms[] = {
        {"复制（十六进制）", QStringLiteral("4D 5A 90")},
        {"复制为 C 数组", QStringLiteral("unsigned char data[3] = {\n    0x4D, 0x5A, 0x90\n};")},
        {"复制为 Python bytes", QStringLiteral("b\"\\x4d\\x5a\\x90\"")},
        {"复制为 Base64", QStringLiteral("TVqQ")},
    };
    for (const auto& [item, text] : forms) {
        SCOPED_TRACE(item);
        // Raises the signal a right click would. The handler has to return with the menu still
        // open; one that blocked until the menu closed would never reach the lines below.
        w->HexView1->customContextMenuRequested(QPoint(10, 10));
        QMenu* menu = nullptr;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(t); m && m->isVisible())
                menu = m;
        ASSERT_NE(menu, nullptr);
        // If no item has this text nothing is triggered, and the clipboard check fails on what the
        // previous form left there.
        for (QAction* a : menu->actions())
            if (a->text() == QString::fromUtf8(item))
                a->trigger();
        // Closed so that the next round finds only its own menu visible.
        menu->close();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    }
}

TEST_F(HexViewTest, SavingRefusesTheOpenedFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.exe"));
    {
        // The block ends the life of f, which flushes and closes the file before the main window
        // opens it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const auto bytes = twoSections().build();
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    TFrm_main main(sink);
    main.openPath(path);
    ASSERT_TRUE(viewRequests()->showBytes(0x600, 4));
    ASSERT_EQ(windowsOf<Tfrm_HEX>().size(), 1);
    Tfrm_HEX* w = windowsOf<Tfrm_HEX>().first();
    // Drops whatever opening reported, so the check below sees only messages from saving.
    sink.clear();
    const QString other = dir.filePath(QStringLiteral("sel.bin"));
    for (const QString& chosen : {path, other}) {
        // Stands in for the file dialog and answers at once. The path is captured by value because
        // the function stays in the window after this round.
        w->runSaveDialog = [chosen](QFileDialog&) { return std::optional<QString>(chosen); };
        w->HexView1->customContextMenuRequested(QPoint(10, 10));
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(t); m && m->isVisible()) {
                for (QAction* a : m->actions())
                    if (a->text() == QStringLiteral("选区另存为…"))
                        a->trigger();
                m->close();
            }
    }
    // One message for two saves: the opened file was refused and the other was written without a
    // word.
    EXPECT_EQ(sink.messages(), (std::vector<std::string>{"不能保存到已打开的文件"}));
    QFile saved(other);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Offsets 0x600 to 0x603 come before the text at 0x610 and are zero.
    EXPECT_EQ(saved.readAll(), QByteArray::fromHex("00000000"));
    QFile original(path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // A save that had gone through would have left four bytes here.
    EXPECT_EQ(original.size(), 0x800);
}

TEST_F(HexViewTest, OneWindowPerLoadAndTheWayBackToTheStructures)
{
    QTemporaryDir dir;
    // Returns the path after f has been destroyed, so the caller can open a complete file.
    auto write = [&](const QString& name, const std::vector<std::uint8_t>& bytes) {
        const QString p = dir.filePath(name);
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return p;
    };
    TFrm_main main(sink);
    main.show();
    EXPECT_FALSE(viewRequests()->showBytes(0, 1)); // nothing loaded yet
    main.openPath(write(QStringLiteral("a.exe"), twoSections().build()));
    ASSERT_TRUE(viewRequests()->showBytes(0x400, 0x10));
    ASSERT_TRUE(viewRequests()->showBytes(0x610, 4));
    // The second request moves the window that is already open instead of adding another.
    ASSERT_EQ(windowsOf<Tfrm_HEX>().size(), 1);
    Tfrm_HEX* first = windowsOf<Tfrm_HEX>().first();
    EXPECT_EQ(first->HexView1->selectionStart(), 0x610u);

    // The section under the cursor opens the section table with its row chosen.
    first->openStructure();
    ASSERT_EQ(windowsOf<TFrm_SECTION>().size(), 1);
    // Offset 0x610 lies in .data, the second section, hence row 1 counted from zero.
    EXPECT_EQ(windowsOf<TFrm_SECTION>().first()->ListView1->currentIndex().row(), 1);

    // Ctrl+H in the main window: the hex view of the file loaded now, at 0.
    main.openPath(write(QStringLiteral("b.exe"), readTestData("hello64.dll")));
    // The shortcut is only matched in the active window, and a hex window was opened since.
    QApplication::setActiveWindow(&main);
    QTest::keyClick(&main, Qt::Key_H, Qt::ControlModifier);
    ASSERT_EQ(windowsOf<Tfrm_HEX>().size(), 2);
    for (Tfrm_HEX* w : windowsOf<Tfrm_HEX>())
        if (w != first)
            EXPECT_EQ(w->HexView1->cursor(), 0u);
    // The first window still holds the bytes of a.exe after the main window has moved on to
    // another file.
    EXPECT_EQ(first->HexView1->bytes().size(), 0x800u);
}

} // namespace
} // namespace vellumark::test
