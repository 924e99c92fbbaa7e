// The import and export listings as their views show them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/image/DataDirectory.h"
#include "core/directories/ExportListing.h"
#include "core/directories/ImportListing.h"
#include "tests/support/DirectoryImages.h"
#include "tests/support/ListingLines.h"
#include "tests/support/RecordingSink.h"

using namespace vellumark;
using namespace vellumark::test;
using Strings = std::vector<std::string>;

namespace {


// Header of an unbound list, whose IAT slots still equal the lookup entries. Lines are compared as
// whole strings, so the spacing counts.
const std::string kThree = " RVA          Hint       Function  ";
// Header once a slot's value differs from its lookup entry; RealAddr then shows what the slot
// holds.
const std::string kFour = " RVA        RealAddr      Hint       Function  ";

// KERNEL32.dll with a name import and an ordinal import, unbound.
PeBuilder kernel32(PeBuilder::Kind kind = PeBuilder::Kind::PE32)
{
    PeBuilder b = withRdata(kind);
    const bool plus = kind == PeBuilder::Kind::PE32Plus;
    // 40 bytes hold two 20-byte descriptors: the one written next, and a second left unwritten to
    // end the list.
    b.directory(1, 0x1000, 40);
    descriptor(b, 0x1000, 0x1100, 0, 0, 0x1200, 0x1300);
    name(b, 0x1200, "KERNEL32.dll");
    byName(b, 0x1400, 0x0005, "ExitProcess");
    // The lookup table (0x1100) and the IAT (0x1300) get equal entries, which makes the module
    // unbound; a row that changes 0x1300 alone makes it bound. The entry after these two is left
    // unwritten and ends the list.
    for (std::uint32_t table : {0x1100u, 0x1300u}) {
        if (plus) {
            // Entries are 8 bytes wide. Bit 63 marks an ordinal, and the low bits 0x10 give @16;
            // without the flag, 0x1400 is the RVA of the hint and name.
            b.u64(at(table), 0x1400).u64(at(table) + 8, 0x8000000000000010ULL);
        } else {
            // Entries are 4 bytes wide with the flag in bit 31, so the second slot is 0x1304, not
            // 0x1308.
            b.u32(at(table), 0x1400).u32(at(table) + 4, 0x80000010);
        }
    }
    return b;
}

struct Imports {
    Strings modules;
    Strings lines;
    Strings messages;
};

// Lists the module names, then the functions of the module at position index. Both calls report
// through the same DistinctMessages, so a text they have in common is recorded once.
Imports imports(const PeBuilder& b, std::uint64_t index = 0)
{
    ImageBuffer buf;
    buf.replace(b.build());
    const Platform p = platformOf(buf.view());
    RecordingSink s;
    DistinctMessages once(s);
    Imports out;
    out.modules = importModuleNames(buf.view(), p, once);
    out.lines = linesOf(importFunctions(buf.view(), p, index, once).lines);
    out.messages = s.messages();
    return out;
}

// The first column is the RVA of the IAT slot, even when the names are read through the lookup
// table at 0x1100.
TEST(ImportListing, LayoutsAndEntryKinds)
{
    struct Row {
        const char* name;
        std::function<void(PeBuilder&)> change;
        PeBuilder::Kind kind;
        Strings lines;
        Strings messages;
    };
    using K = PeBuilder::Kind;
    // With OriginalFirstThunk 0 the IAT entries themselves are decoded, so 0x80000002 gives @2. In
    // the bit 31 row the name that cannot be located ends the list: the header stays, but the
    // ordinal 16 entry behind it is not shown. A lookup table that cannot be located leaves out
    // the header as well.
    const Row rows[] = {
        {"PE32: by name and by ordinal 16", [](PeBuilder&) {}, K::PE32,
         {kThree, "00001300      0005      ExitProcess", "00001304        -       @16"}, {}},
        {"PE32+: ordinal flag is bit 63", [](PeBuilder&) {}, K::PE32Plus,
         {kThree, "00001300      0005      ExitProcess", "00001308        -       @16"}, {}},
        {"OriginalFirstThunk 0 lists the IAT", [](PeBuilder& b) { b.u32(at(0x1000), 0).u32(at(0x1300), 0x1400).u32(at(0x1304), 0x80000002).u32(at(0x1308), 0); },
         K::PE32, {kThree, "00001300      0005      ExitProcess", "00001304        -       @2"}, {}},
        {"FirstThunk 0: no list, no header", [](PeBuilder& b) { b.u32(at(0x1010), 0); }, K::PE32, {}, {}},
        {"first lookup entry 0: the header alone", [](PeBuilder& b) { b.u32(at(0x1100), 0).u32(at(0x1300), 0); }, K::PE32, {kThree}, {}},
        {"bound IAT: four columns with the slot's value", [](PeBuilder& b) { b.u32(at(0x1300), 0x7C801234); }, K::PE32,
         {kFour, "00001300    7C801234      0005      ExitProcess", "00001304        -       @16"}, {}},
        {"PE32+ bound IAT: the value with the digits it needs",
         [](PeBuilder& b) { b.u64(at(0x1300), 0x7FFA12345678ULL); }, K::PE32Plus,
         {kFour, "00001300    7FFA12345678      0005      ExitProcess", "00001308        -       @16"}, {}},
        {"PE32+ bit 31 alone is a name RVA, here in no section",
         [](PeBuilder& b) { b.u64(at(0x1100), 0x80000010ULL).u64(at(0x1300), 0x80000010ULL); }, K::PE32Plus, {kThree},
         {"物理地址超出范围"}},
        {"lookup table in no section: message, empty list", [](PeBuilder& b) { b.u32(at(0x1000), 0x9000); }, K::PE32, {},
         {"物理地址超出范围"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh image for each row, so that changes do not add up.
        PeBuilder b = kernel32(r.kind);
        r.change(b);
        const Imports got = imports(b);
        // The module keeps its name in every row, even when its functions cannot be listed.
        EXPECT_EQ(got.modules, Strings{"KERNEL32.dll"});
        EXPECT_EQ(got.lines, r.lines);
        EXPECT_EQ(got.messages, r.messages);
    }
}

TEST(ImportListing, ModuleListKeepsPlacesAndStopsSafely)
{
    // Three descriptors: the second's name lies in no section, the third's too.
    PeBuilder b = kernel32();
    descriptor(b, 0x1014, 0, 0, 0, 0x9000, 0x1300);
    // This descriptor starts at offset 40, just past the size given in the directory, and is still
    // expected in the list: the terminator ends the walk, not that size.
    descriptor(b, 0x1028, 0, 0, 0, 0x9100, 0x1300);
    name(b, 0x1200, "KERNEL32.dll");
    // Index 2 counts descriptors, including those without a readable name. The third has no lookup
    // table, so its lines come from the IAT at 0x1300 that it shares with the first.
    Imports got = imports(b, 2);
    EXPECT_EQ(got.modules, (Strings{"KERNEL32.dll", "", ""}));
    // One box for the two names that cannot be located.
    EXPECT_EQ(got.messages, Strings{"物理地址超出范围"});
    EXPECT_EQ(got.lines, (Strings{kThree, "00001300      0005      ExitProcess", "00001304        -       @16"}));

    // The first descriptor is listed even with Name 0.
    PeBuilder first = kernel32();
    // 0x100C is the Name field of the first descriptor. The unwritten descriptor after it still
    // ends the list, hence one empty string.
    first.u32(at(0x100C), 0);
    EXPECT_EQ(imports(first).modules, Strings{""});

    // A directory in no section lists nothing: never the DOS header as descriptors.
    PeBuilder lost = kernel32();
    lost.directory(1, 0x9000, 40);
    got = imports(lost);
    EXPECT_TRUE(got.modules.empty());
    EXPECT_TRUE(got.lines.empty());
    EXPECT_EQ(got.messages, Strings{"物理地址超出范围"});

    // Descriptors without a terminator up to the end of the buffer: only whole ones are listed.
    PeBuilder endless = withRdata();
    endless.directory(1, 0x2FD8, 40);
    // Two descriptors fit: 0x2FD8 and 0x2FEC, the second ending exactly at 0x3000. Both use the
    // same name, and the repeat is kept.
    for (std::uint32_t rva = 0x2FD8; rva + 20 <= 0x3000; rva += 20)
        descriptor(endless, rva, 0, 0, 0, 0x1200, 0);
    name(endless, 0x1200, "A.dll");
    EXPECT_EQ(imports(endless).modules, (Strings{"A.dll", "A.dll"}));
}

struct Exports {
    ExportListing listing;
    Strings lines;
    Strings messages;
};

// test.dll: Base 1, four slots (slot 1 empty), names: beta -> 0, alpha -> 3, gamma -> 3.
PeBuilder testDll()
{
    PeBuilder b = withRdata();
    b.directory(0, 0x1000, 0x100);
    b.u32(at(0x1004), 0x5F5E1000).u16(at(0x1008), 1).u16(at(0x100A), 2).u32(at(0x100C), 0x1100);
    b.u32(at(0x1010), 1).u32(at(0x1014), 4).u32(at(0x1018), 3);
    // RVAs of the address table, the name pointers and the name ordinals. Rows further down
    // disable one at a time with 0 or 0x9000.
    b.u32(at(0x101C), 0x1200).u32(at(0x1020), 0x1300).u32(at(0x1024), 0x1400);
    name(b, 0x1100, "test.dll");
    const std::uint32_t slots[] = {0x2000, 0, 0x2010, 0x2020};
    for (std::uint32_t i = 0; i < 4; ++i)
        b.u32(at(0x1200 + 4 * i), slots[i]);
    const std::uint32_t names[] = {0x1500, 0x1510, 0x1520};
    // These are slot indexes without Base, paired with names[] by position: alpha goes to slot 3,
    // beta to slot 0, gamma to slot 3.
    const std::uint16_t ordinals[] = {3, 0, 3};
    for (std::uint32_t j = 0; j < 3; ++j)
        b.u32(at(0x1300 + 4 * j), names[j]).u16(at(0x1400 + 2 * j), ordinals[j]);
    name(b, 0x1500, "alpha");
    name(b, 0x1510, "beta");
    name(b, 0x1520, "gamma");
    return b;
}

Exports exports(const PeBuilder& b)
{
    ImageBuffer buf;
    buf.replace(b.build());
    RecordingSink s;
    DistinctMessages once(s);
    Exports out;
    out.listing = exportListing(buf.view(), platformOf(buf.view()), once);
    out.lines = linesOf(out.listing.functions);
    out.messages = s.messages();
    return out;
}

TEST(ExportListing, FieldsNameAndSlots)
{
    const Exports got = exports(testDll());
    EXPECT_EQ(got.listing.TimeDateStamp, 0x5F5E1000u);
    EXPECT_EQ(got.listing.MajorVersion, 1);
    EXPECT_EQ(got.listing.MinorVersion, 2);
    EXPECT_EQ(got.listing.NumberOfFunctions, 4u);
    EXPECT_EQ(got.listing.AddressOfNameOrdinals, 0x1400u);
    EXPECT_EQ(got.listing.dllName, "test.dll");
    // The ordinal is Base plus the slot index, so the empty slot 1 gives no line but still uses up
    // ordinal 2. Slot 3 has two names and shows gamma, the later in the table.
    EXPECT_EQ(got.lines, (Strings{"00002000           1       beta", "00002010           3        -",
                                  "00002020           4       gamma"}));
    EXPECT_TRUE(got.messages.empty());
}

TEST(ExportListing, CountsTablesAndFailures)
{
    struct Row {
        const char* name;
        std::function<void(PeBuilder&)> change;
        Strings lines;
        Strings messages;
    };
    // Expected whenever the names cannot be used: the functions are still listed, each with "-".
    const Strings unnamed{"00002000           1        -", "00002010           3        -",
                          "00002020           4        -"};
    // Slot 3 with Base 0xFFFFFFFF is 4294967295 + 3 = 4294967298, which needs more than 32 bits.
    // At 0x1308 lies gamma's name pointer; losing it leaves slot 3 with an empty name, neither "-"
    // nor alpha. With 2^31 functions the address table would take 2^33 bytes, a size that becomes
    // 0 in 32 bits.
    const Row rows[] = {
        {"NumberOfFunctions 0", [](PeBuilder& b) { b.u32(at(0x1014), 0); }, {}, {}},
        {"NumberOfNames 0", [](PeBuilder& b) { b.u32(at(0x1018), 0); }, unnamed, {}},
        {"AddressOfNames 0", [](PeBuilder& b) { b.u32(at(0x1020), 0); }, unnamed, {}},
        {"AddressOfNameOrdinals 0", [](PeBuilder& b) { b.u32(at(0x1024), 0); }, unnamed, {}},
        {"name table in no section: one box, every slot unnamed", [](PeBuilder& b) { b.u32(at(0x1020), 0x9000); },
         unnamed, {"物理地址超出范围"}},
        {"Base 0xFFFFFFFF: ordinals do not wrap", [](PeBuilder& b) { b.u32(at(0x1010), 0xFFFFFFFF); },
         {"00002000        4294967295       beta", "00002010        4294967297        -",
          "00002020        4294967298       gamma"},
         {}},
        {"address table in no section: no lines", [](PeBuilder& b) { b.u32(at(0x101C), 0x9000); }, {},
         {"物理地址超出范围"}},
        {"function name in no section: empty, in its place", [](PeBuilder& b) { b.u32(at(0x1308), 0x9000); },
         {"00002000           1       beta", "00002010           3        -", "00002020           4       "},
         {"物理地址超出范围"}},
        {"2^31 functions and names: the tables end with the buffer",
         [](PeBuilder& b) { b.u32(at(0x1014), 0x80000000).u32(at(0x1018), 0x80000000); }, {}, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        PeBuilder b = testDll();
        r.change(b);
        const Exports got = exports(b);
        // The row is recognised by the start of its name; renamed, it would be compared with its
        // empty list of lines.
        if (std::string(r.name).rfind("2^31", 0) == 0) {
            // Every slot up to the end of the buffer. The zero ordinals past
            // the third name all point at slot 0; the last one's name pointer lies past the buffer.
            ASSERT_GE(got.lines.size(), 3u);
            EXPECT_EQ(got.lines[0], "00002000           1       ");
            EXPECT_EQ(got.lines[2], "00002020           4       gamma");
            // At most 0x1E00 / 4 = 1920 four-byte slots lie between the address table and the end
            // of the buffer.
            EXPECT_LE(got.lines.size(), (0x3000u - 0x1200u) / 4);
        } else {
            EXPECT_EQ(got.lines, r.lines);
        }
        // Checked for the 2^31 row too: tables cut off by the end of the buffer give no message.
        EXPECT_EQ(got.messages, r.messages);
    }
}

TEST(ExportListing, DirectoryThatCannotBeLocatedShowsNothing)
{
    PeBuilder b = testDll();
    // Only the directory entry moves. The tables stay intact at 0x1000, so any line would show
    // that the failed lookup was ignored.
    b.directory(0, 0x9000, 0x100);
    const Exports got = exports(b);
    EXPECT_FALSE(got.listing.Characteristics);
    EXPECT_TRUE(got.lines.empty());
    EXPECT_EQ(got.messages, Strings{"物理地址超出范围"});
}

} // namespace
