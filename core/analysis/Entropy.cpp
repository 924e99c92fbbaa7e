#include "core/analysis/Entropy.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vellumark {

namespace {
// Four interleaved histograms, so that runs of one byte value do not wait on
// the same counter; the blocks keep each counter within 32 bits.
using Histogram = std::array<std::uint64_t, 256>;

void count(std::span<const std::uint8_t> bytes, Histogram& total)
{
    constexpr std::size_t kBlock = std::size_t{1} << 30;
    for (std::size_t start = 0; start < bytes.size(); start += kBlock) {
        const std::size_t n = std::min(kBlock, bytes.size() - start);
        const std::uint8_t* p = bytes.data() + start;
        std::array<std::array<std::uint32_t, 256>, 4> lanes{};
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            ++lanes[0][p[i]];
            ++lanes[1][p[i + 1]];
            ++lanes[2][p[i + 2]];
            ++lanes[3][p[i + 3]];
        }
        for (; i < n; ++i)
            ++lanes[0][p[i]];
        for (std::size_t v = 0; v < 256; ++v)
            total[v] += std::uint64_t{lanes[0][v]} + lanes[1][v] + lanes[2][v] + lanes[3][v];
    }
}

// Fixed window sizes, so that nearby files graph alike.
constexpr std::uint64_t kMinWindow = 256;
} // namespace

double entropyOfCounts(const Histogram& counts, std::uint64_t n)
{
    if (n == 0)
        return 0;
    const auto total = static_cast<double>(n);
    double sum = 0;
    for (const std::uint64_t c : counts) {
        if (c == 0)
            continue;
        const double p = static_cast<double>(c) / total;
        sum -= p * std::log2(p);
    }
    return sum;
}

double shannonEntropy(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return 0;
    Histogram h{};
    count(bytes, h);
    return entropyOfCounts(h, bytes.size());
}

std::vector<SectionRange> sectionRanges(ByteView mem, Platform platform)
{
    std::vector<SectionRange> out;
    const auto table = sectionTableOf(mem, platform);
    const auto count = fieldOf(GetFILEHeader(mem), &IMAGE_FILE_HEADER::NumberOfSections);
    if (!table || !count)
        return out;
    // FileAlignment sits at the same place in both layouts.
    const auto fileAlignment = fieldOf(GetOPTIONALHeader(mem), &IMAGE_OPTIONAL_HEADER32::FileAlignment);
    forEachSection(mem, *table, *count, [&](const IMAGE_SECTION_HEADER& sec) {
        // pefile's reading of the raw data: SizeOfRawData bytes from
        // PointerToRawData rounded down to 512 when FileAlignment is at least
        // 512. Our choice: the sections are those of our section table,
        // after the optional header's fixed size, where pefile goes by
        // SizeOfOptionalHeader; they differ only for an unusual optional header.
        std::uint64_t start = sec.PointerToRawData;
        if (fileAlignment && *fileAlignment >= 0x200)
            start = start / 0x200 * 0x200;
        const std::uint64_t end = std::min(start + sec.SizeOfRawData, mem.size());
        SectionRange row;
        row.name = sectionNameBytes(sec);
        row.characteristics = sec.Characteristics;
        if (start < end) {
            row.offset = start;
            row.size = end - start;
        }
        out.push_back(std::move(row));
        return false;
    });
    return out;
}

std::vector<SectionEntropy> sectionEntropies(ByteView mem, Platform platform)
{
    std::vector<SectionEntropy> out;
    for (SectionRange& r : sectionRanges(mem, platform)) {
        SectionEntropy row;
        row.name = std::move(r.name);
        row.offset = r.offset;
        row.size = r.size;
        row.entropy = shannonEntropy(mem.span(r.offset, r.size).value_or(std::span<const std::uint8_t>()));
        out.push_back(std::move(row));
    }
    return out;
}

namespace {
// The windows entropySeries measures: their size, their spacing and how many.
struct SeriesShape {
    std::uint64_t step = 0;
    std::uint64_t window = 0;
    std::uint64_t count = 0;
};

SeriesShape seriesShape(std::uint64_t size, std::size_t points)
{
    SeriesShape s;
    if (size == 0 || points == 0)
        return s;
    s.step = std::max<std::uint64_t>(1, (size + points - 1) / points);
    s.window = std::min(size, std::max(s.step, kMinWindow));
    s.count = std::min<std::uint64_t>(points, (size + s.step - 1) / s.step);
    return s;
}

std::span<const std::uint8_t> bytesAt(ByteView mem, std::uint64_t offset, std::uint64_t n)
{
    return mem.span(offset, n).value_or(std::span<const std::uint8_t>());
}
} // namespace

