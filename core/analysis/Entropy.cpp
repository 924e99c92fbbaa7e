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

double shannonEntropy(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return 0;
    Histogram h{};
    count(bytes, h);
    const auto n = static_cast<double>(bytes.size());
    double sum = 0;
    for (const std::uint64_t c : h) {
        if (c == 0)
            continue;
        const double p = static_cast<double>(c) / n;
        sum -= p * std::log2(p);
    }
    return sum;
}

std::vector<SectionEntropy> sectionEntropies(ByteView mem, Platform platform)
{
    std::vector<SectionEntropy> out;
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
        SectionEntropy row;
        row.name = sectionNameBytes(sec);
        if (start < end) {
            row.offset = start;
            row.size = end - start;
            row.entropy = shannonEntropy(mem.span(start, row.size).value_or(std::span<const std::uint8_t>()));
        }
        out.push_back(std::move(row));
        return false;
    });
    return out;
}

EntropySeries entropySeries(ByteView mem, std::size_t points)
{
    EntropySeries s;
    const std::uint64_t size = mem.size();
    if (size == 0 || points == 0)
        return s;
    s.step = std::max<std::uint64_t>(1, (size + points - 1) / points);
    s.window = std::min(size, std::max(s.step, kMinWindow));
    const std::uint64_t n = std::min<std::uint64_t>(points, (size + s.step - 1) / s.step);
    s.points.reserve(static_cast<std::size_t>(n));
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t start = std::min(i * s.step, size - s.window);
        s.points.push_back(shannonEntropy(mem.span(start, s.window).value_or(std::span<const std::uint8_t>())));
    }
    return s;
}

} // namespace vellumark
