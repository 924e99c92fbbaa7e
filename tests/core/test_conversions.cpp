/*
 * Checks two conversions against fixed tables: seconds since 1970 into a day number that
 * splitDateTime breaks up into date and time, and two hex digits into the character shown for
 * them.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/text/MessageSink.h"
#include "core/image/Unit_main.h"

using namespace vellumark;

namespace {

TEST(GetTimeDateStamp, UtcDatesAcrossTheRange)
{
    struct Row {
        std::int64_t stamp;
        DateTimeParts expected;
    };
    // 94608000 is 1095 days, which lands on 31 December 1972 because that year has 366. 2147483648
    // is one past the signed 32-bit range and the last row is the largest unsigned value, so a
    // signed 32-bit step would turn both negative.
    const Row rows[] = {
        {0, {1970, 1, 1, 0, 0, 0}},
        {86399, {1970, 1, 1, 23, 59, 59}},
        {86400, {1970, 1, 2, 0, 0, 0}},
        {94608000, {1972, 12, 31, 0, 0, 0}},
        {951782400, {2000, 2, 29, 0, 0, 0}},
        {1600000000, {2020, 9, 13, 12, 26, 40}},
        {2147483648, {2038, 1, 19, 3, 14, 8}},
        {4133980800, {2101, 1, 1, 0, 0, 0}},
        {4294967295, {2106, 2, 7, 6, 28, 15}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.stamp);
        const DateTimeParts p = splitDateTime(GetTimeDateStamp(r.stamp));
        EXPECT_EQ(p.year, r.expected.year);
        EXPECT_EQ(p.month, r.expected.month);
        EXPECT_EQ(p.day, r.expected.day);
        EXPECT_EQ(p.hour, r.expected.hour);
        EXPECT_EQ(p.minute, r.expected.minute);
        EXPECT_EQ(p.second, r.expected.second);
    }
    // The toolkit's encoding: whole days since 1899-12-30.
    EXPECT_DOUBLE_EQ(GetTimeDateStamp(0), 25569.0);
    EXPECT_DOUBLE_EQ(GetTimeDateStamp(43200), 25569.5);
}

TEST(HexToASCII, PrintableOrDot)
{
    struct Row {
        const char* hex;
        std::string text;
    };
    // The rows pin both ends of the range that passes through, 20 and 7F; 1F and 80 just outside
    // it become dots.
    const Row rows[] = {
        {"41", "A"}, {"20", " "}, {"7F", "\x7F"}, {"7E", "~"}, {"1F", "."}, {"80", "."}, {"FF", "."}, {"00", "."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.hex);
        EXPECT_EQ(HexToASCII(r.hex), r.text);
    }
    EXPECT_THROW(HexToASCII("G1"), ReportedError);
}

} // namespace
