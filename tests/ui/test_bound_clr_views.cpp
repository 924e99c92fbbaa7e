// The bound import view and the CLR header view, opened from their rows.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <string>
#include <vector>

#include "tests/support/HostileImages.h"
#include "tests/support/RuntimeImages.h"
#include "tests/support/UiTest.h"
#include "views/directories/Unit_frm_BOUND_IMPORT.h"
#include "views/directories/Unit_frm_DIRCTORY.h"
#include "views/headers/Unit_frm_TimedateStamp.h"
#include "views/runtime/Unit_frm_COM_DESCRIPTOR.h"
#include "widgets/FieldGrid.h"
#include "widgets/ListingView.h"

namespace vellumark::test {
namespace {

using Strings = std::vector<std::string>;

// Except for the last test, each one builds an image, loads it into mem and opens the view under
// test from a row of the data directory view. What the views say is then read back from their
// widgets and from sink.
class BoundClrViews : public UiTest {
protected:
    // Opens the view of the data directory view's row as a user would.
    template <class View>
    View* openFromRow(int row)
    {
        auto* dir = new Tfrm_DIRCTORY(mem, sink);
        dir->show();
        // Drops whatever opening the directory view itself reported, so that a test's later checks
        // on sink concern just the view it asked for.
        sink.clear();
        dir->openRow(row);
        auto views = windowsOf<View>();
        // gtest's ASSERT macros work only in functions returning void, so this only records a
        // failure. value(0) then yields a null pointer for an empty list, which is why callers
        // check the result before using it.
        EXPECT_EQ(views.size(), 1);
        return views.value(0);
    }
    static QStringList lines(const ListingView* l) { return listingLines(l); }
    static QLabel* captionOf(QWidget* buddy)
    {
        // Qt keeps the buddy link on the label alone, so the caption is found by asking the labels
        // under the same parent which widget they point to.
        for (QLabel* l : buddy->parentWidget()->findChildren<QLabel*>())
            if (l->buddy() == buddy)
                return l;
        return nullptr;
    }
};

TEST_F(BoundClrViews, BoundImportsListedAndTheirStampsDecoded)
{
    PeBuilder b = boundImportImage();
    // A name with markup is shown as it is.
    cStringAt(b, 0x228, "<b>K</b>");
    load(b);
    // Rows of the view are not directory indices: row 13 opens the bound imports, while the image
    // holds them in directory entry 11, as the next test sets it.
    auto* v = openFromRow<Tfrm_BOUND_IMPORT>(13);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->windowTitle(), QStringLiteral("绑定输入表"));
    // One unindented line per descriptor, with its forwarder references indented below it. The
    // third column is the reference count: 0002 owns the next two lines, the second of which has
    // no stamp and an empty name, and 0000 owns none.
    EXPECT_EQ(lines(v->Memo1), (QStringList{"5F5E1000  0028  0002  <b>K</b>", "    12345678  0035  0000  NTDLL.DLL",
                                            "    00000000  0000  0000  ", "00000000  0040  0000  USER32.dll"}));
    EXPECT_FALSE(v->Action_TimeDateStamp->isEnabled());
    EXPECT_TRUE(v->Memo1->actions().contains(v->Action_TimeDateStamp));

    // Enter on a forwarder reference's line: the dialog for its stamp.
    v->Memo1->setFocus();
    v->Memo1->setCurrentIndex(v->Memo1->model()->index(1, 0));
    EXPECT_TRUE(v->Action_TimeDateStamp->isEnabled());
    QTest::keyClick(v->Memo1, Qt::Key_Return);
    auto dialogs = windowsOf<Tfrm_TimedateStamp>();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0]->dd, 0x12345678u);
    EXPECT_EQ(dialogs[0]->windowTitle(), QStringLiteral("文件生成时间"));
    // Closed so that the later check for an empty list can prove that the zero stamp opened no
    // dialog.
    dialogs[0]->close();

    // The menu item on a descriptor stamped 0: the box, no dialog.
    v->Memo1->setCurrentIndex(v->Memo1->model()->index(3, 0));
    v->Action_TimeDateStamp->trigger();
    EXPECT_EQ(sink.messages(), Strings{"没有时间标志"});
    EXPECT_TRUE(windowsOf<Tfrm_TimedateStamp>().isEmpty());
    EXPECT_TRUE(sink.errorReports().empty());
}

