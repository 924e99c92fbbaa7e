// The strings scanner over small byte tables, ranges, scans in parts, and the
// sample files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/analysis/StringScan.h"
#include "tests/support/PeBuilder.h"
#include "tests/support/TestData.h"

using namespace vellumark;
using namespace std::literals;

namespace {

// A string as a test expects it: offset, kind and text (UTF-8).
struct Seen {
    std::uint64_t offset;
    StringKind kind;
    std::string text;
    // Compares offset, kind and text, so EXPECT_EQ on two lists also catches a wrong order and an
    // extra or missing string.
    friend bool operator==(const Seen&, const Seen&) = default;
};

// GoogleTest finds this by argument-dependent lookup when an expectation fails, so it has to stay
// in the namespace of Seen. std::dec puts the stream back after the hexadecimal offset.
void PrintTo(const Seen& s, std::ostream* os)
{
    *os << "{0x" << std::hex << s.offset << std::dec << (s.kind == StringKind::Utf16 ? " U \"" : " A \"") << s.text
        << "\"}";
}

constexpr StringKind A = StringKind::Ascii;
constexpr StringKind U = StringKind::Utf16;

// No copy is made: the view points into the caller's bytes, which have to outlive it.
ByteView viewOf(std::string_view bytes)
{
    return ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// The text is read from the view here, so it has to be the view that was scanned: the offsets
// count from its start.
std::vector<Seen> seen(ByteView view, const std::vector<FoundString>& found)
{
    std::vector<Seen> out;
    for (const FoundString& s : found)
        out.push_back({s.offset(), s.kind(), stringText(view, s)});
    return out;
}

std::vector<Seen> scan(std::string_view bytes, const StringScanOptions& options)
{
    const ByteView view = viewOf(bytes);
    return seen(view, scanStrings(view, options).strings);
}

// An empty list of ranges scans nothing, as the last row of Ranges shows, while scan above covers
// all the bytes.
std::vector<Seen> scanIn(std::string_view bytes, const StringScanOptions& options, const std::vector<ScanRange>& ranges)
{
    const ByteView view = viewOf(bytes);
    return seen(view, scanStrings(view, options, ranges).strings);
}

StringScanOptions withMin(std::uint32_t min, bool anyBmp = false)
{
    StringScanOptions o;
    o.minLength = min;
    o.anyBmp = anyBmp;
    return o;
}

struct ByteCase {
    const char* name;
    // Made with the sv suffix, which keeps the full length: inputs contain zero bytes that would
    // end a C string.
    std::string_view bytes;
    StringScanOptions options;
    std::vector<Seen> expected;
};

TEST(StringScan, ByteTables)
{
    const StringScanOptions strict = withMin(4);
    const StringScanOptions anyBmp = withMin(4, true);
    // Literals are split after a hex escape where a hex digit follows, since "\x01AB" would be
    // read as one escape. Where ASCII runs into UTF-16, the W at 5 has a zero after it: it ends
    // the ASCII run 0 to 5 and is also the first unit of WORLD. The w at 11 does the same in the
    // two-parity row. In strict mode U+20AC breaks the run: abc before it has 3 characters, below
    // the minimum of 4, and defg starts afresh at 8.
    const ByteCase cases[] = {
        {"runs at the first and the last byte", "ABCD\x01WXYZ"sv, strict, {{0, A, "ABCD"}, {5, A, "WXYZ"}}},
        {"runs one character short", "ABC\x01" "D\0E\0F\0"sv, strict, {}},
        {"exactly minLength of 2", "\x01" "AB\x01" "C"sv, withMin(2), {{1, A, "AB"}}},
        {"control bytes and DEL end a run", "AB\x7F" "CD\x1F" "EF\x80"sv, withMin(2),
         {{0, A, "AB"}, {3, A, "CD"}, {6, A, "EF"}}},
        {"a tab is a character, in ASCII and UTF-16", "A\tB\tC\x01\t\0x\0y\0z\0"sv, strict,
         {{0, A, "A\tB\tC"}, {6, U, "\txyz"}}},
        {"UTF-16 at an odd offset", "\x01" "A\0B\0C\0D\0"sv, strict, {{1, U, "ABCD"}}},
        {"UTF-16 at an even offset after one at an odd offset", "\x01" "a\0b\0c\0d\0\x01" "E\0F\0G\0H\0"sv, strict,
         {{1, U, "abcd"}, {10, U, "EFGH"}}},
        {"ASCII cut by the end of the file", "\x01" "abcd"sv, strict, {{1, A, "abcd"}}},
        {"UTF-16 cut by the end of the file, half a unit left", "\x01" "a\0b\0c\0d\0e"sv, strict, {{1, U, "abcd"}}},
        // The W is both the ASCII run's last character and the UTF-16 run's first.
        {"ASCII directly before UTF-16", "HELLOW\0O\0R\0L\0D\0\0\0"sv, strict,
         {{0, A, "HELLOW"}, {5, U, "WORLD"}}},
        {"ASCII directly after UTF-16", "W\0O\0R\0L\0D\0HELLO"sv, strict, {{0, U, "WORLD"}, {10, A, "HELLO"}}},
        {"ASCII inside UTF-16 splits it in two parities", "A\0B\0C\0D\0xyzw\0E\0F\0G\0H\0"sv, strict,
         {{0, U, "ABCD"}, {8, A, "xyzw"}, {11, U, "wEFGH"}}},
        {"NUL-terminated UTF-16 with a character above 0xFF", "a\0b\0c\0\xAC\x20" "d\0e\0f\0g\0\0\0"sv, strict,
         {{8, U, "defg"}}},
        {"the same with any BMP character", "a\0b\0c\0\xAC\x20" "d\0e\0f\0g\0\0\0"sv, anyBmp,
         {{0, U, "abc\xE2\x82\xAC" "defg"}}},
        {"Latin-1 in UTF-16 needs any BMP character", "c\0a\0f\0\xE9\0\0\0"sv, anyBmp, {{0, U, "caf\xC3\xA9"}}},
        {"Latin-1 in UTF-16 is no ASCII character", "c\0a\0f\0\xE9\0\0\0"sv, strict, {}},
        // Read one byte off, the Cyrillic bytes are CJK ideographs too; that
        // run starts later and is not reported.
        {"Cyrillic, and no second run one byte off", "\x1F\x04\x40\x04\x38\x04\x32\x04\x35\x04\x42\x04\0\0"sv, anyBmp,
         {{0, U, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"}}},
        {"ASCII text is not read as ideographs", "HELLO WORLD\0\0"sv, anyBmp, {{0, A, "HELLO WORLD"}}},
        {"a terminator's zero does not start a run one byte early", "A\0\0\0\x44\x8D\x90\x6E\x37\x68\x8B\x4F\0\0"sv,
         anyBmp, {{4, U, "\xE8\xB5\x84\xE6\xBA\x90\xE6\xA0\xB7\xE4\xBE\x8B"}}},
    };
    for (const ByteCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scan(c.bytes, c.options), c.expected);
    }
}

TEST(StringScan, CharacterClasses)
{
    // The two rules are separate: 0xA0 and 0xFF pass as BMP characters but not as ASCII, and 0x7F
    // passes neither.
    struct Case {
        std::uint16_t unit;
        bool ascii;
        bool bmp;
    };
    // Our rule's edges: controls, DEL and C1 controls, surrogates, private
    // use, noncharacters and the Specials block are out.
    const Case cases[] = {
        {0x00, false, false},  {0x08, false, false},  {0x09, true, true},    {0x0A, false, false},
        {0x1F, false, false},  {0x20, true, true},    {0x7E, true, true},    {0x7F, false, false},
        {0x80, false, false},  {0x9F, false, false},  {0xA0, false, true},   {0xFF, false, true},
        {0x100, false, true},  {0x4E2D, false, true}, {0xD7FF, false, true}, {0xD800, false, false},
        {0xDFFF, false, false}, {0xE000, false, false}, {0xF8FF, false, false}, {0xF900, false, true},
        {0xFDCF, false, true}, {0xFDD0, false, false}, {0xFDEF, false, false}, {0xFDF0, false, true},
        {0xFFEF, false, true}, {0xFFF0, false, false}, {0xFFFD, false, false}, {0xFFFF, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << c.unit);
        // isAsciiStringChar takes one byte. Without this condition 0x4E2D would be cut to 0x2D, a
        // hyphen, and pass as ASCII.
        if (c.unit < 0x100) {
            EXPECT_EQ(isAsciiStringChar(static_cast<std::uint8_t>(c.unit)), c.ascii);
        }
        EXPECT_EQ(printableBmp(c.unit), c.bmp);
    }
}

TEST(StringScan, MinLengthIsClampedAndKindsCanBeLeftOut)
{
    const std::string run63(63, 'x');
    // A is at 0, BC at 2, the 63-character run at 5, the 64-character run at 69 and DEFG as UTF-16
    // at 134. The long runs differ by one character so that a minimum of 64 lets through just the
    // second.
    const std::string bytes = "A\x01" "BC\x01" + run63 + "\x01" + run63 + "y" + "\x01" "D\0E\0F\0G\0"s;
    struct Case {
        const char* name;
        StringScanOptions options;
        std::vector<Seen> expected;
    };
    // Taken as it stands, 100 would find nothing, as the longest run has 64 characters.
    StringScanOptions asciiOnly = withMin(100);
    asciiOnly.utf16 = false;
    StringScanOptions utf16Only = withMin(4);
    utf16Only.ascii = false;
    // With a true minimum of 1 the lone A at offset 0 would be in the first row's list.
    const Case cases[] = {
        {"1 counts as 2", withMin(1), {{2, A, "BC"}, {5, A, run63}, {69, A, run63 + "y"}, {134, U, "DEFG"}}},
        {"100 counts as 64", asciiOnly, {{69, A, run63 + "y"}}},
        {"UTF-16 only", utf16Only, {{134, U, "DEFG"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scan(bytes, c.options), c.expected);
    }
}

TEST(StringScan, Ranges)
{
    const std::string_view bytes = "ABCDEFGH\x01IJKL"sv;
    struct Case {
        const char* name;
        // Each is an offset and a length. They may come in any order, touch, overlap or reach past
        // the end.
        std::vector<ScanRange> ranges;
        std::vector<Seen> expected;
        // Bytes left to scan once the ranges are joined and cut: {0,8}, {2,4}, {9,4} and {10,2}
        // add up to 18 bytes but cover 12.
        std::uint64_t total;
    };
    // A run goes on across the seam of {0,3} and {3,5}, but breaks where {0,3} and {4,4} leave out
    // the D at 3. For {10, 2^64-1} the sum of offset and length wraps round to 9, so a plain
    // addition would put the end before the start; expected are the 3 bytes from 10 to 12.
    const Case cases[] = {
        {"one range cuts a run at both ends", {{2, 5}}, {{2, A, "CDEFG"}}, 5},
        {"a gap splits a run", {{0, 3}, {4, 4}}, {{0, A, "ABC"}, {4, A, "EFGH"}}, 7},
        {"touching ranges join", {{3, 5}, {0, 3}}, {{0, A, "ABCDEFGH"}}, 8},
        {"overlapping ranges are scanned once", {{0, 8}, {2, 4}, {9, 4}, {10, 2}},
         {{0, A, "ABCDEFGH"}, {9, A, "IJKL"}}, 12},
        {"a range past the end is cut there", {{9, 100}}, {{9, A, "IJKL"}}, 4},
        {"a range wrapping around 2^64 is cut at the end", {{10, ~std::uint64_t{0}}}, {{10, A, "JKL"}}, 3},
        {"a range beyond the end is left out", {{13, 5}, {~std::uint64_t{0}, 1}}, {}, 0},
        {"no ranges, nothing to scan", {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StringScanner scanner(viewOf(bytes), withMin(3), c.ranges);
        EXPECT_EQ(scanner.total(), c.total);
        EXPECT_EQ(scanIn(bytes, withMin(3), c.ranges), c.expected);
    }
}

// A buffer with every situation the scanner meets, mostly text-like bytes.
std::string mixedBytes(std::size_t n)
{
    static const std::uint8_t kBytes[] = {0, 0, 0, 0, 0x09, 0x20, 0x41, 0x7A, 0x7E, 0x7F, 0x80, 0xE9, 0x04, 0x4E, 0xFF, 0x1F};
    std::string out;
    // A fixed seed gives the same bytes on every run, so a failure can be repeated. Unsigned
    // arithmetic wraps modulo 2^32 by definition.
    std::uint32_t x = 12345;
    while (out.size() < n) {
        x = x * 1103515245u + 12345u;
        // Takes the upper half, as the low bits of a generator of this kind repeat after a few
        // steps.
        const std::uint32_t r = x >> 16;
        // Adds a capital letter, a small letter with a zero after it as a UTF-16 unit, or a value
        // from the table. The pair is two bytes, so the result can be one byte longer than n.
        if (r % 3 == 0)
            out.push_back(static_cast<char>(0x41 + r % 26));
        else if (r % 3 == 1)
            out.append({static_cast<char>(0x61 + r % 26), '\0'});
        else
            out.push_back(static_cast<char>(kBytes[r % 16]));
    }
    return out;
}

TEST(StringScan, ScanInPartsFindsTheSameStrings)
{
    const std::string bytes = mixedBytes(5000);
    const ByteView view = viewOf(bytes);
    // Leaves out byte 700 and bytes 2000 to 2002, and the last range is cut at 5000: 700 + 1299 +
    // 2997 = 4996 bytes to scan.
    const std::vector<ScanRange> ranges = {{0, 700}, {701, 1299}, {2003, 10000}};
    for (bool anyBmp : {false, true}) {
        for (std::uint32_t min : {2u, 5u}) {
            const StringScanOptions options = withMin(min, anyBmp);
            const std::vector<FoundString> whole = scanStrings(view, options, ranges).strings;
            // Two empty lists would agree too and prove nothing.
            ASSERT_FALSE(whole.empty());
            // Small budgets stop inside runs and between the two bytes of a unit, so the scanner
            // has to carry unfinished runs over to the next call.
            for (std::uint64_t budget : {1u, 2u, 3u, 7u, 64u, 4096u}) {
                SCOPED_TRACE(testing::Message() << "anyBmp " << anyBmp << " min " << min << " budget " << budget);
                StringScanner scanner(view, options, ranges);
                std::vector<FoundString> parts;
                // scanSome appends to parts and returns false once the scan is finished; done must
                // then equal total.
                while (scanner.scanSome(parts, budget)) {
                    ASSERT_LE(scanner.done(), scanner.total());
                }
                EXPECT_EQ(scanner.done(), scanner.total());
                EXPECT_EQ(parts, whole);
            }
            // Strict order also means that no two strings start at the same byte, even one of each
            // kind.
            for (std::size_t i = 1; i < whole.size(); ++i)
                ASSERT_LT(whole[i - 1].offset(), whole[i].offset()) << "strings come in offset order";
        }
    }
}

// Whole blocks are classed in one go, the bytes around them one at a time:
// both must agree on every byte value.
TEST(StringScan, EveryByteValueIsClassedAlikeInBlocksAndBytes)
{
    for (unsigned v = 0; v < 256; ++v) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << v);
        const char c = static_cast<char>(v);
        std::string bytes;
        // Puts c between letters, twice in a row, and before a zero, where it can be a UTF-16
        // unit. The pattern is 14 bytes long, so it shifts against blocks of a length such as 16.
        while (bytes.size() < 200)
            bytes += std::string{'a', c, 'b', '\0', c, c, 'c', 'd', '\0', '\0', c, '\0', 'e', '\0'};
        const ByteView view = viewOf(bytes);
        const std::vector<FoundString> blocks = scanStrings(view, withMin(2)).strings;
        // A budget of 1 leaves no room for a whole block, so this pass classes byte by byte.
        StringScanner scanner(view, withMin(2));
        std::vector<FoundString> oneByOne;
        while (scanner.scanSome(oneByOne, 1))
            ;
        EXPECT_EQ(oneByOne, blocks);
        // The letters cd stand together whatever c is, so there is at least one run of 2.
        EXPECT_FALSE(blocks.empty());
    }
}

// Strings in the headers, in two sections' raw data, between them and after
// them; "sections only" finds those inside the raw data, each as far as its
// section goes.
TEST(StringScan, SectionsOnly)
{
    struct Case {
        const char* name;
        test::PeBuilder::Kind kind;
        // Raw size of .data, which starts at 0x7F8. 0x100 ends it at 0x8F8, before the text at
        // 0x9F0; 0x4 ends it inside "second"; 0x10000 goes far past the file's end at 0xA10.
        std::uint32_t secondRawSize;
        std::vector<Seen> expected;
    };
    const Case cases[] = {
        {"PE32", test::PeBuilder::Kind::PE32, 0x100, {{0x400, A, "first section"}, {0x7F8, A, "second"}}},
        {"PE32+", test::PeBuilder::Kind::PE32Plus, 0x100, {{0x400, A, "first section"}, {0x7F8, A, "second"}}},
        {"raw data past the end of the file", test::PeBuilder::Kind::PE32, 0x10000,
         {{0x400, A, "first section"}, {0x7F8, A, "second"}, {0x9F0, A, "after the sections"}}},
        {"raw data cut in a string", test::PeBuilder::Kind::PE32, 0x4, {{0x400, A, "first section"}, {0x7F8, A, "seco"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::PeBuilder b(c.kind);
        b.section(".text", 0x1000, 0x200, 0x400, 0x200);
        // The raw offset is used as it stands. Rounded down to a multiple of 0x200 it would be
        // 0x600, and "between" would be found as well.
        b.section(".data", 0x2000, 0x200, 0x7F8, c.secondRawSize);
        b.text(0x300, "in the headers");
        b.text(0x400, "first section");
        b.text(0x600, "between");
        b.text(0x7F8, "second");
        b.text(0x9F0, "after the sections");
        b.resize(0xA10);
        const std::vector<std::uint8_t>& image = b.build();
        const ByteView view(image.data(), image.size());
        EXPECT_EQ(seen(view, scanStrings(view, withMin(4), sectionRawRanges(view)).strings), c.expected);
    }
    // No section table means no ranges, so a sections-only scan of such bytes finds nothing
    // instead of falling back to all of them.
    const std::vector<std::uint8_t> notPe(64, 'x');
    EXPECT_TRUE(sectionRawRanges(ByteView(notPe.data(), notPe.size())).empty());
}

// Every string, of both kinds, lies inside the view and is long enough; two
// UTF-16 strings never overlap, and an ASCII string and a UTF-16 string share
// at most the UTF-16 string's first byte.
TEST(StringScan, StringsStayApart)
{
    const std::string bytes = mixedBytes(20000);
    const ByteView view = viewOf(bytes);
    for (bool anyBmp : {false, true}) {
        SCOPED_TRACE(anyBmp ? "any BMP" : "strict");
        const std::vector<FoundString> found = scanStrings(view, withMin(3, anyBmp)).strings;
        // One end for each kind is enough, because the strings come in offset order.
        std::uint64_t lastUtf16End = 0;
        std::uint64_t lastAsciiEnd = 0;
        for (const FoundString& s : found) {
            ASSERT_TRUE(view.contains(s.offset(), s.byteLength()));
            ASSERT_GE(s.length(), 3u);
            const std::uint64_t end = s.offset() + s.byteLength();
            if (s.kind() == StringKind::Utf16) {
                ASSERT_GE(s.offset(), lastUtf16End);
                // HELLOW directly before WORLD is the overlap allowed here: the ASCII run ends at
                // 6, the UTF-16 run starts at 5, and 5 + 1 >= 6 holds.
                ASSERT_GE(s.offset() + 1, lastAsciiEnd);
                lastUtf16End = end;
            } else {
                // The other way round nothing may be shared: an ASCII run starts at or after the
                // end of the UTF-16 string before it.
                ASSERT_GE(s.offset(), lastUtf16End);
                lastAsciiEnd = end;
            }
        }
    }
}

TEST(StringScan, ProgressAndCancel)
{
    // "TEXT" at the start of every MiB of a 10 MiB buffer.
    std::string bytes(10u << 20, '\0');
    for (std::size_t mib = 0; mib < 10; ++mib)
        bytes.replace(mib << 20, 4, "TEXT");
    const ByteView view = viewOf(bytes);
    struct Case {
        const char* name;
        int stopAtCall; // 0: never
        // The values of done: the callback comes after each full 4 MiB and once more at the end,
        // here after the remaining 2 MiB.
        std::vector<std::uint64_t> calls;
        // Strings found before the stop are kept: the first 4 MiB hold those at 0, 1, 2 and 3 MiB.
        std::size_t strings;
        bool complete;
    };
    const std::uint64_t M = 1u << 20;
    const Case cases[] = {
        {"runs to the end", 0, {4 * M, 8 * M, 10 * M}, 10, true},
        {"stops at the first call", 1, {4 * M}, 4, false},
        {"stops at the second call", 2, {4 * M, 8 * M}, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint64_t> calls;
        const StringScanResult r = scanStrings(view, StringScanOptions{}, [&](std::uint64_t done, std::uint64_t total) {
            EXPECT_EQ(total, 10 * M);
            calls.push_back(done);
            // Returning false stops the scan. calls already includes this call, so its size is at
            // least 1 and a stopAtCall of 0 is never met.
            return static_cast<int>(calls.size()) != c.stopAtCall;
        });
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(r.strings.size(), c.strings);
        EXPECT_EQ(r.complete, c.complete);
    }
}

TEST(StringScan, PackedStringKeepsItsFields)
{
    struct Case {
        const char* name;
        std::uint64_t offset;
        std::uint64_t length;
        StringKind kind;
    };
    // The largest values take 48 bits for the offset and 47 for the length. Those two rows differ
    // in the kind alone, so a length spilling over into the kind would show. Cut to 32 bits, the
    // length 0x1'0000'0002 would come back as 2.
    const Case cases[] = {
        {"small ASCII", 0x10, 4, StringKind::Ascii},
        {"offset and length past 32 bits", 0x1234'5678'9ABCull, 0x1'0000'0002ull, StringKind::Utf16},
        {"largest offset and length", 0xFFFF'FFFF'FFFFull, 0x7FFF'FFFF'FFFFull, StringKind::Ascii},
        {"largest, UTF-16", 0xFFFF'FFFF'FFFFull, 0x7FFF'FFFF'FFFFull, StringKind::Utf16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FoundString s(c.offset, c.length, c.kind);
        EXPECT_EQ(s.offset(), c.offset);
        EXPECT_EQ(s.length(), c.length);
        EXPECT_EQ(s.kind(), c.kind);
    }
}

TEST(StringScan, TextOnDemand)
{
    const std::string_view bytes = "abcdef\x01\x2D\x4E\x41\x00\xE9\x00\x01"sv;
    const ByteView view = viewOf(bytes);
    struct Case {
        const char* name;
        FoundString found;
        // Counts characters, not bytes of UTF-8: a limit of 1 on the run at 7 still gives three
        // bytes.
        std::uint64_t maxChars;
        std::string text;
    };
    // The UTF-16 run at 10 would end at 20, past the view's 14 bytes. Its text is empty although
    // its first unit lies in the view and one character was asked for: a run has to fit as a
    // whole.
    const Case cases[] = {
        {"ASCII", {1, 4, StringKind::Ascii}, 100, "bcde"},
        {"ASCII, first characters only", {0, 6, StringKind::Ascii}, 2, "ab"},
        {"UTF-16 to UTF-8 of one, two and three bytes", {7, 3, StringKind::Utf16}, 100, "\xE4\xB8\xAD" "A\xC3\xA9"},
        {"UTF-16, first character only", {7, 3, StringKind::Utf16}, 1, "\xE4\xB8\xAD"},
        {"a run past the view's end", {10, 5, StringKind::Utf16}, 1, ""},
        {"a run far past the view's end", {0xFFFF'FFFF'FFFFull, 2, StringKind::Ascii}, 100, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stringText(view, c.found, c.maxChars), c.text);
    }
}

// The sample with a version resource in two languages; the UTF-16 strings
// and offsets as GNU strings -e l lists them.
TEST(StringScan, SampleResources)
{
    const std::vector<std::uint8_t> file = test::readTestData("resources64.exe");
    ASSERT_FALSE(file.empty());
    const ByteView view(file.data(), file.size());
    const std::vector<Seen> utf16 = {
        {0x3c32, U, "MYDATA"},          {0x3dbe, U, "three"},         {0x3de2, U, "\tseventeen"},
        {0x3e5e, U, "VS_VERSION_INFO"}, {0x3eba, U, "StringFileInfo"}, {0x3ede, U, "040904B0"},
        {0x3ef6, U, "CompanyName"},     {0x3f10, U, "Vellumark sample"}, {0x3f3a, U, "FileDescription"},
        {0x3f5c, U, "Resource sample"}, {0x3f82, U, "FileVersion"},   {0x3f9c, U, "1.2.3.4"},
        {0x3fb2, U, "080404B0"},        {0x3fca, U, "FileDescription"}, {0x3ffe, U, "VarFileInfo"},
        {0x401e, U, "Translation"},
    };
    std::vector<Seen> found;
    // The default options look for both kinds, so the ASCII strings are dropped here.
    for (const Seen& s : seen(view, scanStrings(view, StringScanOptions{}).strings))
        if (s.kind == U)
            found.push_back(s);
    EXPECT_EQ(found, utf16);

    // With any BMP character the Chinese file description shows too.
    std::vector<Seen> wide;
    // The offset window keeps out runs that the wider character rule may find elsewhere in the
    // file. The Chinese text has 4 characters, just the minimum.
    for (const Seen& s : seen(view, scanStrings(view, withMin(4, true)).strings))
        if (s.kind == U && s.offset >= 0x3fca && s.offset <= 0x3ffe)
            wide.push_back(s);
    const std::vector<Seen> expectedWide = {
        {0x3fca, U, "FileDescription"},
        {0x3fec, U, "\xE8\xB5\x84\xE6\xBA\x90\xE6\xA0\xB7\xE4\xBE\x8B"},
        {0x3ffe, U, "VarFileInfo"},
    };
    EXPECT_EQ(wide, expectedWide);

    // Import names, among the ASCII strings.
    const std::vector<Seen> all = seen(view, scanStrings(view, StringScanOptions{}, std::vector<ScanRange>{{0x3500, 0x100}}).strings);
    // Looks each name up instead of comparing lists, as the 0x100 bytes from 0x3500 may hold other
    // strings too.
    for (const Seen& name : {Seen{0x3534, A, "KERNEL32.dll"}, Seen{0x35a8, A, "msvcrt.dll"}, Seen{0x35b8, A, "USER32.dll"}}) {
        SCOPED_TRACE(name.text);
        EXPECT_NE(std::find(all.begin(), all.end(), name), all.end());
    }
}

} // namespace
