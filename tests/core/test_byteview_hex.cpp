/*
 * Checks the bounds rules of ByteView and the conversion between numbers and hex text. Reads of
 * fixed width give nothing when a byte lies outside the view, while strings and byte runs are
 * shortened to what is there. readPartial sits between the two: it accepts a structure cut short
 * by the view's end and gives only the fields that are complete. The hex tests cover minimum-width
 * formatting, parsing into optionals and the conversions that throw.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "core/image/ByteView.h"
#include "core/text/HexFormat.h"
#include "core/text/MessageSink.h"

using namespace vellumark;

namespace {

TEST(ByteView, ReadsOnlyWhatLiesInside)
{
    const std::vector<std::uint8_t> bytes{0x4D, 0x5A, 0x90, 0x00, 0x03, 0x00, 0x00, 0x00};
    const ByteView v(bytes.data(), bytes.size());
    struct Row {
        const char* name;
        std::uint64_t offset;
        bool u32Fits;
    };
    // Used for an offset that wraps: kMax - 1 + 4 is 2 in 64 bits, so a check that simply adds
    // offset and length would accept it.
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    const Row rows[] = {
        {"start", 0, true},
        {"fits exactly", 4, true},
        {"one byte short", 5, false},
        {"offset at the end", 8, false},
        {"offset past the end", 9, false},
        {"offset near 2^32", 0xFFFFFFFFu, false},
        {"offset that wraps 64 bits", kMax - 1, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(v.u32(r.offset).has_value(), r.u32Fits);
        // contains() has to agree with the read on the same four bytes.
        EXPECT_EQ(v.contains(r.offset, 4), r.u32Fits);
    }
    // Values are little-endian: the bytes 4D 5A read as 0x5A4D.
    EXPECT_EQ(v.u16(0), 0x5A4D);
    EXPECT_EQ(v.u32(4), 3u);
    EXPECT_FALSE(v.contains(0, kMax));
    // An empty range is inside even at the view's end, where no byte can be read.
    EXPECT_TRUE(v.contains(8, 0));
    // Bytes 6 to 9 pass the end at 8. subview() refuses such a range instead of shortening it.
    EXPECT_FALSE(v.subview(6, 4).has_value());
    EXPECT_EQ(v.subview(6, 2)->size(), 2u);
}

// A structure of mixed widths, only 4-aligned like the 64-bit optional header.
#pragma pack(push, 4)
struct Mixed {
    std::uint16_t a;     // 0
    std::uint8_t b;      // 2
    std::uint8_t c;      // 3
    std::uint32_t x;     // 4
    std::uint64_t d;     // 8
    std::uint16_t e[2];  // 16
};
#pragma pack(pop)
static_assert(sizeof(Mixed) == 20 && alignof(Mixed) == 4);

TEST(ByteView, PartialStructuresGiveTheFieldsWhoseBytesArePresent)
{
    // The structure starts at the odd-aligned offset 2; byte i holds 0x10 + i.
    std::vector<std::uint8_t> bytes(2 + 20);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(0x10 + i);
    struct Row {
        const char* name;
        std::uint64_t size;  // of the view
        std::uint64_t present;
        bool a, b, c, d, e;
    };
    // The structure starts at view offset 2, so present is the view's size minus 2. For example, d
    // takes structure bytes 8 to 15: a view of 17 bytes leaves 15 present and d incomplete, and
    // one of 18 completes it.
    const Row rows[] = {
        {"first byte only", 3, 1, false, false, false, false, false},
        {"a exactly", 4, 2, true, false, false, false, false},
        {"up to c", 6, 4, true, true, true, false, false},
        {"d one byte short", 17, 15, true, true, true, false, false},
        {"d exactly", 18, 16, true, true, true, true, false},
        {"e one byte short", 21, 19, true, true, true, true, false},
        {"whole", 22, 20, true, true, true, true, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const ByteView v(bytes.data(), r.size);
        const auto p = v.readPartial<Mixed>(2);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->present, r.present);
        // e is the last field and no padding follows it, so the structure is whole exactly when e
        // is.
        EXPECT_EQ(p->whole(), r.e);
        // a lies in view bytes 2 and 3, which hold 0x12 and 0x13, giving 0x1312.
        EXPECT_EQ(p->get(&Mixed::a), r.a ? std::optional<std::uint16_t>(0x1312) : std::nullopt);
        EXPECT_EQ(p->get(&Mixed::b), r.b ? std::optional<std::uint8_t>(0x14) : std::nullopt);
        EXPECT_EQ(p->get(&Mixed::c), r.c ? std::optional<std::uint8_t>(0x15) : std::nullopt);
        // d starts at view byte 2 + 8 = 10, so its lowest byte is 0x1A and its highest, from byte
        // 17, is 0x21.
        EXPECT_EQ(p->get(&Mixed::d), r.d ? std::optional<std::uint64_t>(0x21201F1E1D1C1B1A) : std::nullopt);
        // e is an array, so only its presence is asked here; an element is read through at() with
        // its structure offset.
        EXPECT_EQ(p->has(&Mixed::e), r.e);
        // The second element of e, by its offset.
        EXPECT_EQ(p->at<std::uint16_t>(18), r.e ? std::optional<std::uint16_t>(0x2524) : std::nullopt);
    }
    const ByteView v(bytes.data(), bytes.size());
    EXPECT_FALSE(v.readPartial<Mixed>(22).has_value()) << "first byte at the end";
    EXPECT_FALSE(v.readPartial<Mixed>(0xFFFFFFFFFFFFFFFFull).has_value());
    EXPECT_FALSE(ByteView().readPartial<Mixed>(0).has_value());
    // An offset inside the structure but past the bytes present, and one that would wrap.
    const auto p = ByteView(bytes.data(), 5).readPartial<Mixed>(2);
    // Five view bytes less the start at 2 leave three present: a and b, but not c at offset 3.
    ASSERT_TRUE(p.has_value());
    EXPECT_FALSE(p->at<std::uint8_t>(3).has_value());
    // The offset plus 4 wraps to 2, which would look as if it lay inside the three bytes present.
    EXPECT_FALSE(p->at<std::uint32_t>(0xFFFFFFFFFFFFFFFEull).has_value());
}

TEST(ByteView, StringsAndByteRunsStopAtTheEnd)
{
    const std::vector<std::uint8_t> bytes{'a', 'b', 0, 'c', 'd'};
    const ByteView v(bytes.data(), bytes.size());
    EXPECT_EQ(v.cString(0, 100), "ab");
    EXPECT_EQ(v.cString(3, 100), "cd");  // no zero before the end
    // The second argument limits the length even when more characters follow.
    EXPECT_EQ(v.cString(3, 1), "c");
    // Starting at or past the end gives an empty string, not a failure. The huge offset below
    // would wrap if the limit of 100 were added to it.
    EXPECT_EQ(v.cString(5, 100), "");
    EXPECT_EQ(v.cString(0xFFFFFFFFFFFFFFF0ull, 100), "");
    // Sixteen bytes are asked for and two are returned, where subview() would give nothing.
    EXPECT_EQ(v.bytes(3, 16), (std::vector<std::uint8_t>{'c', 'd'}));
    EXPECT_TRUE(v.bytes(5, 16).empty());
    EXPECT_TRUE(ByteView().bytes(0, 1).empty());
}

TEST(HexFormat, PadsToMinimumAndNeverCuts)
{
    struct Row {
        std::uint64_t value;
        int digits;
        const char* text;
    };
    // The digit count is only a minimum: 0x12345 with 4 keeps all five digits. Letters come out in
    // upper case whatever the source literal looks like.
    const Row rows[] = {
        {0, 8, "00000000"},
        {0x5A4D, 4, "5A4D"},
        {0x90, 4, "0090"},
        {0x05, 2, "05"},
        {0x0E, 2, "0E"},
        {0x12345, 4, "12345"},
        {0xA, 8, "0000000A"},
        {0x3FFFC, 10, "000003FFFC"},
        {0xFFFFFFFF, 8, "FFFFFFFF"},
        {0x140000000ull, 8, "140000000"},
        {0x100000, 8, "00100000"},
        {0x0000000140001000ull, 16, "0000000140001000"},
        {0xFFFFFFFFFFFFFFFFull, 8, "FFFFFFFFFFFFFFFF"},
        {0xabcdef, 0, "ABCDEF"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(formatHex(r.value, r.digits), r.text);
    }
}

TEST(HexFormat, ParsesHexTextsOfBothWidths)
{
    struct Row {
        const char* text;
        std::optional<std::uint32_t> v32;
        std::optional<std::uint64_t> v64;
    };
    // The value decides whether a text fits, not its length: sixteen digits with eight leading
    // zeros still fit 32 bits, while 100000000 does not. Prefixes, signs and blanks are refused,
    // and so is empty text.
    const Row rows[] = {
        {"FFFFFFFF", 0xFFFFFFFFu, 0xFFFFFFFFull},
        {"401a", 0x401Au, 0x401Aull},
        {"0000000140001000", std::nullopt, 0x140001000ull},
        {"00000000FFFFFFFF", 0xFFFFFFFFu, 0xFFFFFFFFull},
        {"100000000", std::nullopt, 0x100000000ull},
        {"FFFFFFFFFFFFFFFF", std::nullopt, 0xFFFFFFFFFFFFFFFFull},
        {"1FFFFFFFFFFFFFFFF", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"xyz", std::nullopt, std::nullopt},
        {"12 34", std::nullopt, std::nullopt},
        {"-1", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(parseHex32(r.text), r.v32);
        EXPECT_EQ(parseHex64(r.text), r.v64);
    }
}

TEST(HexFormat, FailedConversionIsAReportedError)
{
    // These functions throw on the kinds of text for which the parse functions return nullopt.
    EXPECT_EQ(hexToUInt32("5F5E1000"), 1600000000u);
    EXPECT_THROW(hexToUInt32("xyz"), ReportedError);
    EXPECT_THROW(hexToUInt64(""), ReportedError);
    // Nine digits starting with 1 need 33 bits.
    EXPECT_THROW(hexToUInt32("123456789"), ReportedError);
}

} // namespace
