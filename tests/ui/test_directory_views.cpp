// The data directory view with its buttons, and the import and export views.
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/DirectoryImages.h"
#include "tests/support/TestData.h"
#include "tests/support/UiTest.h"
#include "views/directories/Unit_frm_BASERELOC.h"
#include "views/directories/Unit_frm_DIRCTORY.h"
#include "views/directories/Unit_frm_EXPORT.h"
#include "views/directories/Unit_frm_IMPORT.h"
#include "views/directories/Unit_frm_SECURITY.h"
#include "views/headers/Unit_frm_TimedateStamp.h"
#include "widgets/ListingView.h"

namespace vellumark::test {
namespace {

using Strings = std::vector<std::string>;
using K = PeBuilder::Kind;

// Finds the listing by object name, so one helper serves both the import and the export view.
// Without a Memo1 the test is marked failed and the list comes back empty; the check in the loop
// condition keeps the null pointer from being used.
QStringList memoLines(QWidget* view)
{
    auto* memo = view->findChild<ListingView*>(QStringLiteral("Memo1"));
    EXPECT_NE(memo, nullptr);
    QStringList out;
    for (int i = 0; memo && i < memo->lineCount(); ++i)
        out << memo->lineText(i);
    return out;
}

class DirectoryViews : public UiTest {
protected:
    // Builds the view on the fixture's shared mem and sink, so the test has to load its file
    // first. Messages raised while the view opens land in the same sink as later ones; tests that
    // check a click alone clear it in between.
    template <class View>
    View* open()
    {
        auto* v = new View(mem, sink);
        v->show();
        return v;
    }
};

TEST_F(DirectoryViews, FifteenRowsInTheirOrder)
{
    // Row names with the entry each shows: 13, 12 and 11 stand in that order, 15 has no row.
    const std::pair<const char*, int> rows[] = {
        {"EXPORT", 0},    {"IMPORT", 1},       {"RESOURCE", 2},     {"EXCEPTION", 3},     {"SECURITY", 4},
        {"BASERELOC", 5}, {"DEBUG", 6},        {"COPYRIGHT", 7},    {"GLOBALPTR", 8},     {"TLS", 9},
        {"LOAD_CONFIG", 10}, {"DELAY_IMPORT", 13}, {"IAT", 12}, {"BOUND_IMPORT", 11}, {"COM_DESCRIPTOR", 14},
    };
    // The directories start 96 bytes into the optional header in PE32 and 112 bytes in PE32+, so
    // both layouts are tried.
    for (K kind : {K::PE32, K::PE32Plus}) {
        SCOPED_TRACE(kind == K::PE32 ? "PE32" : "PE32+");
        PeBuilder b(kind);
        // Every entry gets its own address and size, so a row wired to the wrong entry shows up.
        // Entry 13, for example, holds 0xA000D and 0xBD.
        for (int i = 0; i < 16; ++i)
            b.directory(i, 0xA0000 + static_cast<std::uint32_t>(i), 0xB0 + static_cast<std::uint32_t>(i));
        load(b);
        auto* v = open<Tfrm_DIRCTORY>();
        for (const auto& [name, entry] : rows) {
            SCOPED_TRACE(name);
            // Two hex digits of the entry number complete the address: DELAY_IMPORT, entry 13,
            // must read 000A000D.
            EXPECT_EQ(editText(v, ("Edit_" + std::string(name)).c_str()),
                      QStringLiteral("000A00%1").arg(entry, 2, 16, QLatin1Char('0')).toUpper());
            EXPECT_EQ(editText(v, ("Edit_" + std::string(name) + "_SIZE").c_str()),
                      QStringLiteral("000000%1").arg(0xB0 + entry, 2, 16, QLatin1Char('0')).toUpper());
        }
        v->close();
    }
    EXPECT_TRUE(sink.entries.empty());
}

// Each row changes a fresh image, clicks one button and checks two results: the exact messages in
// order, and how many directory windows opened.
TEST_F(DirectoryViews, ButtonChecksAndTheirMessages)
{
    // .rdata holds RVA 0x1000..0x3000 at offset 0x400; the file ends at 0x2400.
    struct Row {
        const char* name;
        std::function<void(PeBuilder&)> change;
        // A pointer to member, so the table can name a button before any view exists; the loop
        // applies it to the view of that row.
        QPushButton* Tfrm_DIRCTORY::*button;
        Strings messages;
        int opened;
    };
    // An export directory or import descriptor at 0x1000 names an empty string at 0x1100.
    const auto dir = [](int i, std::uint32_t rva, std::uint32_t size) {
        // Offset 0x0C is the Name field in an export directory and in an import descriptor alike,
        // so one write serves both. The inner lambda captures by value because it runs after dir
        // has returned.
        return [=](PeBuilder& b) { b.directory(i, rva, size).u32(at(0x100C), 0x1100); };
    };
    // The section end is exclusive: RVA 0x3000 maps to nothing. The file size is inclusive: with
    // the file cut to 0x1400, RVA 0x2000 gives offset 0x400 + 0x1000 = 0x1400 and opens, while
    // 0x2001 gives 0x1401 and is refused. Imports open with Size 0, but relocations need both
    // address and Size. The certificate entry holds a file offset, not an RVA, so 0x800 needs no
    // section. In the last row the cut leaves the headers up to the PE32 directories and none of
    // the directories themselves.
    const Row rows[] = {
        {"export 0", dir(0, 0, 0x28), &Tfrm_DIRCTORY::Btn_EXPORT, {"没有导出信息"}, 0},
        {"export at the section's start", dir(0, 0x1000, 0x28), &Tfrm_DIRCTORY::Btn_EXPORT, {}, 1},
        {"export at the section's end", dir(0, 0x3000, 0x28), &Tfrm_DIRCTORY::Btn_EXPORT, {"物理地址超出范围"}, 0},
        {"export offset equal to the file size",
         [](PeBuilder& b) { b.directory(0, 0x2000, 0x28).resize(0x1400); }, &Tfrm_DIRCTORY::Btn_EXPORT, {}, 1},
        {"export offset one past the file size",
         [](PeBuilder& b) { b.directory(0, 0x2001, 0x28).resize(0x1400); }, &Tfrm_DIRCTORY::Btn_EXPORT,
         {"虚拟地址超出范围，该文件可能被加壳！"}, 0},
        {"export without sections", [](PeBuilder& b) { b.directory(0, 0x1000, 0x28).numberOfSections(0); },
         &Tfrm_DIRCTORY::Btn_EXPORT, {"物理地址超出范围"}, 0},
        {"unknown Magic: export", [](PeBuilder& b) { b.directory(0, 0x1000, 0x28).magic(0x107); },
         &Tfrm_DIRCTORY::Btn_EXPORT, {"不支持的系统", "不支持的系统", "物理地址超出范围"}, 0},
        {"import 0", dir(1, 0, 0x28), &Tfrm_DIRCTORY::Btn_IMPORT, {"没有导入信息"}, 0},
        {"import with Size 0 opens", dir(1, 0x1000, 0), &Tfrm_DIRCTORY::Btn_IMPORT, {}, 1},
        {"relocations with Size 0", dir(5, 0x1000, 0), &Tfrm_DIRCTORY::Btn_BASERELOC, {"没有重定位信息"}, 0},
        {"relocations at 0", dir(5, 0, 0x10), &Tfrm_DIRCTORY::Btn_BASERELOC, {"没有重定位信息"}, 0},
        {"relocations", dir(5, 0x1000, 0x10), &Tfrm_DIRCTORY::Btn_BASERELOC, {}, 1},
        {"no certificate table", dir(4, 0, 0x10), &Tfrm_DIRCTORY::Btn_SECURITY, {"没有数字签名"}, 0},
        {"certificate table", dir(4, 0x800, 0x10), &Tfrm_DIRCTORY::Btn_SECURITY, {}, 1},
        {"unknown Magic: certificate table opens nothing",
         [](PeBuilder& b) { b.directory(4, 0x800, 0x10).magic(0x107); }, &Tfrm_DIRCTORY::Btn_SECURITY,
         {"不支持的系统", "不支持的系统"}, 0},
        {"data directory outside the file", [](PeBuilder& b) { b.directory(4, 0x800, 0x10).resize(0x80 + 24 + 96); },
         &Tfrm_DIRCTORY::Btn_SECURITY, {"err"}, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        PeBuilder b = withRdata();
        r.change(b);
        load(b);
        auto* v = open<Tfrm_DIRCTORY>();
        const int before = static_cast<int>(QApplication::topLevelWidgets().size());
        // Opening the view can report too, as it does for an unknown Magic; clearing here leaves
        // the click's messages alone to compare.
        sink.clear();
        QTest::mouseClick(v->*r.button, Qt::LeftButton);
        EXPECT_EQ(sink.messages(), r.messages);
        int opened = 0;
        // Counts visible windows of the four kinds the buttons open. Other top-level widgets, such
        // as popups Qt creates, do not count.
        for (QWidget* w : QApplication::topLevelWidgets())
            opened += w->isVisible() && w != v && (qobject_cast<Tfrm_EXPORT*>(w) || qobject_cast<Tfrm_IMPORT*>(w)
                                                   || qobject_cast<Tfrm_BASERELOC*>(w)
                                                   || qobject_cast<Tfrm_SECURITY*>(w));
        EXPECT_EQ(opened, r.opened);
        EXPECT_GE(static_cast<int>(QApplication::topLevelWidgets().size()), before);
        // topLevelWidgets() returns its list by value, so closing windows does not disturb the
        // walk.
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        // Deferred deletes normally wait for the event loop. Sending them now destroys windows
        // queued for deletion, so they cannot be counted in the next row.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        sink.clear();
    }
}

TEST_F(DirectoryViews, OlderViewKeepsItsValuesButItsButtonsReadTheNewFile)
{
    PeBuilder withExports = withRdata();
    withExports.directory(0, 0x1000, 0x28).u32(at(0x100C), 0x1100);
    load(withExports);
    auto* v = open<Tfrm_DIRCTORY>();
    QTest::mouseClick(v->Btn_EXPORT, Qt::LeftButton);
    // A second click opens a second window; the first is not reused.
    QTest::mouseClick(v->Btn_EXPORT, Qt::LeftButton);
    EXPECT_EQ(windowsOf<Tfrm_EXPORT>().size(), 2);

    // This image has no export directory. The edit still shows 00001000 from the old file, yet the
    // click finds address 0 and reports that there are no exports.
    load(withRdata());
    QTest::mouseClick(v->Btn_EXPORT, Qt::LeftButton);
    EXPECT_EQ(editText(v, "Edit_EXPORT"), QStringLiteral("00001000"));
    EXPECT_EQ(sink.messages(), Strings{"没有导出信息"});
    EXPECT_EQ(windowsOf<Tfrm_EXPORT>().size(), 2);
}

// Two modules; the second is bound and named with markup.
PeBuilder twoModules(K kind = K::PE32)
{
    PeBuilder b = withRdata(kind);
    const std::uint32_t step = kind == K::PE32Plus ? 8 : 4;
    // 60 bytes: two 20-byte descriptors and the zero one that ends the table.
    b.directory(1, 0x1000, 60);
    descriptor(b, 0x1000, 0x1100, 0, 0, 0x1200, 0x1300);
    // OriginalFirstThunk is 0, so the names of this module can be reached only through FirstThunk
    // at 0x1340.
    descriptor(b, 0x1014, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0x1220, 0x1340);
    name(b, 0x1200, "KERNEL32.dll");
    name(b, 0x1220, "<b>x</b>");
    byName(b, 0x1400, 0x0005, "ExitProcess");
    byName(b, 0x1420, 0x01A2, "MessageBeep");
    // Writes one thunk in the width of the image kind, 8 bytes for PE32+ and 4 for PE32. The slots
    // after those written stay zero and end each table.
    const auto entry = [&](std::uint32_t rva, std::uint64_t v) {
        if (step == 8)
            b.u64(at(rva), v);
        else
            b.u32(at(rva), static_cast<std::uint32_t>(v));
    };
    entry(0x1100, 0x1400);
    entry(0x1300, 0x1400);
    entry(0x1340, 0x1420);
    return b;
}

TEST_F(DirectoryViews, ImportViewShowsAndReselects)
{
    load(twoModules());
    auto* v = open<Tfrm_IMPORT>();
    ASSERT_EQ(v->ComboBoxEx1->count(), 2);
    EXPECT_EQ(v->ComboBoxEx1->itemText(0), QStringLiteral("KERNEL32.dll"));
    // Names from the file are plain text.
    EXPECT_EQ(v->ComboBoxEx1->itemText(1), QStringLiteral("<b>x</b>"));
    EXPECT_EQ(v->ComboBoxEx1->currentIndex(), 0);
    EXPECT_EQ(editText(v, "Edit_OriginalFirstThunk"), QStringLiteral("00001100"));
    EXPECT_EQ(editText(v, "Edit_Name"), QStringLiteral("00001200"));
    EXPECT_EQ(editText(v, "Edit_FirstThunk"), QStringLiteral("00001300"));
    EXPECT_EQ(memoLines(v), (QStringList{QStringLiteral(" RVA          Hint       Function  "),
                                         QStringLiteral("00001300      0005      ExitProcess")}));

    // setCurrentIndex does not emit activated, so the signal follows by hand, as a user's choice
    // would send it.
    v->ComboBoxEx1->setCurrentIndex(1);
    emit v->ComboBoxEx1->activated(1);
    EXPECT_EQ(editText(v, "Edit_TimeDateStamp"), QStringLiteral("FFFFFFFF"));
    EXPECT_EQ(editText(v, "Edit_ForwarderChain"), QStringLiteral("FFFFFFFF"));
    // Found through FirstThunk, the one table this module has.
    EXPECT_EQ(memoLines(v), (QStringList{QStringLiteral(" RVA          Hint       Function  "),
                                         QStringLiteral("00001340      01A2      MessageBeep")}));

    // Picking the same item again reads the buffer as it is now: here a PE32+ file.
    load(twoModules(K::PE32Plus));
    // The PE32+ directories sit 16 bytes further into the optional header, so the same lines come
    // out only if the layout is worked out again for this file.
    emit v->ComboBoxEx1->activated(1);
    EXPECT_EQ(memoLines(v), (QStringList{QStringLiteral(" RVA          Hint       Function  "),
                                         QStringLiteral("00001340      01A2      MessageBeep")}));
    EXPECT_EQ(v->ComboBoxEx1->itemText(1), QStringLiteral("<b>x</b>"));
    EXPECT_TRUE(sink.entries.empty());
}

TEST_F(DirectoryViews, TimeStampButtons)
{
    load(twoModules());
    auto* imports = open<Tfrm_IMPORT>();
    // The first module is selected and its stamp is 0, which gives a message instead of a dialog.
    QTest::mouseClick(imports->Button1, Qt::LeftButton);
    EXPECT_EQ(sink.messages(), Strings{"没有时间标志"});
    EXPECT_TRUE(windowsOf<Tfrm_TimedateStamp>().isEmpty());

    emit imports->ComboBoxEx1->activated(1);
    QTest::mouseClick(imports->Button1, Qt::LeftButton);
    const auto dialogs = windowsOf<Tfrm_TimedateStamp>();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs.first()->windowTitle(), QStringLiteral("文件生成时间"));
    EXPECT_EQ(dialogs.first()->dd, 0xFFFFFFFFu);
    // The dialog is modal, but the click has already returned, so showing it does not block the
    // caller.
    EXPECT_TRUE(dialogs.first()->isModal());
    // Closed now, because the last check expects no time stamp window.
    dialogs.first()->close();

    // An import view over an unknown layout stays empty; its stamp does not convert.
    PeBuilder unknown = twoModules();
    // 0x107 is neither the PE32 Magic 0x10B nor the PE32+ one, 0x20B.
    unknown.magic(0x107);
    load(unknown);
    sink.clear();
    auto* empty = open<Tfrm_IMPORT>();
    EXPECT_EQ(sink.messages(), (Strings{"不支持的系统", "不支持的系统"}));
    EXPECT_EQ(empty->ComboBoxEx1->count(), 0);
    sink.clear();
    QTest::mouseClick(empty->Button1, Qt::LeftButton);
    // With no module listed there is no stamp to read, and the failed conversion arrives as an
    // error report rather than a message.
    EXPECT_EQ(sink.errorReports().size(), 1u);
    EXPECT_TRUE(windowsOf<Tfrm_TimedateStamp>().isEmpty());
}

TEST_F(DirectoryViews, ExportViewFields)
{
    PeBuilder b = withRdata();
    b.directory(0, 0x1000, 0x100);
    // Fields go in by their offset in the export directory: stamp at 4, versions at 8 and 10, name
    // at 0x0C, then Base, the two counts and the three table addresses from 0x10 on.
    b.u32(at(0x1004), 0x5F5E1000).u16(at(0x1008), 1).u16(at(0x100A), 2).u32(at(0x100C), 0x1100);
    b.u32(at(0x1010), 1).u32(at(0x1014), 2).u32(at(0x1018), 1);
    b.u32(at(0x101C), 0x1200).u32(at(0x1020), 0x1300).u32(at(0x1024), 0x1400);
    name(b, 0x1100, "<img src=x>");
    // Two functions and one name. The 1 in the ordinal table is an index into the function table,
    // without Base, so probe belongs to the second function, 0x2010.
    b.u32(at(0x1200), 0x2000).u32(at(0x1204), 0x2010).u32(at(0x1300), 0x1500).u16(at(0x1400), 1);
    name(b, 0x1500, "probe");
    load(b);
    auto* v = open<Tfrm_EXPORT>();
    const std::pair<const char*, const char*> fields[] = {
        {"LabeledEdit_Characteristics", "00000000"}, {"LabeledEdit_TimeDateStamp", "5F5E1000"},
        {"LabeledEdit_MajorVersion", "0001"},        {"LabeledEdit_MinorVersion", "0002"},
        {"LabeledEdit_Name", "00001100"},            {"LabeledEdit_DllName", "<img src=x>"},
        {"LabeledEdit_Base", "00000001"},            {"LabeledEdit_NumberOfFunctions", "00000002"},
        {"LabeledEdit_NumberOfNames", "00000001"},   {"LabeledEdit_AddressOfFunctions", "00001200"},
        {"LabeledEdit_AddressOfNames", "00001300"},  {"LabeledEdit_AddressOfNameOrdinals", "00001400"},
    };
    for (const auto& [edit, text] : fields)
        EXPECT_EQ(editText(v, edit), QString::fromLatin1(text)) << edit;
    // The middle column is Base plus the index: 1 + 0 for the function without a name, shown as a
    // dash, and 1 + 1 = 2 for probe.
    EXPECT_EQ(memoLines(v), (QStringList{QStringLiteral("00002000           1        -"),
                                         QStringLiteral("00002010           2       probe")}));
    QTest::mouseClick(v->Button1, Qt::LeftButton);
    ASSERT_EQ(windowsOf<Tfrm_TimedateStamp>().size(), 1);
    EXPECT_EQ(windowsOf<Tfrm_TimedateStamp>().first()->dd, 0x5F5E1000u);
    EXPECT_TRUE(sink.entries.empty());
}

TEST_F(DirectoryViews, RealBinaries)
{
    // Puts the bytes of a real PE32+ library straight into the buffer the views read, with no
    // builder involved.
    mem.replace(readTestData("hello64.dll"));
    auto* exports = open<Tfrm_EXPORT>();
    EXPECT_EQ(editText(exports, "LabeledEdit_DllName"), QStringLiteral("hello64.dll"));
    EXPECT_EQ(memoLines(exports), QStringList{QStringLiteral("00001370           1       vellumark_probe")});

    auto* imports = open<Tfrm_IMPORT>();
    ASSERT_EQ(imports->ComboBoxEx1->count(), 3);
    EXPECT_EQ(imports->ComboBoxEx1->itemText(1), QStringLiteral("msvcrt.dll"));
    QStringList kernel = memoLines(imports);
    // The heading and ten functions. With 8-byte slots the tenth lies at 0x9128 + 9 * 8 = 0x9170,
    // the address checked in the last line.
    ASSERT_EQ(kernel.size(), 11);
    EXPECT_EQ(kernel[1], QStringLiteral("00009128      011B      DeleteCriticalSection"));
    EXPECT_EQ(kernel[10], QStringLiteral("00009170      05D6      VirtualQuery"));
    emit imports->ComboBoxEx1->activated(2);
    EXPECT_EQ(memoLines(imports), (QStringList{QStringLiteral(" RVA          Hint       Function  "),
                                               QStringLiteral("000091F0      0264      MessageBeep")}));
    EXPECT_TRUE(sink.entries.empty());
}

} // namespace
} // namespace vellumark::test
