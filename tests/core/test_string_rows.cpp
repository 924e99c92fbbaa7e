// Where a found string lies (region and RVA) and the plain-text matcher the
// strings window filters with.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/analysis/StringRows.h"
#include "tests/support/PeBuilder.h"

using namespace vellumark;
using vellumark::test::PeBuilder;

namespace {

// Puts the bytes in a shared array of their own, so the layout does not depend on the caller's
// vector. BytesThatAreNoImage passes a temporary one, which is gone before the layout is used.
std::shared_ptr<const ImageLayout> layoutOf(const std::vector<std::uint8_t>& bytes)
{
    std::shared_ptr<std::uint8_t[]> data(new std::uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), data.get());
    return std::make_shared<const ImageLayout>(data, bytes.size());
}

TEST(StringPlaces, HeadersSectionsGapsAndOverlay)
{
    // Headers 0..400; .text raw 400..600; .dup's raw data lies inside .text's
    // and comes later in the table; gap 600..800; .data raw 800..A00, then
    // appended bytes up to C00.
    PeBuilder b(PeBuilder::Kind::PE32Plus);
    // After the name comes the RVA; the last two numbers are the raw offset and raw size. .dup's
    // 0x500..0x580 falls inside .text's 0x400..0x600, so one offset has two sections to choose
    // from.
    b.section(".text", 0x1000, 0x200, 0x400, 0x200)
        .section(".dup", 0x5000, 0x100, 0x500, 0x80)
        .section(".data", 0x2000, 0x200, 0x800, 0x200);
    // Raw data ends at 0xA00, so growing the file to 0xC00 leaves 0x200 bytes for the overlay
    // rows.
    b.resize(0xC00);
    const auto layout = layoutOf(b.build());
    const StringPlaces places(*layout);

    struct Row {
        const char* name;
        std::uint64_t offset;
        StringRegion region;
        // An index into the section table. Rows outside a section expect 0, which is also .text's
        // index, so the region has to be read first.
        std::uint32_t section;
        // Optional because 0 is a real RVA, that of the file's first byte.
        std::optional<std::uint32_t> rva;
    };
    // An RVA is the section's RVA plus the distance into its raw data: 0x540 gives 0x1000 + 0x140
    // = 0x1140, where .dup would have given 0x5040. Bytes between two sections' raw data are None,
    // while those after the last raw data are the overlay.
    const Row rows[] = {
        {"first byte", 0, StringRegion::Headers, 0, 0},
        {"last header byte", 0x3FF, StringRegion::Headers, 0, 0x3FF},
        {"start of .text", 0x400, StringRegion::Section, 0, 0x1000},
        {".dup's bytes belong to .text, first in the table", 0x540, StringRegion::Section, 0, 0x1140},
        {"last byte of .text", 0x5FF, StringRegion::Section, 0, 0x11FF},
        {"gap between sections", 0x600, StringRegion::None, 0, std::nullopt},
        {"start of .data", 0x800, StringRegion::Section, 2, 0x2000},
        {"overlay", 0xA00, StringRegion::Overlay, 0, std::nullopt},
        {"last byte of the file", 0xBFF, StringRegion::Overlay, 0, std::nullopt},
        {"past the end", 0xC00, StringRegion::None, 0, std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(places.placeOf(r.offset), (StringPlace{r.region, r.section}));
        EXPECT_EQ(places.rvaOf(r.offset), r.rva);
    }
    EXPECT_EQ(places.sectionName(2), ".data");
    // The table has three sections, so index 3 is one past it and gives an empty name.
    EXPECT_EQ(places.sectionName(3), "");
}

TEST(StringPlaces, BytesThatAreNoImage)
{
    // Without an MZ signature not even offset 0 counts as a header, and it has no RVA.
    const auto layout = layoutOf(std::vector<std::uint8_t>(64, 'A'));
    const StringPlaces places(*layout);
    EXPECT_EQ(places.placeOf(0), StringPlace{});
    EXPECT_EQ(places.rvaOf(0), std::nullopt);
}

TEST(StringMatcher, LooksInTheStringsOwnBytes)
{
    // "Hello\tWorld" at 0, "Hello" as UTF-16 at 12, "资源" as UTF-16 at 22,
    // two units 0x4100 0x4200 at 26 (the bytes of "A" at an odd place).
    std::vector<std::uint8_t> bytes = {'H', 'e', 'l', 'l', 'o', '\t', 'W', 'o', 'r', 'l', 'd', 0,
                                       'H', 0,   'e', 0,   'l', 0,    'l', 0,   'o', 0,
                                       0x44, 0x8D, 0x90, 0x6E, 0x00, 0x41, 0x00, 0x42};
    const ByteView view(bytes.data(), bytes.size());
    // FoundString takes an offset, a length in characters and a kind: wide below has 5 characters
    // but covers 10 bytes, 12 to 21.
    const FoundString ascii(0, 11, StringKind::Ascii);
    const FoundString hello(0, 5, StringKind::Ascii);
    const FoundString wide(12, 5, StringKind::Utf16);
    const FoundString chinese(22, 2, StringKind::Utf16);
    const FoundString odd(26, 2, StringKind::Utf16);
    // Four units from 26 would end at 34, but the view has 30 bytes.
    const FoundString outside(26, 4, StringKind::Utf16);

    struct Case {
        const char* name;
        // The needle is UTF-16 for both kinds of string, so it has to be found in single bytes as
        // well as in two-byte units.
        std::u16string needle;
        bool caseSensitive;
        FoundString string;
        bool expected;
    };
    const Case cases[] = {
        {"empty needle, every string", u"", true, chinese, true},
        {"ASCII, with case", u"llo\tW", true, ascii, true},
        {"ASCII, wrong case", u"WORLD", true, ascii, false},
        {"ASCII, without case", u"WORLD", false, ascii, true},
        {"ASCII at the string's last byte", u"ld", true, ascii, true},
        {"ASCII needle longer than the string", u"Hello\tWorld!", false, ascii, false},
        {"not in the string's bytes, though in the file", u"Hello\t", true, hello, false},
        {"UTF-16, with case", u"ell", true, wide, true},
        {"UTF-16, wrong case", u"ELL", true, wide, false},
        {"UTF-16, without case", u"ELL", false, wide, true},
        {"a character no ASCII run holds", u"源", true, ascii, false},
        {"Chinese in UTF-16", u"源", true, chinese, true},
        {"a unit's bytes at an odd place are no match", u"A", true, odd, false},
        {"the same, without case", u"a", false, odd, false},
        {"bytes past the view's end", u"A", true, outside, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StringMatcher m(c.needle, c.caseSensitive);
        EXPECT_EQ(m.matches(view, c.string), c.expected);
    }

    // Folding covers A-Z, so 资源 is turned down without case and accepted with it. This can be
    // asked before a matcher is built.
    EXPECT_TRUE(StringMatcher::handles(u"WORLD", false));
    EXPECT_TRUE(StringMatcher::handles(u"资源", true));
    EXPECT_FALSE(StringMatcher::handles(u"资源", false));
}

// The run as the file holds it: ASCII bytes, or UTF-16LE units.
std::string asciiRun(const std::string& text)
{
    return text;
}

std::string wideRun(const std::u16string& text)
{
    std::string out;
    for (char16_t u : text) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    return out;
}

TEST(StringMatcher, EdgesOfRunsAndBlocks)
{
    // The file is lead + run + tail; the string is the run alone. The
    // matcher compares 16 start places at a time and may load bytes past
    // the run, so matches there must not count.
    struct Case {
        const char* name;
        // Its length is the string's offset; a one-byte lead puts a UTF-16 run at an odd offset.
        std::string lead;
        std::string run;
        bool wide;
        // An empty tail ends the view together with the run, so there is nothing further to load.
        std::string tail;
        std::u16string needle;
        bool caseSensitive;
        bool expected;
    };
    // In these 36 characters q has index 16, the first start place of the second block.
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    // Twenty bytes are more than one block of 16, and no needle contains a dot, so the padding
    // itself cannot match.
    const std::string pad(20, '.');
    // The folding rows guard against simply changing bit 0x20: @ and ` (0x40 and 0x60) differ by
    // that bit alone, yet are not a case pair. In U+2061 the high byte is 0x20, which setting that
    // bit in both bytes would make equal to a zero byte. For the needle U+4200 the bytes 00 42
    // occur at the run's second byte, so start places have to be counted in whole units from the
    // run's start, not the file's.
    const Case cases[] = {
        {"at the run's first character", "", asciiRun(alphabet), false, pad, u"abc", true, true},
        {"at the run's last character", "", asciiRun(alphabet), false, pad, u"789", true, true},
        {"the last byte past the run", "", asciiRun(alphabet), false, "!" + pad, u"89!", true, false},
        {"wholly past the run", "", asciiRun(alphabet), false, "hello" + pad, u"hello", true, false},
        {"past the run, at the view's end", "", asciiRun("abcdefghijklmnopq"), false, "rs", u"qr", true, false},
        {"at the run's end, at the view's end", "", asciiRun(alphabet), false, "", u"9", true, true},
        {"across the first block's end", "", asciiRun(alphabet), false, pad, u"op", true, true},
        {"at the second block's start", "", asciiRun(alphabet), false, pad, u"qr", true, true},
        {"one byte, the only place of the second block", "", asciiRun("abcdefghijklmnopq"), false, pad, u"q", true, true},
        {"longer than the run", "", asciiRun("abc"), false, "d" + pad, u"abcd", true, false},
        {"as long as the run", "", asciiRun("abcd"), false, pad, u"ABCD", false, true},
        {"UTF-16, longer than the run", "", wideRun(u"abc"), true, wideRun(u"d") + pad, u"abcd", true, false},
        {"UTF-16 at an odd offset, first character", "x", wideRun(u"Hello, wide world"), true, pad, u"Hello", true, true},
        {"UTF-16 at an odd offset, last character", "x", wideRun(u"Hello, wide world"), true, pad, u"world", true, true},
        {"UTF-16 at an odd offset, at the view's end", "x", wideRun(u"Hello, wide world"), true, "", u"WORLD", false, true},
        {"UTF-16, a unit's bytes across two units", "x", wideRun(u"ABABABABABABABABAB"), true, pad, u"\x4200", true, false},
        {"UTF-16, across two units at the view's end", "x", wideRun(u"AB"), true, "", u"\x4200", true, false},
        {"UTF-16, a letter's high byte is kept", "", wideRun(u"x\x0141yz"), true, pad, u"xa", false, false},
        {"UTF-16, a letter's low byte under another high byte", "", wideRun(u"x\x2061yz"), true, pad, u"xA", false, false},
        {"without case, A-Z fold", "", asciiRun("xxAbCxx"), false, pad, u"aBc", false, true},
        {"without case, @ is not `", "", asciiRun("x@x@x@x@x@x@x@x@x@"), false, pad, u"`", false, false},
        {"without case, ` is not @", "", asciiRun("x`x`"), false, pad, u"@", false, false},
        {"without case, [\\]^ are not {|}~", "", asciiRun("{|}~{|}~{|}~{|}~{|}~"), false, pad, u"[\\]^", false, false},
        {"without case, {|}~ match themselves", "", asciiRun("[\\]^{|}~[\\]^{|}~"), false, pad, u"}~[", false, true},
        {"UTF-16 without case, @ is not `", "", wideRun(u"x`x`x`x`x`"), true, pad, u"@", false, false},
        {"with case, a letter of the other case", "", asciiRun("xxabcxx"), false, pad, u"aBc", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = c.lead + c.run + c.tail;
        const ByteView view(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
        // The length is in characters: "Hello, wide world" is 34 bytes as UTF-16 but 17 units.
        const FoundString s(c.lead.size(), c.wide ? c.run.size() / 2 : c.run.size(),
                            c.wide ? StringKind::Utf16 : StringKind::Ascii);
        const StringMatcher m(c.needle, c.caseSensitive);
        EXPECT_EQ(m.matches(view, s), c.expected);
        std::vector<std::uint32_t> ids;
        // select has to agree with matches: for one string and a first id of 7, a match adds 7 and
        // a miss adds nothing.
        m.select(view, &s, 1, 7, ids);
        EXPECT_EQ(ids, c.expected ? std::vector<std::uint32_t>{7} : std::vector<std::uint32_t>{});
    }
}

TEST(StringMatcher, SelectsByPlaceInTheList)
{
    // "abcd" at 0, "zzzz" at 5, "xabc" as UTF-16 at 10, and one past the view.
    const std::string file = std::string("abcd\0zzzz\0", 10) + wideRun(u"xabc");
    const ByteView view(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    // The view ends at 18, so the last entry, 16 to 23, runs past it and is left out.
    const FoundString strings[] = {{0, 4, StringKind::Ascii}, {5, 4, StringKind::Ascii},
                                   {10, 4, StringKind::Utf16}, {16, 4, StringKind::Utf16}};
    // Starts with an id in it to show that select appends and does not clear.
    std::vector<std::uint32_t> ids = {1};
    // An id is the first id plus the place in the list: entries 0 and 2 match and give 100 and
    // 102.
    StringMatcher(u"ABC", false).select(view, strings, 4, 100, ids);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 100, 102}));
}

} // namespace
