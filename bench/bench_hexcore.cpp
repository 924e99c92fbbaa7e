// The hex view's core beside its floors: the region map of 65,535 sections
// beside sorting their headers by PointerToRawData (a copy of the table and
// std::sort), and the byte search over 300 MiB of pseudo-random bytes beside
// std::boyer_moore_horspool_searcher counting the same 16 bytes. Compare
// each pair in one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "core/analysis/ByteSearch.h"
#include "core/analysis/RegionMap.h"
#include "core/image/ImageLayout.h"
#include "tests/support/PeBuilder.h"

using namespace vellumark;
using vellumark::test::PeBuilder;

namespace {

constexpr std::uint32_t kSections = 0xFFFF;

// 65,535 sections of 0x200 bytes each, stored after the section table in a
// scrambled order (slot i * 40503 mod 2^16), with an import directory in one.
const ImageLayout& manySections()
{
    static const std::shared_ptr<const ImageLayout> layout = [] {
        PeBuilder b;
        const std::uint32_t rawStart = 0x280000;
        for (std::uint32_t i = 0; i < kSections; ++i) {
            const std::uint32_t slot = (i * 40503u) & 0xFFFF;
            b.section(".s", 0x1000 + 0x1000 * i, 0x200, rawStart + 0x200 * slot, 0x200);
        }
        b.directory(1, 0x1000, 0x100);
        const auto& bytes = b.build();
        std::shared_ptr<std::uint8_t[]> data(new std::uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), data.get());
        return std::make_shared<const ImageLayout>(data, bytes.size());
    }();
    return *layout;
}

void BM_RegionMap_Build_65535(benchmark::State& state)
{
    const ImageLayout& layout = manySections();
    std::size_t regions = 0;
    double bytesPerRegion = 0;
    for (auto _ : state) {
        const RegionMap map(layout);
        benchmark::DoNotOptimize(map.regions().data());
        state.PauseTiming();
        regions = map.regions().size();
        // The segments counted through the lookups: one per run. A segment is
        // a 64-bit start and a 32-bit index, 16 bytes with its padding.
        std::uint64_t segments = 0;
        for (std::uint64_t at = 0; at < layout.mem().size(); at = map.runEnd(at))
            ++segments;
        bytesPerRegion = static_cast<double>(map.regions().capacity() * sizeof(Region) + segments * 16) /
                         static_cast<double>(regions);
        state.ResumeTiming();
    }
    state.counters["regions"] = static_cast<double>(regions);
    state.counters["bytes_per_region"] = bytesPerRegion;
}

void BM_RegionMap_SortFloor_65535(benchmark::State& state)
{
    const ImageLayout& layout = manySections();
    for (auto _ : state) {
        std::vector<IMAGE_SECTION_HEADER> table = layout.sections();
        std::sort(table.begin(), table.end(), [](const IMAGE_SECTION_HEADER& a, const IMAGE_SECTION_HEADER& b) {
            return a.PointerToRawData < b.PointerToRawData;
        });
        benchmark::DoNotOptimize(table.data());
    }
}

constexpr std::uint64_t kSearchBytes = 300ull << 20;

const std::vector<std::uint8_t>& randomBytes()
{
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> out(kSearchBytes);
        std::uint64_t x = 0x9E3779B97F4A7C15ull;
        for (std::size_t i = 0; i < out.size(); i += 8) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            for (std::size_t k = 0; k < 8; ++k)
                out[i + k] = static_cast<std::uint8_t>(x >> (8 * k));
        }
        return out;
    }();
    return bytes;
}

const std::vector<std::uint8_t> kNeedle = {0x3C, 0xA1, 0x07, 0x5E, 0xD2, 0x88, 0x19, 0xF4,
                                           0x6B, 0x20, 0xCE, 0x91, 0x45, 0xE7, 0x0A, 0xB3};

void BM_Search_Floor_BoyerMooreHorspool_300MiB(benchmark::State& state)
{
    const auto& bytes = randomBytes();
    const std::boyer_moore_horspool_searcher searcher(kNeedle.begin(), kNeedle.end());
    std::uint64_t matches = 0;
    for (auto _ : state) {
        matches = 0;
        for (auto it = bytes.begin();;) {
            it = std::search(it, bytes.end(), searcher);
            if (it == bytes.end())
                break;
            ++matches;
            ++it;
        }
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = static_cast<double>(matches);
}

void searchCount(benchmark::State& state, const char* hex)
{
    const auto& bytes = randomBytes();
    const ByteView mem(bytes.data(), bytes.size());
    const ByteSearcher searcher(*parsePattern(PatternKind::Hex, hex, false, nullptr));
    std::uint64_t matches = 0;
    for (auto _ : state) {
        matches = *searcher.count(mem, [](std::uint64_t, std::uint64_t) { return true; });
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = static_cast<double>(matches);
}

void BM_Search_16Bytes_300MiB(benchmark::State& state)
{
    searchCount(state, "3C A1 07 5E D2 88 19 F4 6B 20 CE 91 45 E7 0A B3");
}

// Wildcards after the fourth and the eleventh byte: the longest exact run
// left is 6 bytes.
void BM_Search_16BytesWildcards_300MiB(benchmark::State& state)
{
    searchCount(state, "3C A1 07 5E ?? 88 19 F4 6B 20 CE ?? 45 E7 0A B3");
}

} // namespace

BENCHMARK(BM_RegionMap_SortFloor_65535)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegionMap_Build_65535)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_Floor_BoyerMooreHorspool_300MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_16Bytes_300MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_16BytesWildcards_300MiB)->Unit(benchmark::kMillisecond);
