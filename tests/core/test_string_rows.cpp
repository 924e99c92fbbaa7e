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
    b.section(".text", 0x1000, 0x200, 0x400, 0x200)
        .section(".dup", 0x5000, 0x100, 0x500, 0x80)
        .section(".data", 0x2000, 0x200, 0x800, 0x200);
    b.resize(0xC00);
    const auto layout = layoutOf(b.build());
    const StringPlaces places(*layout);

    struct Row {
        const char* name;
        std::uint64_t offset;
        StringRegion region;
        std::uint32_t section;
        std::optional<std::uint32_t> rva;
    };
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
    EXPECT_EQ(places.sectionName(3), "");
}

TEST(StringPlaces, BytesThatAreNoImage)
{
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
    const FoundString ascii(0, 11, StringKind::Ascii);
    const FoundString hello(0, 5, StringKind::Ascii);
    const FoundString wide(12, 5, StringKind::Utf16);
    const FoundString chinese(22, 2, StringKind::Utf16);
    const FoundString odd(26, 2, StringKind::Utf16);
    const FoundString outside(26, 4, StringKind::Utf16);

    struct Case {
        const char* name;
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

    EXPECT_TRUE(StringMatcher::handles(u"WORLD", false));
    EXPECT_TRUE(StringMatcher::handles(u"资源", true));
    EXPECT_FALSE(StringMatcher::handles(u"资源", false));
}

} // namespace
