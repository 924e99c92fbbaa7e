// Finding bytes: the patterns a user types, and every match found once, from
// either end, across chunk boundaries, with a stop on request.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/analysis/ByteSearch.h"

using namespace vellumark;

namespace {

// The length comes from size(), so zero bytes inside the string count as data. Callers keep the
// string in a variable that outlives the view.
ByteView viewOf(const std::string& bytes)
{
    return ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// A row expects either bytes or an error. When error is not empty, bytes is not looked at.
struct ParseCase {
    const char* name;
    PatternKind kind;
    std::string text;
    bool ignoreCase;
    // (value, mask, anyCase) per byte; empty with an error.
    std::vector<std::tuple<int, int, bool>> bytes;
    std::string error;
};

TEST(ByteSearch, ParsesHexAsciiAndUtf16Patterns)
{
    // A wildcard byte is value 0 with mask 0. With ignoreCase, ASCII letters are stored in lower
    // case and flagged anyCase, while digits and the high bytes of UTF-16 units stay exact. Units
    // are little-endian: U+1F600 becomes D83D DE00, hence 3D D8 00 DE. In hex text, an odd-length
    // piece and a piece with a bad character get different messages, and the message quotes the
    // piece.
    const ParseCase cases[] = {
        {"hex with blanks", PatternKind::Hex, "4D 5A ?? 00", false,
         {{0x4D, 0xFF, false}, {0x5A, 0xFF, false}, {0, 0, false}, {0, 0xFF, false}}, ""},
        {"hex without blanks, lower case", PatternKind::Hex, "4d5a??00", false,
         {{0x4D, 0xFF, false}, {0x5A, 0xFF, false}, {0, 0, false}, {0, 0xFF, false}}, ""},
        {"hex with tabs and outer blanks", PatternKind::Hex, "  ff\t01 ", false, {{0xFF, 0xFF, false}, {1, 0xFF, false}},
         ""},
        {"hex is never case-folded", PatternKind::Hex, "61", true, {{0x61, 0xFF, false}}, ""},
        {"a lone ?", PatternKind::Hex, "4D ?", false, {}, "十六进制文本无效：“?” 不是成对的十六进制数字或 ??"},
        {"odd digit count", PatternKind::Hex, "4D5", false, {}, "十六进制文本无效：“4D5” 不是成对的十六进制数字或 ??"},
        {"a digit split by a blank", PatternKind::Hex, "4 D", false, {},
         "十六进制文本无效：“4” 不是成对的十六进制数字或 ??"},
        {"not a hex digit", PatternKind::Hex, "4G", false, {}, "十六进制文本无效：“4G” 不是十六进制数字或 ??"},
        {"half a wildcard", PatternKind::Hex, "00 4?", false, {}, "十六进制文本无效：“4?” 不是十六进制数字或 ??"},
        {"empty hex", PatternKind::Hex, " ", false, {}, "查找内容为空"},
        {"ASCII", PatternKind::Ascii, "MZ", false, {{'M', 0xFF, false}, {'Z', 0xFF, false}}, ""},
        {"ASCII without case: letters only", PatternKind::Ascii, "Mz1", true,
         {{'m', 0xFF, true}, {'z', 0xFF, true}, {'1', 0xFF, false}}, ""},
        {"ASCII refuses other text", PatternKind::Ascii, "caf\xC3\xA9", false, {},
         "文本含有非 ASCII 字符，请改用 UTF-16 查找"},
        {"empty ASCII", PatternKind::Ascii, "", false, {}, "查找内容为空"},
        {"UTF-16 in the BMP", PatternKind::Utf16, "A\xE2\x82\xAC", false,
         {{0x41, 0xFF, false}, {0, 0xFF, false}, {0xAC, 0xFF, false}, {0x20, 0xFF, false}}, ""},
        {"UTF-16 surrogate pair", PatternKind::Utf16, "\xF0\x9F\x98\x80", false,
         {{0x3D, 0xFF, false}, {0xD8, 0xFF, false}, {0x00, 0xFF, false}, {0xDE, 0xFF, false}}, ""},
        // U+0141 has the low byte of "A" but is no ASCII letter.
        {"UTF-16 without case folds ASCII units only", PatternKind::Utf16, "a\xC5\x81", true,
         {{'a', 0xFF, true}, {0, 0xFF, false}, {0x41, 0xFF, false}, {0x01, 0xFF, false}}, ""},
        {"UTF-16 of broken UTF-8", PatternKind::Utf16, "a\xFF", false, {}, "文本不是有效的 UTF-8"},
        {"UTF-16 of an encoded surrogate", PatternKind::Utf16, "\xED\xA0\x80", false, {}, "文本不是有效的 UTF-8"},
        {"UTF-16 of a cut sequence", PatternKind::Utf16, "\xE2\x82", false, {}, "文本不是有效的 UTF-8"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeded with text that no row expects, so a failed parse that leaves the message alone is
        // noticed.
        std::string error = "unchanged";
        const auto p = parsePattern(c.kind, c.text, c.ignoreCase, &error);
        if (!c.error.empty()) {
            EXPECT_FALSE(p);
            EXPECT_EQ(error, c.error);
            continue;
        }
        // Stops here on failure, because p is dereferenced below; the message parsePattern gave is
        // printed.
        ASSERT_TRUE(p) << error;
        ASSERT_EQ(p->bytes.size(), c.bytes.size());
        for (std::size_t i = 0; i < c.bytes.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(p->bytes[i].value, std::get<0>(c.bytes[i]));
            EXPECT_EQ(p->bytes[i].mask, std::get<1>(c.bytes[i]));
            EXPECT_EQ(p->bytes[i].anyCase, std::get<2>(c.bytes[i]));
        }
    }
}

// The expected matches are start offsets in ascending order, which lets the forward and the
// backward walk be compared with the same list.
struct SearchCase {
    const char* name;
    std::string buffer;
    PatternKind kind;
    std::string pattern;
    bool ignoreCase;
    std::vector<std::uint64_t> matches;
};

// Every case is searched whole and in chunks of 1, 2, 5 and 16 bytes, so that
// most matches cross a chunk boundary; each must be found once.
TEST(ByteSearch, FindsEveryMatchOnceFromEitherEnd)
{
    using namespace std::string_literals;
    // The s suffix keeps embedded zeros that a plain C string would end at. Literals are split
    // after \x01 because a following A or B would be read as another digit of the escape. Some
    // rows hold near misses: in the last-but-one row the ABC at 0 fails on E where D is needed,
    // and the one at 5 matches.
    const SearchCase cases[] = {
        {"at the first and the last byte", "MZ\0\0\0\0\0\0MZ"s, PatternKind::Hex, "4D 5A", false, {0, 8}},
        {"wildcards at both ends", "\x01" "AB\x02xxAB"s, PatternKind::Hex, "?? 41 42 ??", false, {0}},
        {"UTF-16 at an odd offset", "xh\0i\0h"s, PatternKind::Utf16, "hi", false, {1}},
        {"no match", "MZ\x90\0"s, PatternKind::Hex, "4D 5A 91", false, {}},
        {"pattern longer than the buffer", "MZ"s, PatternKind::Hex, "4D 5A 90", false, {}},
        {"case-insensitive ASCII", "mZ Mz MZ mz [z"s, PatternKind::Ascii, "mz", true, {0, 3, 6, 9}},
        {"case-insensitive UTF-16", "A\0b\0a\0B\0A\x01" "b\0"s, PatternKind::Utf16, "ab", true, {0, 4}},
        {"overlapping matches", "aaaa"s, PatternKind::Ascii, "aa", false, {0, 1, 2}},
        {"all wildcards", "abcd"s, PatternKind::Hex, "?? ??", false, {0, 1, 2}},
        {"a one-byte anchor", "MabZMcdZMe"s, PatternKind::Hex, "4D ?? ?? 5A", false, {0, 4}},
        {"anchor hits that fail the rest", "ABCxEABCyD"s, PatternKind::Hex, "41 42 43 ?? 44", false, {5}},
        {"a long anchor after a wildcard", "..xHELLO!HELLO?"s, PatternKind::Hex, "?? 48 45 4C 4C 4F", false, {2, 8}},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pattern = parsePattern(c.kind, c.pattern, c.ignoreCase, nullptr);
        ASSERT_TRUE(pattern);
        const ByteView mem = viewOf(c.buffer);
        // A chunk limits how many start offsets are tried at a time, not how many bytes a match
        // may span. Even with a chunk of 1, a two-byte pattern has to be found.
        for (std::uint64_t chunk : {0, 1, 2, 5, 16}) {
            SCOPED_TRACE(chunk);
            const ByteSearcher s(*pattern, chunk);
            EXPECT_EQ(s.count(mem), c.matches.size());
            std::vector<std::uint64_t> forward;
            // next() may return the offset it is given, so the walk resumes one past the last
            // match. Resuming after the whole match would lose overlaps: "aa" in "aaaa" is
            // expected at 0, 1 and 2.
            for (auto at = s.next(mem, 0); at; at = s.next(mem, *at + 1))
                forward.push_back(*at);
            EXPECT_EQ(forward, c.matches);
            std::vector<std::uint64_t> backward;
            // previous() returns only matches that start before the given offset, so passing the
            // last match back does not repeat it. Starting from the largest offset covers the
            // whole buffer, and inserting at the front restores ascending order.
            for (auto at = s.previous(mem, ~0ull); at; at = s.previous(mem, *at))
                backward.insert(backward.begin(), *at);
            EXPECT_EQ(backward, c.matches);
        }
    }
}

TEST(ByteSearch, StartsAndStopsWhereAsked)
{
    // The matches start at 0, 4 and 8.
    const std::string buffer = "MZ..MZ..MZ";
    const ByteSearcher s(*parsePattern(PatternKind::Ascii, "MZ", false, nullptr));
    const ByteView mem = viewOf(buffer);
    EXPECT_EQ(s.length(), 2u);
    EXPECT_EQ(s.next(mem, 4), 4u);
    EXPECT_EQ(s.next(mem, 5), 8u);
    // Only one byte is left from offset 9, too few for the pattern.
    EXPECT_EQ(s.next(mem, 9), std::nullopt);
    EXPECT_EQ(s.next(mem, 1000), std::nullopt);
    EXPECT_EQ(s.previous(mem, 8), 4u);
    // The bound applies to the start of a match: the one at 8 counts although it ends at 10,
    // beyond the bound.
    EXPECT_EQ(s.previous(mem, 9), 8u);
    EXPECT_EQ(s.previous(mem, 0), std::nullopt);
    // An empty view gives a real count of zero, unlike the nullopt of a count that was stopped.
    EXPECT_EQ(s.count(ByteView()), 0u);
}

TEST(ByteSearch, FindsAMatchAcrossTheDefaultChunkOnce)
{
    constexpr std::uint64_t kMiB16 = 16ull << 20;
    std::string buffer(kMiB16 + 4096, '\0');
    // Three bytes of the pattern lie before the 16 MiB mark and five after it. The match must be
    // neither lost nor counted for both chunks.
    buffer.replace(kMiB16 - 3, 8, "PATTERN!");
    const ByteSearcher s(*parsePattern(PatternKind::Ascii, "PATTERN!", false, nullptr));
    const ByteView mem = viewOf(buffer);
    EXPECT_EQ(s.count(mem), 1u);
    EXPECT_EQ(s.next(mem, 0), kMiB16 - 3);
    EXPECT_EQ(s.previous(mem, buffer.size()), kMiB16 - 3);
}

TEST(ByteSearch, ReportsProgressAndStopsWhenTold)
{
    // 100 bytes with the match at 95. A two-byte pattern can start at 0 to 98, which gives the 99
    // possible starts.
    const std::string buffer = std::string(95, '.') + "MZ...";
    const ByteView mem = viewOf(buffer);
    const ByteSearcher s(*parsePattern(PatternKind::Hex, "4D 5A", false, nullptr), 10);

    std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
    const SearchProgress record = [&](std::uint64_t done, std::uint64_t total) {
        seen.emplace_back(done, total);
        return true;
    };
    EXPECT_EQ(s.count(mem, record), 1u);
    ASSERT_FALSE(seen.empty());
    // 99 possible starts, reported after each chunk of 10.
    EXPECT_EQ(seen.front(), std::make_pair(std::uint64_t{10}, std::uint64_t{99}));
    // The tenth chunk holds only nine starts, so the last report is 99 and not 100.
    EXPECT_EQ(seen.back(), std::make_pair(std::uint64_t{99}, std::uint64_t{99}));

    int calls = 0;
    // The callback returns true to continue and false to stop, so the third report ends the
    // search.
    const SearchProgress stopAtThird = [&](std::uint64_t, std::uint64_t) { return ++calls < 3; };
    // Three chunks cover starts 0 to 29, well short of the match at 95. A stopped next() returns
    // the same nullopt as a search without a match, so the call count is what proves the stop.
    EXPECT_EQ(s.next(mem, 0, stopAtThird), std::nullopt);
    EXPECT_EQ(calls, 3);
    calls = 0;
    // nullopt marks the count as unfinished. A partial number could be mistaken for the total.
    EXPECT_EQ(s.count(mem, stopAtThird), std::nullopt);
    calls = 0;
    // Starts 49 down to 0 would take five chunks and hold a match at none of them, so the stop
    // comes at the third.
    EXPECT_EQ(s.previous(mem, 50, stopAtThird), std::nullopt);
    EXPECT_EQ(calls, 3);
    // A match in the first chunk is returned before anyone is asked.
    calls = 0;
    // 95 is among the last ten starts, 89 to 98.
    EXPECT_EQ(s.previous(mem, buffer.size(), stopAtThird), 95u);
    EXPECT_EQ(calls, 0);
}

} // namespace
