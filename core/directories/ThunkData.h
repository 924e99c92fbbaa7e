#pragma once
// The pieces every import-like table shares: one lookup/IAT entry reader,
// one IMAGE_IMPORT_BY_NAME reader, and the function list's line formats.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/image/ByteView.h"

namespace vellumark {

// The function list's header line in its three-column form.
inline constexpr std::string_view kImportHeader3 = " RVA " "    " "     Hint  " "    " " Function  ";
// The four-column form, for a bound IAT whose slots already hold addresses.
inline constexpr std::string_view kImportHeader4 = " RVA " "    " "   RealAddr " "    " " Hint  " "    " " Function  ";

// A lookup or IAT entry at offset: 32 bits for PE32, 64 for PE32+. Nothing
// when it does not lie wholly in v.
inline std::optional<std::uint64_t> readThunk(ByteView v, std::uint64_t offset, bool plus)
{
    if (plus)
        return v.u64(offset);
    const auto value = v.u32(offset);
    if (!value)
        return std::nullopt;
    return *value;
}

// What a non-zero lookup entry names: an ordinal, or the RVA of its hint/name
// entry (PE32+ keeps it in the low 32 bits).
struct ThunkTarget {
    bool byOrdinal;
    std::uint16_t ordinal;
    std::uint32_t hintNameRva;
};
ThunkTarget decodeThunk(std::uint64_t entry, bool plus);

struct HintName {
    std::uint16_t Hint;
    std::string_view Name; // as stored, in the bytes read
};
// The IMAGE_IMPORT_BY_NAME at offset: the hint, then the name up to its zero
// or v's end. Nothing when the hint does not lie wholly in v.
std::optional<HintName> readHintName(ByteView v, std::uint64_t offset);

// "%8.8X      %4.4X      %s" appended to line; with the slot's value of a
// bound IAT, "%8.8X    %8.8X      %4.4X      %s" (the value as many digits as it needs).
void appendNameLine(std::string& line, std::uint32_t slotRva, std::uint16_t hint, std::string_view name,
                    std::optional<std::uint64_t> boundValue = std::nullopt);
// "%8.8X        -       @%d" appended to line.
void appendOrdinalLine(std::string& line, std::uint32_t slotRva, std::uint16_t ordinal);

} // namespace vellumark
