// The delay-load import and IAT listings as their windows show them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/analysis/CodeAnnotation.h"
#include "core/directories/DelayImportListing.h"
#include "core/directories/IatListing.h"
#include "tests/support/DirectoryImages.h"
#include "tests/support/ListingLines.h"
#include "tests/support/TestData.h"

using namespace vellumark;
using namespace vellumark::test;
using Strings = std::vector<std::string>;
using K = PeBuilder::Kind;

namespace {

// Heads the function lines. A name table that cannot be located gives no lines at all, this one
// included.
const std::string kThree = " RVA          Hint       Function  ";
const std::string kNotInFile = "（不在文件中）";

// An IMAGE_DELAYLOAD_DESCRIPTOR at an RVA: eight DWORDs in their order.
void delayDescriptor(PeBuilder& b, std::uint32_t rva, std::vector<std::uint32_t> fields)
{
    for (std::uint32_t i = 0; i < fields.size(); ++i)
        b.u32(at(rva) + 4 * i, fields[i]);
}

// A lookup table at an RVA: 32-bit entries, or 64-bit ones for PE32+.
void table(PeBuilder& b, std::uint32_t rva, std::vector<std::uint64_t> entries)
{
    // The caller passes the closing 0 as an entry; none is added here. In PE32 the cast keeps the
    // low 32 bits, so entries have to fit in them.
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        if (b.isPlus())
            b.u64(at(rva) + 8 * i, entries[i]);
        else
            b.u32(at(rva) + 4 * i, static_cast<std::uint32_t>(entries[i]));
    }
}

std::uint64_t ordinal(const PeBuilder& b, std::uint16_t n)
{
    // The flag is the entry's top bit, 31 or 63, so ordinal 16 is 0x80000010 in PE32. The
    // parentheses are needed: | binds tighter than ?:, and without them n would go into the PE32
    // value alone.
    return (b.isPlus() ? 0x8000000000000000ULL : 0x80000000ULL) | n;
}

// One delay-loaded module USER32.dll: Attributes 1, the name at 0x1200,
// module handle 0x1280, IAT 0x1300, name table 0x1100 (MessageBoxA by name,
// then ordinal 16), bound IAT 0x1380, unload table 0x13C0, time 0x5F5E1000.
PeBuilder user32(K kind)
{
    PeBuilder b = withRdata(kind);
    // 64 bytes hold two descriptors; the second is left zero here and ends the array.
    b.directory(13, 0x1000, 64);
    delayDescriptor(b, 0x1000, {1, 0x1200, 0x1280, 0x1300, 0x1100, 0x1380, 0x13C0, 0x5F5E1000});
    name(b, 0x1200, "USER32.dll");
    byName(b, 0x1400, 0x0005, "MessageBoxA");
    table(b, 0x1100, {0x1400, ordinal(b, 16), 0});
    return b;
}

// The same module as an old descriptor: bit 0 clear, every address a VA.
PeBuilder user32Vas(K kind, std::uint64_t base)
{
    PeBuilder b = user32(kind);
    b.imageBase(base);
    // Descriptor fields are 32 bits wide, so base + rva has to fit: 0x10000000 + 0x1200 does,
    // while a base of 0x140000000 would lose its top digit.
    const auto va = [&](std::uint32_t rva) { return static_cast<std::uint32_t>(base + rva); };
    delayDescriptor(b, 0x1000, {0, va(0x1200), va(0x1280), va(0x1300), va(0x1100), 0, 0, 0});
    // In the old form the by-name entries are VAs too, whereas an ordinal is no address and gets
    // no base.
    table(b, 0x1100, {base + 0x1400, ordinal(b, 16), 0});
    return b;
}

// What one image yields by two routes: the module table with one module's lines and problems, and
// the names the code annotator gives to the slots.
struct Delay {
    DelayImportTable table;
    Strings lines;
    Strings problems;
    // The disassembly's names of the slots from 0x1300 on, up to the first unnamed.
    Strings slotNames;
};

