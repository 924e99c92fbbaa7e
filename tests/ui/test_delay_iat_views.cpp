// The delay-load import view and the IAT view over builder images.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <string>
#include <vector>

#include "tests/support/DirectoryImages.h"
#include "tests/support/UiTest.h"
#include "views/directories/Unit_frm_DELAY_IMPORT.h"
#include "views/directories/Unit_frm_DIRCTORY.h"
#include "views/directories/Unit_frm_IAT.h"
#include "widgets/FieldGrid.h"
#include "widgets/ListingView.h"

namespace vellumark::test {
namespace {

// PE32: USER32.dll with RVAs, then OLD.dll as an old descriptor holding VAs.
PeBuilder twoDelayModules()
{
    PeBuilder b = withRdata();
    // 0x60 bytes make three 32-byte descriptors: the two filled below and an unwritten one that
    // ends the table.
    b.directory(13, 0x1000, 0x60);
    // Both arrays hold the descriptor's eight fields in stored order, the same order as edits[] in
    // the first test.
    const std::uint32_t user32[] = {1, 0x1200, 0x1280, 0x1300, 0x1100, 0x1380, 0x13C0, 0x5F5E1000};
    // With ImageBase 0x400000, the name field 0x401210 stands for RVA 0x1210, where OLD.dll is
    // written.
    const std::uint32_t old[] = {0, 0x401210, 0x401284, 0x401320, 0x401140, 0, 0, 0};
    for (std::uint32_t i = 0; i < 8; ++i)
        b.u32(at(0x1000) + 4 * i, user32[i]).u32(at(0x1020) + 4 * i, old[i]);
    name(b, 0x1200, "USER32.dll");
    name(b, 0x1210, "OLD.dll");
    byName(b, 0x1400, 0x0005, "MessageBoxA");
    // Name table of USER32.dll: the first entry points at the hint and name, the second has bit 31
    // set and so imports by ordinal 0x10.
    b.u32(at(0x1100), 0x1400).u32(at(0x1104), 0x80000010);
    // The table entries of an old descriptor are VAs too: 0x401400 less 0x400000 is 0x1400, so
    // both modules share one name entry.
    b.u32(at(0x1140), 0x401400);
    return b;
}

class DelayIatViews : public UiTest {};

TEST_F(DelayIatViews, DelayImportShowsEachDescriptorPicked)
{
    load(twoDelayModules());
    auto* v = new Tfrm_DELAY_IMPORT(mem, sink);
    v->show();
    EXPECT_EQ(v->windowTitle(), QStringLiteral("延迟载入描述"));
    ASSERT_EQ(v->ComboBoxEx1->count(), 2);
    EXPECT_EQ(v->ComboBoxEx1->itemText(0), QStringLiteral("USER32.dll"));
    EXPECT_EQ(v->ComboBoxEx1->itemText(1), QStringLiteral("OLD.dll"));
    const char* const edits[] = {"Edit_Attributes",           "Edit_DllNameRVA",
                                 "Edit_ModuleHandleRVA",      "Edit_ImportAddressTableRVA",
                                 "Edit_ImportNameTableRVA",   "Edit_BoundImportAddressTableRVA",
                                 "Edit_UnloadInformationTableRVA", "Edit_TimeDateStamp"};
    const QStringList first = {"00000001", "00001200", "00001280", "00001300",
                               "00001100", "00001380", "000013C0", "5F5E1000"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(editText(v, edits[i]), first[i]) << edits[i];
    // The RVA column numbers the address table's slots, from 0x1300 in steps of 4, while the names
    // come from the table at 0x1100. Ordinal 0x10 prints in decimal, as @16.
    EXPECT_EQ(listingLines(v->Memo1), (QStringList{" RVA          Hint       Function  ",
                                              "00001300      0005      MessageBoxA", "00001304        -       @16"}));
    EXPECT_TRUE(v->Label_Notes->isHidden());

    // QComboBox emits activated for a user's choice and not for an index set in code, so the test
    // emits it itself.
    emit v->ComboBoxEx1->activated(1);
    EXPECT_EQ(editText(v, "Edit_Attributes"), QStringLiteral("00000000"));
    // The grid shows the VA as stored; ImageBase comes off for the lookups.
    EXPECT_EQ(editText(v, "Edit_DllNameRVA"), QStringLiteral("00401210"));
    EXPECT_EQ(editText(v, "Edit_BoundImportAddressTableRVA"), QStringLiteral("00000000"));
    EXPECT_EQ(v->Fields->description(0)->text(), QStringLiteral("位 0 为 0：旧式描述符，各地址字段是 VA"));
    // The slots numbered as RVAs, the name found less ImageBase.
    EXPECT_EQ(listingLines(v->Memo1),
              (QStringList{" RVA          Hint       Function  ", "00001320      0005      MessageBoxA"}));
    EXPECT_FALSE(v->Label_Notes->isHidden());
    EXPECT_EQ(v->Label_Notes->text(),
              QStringLiteral("Attributes 位 0 为 0：这是旧式描述符，各地址字段是 VA，已减去 ImageBase（00400000）后再查找"));

    // A selection reads the file loaded now; the list stays as it was filled.
    PeBuilder none = withRdata();
    load(none);
    emit v->ComboBoxEx1->activated(0);
    EXPECT_EQ(v->ComboBoxEx1->count(), 2);
    EXPECT_EQ(editText(v, "Edit_Attributes"), QString());
    EXPECT_EQ(v->Fields->description(0)->text(), QStringLiteral("属性：位 0 为 1 时各地址字段是 RVA"));
    // Even the heading line is gone, so nothing of the earlier module is left in the listing.
    EXPECT_EQ(v->Memo1->lineCount(), 0);
    EXPECT_EQ(v->Label_Notes->text(), QStringLiteral("数据目录中没有可读的延迟载入描述表"));
    EXPECT_TRUE(sink.messages().empty());
    EXPECT_TRUE(sink.errorReports().empty());
}

TEST_F(DelayIatViews, IatListsSlotsWithTheirImports)
{
    PeBuilder b = withRdata();
    // 40 bytes hold one 20-byte import descriptor and its terminator; 16 bytes of IAT are four
    // PE32 slots.
    b.directory(1, 0x1000, 40).directory(12, 0x1300, 16);
    descriptor(b, 0x1000, 0x1100, 0, 0, 0x1200, 0x1300);
    name(b, 0x1200, "A.dll");
    byName(b, 0x1400, 1, "Sleep");
    b.u32(at(0x1100), 0x1400).u32(at(0x1104), 0x80000007);
    // The first slot holds an address, as after binding, so its import can be found through the
    // table at 0x1100 alone. Slot 0x1308 stays zero, and 0x130C lies past the module's last
    // import.
    b.u32(at(0x1300), 0x7C801234).u32(at(0x1304), 0x80000007).u32(at(0x130C), 0xDEADBEEF);
    load(b);
    auto* v = new Tfrm_IAT(mem, sink);
    v->show();
    EXPECT_EQ(v->windowTitle(), QStringLiteral("导入地址表"));
    EXPECT_EQ(listingLines(v->Memo1), (QStringList{"RVA       Value     Import", "00001300  7C801234  A.dll!Sleep",
                                              "00001304  80000007  A.dll!@7", "00001308  00000000",
                                              "0000130C  DEADBEEF"}));
    EXPECT_TRUE(v->Label_Notes->isHidden());

    // Cut inside the table: the slots in the file, and a word on the rest.
    b.resize(at(0x1308));
    load(b);
    auto* cut = new Tfrm_IAT(mem, sink);
    cut->show();
    // The heading and the slots 0x1300 and 0x1304.
    EXPECT_EQ(cut->Memo1->lineCount(), 3);
    EXPECT_EQ(cut->Label_Notes->text(), QStringLiteral("其后 2 个槽（不在文件中）"));
    EXPECT_TRUE(sink.messages().empty());
}

TEST_F(DelayIatViews, RowsOpenTheViews)
{
    PeBuilder b = twoDelayModules();
    // Eight bytes cover the two slots of USER32.dll's delay-load address table.
    b.directory(12, 0x1300, 8);
    load(b);
    auto* d = new Tfrm_DIRCTORY(mem, sink);
    d->show();
    sink.clear();
    // openRow takes the row's position, not the directory entry: row 11 shows entry 13, and row 12
    // shows entry 12.
    d->openRow(11);
    d->openRow(12);
    EXPECT_EQ(windowsOf<Tfrm_DELAY_IMPORT>().size(), 1);
    EXPECT_EQ(windowsOf<Tfrm_IAT>().size(), 1);
    EXPECT_TRUE(sink.messages().empty());
}

} // namespace
} // namespace vellumark::test
