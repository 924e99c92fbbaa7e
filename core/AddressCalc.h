#pragma once
// The address calculator's own conversions between VA, RVA and file offset.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ByteView.h"

namespace vellumark {

struct CalcResult {
    std::uint64_t va = 0;
    std::uint32_t rva = 0;
    std::uint32_t offset = 0;
    std::string sectionName;          // raw name bytes up to the first zero
    std::vector<std::uint8_t> bytes;  // up to 16 bytes at offset, those inside the file
};

// Nothing when the layout is unknown or no eligible section holds the address.
std::optional<CalcResult> calcFromVa(ByteView mem, std::uint64_t va);
std::optional<CalcResult> calcFromRva(ByteView mem, std::uint32_t rva);
std::optional<CalcResult> calcFromOffset(ByteView mem, std::uint32_t offset);

} // namespace vellumark
