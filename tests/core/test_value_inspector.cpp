/*
 * Checks how bytes at an offset are shown as typed values, and how a count of seconds becomes a
 * UTC date. The first test lays 24 fixed bytes under a view and asks inspectValues for the whole
 * list at each row's offset; valueOf then picks one type's text from it. The second calls utcText
 * directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/analysis/ValueInspector.h"

using namespace vellumark;

namespace {

std::string valueOf(const std::vector<InspectedValue>& values, const std::string& type)
{
    for (const InspectedValue& v : values)
        if (v.type == type)
            return v.value;
    // A missing type is recorded as a failure without stopping the test, so the remaining rows
    // still run.
    ADD_FAILURE() << "no " << type;
    return {};
}

TEST(ValueInspector, ReadsEachTypeLittleEndian)
{
    // A GUID's bytes as stored, then a FILETIME of 2020-01-01 00:00:00 UTC.
    const std::vector<std::uint8_t> bytes{0x78, 0x56, 0x34, 0x12, 0x34, 0x12, 0x78, 0x56, 0x9A, 0xBC,
                                          0xDE, 0xF0, 0x11, 0x22, 0x33, 0x44, 0x00, 0x00, 0x05, 0x69,
                                          0x36, 0xC0, 0xD5, 0x01};
    const ByteView mem(bytes.data(), bytes.size());
    struct Row {
        const char* type;
        std::uint64_t offset;
        const char* value;
    };
    // At offset 8 the bytes 9A BC DE F0 make 0xF0DEBC9A, which is -253838182 as a signed value. At
    // offset 9 just 15 bytes are left, one short of a GUID.
    const Row rows[] = {
        {"int8", 8, "-102"},
        {"uint8", 8, "154"},
        {"int16", 14, "17459"},
        {"uint16", 0, "22136"},
        {"int32", 8, "-253838182"},
        {"uint32", 0, "305419896"},
        {"uint64", 16, "132223104000000000"},
        {"float", 0, "5.69045661e-28"},
        {"GUID", 0, "{12345678-1234-5678-9ABC-DEF011223344}"},
        {"FILETIME", 16, "2020-01-01 00:00:00 UTC"},
        {"time_t (32 位)", 0, "1979-09-05 22:51:36 UTC"},
        {"UTF-16", 0, "'噸' U+5678"},
        {"UTF-16", 8, "'벚' U+BC9A"},
        // Missing bytes at the end: a value needs all of its own.
        {"uint32", 21, "—"},
        {"uint16", 23, "—"},
        {"uint8", 23, "1"},
        {"GUID", 9, "—"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.type) + " at " + std::to_string(r.offset));
        EXPECT_EQ(valueOf(inspectValues(mem, r.offset), r.type), r.value);
    }
}

TEST(ValueInspector, UtcTextAcrossTheCalendar)
{
    struct Row {
        std::int64_t seconds;
        const char* text;
    };
    // -1 has to step back into the previous day, 2000 is a leap year although it divides by 100,
    // 4294967295 is past the signed 32-bit range, and the last row is where FILETIME counting
    // starts.
    const Row rows[] = {
        {0, "1970-01-01 00:00:00 UTC"},
        {-1, "1969-12-31 23:59:59 UTC"},
        {951782400, "2000-02-29 00:00:00 UTC"},
        {4294967295, "2106-02-07 06:28:15 UTC"},
        {-11644473600, "1601-01-01 00:00:00 UTC"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.seconds);
        EXPECT_EQ(utcText(r.seconds), r.text);
    }
}

} // namespace
