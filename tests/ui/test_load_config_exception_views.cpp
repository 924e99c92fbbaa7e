// The load configuration and exception views: what they show, how the
// exception view follows the selection, and how the data directory opens them.
#include <QElapsedTimer>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "tests/support/DirectoryImages.h"
#include "tests/support/HostileImages.h"
#include "tests/support/UiTest.h"
#include "views/directories/Unit_frm_DIRCTORY.h"
#include "views/runtime/Unit_frm_EXCEPTION.h"
#include "views/runtime/Unit_frm_LOAD_CONFIG.h"
#include "widgets/ListingView.h"

namespace vellumark::test {
namespace {

using Strings = std::vector<std::string>;

// The fixture turns a whole listing or table row into a list of strings, so one comparison checks
// every line or column and a failure prints all of them.
class LoadConfigExceptionViews : public UiTest {
protected:
    static Strings memoLines(const ListingView* memo)
    {
        Strings out;
        for (int i = 0; i < memo->lineCount(); ++i)
            out.push_back(memo->lineText(i).toStdString());
        return out;
    }
    // The row must exist: topLevelItem gives null past the end, which is why the row count is
    // asserted before any row is read.
    static Strings rowTexts(const QTreeWidget* list, int row)
    {
        Strings out;
        for (int c = 0; c < list->columnCount(); ++c)
            out.push_back(list->topLevelItem(row)->text(c).toStdString());
        return out;
    }
};

TEST_F(LoadConfigExceptionViews, LoadConfigurationFieldsAndTables)
{
    struct Row {
        const char* name;
        PeBuilder::Kind kind;
        int pointerRow; // SecurityCookie
        Strings cookie;
        Strings memo;
    };
    const Row rows[] = {
        {"PE32", PeBuilder::Kind::PE32, 17, {"SecurityCookie", "00403000", "安全 Cookie 的 VA（/GS）"},
         {"SafeSEH 处理程序表：1 项", "RVA       节", "00001010  .rdata", "", "CFG 函数表：0 项，每项附加 1 字节"}},
        {"PE32+", PeBuilder::Kind::PE32Plus, 17, {"SecurityCookie", "0000000140003000", "安全 Cookie 的 VA（/GS）"},
         {"CFG 函数表：0 项，每项附加 1 字节"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const bool plus = r.kind == PeBuilder::Kind::PE32Plus;
        PeBuilder b = withRdata(r.kind);
        const std::uint32_t c = at(0x1000);
        // The structure's own Size field, 0x140 or 0xC0, is larger than the 0x40 in the directory
        // entry. GuardFlags at offset 144 or 88 lies beyond 0x40 and must still be shown, so the
        // entry's size must not cut the fields short.
        b.directory(10, 0x1000, 0x40).u32(c, plus ? 0x140 : 0xC0);
        if (plus) {
            // In PE32+ the cookie is an 8-byte address at offset 88 and GuardFlags is at 144. PE32
            // has 4-byte addresses, so the same fields sit at 60 and 88.
            b.u64(c + 88, 0x140003000ull).u32(c + 144, 0x10000500);
        } else {
            // The handler table's address is virtual: 0x401200 less the image base 0x400000 is RVA
            // 0x1200, where the next line puts the single entry, 0x1010.
            b.u32(c + 60, 0x403000).u32(c + 64, 0x401200).u32(c + 68, 1).u32(c + 88, 0x10000500);
            b.u32(at(0x1200), 0x1010);
        }
        load(b);
        auto* v = new Tfrm_LOAD_CONFIG(mem, sink);
        v->show();
        EXPECT_EQ(v->windowTitle(), QStringLiteral("载入配置目录"));
        QTreeWidget* list = v->ListView1;
        ASSERT_EQ(list->columnCount(), 3);
        EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("字段"));
        EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("值"));
        EXPECT_EQ(list->headerItem()->text(2), QStringLiteral("说明"));
        // The list has 52 rows for both formats, so one row number finds the same field in each.
        ASSERT_EQ(list->topLevelItemCount(), 52);
        EXPECT_EQ(rowTexts(list, 0), (Strings{"Size", plus ? "00000140" : "000000C0", "结构的大小（字节）"}));
        // Nothing was written to this field, so it reads as zero, and it shows four digits because
        // it is 16 bits wide.
        EXPECT_EQ(rowTexts(list, 2), (Strings{"MajorVersion", "0000", "主版本号"}));
        EXPECT_EQ(rowTexts(list, r.pointerRow), r.cookie);
        // 0x10000500 splits into 0x100 and 0x400, the two named flags, and a top hex digit of 1,
        // the number of extra bytes in each function table entry.
        EXPECT_EQ(rowTexts(list, 24), (Strings{"GuardFlags", "10000500",
                                               "IMAGE_GUARD_CF_INSTRUMENTED | IMAGE_GUARD_CF_FUNCTION_TABLE_PRESENT；"
                                               "函数表每项附加 1 字节"}));
        // The function table gets its line even with a count of 0, because the flags say it is
        // present. Only PE32 has the SafeSEH part.
        EXPECT_EQ(memoLines(v->Memo1), r.memo);
        v->close();
    }
    EXPECT_TRUE(sink.messages().empty());
}

TEST_F(LoadConfigExceptionViews, ExceptionListFollowsTheSelection)
{
    PeBuilder b = withRdata(PeBuilder::Kind::PE32Plus);
    // An x64 entry is three 32-bit words, 12 bytes, so a directory of 24 bytes holds two entries.
    b.machine(0x8664).directory(3, 0x1000, 24);
    b.u32(at(0x1000), 0x1100).u32(at(0x1004), 0x1150).u32(at(0x1008), 0x1200);
    b.u32(at(0x100C), 0x1150).u32(at(0x1010), 0x11A0).u32(at(0x1014), 0x9000);
    // Byte 0x01 is version 1 with flags 0, then come prolog size 4, one code and no frame
    // register. The code 04 50 is prolog offset 4, operation 0 (push) and register 5, RBP.
    b.bytes(at(0x1200), {0x01, 0x04, 0x01, 0x00, 0x04, 0x50});
    load(b);
    auto* v = new Tfrm_EXCEPTION(mem, sink);
    v->show();
    EXPECT_EQ(v->windowTitle(), QStringLiteral("异常目录"));
    EXPECT_EQ(memoLines(v->Memo1), (Strings{"BeginAddress  EndAddress  UnwindInfoAddress", "00001100  00001150  00001200",
                                             "00001150  000011A0  00009000"}));
    // The first entry is selected on open.
    EXPECT_EQ(v->Memo2->toPlainText(),
              QStringLiteral("UnwindInfoAddress: 00001200\nVersion: 1\nFlags: 00 (UNW_FLAG_NHANDLER)\nSizeOfProlog: 04\n"
                             "CountOfCodes: 01\nFrameRegister: 0 (无)\nFrameOffset: 0 (00 字节)\n"
                             "  04  UWOP_PUSH_NONVOL  RBP"));
    // Row 0 is the heading, so row 2 is the second entry. Its unwind address 0x9000 lies outside
    // the image, and the view says so instead of decoding.
    v->Memo1->setCurrentIndex(v->Memo1->model()->index(2, 0));
    EXPECT_EQ(v->Memo2->toPlainText(), QStringLiteral("UnwindInfoAddress: 00009000 （不在文件中）"));
    // The heading has no entry behind it, so selecting it must empty the lower pane and not leave
    // the last entry's text there.
    v->Memo1->setCurrentIndex(v->Memo1->model()->index(0, 0));
    EXPECT_EQ(v->Memo2->toPlainText(), QString());
    // The window keeps what it showed after another file is loaded.
    mem.replace(PeBuilder().build());
    // Selecting another row makes the view decode again. The right text can then come only from
    // data it kept, since mem now holds a different file.
    v->Memo1->setCurrentIndex(v->Memo1->model()->index(1, 0));
    EXPECT_TRUE(v->Memo2->toPlainText().startsWith(QStringLiteral("UnwindInfoAddress: 00001200\nVersion: 1")));
    EXPECT_TRUE(sink.messages().empty());

    // ARM64: two words an entry, and no unwind decoding.
    PeBuilder arm = withRdata(PeBuilder::Kind::PE32Plus);
    arm.machine(0xAA64).directory(3, 0x1000, 8).u32(at(0x1000), 0x1100).u32(at(0x1004), 0x0040001D);
    load(arm);
    auto* a = new Tfrm_EXCEPTION(mem, sink);
    a->show();
    EXPECT_EQ(memoLines(a->Memo1), (Strings{"BeginAddress  UnwindData", "00001100  0040001D"}));
    EXPECT_EQ(a->Memo2->toPlainText(), QString());
}

TEST_F(LoadConfigExceptionViews, HundredThousandEntriesShowAtOnce)
{
    // If no shape had this name, mem would keep its earlier content and the line count below would
    // fail.
    for (const HostileImage& shape : hostileImages())
        if (std::string(shape.name) == "100,000 exception entries")
            mem.replace(shape.make());
    QElapsedTimer t;
    // The clock starts after the image is built, so the limit covers opening the view and reading
    // it, not making the test data.
    t.start();
    auto* v = new Tfrm_EXCEPTION(mem, sink);
    v->show();
    EXPECT_EQ(v->Memo1->lineCount(), 100001);
    EXPECT_EQ(v->Memo1->lineText(100000).toStdString(), "002869F0  002869F8  00125F80");
    EXPECT_TRUE(v->Memo2->toPlainText().endsWith(QStringLiteral("  04  UWOP_ALLOC_LARGE  大小 00000000")));
    EXPECT_LT(t.elapsed(), 2000);
}

TEST_F(LoadConfigExceptionViews, DataDirectoryRowsOpenThem)
{
    PeBuilder b = withRdata(PeBuilder::Kind::PE32Plus);
    // Twelve bytes hold a single x64 entry. The load configuration sits at 0x1100, clear of it.
    b.machine(0x8664).directory(3, 0x1000, 12).directory(10, 0x1100, 0x140).u32(at(0x1100), 0x140);
    load(b);
    auto* d = new Tfrm_DIRCTORY(mem, sink);
    d->show();
    // Row numbers equal directory numbers: 3 is the exception directory and 10 the load
    // configuration.
    d->openRow(3);
    d->openRow(10);
    // These are assertions because first() on an empty list is undefined.
    ASSERT_EQ(windowsOf<Tfrm_EXCEPTION>().size(), 1);
    ASSERT_EQ(windowsOf<Tfrm_LOAD_CONFIG>().size(), 1);
    // The heading and the one entry.
    EXPECT_EQ(windowsOf<Tfrm_EXCEPTION>().first()->Memo1->lineCount(), 2);
    EXPECT_EQ(windowsOf<Tfrm_LOAD_CONFIG>().first()->ListView1->topLevelItemCount(), 52);
    EXPECT_TRUE(sink.messages().empty());
}

} // namespace
} // namespace vellumark::test
