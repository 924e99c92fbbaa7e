#pragma once
// The file cut into the regions an analyst looks at first: the headers, each
// section's raw data, and the overlay.

#include <cstdint>
#include <string>
#include <vector>

#include "core/analysis/Overlay.h"
#include "core/image/LoaderRva.h"

namespace vellumark {

struct FileRegion {
    enum class Kind { Headers, Section, Overlay };
    Kind kind = Kind::Section;
    std::string name; // a section's name as stored; empty for the headers and the overlay
    std::uint64_t offset = 0;
    std::uint64_t size = 0; // cut at the buffer's end
    std::uint32_t characteristics = 0; // a section's; 0 for the others
};

// The headers (up to SizeOfHeaders), each section as its entropy is measured
// (sectionRanges), then the overlay. Only the overlay for an unknown layout;
// no headers row without SizeOfHeaders.
std::vector<FileRegion> fileRegions(const LoaderImage& image, const OverlayFacts& overlay);

// Our choice: above 7.2 bits per byte, code or initialized data is most
// likely compressed or encrypted; the threshold sits between packed code
// (7.5 to 8) and ordinary code or data (below 7).
inline constexpr double kPackedAbove = 7.2;

// Entropy above kPackedAbove in a section with code or initialized data.
// Our choice: headers, the overlay and uninitialized data get no hint.
bool looksPacked(const FileRegion& region, double entropy);

} // namespace vellumark
