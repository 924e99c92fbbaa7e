// The section table view and the section characteristics dialog.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QColor>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTreeView>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/TestData.h"
#include "tests/support/UiTest.h"
#include "views/sections/Unit_frm_SECTION.h"
#include "views/sections/Unit_frm_Section_Chara.h"

namespace vellumark::test {
namespace {

using Row = std::vector<QString>;

// Shared by the tests of both windows: it opens the section table on mem, picks rows in it and
// reads back either the table's cells or the dialog's check marks.
class SectionViews : public UiTest {
protected:
    TFrm_SECTION* openView()
    {
        auto* view = new TFrm_SECTION(mem, sink);
        view->show();
        return view;
    }

    // Reports a missing list as a failure but still returns null, so rows() can test for it and
    // give an empty result.
    static QTreeView* list(QWidget* view)
    {
        auto* l = view->findChild<QTreeView*>(QStringLiteral("ListView1"));
        EXPECT_NE(l, nullptr);
        return l;
    }

    // Collects the displayed text, row by row and in the model's column order, so one comparison
    // covers formatting, order and row count.
    static std::vector<Row> rows(QWidget* view)
    {
        std::vector<Row> out;
        QTreeView* l = list(view);
        for (int i = 0; l && i < l->model()->rowCount(); ++i) {
            Row r;
            for (int c = 0; c < l->model()->columnCount(); ++c)
                r.push_back(l->model()->index(i, c).data().toString());
            out.push_back(r);
        }
        return out;
    }

    // The action behind the menu item, so tests can trigger it without popping up a menu.
    static QAction* menuItem(QWidget* view)
    {
        auto* a = view->findChild<QAction*>(QStringLiteral("attribute1"));
        EXPECT_NE(a, nullptr);
        return a;
    }

    // Setting the current index also selects the row, which the menu item and Ctrl+C depend on.
    static void selectRow(QWidget* view, int row) { list(view)->setCurrentIndex(list(view)->model()->index(row, 0)); }

    // Goes from the top down, so the result is in rising order and expected lists must be written
    // that way.
    static std::vector<int> checkedRows(QWidget* dialog)
    {
        std::vector<int> out;
        auto* box = dialog->findChild<QListWidget*>(QStringLiteral("CheckListBox1"));
        EXPECT_NE(box, nullptr);
        for (int i = 0; box && i < box->count(); ++i)
            if (box->item(i)->checkState() == Qt::Checked)
                out.push_back(i);
        return out;
    }

