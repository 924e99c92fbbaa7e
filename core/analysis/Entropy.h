#pragma once
// Shannon entropy of the image's bytes: of a range, of each section's raw
// data, and as a series of windows over the whole file for a graph.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/image/ByteView.h"
#include "core/image/Unit_main.h"

namespace vellumark {

// Bits per byte, 0 to 8; 0 for no bytes.
double shannonEntropy(std::span<const std::uint8_t> bytes);

// Bits per byte of a histogram of n bytes (counts indexed by byte value);
// 0 for no bytes. The same figure shannonEntropy gives for those bytes.
double entropyOfCounts(const std::array<std::uint64_t, 256>& counts, std::uint64_t n);

struct SectionRange {
    std::string name; // as stored, up to the first zero
    std::uint64_t offset = 0; // cut at the buffer's end; both 0 when nothing is left
    std::uint64_t size = 0;
    std::uint32_t characteristics = 0;
};

// The bytes sectionEntropies measures for each section, without measuring them.
std::vector<SectionRange> sectionRanges(ByteView mem, Platform platform);

struct SectionEntropy {
    std::string name; // as stored, up to the first zero
    std::uint64_t offset = 0; // the range measured, cut at the buffer's end
    std::uint64_t size = 0;
    double entropy = 0;
};

// One row per section header that lies in the buffer, in table order. The
// bytes are those pefile measures: SizeOfRawData bytes from PointerToRawData
// rounded down to 512 (when FileAlignment is 512 or more).
// Empty for an unknown layout.
std::vector<SectionEntropy> sectionEntropies(ByteView mem, Platform platform);

struct EntropySeries {
    std::uint64_t window = 0; // bytes in each window
    std::uint64_t step = 0;   // from one window's start to the next
    std::vector<double> points; // point i measures the window at min(i * step, size - window)
};

struct EntropyMap {
    std::vector<double> ranges; // one per range asked for, in that order
    EntropySeries series;
};

// The entropy of each range (cut at the buffer's end) and entropySeries(mem,
// points), with the same figures, from one pass over the bytes where the
// windows do not overlap. `progress(done, total)` is called every window and
// stops the work when it returns false: nothing then.
std::optional<EntropyMap> entropyMap(ByteView mem, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges,
                                     std::size_t points,
                                     const std::function<bool(std::uint64_t, std::uint64_t)>& progress = {});

// About `points` windows spread over the whole buffer (fewer for a small
// one); empty for an empty buffer or no points.
EntropySeries entropySeries(ByteView mem, std::size_t points);

} // namespace vellumark