TEST_F(BoundClrViews, ANoteLineHasNoStamp)
{
    PeBuilder b = boundImportImage();
    b.directory(11, 0x200, 0x0C);
    load(b);
    auto* v = openFromRow<Tfrm_BOUND_IMPORT>(13);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->Memo1->lineCount(), 2);
    EXPECT_EQ(v->Memo1->lineText(1), QStringLiteral("其余 2 个转发引用超出目录大小"));
    v->Memo1->setFocus();
    v->Memo1->setCurrentIndex(v->Memo1->model()->index(1, 0));
    EXPECT_FALSE(v->Action_TimeDateStamp->isEnabled());
    // Both ways to the dialog are tried. A disabled QAction ignores trigger(), but the key reaches
    // the list itself, so it has to be tested separately.
    QTest::keyClick(v->Memo1, Qt::Key_Return);
    v->Action_TimeDateStamp->trigger();
    EXPECT_TRUE(windowsOf<Tfrm_TimedateStamp>().isEmpty());
    EXPECT_TRUE(sink.messages().empty());
}

TEST_F(BoundClrViews, ClrHeaderFieldsFlagsAndMetadata)
{
    struct Row {
        const char* name;
        std::uint32_t flags;
        const char* flagsHex;
        const char* flagsText;
        const char* entryCaption;
    };
    // 0x00020019 is 0x20000 + 0x10 + 0x08 + 0x01, and the text names the bits from the lowest up.
    // Bit 0x10 also changes the meaning of the entry point field, so its caption turns from a
    // token into an RVA.
    const Row rows[] = {
        {"IL only", 0x00000001, "00000001", "运行时映像标志：ILONLY", "EntryPointToken"},
        {"native entry point", 0x00020019, "00020019",
         "运行时映像标志：ILONLY | STRONGNAMESIGNED | NATIVE_ENTRYPOINT | 32BITPREFERRED",
         "EntryPointRVA"},
    };
    // Runs parallel to names, so both must keep the same order and 19 entries. The null at index 5
    // is Edit_Flags, whose expected text comes from the row. The two version fields are 16 bits
    // wide and show four digits.
    const char* const values[] = {"00000048", "0002",     "0005",     "00001100", "00000040", nullptr,  "06000001",
                                  "00001200", "00000010", "00001300", "00000080", "00000011", "00000022", "00001400",
                                  "00000008", "00000033", "00000044", "00000055", "00000066"};
    const char* const names[] = {"Edit_cb",
                                 "Edit_MajorRuntimeVersion",
                                 "Edit_MinorRuntimeVersion",
                                 "Edit_MetaDataRVA",
                                 "Edit_MetaDataSize",
                                 "Edit_Flags",
                                 "Edit_EntryPointToken",
                                 "Edit_ResourcesRVA",
                                 "Edit_ResourcesSize",
                                 "Edit_StrongNameSignatureRVA",
                                 "Edit_StrongNameSignatureSize",
                                 "Edit_CodeManagerTableRVA",
                                 "Edit_CodeManagerTableSize",
                                 "Edit_VTableFixupsRVA",
                                 "Edit_VTableFixupsSize",
                                 "Edit_ExportAddressTableJumpsRVA",
                                 "Edit_ExportAddressTableJumpsSize",
                                 "Edit_ManagedNativeHeaderRVA",
                                 "Edit_ManagedNativeHeaderSize"};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        load(assemblyImage(r.flags, PeBuilder::Kind::PE32Plus));
        auto* v = openFromRow<Tfrm_COM_DESCRIPTOR>(14);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->windowTitle(), QStringLiteral("COM信息"));
        for (int k = 0; k < 19; ++k) {
            SCOPED_TRACE(names[k]);
            auto* e = v->findChild<QLineEdit*>(QString::fromLatin1(names[k]));
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->text(), QString::fromLatin1(values[k] ? values[k] : r.flagsHex));
            EXPECT_TRUE(e->accessibleDescription().startsWith(QString::fromLatin1(names[k]) + QStringLiteral(": ")));
            ASSERT_NE(captionOf(e), nullptr);
        }
        auto* flags = v->findChild<QLineEdit*>(QStringLiteral("Edit_Flags"));
        EXPECT_EQ(flags->accessibleDescription(), QStringLiteral("Edit_Flags: ") + QString::fromUtf8(r.flagsText));
        auto* entry = v->findChild<QLineEdit*>(QStringLiteral("Edit_EntryPointToken"));
        EXPECT_EQ(captionOf(entry)->text(), QString::fromLatin1(r.entryCaption));
        // Five fields, then offset, size and name for each stream. 0x6C + 0x100 = 0x16C, so the
        // second stream starts where the first ends. The offsets are listed as stored, although
        // the header gives the metadata a size of just 0x40.
        EXPECT_EQ(lines(v->Memo1),
                  (QStringList{"Signature: 424A5342 (BSJB)", "MajorVersion: 0001", "MinorVersion: 0001",
                               "Version: v4.0.30319", "Streams: 0002", "0000006C  00000100  #~",
                               "0000016C  00000020  #Strings"}));
        // openFromRow expects exactly one window of the type, so a view left open would fail the
        // next row.
        v->close();
    }
    EXPECT_TRUE(sink.messages().empty());
}

