#pragma once
// The address calculator's own conversions between VA, RVA and file offset.
// They are separate from translateRva / RVAToFOffset: only sections with raw
// data and a virtual extent count, and nothing is checked against the file size.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/image/ByteView.h"
#include "core/image/Unit_main.h"

namespace vellumark {

struct CalcResult {
    Platform platform = Platform::Unknown; // X86 or X64: decides how wide the VA is shown
    std::uint64_t va = 0;             // ImageBase + RVA; modulo 2^32 for X86
    std::uint32_t rva = 0;
    std::uint32_t offset = 0;
    std::string sectionName;          // raw name bytes up to the first zero
    std::vector<std::uint8_t> bytes;  // up to 16 bytes at offset, those inside the file
};

// Each: nothing when the layout is unknown, ImageBase or NumberOfSections lies
// outside the buffer, or no eligible section holds the address.
std::optional<CalcResult> calcFromVa(ByteView mem, std::uint64_t va);
std::optional<CalcResult> calcFromRva(ByteView mem, std::uint32_t rva);
std::optional<CalcResult> calcFromOffset(ByteView mem, std::uint32_t offset);

} // namespace vellumark
