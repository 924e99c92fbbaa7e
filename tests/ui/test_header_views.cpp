// The DOS header view and the NT headers view over builder images and the
// sample binaries.

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/TestData.h"
#include "tests/support/UiTest.h"
#include "views/headers/Unit_frm_DOS.h"
#include "views/headers/Unit_frm_FILE_Machine.h"
#include "views/headers/Unit_frm_File_Chara.h"
#include "views/headers/Unit_frm_OPTIONAL_DllCharacteristics.h"
#include "views/headers/Unit_frm_OPTIONAL_Magic.h"
#include "views/headers/Unit_frm_OPTIONAL_Subsystem.h"
#include "views/headers/Unit_frm_PE.h"
#include "views/headers/Unit_frm_TimedateStamp.h"

namespace vellumark::test {
namespace {

// Opens the DOS and NT header views over images made by PeBuilder or read from sample files, and
// compares the hexadecimal text of their edits with expected values. Tables tie an edit's object
// name to the place poked in the image and the text wanted; poke writes a row into the builder,
// load() makes the image current in the fixture's mem, and open() then creates a view on it. That
// order is required, because a view keeps the texts it took while opening. The fixture's sink
// gathers what the views report. Further tests cover scrolling, resizing and the dialogs behind
// the buttons.
constexpr std::uint32_t kNt = 0x80;        // the builder's e_lfanew
// The 24 bytes are the 4-byte signature and the 20-byte file header, so the optional header starts
// at 0x98.
constexpr std::uint32_t kOpt = kNt + 24;   // its optional header

// Object names in header order. SampleBinariesMatchReferenceTools pairs them by index with its dos
// texts, so an entry moved here must move there as well. The spelling has to match the widgets
// exactly, Edid_e_minalloc included.
const char* const kDosEdits[] = {
    "Edit_e_magic", "Edit_e_cblp",   "Edit_e_cp",     "Edit_e_crlc",    "Edit_e_cparhdr",
    "Edid_e_minalloc", "Edit_e_maxalloc", "Edit_e_ss", "Edit_e_sp",     "Edit_e_csum",
    "Edit_e_ip",    "Edit_e_cs",     "Edit_e_lfarlc", "Edit_e_ovno",    "Edit_e_res4",
    "Edit_e_oemid", "Edit_e_oeminfo", "Edit_e_res2_10", "Edit_e_lfanew",
};

// The order is that of the file header, and the unsupported-header test pairs these seven names by
// index with its expected texts.
const char* const kFileHeaderEdits[] = {
    "Edit_Machine",         "Edit_NumberOfSections",     "Edit_TimeDateStamp",  "Edit_PointerToSymbolTable",
    "Edit_NumberOfSymbols", "Edit_SizeOfOptionalHeader", "Edit_Characteristics",
};

// Used to check that all thirty optional header rows are empty, so the order has no effect on the
// result.
const char* const kOptionalEdits[] = {
    "Edit_Magic",
    "Edit_MajorLinkerVersion",
    "Edit_MinorLinkerVersion",
    "Edit_SizeOfCode",
    "Edit_SizeOfInitializedData",
    "Edit_SizeOfUninitializedData",
    "Edit_AddressOfEntryPoint",
    "Edit_BaseOfCode",
    "Edit_BaseOfData",
    "Edit_ImageBase",
    "Edit_SectionAlignment",
    "Edit_FileAlignment",
    "Edit_MajorOperatingSystemVersion",
    "Edit_MinorOperatingSystemVersion",
    "Edit_MajorImageVersion",
    "Edit_MinorImageVersion",
    "Edit_MajorSubsystemVersion",
    "Edit_MinorSubsystemVersion",
    "Edit_Win32VersionValue",
    "Edit_SizeOfImage",
    "Edit_SizeOfHeaders",
    "Edit_CheckSum",
    "Edit_Subsystem",
    "Edit_DllCharacteristics",
    "Edit_SizeOfStackReserve",
    "Edit_SizeOfStackCommit",
    "Edit_SizeOfHeapReserve",
    "Edit_SizeOfHeapCommit",
    "Edit_LoaderFlags",
    "Edit_NumberOfRvaAndSizes",
};

// The text the NT headers view reports when it can't use the headers; it is compared whole, as
// UTF-8.
const std::string kUnsupported = "不支持的系统";

// A field poked at a literal offset (bytes 0: left as the builder made it)
// and the text its edit must show.
struct FieldRow {
    const char* edit;
    // Counted from the start of the image, not from the header the field belongs to.
    std::uint32_t at;
    // The width to write, 1, 2, 4 or 8; with 0, both at and value are ignored.
    int bytes;
    // Wide enough for the 8-byte fields of PE32+; poke narrows it for the smaller widths.
    std::uint64_t value;
    // Upper-case hexadecimal, padded with zeros. Most fields get two digits per byte, but e_lfanew
    // is padded to only four and the 8-byte fields to only eight, and longer values grow past
    // that: 0x80 gives 0080, 0x140000000 gives 140000000.
    const char* expected;
};

// The width picks the builder's setter, and the cast keeps only the low bytes of the value. A row
// of 4 bytes with value 0x1200 at kOpt + 4 becomes a 32-bit write at 0x9C. Width 0 falls to the
// default branch and changes nothing.
void poke(PeBuilder& b, const FieldRow& row)
{
    switch (row.bytes) {
    case 1: b.u8(row.at, static_cast<std::uint8_t>(row.value)); break;
    case 2: b.u16(row.at, static_cast<std::uint16_t>(row.value)); break;
    case 4: b.u32(row.at, static_cast<std::uint32_t>(row.value)); break;
    case 8: b.u64(row.at, row.value); break;
    default: break;
    }
}

// Gives null when the view has no edit of that name, so callers that use the pointer assert on it
// first.
QLineEdit* editOf(QWidget* w, const char* name)
{
    return w->findChild<QLineEdit*>(QString::fromLatin1(name));
}

// The caption label whose buddy is the edit.
QString captionOf(QWidget* w, QLineEdit* edit)
{
    for (QLabel* label : w->findChildren<QLabel*>())
        if (label->buddy() == edit)
            return label->text();
    // An edit without a caption gives an empty string, which then fails the comparison with the
    // expected caption.
    return {};
}

std::vector<std::uint8_t> sampleFile(const char* name)
{
    return readTestData(name);
}

// angleY counts eighths of a degree: 120 is one notch of a usual wheel, positive is up and
// negative is down. The pixel delta stays null, so only the angle speaks. sendEvent delivers the
// event before it returns, so the scroll bar can be read right after.
void sendWheel(QWidget* target, int angleY)
{
    QWheelEvent wheel(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, angleY), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &wheel);
}

class DosHeaderView : public UiTest {
protected:
    // The view reads the fixture's mem, so load() has to come first; a later load doesn't refresh
    // the texts. The tests that open several views close each one themselves.
    Tfrm_DOS* open()
    {
        auto* view = new Tfrm_DOS(mem, sink);
        view->show();
        return view;
    }
};

class NtHeadersView : public UiTest {
protected:
    // Works as in DosHeaderView, but also handles the waiting events, so that the layout is
    // settled before a test reads scroll ranges or widget sizes.
    TFrm_PE* open()
    {
        auto* view = new TFrm_PE(mem, sink);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }
};

// All rows are poked into one image and checked in one view. Caption, object name, offset and text
// are tested together, so a label tied to the wrong edit fails as surely as a wrong offset does.
TEST_F(DosHeaderView, EveryRowShowsItsFieldUnderItsCaption)
{
    struct Row {
        const char* caption;
        FieldRow field;
    };
    // Distinct values, so that a row reading its neighbour's word shows.
    const Row rows[] = {
        {"e_magic  (标记)", {"Edit_e_magic", 0, 0, 0, "5A4D"}},
        {"e_cblp  (文件最后一页的字节数)", {"Edit_e_cblp", 2, 2, 0x0090, "0090"}},
        {"e_cp  (文件中的页面)", {"Edit_e_cp", 4, 2, 0x0003, "0003"}},
        {"e_crlc  (重新定位)", {"Edit_e_crlc", 6, 2, 0x0102, "0102"}},
        {"e_cparhdr  (段落标题大小)", {"Edit_e_cparhdr", 8, 2, 0x0004, "0004"}},
        {"e_minalloc  (最少需要额外的段落)", {"Edid_e_minalloc", 10, 2, 0x0A0B, "0A0B"}},
        {"e_maxalloc  (需要最多额外段落)", {"Edit_e_maxalloc", 12, 2, 0xFFFF, "FFFF"}},
        {"e_ss  (DOS代码的初始化堆栈SS)", {"Edit_e_ss", 14, 2, 0x0E0F, "0E0F"}},
        {"e_sp  (DOS代码的初始化堆栈指针)", {"Edit_e_sp", 16, 2, 0x00B8, "00B8"}},
        {"e_csum  (校验和)", {"Edit_e_csum", 18, 2, 0x1213, "1213"}},
        {"e_ip  (DOS代码的初始化指令入口[指针IP])", {"Edit_e_ip", 20, 2, 0x1415, "1415"}},
        {"e_cs  (DOS代码的初始堆栈入口)", {"Edit_e_cs", 22, 2, 0x1617, "1617"}},
        {"e_lfarlc  (重定位表的文件地址)", {"Edit_e_lfarlc", 24, 2, 0x0040, "0040"}},
        {"e_ovno  (套印号码)", {"Edit_e_ovno", 26, 2, 0x1A1B, "1A1B"}},
        {"e_res[4]  (保留字)", {"Edit_e_res4", 0, 0, 0, "0000000A"}},
        {"e_oemid  (OEM标识符)", {"Edit_e_oemid", 36, 2, 0x2425, "2425"}},
        {"e_oeminfo  (OEM信息)", {"Edit_e_oeminfo", 38, 2, 0x2627, "2627"}},
        {"e_res2[10]  (保留字)", {"Edit_e_res2_10", 0, 0, 0, "0000000037"}},
        {"e_lfanew  (到PE头开始的偏移量)", {"Edit_e_lfanew", 0, 0, 0, "0080"}},
    };
    PeBuilder b;
    for (const Row& row : rows)
        poke(b, row.field);
    // e_res 1, 2, 3, 4 and e_res2 1 to 10: only the sums are shown.
    for (std::uint16_t i = 0; i < 4; ++i)
        b.u16(28 + 2u * i, static_cast<std::uint16_t>(i + 1));
    // The ten words fill offsets 40 to 59 and end just before e_lfanew at 60, which must stay
    // intact. Their sum is 55, or 0x37, shown with ten digits as 0000000037; the four words of
    // e_res add up to 10, or 0000000A.
    for (std::uint16_t i = 0; i < 10; ++i)
        b.u16(40 + 2u * i, static_cast<std::uint16_t>(i + 1));
    load(b);

    Tfrm_DOS* view = open();
    EXPECT_EQ(view->windowTitle(), QStringLiteral("DOS头"));
    // As many edits as rows: one added to the view without a row here makes this fail.
    EXPECT_EQ(view->findChildren<QLineEdit*>().size(), 19);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.field.edit);
        QLineEdit* edit = editOf(view, row.field.edit);
        // Stops the test here, since the next lines use the pointer.
        ASSERT_NE(edit, nullptr);
        EXPECT_TRUE(edit->isReadOnly());
        EXPECT_EQ(edit->accessibleDescription(), QString::fromLatin1(row.field.edit));
        EXPECT_EQ(captionOf(view, edit), QString::fromUtf8(row.caption));
        EXPECT_EQ(edit->text(), QString::fromLatin1(row.field.expected));
    }
    // A well-formed header must be shown without any message.
    EXPECT_TRUE(sink.entries.empty());
}

