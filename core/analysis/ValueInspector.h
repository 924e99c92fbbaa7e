#pragma once
// The value the bytes at an offset hold, read as each type an analyst asks
// for: little-endian integers, floats, a 32-bit time, a FILETIME, a GUID and
// one UTF-16 character.

#include <cstdint>
#include <string>
#include <vector>

#include "core/image/ByteView.h"

namespace vellumark {

struct InspectedValue {
    std::string type;  // "uint32", "FILETIME", ...
    std::string value; // "—" when the type's bytes run past the buffer's end
};

// One entry per type, in a fixed order.
std::vector<InspectedValue> inspectValues(ByteView mem, std::uint64_t offset);

// "YYYY-MM-DD HH:MM:SS UTC" for seconds since 1970-01-01 (proleptic Gregorian,
// any sign).
std::string utcText(std::int64_t seconds);

} // namespace vellumark
