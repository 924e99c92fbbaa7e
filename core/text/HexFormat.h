#pragma once
// The one hexadecimal formatter and parser of the program.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellumark {

// Upper-case digits, no prefix, zero-padded on the left to minDigits; never cut.
// "%8.8X" is formatHex(v, 8).
std::string formatHex(std::uint64_t value, int minDigits);
// The same digits appended to out, for lines built in bulk.
void appendHex(std::string& out, std::uint64_t value, int minDigits);

// A hex text without prefix, as the user types it or a window hands it on.
// Nothing when the text is empty, holds a non-hex character, or exceeds the width.
std::optional<std::uint32_t> parseHex32(std::string_view text);
std::optional<std::uint64_t> parseHex64(std::string_view text);

// The same conversions for callers whose failure goes to the error report:
// they throw ReportedError with the conversion's message.
std::uint32_t hexToUInt32(std::string_view text);
std::uint64_t hexToUInt64(std::string_view text);

} // namespace vellumark