TEST_F(DosHeaderView, ReservedSumsAndLfanewKeepTheirWidths)
{
    struct Case {
        const char* name;
        // A std::function, because some cases use plain lambdas and others the capturing ones that
        // words returns.
        std::function<void(PeBuilder&)> change;
        const char* edit;
        const char* expected;
    };
    // Makes a change that fills count 16-bit words from offset at with v. The inner lambda copies
    // its captures, as it runs long after this call has returned. Four words of FFFF add up to 4 *
    // 65535 = 262140, or 3FFFC; a 16-bit sum would have shown FFFC. Ten of them give 9FFF6.
    const auto words = [](std::uint32_t at, int count, std::uint16_t v) {
        return [=](PeBuilder& b) {
            for (int i = 0; i < count; ++i)
                b.u16(at + 2u * static_cast<std::uint32_t>(i), v);
        };
    };
    // The e_lfanew cases point to places where no NT headers need to be, which is fine here
    // because only the number itself is compared. The value -2 has the bits FFFFFFFE.
    const Case cases[] = {
        {"typical stub: e_res zero", [](PeBuilder&) {}, "Edit_e_res4", "00000000"},
        {"typical stub: e_res2 zero", [](PeBuilder&) {}, "Edit_e_res2_10", "0000000000"},
        {"e_res 1,2,3,4",
         [](PeBuilder& b) { b.u16(28, 1).u16(30, 2).u16(32, 3).u16(34, 4); }, "Edit_e_res4", "0000000A"},
        {"e_res all FFFF: unsigned, carried past 16 bits", words(28, 4, 0xFFFF), "Edit_e_res4", "0003FFFC"},
        {"e_res2 all FFFF: unsigned, carried past 16 bits", words(40, 10, 0xFFFF), "Edit_e_res2_10", "000009FFF6"},
        {"e_lfanew 0x100", [](PeBuilder& b) { b.rawLfanew(0x100); }, "Edit_e_lfanew", "0100"},
        {"e_lfanew 0x12345: longer than 4 digits", [](PeBuilder& b) { b.rawLfanew(0x12345); }, "Edit_e_lfanew",
         "12345"},
        {"e_lfanew negative: its unsigned bits", [](PeBuilder& b) { b.rawLfanew(-2); }, "Edit_e_lfanew",
         "FFFFFFFE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new builder for each case, so that no change carries over into the next one.
        PeBuilder b;
        c.change(b);
        load(b);
        Tfrm_DOS* view = open();
        EXPECT_EQ(editText(view, c.edit), QString::fromLatin1(c.expected));
        view->close();
    }
}

// A header cut short shows the fields before the cut (test_cut_images.cpp);
// an empty buffer has none.
TEST_F(DosHeaderView, EmptyBufferLeavesEveryEditEmpty)
{
    // With no bytes at all, even the first field, e_magic, has nothing to read.
    load(PeBuilder().resize(0));
    Tfrm_DOS* view = open();
    for (const char* name : kDosEdits)
        EXPECT_EQ(editText(view, name), QString()) << name;
    // An empty buffer isn't reported either; the blank edits are the whole effect.
    EXPECT_TRUE(sink.entries.empty());
}

// Fills the 32-bit layout, where BaseOfData has its own place, ImageBase is 4 bytes wide and the
// stack and heap sizes are 4 bytes each. The second half checks the fixed labels and the buttons
// beside the fields.
TEST_F(NtHeadersView, Pe32ShowsEveryFieldUnderItsCaption)
{
    struct Row {
        const char* caption;
        FieldRow field;
    };
    // Rows of width 0 expect what the builder writes by itself, such as Machine 014C and Magic
    // 010B. The others give an absolute offset: Subsystem at kOpt + 68 is 0xDC in the image.
    const Row rows[] = {
        {"Signature：", {"Edit_Signature", 0, 0, 0, "00004550"}},
        {"Machine  ( 运行平台)", {"Edit_Machine", 0, 0, 0, "014C"}},
        {"NumberOfSections  (文件的区块数目)", {"Edit_NumberOfSections", kNt + 6, 2, 6, "0006"}},
        {"TimeDateStamp  (文件创建日期和时间)", {"Edit_TimeDateStamp", kNt + 8, 4, 0x5F5E1000, "5F5E1000"}},
        {"PointerToSymbolTable  (指向符号表)", {"Edit_PointerToSymbolTable", kNt + 12, 4, 0x12345, "00012345"}},
        {"NumberOfSymbols  (符号表中符号个数)", {"Edit_NumberOfSymbols", kNt + 16, 4, 0x2A, "0000002A"}},
        {"SizeOfOptionalHeader  (IMAGE_OPTIONAL_HEADER32 结构大小)", {"Edit_SizeOfOptionalHeader", 0, 0, 0, "00E0"}},
        {"Characteristics  (文件属性)", {"Edit_Characteristics", 0, 0, 0, "0102"}},
        {"Magic  (标志)", {"Edit_Magic", 0, 0, 0, "010B"}},
        {"MajorLinkerVersion  (链接程序的主版本号)", {"Edit_MajorLinkerVersion", kOpt + 2, 1, 14, "0E"}},
        {"MinorLinkerVersion  (链接程序的次版本号)", {"Edit_MinorLinkerVersion", kOpt + 3, 1, 5, "05"}},
        {"SizeOfCode  (所有含代码的节的总大小)", {"Edit_SizeOfCode", kOpt + 4, 4, 0x1200, "00001200"}},
        {"SizeOfInitializedData  (所有含已初始化数据的节的总大小)",
         {"Edit_SizeOfInitializedData", kOpt + 8, 4, 0x3400, "00003400"}},
        {"SizeOfUninitializedData  (所有含未初始化数据的节的大小)",
         {"Edit_SizeOfUninitializedData", kOpt + 12, 4, 0x56, "00000056"}},
        {"AddressOfEntryPoint  (程序执行入口RVA)", {"Edit_AddressOfEntryPoint", kOpt + 16, 4, 0x14B0, "000014B0"}},
        {"BaseOfCode  (代码的区块的起始RVA)", {"Edit_BaseOfCode", kOpt + 20, 4, 0x1100, "00001100"}},
        {"BaseOfData  (数据的区块的起始RVA)", {"Edit_BaseOfData", kOpt + 24, 4, 0x3000, "00003000"}},
        {"ImageBase  (程序的首选装载地址)", {"Edit_ImageBase", kOpt + 28, 4, 0x00400000, "00400000"}},
        {"SectionAlignment  (内存中的区块的对齐大小)", {"Edit_SectionAlignment", kOpt + 32, 4, 0x1000, "00001000"}},
        {"FileAlignment  (文件中的区块的对齐大小)", {"Edit_FileAlignment", kOpt + 36, 4, 0x200, "00000200"}},
        {"MajorOperatingSystemVersion  (要求操作系统最低版本号的主版本号)",
         {"Edit_MajorOperatingSystemVersion", kOpt + 40, 2, 6, "0006"}},
        {"MinorOperatingSystemVersion  (要求操作系统最低版本号的副版本号)",
         {"Edit_MinorOperatingSystemVersion", kOpt + 42, 2, 1, "0001"}},
        {"MajorImageVersion  (可运行于操作系统的主版本号)", {"Edit_MajorImageVersion", kOpt + 44, 2, 0xA, "000A"}},
        {"MinorImageVersion  (可运行于操作系统的次版本号)", {"Edit_MinorImageVersion", kOpt + 46, 2, 0xB, "000B"}},
        {"MajorSubsystemVersion  (要求最低子系统版本的主版本号)",
         {"Edit_MajorSubsystemVersion", kOpt + 48, 2, 0xC, "000C"}},
        {"MinorSubsystemVersion  (要求最低子系统版本的次版本号)",
         {"Edit_MinorSubsystemVersion", kOpt + 50, 2, 0xD, "000D"}},
        {"Win32VersionValue  (保留字段)", {"Edit_Win32VersionValue", kOpt + 52, 4, 0x11223344, "11223344"}},
        {"SizeOfImage  (映像装入内存后的总尺寸)", {"Edit_SizeOfImage", kOpt + 56, 4, 0xC000, "0000C000"}},
        {"SizeOfHeaders  (所有头 + 区块表的尺寸大小)", {"Edit_SizeOfHeaders", kOpt + 60, 4, 0x400, "00000400"}},
        {"CheckSum  (映像的校检和)", {"Edit_CheckSum", kOpt + 64, 4, 0x602E, "0000602E"}},
        {"Subsystem  (可执行文件期望的子系统)", {"Edit_Subsystem", kOpt + 68, 2, 3, "0003"}},
        {"DllCharacteristics  (DllMain()函数何时被调用，默认为 0)",
         {"Edit_DllCharacteristics", kOpt + 70, 2, 0x8140, "8140"}},
        {"SizeOfStackReserve  (初始化时的栈大小)", {"Edit_SizeOfStackReserve", kOpt + 72, 4, 0x100000, "00100000"}},
        {"SizeOfStackCommit  (初始化时实际提交的栈大小)", {"Edit_SizeOfStackCommit", kOpt + 76, 4, 0x1000, "00001000"}},
        {"SizeOfHeapReserve  (初始化时保留的堆大小)", {"Edit_SizeOfHeapReserve", kOpt + 80, 4, 0x200000, "00200000"}},
        {"SizeOfHeapCommit  (初始化时实际提交的堆大小)", {"Edit_SizeOfHeapCommit", kOpt + 84, 4, 0x2000, "00002000"}},
        {"LoaderFlags  (与调试有关，默认为 0)", {"Edit_LoaderFlags", kOpt + 88, 4, 0xA1B2C3D4, "A1B2C3D4"}},
        {"NumberOfRvaAndSizes  (下边数据目录的项数)", {"Edit_NumberOfRvaAndSizes", kOpt + 92, 4, 0xF, "0000000F"}},
    };
    PeBuilder b;
    for (const Row& row : rows)
        poke(b, row.field);
    // Where PE32+ keeps LoaderFlags and NumberOfRvaAndSizes: a PE32 must not read them.
    b.u32(kOpt + 104, 0xDEAD0001).u32(kOpt + 108, 0xDEAD0002);
    load(b);

    TFrm_PE* view = open();
    EXPECT_EQ(view->windowTitle(), QStringLiteral("NT映像头"));
    // Signature, seven file header rows, thirty optional header rows, and Edit1.
    EXPECT_EQ(view->findChildren<QLineEdit*>().size(), 39);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.field.edit);
        QLineEdit* edit = editOf(view, row.field.edit);
        ASSERT_NE(edit, nullptr);
        EXPECT_TRUE(edit->isReadOnly());
        EXPECT_EQ(edit->accessibleDescription(), QString::fromLatin1(row.field.edit));
        EXPECT_EQ(captionOf(view, edit), QString::fromUtf8(row.caption));
        EXPECT_EQ(edit->text(), QString::fromLatin1(row.field.expected));
    }
    EXPECT_TRUE(sink.entries.empty());

    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("Label_File"))->text(), QStringLiteral("文件头："));
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("Label_OPTIONAL"))->text(), QStringLiteral("可选映像头："));
    bool peMark = false;
    // This label is looked up by its text, and only inside Panel1, so the same words elsewhere in
    // the window wouldn't count.
    for (QLabel* label : view->Panel1->findChildren<QLabel*>())
        peMark = peMark || label->text() == QStringLiteral("PE标志");
    EXPECT_TRUE(peMark);

    const char* const buttons[] = {"Btn_Machine", "Btn_Time",      "Btn_Chara",
                                   "Btn_Magic",   "Btn_Subsystem", "Btn_DllCharacteristics"};
    // Exactly the six buttons named above; a further one would need an entry of its own.
    EXPECT_EQ(view->findChildren<QPushButton*>().size(), 6);
    for (const char* name : buttons) {
        SCOPED_TRACE(name);
        auto* button = view->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QStringLiteral(" ？"));
        EXPECT_EQ(button->accessibleDescription(), QString::fromLatin1(name));
        // The buttons all carry the same question mark, so a screen reader needs a name to
        // announce; its wording is left open here.
        EXPECT_FALSE(button->accessibleName().isEmpty());
    }
}

