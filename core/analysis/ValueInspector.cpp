/*
 * Turns the bytes at one offset into a table of type names and texts. inspectValues reads the 1,
 * 2, 4 and 8 byte integers once, as optionals, and derives the numeric, time and UTF-16 rows from
 * them; the GUID takes its own 16-byte span. Each read fails on its own, so near the buffer's end
 * the short types still show values while the wider ones show kMissing. Both time rows go through
 * utcText, which splits seconds into days and a time of day and leaves the calendar to
 * civilFromDays.
 */
#include "core/analysis/ValueInspector.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <optional>

#include "core/text/HexFormat.h"
#include "core/text/Utf8.h"

namespace vellumark {

namespace {

const char* const kMissing = "—";

template <class T>
std::string number(std::optional<T> v)
{
    return v ? std::to_string(*v) : std::string(kMissing);
}

std::string floating(double v, int digits)
{
    // Handled before snprintf, whose spelling of NaN and infinity differs between C libraries.
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v > 0 ? "+Inf" : "-Inf";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    return buf;
}

// Days since 1970-01-01 to a civil date (the proleptic Gregorian calendar).
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    // Moves day 0 to 0000-03-01, so that a leap day is the last day of its year. Day 0 of 1970
    // becomes 719468: era 4, day 135080 of it, year 369, day 306 of that year, hence 1 January,
    // and the year goes from 1969 to 1970.
    z += 719468;
    // Division truncates toward zero; the offset makes it round down for negative days, which
    // keeps doe in 0..146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0; five of them from there hold 153 days.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2 ? 1 : 0;
}

} // namespace

std::string utcText(std::int64_t seconds)
{
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Before 1970 the remainder is negative: -1 becomes day -1 and second 86399, which is
    // 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    std::int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02d:%02d:%02d UTC", static_cast<long long>(y), m, d,
                  static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
    return buf;
}

std::vector<InspectedValue> inspectValues(ByteView mem, std::uint64_t offset)
{
    std::vector<InspectedValue> out;
    const auto u8 = mem.u8(offset);
    const auto u16 = mem.u16(offset);
    const auto u32 = mem.u32(offset);
    const auto u64 = mem.u64(offset);
    auto as = [](auto v, auto cast) { return v ? std::optional(cast(*v)) : std::nullopt; };
    out.push_back({"int8", number(as(u8, [](std::uint8_t v) { return static_cast<int>(static_cast<std::int8_t>(v)); }))});
    out.push_back({"uint8", number(as(u8, [](std::uint8_t v) { return static_cast<unsigned>(v); }))});
    out.push_back({"int16", number(as(u16, [](std::uint16_t v) { return static_cast<int>(static_cast<std::int16_t>(v)); }))});
    out.push_back({"uint16", number(as(u16, [](std::uint16_t v) { return static_cast<unsigned>(v); }))});
    out.push_back({"int32", number(as(u32, [](std::uint32_t v) { return static_cast<std::int32_t>(v); }))});
    out.push_back({"uint32", number(u32)});
    out.push_back({"int64", number(as(u64, [](std::uint64_t v) { return static_cast<std::int64_t>(v); }))});
    out.push_back({"uint64", number(u64)});
    // 9 and 17 significant digits are enough to tell any two float or double values apart.
    out.push_back({"float", u32 ? floating(static_cast<double>(std::bit_cast<float>(*u32)), 9) : kMissing});
    out.push_back({"double", u64 ? floating(std::bit_cast<double>(*u64), 17) : kMissing});
    out.push_back({"time_t (32 位)", u32 ? utcText(*u32) : kMissing});
    // FILETIME: 100 ns units since 1601-01-01.
    std::string filetime = kMissing;
    if (u64) {
        // Dividing while still unsigned brings the full 64-bit range within int64, so the
        // subtraction cannot overflow; a value of 0 gives 1601-01-01 00:00:00.
        const auto seconds = static_cast<std::int64_t>(*u64 / 10000000u) - 11644473600LL;
        filetime = utcText(seconds);
    }
    out.push_back({"FILETIME", filetime});
    std::string guid = kMissing;
    if (const auto g = mem.span(offset, 16)) {
        const auto& b = *g;
        auto hex = [&](std::size_t i) { return formatHex(b[i], 2); };
        // The first three fields are little-endian integers, the last eight bytes stay in memory
        // order: 00 11 22 33 44 55 66 77 starts {33221100-5544-7766-. The span check covers these
        // dereferences.
        guid = "{" + formatHex(*mem.u32(offset), 8) + "-" + formatHex(*mem.u16(offset + 4), 4) + "-" +
               formatHex(*mem.u16(offset + 6), 4) + "-" + hex(8) + hex(9) + "-" + hex(10) + hex(11) + hex(12) +
               hex(13) + hex(14) + hex(15) + "}";
    }
    out.push_back({"GUID", guid});
    std::string utf16 = kMissing;
    if (u16) {
        const std::uint16_t c = *u16;
        // Control characters and lone surrogates get their code only; a surrogate has no valid
        // UTF-8 form.
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0xD800 && c < 0xE000))
            utf16 = "U+" + formatHex(c, 4);
        else {
            // The character as UTF-8, then its code.
            std::string s;
            appendUtf8(s, c);
            utf16 = "'" + s + "' U+" + formatHex(c, 4);
        }
    }
    out.push_back({"UTF-16", utf16});
    return out;
}

} // namespace vellumark