    // Writes the four header fields the builder leaves zero.
    static void relocsAndLines(PeBuilder& b, int section, std::uint32_t relocPtr, std::uint32_t linePtr,
                               std::uint16_t relocCount, std::uint16_t lineCount)
    {
        // A section header is 40 bytes, so section 3 begins 120 bytes into the table. The four
        // fields sit at +24, +28, +32 and +34, the last two being 16 bits wide.
        const std::uint32_t at = b.sectionTableOffset() + 40 * static_cast<std::uint32_t>(section);
        b.u32(at + 24, relocPtr).u32(at + 28, linePtr).u16(at + 32, relocCount).u16(at + 34, lineCount);
    }
};

// --- Section characteristics dialog ---

TEST_F(SectionViews, CharacteristicsMarkFlagRowsAndOneAlignmentRow)
{
    // dd is the raw characteristics value; rows are the list rows that must end up checked, in
    // rising order.
    struct Case {
        const char* name;
        std::uint32_t dd;
        std::vector<int> rows;
    };
    // Bits 0 to 19 map to rows 1 to 20, and bits 24 to 31 to rows 35 to 42. Bits 20 to 23 are one
    // number n, shown in row 20 + n. So 0x60500020 gives bit 5 as row 6, n = 5 as row 25, and bits
    // 29 and 30 as rows 40 and 41. Row 0 belongs to no bit.
    const Case cases[] = {
        {"nothing set, row 0 included", 0x00000000, {}},
        {"code, execute, read", 0x60000020, {6, 40, 41}},
        {"initialised data, read, write", 0xC0000040, {7, 41, 42}},
        {"16-byte alignment among flags", 0x60500020, {6, 25, 40, 41}},
        {"4-byte alignment is one value, not two bits", 0x00300000, {23}},
        {"1-byte alignment, lowest value", 0x00100000, {21}},
        {"8192-byte alignment, highest value", 0x00E00000, {34}},
        {"alignment field 15 has no row", 0x00F00000, {}},
        {"bit 19 and bit 24 border the field", 0x01080000, {20, 35}},
        {"every bit", 0xFFFFFFFF, {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                   15, 16, 17, 18, 19, 20, 35, 36, 37, 38, 39, 40, 41, 42}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The mapping is checked on its own first and then through the dialog, so a failure shows
        // which of the two is wrong.
        EXPECT_EQ(sectionCharaRows(c.dd), c.rows);

        auto* dialog = new TFrm_Section_Chara(sink);
        // Has to be set before show, as the marks are compared right after it.
        dialog->dd = c.dd;
        dialog->show();
        EXPECT_EQ(checkedRows(dialog), c.rows);
        dialog->close();
    }
    EXPECT_TRUE(sink.entries.empty());
}

TEST_F(SectionViews, CharacteristicsDialogListsTheFortyThreeCaptionsUnchecked)
{
    // The position in this array is the row number that the mapping returns. The repeated reserved
    // captions therefore count: dropping one would shift every row after it.
    const QString expected[] = {
        QStringLiteral(" Reserved <保留>"),
        QStringLiteral(" Reserved <保留>"),
        QStringLiteral(" Reserved <保留>"),
        QStringLiteral(" Reserved <保留>"),
        QStringLiteral(" IMAGE_SCN_TYPE_NO_PAD  <该部分不应填充到下一个边界>"),
        QStringLiteral(" Reserved <保留>"),
        QStringLiteral(" IMAGE_SCN_CNT_CODE  <该部分包含可执行代码>"),
        QStringLiteral(" IMAGE_SCN_CNT_INITIALIZED_DATA  <该部分包含初始化数据>"),
        QStringLiteral(" IMAGE_SCN_CNT_UNINITIALIZED_DATA  <该部分包含单硝化数据>"),
        QStringLiteral(" IMAGE_SCN_LNK_OTHER  <保留>"),
        QStringLiteral(" IMAGE_SCN_LNK_INFO  <该部分包含评论或其他信息> "),
        QStringLiteral(" Reserved  <保留>"),
        QStringLiteral(" IMAGE_SCN_LNK_REMOVE  <该部分不会成为图像的一部分>"),
        QStringLiteral(" IMAGE_SCN_LNK_COMDAT  <该部分包含 COMDAT 数据> "),
        QStringLiteral(" Reserved  <保留>"),
        QStringLiteral(" IMAGE_SCN_NO_DEFER_SPEC_EXC  <重置此部分 TLB 条目中的投机性异常处理位>"),
        QStringLiteral(" IMAGE_SCN_GPREL  <该部分包含通过全球指点引用的数据>"),
        QStringLiteral(" Reserved  <保留>"),
        QStringLiteral(" IMAGE_SCN_MEM_PURGEABLE  <保留>"),
        QStringLiteral(" IMAGE_SCN_MEM_LOCKED  <保留>"),
        QStringLiteral(" IMAGE_SCN_MEM_PRELOAD  <保留>"),
        QStringLiteral(" IMAGE_SCN_ALIGN_1BYTES  <1字节对齐>"),
        QStringLiteral(" IMAGE_SCN_ALIGN_2BYTES  <2字节对齐>"),
        QStringLiteral(" IMAGE_SCN_ALIGN_4BYTES  <4字节对齐>"),
        QStringLiteral(" IMAGE_SCN_ALIGN_8BYTES  <8字节对齐>"),
        QStringLiteral(" IMAGE_SCN_ALIGN_16BYTES  <16字节对齐>"),
        QStringLiteral(" IMAGE_SCN_ALIGN_32BYTES  <32字节对齐>"),
        QStringLiteral(" IMAGE_SCN_ALIGN_64BYTES  <64字节对齐>"),
        QStringLiteral(" IMAGE_SCN_ALIGN_128BYTES  <128字节对齐>"),
        QStringLiteral(" IMAGE_SCN_ALIGN_256BYTES  <256字节对齐>"),
        QStringLiteral(" IMAGE_SCN_ALIGN_512BYTES  <512字节对齐>"),
        QStringLiteral(" IMAGE_SCN_ALIGN_1024BYTES  <1024字节对齐>"),
        QStringLiteral(" IMAGE_SCN_ALIGN_2048BYTES  <2048字节对齐>"),
        QStringLiteral(" IMAGE_SCN_ALIGN_4096BYTES  <4096字节对齐>"),
        QStringLiteral(" IMAGE_SCN_ALIGN_8192BYTES  <8192字节对齐>"),
        QStringLiteral(" IMAGE_SCN_LNK_NRELOC_OVFL  <节包含扩展的重定位>"),
        QStringLiteral(" IMAGE_SCN_MEM_DISCARDABLE  <该部分可根据需要丢弃>"),
        QStringLiteral(" IMAGE_SCN_MEM_NOT_CACHED  <该部分无法缓存>"),
        QStringLiteral(" IMAGE_SCN_MEM_NOT_PAGED  <该部分无法进行寻呼>"),
        QStringLiteral(" IMAGE_SCN_MEM_SHARED  <该部分可以在内存中共享>"),
        QStringLiteral(" IMAGE_SCN_MEM_EXECUTE  <该部分可以作为代码执行>"),
        QStringLiteral(" IMAGE_SCN_MEM_READ  <该部分可以读取>"),
        QStringLiteral(" IMAGE_SCN_MEM_WRITE  <该部分可以写入>"),
    };
    auto* dialog = new TFrm_Section_Chara(sink);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("块属性"));
    auto* box = dialog->findChild<QListWidget*>(QStringLiteral("CheckListBox1"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->accessibleName(), QStringLiteral("块属性标志"));
    // Stops the test on a wrong count, because the loop below uses the same index for the list and
    // for the array.
    ASSERT_EQ(box->count(), 43);
    for (int i = 0; i < 43; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(box->item(i)->text(), expected[i]);
        // The rows keep their checkable flag although the user can't change them; the panel around
        // the list is what blocks input.
        EXPECT_TRUE(box->item(i)->flags() & Qt::ItemIsUserCheckable);
        // Checked before show, so this is the state the constructor leaves, with no value decoded
        // yet.
        EXPECT_EQ(box->item(i)->checkState(), Qt::Unchecked);
    }
    dialog->show();
    dialog->close();
}

TEST_F(SectionViews, CharacteristicsCannotBeToggledByMouseOrKeyboard)
{
    auto* dialog = new TFrm_Section_Chara(sink);
    dialog->dd = 0x60000020;
    dialog->show();
    auto* panel = dialog->findChild<QFrame*>(QStringLiteral("Panel1"));
    ASSERT_NE(panel, nullptr);
    // Disabling a parent disables its children in Qt, so the list inside takes no mouse or key
    // input.
    EXPECT_FALSE(panel->isEnabled());
    auto* box = dialog->findChild<QListWidget*>(QStringLiteral("CheckListBox1"));
    ASSERT_NE(box, nullptr);
    // Row 6 is checked, row 7 is not; in an enabled list each of these would toggle the row.
    const std::function<void(int)> attempts[] = {
        [&](int row) {
            // The point is 6 pixels from the row's left edge, over the check box; a click on the
            // caption would not toggle a row even in an enabled list.
            const QRect r = box->visualItemRect(box->item(row));
            QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 6, r.center().y()));
        },
        [&](int row) {
            // Space acts on the current row, so the row is made current by code first.
            box->setCurrentRow(row);
            QTest::keyClick(box, Qt::Key_Space);
        },
    };
    for (const auto& attempt : attempts)
        for (int row : {6, 7}) {
            attempt(row);
            EXPECT_EQ(checkedRows(dialog), (std::vector<int>{6, 40, 41})) << "row " << row;
        }
}

// --- Section table view ---

TEST_F(SectionViews, ListHasTheTenColumnsInDisplayOrder)
{
    auto* view = openView();
    EXPECT_EQ(view->windowTitle(), QStringLiteral("节表信息"));
    QTreeView* l = list(view);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->accessibleName(), QStringLiteral("节表"));
    // The display order is not the order in the header. There VirtualSize comes before
    // VirtualAddress, SizeOfRawData before PointerToRawData, and Characteristics last.
    const QString expected[] = {
        QStringLiteral("BYTE Name"),           QStringLiteral("VirtualAddress"),
        QStringLiteral("VirtualSize"),         QStringLiteral("PointerToRawData"),
        QStringLiteral("SizeOfRawData"),       QStringLiteral("Characteristics"),
        QStringLiteral("PointerToRelocations"), QStringLiteral("PointerToLinenumbers"),
        QStringLiteral("NumberOfRelocations"), QStringLiteral("NumberOflinenumbers"),
    };
    // The count is settled before the loop asks for ten captions.
    ASSERT_EQ(l->model()->columnCount(), 10);
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(l->model()->headerData(c, Qt::Horizontal).toString(), expected[c]) << c;
    auto* hint = view->findChild<QLabel*>(QStringLiteral("Label1"));
    ASSERT_NE(hint, nullptr);
    // The leading blanks are part of the expected text, and the drawing test below relies on them.
    EXPECT_EQ(hint->text(), QStringLiteral("   鼠标右键查看属性"));
}

