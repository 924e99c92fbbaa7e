// The import and export listings from the loaded buffer to finished text,
// each beside its floor: the same lines formatted with printf into one string
// from a pre-built array. Compare the two, not absolute times.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/DataDirectory.h"
#include "core/ExportListing.h"
#include "core/ImportListing.h"
#include "tests/support/PeBuilder.h"

using namespace vellumark;
using vellumark::test::PeBuilder;

namespace {

// One section ".edata" at RVA 0x1000 stored at 0x400: RVA r lies at r - 0xC00.
constexpr std::uint32_t at(std::uint32_t rva) { return rva - 0xC00; }

std::string exportName(std::uint32_t i)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "Function_%06u", i);
    return buf;
}

// A PE32+ DLL with n named exports whose name order is the reverse of slot order.
ImageBuffer manyExports(std::uint32_t n)
{
    const std::uint32_t eat = 0x1100, npt = eat + 4 * n, ord = npt + 4 * n, names = ord + 2 * n;
    const std::uint32_t end = names + 16 * n + 0x100;
    PeBuilder b(PeBuilder::Kind::PE32Plus);
    b.section(".edata", 0x1000, end - 0x1000, 0x400, end - 0x1000, 0x40000040);
    b.directory(0, 0x1000, end - 0x1000);
    b.u32(at(0x1010), 1).u32(at(0x1014), n).u32(at(0x1018), n);
    b.u32(at(0x101C), eat).u32(at(0x1020), npt).u32(at(0x1024), ord);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t slot = n - 1 - i;
        const std::uint32_t nameRva = names + 16 * i;
        b.u32(at(eat + 4 * slot), 0x10000 + 16 * slot);
        b.u32(at(npt + 4 * i), nameRva).u16(at(ord + 2 * i), static_cast<std::uint16_t>(slot));
        b.text(at(nameRva), exportName(slot));
    }
    ImageBuffer buf;
    buf.replace(b.build());
    return buf;
}

struct ExportRow {
    std::uint32_t rva;
    std::uint32_t ordinal;
    std::string name;
};

void BM_ExportListing(benchmark::State& state)
{
    const auto n = static_cast<std::uint32_t>(state.range(0));
    const ImageBuffer buf = manyExports(n);
    NullSink sink;
    for (auto _ : state) {
        ExportListing e = exportListing(buf.view(), Platform::X64, sink);
        benchmark::DoNotOptimize(e.functions.size());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ExportListing)->Arg(12500)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_ExportListingFloor(benchmark::State& state)
{
    const auto n = static_cast<std::uint32_t>(state.range(0));
    std::vector<ExportRow> rows;
    for (std::uint32_t i = 0; i < n; ++i)
        rows.push_back({0x10000 + 16 * i, i + 1, exportName(i)});
    for (auto _ : state) {
        std::string text;
        char line[512];
        for (const ExportRow& r : rows) {
            const int len = std::snprintf(line, sizeof line, "%8.8X        %4u       %s\n", r.rva, r.ordinal,
                                          r.name.c_str());
            text.append(line, static_cast<std::size_t>(len));
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ExportListingFloor)->Arg(12500)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond);

// A PE32 image importing `modules` modules of 20 named functions each.
ImageBuffer manyImports(std::uint32_t modules)
{
    constexpr std::uint32_t kFunctions = 20;
    const std::uint32_t descriptors = 0x1000;
    const std::uint32_t tables = descriptors + 20 * (modules + 1);
    const std::uint32_t tableSize = 4 * (kFunctions + 1);
    const std::uint32_t names = tables + 2 * tableSize * modules;
    const std::uint32_t end = names + 32 * (modules + kFunctions) + 0x100;
    PeBuilder b;
    b.section(".idata", 0x1000, end - 0x1000, 0x400, end - 0x1000, 0x40000040);
    b.directory(1, descriptors, 20 * (modules + 1));
    for (std::uint32_t f = 0; f < kFunctions; ++f) {
        b.u16(at(names + 32 * f), static_cast<std::uint16_t>(f));
        b.text(at(names + 32 * f + 2), "ImportedFunction" + std::to_string(f));
    }
    for (std::uint32_t m = 0; m < modules; ++m) {
        const std::uint32_t lookup = tables + 2 * tableSize * m, iat = lookup + tableSize;
        const std::uint32_t nameRva = names + 32 * (kFunctions + m);
        const std::uint32_t d = descriptors + 20 * m;
        b.u32(at(d), lookup).u32(at(d + 12), nameRva).u32(at(d + 16), iat);
        b.text(at(nameRva), "module" + std::to_string(m) + ".dll");
        for (std::uint32_t f = 0; f < kFunctions; ++f)
            b.u32(at(lookup + 4 * f), names + 32 * f).u32(at(iat + 4 * f), names + 32 * f);
    }
    ImageBuffer buf;
    buf.replace(b.build());
    return buf;
}

// Every module picked in turn, as a user going through the list would.
void BM_ImportListing(benchmark::State& state)
{
    const auto modules = static_cast<std::uint32_t>(state.range(0));
    const ImageBuffer buf = manyImports(modules);
    NullSink sink;
    for (auto _ : state) {
        std::size_t lines = importModuleNames(buf.view(), Platform::X86, sink).size();
        for (std::uint32_t m = 0; m < modules; ++m)
            lines += importFunctions(buf.view(), Platform::X86, m, sink).lines.size();
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(state.iterations() * modules * 20);
}
BENCHMARK(BM_ImportListing)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_ImportListingFloor(benchmark::State& state)
{
    const auto modules = static_cast<std::uint32_t>(state.range(0));
    std::vector<ExportRow> rows;
    for (std::uint32_t f = 0; f < 20; ++f)
        rows.push_back({0x2000 + 4 * f, f, "ImportedFunction" + std::to_string(f)});
    for (auto _ : state) {
        std::string text;
        char line[512];
        for (std::uint32_t m = 0; m < modules; ++m) {
            text += "module" + std::to_string(m) + ".dll\n";
            text += " RVA          Hint       Function  \n";
            for (const ExportRow& r : rows) {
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
