// The debug and TLS views: opened from their rows, filled once, with what the file holds.
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QItemSelectionModel>
#include <QTreeView>
#include <string>
#include <vector>

#include "tests/support/DirectoryImages.h"
#include "tests/support/TestData.h"
#include "tests/support/UiTest.h"
#include "views/directories/Unit_frm_DIRCTORY.h"
#include "views/runtime/Unit_frm_DEBUG.h"
#include "views/runtime/Unit_frm_TLS.h"
#include "widgets/FieldGrid.h"
#include "widgets/ListingView.h"

namespace vellumark::test {
namespace {

// Helpers for reading the views as displayed text, so the tests check what a user would see.
class RuntimeViews : public UiTest {
protected:
    static QStringList lines(ListingView* l) { return listingLines(l); }
    static QStringList rowOf(QTreeView* v, int row)
    {
        QStringList out;
        for (int c = 0; c < v->model()->columnCount(); ++c)
            out << v->model()->index(row, c).data().toString();
        return out;
    }
    // The data directory view's row of the edit opened by double-click; the view it opened.
    template <class View>
    View* openFromRow(const char* edit)
    {
        // Goes through the directory view to cover the row's link to its window as well. The
        // directory view stays open afterwards.
        auto* dir = new Tfrm_DIRCTORY(mem, sink);
        dir->show();
        auto* e = dir->findChild<QLineEdit*>(QString::fromLatin1(edit));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns one.
        EXPECT_NE(e, nullptr);
        QTest::mouseDClick(e, Qt::LeftButton);
        const auto views = windowsOf<View>();
        // Null unless exactly one such window is open, so one left over from an earlier step also
        // makes the caller fail.
        return views.size() == 1 ? views.first() : nullptr;
    }
};

TEST_F(RuntimeViews, DebugListsEntriesAndDecodesTheSelectedOne)
{
    PeBuilder b = withRdata();
    // 56 bytes are two entries of 28, at 0x1000 and 0x101C.
    b.directory(6, 0x1000, 56);
    // RSDS at its file offset, then an NB10 found by its RVA alone.
    b.u32(at(0x1004), 0x5F5E1000).u16(at(0x1008), 1).u32(at(0x100C), 2).u32(at(0x1010), 33);
    // at() turns an RVA of the section into a file offset: 0x1100 becomes 0x500, which is what the
    // last column shows below.
    b.u32(at(0x1014), 0x1100).u32(at(0x1018), at(0x1100));
    // Fields of the second entry, counted from 0x101C: type at +12, size at +16, RVA at +20. The
    // file pointer at +24 stays zero.
    b.u32(at(0x1028), 2).u32(at(0x102C), 21).u32(at(0x1030), 0x1200);
    // RSDS layout: GUID at +4, age at +0x14, name at +0x18. The size of 33 given above is 24 + 8
    // characters + the closing zero.
    b.text(at(0x1100), "RSDS").u32(at(0x1104), 0x00112233).u32(at(0x1114), 3).text(at(0x1118), "<b>x</b>");
    // NB10 layout: offset at +4, left zero, then time stamp at +8, age at +12 and name at +16. Its
    // size of 21 is 16 + 5, so the name ends with the data and not with a counted zero.
    b.text(at(0x1200), "NB10").u32(at(0x1208), 0xABCDEF01).u32(at(0x120C), 4).text(at(0x1210), "y.pdb");
    load(b);

    auto* v = openFromRow<Tfrm_DEBUG>("Edit_DEBUG");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->objectName(), QStringLiteral("frm_DEBUG"));
    EXPECT_EQ(v->windowTitle(), QStringLiteral("调试目录"));
    QStringList headers;
    for (int c = 0; c < v->ListView1->model()->columnCount(); ++c)
        headers << v->ListView1->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"Characteristics", "TimeDateStamp", "MajorVersion", "MinorVersion", "Type",
                                    "SizeOfData", "AddressOfRawData", "PointerToRawData"}));
    ASSERT_EQ(v->ListView1->model()->rowCount(), 2);
    EXPECT_EQ(rowOf(v->ListView1, 0), (QStringList{"00000000", "5F5E1000", "0001", "0000",
                                                                 "2 (CODEVIEW)", "00000021", "00001100", "00000500"}));
    // The first entry is selected on opening, without which the text below would have nothing to
    // decode.
    EXPECT_EQ(v->ListView1->currentIndex().row(), 0);
    EXPECT_TRUE(v->ListView1->selectionModel()->isRowSelected(0, QModelIndex()));
    // The name from the file is shown as the characters it holds.
    EXPECT_EQ(lines(v->Memo1), (QStringList{"Signature: RSDS", "GUID: {00112233-0000-0000-0000-000000000000}",
                                            "Age: 3", "PdbFileName: <b>x</b>"}));
    // Moving the current row by key must decode the new entry in place of the old one.
    QTest::keyClick(v->ListView1, Qt::Key_Down);
    EXPECT_TRUE(v->ListView1->selectionModel()->isRowSelected(1, QModelIndex()));
    EXPECT_EQ(lines(v->Memo1), (QStringList{"Signature: NB10", "Offset: 00000000", "TimeDateStamp: ABCDEF01",
                                            "Age: 4", "PdbFileName: y.pdb"}));
    EXPECT_TRUE(sink.messages().empty());
}