// Checked on the drawn pixels: the program's style sheet colours every
// widget, so a colour that only reaches the palette never shows.
TEST_F(SectionViews, HintIsDrawnBoldAndRed)
{
    // Without a style sheet the test would pass for a colour set on the palette alone and so prove
    // nothing.
    ASSERT_FALSE(qApp->styleSheet().isEmpty()) << "windows are tested under the program's style";
    auto* view = openView();
    auto* hint = view->findChild<QLabel*>(QStringLiteral("Label1"));
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->font().bold());

    // grab draws the label into an image, so the style sheet takes part as it does on screen.
    const QImage image = hint->grab().toImage();
    // The three leading blanks leave the left edge to the background.
    const QColor background = image.pixelColor(0, image.height() / 2);
    int red = 0;
    int notRed = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The sum of the differences in the three channels. Pixels closer than 60 to the
            // background are faint edges of the glyphs and are skipped as undecidable.
            const int distance = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                                 + std::abs(c.blue() - background.blue());
            if (distance < 60)
                continue;
            // Red blended into the light background keeps a high red component;
            // dark text pulls all three down together.
            if (c.red() >= 200 && c.green() <= 100 && c.blue() <= 100)
                ++red;
            else if (c.red() < 200)
                ++notRed;
        }
    // Needs a fair number of fully red pixels, so a label drawn without its text does not pass for
    // lack of dark ones.
    EXPECT_GT(red, 50);
    EXPECT_EQ(notRed, 0);
}