// PE32+ drops BaseOfData and widens ImageBase to 8 bytes at kOpt + 24. From kOpt + 72 the four
// stack and heap sizes take 8 bytes each, which moves LoaderFlags from 88 to 104 and
// NumberOfRvaAndSizes from 92 to 108. The fields between 32 and 71 keep their PE32 offsets.
TEST_F(NtHeadersView, Pe32PlusReadsItsOwnLayout)
{
    // SizeOfHeapReserve and SizeOfHeapCommit need more than 32 bits, so a view that cuts them to
    // their low half fails, while 0x1000 shows that small values are still padded to eight digits.
    const FieldRow rows[] = {
        {"Edit_Signature", 0, 0, 0, "00004550"},
        {"Edit_Machine", 0, 0, 0, "8664"},
        {"Edit_NumberOfSections", kNt + 6, 2, 0x11, "0011"},
        {"Edit_TimeDateStamp", kNt + 8, 4, 0x80000000, "80000000"},
        {"Edit_PointerToSymbolTable", kNt + 12, 4, 0, "00000000"},
        {"Edit_NumberOfSymbols", kNt + 16, 4, 0x100, "00000100"},
        {"Edit_SizeOfOptionalHeader", 0, 0, 0, "00F0"},
        {"Edit_Characteristics", 0, 0, 0, "0022"},
        {"Edit_Magic", 0, 0, 0, "020B"},
        {"Edit_MajorLinkerVersion", kOpt + 2, 1, 2, "02"},
        {"Edit_MinorLinkerVersion", kOpt + 3, 1, 0x28, "28"},
        {"Edit_SizeOfCode", kOpt + 4, 4, 0x1800, "00001800"},
        {"Edit_SizeOfInitializedData", kOpt + 8, 4, 0x3800, "00003800"},
        {"Edit_SizeOfUninitializedData", kOpt + 12, 4, 0x200, "00000200"},
        {"Edit_AddressOfEntryPoint", kOpt + 16, 4, 0x14D0, "000014D0"},
        {"Edit_BaseOfCode", kOpt + 20, 4, 0x1000, "00001000"},
        // PE32's BaseOfData place holds ImageBase's low half, 40000000 here: never shown.
        {"Edit_BaseOfData", 0, 0, 0, "00000000"},
        {"Edit_ImageBase", kOpt + 24, 8, 0x140000000, "140000000"},
        {"Edit_SectionAlignment", kOpt + 32, 4, 0x2000, "00002000"},
        {"Edit_FileAlignment", kOpt + 36, 4, 0x400, "00000400"},
        {"Edit_MajorOperatingSystemVersion", kOpt + 40, 2, 6, "0006"},
        {"Edit_MinorOperatingSystemVersion", kOpt + 42, 2, 1, "0001"},
        {"Edit_MajorImageVersion", kOpt + 44, 2, 0xA, "000A"},
        {"Edit_MinorImageVersion", kOpt + 46, 2, 0xB, "000B"},
        {"Edit_MajorSubsystemVersion", kOpt + 48, 2, 5, "0005"},
        {"Edit_MinorSubsystemVersion", kOpt + 50, 2, 2, "0002"},
        {"Edit_Win32VersionValue", kOpt + 52, 4, 0x11223344, "11223344"},
        {"Edit_SizeOfImage", kOpt + 56, 4, 0xD000, "0000D000"},
        {"Edit_SizeOfHeaders", kOpt + 60, 4, 0x600, "00000600"},
        {"Edit_CheckSum", kOpt + 64, 4, 0x6EB8, "00006EB8"},
        {"Edit_Subsystem", kOpt + 68, 2, 2, "0002"},
        {"Edit_DllCharacteristics", kOpt + 70, 2, 0x0160, "0160"},
        {"Edit_SizeOfStackReserve", kOpt + 72, 8, 0x100000, "00100000"},
        {"Edit_SizeOfStackCommit", kOpt + 80, 8, 0x1000, "00001000"},
        {"Edit_SizeOfHeapReserve", kOpt + 88, 8, 0x123456789AB, "123456789AB"},
        {"Edit_SizeOfHeapCommit", kOpt + 96, 8, 0xFEDCBA9876543210, "FEDCBA9876543210"},
        {"Edit_LoaderFlags", kOpt + 104, 4, 0xA1B2C3D4, "A1B2C3D4"},
        {"Edit_NumberOfRvaAndSizes", kOpt + 108, 4, 0xF, "0000000F"},
    };
    // The kind has to be chosen here, because the rows leave Magic and SizeOfOptionalHeader to the
    // builder.
    PeBuilder b(PeBuilder::Kind::PE32Plus);
    for (const FieldRow& row : rows)
        poke(b, row);
    load(b);

    TFrm_PE* view = open();
    for (const FieldRow& row : rows) {
        SCOPED_TRACE(row.edit);
        EXPECT_EQ(editText(view, row.edit), QString::fromLatin1(row.expected));
    }
    EXPECT_TRUE(sink.entries.empty());
}

