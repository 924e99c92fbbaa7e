// The import and export listings from the loaded buffer to finished text,
// each beside its floor: the same lines formatted with printf into one string
// from a pre-built array. Compare the two, not absolute times.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/image/DataDirectory.h"
#include "core/directories/ExportListing.h"
#include "core/directories/ImportListing.h"
#include "bench/BenchImages.h"

using namespace vellumark;
using namespace vellumark::bench;

namespace {

// One line of a floor's listing. The import floor uses it too and keeps the hint in ordinal.
struct ExportRow {
    std::uint32_t rva;
    std::uint32_t ordinal;
    std::string name;
};

void BM_ExportListing(benchmark::State& state)
{
    const auto n = static_cast<std::uint32_t>(state.range(0));
    // Made once per argument before timing starts, so only the listing itself is measured.
    const ImageBuffer buf = manyExports(n);
    NullSink sink;
    for (auto _ : state) {
        ExportListing e = exportListing(buf.view(), Platform::X64, sink);
        // Only the line count is read here; the lines are not fetched one by one as in the floor,
        // so what is timed is building the listing.
        benchmark::DoNotOptimize(e.functions.size());
    }
    state.SetItemsProcessed(state.iterations() * n);
    // What the listing holds per line: its stored text and line ends.
    const ExportListing e = exportListing(buf.view(), Platform::X64, sink);
    // The listing comes from a further call after the loop, since those made inside it no longer
    // exist. The division needs at least one line, which the arguments below provide.
    state.counters["bytes_per_line"] =
        static_cast<double>(e.functions.bytesHeld()) / static_cast<double>(e.functions.size());
}
// The count doubles from one argument to the next, so a time that more than doubles points to a
// cost above linear.
BENCHMARK(BM_ExportListing)->Arg(12500)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_ExportListingFloor(benchmark::State& state)
{
    const auto n = static_cast<std::uint32_t>(state.range(0));
    std::vector<ExportRow> rows;
    // Ordinals start at 1 while names count from 0: row 0 is 0x10000 with ordinal 1, and row
    // 49,999 is 0xD34F0 with ordinal 50,000.
    for (std::uint32_t i = 0; i < n; ++i)
        rows.push_back({0x10000 + 16 * i, i + 1, exportName(i)});
    for (auto _ : state) {
        // Nothing is reserved, so the string's growth is part of the floor's time.
        std::string text;
        char line[512];
        for (const ExportRow& r : rows) {
            // The returned length is used unchecked, so names from exportName must keep a line
            // under the 512 bytes of the buffer.
            const int len = std::snprintf(line, sizeof line, "%8.8X        %4u       %s\n", r.rva, r.ordinal,
                                          r.name.c_str());
            text.append(line, static_cast<std::size_t>(len));
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ExportListingFloor)->Arg(12500)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond);

// Every module picked in turn, as a user going through the list would.
void BM_ImportListing(benchmark::State& state)
{
    const auto modules = static_cast<std::uint32_t>(state.range(0));
    const ImageBuffer buf = manyImports(modules);
    NullSink sink;
    for (auto _ : state) {
        // The names are read once and each module is then asked for by its index, so any work
        // importFunctions repeats per call is counted once per module.
        std::size_t lines = importModuleNames(buf.view(), Platform::X86, sink).size();
        for (std::uint32_t m = 0; m < modules; ++m)
            lines += importFunctions(buf.view(), Platform::X86, m, sink).lines.size();
        benchmark::DoNotOptimize(lines);
    }
    // The 20 is the number of functions per module and has to match both the image and the floor's
    // rows: 2,000 modules give 40,000 items.
    state.SetItemsProcessed(state.iterations() * modules * 20);
    // One module's listing is held at a time: the first one's bytes per line.
    const ImportFunctions first = importFunctions(buf.view(), Platform::X86, 0, sink);
    state.counters["bytes_per_line"] =
        static_cast<double>(first.lines.bytesHeld()) / static_cast<double>(first.lines.size());
}
BENCHMARK(BM_ImportListing)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_ImportListingFloor(benchmark::State& state)
{
    const auto modules = static_cast<std::uint32_t>(state.range(0));
    // One array of 20 rows is printed again for every module; only the module name changes between
    // them.
    std::vector<ExportRow> rows;
    for (std::uint32_t f = 0; f < 20; ++f)
        rows.push_back({0x2000 + 4 * f, f, "ImportedFunction" + std::to_string(f)});
    for (auto _ : state) {
        std::string text;
        char line[512];
        for (std::uint32_t m = 0; m < modules; ++m) {
            // The name is put together inside the timed loop, so the floor includes that small
            // cost as well as the formatting of the rows.
            text += "module" + std::to_string(m) + ".dll\n";
            text += " RVA          Hint       Function  \n";
            for (const ExportRow& r : rows) {
                // The hint is printed from ordinal as four hex digits, so row 19 shows 0013 after
                // its RVA 0000204C.
                const int len = std::snprintf(line, sizeof line, "%8.8X      %4.4X      %s\n", r.rva, r.ordinal,
                                              r.name.c_str());
                text.append(line, static_cast<std::size_t>(len));
            }
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * modules * 20);
}
BENCHMARK(BM_ImportListingFloor)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