TEST_F(SectionViews, ListsEachSectionHeaderWithAllTenFields)
{
    // The optional header differs in length between the two kinds, so the table begins at a
    // different offset in each.
    for (auto kind : {PeBuilder::Kind::PE32, PeBuilder::Kind::PE32Plus}) {
        SCOPED_TRACE(kind == PeBuilder::Kind::PE32 ? "PE32" : "PE32+");
        PeBuilder b(kind);
        b.section(".data", 0x1000, 0x234, 0x400, 0x200, 0xC0000040);
        // Comes after the section call, since it writes into the header that call describes.
        relocsAndLines(b, 0, 0xA00, 0xB00, 1, 2);
        // Eight characters fill the name field, leaving no room for a closing zero; reading must
        // stop at the field's end.
        b.section(".textbss", 0x2000, 0x10000, 0, 0, 0xE00000A0);
        // A byte above 0x7F must show as the one character of that code, not as a broken UTF-8
        // sequence.
        b.section("caf\xE9", 0x12000, 0x10, 0x600, 0x200, 0x40000040);
        // Bytes after the first zero are not part of the name.
        b.section(std::string(".a\0junk!", 8), 0x13000, 0x8, 0x800, 0x200, 0x42000040);
        // The largest values the fields hold, with the top bit set, so a signed conversion on the
        // way to the list would show.
        relocsAndLines(b, 3, 0xFFFFFFFF, 0x80000000, 0xFFFF, 0xABCD);
        load(b);
        // Drops what loading reported, so that the check below covers the view alone.
        sink.clear();

        auto* view = openView();
        // 32-bit fields show as 8 hex digits and the two 16-bit counts as 4, zeros included.
        // Sections without the extra call keep zeros there.
        const std::vector<Row> expected = {
            {".data", "00001000", "00000234", "00000400", "00000200", "C0000040", "00000A00", "00000B00", "0001", "0002"},
            {".textbss", "00002000", "00010000", "00000000", "00000000", "E00000A0", "00000000", "00000000", "0000", "0000"},
            {QStringLiteral("caf\u00E9"), "00012000", "00000010", "00000600", "00000200", "40000040", "00000000", "00000000", "0000", "0000"},
            {".a", "00013000", "00000008", "00000800", "00000200", "42000040", "FFFFFFFF", "80000000", "FFFF", "ABCD"},
        };
        EXPECT_EQ(rows(view), expected);
        EXPECT_TRUE(sink.entries.empty());
        view->close();
    }
}