TEST_F(RuntimeViews, DebugSaysWhatIsNotInTheFile)
{
    struct Row {
        const char* name;
        std::uint32_t rva, size;
        int entries;
        QStringList memo;
    };
    // The first case can't find the table, so no row is listed. The second has a readable entry
    // whose data is missing, so the row stays and only the text reports it.
    const Row rows[] = {
        {"directory in no section", 0x5000, 28, 0, {"VirtualAddress 00005000 （不在文件中）"}},
        {"data past the end of the file", 0x1000, 28, 1, {"PointerToRawData 00100000 （不在文件中）"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PeBuilder b = withRdata();
        b.directory(6, r.rva, r.size);
        // The entry is written at 0x1000 in both cases, but the first case's directory points
        // elsewhere and doesn't reach it. In the second the RVA stays zero and the pointer is far
        // past the end.
        b.u32(at(0x100C), 2).u32(at(0x1010), 0x20).u32(at(0x1018), 0x100000);
        load(b);
        auto* v = new Tfrm_DEBUG(mem, sink);
        v->show();
        EXPECT_EQ(v->ListView1->model()->rowCount(), r.entries);
        EXPECT_EQ(lines(v->Memo1), r.memo);
        v->close();
    }
    // No message box: the window says it in its own text.
    EXPECT_TRUE(sink.messages().empty());
}

TEST_F(RuntimeViews, TlsShowsFieldsAndCallbacks)
{
    struct Row {
        const char* name;
        PeBuilder::Kind kind;
        std::uint32_t rva;
        QStringList edits;
        QString characteristics;
        QStringList memo;
    };
    using K = PeBuilder::Kind;
    // Both complete cases describe the same directory, with addresses 8 digits wide in PE32 and 16
    // in PE32+. In the third, 0x2FF0 + 16 reaches the section's end at 0x3000, so the four
    // pointers fit and the last two fields do not.
    const Row rows[] = {
        {"PE32", K::PE32, 0x1000,
         {"00402000", "00402010", "00402020", "00401200", "00000010", "00500000"},
         "对齐: 16 字节 (IMAGE_SCN_ALIGN_16BYTES)",
         {"00401010  00001010  .rdata", "00409000  00009000  "}},
        {"PE32+", K::PE32Plus, 0x1000,
         {"0000000140002000", "0000000140002010", "0000000140002020", "0000000140001200", "00000010", "00500000"},
         "对齐: 16 字节 (IMAGE_SCN_ALIGN_16BYTES)",
         {"0000000140001010  00001010  .rdata", "0000000140009000  00009000  "}},
        {"PE32 cut by the end of its section after 16 bytes", K::PE32, 0x2FF0,
         {"00402000", "00402010", "00402020", "00403200", "（不在文件中）", "（不在文件中）"},
         "位 20 到 23 为对齐方式",
         {"AddressOfCallBacks 00403200 （不在文件中）"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PeBuilder b = withRdata(r.kind);
        // The size is 24 for both kinds, while the PE32+ fields written below take 4 * 8 + 2 * 4 =
        // 40 bytes. All six are expected, so the view must not stop at this size.
        b.directory(9, r.rva, 24);
        const bool plus = r.kind == K::PE32Plus;
        const std::uint64_t base = plus ? 0x140000000 : 0x400000;
        // The cut case places its callback array at 0x3200, outside the section, so that the list
        // can't be read either.
        const std::uint64_t callbacks = base + (r.rva == 0x1000 ? 0x1200 : 0x3200);
        std::uint32_t o = at(r.rva);
        // The four addresses are pointer-sized, and o moves on by that size; after the loop it
        // stands at the two 32-bit fields, at +16 or +32.
        for (std::uint64_t v : {base + 0x2000, base + 0x2010, base + 0x2020, callbacks}) {
            plus ? b.u64(o, v) : b.u32(o, static_cast<std::uint32_t>(v));
            o += plus ? 8 : 4;
        }
        // Bits 20 to 23 hold 5, and alignment is 1 << (5 - 1) = 16 bytes.
        b.u32(o, 0x10).u32(o + 4, 0x00500000);
        // Two callbacks, one inside .rdata and one in no section, whose name is therefore empty.
        // The zero after them ends the list.
        for (std::uint64_t v : {base + 0x1010, base + 0x9000}) {
            const std::uint32_t p = at(0x1200) + (v == base + 0x1010 ? 0 : (plus ? 8 : 4));
            plus ? b.u64(p, v) : b.u32(p, static_cast<std::uint32_t>(v));
        }
        std::vector<std::uint8_t> bytes = b.build();
        // In the cut case the two fields above were written from offset 0x2400 on, since
        // at(0x2FF0) + 16 is 0x2400. Resizing to that length removes them again.
        bytes.resize(0x2400);
        mem.replace(bytes);

        // The cut case is opened directly; the complete ones also test the double-click on the
        // row.
        auto* v = r.rva == 0x1000 ? openFromRow<Tfrm_TLS>("Edit_TLS") : new Tfrm_TLS(mem, sink);
        ASSERT_NE(v, nullptr);
        v->show();
        EXPECT_EQ(v->windowTitle(), QStringLiteral("TLS目录"));
        QStringList edits;
        for (const char* name : {"Edit_StartAddressOfRawData", "Edit_EndAddressOfRawData", "Edit_AddressOfIndex",
                                 "Edit_AddressOfCallBacks", "Edit_SizeOfZeroFill", "Edit_Characteristics"})
            edits << editText(v, name);
        EXPECT_EQ(edits, r.edits);
        // Index 5 is Characteristics, the last of the six fields. Its explanation must also reach
        // the edit's accessible description.
        EXPECT_EQ(v->Fields->description(5)->text(), r.characteristics);
        EXPECT_EQ(v->findChild<QLineEdit*>(QStringLiteral("Edit_Characteristics"))->accessibleDescription(),
                  QStringLiteral("Edit_Characteristics: ") + r.characteristics);
        EXPECT_EQ(lines(v->Memo1), r.memo);
        // Closes the directory view as well. The next case needs openFromRow to find a single TLS
        // window, so the deletions are carried out before it starts.
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(sink.messages().empty());
}

TEST_F(RuntimeViews, DebugOfAMingwSample)
{
    mem.replace(readTestData("hello64_debug.exe"));
    auto* v = new Tfrm_DEBUG(mem, sink);
    v->show();
    ASSERT_EQ(v->ListView1->model()->rowCount(), 1);
    // A real file whose RVA and file offset differ, 0x501C and 0x281C, so mixing up the two
    // columns would show.
    EXPECT_EQ(rowOf(v->ListView1, 0), (QStringList{"00000000", "00000000", "0000", "0000", "2 (CODEVIEW)", "0000002A",
                                                   "0000501C", "0000281C"}));
    EXPECT_EQ(lines(v->Memo1), (QStringList{"Signature: RSDS", "GUID: {0EBC0800-4219-859E-83E6-E034DF9DC5AE}",
                                            "Age: 1", "PdbFileName: hello64_debug.pdb"}));
}

TEST_F(RuntimeViews, TlsOfAMingwSample)
{
    mem.replace(readTestData("hello32.exe"));
    auto* v = new Tfrm_TLS(mem, sink);
    v->show();
    EXPECT_EQ(editText(v, "Edit_AddressOfCallBacks"), QStringLiteral("0040901C"));
    EXPECT_EQ(editText(v, "Edit_AddressOfIndex"), QStringLiteral("00406064"));
    // The second column is the address less the image base: 004016E0 - 00400000 = 000016E0. The
    // order is that of the callback array, not of the addresses.
    EXPECT_EQ(lines(v->Memo1), (QStringList{"004016E0  000016E0  .text", "00401690  00001690  .text"}));
}

} // namespace
} // namespace vellumark::test