EntropySeries entropySeries(ByteView mem, std::size_t points)
{
    EntropySeries s;
    const std::uint64_t size = mem.size();
    const SeriesShape shape = seriesShape(size, points);
    if (shape.count == 0)
        return s;
    s.step = shape.step;
    s.window = shape.window;
    s.points.reserve(static_cast<std::size_t>(shape.count));
    for (std::uint64_t i = 0; i < shape.count; ++i) {
        const std::uint64_t start = std::min(i * s.step, size - s.window);
        s.points.push_back(shannonEntropy(bytesAt(mem, start, s.window)));
    }
    return s;
}

std::optional<EntropyMap> entropyMap(ByteView mem, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges,
                                     std::size_t points, const std::function<bool(std::uint64_t, std::uint64_t)>& progress)
{
    const std::uint64_t size = mem.size();
    const SeriesShape shape = seriesShape(size, points);
    const auto stopped = [&](std::uint64_t done) { return progress && !progress(done, size); };
    // A range cut at the buffer's end, as [from, to).
    const auto cut = [&](const std::pair<std::uint64_t, std::uint64_t>& r) {
        const std::uint64_t from = std::min(r.first, size);
        return std::pair<std::uint64_t, std::uint64_t>(from, from + std::min(r.second, size - from));
    };
    EntropyMap map;
    map.ranges.reserve(ranges.size());
    if (shape.count == 0 || shape.window != shape.step) {
        // Overlapping windows (a file of under 256 bytes a point): small
        // enough to measure each window and range on its own.
        map.series = entropySeries(mem, points);
        for (const auto& r : ranges) {
            const auto [from, to] = cut(r);
            map.ranges.push_back(shannonEntropy(bytesAt(mem, from, to - from)));
        }
        if (stopped(size))
            return std::nullopt;
        return map;
    }
    // One histogram per window, kept as running totals: the counts of
    // [0, i * step) are totals[i], so a range's whole windows cost one
    // subtraction and only its ragged ends are counted again.
    const std::uint64_t step = shape.step;
    const std::uint64_t blocks = (size + step - 1) / step;
    std::vector<Histogram> totals(static_cast<std::size_t>(blocks) + 1);
    map.series.step = step;
    map.series.window = shape.window;
    map.series.points.reserve(static_cast<std::size_t>(shape.count));
    for (std::uint64_t b = 0; b < blocks; ++b) {
        if (stopped(b * step))
            return std::nullopt;
        const std::uint64_t from = b * step;
        const std::uint64_t n = std::min(step, size - from);
        Histogram h{};
        count(bytesAt(mem, from, n), h);
        if (b < shape.count) {
            // The last window ends at the buffer's end and may straddle two blocks.
            map.series.points.push_back(n == step ? entropyOfCounts(h, n)
                                                  : shannonEntropy(bytesAt(mem, size - shape.window, shape.window)));
        }
        Histogram& next = totals[static_cast<std::size_t>(b) + 1];
        const Histogram& before = totals[static_cast<std::size_t>(b)];
        for (std::size_t v = 0; v < 256; ++v)
            next[v] = before[v] + h[v];
    }
    for (const auto& r : ranges) {
        // Many sections over the same bytes cost their ragged ends each.
        if (stopped(size))
            return std::nullopt;
        const auto [from, to] = cut(r);
        const std::uint64_t firstWhole = (from + step - 1) / step;
        const std::uint64_t endWhole = to / step;
        if (firstWhole >= endWhole) {
            map.ranges.push_back(shannonEntropy(bytesAt(mem, from, to - from)));
            continue;
        }
        Histogram h{};
        const Histogram& hi = totals[static_cast<std::size_t>(endWhole)];
        const Histogram& lo = totals[static_cast<std::size_t>(firstWhole)];
        for (std::size_t v = 0; v < 256; ++v)
            h[v] = hi[v] - lo[v];
        count(bytesAt(mem, from, firstWhole * step - from), h);
        count(bytesAt(mem, endWhole * step, to - endWhole * step), h);
        map.ranges.push_back(entropyOfCounts(h, to - from));
    }
    if (stopped(size))
        return std::nullopt;
    return map;
}

} // namespace vellumark