TEST_F(SectionViews, ListStopsAtTheLastHeaderInsideTheBuffer)
{
    // The table starts at 0x80 + 248 = 0x178; each header is 40 bytes.
    struct Case {
        const char* name;
        std::uint16_t numberOfSections;
        std::uint32_t bufferSize;
        int rows;
    };
    // 0x178 is 376, so three headers end at byte 496. A buffer of 495 bytes cuts the third, and a
    // header that is not whole is not listed.
    const Case cases[] = {
        {"no sections", 0, 0x400, 0},
        {"three headers fit exactly", 3, 0x178 + 120, 3},
        {"third header one byte short", 3, 0x178 + 119, 2},
        // (0x400 - 0x178) / 40 = 16 whole headers before the end.
        {"count far beyond the buffer", 0xFFFF, 0x400, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeBuilder b;
        b.section(".text", 0x1000, 0x100, 0, 0).section(".data", 0x2000, 0x100, 0, 0).section(".rsrc", 0x3000, 0x100, 0, 0);
        // The count in the header is set apart from the three sections added above, so it can
        // claim fewer or more. Resizing then decides how many headers the buffer can hold.
        b.numberOfSections(c.numberOfSections).resize(c.bufferSize);
        load(b);
        sink.clear();

        auto* view = openView();
        // With the count of 0xFFFF, 648 bytes are left after 0x178, which gives 16 headers and 8
        // spare bytes. Rows past the third come from whatever bytes follow.
        EXPECT_EQ(list(view)->model()->rowCount(), c.rows);
        EXPECT_TRUE(sink.entries.empty());
        view->close();
    }
}

TEST_F(SectionViews, UnknownMagicShowsOneMessageAndAnEmptyList)
{
    PeBuilder b;
    // The section is well formed, so the empty list is due to the unknown magic alone.
    b.section(".text", 0x1000, 0x100, 0x400, 0x200).magic(0x107);
    load(b);
    sink.clear();

    auto* view = openView();
    EXPECT_EQ(list(view)->model()->rowCount(), 0);
    // Compares the whole record, so a second message or one of another kind fails as well.
    EXPECT_EQ(sink.entries, (std::vector<RecordingSink::Entry>{{RecordingSink::Kind::Message, "不支持的系统"}}));
}

TEST_F(SectionViews, MenuItemWithoutASelectedRowOpensNothing)
{
    struct Case {
        const char* name;
        int sections;
    };
    // The two ways to have no selected row. The second also shows that opening the view does not
    // select one by itself.
    for (const Case& c : {Case{"empty list", 0}, Case{"rows but none selected", 2}}) {
        SCOPED_TRACE(c.name);
        PeBuilder b;
        // Builds names .s0 and .s1 at 0x1000 and 0x2000, with no raw data, as only the number of
        // rows matters.
        for (int i = 0; i < c.sections; ++i)
            b.section(".s" + std::to_string(i), 0x1000 * static_cast<std::uint32_t>(i + 1), 0x100, 0, 0);
        load(b);
        auto* view = openView();
        ASSERT_EQ(list(view)->model()->rowCount(), c.sections);
        // Triggers the action directly, so the handler itself has to cope with having no row.
        menuItem(view)->trigger();
        EXPECT_TRUE(windowsOf<TFrm_Section_Chara>().isEmpty());
        view->close();
    }
    // Having nothing to open is silent, with no message either.
    EXPECT_TRUE(sink.entries.empty());
}

TEST_F(SectionViews, MenuItemOpensANewDialogEachTimeWithTheRowsValue)
{
    PeBuilder b;
    b.section(".text", 0x1000, 0x100, 0x400, 0x200, 0x60000020);
    b.section(".data", 0x2000, 0x100, 0x600, 0x200, 0xC0000040);
    load(b);
    auto* view = openView();

    selectRow(view, 1);
    menuItem(view)->trigger();
    // Triggered twice on the same row on purpose: the dialog already open must not be reused or
    // brought forward.
    menuItem(view)->trigger();
    auto dialogs = windowsOf<TFrm_Section_Chara>();
    ASSERT_EQ(dialogs.size(), 2);
    EXPECT_NE(dialogs[0], dialogs[1]);
    for (TFrm_Section_Chara* d : dialogs) {
        // The full unsigned value, not a negative number.
        EXPECT_EQ(d->dd, 0xC0000040u);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("块属性"));
        EXPECT_EQ(checkedRows(d), (std::vector<int>{7, 41, 42}));
    }

    // The dialogs already open keep their value; a new selection only affects the next one.
    selectRow(view, 0);
    menuItem(view)->trigger();
    dialogs = windowsOf<TFrm_Section_Chara>();
    ASSERT_EQ(dialogs.size(), 3);
    int codeDialogs = 0;
    // Counts by value instead of looking at a fixed position, so the test doesn't depend on the
    // order in which windows are found.
    for (TFrm_Section_Chara* d : dialogs)
        codeDialogs += d->dd == 0x60000020u ? 1 : 0;
    EXPECT_EQ(codeDialogs, 1);

    // The dialogs belong to no window: closing the view leaves them open.
    view->close();
    // Carries out pending deletions now. If the dialogs were children of the view, they would go
    // with it here and the count below would drop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(windowsOf<TFrm_Section_Chara>().size(), 3);
    EXPECT_TRUE(sink.entries.empty());
}