// Cut files show the fields before the cut: test_cut_images.cpp.
TEST_F(NtHeadersView, UnsupportedOrMisplacedHeadersLeaveTheirRowsEmpty)
{
    struct Case {
        const char* name;
        PeBuilder image;
        // The complete list in order, so a missing or an extra message fails as well.
        std::vector<std::string> messages;
        // True when the file header can still be read: a strange Magic lies behind it, whereas a
        // misplaced e_lfanew leaves nothing to find.
        bool fileHeader;
    };
    const Case cases[] = {
        // Two evaluations before the file header is read and two after.
        {"Magic 0x107", PeBuilder().magic(0x107), {kUnsupported, kUnsupported, kUnsupported, kUnsupported}, true},
        {"NT headers past the end", PeBuilder().rawLfanew(0x1000),
         {kUnsupported, kUnsupported, kUnsupported, kUnsupported}, false},
        {"negative e_lfanew", PeBuilder().rawLfanew(-8), {kUnsupported, kUnsupported, kUnsupported, kUnsupported},
         false},
    };
    // What the builder writes when nothing is set, in the order of kFileHeaderEdits; the section
    // count and the time stamp are zero.
    const char* const pe32FileHeader[] = {"014C", "0000", "00000000", "00000000", "00000000", "00E0", "0102"};
    const char* const pe32PlusFileHeader[] = {"8664", "0000", "00000000", "00000000", "00000000", "00F0", "0022"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before the load, so that the messages counted below belong to this case alone.
        sink.clear();
        load(c.image);
        TFrm_PE* view = open();
        EXPECT_EQ(sink.messages(), c.messages);
        EXPECT_TRUE(sink.errorReports().empty());
        // The signature row stays empty even for Magic 0x107, where the file header rows are
        // filled, so a blank signature doesn't mean that nothing was read.
        EXPECT_EQ(editText(view, "Edit_Signature"), QString());
        const char* const* fileTexts = c.image.isPlus() ? pe32PlusFileHeader : pe32FileHeader;
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(editText(view, kFileHeaderEdits[i]),
                      c.fileHeader ? QString::fromLatin1(fileTexts[i]) : QString())
                << kFileHeaderEdits[i];
        for (const char* name : kOptionalEdits)
            EXPECT_EQ(editText(view, name), QString()) << name;
        view->close();
    }
}

