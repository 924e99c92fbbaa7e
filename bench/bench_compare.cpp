// The comparison of two files beside its floors, in one run: the byte-run
// differ over two 300 MiB files that differ in 1,000 places beside memcmp over
// 4 KiB blocks finding the same runs; the structural tree of two files with
// 2,000 imported functions and 50,000 exports each beside building both
// files' export and import listings. The whole-file groups (签名, 哈希), which
// the window adds after the tree, are timed on their own beside the digests.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchImages.h"
#include "compare/FileCompare.h"
#include "core/analysis/ByteDiff.h"
#include "core/directories/ExportListing.h"
#include "core/directories/ImportListing.h"
#include "core/text/MessageSink.h"
#include "digests/FileDigests.h"

using namespace vellumark;
using namespace vellumark::bench;

namespace {

constexpr std::uint64_t kBig = 300ull << 20;
constexpr std::uint32_t kDifferences = 1000;

struct BigPair {
    std::vector<std::uint8_t> a, b;
};

const BigPair& bigPair()
{
    static const BigPair pair = [] {
        BigPair p;
        p.a.resize(kBig);
        std::uint32_t x = 0x12345678;
        for (std::uint64_t i = 0; i < kBig; i += 4) {
            x = x * 1664525u + 1013904223u;
            std::memcpy(p.a.data() + i, &x, 4);
        }
        p.b = p.a;
        // Spread over the file, some runs a few bytes long.
        for (std::uint32_t k = 0; k < kDifferences; ++k) {
            const std::uint64_t at = (kBig / kDifferences) * k + (k * 7919u) % 4096u;
            for (std::uint32_t j = 0; j <= k % 4; ++j)
                p.b[at + j] = static_cast<std::uint8_t>(~p.b[at + j]);
        }
        return p;
    }();
    return pair;
}

void BM_ByteDiff_300MiB(benchmark::State& state)
{
    const BigPair& p = bigPair();
    const ByteView a(p.a.data(), p.a.size()), b(p.b.data(), p.b.size());
    std::uint64_t runs = 0;
    for (auto _ : state) {
        const ByteDiff d = diffBytes(a, b, [](std::uint64_t, std::uint64_t) { return true; });
        runs = d.runCount;
        benchmark::DoNotOptimize(d.runs.data());
    }
    state.counters["runs"] = static_cast<double>(runs);
}
BENCHMARK(BM_ByteDiff_300MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same runs found by memcmp over 4 KiB blocks, a differing block walked byte by byte.
void BM_ByteDiff_Floor_Memcmp4K_300MiB(benchmark::State& state)
{
    const BigPair& p = bigPair();
    std::uint64_t count = 0;
    for (auto _ : state) {
        std::vector<ByteRun> runs;
        const std::uint8_t* x = p.a.data();
        const std::uint8_t* y = p.b.data();
        for (std::uint64_t at = 0; at < kBig; at += 4096) {
            if (std::memcmp(x + at, y + at, 4096) == 0)
                continue;
            for (std::uint64_t i = at; i < at + 4096; ++i) {
                if (x[i] == y[i])
                    continue;
                if (!runs.empty() && runs.back().offset + runs.back().length == i)
                    ++runs.back().length;
                else
                    runs.push_back({i, 1});
            }
        }
        count = runs.size();
        benchmark::DoNotOptimize(runs.data());
    }
    state.counters["runs"] = static_cast<double>(count);
}
BENCHMARK(BM_ByteDiff_Floor_Memcmp4K_300MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// A PE32 DLL with `exports` named exports in ".edata" and 100 modules of 20
// named functions in ".idata"; `moved` exports have another RVA.
ImageBuffer tableImage(std::uint32_t exports, std::uint32_t moved)
{
    constexpr std::uint32_t kModules = 100, kFunctions = 20;
    const std::uint32_t n = exports;
    const std::uint32_t eat = 0x1100, npt = eat + 4 * n, ord = npt + 4 * n, names = ord + 2 * n;
    const std::uint32_t edataEnd = (names + 16 * n + 0x100 + 0xFFF) & ~0xFFFu;
    const std::uint32_t edataSize = edataEnd - 0x1000;
    // ".idata" right after, in the file too.
    const std::uint32_t idata = edataEnd, idataFile = 0x400 + edataSize;
    const std::uint32_t descriptors = idata, tables = descriptors + 20 * (kModules + 1);
    const std::uint32_t tableSize = 4 * (kFunctions + 1), inames = tables + 2 * tableSize * kModules;
    const std::uint32_t idataSize = ((inames + 32 * (kModules + kFunctions) + 0x100 - idata) + 0xFFF) & ~0xFFFu;
    const auto e = [](std::uint32_t rva) { return rva - 0xC00; };
    const auto i = [&](std::uint32_t rva) { return rva - idata + idataFile; };
    PeBuilder b;
    b.characteristics(0x2102);
    b.section(".edata", 0x1000, edataSize, 0x400, edataSize, 0x40000040);
    b.section(".idata", idata, idataSize, idataFile, idataSize, 0x40000040);
    b.directory(0, 0x1000, edataSize);
    b.u32(e(0x1010), 1).u32(e(0x1014), n).u32(e(0x1018), n);
    b.u32(e(0x101C), eat).u32(e(0x1020), npt).u32(e(0x1024), ord);
    for (std::uint32_t k = 0; k < n; ++k) {
        const std::uint32_t slot = n - 1 - k, nameRva = names + 16 * k;
        b.u32(e(eat + 4 * slot), 0x100000 + 16 * slot + (slot < moved ? 4 : 0));
        b.u32(e(npt + 4 * k), nameRva).u16(e(ord + 2 * k), static_cast<std::uint16_t>(slot));
        b.text(e(nameRva), exportName(slot));
    }
    b.directory(1, descriptors, 20 * (kModules + 1));
    for (std::uint32_t f = 0; f < kFunctions; ++f) {
        b.u16(i(inames + 32 * f), static_cast<std::uint16_t>(f));
        b.text(i(inames + 32 * f + 2), "ImportedFunction" + std::to_string(f));
    }
    for (std::uint32_t m = 0; m < kModules; ++m) {
        const std::uint32_t lookup = tables + 2 * tableSize * m, iat = lookup + tableSize;
        const std::uint32_t nameRva = inames + 32 * (kFunctions + m), d = descriptors + 20 * m;
        b.u32(i(d), lookup).u32(i(d + 12), nameRva).u32(i(d + 16), iat);
        b.text(i(nameRva), "module" + std::to_string(m) + ".dll");
        for (std::uint32_t f = 0; f < kFunctions; ++f)
            b.u32(i(lookup + 4 * f), inames + 32 * f).u32(i(iat + 4 * f), inames + 32 * f);
    }
    b.resize(idataFile + idataSize);
    ImageBuffer buf;
    buf.replace(b.build());
    return buf;
}

struct TablePair {
    ImageBuffer a, b;
};

const TablePair& tablePair()
{
    static const TablePair pair{tableImage(50000, 0), tableImage(50000, 10)};
    return pair;
}

void BM_CompareTree_50000Exports_2000Imports(benchmark::State& state)
{
    const TablePair& p = tablePair();
    std::uint64_t differences = 0;
    for (auto _ : state) {
        const FileComparison c = compareStructure(p.a, p.b, [](std::uint64_t, std::uint64_t) { return true; });
        differences = c.totalDifferences;
        benchmark::DoNotOptimize(c.rows.data());
    }
    state.counters["differences"] = static_cast<double>(differences);
    state.counters["file_bytes"] = static_cast<double>(p.a.size());
}
BENCHMARK(BM_CompareTree_50000Exports_2000Imports)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rows the window makes when 只显示不同 is cleared: every export, equal or not.
void BM_CompareTree_EveryRow_50000Exports(benchmark::State& state)
{
    const TablePair& p = tablePair();
    const FileComparison c = compareStructure(p.a, p.b);
    std::size_t rows = 0;
    for (auto _ : state) {
        const std::vector<DiffRow> all = everyRow(c);
        rows = all.size();
        benchmark::DoNotOptimize(all.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_CompareTree_EveryRow_50000Exports)->Unit(benchmark::kMillisecond)->UseRealTime();

// 签名 and 哈希 after the tree: the four digests of both files and imphash.
void BM_CompareWholeFileGroups_50000Exports(benchmark::State& state)
{
    const TablePair& p = tablePair();
    const FileComparison structure = compareStructure(p.a, p.b);
    for (auto _ : state) {
        FileComparison c = structure;
        addWholeFileGroups(p.a, p.b, c);
        benchmark::DoNotOptimize(c.rows.data());
    }
}
BENCHMARK(BM_CompareWholeFileGroups_50000Exports)->Unit(benchmark::kMillisecond)->UseRealTime();

// The four digests of both files, the one pass each that the whole-file groups cannot avoid.
void BM_CompareWholeFileGroups_Floor_Digests(benchmark::State& state)
{
    const TablePair& p = tablePair();
    for (auto _ : state) {
        const auto da = fileDigests(p.a.view());
        const auto db = fileDigests(p.b.view());
        benchmark::DoNotOptimize(da->md5.data());
        benchmark::DoNotOptimize(db->md5.data());
    }
}
BENCHMARK(BM_CompareWholeFileGroups_Floor_Digests)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both files' export listing and every module's import listing.
void BM_CompareTree_Floor_BothListings(benchmark::State& state)
{
    const TablePair& p = tablePair();
    NullSink sink;
    for (auto _ : state) {
        std::size_t lines = 0;
        for (const ImageBuffer* buf : {&p.a, &p.b}) {
            const ExportListing e = exportListing(buf->view(), Platform::X86, sink);
            lines += e.functions.size();
            const auto modules = importModuleNames(buf->view(), Platform::X86, sink);
            lines += modules.size();
            for (std::uint32_t m = 0; m < modules.size(); ++m)
                lines += importFunctions(buf->view(), Platform::X86, m, sink).lines.size();
        }
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_CompareTree_Floor_BothListings)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
