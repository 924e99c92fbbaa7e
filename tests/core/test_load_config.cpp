/*
 * Checks readLoadConfig and guardFlagsText on built PE images and on two sample programs.
 * patterned and withTables place a structure at kConfigRva, read loads the built image into an
 * ImageBuffer and passes it to readLoadConfig, and the tests compare three outputs: the decoded
 * fields, the notes about what could not be read, and the text lines in tables. kLayout gives the
 * expected name, offset and width of a field in both formats. Its row number doubles as the index
 * into the field list, apart from one swapped pair in PE32+.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/directories/LoadConfig.h"
#include "tests/support/DirectoryImages.h"
#include "tests/support/ListingLines.h"
#include "tests/support/TestData.h"

using namespace vellumark;
using namespace vellumark::test;

namespace {

using Strings = std::vector<std::string>;

// The documented layouts: name, then offset and width in PE32 and in PE32+.
struct Layout {
    const char* name;
    // Pointer-sized fields take 4 bytes in PE32 and 8 in PE32+, so the offsets part from row 8 on:
    // DeCommitFreeBlockThreshold at 24 is followed at 28 in one layout and at 32 in the other.
    std::uint32_t offset32, width32, offset64, width64;
};
// Row numbers matter: the tests rely on 12 and 13 for the swapped pair and on 24 for GuardFlags,
// so a row inserted earlier shifts these and the expected field counts. The last row ends at 188 +
// 4 = 0xC0 and at 312 + 8 = 0x140, the two documented sizes.
const Layout kLayout[] = {
    {"Size", 0, 4, 0, 4},
    {"TimeDateStamp", 4, 4, 4, 4},
    {"MajorVersion", 8, 2, 8, 2},
    {"MinorVersion", 10, 2, 10, 2},
    {"GlobalFlagsClear", 12, 4, 12, 4},
    {"GlobalFlagsSet", 16, 4, 16, 4},
    {"CriticalSectionDefaultTimeout", 20, 4, 20, 4},
    {"DeCommitFreeBlockThreshold", 24, 4, 24, 8},
    {"DeCommitTotalFreeThreshold", 28, 4, 32, 8},
    {"LockPrefixTable", 32, 4, 40, 8},
    {"MaximumAllocationSize", 36, 4, 48, 8},
    {"VirtualMemoryThreshold", 40, 4, 56, 8},
    // The one pair whose order differs between the layouts.
    {"ProcessHeapFlags", 44, 4, 72, 4},
    {"ProcessAffinityMask", 48, 4, 64, 8},
    {"CSDVersion", 52, 2, 76, 2},
    {"DependentLoadFlags", 54, 2, 78, 2},
    {"EditList", 56, 4, 80, 8},
    {"SecurityCookie", 60, 4, 88, 8},
    {"SEHandlerTable", 64, 4, 96, 8},
    {"SEHandlerCount", 68, 4, 104, 8},
    {"GuardCFCheckFunctionPointer", 72, 4, 112, 8},
    {"GuardCFDispatchFunctionPointer", 76, 4, 120, 8},
    {"GuardCFFunctionTable", 80, 4, 128, 8},
    {"GuardCFFunctionCount", 84, 4, 136, 8},
    {"GuardFlags", 88, 4, 144, 4},
    {"CodeIntegrity.Flags", 92, 2, 148, 2},
    {"CodeIntegrity.Catalog", 94, 2, 150, 2},
    {"CodeIntegrity.CatalogOffset", 96, 4, 152, 4},
    {"CodeIntegrity.Reserved", 100, 4, 156, 4},
    {"GuardAddressTakenIatEntryTable", 104, 4, 160, 8},
    {"GuardAddressTakenIatEntryCount", 108, 4, 168, 8},
    {"GuardLongJumpTargetTable", 112, 4, 176, 8},
    {"GuardLongJumpTargetCount", 116, 4, 184, 8},
    {"DynamicValueRelocTable", 120, 4, 192, 8},
    {"CHPEMetadataPointer", 124, 4, 200, 8},
    {"GuardRFFailureRoutine", 128, 4, 208, 8},
    {"GuardRFFailureRoutineFunctionPointer", 132, 4, 216, 8},
    {"DynamicValueRelocTableOffset", 136, 4, 224, 4},
    {"DynamicValueRelocTableSection", 140, 2, 228, 2},
    {"Reserved2", 142, 2, 230, 2},
    {"GuardRFVerifyStackPointerFunctionPointer", 144, 4, 232, 8},
    {"HotPatchTableOffset", 148, 4, 240, 4},
    {"Reserved3", 152, 4, 244, 4},
    {"EnclaveConfigurationPointer", 156, 4, 248, 8},
    {"VolatileMetadataPointer", 160, 4, 256, 8},
    {"GuardEHContinuationTable", 164, 4, 264, 8},
    {"GuardEHContinuationCount", 168, 4, 272, 8},
    {"GuardXFGCheckFunctionPointer", 172, 4, 280, 8},
    {"GuardXFGDispatchFunctionPointer", 176, 4, 288, 8},
    {"GuardXFGTableDispatchFunctionPointer", 180, 4, 296, 8},
    {"CastGuardOsDeterminedFailureMode", 184, 4, 304, 8},
    {"GuardMemcpyFunctionPointer", 188, 4, 312, 8},
};

// RVA of the structure in most of these images; at() turns it into the position the builder writes
// to.
constexpr std::uint32_t kConfigRva = 0x1000;

// Byte k of the structure holds k + 1 (mod 256): every field's value tells
// where it was read from.
std::uint64_t patternAt(std::uint32_t offset, std::uint32_t width)
{
    std::uint64_t v = 0;
    // Goes from the highest byte to the lowest because the file is little-endian: offset 4 and
    // width 4 cover the bytes 05 06 07 08 and give 0x08070605. The condition compares before it
    // decrements, so the unsigned k stops after 0.
    for (std::uint32_t k = width; k-- > 0;)
        v = (v << 8) | ((offset + k + 1) & 0xFF);
    return v;
}

// Builds an image whose structure holds the bytes patternAt predicts. The default of 0x140 bytes
// is the longer layout, so the documented fields have pattern bytes behind them whatever size
// says.
PeBuilder patterned(PeBuilder::Kind kind, std::uint32_t size, std::uint32_t bytes = 0x140)
{
    PeBuilder b = withRdata(kind);
    for (std::uint32_t k = 0; k < bytes; ++k)
        b.u8(at(kConfigRva) + k, static_cast<std::uint8_t>(k + 1));
    // Has to come after the loop, which writes 01 02 03 04 here. Size is therefore the one field
    // that does not follow the pattern.
    b.u32(at(kConfigRva), size);
    // The directory entry claims just 0x40 bytes, yet the tests expect fields far beyond that: the
    // Size inside the structure sets the limit, not the entry.
    b.directory(10, kConfigRva, 0x40);
    return b;
}

// The buffer is destroyed on return while the callers go on using fields, notes and tables, so the
// result must not point into it.
LoadConfig read(const PeBuilder& b)
{
    ImageBuffer mem;
    mem.replace(b.build());
    return readLoadConfig(mem);
}

// A field is expected only if it ends at or before Size. Size itself is the exception and is
// listed even when it is 0.
TEST(LoadConfig, FieldsInTheDocumentedOrderAtTheirPlaces)
{
    struct Row {
        const char* name;
        PeBuilder::Kind kind;
        std::uint32_t size;
        std::size_t fields; // how many of kLayout are listed
        Strings notes;
    };
    const Row rows[] = {
        {"PE32, the documented size", PeBuilder::Kind::PE32, 0xC0, 52, {}},
        {"PE32+, the documented size", PeBuilder::Kind::PE32Plus, 0x140, 52, {}},
        // 0x5A ends inside GuardFlags (88..92): the field before it is the last.
        {"PE32, Size cuts GuardFlags", PeBuilder::Kind::PE32, 0x5A, 24, {}},
        // 0x48 ends inside ProcessHeapFlags (72..76) of PE32+.
        {"PE32+, Size cuts ProcessHeapFlags", PeBuilder::Kind::PE32Plus, 0x48, 13, {}},
        {"PE32, Size past the documented layout", PeBuilder::Kind::PE32, 0x100, 52,
         {"Size 大于已知布局的 000000C0 字节：其后的字节未解读"}},
        {"PE32+, Size past the documented layout", PeBuilder::Kind::PE32Plus, 0x148, 52,
         {"Size 大于已知布局的 00000140 字节：其后的字节未解读"}},
        {"Size 0 still lists Size", PeBuilder::Kind::PE32, 0, 1, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const bool plus = r.kind == PeBuilder::Kind::PE32Plus;
        const LoadConfig c = read(patterned(r.kind, r.size));
        // Fatal, because the loop below indexes c.fields up to this count.
        ASSERT_EQ(c.fields.size(), r.fields);
        // 25 - i maps 12 to 13 and 13 to 12. With Size 0x48 the last field, i = 12, is thus
        // ProcessAffinityMask, which ends at 64 + 8 = 72 and just fits.
        for (std::size_t i = 0; i < r.fields; ++i) {
            // PE32+ lists ProcessAffinityMask (row 13) before ProcessHeapFlags (row 12).
            const Layout& l = kLayout[plus && (i == 12 || i == 13) ? 25 - i : i];
            SCOPED_TRACE(l.name);
            const std::uint32_t offset = plus ? l.offset64 : l.offset32;
            const std::uint32_t width = plus ? l.width64 : l.width32;
            EXPECT_EQ(c.fields[i].name, l.name);
            EXPECT_EQ(c.fields[i].offset, offset);
            EXPECT_EQ(c.fields[i].width, static_cast<int>(width));
            // Index 0 is the Size that patterned wrote over the pattern. For the others the value
            // proves the place: CSDVersion in PE32, offset 52 and width 2, must read 0x3635.
            EXPECT_EQ(c.fields[i].value, i == 0 ? r.size : patternAt(offset, width));
        }
        // In these rows a Size that cuts a field short leaves no note; one past the known layout
        // does.
        EXPECT_EQ(c.notes, r.notes);
    }
}

TEST(LoadConfig, WhatLiesOutsideTheFile)
{
    struct Row {
        const char* name;
        PeBuilder b;
        std::size_t fields;
        Strings notes;
    };
    // The structure starts 0x20 bytes before .rdata's raw data ends.
    PeBuilder cut = withRdata();
    // Size promises 0xC0 bytes, but the 0x20 present hold the PE32 fields only up to
    // DeCommitTotalFreeThreshold, which ends at 28 + 4 = 32. That makes nine.
    cut.directory(10, 0x2FE0, 0xC0).u32(at(0x2FE0), 0xC0);
    PeBuilder outside = withRdata();
    outside.directory(10, 0x5000, 0xC0);
    PeBuilder zero = withRdata();
    zero.directory(10, 0, 0xC0);
    PeBuilder unknown = withRdata();
    // Magic selects between the two layouts. With neither chosen there are no offsets to read
    // from, so no fields are expected.
    unknown.magic(0x107);
    const Row rows[] = {
        {"the section's raw data ends inside the structure", cut, 9,
         {"Size 为 000000C0，文件中只有 00000020 字节"}},
        {"VirtualAddress in no section", outside, 0, {"VirtualAddress 00005000 （不在文件中）"}},
        {"VirtualAddress 0", zero, 0, {"VirtualAddress 为 0：没有载入配置目录"}},
        {"unknown Magic", unknown, 0, {"未知的可选头格式"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const LoadConfig c = read(r.b);
        EXPECT_EQ(c.fields.size(), r.fields);
        EXPECT_EQ(c.notes, r.notes);
        // The notes lead the listing.
        ASSERT_GE(c.tables->size(), r.notes.size());
        for (std::size_t i = 0; i < r.notes.size(); ++i)
            EXPECT_EQ(c.tables->line(i), r.notes[i]);
    }
}

TEST(LoadConfig, GuardFlagsNamesAndStride)
{
    struct Row {
        const char* name;
        std::uint32_t flags;
        const char* text;
    };
    // The top four bits count the extra bytes per function table entry: 0x10000500 >> 28 is 1, and
    // the remaining 0x100 and 0x400 are the two flags named. The last two values are complements,
    // 0xF3DFFF00 and 0x0C2000FF, so together they cover all 32 bits.
    const Row rows[] = {
        {"none", 0, "无标志；函数表每项附加 0 字节"},
        {"CFG with a one-byte stride", 0x10000500,
         "IMAGE_GUARD_CF_INSTRUMENTED | IMAGE_GUARD_CF_FUNCTION_TABLE_PRESENT；函数表每项附加 1 字节"},
        {"every flag, stride 15", 0xF3DFFF00,
         "IMAGE_GUARD_CF_INSTRUMENTED | IMAGE_GUARD_CFW_INSTRUMENTED | IMAGE_GUARD_CF_FUNCTION_TABLE_PRESENT | "
         "IMAGE_GUARD_SECURITY_COOKIE_UNUSED | IMAGE_GUARD_PROTECT_DELAYLOAD_IAT | "
         "IMAGE_GUARD_DELAYLOAD_IAT_IN_ITS_OWN_SECTION | IMAGE_GUARD_CF_EXPORT_SUPPRESSION_INFO_PRESENT | "
         "IMAGE_GUARD_CF_ENABLE_EXPORT_SUPPRESSION | IMAGE_GUARD_CF_LONGJUMP_TABLE_PRESENT | "
         "IMAGE_GUARD_RF_INSTRUMENTED | IMAGE_GUARD_RF_ENABLE | IMAGE_GUARD_RF_STRICT | "
         "IMAGE_GUARD_RETPOLINE_PRESENT | IMAGE_GUARD_EH_CONTINUATION_TABLE_PRESENT | IMAGE_GUARD_XFG_ENABLED | "
         "IMAGE_GUARD_CASTGUARD_PRESENT | IMAGE_GUARD_MEMCPY_PRESENT；函数表每项附加 15 字节"},
        {"undocumented bits", 0x0C2000FF, "未知位 0C2000FF；函数表每项附加 0 字节"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(guardFlagsText(r.flags), r.text);
    }
    // The list shows the decoding beside GuardFlags.
    PeBuilder b = patterned(PeBuilder::Kind::PE32, 0xC0);
    // Replaces the pattern value 0x5C5B5A59 at the PE32 offset of GuardFlags, whose row in kLayout
    // is the index 24 used below.
    b.u32(at(kConfigRva) + 88, 0x10000500);
    const LoadConfig c = read(b);
    ASSERT_GT(c.fields.size(), 24u);
    EXPECT_EQ(c.fields[24].description,
              "IMAGE_GUARD_CF_INSTRUMENTED | IMAGE_GUARD_CF_FUNCTION_TABLE_PRESENT；函数表每项附加 1 字节");
}

// A structure with SafeSEH and CFG tables at VAs (ImageBase + RVA).
PeBuilder withTables(PeBuilder::Kind kind, std::uint32_t sehRva, std::uint32_t sehCount, std::uint32_t cfRva,
                     std::uint32_t cfCount, std::uint32_t guardFlags)
{
    PeBuilder b = withRdata(kind);
    const bool plus = kind == PeBuilder::Kind::PE32Plus;
    // The structure stores VAs while the callers pass RVAs. base has to equal the ImageBase in the
    // built header, or the pointers would resolve to other places: RVA 0x1200 is stored as
    // 0x401200 in PE32.
    const std::uint64_t base = plus ? 0x140000000ull : 0x400000;
    const std::uint32_t c = at(kConfigRva);
    // The directory size and the structure's own Size both span the whole layout, so the guard
    // fields written below are not cut off.
    b.directory(10, kConfigRva, plus ? 0x140 : 0xC0).u32(c, plus ? 0x140 : 0xC0);
    if (plus) {
        // Offsets from the PE32+ columns of kLayout. sehRva and sehCount are not used in this
        // branch.
        b.u64(c + 128, base + cfRva).u64(c + 136, cfCount).u32(c + 144, guardFlags);
    } else {
        b.u32(c + 64, static_cast<std::uint32_t>(base + sehRva)).u32(c + 68, sehCount);
        // ImageBase plus the small RVAs used here fits in 32 bits, so the cast loses nothing.
        b.u32(c + 80, static_cast<std::uint32_t>(base + cfRva)).u32(c + 84, cfCount).u32(c + 88, guardFlags);
    }
    return b;
}

TEST(LoadConfig, SafeSehAndCfgTables)
{
    struct Row {
        const char* name;
        PeBuilder b;
        Strings lines;
    };
    // Handlers in .rdata and in the headers; CFG entries with one extra byte.
    PeBuilder pe32 = withTables(PeBuilder::Kind::PE32, 0x1200, 2, 0x1300, 2, 0x10000500);
    // A SafeSEH entry is a 4-byte RVA. 0x1010 falls in .rdata, while 0x200 lies in the headers, so
    // its line carries no section name.
    pe32.u32(at(0x1200), 0x1010).u32(at(0x1204), 0x200);
    // With one extra byte an entry takes 5 bytes: the second starts unaligned at 0x1305 and its
    // extra byte is at 0x1309.
    pe32.u32(at(0x1300), 0x1040).u8(at(0x1304), 0x01).u32(at(0x1305), 0x1050).u8(at(0x1309), 0x02);
    // The top four bits of the flags are 0 here, so an entry is a bare 4-byte RVA and its line
    // ends after it.
    PeBuilder plus = withTables(PeBuilder::Kind::PE32Plus, 0, 0, 0x1300, 1, 0x00000500);
    plus.u32(at(0x1300), 0x1040);
    // 0x2FF8: room for two entries before .rdata's raw data ends.
    PeBuilder cut = withTables(PeBuilder::Kind::PE32, 0x1200, 0, 0x2FF8, 0x7FFFFFFF, 0);
    // The listing keeps the claimed count in its heading, adds a line with the 2 entries present,
    // and shows those two. At 4 bytes each, 0x7FFFFFFF entries would take 0x1FFFFFFFC bytes, more
    // than 32 bits can hold.
    cut.u32(at(0x2FF8), 0x1111).u32(at(0x2FFC), 0x2222);
    // The pointer is shown as the stored VA, 0x400000 + 0x8000 = 00408000. A CFG count of 0 leaves
    // the heading alone, without the column line.
    PeBuilder outside = withTables(PeBuilder::Kind::PE32, 0x8000, 3, 0x1300, 0, 0);
    const Row rows[] = {
        {"PE32: both tables", pe32,
         {"SafeSEH 处理程序表：2 项", "RVA       节", "00001010  .rdata", "00000200", "",
          "CFG 函数表：2 项，每项附加 1 字节", "RVA       附加字节", "00001040  01", "00001050  02"}},
        {"PE32+: no SafeSEH table", plus, {"CFG 函数表：1 项，每项附加 0 字节", "RVA       附加字节", "00001040"}},
        {"a count beyond the section's raw data", cut,
         {"SafeSEH 处理程序表：0 项", "", "CFG 函数表：2147483647 项，每项附加 0 字节",
          "GuardCFFunctionCount 为 2147483647，文件中只有 2 项", "RVA       附加字节", "00001111", "00002222"}},
        {"a table outside the file", outside,
         {"SafeSEH 处理程序表：3 项", "SEHandlerTable 00408000 （不在文件中）", "", "CFG 函数表：0 项，每项附加 0 字节"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The temporary LoadConfig lives to the end of the full expression, long enough for
        // linesOf to read its tables.
        EXPECT_EQ(linesOf(*read(r.b).tables), r.lines);
    }
}

} // namespace

namespace {

// The mingw-w64 samples built with a load configuration (values checked with
// python3-pefile).
TEST(LoadConfig, RealBinaries)
{
    struct Row {
        const char* file;
        // Looked up by name, so the order is free and fields can be left out.
        std::vector<std::pair<const char*, std::uint64_t>> values;
        Strings tables;
    };
    // In loadcfg32.exe the CFG table at 0x40300C takes 3 * (4 + 1) = 15 bytes and ends at
    // 0x40301B, one byte before the SafeSEH table.
    const Row rows[] = {
        {"loadcfg32.exe",
         {{"Size", 0xC0}, {"TimeDateStamp", 0x5F5E1000}, {"ProcessHeapFlags", 0x40000}, {"ProcessAffinityMask", 3},
          {"SecurityCookie", 0x403008}, {"SEHandlerTable", 0x40301C}, {"SEHandlerCount", 2},
          {"GuardCFFunctionTable", 0x40300C}, {"GuardCFFunctionCount", 3}, {"GuardFlags", 0x10000500},
          {"CodeIntegrity.Catalog", 0xFFFF}, {"GuardMemcpyFunctionPointer", 0x403008}},
         {"SafeSEH 处理程序表：2 项", "RVA       节", "00001010  .text", "00001020  .text", "",
          "CFG 函数表：3 项，每项附加 1 字节", "RVA       附加字节", "00001000  00", "00001010  01", "00001020  02"}},
        {"loadcfg64.exe",
         {{"Size", 0x140}, {"ProcessAffinityMask", 3}, {"ProcessHeapFlags", 0x40000}, {"DependentLoadFlags", 0x800},
          {"SecurityCookie", 0x140003010}, {"GuardCFFunctionTable", 0x140003018}, {"GuardCFFunctionCount", 3},
          {"GuardMemcpyFunctionPointer", 0x140003010}},
         {"CFG 函数表：3 项，每项附加 1 字节", "RVA       附加字节", "00001000  00", "00001010  01", "00001020  02"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        ImageBuffer mem;
        mem.replace(readTestData(r.file));
        const LoadConfig c = readLoadConfig(mem);
        // Both files carry the full layout, which lets the values reach the last field,
        // GuardMemcpyFunctionPointer.
        EXPECT_EQ(c.fields.size(), 52u);
        EXPECT_TRUE(c.notes.empty());
        for (const auto& expected : r.values) {
            SCOPED_TRACE(expected.first);
            const auto f = std::find_if(c.fields.begin(), c.fields.end(),
                                        [&](const auto& x) { return x.name == expected.first; });
            // Fatal, because f is dereferenced next.
            ASSERT_NE(f, c.fields.end());
            EXPECT_EQ(f->value, expected.second);
        }
        // SafeSEH exists for 32-bit x86 only, so the listing of loadcfg64.exe starts with the CFG
        // table.
        EXPECT_EQ(linesOf(*c.tables), r.tables);
    }
}

} // namespace