Delay delay(const PeBuilder& b, std::size_t index = 0)
{
    ImageBuffer buf;
    buf.replace(b.build());
    // The image reads through a view of buf, so buf has to stay alive until the listing's lines
    // and problems have been copied into out.
    auto image = std::make_shared<const LoaderImage>(buf.view(), platformOf(buf.view()));
    Delay out;
    out.table = delayImportTable(*image);
    // An image without a readable module, as in several of the descriptor array rows, leaves lines
    // and problems empty instead of indexing past the end.
    if (index < out.table.modules.size()) {
        const DelayImportFunctions f(buf.share(), image, out.table.modules[index].fields);
        out.lines = linesOf(f);
        out.problems = f.problems();
    }
    // Built from the buffer and not from the listing above, so matching slot names show that both
    // routes pair slots and functions alike.
    const CodeAnnotator annotator(std::make_shared<const ImageLayout>(buf.share(), buf.size()));
    const std::uint32_t slotSize = b.isPlus() ? 8 : 4;
    // importAt gives null for a slot without a name, which ends the loop. The step has to be the
    // image's slot size: with 4 in a PE32+ image the second lookup would fall at 0x1304, the
    // middle of the first slot.
    for (std::uint32_t slot = 0x1300; const std::string* name = annotator.importAt(slot); slot += slotSize)
        out.slotNames.push_back(*name);
    return out;
}