// Drives the scroll bar from the top to the end and part of the way back. The step is always 25
// pixels, cut short only where the range ends.
TEST_F(NtHeadersView, WheelStepsTwentyFivePixelsWithinTheRange)
{
    load(PeBuilder());
    TFrm_PE* view = open();
    QScrollBar* bar = view->ScrollBox3->verticalScrollBar();
    // A height whose range is no multiple of the step, so the last step is short.
    if (bar->maximum() % 25 == 0) {
        // Another window height gives another scroll range; the events must run before the new
        // maximum can be read.
        view->resize(873, 604);
        QCoreApplication::processEvents();
    }
    // Taken only now, since the resize above may have changed it.
    const int max = bar->maximum();
    // The way back at the end takes two full steps, so the range must hold more than 50 pixels.
    ASSERT_GT(max, 50);
    ASSERT_NE(max % 25, 0);
    QWidget* viewport = view->ScrollBox3->viewport();

    sendWheel(viewport, 120);
    EXPECT_EQ(bar->value(), 0) << "up at the top";

    std::vector<int> positions;
    // The limit of 100 ends the loop if the wheel doesn't move the bar, and the checks below then
    // fail instead of the test hanging.
    for (int i = 0; i < 100 && bar->value() < max; ++i) {
        sendWheel(viewport, -120);
        positions.push_back(bar->value());
    }
    ASSERT_FALSE(positions.empty());
    // All positions but the last must be exact multiples of 25. Adding 1 to i, rather than taking
    // 1 from size(), avoids an unsigned wrap.
    for (std::size_t i = 0; i + 1 < positions.size(); ++i)
        EXPECT_EQ(positions[i], 25 * static_cast<int>(i + 1));
    EXPECT_EQ(positions.back(), max);
    // With a maximum of 60 the positions would be 25, 50 and 60: the last step covers 60 - 25 * 2
    // = 10 pixels.
    EXPECT_LT(max - 25 * static_cast<int>(positions.size() - 1), 25) << "the last step is the rest";

    sendWheel(viewport, -120);
    EXPECT_EQ(bar->value(), max) << "down at the end";
    sendWheel(viewport, 120);
    // Steps back are counted from where the bar stands, not from the multiples of 25: from 60 the
    // bar goes to 35, not to 50.
    EXPECT_EQ(bar->value(), max - 25);
    // A wheel turned by less than a notch still moves one full step.
    sendWheel(viewport, 15);
    EXPECT_EQ(bar->value(), max - 50);
}

