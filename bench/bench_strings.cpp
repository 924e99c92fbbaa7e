// The strings scanner over a 300 MiB synthetic image, beside its floor: one
// pass that classifies every byte through a 256-entry table and counts runs.
// Compare the pairs' times in one run.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "bench/SyntheticStrings.h"
#include "core/analysis/StringScan.h"

using namespace vellumark;
using vellumark::bench::syntheticImage;

namespace {

constexpr std::array<std::uint8_t, 256> kFloorTable = [] {
    std::array<std::uint8_t, 256> t{};
    t[0x09] = 1;
    for (unsigned b = 0x20; b <= 0x7E; ++b)
        t[b] = 1;
    return t;
}();

} // namespace

static void BM_StringScanFloor(benchmark::State& state)
{
    const auto& image = syntheticImage();
    for (auto _ : state) {
        std::uint64_t runs = 0;
        std::uint8_t in = 0;
        for (const std::uint8_t b : image) {
            const std::uint8_t c = kFloorTable[b];
            runs += c & ~in;
            in = c;
        }
        benchmark::DoNotOptimize(runs);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
}
BENCHMARK(BM_StringScanFloor)->Unit(benchmark::kMillisecond);

static void scanBench(benchmark::State& state, const StringScanOptions& options)
{
    const auto& image = syntheticImage();
    const ByteView view(image.data(), image.size());
    std::size_t strings = 0;
    std::size_t held = 0;
    for (auto _ : state) {
        const StringScanResult r = scanStrings(view, options);
        strings = r.strings.size();
        held = r.strings.capacity() * sizeof(FoundString);
        benchmark::DoNotOptimize(r.strings.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
    state.counters["strings"] = static_cast<double>(strings);
    // What one string costs: its record, and the list's spare room as it grew.
    state.counters["bytes_per_string"] = static_cast<double>(sizeof(FoundString));
    state.counters["held_per_string"] = static_cast<double>(held) / static_cast<double>(strings);
}

static void BM_StringScan(benchmark::State& state)
{
    scanBench(state, StringScanOptions{});
}
BENCHMARK(BM_StringScan)->Unit(benchmark::kMillisecond);

// The scan alone: the list keeps its room from one run to the next, so the
// fresh pages and copies of a growing list are left out.
static void BM_StringScanKeptList(benchmark::State& state)
{
    const auto& image = syntheticImage();
    const ByteView view(image.data(), image.size());
    std::vector<FoundString> found;
    for (auto _ : state) {
        found.clear();
        StringScanner scanner(view, StringScanOptions{});
        while (scanner.scanSome(found, kStringScanProgressStep))
            ;
        benchmark::DoNotOptimize(found.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
    state.counters["strings"] = static_cast<double>(found.size());
}
BENCHMARK(BM_StringScanKeptList)->Unit(benchmark::kMillisecond);

static void BM_StringScanAnyBmp(benchmark::State& state)
{
    StringScanOptions options;
    options.anyBmp = true;
    scanBench(state, options);
}
BENCHMARK(BM_StringScanAnyBmp)->Unit(benchmark::kMillisecond);

// Decoding on demand: the text of every string of the first 16 MiB.
static void BM_StringTexts(benchmark::State& state)
{
    const auto& image = syntheticImage();
    const ByteView view(image.data(), std::size_t{16} << 20);
    const StringScanResult r = scanStrings(view, StringScanOptions{});
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const FoundString& s : r.strings)
            bytes += stringText(view, s).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["strings"] = static_cast<double>(r.strings.size());
}
BENCHMARK(BM_StringTexts)->Unit(benchmark::kMillisecond);