TEST(DelayImportListing, LayoutsAddressesAndEntryKinds)
{
    const std::string vaNote32 = "Attributes 位 0 为 0：这是旧式描述符，各地址字段是 VA，已减去 ImageBase（00400000）后再查找";
    struct Row {
        const char* name;
        std::function<PeBuilder()> make;
        std::optional<std::string> module;
        Strings lines;
        Strings problems;
        Strings slotNames;
    };
    const Strings named = {"USER32.dll!MessageBoxA", "USER32.dll!@16"};
    // The first four rows describe the same two functions, so only the second slot, 1304 or 1308,
    // and the note about VAs differ.
    const Row rows[] = {
        {"PE32, RVAs", [] { return user32(K::PE32); }, "USER32.dll",
         {kThree, "00001300      0005      MessageBoxA", "00001304        -       @16"}, {}, named},
        {"PE32+, RVAs: ordinal flag is bit 63, slots of 8 bytes", [] { return user32(K::PE32Plus); }, "USER32.dll",
         {kThree, "00001300      0005      MessageBoxA", "00001308        -       @16"}, {}, named},
        {"PE32, VAs less ImageBase", [] { return user32Vas(K::PE32, 0x400000); }, "USER32.dll",
         {kThree, "00001300      0005      MessageBoxA", "00001304        -       @16"}, {vaNote32}, named},
        {"PE32+, VAs less a 64-bit ImageBase of 0x10000000", [] { return user32Vas(K::PE32Plus, 0x10000000); },
         "USER32.dll", {kThree, "00001300      0005      MessageBoxA", "00001308        -       @16"},
         {"Attributes 位 0 为 0：这是旧式描述符，各地址字段是 VA，已减去 ImageBase（0000000010000000）后再查找"},
         named},
        {"PE32+, bit 0 clear but the fields are below ImageBase",
         [] {
             PeBuilder b = user32(K::PE32Plus);
             // With bit 0 clear 0x1200 counts as a VA, and it is smaller than the ImageBase
             // 0x140000000, so no RVA comes out. The module name, the slots and the name table
             // each get a problem that shows the raw field.
             b.u32(at(0x1000), 0);
             return b;
         },
         std::nullopt, {},
         {"Attributes 位 0 为 0：这是旧式描述符，各地址字段是 VA，已减去 ImageBase（0000000140000000）后再查找",
          "DllNameRVA 00001200 指向的模块名（不在文件中）",
          "ImportAddressTableRVA 00001300 不是本映像中的地址：槽位按字段原值编号",
          "ImportNameTableRVA 00001100 指向的导入名称表（不在文件中）"},
         {}},
        {"a hint/name entry outside the file keeps its line",
         [] {
             PeBuilder b = user32(K::PE32);
             // 0x9000 lies in no section. The entry still takes slot 0x1300; if it were dropped,
             // MessageBoxA would move there from 0x1304.
             table(b, 0x1100, {0x9000, 0x1400, 0});
             return b;
         },
         "USER32.dll", {kThree, "00001300        -       " + kNotInFile, "00001304      0005      MessageBoxA"}, {},
         {"USER32.dll!?", "USER32.dll!MessageBoxA"}},
        {"a name table that runs to the buffer's end",
         [] {
             PeBuilder b = user32(K::PE32);
             // The file will be cut at 0x1108, after two 4-byte entries and before their closing
             // 0, so the hint and name of Beep have to lie below the cut. The module name at
             // 0x1200 is lost with the rest, which is why the slot names start with a question
             // mark.
             byName(b, 0x1080, 0x0102, "Beep");
             table(b, 0x1100, {0x1080, ordinal(b, 3), 0});
             b.resize(at(0x1108));
             return b;
         },
         std::nullopt, {kThree, "00001300      0102      Beep", "00001304        -       @3"},
         {"DllNameRVA 00001200 指向的模块名（不在文件中）", "导入名称表没有以 0 结束：列到文件中数据的末尾为止"},
         {"?!Beep", "?!@3"}},
        {"a name table that cannot be located",
         [] {
             PeBuilder b = user32(K::PE32);
             // 0x1010 is the descriptor's fifth DWORD, ImportNameTableRVA. The module name is
             // untouched and still read.
             b.u32(at(0x1010), 0x9000);
             return b;
         },
         "USER32.dll", {}, {"ImportNameTableRVA 00009000 指向的导入名称表（不在文件中）"}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Delay d = delay(r.make());
        ASSERT_EQ(d.table.modules.size(), 1u);
        EXPECT_EQ(d.table.modules[0].name, r.module);
        EXPECT_EQ(d.lines, r.lines);
        EXPECT_EQ(d.problems, r.problems);
        EXPECT_EQ(d.slotNames, r.slotNames);
        // Trouble inside one module shows up in its function listing; the table's own problems
        // concern the descriptor array.
        EXPECT_TRUE(d.table.problems.empty());
    }
}

TEST(DelayImportListing, FieldsInTheirOrder)
{
    // user32 gives each field a different value, so two swapped fields cannot pass. The fields are
    // copied out before the temporary Delay ends.
    const DelayDescriptorFields f = delay(user32(K::PE32)).table.modules.at(0).fields;
    EXPECT_EQ(f.Attributes, 1u);
    EXPECT_EQ(f.DllNameRVA, 0x1200u);
    EXPECT_EQ(f.ModuleHandleRVA, 0x1280u);
    EXPECT_EQ(f.ImportAddressTableRVA, 0x1300u);
    EXPECT_EQ(f.ImportNameTableRVA, 0x1100u);
    EXPECT_EQ(f.BoundImportAddressTableRVA, 0x1380u);
    EXPECT_EQ(f.UnloadInformationTableRVA, 0x13C0u);
    EXPECT_EQ(f.TimeDateStamp, 0x5F5E1000u);
}

TEST(DelayImportListing, WhereTheDescriptorArrayEnds)
{
    // Three descriptors at 0x1000, 0x1020 and 0x1040, then zeros.
    const auto three = [](std::uint32_t size) {
        PeBuilder b = withRdata();
        b.directory(13, 0x1000, size);
        for (std::uint32_t k = 0; k < 3; ++k) {
            delayDescriptor(b, 0x1000 + 32 * k, {1, 0x1200 + 16 * k, 0, 0x1300, 0x1100, 0, 0, 0});
            name(b, 0x1200 + 16 * k, "m" + std::to_string(k) + ".dll");
        }
        return b;
    };
    struct Row {
        const char* name;
        std::function<PeBuilder()> make;
        Strings modules; // kNotInFile for a name that is not in the file
        Strings problems;
    };
    // With Size 0x1000 the zero descriptor at 0x1060 ends the array. With Size 95 it ends after 95
    // / 32 = 2, although a third descriptor follows in the file. Neither is a problem; running out
    // of bytes before either end is reached is one.
    const Row rows[] = {
        {"an all-zero descriptor", [&] { return three(0x1000); }, {"m0.dll", "m1.dll", "m2.dll"}, {}},
        {"the directory's Size, a partial descriptor not counted", [&] { return three(2 * 32 + 31); },
         {"m0.dll", "m1.dll"}, {}},
        {"a Size of less than one descriptor", [&] { return three(31); }, {}, {}},
        {"the end of the section's bytes",
         [&] {
             // 0x2FE0 is 32 bytes before the raw data ends at 0x3000, so one descriptor fits while
             // the Size asks for more.
             PeBuilder b = three(0x1000);
             delayDescriptor(b, 0x2FE0, {1, 0x1200, 0, 0, 0, 0, 0, 0});
             b.directory(13, 0x2FE0, 0x1000);
             return b;
         },
         {"m0.dll"}, {"描述符数组在第 1 项后（不在文件中）"}},
        {"a name outside the file keeps its place",
         [&] {
             PeBuilder b = three(0x1000);
             // 0x1024 is the second descriptor's DllNameRVA. An unreadable name must neither end
             // the array nor drop the module, or m2.dll would move up a place.
             b.u32(at(0x1024), 0x7000);
             return b;
         },
         {"m0.dll", kNotInFile, "m2.dll"}, {}},
        {"a directory outside every section",
         [&] {
             PeBuilder b = three(0x1000);
             b.directory(13, 0x7000, 0x100);
             return b;
         },
         {}, {"延迟载入描述表（RVA 00007000）（不在文件中）"}},
        {"no directory", [] { return withRdata(); }, {}, {"数据目录中没有可读的延迟载入描述表"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Delay d = delay(r.make());
        Strings modules;
        for (const DelayImportModule& m : d.table.modules)
            modules.push_back(m.name.value_or(kNotInFile));
        EXPECT_EQ(modules, r.modules);
        EXPECT_EQ(d.table.problems, r.problems);
    }
}

// Two modules share the IAT at 0x1300: A.dll from 0x1300 (Sleep, then
// ordinal 7, then its zero), a gap slot holding DEADBEEF, and B.dll from
// 0x1310 (Beep, then its zero); two more zero slots end the directory.
PeBuilder twoModules(K kind)
{
    PeBuilder b = withRdata(kind);
    const std::uint32_t slot = b.isPlus() ? 8 : 4;
    // 60 bytes are two 20-byte import descriptors and a zero one. The IAT has 8 slots, 32 bytes in
    // PE32 and 64 in PE32+.
    b.directory(1, 0x1000, 60).directory(12, 0x1300, 8 * slot);
    descriptor(b, 0x1000, 0x1100, 0, 0, 0x1200, 0x1300);
    // B.dll starts at the fifth slot: 0x1310 with 4-byte slots, 0x1320 with 8-byte ones.
    descriptor(b, 0x1014, 0x1180, 0, 0, 0x1210, 0x1300 + 4 * slot);
    name(b, 0x1200, "A.dll");
    name(b, 0x1210, "B.dll");
    byName(b, 0x1400, 0x0001, "Sleep");
    byName(b, 0x1420, 0x0002, "Beep");
    table(b, 0x1100, {0x1400, ordinal(b, 7), 0});
    table(b, 0x1180, {0x1420, 0});
    // The third value is A.dll's closing zero. The fourth lies between the two runs, so it is
    // listed with its value and no name.
    table(b, 0x1300, {0x1400, ordinal(b, 7), 0, 0xDEADBEEF, 0x1420, 0, 0, 0});
    return b;
}

struct Iat {
    Strings lines;
    Strings problems;
};

Iat iat(const PeBuilder& b)
{
    ImageBuffer buf;
    buf.replace(b.build());
    const IatListing l(buf.share(), std::make_shared<const LoaderImage>(buf.view(), platformOf(buf.view())));
    return {linesOf(l), l.problems()};
}

TEST(IatListing, SlotsValuesAndTheirImports)
{
    const std::string header32 = "RVA       Value     Import";
    const std::string header64 = "RVA       Value             Import";
    struct Row {
        const char* name;
        std::function<PeBuilder()> make;
        Strings lines;
        Strings problems;
    };
    const Row rows[] = {
        {"PE32: two descriptors with a gap", [] { return twoModules(K::PE32); },
         {header32, "00001300  00001400  A.dll!Sleep", "00001304  80000007  A.dll!@7", "00001308  00000000",
          "0000130C  DEADBEEF", "00001310  00001420  B.dll!Beep", "00001314  00000000", "00001318  00000000",
          "0000131C  00000000"},
         {}},
        {"PE32+: 16-digit values, slots of 8 bytes", [] { return twoModules(K::PE32Plus); },
         {header64, "00001300  0000000000001400  A.dll!Sleep", "00001308  8000000000000007  A.dll!@7",
          "00001310  0000000000000000", "00001318  00000000DEADBEEF", "00001320  0000000000001420  B.dll!Beep",
          "00001328  0000000000000000", "00001330  0000000000000000", "00001338  0000000000000000"},
         {}},
        {"a bound IAT: names from the lookup table",
         [] {
             PeBuilder b = twoModules(K::PE32);
             // Puts an address in Sleep's slot, as binding does. The slot no longer leads to a
             // name, so the name has to come from the lookup table at 0x1100.
             b.u32(at(0x1300), 0x7C801234).directory(12, 0x1300, 8);
             return b;
         },
         {header32, "00001300  7C801234  A.dll!Sleep", "00001304  80000007  A.dll!@7"}, {}},
        {"overlapping runs: a slot keeps the first descriptor that covers it",
         [] {
             PeBuilder b = twoModules(K::PE32);
             b.directory(12, 0x1300, 8);
             // The first descriptor is now B.dll with one slot at 0x1304, the second A.dll with
             // two from 0x1300. Both claim 0x1304: it keeps Beep from the earlier one, although
             // the value there is A.dll's ordinal 7, and A.dll still names 0x1300.
             descriptor(b, 0x1000, 0x1180, 0, 0, 0x1210, 0x1304);
             descriptor(b, 0x1014, 0x1100, 0, 0, 0x1200, 0x1300);
             return b;
         },
         {header32, "00001300  00001400  A.dll!Sleep", "00001304  80000007  B.dll!Beep"}, {}},
        {"a descriptor whose FirstThunk an earlier one covers covers nothing",
         [] {
             PeBuilder b = twoModules(K::PE32);
             b.directory(12, 0x1300, 8);
             // A.dll already covers 0x1300 and 0x1304, so B.dll's run would start on a taken slot
             // and is passed over.
             descriptor(b, 0x1014, 0x1180, 0, 0, 0x1210, 0x1304);
             return b;
         },
         {header32, "00001300  00001400  A.dll!Sleep", "00001304  80000007  A.dll!@7"}, {}},
        {"no lookup table: names from the IAT; a name outside the file",
         [] {
             PeBuilder b = twoModules(K::PE32);
             // Zeroing the first field of A.dll's descriptor leaves the IAT as the only source of
             // names, and 0x9000 in it lies in no section. 12 bytes are three slots, so the
             // closing 0 at 0x1308 is listed too.
             b.directory(12, 0x1300, 12).u32(at(0x1000), 0).u32(at(0x1304), 0x9000);
             return b;
         },
         {header32, "00001300  00001400  A.dll!Sleep", "00001304  00009000  A.dll!" + kNotInFile,
          "00001308  00000000"},
         {}},
        {"slots past the section's bytes are counted, not listed",
         [] {
             PeBuilder b = twoModules(K::PE32);
             // 0x100 bytes are 64 slots. 0x2FF8 and 0x2FFC are the last two in the file, so 62 are
             // counted as missing.
             b.directory(12, 0x2FF8, 0x100);
             return b;
         },
         {header32, "00002FF8  00000000", "00002FFC  00000000"}, {"其后 62 个槽（不在文件中）"}},
        {"an IAT outside every section",
         [] {
             PeBuilder b = twoModules(K::PE32);
             b.directory(12, 0x7000, 0x10);
             return b;
         },
         {}, {"导入地址表（RVA 00007000）（不在文件中）"}},
        {"an import directory outside every section: values only",
         [] {
             PeBuilder b = twoModules(K::PE32);
             b.directory(1, 0x7000, 40).directory(12, 0x1300, 8);
             return b;
         },
         {header32, "00001300  00001400", "00001304  80000007"},
         {"导入表（RVA 00007000）（不在文件中）：不显示函数名"}},
        {"no directory", [] { return withRdata(); }, {}, {"数据目录中没有可读的导入地址表"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Iat l = iat(r.make());
        EXPECT_EQ(l.lines, r.lines);
        EXPECT_EQ(l.problems, r.problems);
    }
}

} // namespace

namespace {

TEST(DelayImportListing, APickReadsItsDescriptorAlone)
{
    PeBuilder b = user32(K::PE32);
    // Fills the place that user32 leaves zero; the time stamp tells this descriptor from the first
    // one.
    delayDescriptor(b, 0x1020, {1, 0x1200, 0, 0x1300, 0x1100, 0, 0, 0x12345678});
    ImageBuffer buf;
    struct Row {
        const char* name;
        std::uint32_t size;
        std::uint64_t index;
        std::optional<std::uint32_t> time;
    };
    // Descriptor 1 ends at byte 64, so a Size of 63 already excludes it. In the last row 32 *
    // (index + 1) wraps to 0 in 64 bits, which a plain comparison with Size would let through.
    const Row rows[] = {
        {"the second", 64, 1, 0x12345678},
        {"past the directory's Size", 63, 1, std::nullopt},
        {"an index near 2^64", 64, ~std::uint64_t{0}, std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        b.directory(13, 0x1000, r.size);
        // The row's bytes go in before the view is taken, so that the image reads this row's
        // directory Size.
        buf.replace(b.build());
        const LoaderImage li(buf.view(), platformOf(buf.view()));
        const auto d = delayDescriptorAt(li, r.index);
        EXPECT_EQ(d ? std::optional<std::uint32_t>(d->TimeDateStamp) : std::nullopt, r.time);
    }
}

} // namespace

namespace {

// tests/data/delay.c linked with dlltool's delay-load libraries; expected
// values as python3-pefile reads them.
TEST(DelayImportListing, RealBinaries)
{
    struct Row {
        const char* file;
        Strings modules;
        Strings user32;
        Strings ws2_32;
        // The first IAT lines: the delay IATs lie inside it, unnamed.
        Strings iat;
    };
    // A delay slot such as 0x7120 holds an address and gets no name, because the IAT listing takes
    // names from the ordinary import descriptors; 0x712C belongs to KERNEL32.dll and has one. The
    // 64-bit file shows the same order with slots 8 bytes apart.
    const Row rows[] = {
        {"delay32.exe", {"USER32.dll", "WS2_32.dll"}, {kThree, "00007114      0001      MessageBoxA"},
         {kThree, "00007120        -       @9", "00007124        -       @15"},
         {"RVA       Value     Import", "00007110  00000000", "00007114  00000000", "00007118  00000000",
          "0000711C  00000000", "00007120  004015DA", "00007124  004015CA", "00007128  00000000",
          "0000712C  000071F2  KERNEL32.dll!Beep"}},
        {"delay64.exe", {"USER32.dll", "WS2_32.dll"}, {kThree, "000081F0      0001      MessageBoxA"},
         {kThree, "00008208        -       @9", "00008210        -       @15"},
         {"RVA       Value             Import", "000081E8  0000000000000000", "000081F0  0000000140001536",
          "000081F8  0000000000000000", "00008200  0000000000000000", "00008208  00000001400015BA",
          "00008210  00000001400015A6", "00008218  0000000000000000",
          "00008220  000000000000839E  KERNEL32.dll!Beep"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        ImageBuffer buf;
        buf.replace(readTestData(r.file));
        ASSERT_GT(buf.size(), 0u);
        auto image = std::make_shared<const LoaderImage>(buf.view(), platformOf(buf.view()));
        const DelayImportTable t = delayImportTable(*image);
        Strings modules;
        for (const DelayImportModule& m : t.modules)
            modules.push_back(m.name.value_or(kNotInFile));
        EXPECT_EQ(modules, r.modules);
        // Both modules are indexed below, so a wrong count has to end the test here.
        ASSERT_EQ(t.modules.size(), 2u);
        EXPECT_EQ(linesOf(DelayImportFunctions(buf.share(), image, t.modules[0].fields)), r.user32);
        EXPECT_EQ(linesOf(DelayImportFunctions(buf.share(), image, t.modules[1].fields)), r.ws2_32);
        const IatListing iat(buf.share(), image);
        EXPECT_TRUE(iat.problems().empty());
        Strings first = linesOf(iat);
        // Only the opening lines are compared. The min keeps resize from filling up a short
        // listing with empty strings.
        first.resize(std::min(first.size(), r.iat.size()));
        EXPECT_EQ(first, r.iat);
    }
}

} // namespace
