// The exception directory's listing of 100,000 x64 entries, from the loaded
// buffer to finished text, beside its floor: the same lines formatted with
// printf into one string from a pre-built array. Compare the two, not
// absolute times. Both reserve their text first: growing a 4 MB string
// costs more in page faults than formatting it, and that cost depends on
// what else the allocator holds, not on the listing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/directories/ExceptionDirectory.h"
#include "tests/support/HostileImages.h"

using namespace vellumark;

namespace {

constexpr std::uint32_t kEntries = 100000;
constexpr std::size_t kTextBytes = (kEntries + 1) * 45;

ImageBuffer hundredThousandEntries()
{
    ImageBuffer buf;
    for (const auto& shape : test::hostileImages())
        if (std::string(shape.name) == "100,000 exception entries")
            buf.replace(shape.make());
    return buf;
}

void BM_ExceptionListing(benchmark::State& state)
{
    const ImageBuffer buf = hundredThousandEntries();
    for (auto _ : state) {
        const auto listing = readExceptionDirectory(buf);
        std::string text;
        text.reserve(kTextBytes);
        for (std::size_t i = 0; i < listing->size(); ++i) {
            listing->appendLine(i, text);
            text += '\n';
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ExceptionListing)->Unit(benchmark::kMillisecond);

void BM_ExceptionListingFloor(benchmark::State& state)
{
    struct Entry {
        std::uint32_t begin, end, unwind;
    };
    std::vector<Entry> entries;
    for (std::uint32_t i = 0; i < kEntries; ++i)
        entries.push_back({0x100000 + 0x10 * i, 0x100008 + 0x10 * i, 0x125F80});
    for (auto _ : state) {
        std::string text;
        text.reserve(kTextBytes);
        text += "BeginAddress  EndAddress  UnwindInfoAddress\n";
        char line[64];
        for (const Entry& e : entries) {
            const int len = std::snprintf(line, sizeof line, "%8.8X  %8.8X  %8.8X\n", e.begin, e.end, e.unwind);
            text.append(line, static_cast<std::size_t>(len));
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ExceptionListingFloor)->Unit(benchmark::kMillisecond);

} // namespace