TEST_F(SectionViews, RightClickSelectsTheRowUnderThePointerAndPopsTheMenu)
{
    PeBuilder b;
    b.section(".text", 0x1000, 0x100, 0x400, 0x200, 0x60000020);
    b.section(".data", 0x2000, 0x100, 0x600, 0x200, 0xC0000040);
    b.section(".rdata", 0x3000, 0x100, 0x800, 0x200, 0x40000040);
    load(b);
    auto* view = openView();
    QMenu* popped = nullptr;
    int pops = 0;
    // Replaces the real pop-up, which would wait for the user's choice, and keeps the menu's
    // address so its items can be examined afterwards.
    view->popupMenu = [&](QMenu& menu, const QPoint&) {
        popped = &menu;
        ++pops;
    };
    QTreeView* l = list(view);

    // Sends the context menu event to the viewport, where positions of rows are measured; the
    // global position is worked out from the same point.
    auto rightClick = [&](const QPoint& pos) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, l->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(l->viewport(), &event);
    };
    // Nothing was selected before, so a selection of row 1 can only come from this click.
    rightClick(l->visualRect(l->model()->index(1, 0)).center());
    ASSERT_EQ(pops, 1);
    ASSERT_EQ(l->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(l->selectionModel()->selectedRows().first(), l->model()->index(1, 0));
    ASSERT_NE(popped, nullptr);
    // The row's own item first; the hex view's after a separator.
    ASSERT_EQ(popped->actions().size(), 3);
    EXPECT_EQ(popped->actions().first()->text(), QStringLiteral("attribute块属性"));
    EXPECT_EQ(popped->actions().last()->text(), QStringLiteral("在十六进制视图中显示"));

    // Below the last row: the menu still pops, the selection stays.
    const QRect last = l->visualRect(l->model()->index(2, 0));
    // 20 pixels below the last row there is no index under the pointer. The selection must stay on
    // row 1 instead of being cleared or moved to the nearest row.
    rightClick(QPoint(last.center().x(), last.bottom() + 20));
    EXPECT_EQ(pops, 2);
    ASSERT_EQ(l->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(l->selectionModel()->selectedRows().first(), l->model()->index(1, 0));

    // Works on the selection kept from the first click, so the dialog must show the value of row
    // 1.
    popped->actions().first()->trigger();
    const auto dialogs = windowsOf<TFrm_Section_Chara>();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs.first()->dd, 0xC0000040u);
}