TEST_F(NtHeadersView, OptionalHeaderPanelStretchesInATallWindow)
{
    load(PeBuilder());
    TFrm_PE* view = open();
    // The widget inside the scroll area, whose coordinates the panels and Edit1 use.
    QWidget* content = view->ScrollBox3->widget();
    // Behind the panels: it only holds the scroll range.
    EXPECT_NE(content->childAt(view->Edit1->geometry().center()), view->Edit1);

    // Tall enough for the whole content to fit, which is why the scroll range drops to 0.
    view->resize(873, 1200);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->ScrollBox3->verticalScrollBar()->maximum(), 0);
    EXPECT_GT(view->Panel3->height(), 632);
    // QRect::bottom() is the last row inside the rectangle, so a panel that reaches the lower edge
    // gives the height less one.
    EXPECT_EQ(view->Panel3->geometry().bottom(), content->height() - 1);
}

// The edit is checked first, to be sure that the view really holds a zero stamp. The press must
// then do nothing at all: no dialog and no message.
TEST_F(NtHeadersView, TimeButtonOpensNothingForAZeroStamp)
{
    load(PeBuilder().timeDateStamp(0));
    TFrm_PE* view = open();
    ASSERT_EQ(editText(view, "Edit_TimeDateStamp"), QStringLiteral("00000000"));
    view->Btn_Time->click();
    EXPECT_TRUE(windowsOf<Tfrm_TimedateStamp>().isEmpty());
    EXPECT_TRUE(sink.entries.empty());
}

