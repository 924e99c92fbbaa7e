// The base relocation listing over builder images and a signed sample.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/directories/RelocListing.h"
#include "tests/support/PeBuilder.h"
#include "tests/support/ListingLines.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/TestData.h"

using namespace vellumark;
using vellumark::test::linesOf;
using vellumark::test::PeBuilder;
using vellumark::test::RecordingSink;
using Strings = std::vector<std::string>;

namespace {

// Writes small base relocation tables by hand, places them in images made by PeBuilder, and checks
// what buildRelocListing makes of them. block() and concat() produce the table's bytes,
// ImageBuffer takes the built image, and linesOf() turns the listing into strings that must match
// exactly. The constants are pieces of that expected text: an entry's line is its address in eight
// hex digits, then k14, then the type text. Besides the lines, the tests check why the walk ended
// and which messages reached the sink. One test uses a signed sample from disk instead, first as
// it is and then with one byte changed.
const std::string kHeading = "VirtualAddress:       SizeOfBlock:";
const std::string kSep = "--------------------------------------------------------";
const std::string kHighlow = "   (3)    IMAGE_REL_BASED_HIGHLOW";
// Type 0 has three spaces after the bracket where the other named types have four. The comparison
// is exact, so evening out the spacing here fails the tests.
const std::string kAbsolute = "   (0)   IMAGE_REL_BASED_ABSOLUTE";
const std::string kDir64 = "   (10)    IMAGE_REL_BASED_DIR64";
const std::string k14 = "              ";

// A block header and its entries, little-endian; `extra` bytes of 0xEE follow
// (the odd byte of an odd SizeOfBlock).
std::vector<std::uint8_t> block(std::uint32_t va, std::uint32_t sizeOfBlock, const std::vector<std::uint16_t>& entries,
                                int extra = 0)
{
    std::vector<std::uint8_t> out;
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put32(va);
    // Written as given, never computed from the entries, so that a row can state a size of 4, or
    // 0x20 over a single entry.
    put32(sizeOfBlock);
    for (std::uint16_t e : entries) {
        // Low byte first: 0x3010 goes out as 10 30. The top four bits are the type (3) and the low
        // twelve the offset in the page (0x010).
        out.push_back(static_cast<std::uint8_t>(e));
        out.push_back(static_cast<std::uint8_t>(e >> 8));
    }
    // `extra` must not be negative, since the cast would turn it into an enormous count.
    out.insert(out.end(), static_cast<std::size_t>(extra), 0xEE);
    return out;
}

// Adds no padding or alignment between the parts, so a block starts where the previous bytes end.
// After a block of 11 bytes the next header is at offset 11, which is where its SizeOfBlock sends
// the walk.
std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(RelType, EveryTypeNumber)
{
    // Indexed by type, over all the values four bits can hold; 11 to 15 have no name and give a
    // bare "*" without their number. A list that is too short still compiles and leaves null
    // pointers at the end.
    const char* const expected[16] = {
        "   (0)   IMAGE_REL_BASED_ABSOLUTE",
        "   (1)    IMAGE_REL_BASED_HIGH",
        "   (2)    IMAGE_REL_BASED_LOW",
        "   (3)    IMAGE_REL_BASED_HIGHLOW",
        "   (4)    IMAGE_REL_BASED_HIGHADJ",
        "   (5)    IMAGE_REL_BASED_MACHINE_SPECIFIC_5",
        "   (6)    IMAGE_REL_BASED_RESERVED",
        "   (7)    IMAGE_REL_BASED_MACHINE_SPECIFIC_7",
        "   (8)    IMAGE_REL_BASED_MACHINE_SPECIFIC_8",
        "   (9)    IMAGE_REL_BASED_MACHINE_SPECIFIC_9",
        "   (10)    IMAGE_REL_BASED_DIR64",
        "*", "*", "*", "*", "*",
    };
    for (int t = 0; t < 16; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(RelType(t), expected[t]);
    }
}

// .reloc at RVA 0x3000, file offset 0x400, 0x200 bytes of raw data; the
// directory's blocks are written there.
TEST(RelocListing, Walks)
{
    struct Row {
        const char* name;
        std::uint32_t dirSize;
        std::vector<std::uint8_t> data;
        Strings lines;
        RelocEnd end;
        // Changes the image after the common setup and before it is built. Rows are filled by
        // position, so a row that expects messages has to give a tweak as well.
        std::function<void(PeBuilder&)> tweak = {};
        Strings messages = {};
    };
    // A header with VirtualAddress 0, which ends the walk with ZeroHeader only if it starts before
    // the directory's end.
    const std::vector<std::uint8_t> zero8(8, 0);
    // HIGHLOW entries at page offsets 0, 4, ..., 396.
    std::vector<std::uint16_t> hundredEntries;
    Strings hundredLines{kHeading};
    for (unsigned i = 0; i < 100; ++i) {
        // The OR cannot disturb the type bits: the last offset, 396, is 0x18C and gives the entry
        // 0x318C.
        hundredEntries.push_back(static_cast<std::uint16_t>(0x3000 | (4 * i)));
        // Eight hex digits and the terminating zero.
        char address[9];
        std::snprintf(address, sizeof address, "%08X", 0x1000 + 4 * i);
        hundredLines.push_back(address + k14 + kHighlow);
    }
    hundredLines.push_back(kSep);
    // Size decides only where a block may start, not how far it is listed. With Size 10 and a
    // first block of 12 bytes, both its entries are listed; the next header would be at 12, which
    // is not below 10, so the walk ends there. The file's end does cut a block: 0x400 + 10 + 1
    // bytes leave a header, one entry and half of another, so the block has no closing separator.
    // With 0x400 + 10 + 7 the block is complete and the next header is one byte short of its
    // eight.
    const Row rows[] = {
        {"one block, a HIGHLOW and a filler entry, then a zero header", 20,
         concat({block(0x1000, 12, {0x3010, 0x0000}), zero8}),
         {kHeading, "00001010" + k14 + kHighlow, "00001000" + k14 + kAbsolute, kSep}, RelocEnd::ZeroHeader},
        {"SizeOfBlock 8: heading and separator", 16, concat({block(0x1000, 8, {}), zero8}),
         {kHeading, kSep}, RelocEnd::ZeroHeader},
        {"SizeOfBlock 11: one entry, the next block 11 bytes on", 29,
         concat({block(0x1000, 11, {0x3004}, 1), block(0x2000, 10, {0x3008}), zero8}),
         {kHeading, "00001004" + k14 + kHighlow, kSep, kHeading, "00002008" + k14 + kHighlow, kSep},
         RelocEnd::ZeroHeader},
        {"DIR64 and a type without a name", 12, block(0x2000, 12, {0xA123, 0xB000}),
         {kHeading, "00002123" + k14 + kDir64, "00002000" + k14 + "*", kSep}, RelocEnd::DirectoryEnd},
        {"page plus offset wraps modulo 2^32", 10, block(0xFFFFFFFF, 10, {0x3001}),
         {kHeading, "00000000" + k14 + kHighlow, kSep}, RelocEnd::DirectoryEnd},
        {"a block starting at the directory's end is not read", 12,
         concat({block(0x1000, 12, {0x3010, 0x3020}), block(0x5000, 10, {0x3000})}),
         {kHeading, "00001010" + k14 + kHighlow, "00001020" + k14 + kHighlow, kSep}, RelocEnd::DirectoryEnd},
        {"a header starting inside the directory but reaching past its end: the block whole", 16,
         concat({block(0x1000, 12, {0x3010, 0x3020}), block(0x5000, 10, {0x3000})}),
         {kHeading, "00001010" + k14 + kHighlow, "00001020" + k14 + kHighlow, kSep, kHeading,
          "00005000" + k14 + kHighlow, kSep},
         RelocEnd::DirectoryEnd},
        {"Size ending inside the first block: that block whole, the next not read", 10,
         concat({block(0x1000, 12, {0x3010, 0x3020}), block(0x5000, 10, {0x3000})}),
         {kHeading, "00001010" + k14 + kHighlow, "00001020" + k14 + kHighlow, kSep}, RelocEnd::DirectoryEnd},
        {"Size ending in the middle of the second block: both blocks whole", 18,
         concat({block(0x1000, 12, {0x3010, 0x3020}), block(0x5000, 12, {0x3000, 0x3004}), zero8}),
         {kHeading, "00001010" + k14 + kHighlow, "00001020" + k14 + kHighlow, kSep, kHeading,
          "00005000" + k14 + kHighlow, "00005004" + k14 + kHighlow, kSep},
         RelocEnd::DirectoryEnd},
        {"Size 8 over a block of 100 entries: heading, 100 lines, separator", 8,
         concat({block(0x1000, 8 + 200, hundredEntries), zero8}), hundredLines, RelocEnd::DirectoryEnd},
        {"first header with VirtualAddress 0: nothing, whatever the Size", 24,
         concat({block(0, 12, {0x3010, 0x3020}), block(0x5000, 12, {0x3000, 0x3004})}), {}, RelocEnd::ZeroHeader},
        {"SizeOfBlock 4: listed, and the walk stops there", 32,
         concat({block(0x1000, 4, {}), block(0x2000, 12, {0x3010, 0x3020}), zero8}), {kHeading, kSep},
         RelocEnd::ShortBlock},
        {"an entry past the end of the file cuts the block", 0x100, block(0x1000, 0x20, {0x3010}),
         {kHeading, "00001010" + k14 + kHighlow}, RelocEnd::BufferEnd,
         [](PeBuilder& b) { b.resize(0x400 + 10 + 1); }},
        {"a header past the end of the file ends the walk", 0x100, block(0x1000, 10, {0x3010}),
         {kHeading, "00001010" + k14 + kHighlow, kSep}, RelocEnd::BufferEnd,
         [](PeBuilder& b) { b.resize(0x400 + 10 + 7); }},
        {"no section holds the directory's RVA", 20, concat({block(0x1000, 12, {0x3010, 0}), zero8}), {},
         RelocEnd::TranslationFailed, [](PeBuilder& b) { b.directory(5, 0x9000, 20); }, {"物理地址超出范围"}},
        {"the directory translates past the file's end", 20, concat({block(0x1000, 12, {0x3010, 0}), zero8}),
         {}, RelocEnd::TranslationFailed, [](PeBuilder& b) { b.resize(0x3FF); }, {"虚拟地址超出范围"}},
        {"Size 0: no table", 0, concat({block(0x1000, 12, {0x3010, 0}), zero8}), {}, RelocEnd::NoTable},
        {"unknown Magic: the tag twice, no table", 20, concat({block(0x1000, 12, {0x3010, 0}), zero8}), {},
         RelocEnd::NoTable, [](PeBuilder& b) { b.magic(0x107); }, {"不支持的系统", "不支持的系统"}},
    };
    for (const Row& r : rows) {
        // The same table must list identically in both layouts, although the directory entry lies
        // at a different offset in each.
        for (auto kind : {PeBuilder::Kind::PE32, PeBuilder::Kind::PE32Plus}) {
            SCOPED_TRACE(std::string(r.name) + (kind == PeBuilder::Kind::PE32 ? " (PE32)" : " (PE32+)"));
            PeBuilder b(kind);
            b.section(".reloc", 0x3000, 0x1000, 0x400, 0x200);
            b.directory(5, 0x3000, r.dirSize);
            // The longest table here, 208 bytes and a zero header of 8, fits in the section's
            // 0x200 bytes.
            b.bytes(0x400, r.data);
            // An empty std::function tests false, and calling it would throw. The tweak comes last
            // so that it overrides the setup, as when entry 5 is moved to RVA 0x9000, outside the
            // section.
            if (r.tweak)
                r.tweak(b);
            ImageBuffer buf;
            buf.replace(b.build());
            RecordingSink sink;
            const RelocListing listing = buildRelocListing(buf, sink);
            EXPECT_EQ(linesOf(listing.lines), r.lines);
            EXPECT_EQ(listing.end, r.end);
            // Compared for rows without messages too: a table cut off by the file's end must end
            // the walk silently.
            EXPECT_EQ(sink.messages(), r.messages);
        }
    }
}

// Both places hold a valid directory, so reading at the wrong offset would show the block of page
// 0x7000 instead of merely an empty listing.
TEST(RelocListing, EntryFiveIsReadAtTheLayoutsOwnOffset)
{
    // PE32: optional header +136/+140; PE32+: +152/+156. The other layout's
    // place holds a directory that would list something else.
    struct Row {
        PeBuilder::Kind kind;
        // Entry 5 is 5 * 8 = 40 bytes into the directory array, which starts at 96 in PE32 and at
        // 112 in PE32+: hence 136 and 152. Size follows four bytes after the RVA.
        std::uint32_t at, otherAt;
    };
    for (const Row& r : {Row{PeBuilder::Kind::PE32, 136, 152}, Row{PeBuilder::Kind::PE32Plus, 152, 136}}) {
        SCOPED_TRACE(r.at);
        PeBuilder b(r.kind);
        b.section(".reloc", 0x3000, 0x1000, 0x400, 0x200);
        b.u32(b.optionalOffset() + r.at, 0x3000).u32(b.optionalOffset() + r.at + 4, 10);
        // RVA 0x3010 is file offset 0x410, clear of the first block, which ends at 0x40A.
        b.u32(b.optionalOffset() + r.otherAt, 0x3010).u32(b.optionalOffset() + r.otherAt + 4, 10);
        b.bytes(0x400, block(0x1000, 10, {0x3010}));
        b.bytes(0x410, block(0x7000, 10, {0x3020}));
        ImageBuffer buf;
        buf.replace(b.build());
        RecordingSink sink;
        EXPECT_EQ(linesOf(buildRelocListing(buf, sink).lines),
                  (Strings{kHeading, "00001010" + k14 + kHighlow, kSep}));
    }
}

// hello64_signed.exe: .reloc at file offset 0x3A00, directory 0xC000 size
// 0x80 (four blocks, 48 entries); the certificate table follows at 0x3C00.
TEST(RelocListing, SignedSampleStopsAtTheDirectorysEnd)
{
    ImageBuffer buf;
    buf.replace(vellumark::test::readTestData("hello64_signed.exe"));
    ASSERT_EQ(buf.size(), 16880u);
    RecordingSink sink;
    const RelocListing listing = buildRelocListing(buf, sink);
    EXPECT_TRUE(sink.entries.empty());
    EXPECT_EQ(listing.end, RelocEnd::DirectoryEnd);
    // 48 entries, plus a heading and a separator for each of four blocks. The blocks take 4 * 8 +
    // 48 * 2 = 0x80 bytes, exactly the directory's Size.
    ASSERT_EQ(listing.lines.size(), 56u);
    const Strings head = linesOf(listing.lines);
    EXPECT_EQ(Strings(head.begin(), head.begin() + 4),
              (Strings{kHeading, "000027B8" + k14 + kDir64, "00002000" + k14 + kAbsolute, kSep}));
    EXPECT_EQ(Strings(head.end() - 2, head.end()), (Strings{"0000A040" + k14 + kDir64, kSep}));

    // Entry 5's Size (e_lfanew 0x80, optional header +156) cut to 0x70: the
    // fourth block's non-zero header starts at the directory's end and is not listed.
    std::vector<std::uint8_t> bytes = vellumark::test::readTestData("hello64_signed.exe");
    // The 24 bytes are the PE signature (4) and the file header (20). Changing one byte is enough
    // because Size is little-endian and 0x80 fits in its lowest byte.
    bytes.at(0x80 + 24 + 156) = 0x70;
    buf.replace(bytes);
    const RelocListing cut = buildRelocListing(buf, sink);
    EXPECT_EQ(cut.end, RelocEnd::DirectoryEnd);
    // The 0x10 bytes taken away are the fourth block's header and four entries, so six lines go:
    // 56 - 6 = 50.
    ASSERT_EQ(cut.lines.size(), 50u);
    EXPECT_EQ(std::string(cut.lines.line(48)), "00004000" + k14 + kAbsolute);
    EXPECT_EQ(std::string(cut.lines.line(49)), kSep);
}

// Lines are made when asked for, from the bytes the walk read: a later load
// leaves them as they were, and the longest line is known without making all.
TEST(RelocListing, LinesKeepTheirBytesAndKnowTheLongest)
{
    PeBuilder b;
    b.section(".reloc", 0x3000, 0x1000, 0x400, 0x200);
    b.directory(5, 0x3000, 22);
    b.bytes(0x400, concat({block(0x1000, 12, {0x3010, 0x5020}), block(0x2000, 10, {0x7030})}));
    ImageBuffer buf;
    buf.replace(b.build());
    RecordingSink sink;
    const RelocListing listing = buildRelocListing(buf, sink);
    // Zeros of the image's extent, 0x400 + 0x200, so that a listing still reading from `buf` would
    // lose its addresses and types.
    buf.replace(std::vector<std::uint8_t>(0x600, 0));
    EXPECT_EQ(linesOf(listing.lines),
              (Strings{kHeading, "00001010" + k14 + kHighlow, "00001020" + k14 + "   (5)    IMAGE_REL_BASED_MACHINE_SPECIFIC_5",
                       kSep, kHeading, "00002030" + k14 + "   (7)    IMAGE_REL_BASED_MACHINE_SPECIFIC_7", kSep}));
    EXPECT_EQ(listing.lines.longestLine(), 2u);
}

} // namespace