TEST_F(BoundClrViews, AClrHeaderCutByTheFileSaysWhatIsMissing)
{
    // The header's last 8 bytes and the metadata lie past the file's end.
    PeBuilder b = assemblyImage();
    // 0x2FC0 + 0x48 = 0x3008, so the header runs 8 bytes beyond 0x3000.
    b.directory(14, 0x2FC0, 0x48);
    // Copies the first 0x40 bytes of the existing header, so the fields still inside the file keep
    // their known values.
    for (std::uint32_t i = 0; i < 0x40; ++i)
        b.u8(at(0x2FC0) + i, b.build()[at(0x1000) + i]);
    // Offset 8 of the header is the metadata's RVA, now pointing to where the file has no bytes.
    b.u32(at(0x2FC0) + 8, 0x3000);
    load(b);
    auto* v = openFromRow<Tfrm_COM_DESCRIPTOR>(14);
    ASSERT_NE(v, nullptr);
    // This field sits at offset 0x3C and is the last to fit before 0x3000. The two after it, at
    // 0x40 and 0x44, are cut off.
    EXPECT_EQ(editText(v, "Edit_ExportAddressTableJumpsSize"), QStringLiteral("00000044"));
    EXPECT_EQ(editText(v, "Edit_ManagedNativeHeaderRVA"), QStringLiteral("（不在文件中）"));
    EXPECT_EQ(editText(v, "Edit_ManagedNativeHeaderSize"), QStringLiteral("（不在文件中）"));
    EXPECT_EQ(lines(v->Memo1), QStringList{"MetaData RVA 00003000（不在文件中）"});
    EXPECT_TRUE(sink.messages().empty());
}

TEST_F(BoundClrViews, ArraysWithoutEndStopAtTheirRegion)
{
    // rfind with position 0 tests whether the name starts with this text.
    for (const HostileImage& shape : hostileImages())
        if (std::string(shape.name).rfind("bound imports and stream headers", 0) == 0)
            mem.replace(shape.make());
    auto* bound = new Tfrm_BOUND_IMPORT(mem, sink);
    bound->show();
    // One line per 8 bytes of the 16 MiB section, then the note that the rest is not in the file.
    ASSERT_EQ(bound->Memo1->lineCount(), (16 << 20) / 8 + 1);
    // A name is cut at 260 bytes; each descriptor owes 257 forwarder references.
    const QString name(260, QChar(1));
    EXPECT_EQ(bound->Memo1->lineText(0), QStringLiteral("01010101  0101  0101  ") + name);
    EXPECT_EQ(bound->Memo1->lineText(258), QStringLiteral("01010101  0101  0101  ") + name);
    EXPECT_EQ(bound->Memo1->lineText(1), QStringLiteral("    01010101  0101  0101  ") + name);
    // Lines count from 0, so index 2097152 is the one after the last 8-byte entry: the note.
    EXPECT_EQ(bound->Memo1->lineText((16 << 20) / 8), QStringLiteral("其余描述符（不在文件中）"));
    auto* clr = new Tfrm_COM_DESCRIPTOR(mem, sink);
    clr->show();
    // Five fields, then 65535 stream headers of 40 bytes each, their names 32 bytes without a zero.
    ASSERT_EQ(clr->Memo1->lineCount(), 5 + 65535);
    EXPECT_EQ(clr->Memo1->lineText(4), QStringLiteral("Streams: FFFF"));
    EXPECT_EQ(clr->Memo1->lineText(5), QStringLiteral("01010101  01010101  ") + QString(32, QChar(1)));
    EXPECT_TRUE(sink.messages().empty());
}

} // namespace
} // namespace vellumark::test