// Presses each button twice and counts the windows after each press: the first dialog must stay
// open and must not be reused for the second press.
TEST_F(NtHeadersView, EachFieldButtonOpensANewDialog)
{
    load(PeBuilder());
    TFrm_PE* view = open();
    const struct {
        const char* name;
        QPushButton* button;
        // windowsOf takes the dialog type as a template argument, so each row needs its own
        // function to count its kind.
        std::function<qsizetype()> count;
    } cases[] = {
        {"Btn_Machine", view->Btn_Machine, [] { return windowsOf<Tfrm_Machine>().size(); }},
        {"Btn_Chara", view->Btn_Chara, [] { return windowsOf<Tfrm_Characteristics>().size(); }},
        {"Btn_Magic", view->Btn_Magic, [] { return windowsOf<TFrm_Magic>().size(); }},
        {"Btn_Subsystem", view->Btn_Subsystem, [] { return windowsOf<Tfrm_Subsystem>().size(); }},
        {"Btn_DllCharacteristics", view->Btn_DllCharacteristics,
         [] { return windowsOf<Tfrm_DllCharacteristics>().size(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.button->click();
        EXPECT_EQ(c.count(), 1);
        c.button->click();
        EXPECT_EQ(c.count(), 2) << "a second press opens a second dialog";
    }
    // Btn_Time isn't in the table, because the builder's stamp is zero by default and that button
    // then opens nothing. None of the other buttons may open its dialog by mistake.
    EXPECT_TRUE(windowsOf<Tfrm_TimedateStamp>().isEmpty());
}

// Opens the view on a PE32 image and then swaps in a PE32+ with another stamp and subsystem,
// without telling the view. The edits must keep the first image's texts while the buttons still
// open their dialogs.
TEST_F(NtHeadersView, AfterAReloadTheViewKeepsItsTextsButItsButtonsActNow)
{
    load(PeBuilder().timeDateStamp(0x5F5E1000).subsystem(3));
    TFrm_PE* view = open();
    load(PeBuilder(PeBuilder::Kind::PE32Plus).timeDateStamp(0x80000000).subsystem(2));

    view->Btn_Subsystem->click();
    EXPECT_EQ(windowsOf<Tfrm_Subsystem>().size(), 1);

    // The first image's stamp 0x5F5E1000 is 1600000000; the one loaded since, 0x80000000, would be
    // 2147483648, so the two can't be confused.
    view->Btn_Time->click();
    const auto stamps = windowsOf<Tfrm_TimedateStamp>();
    // Must hold before front() is used below, as an empty list has no first element.
    ASSERT_EQ(stamps.size(), 1);
    EXPECT_EQ(stamps.front()->dd, 1600000000u) << "the stamp the view shows";
    EXPECT_EQ(stamps.front()->windowTitle(), QStringLiteral("文件创建时间"));
    EXPECT_EQ(stamps.front()->windowModality(), Qt::ApplicationModal);

    // These are the first image's values; the second would give 8664 for Machine and 0002 for
    // Subsystem.
    EXPECT_EQ(editText(view, "Edit_Machine"), QStringLiteral("014C"));
    EXPECT_EQ(editText(view, "Edit_Subsystem"), QStringLiteral("0003"));
    EXPECT_EQ(editText(view, "Edit_ImageBase"), QStringLiteral("00400000"));
    EXPECT_EQ(editText(view, "Edit_TimeDateStamp"), QStringLiteral("5F5E1000"));
    EXPECT_TRUE(sink.errorReports().empty());
}

// Every field of the sample binaries, against objdump -p and pefile.
TEST_F(NtHeadersView, SampleBinariesMatchReferenceTools)
{
    struct Sample {
        const char* file;
        // Pairs of an edit's object name and its text; they are looked up by name, so their order
        // is free.
        std::vector<std::pair<const char*, const char*>> nt;
    };
    // The 64-bit sample expects 00000000 for BaseOfData, a field PE32+ doesn't have, and nine
    // digits for ImageBase.
    const Sample samples[] = {
        {"hello32.exe",
         {{"Edit_Signature", "00004550"},
          {"Edit_Machine", "014C"},
          {"Edit_NumberOfSections", "000A"},
          {"Edit_TimeDateStamp", "6B1F8EA4"},
          {"Edit_PointerToSymbolTable", "00000000"},
          {"Edit_NumberOfSymbols", "00000000"},
          {"Edit_SizeOfOptionalHeader", "00E0"},
          {"Edit_Characteristics", "030E"},
          {"Edit_Magic", "010B"},
          {"Edit_MajorLinkerVersion", "02"},
          {"Edit_MinorLinkerVersion", "28"},
          {"Edit_SizeOfCode", "00001800"},
          {"Edit_SizeOfInitializedData", "00003800"},
          {"Edit_SizeOfUninitializedData", "00000200"},
          {"Edit_AddressOfEntryPoint", "000014B0"},
          {"Edit_BaseOfCode", "00001000"},
          {"Edit_BaseOfData", "00003000"},
          {"Edit_ImageBase", "00400000"},
          {"Edit_SectionAlignment", "00001000"},
          {"Edit_FileAlignment", "00000200"},
          {"Edit_MajorOperatingSystemVersion", "0004"},
          {"Edit_MinorOperatingSystemVersion", "0000"},
          {"Edit_MajorImageVersion", "0001"},
          {"Edit_MinorImageVersion", "0000"},
          {"Edit_MajorSubsystemVersion", "0004"},
          {"Edit_MinorSubsystemVersion", "0000"},
          {"Edit_Win32VersionValue", "00000000"},
          {"Edit_SizeOfImage", "0000C000"},
          {"Edit_SizeOfHeaders", "00000400"},
          {"Edit_CheckSum", "0000602E"},
          {"Edit_Subsystem", "0003"},
          {"Edit_DllCharacteristics", "0140"},
          {"Edit_SizeOfStackReserve", "00200000"},
          {"Edit_SizeOfStackCommit", "00001000"},
          {"Edit_SizeOfHeapReserve", "00100000"},
          {"Edit_SizeOfHeapCommit", "00001000"},
          {"Edit_LoaderFlags", "00000000"},
          {"Edit_NumberOfRvaAndSizes", "00000010"}}},
        {"hello64.exe",
         {{"Edit_Signature", "00004550"},
          {"Edit_Machine", "8664"},
          {"Edit_NumberOfSections", "000B"},
          {"Edit_TimeDateStamp", "6B1F8EA5"},
          {"Edit_PointerToSymbolTable", "00000000"},
          {"Edit_NumberOfSymbols", "00000000"},
          {"Edit_SizeOfOptionalHeader", "00F0"},
          {"Edit_Characteristics", "022E"},
          {"Edit_Magic", "020B"},
          {"Edit_MajorLinkerVersion", "02"},
          {"Edit_MinorLinkerVersion", "28"},
          {"Edit_SizeOfCode", "00001800"},
          {"Edit_SizeOfInitializedData", "00003800"},
          {"Edit_SizeOfUninitializedData", "00000200"},
          {"Edit_AddressOfEntryPoint", "000014D0"},
          {"Edit_BaseOfCode", "00001000"},
          {"Edit_BaseOfData", "00000000"},
          {"Edit_ImageBase", "140000000"},
          {"Edit_SectionAlignment", "00001000"},
          {"Edit_FileAlignment", "00000200"},
          {"Edit_MajorOperatingSystemVersion", "0004"},
          {"Edit_MinorOperatingSystemVersion", "0000"},
          {"Edit_MajorImageVersion", "0000"},
          {"Edit_MinorImageVersion", "0000"},
          {"Edit_MajorSubsystemVersion", "0005"},
          {"Edit_MinorSubsystemVersion", "0002"},
          {"Edit_Win32VersionValue", "00000000"},
          {"Edit_SizeOfImage", "0000D000"},
          {"Edit_SizeOfHeaders", "00000400"},
          {"Edit_CheckSum", "00006EB8"},
          {"Edit_Subsystem", "0003"},
          {"Edit_DllCharacteristics", "0160"},
          {"Edit_SizeOfStackReserve", "00200000"},
          {"Edit_SizeOfStackCommit", "00001000"},
          {"Edit_SizeOfHeapReserve", "00100000"},
          {"Edit_SizeOfHeapCommit", "00001000"},
          {"Edit_LoaderFlags", "00000000"},
          {"Edit_NumberOfRvaAndSizes", "00000010"}}},
    };
    // Both samples carry the same DOS stub header.
    const char* const dos[] = {"5A4D", "0090", "0003", "0000", "0004", "0000", "FFFF", "0000",     "00B8", "0000",
                               "0000", "0000", "0040", "0000", "00000000", "0000", "0000", "0000000000", "0080"};
    // The dos texts run in step with kDosEdits: entry 0 is e_magic, 5A4D, and entry 18 is
    // e_lfanew, 0080.
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.file);
        // Here the bytes of a file go straight into mem, with no builder between.
        mem.replace(sampleFile(s.file));
        // Without any bytes every comparison below would fail, so the test stops here with one
        // clear failure.
        ASSERT_GT(mem.size(), 0u);
        sink.clear();

        auto* ntView = new TFrm_PE(mem, sink);
        ntView->show();
        for (const auto& [edit, expected] : s.nt)
            EXPECT_EQ(editText(ntView, edit), QString::fromLatin1(expected)) << edit;

        // Both views are open over the same buffer and sink, so the check for messages below
        // covers the two together.
        auto* dosView = new Tfrm_DOS(mem, sink);
        dosView->show();
        for (std::size_t i = 0; i < std::size(kDosEdits); ++i)
            EXPECT_EQ(editText(dosView, kDosEdits[i]), QString::fromLatin1(dos[i])) << kDosEdits[i];

        EXPECT_TRUE(sink.entries.empty());
        // Closed before the next sample replaces the bytes they were opened on.
        ntView->close();
        dosView->close();
    }
}

} // namespace
} // namespace vellumark::test
