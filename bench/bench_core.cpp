// What runs often: the section scan behind every RVA, and hex formatting of dumps.
#include <benchmark/benchmark.h>

#include <string>

#include "core/HexFormat.h"
#include "core/Unit_main.h"
#include "tests/support/PeBuilder.h"

using namespace vellumark;
using vellumark::test::PeBuilder;

static void BM_RVAToFOffset_LastOfManySections(benchmark::State& state)
{
    const auto n = static_cast<std::uint32_t>(state.range(0));
    PeBuilder b;
    for (std::uint32_t i = 0; i < n; ++i)
        b.section(".s" + std::to_string(i), 0x1000 * (i + 1), 0x1000, 0x400, 0x200);
    ImageBuffer buf;
    buf.replace(b.build());
    NullSink sink;
    const std::uint32_t rva = 0x1000 * n + 0x10;
    for (auto _ : state)
        benchmark::DoNotOptimize(RVAToFOffset(buf.view(), sink, rva));
}
BENCHMARK(BM_RVAToFOffset_LastOfManySections)->Arg(16)->Arg(96)->Arg(4096);

static void BM_FormatHexDump(benchmark::State& state)
{
    std::string line;
    for (auto _ : state) {
        line.clear();
        for (std::uint32_t i = 0; i < 4096; ++i)
            line += formatHex(i & 0xFF, 2);
        benchmark::DoNotOptimize(line.data());
    }
}
BENCHMARK(BM_FormatHexDump);
