/*
 * Splits import lookup entries into ordinals or name RVAs, reads the hint and name behind such an
 * RVA once the caller has turned it into an offset, and formats both kinds as list lines.
 */
#include "core/directories/ThunkData.h"

#include "core/text/HexFormat.h"

namespace vellumark {

namespace {
constexpr std::uint64_t kOrdinalFlag32 = 0x80000000ULL;
constexpr std::uint64_t kOrdinalFlag64 = 0x8000000000000000ULL;
} // namespace

ThunkTarget decodeThunk(std::uint64_t entry, bool plus)
{
    // The flag is the entry's top bit, so width matters: 0x80000010 is ordinal 16 in PE32 but RVA
    // 0x80000010 in PE32+.
    if (entry & (plus ? kOrdinalFlag64 : kOrdinalFlag32))
        return {true, static_cast<std::uint16_t>(entry & 0xFFFF), 0};
    return {false, 0, static_cast<std::uint32_t>(entry)};
}

std::optional<HintName> readHintName(ByteView v, std::uint64_t offset)
{
    const auto hint = v.u16(offset);
    if (!hint)
        return std::nullopt;
    // The name is not copied: it points into v's bytes, which must outlive the result.
    return HintName{*hint, v.cStringView(offset + 2, v.size())};
}

void appendNameLine(std::string& line, std::uint32_t slotRva, std::uint16_t hint, std::string_view name,
                    std::optional<std::uint64_t> boundValue)
{
    appendHex(line, slotRva, 8);
    if (boundValue) {
        line += "    ";
        appendHex(line, *boundValue, 8);
    }
    line += "      ";
    appendHex(line, hint, 4);
    line += "      ";
    line += name;
}

void appendOrdinalLine(std::string& line, std::uint32_t slotRva, std::uint16_t ordinal)
{
    appendHex(line, slotRva, 8);
    // The @ lands in column 24, where appendNameLine starts an unbound name (8 + 6 + 4 + 6).
    line += "        -       @";
    line += std::to_string(ordinal);
}

} // namespace vellumark
