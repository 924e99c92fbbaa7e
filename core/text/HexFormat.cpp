/*
 * Turns unsigned integers into upper-case hexadecimal text and back. Both widths share one parser
 * that takes the permitted number of bits, and the 32-bit entry point narrows its result. The
 * throwing conversions wrap the optional ones, so both kinds accept the same text and differ only
 * in how they report failure.
 */
#include "core/text/HexFormat.h"

#include "core/text/MessageSink.h"

namespace vellumark {

void appendHex(std::string& out, std::uint64_t value, int minDigits)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char buf[16];
    int n = 0;
    do {
        // Digits come out lowest first, so they fill the buffer from its end. 0x1A3 with minDigits
        // 5 leaves three digits in buf[13..15] and puts two zeros before them: 001A3.
        buf[15 - n++] = kDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    if (minDigits > n)
        out.append(static_cast<std::size_t>(minDigits - n), '0');
    out.append(buf + 16 - n, static_cast<std::size_t>(n));
}

std::string formatHex(std::uint64_t value, int minDigits)
{
    std::string out;
    out.reserve(16);
    appendHex(out, value, minDigits);
    return out;
}

namespace {

std::optional<std::uint64_t> parseHexBits(std::string_view text, int bits)
{
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    int significant = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            return std::nullopt;
        if (significant == 0 && d == 0)
            continue; // leading zeros never overflow
        // Digits count against the width only from the first nonzero one: at 32 bits 0000000012
        // gives 0x12, while 123456789 fails on its ninth digit.
        if (++significant > bits / 4)
            return std::nullopt;
        value = (value << 4) | static_cast<std::uint64_t>(d);
    }
    return value;
}

[[noreturn]] void throwConversion(std::string_view text)
{
    throw ReportedError("'$" + std::string(text) + "' is not a valid integer value");
}

} // namespace

std::optional<std::uint32_t> parseHex32(std::string_view text)
{
    auto v = parseHexBits(text, 32);
    if (!v)
        return std::nullopt;
    return static_cast<std::uint32_t>(*v);
}

std::optional<std::uint64_t> parseHex64(std::string_view text)
{
    return parseHexBits(text, 64);
}

std::uint32_t hexToUInt32(std::string_view text)
{
    if (auto v = parseHex32(text))
        return *v;
    throwConversion(text);
}

std::uint64_t hexToUInt64(std::string_view text)
{
    if (auto v = parseHex64(text))
        return *v;
    throwConversion(text);
}

} // namespace vellumark