TEST_F(SectionViews, KeyboardCopiesTheSelectedRowAndOpensTheMenu)
{
    PeBuilder b;
    b.section(".text", 0x1000, 0x100, 0x400, 0x200, 0x60000020);
    b.section(".data", 0x2000, 0x180, 0x600, 0x200, 0xC0000040);
    relocsAndLines(b, 1, 0x11, 0x22, 3, 4);
    load(b);
    auto* view = openView();
    QTreeView* l = list(view);
    // Starts at a point no row can be expected under, so the position check needs the hook to have
    // run.
    QPoint poppedAt(-1, -1);
    int pops = 0;
    view->popupMenu = [&](QMenu&, const QPoint& at) {
        poppedAt = at;
        ++pops;
    };
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A known text to recognise. The clipboard is shared by the whole program, so its earlier
    // content can't be relied on.
    clipboard->setText(QStringLiteral("untouched"));

    // No row selected: Ctrl+C leaves the clipboard alone.
    QTest::keyClick(l, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("untouched"));

    // The whole row, every column in display order, tab-separated.
    selectRow(view, 1);
    QTest::keyClick(l, Qt::Key_C, Qt::ControlModifier);
    // The copied text matches the cells as shown, hex digits and padding included, with no tab or
    // line end after the last one.
    EXPECT_EQ(clipboard->text(), QStringLiteral(".data\t00002000\t00000180\t00000600\t00000200\tC0000040"
                                                "\t00000011\t00000022\t0003\t0004"));

    // Shift+F10 pops the menu over the current row, as the menu key does.
    QTest::keyClick(l, Qt::Key_Up);
    // The Up key before this moved the current row from 1 to 0, so the menu must follow the
    // current row, not the one last copied.
    QTest::keyClick(l, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(pops, 1);
    // The hook gets a global position; it is mapped back to the viewport to find the row under it.
    // The column doesn't matter, so the index is taken back to column 0 before comparing.
    EXPECT_EQ(l->indexAt(l->viewport()->mapFromGlobal(poppedAt)).siblingAtColumn(0), l->model()->index(0, 0));
    ASSERT_EQ(l->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(l->selectionModel()->selectedRows().first(), l->model()->index(0, 0));
    // F10 alone is not the menu.
    QTest::keyClick(l, Qt::Key_F10);
    EXPECT_EQ(pops, 1);
    EXPECT_TRUE(sink.entries.empty());
}

// Loading replaces the buffer that the view was opened on, so the view has to hold its own copy of
// what it needs for the rows and for later dialogs.
TEST_F(SectionViews, ViewKeepsTheEarlierFileAndItsDialogsDecodeTheRow)
{
    PeBuilder first;
    first.section(".data", 0x1000, 0x100, 0x400, 0x200, 0xC0000040);
    load(first);
    auto* view = openView();

    PeBuilder second(PeBuilder::Kind::PE32Plus);
    // Differs from the first file in kind, number of sections, names and flags, so a reread of the
    // buffer could not go unnoticed.
    second.section(".text", 0x1000, 0x100, 0x400, 0x200, 0x60000020).section(".pdata", 0x2000, 0x10, 0x600, 0x200);
    load(second);

    // The second file has two sections; one row means the list was not filled again.
    ASSERT_EQ(list(view)->model()->rowCount(), 1);
    EXPECT_EQ(list(view)->model()->index(0, 0).data().toString(), QStringLiteral(".data"));
    selectRow(view, 0);
    menuItem(view)->trigger();
    const auto dialogs = windowsOf<TFrm_Section_Chara>();
    ASSERT_EQ(dialogs.size(), 1);
    // The new file's first section has 0x60000020, so this value can only come from the row of the
    // earlier file.
    EXPECT_EQ(dialogs.first()->dd, 0xC0000040u);
}

// Reference values from python3-pefile (and objdump -h for names, sizes and offsets).
TEST_F(SectionViews, ListsTheSectionsOfRealBinaries)
{
    struct Case {
        const char* file;
        std::vector<Row> rows;
    };
    // Real linker output brings cases the built images lack: .eh_fram is a longer name cut to the
    // 8-byte field, and .bss has a virtual size but no raw data, so its pointer and size are zero.
    const Case cases[] = {
        {"hello32.exe",
         {
             {".text", "00001000", "000016B4", "00000400", "00001800", "60000060", "00000000", "00000000", "0000", "0000"},
             {".data", "00003000", "00000028", "00001C00", "00000200", "C0000040", "00000000", "00000000", "0000", "0000"},
             {".rdata", "00004000", "00000558", "00001E00", "00000600", "40000040", "00000000", "00000000", "0000", "0000"},
             {".eh_fram", "00005000", "000007E8", "00002400", "00000800", "40000040", "00000000", "00000000", "0000", "0000"},
             {".bss", "00006000", "000000C0", "00000000", "00000000", "C0000080", "00000000", "00000000", "0000", "0000"},
             {".edata", "00007000", "0000004E", "00002C00", "00000200", "40000040", "00000000", "00000000", "0000", "0000"},
             {".idata", "00008000", "000004D4", "00002E00", "00000600", "C0000040", "00000000", "00000000", "0000", "0000"},
             {".CRT", "00009000", "00000030", "00003400", "00000200", "C0000040", "00000000", "00000000", "0000", "0000"},
             {".tls", "0000A000", "00000008", "00003600", "00000200", "C0000040", "00000000", "00000000", "0000", "0000"},
             {".reloc", "0000B000", "0000024C", "00003800", "00000400", "42000040", "00000000", "00000000", "0000", "0000"},
         }},
        {"hello64.exe",
         {
             {".text", "00001000", "000017D8", "00000400", "00001800", "60000060", "00000000", "00000000", "0000", "0000"},
             {".data", "00003000", "000000A0", "00001C00", "00000200", "C0000040", "00000000", "00000000", "0000", "0000"},
             {".rdata", "00004000", "000008B0", "00001E00", "00000A00", "40000040", "00000000", "00000000", "0000", "0000"},
             {".pdata", "00005000", "00000228", "00002800", "00000400", "40000040", "00000000", "00000000", "0000", "0000"},
             {".xdata", "00006000", "00000194", "00002C00", "00000200", "40000040", "00000000", "00000000", "0000", "0000"},
             {".bss", "00007000", "000001A0", "00000000", "00000000", "C0000080", "00000000", "00000000", "0000", "0000"},
             {".edata", "00008000", "0000004E", "00002E00", "00000200", "40000040", "00000000", "00000000", "0000", "0000"},
             {".idata", "00009000", "000005C4", "00003000", "00000600", "C0000040", "00000000", "00000000", "0000", "0000"},
             {".CRT", "0000A000", "00000060", "00003600", "00000200", "C0000040", "00000000", "00000000", "0000", "0000"},
             {".tls", "0000B000", "00000010", "00003800", "00000200", "C0000040", "00000000", "00000000", "0000", "0000"},
             {".reloc", "0000C000", "00000080", "00003A00", "00000200", "42000040", "00000000", "00000000", "0000", "0000"},
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        mem.replace(readTestData(c.file));
        // A test file that can't be read stops here with its name, instead of failing later on an
        // empty list.
        ASSERT_GT(mem.size(), 0u) << c.file;

        auto* view = openView();
        const std::vector<Row> shown = rows(view);
        // The counts must agree before the loop, which uses one index for both lists.
        ASSERT_EQ(shown.size(), c.rows.size());
        // Compared row by row, so a failure names the section row instead of printing both whole
        // tables.
        for (std::size_t i = 0; i < shown.size(); ++i)
            EXPECT_EQ(shown[i], c.rows[i]) << "row " << i;
        EXPECT_TRUE(sink.entries.empty());
        view->close();
    }
}

} // namespace
} // namespace vellumark::test
