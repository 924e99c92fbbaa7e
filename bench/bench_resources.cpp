// The resource view's core work, each beside its floor: the tree of 100,000
// entries walked and every row's text made, and the hex dump of a 4 MiB
// entry. The floors format the same lines into one string from a pre-built
// array. Compare the two, not absolute times.
#include <benchmark/benchmark.h>

#include "bench/HexDumpFloor.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/text/HexFormat.h"
#include "core/directories/ResourcePreview.h"
#include "core/directories/ResourceWalk.h"
#include "tests/support/ResourceImages.h"

using namespace vellumark;

namespace {

const ImageBuffer& treeImage()
{
    static const ImageBuffer buffer = [] {
        ImageBuffer b;
        b.replace(test::manyResources(100000));
        return b;
    }();
    return buffer;
}

// The text a tree row shows: the type's symbol at the type level, else the ID.
void appendRow(std::string& out, const ResourceTree& t, const ResourceNode& n)
{
    out.append(2 * n.depth, ' ');
    if (n.depth == 0)
        out += "root";
    else if (n.named)
        appendUtf8(out, t.name(n));
    else if (n.depth == 1)
        out += resourceTypeText(n.id);
    else
        out += std::to_string(n.id);
    out += '\n';
}

void BM_ResourceTree_100k(benchmark::State& state)
{
    const ImageBuffer& mem = treeImage();
    for (auto _ : state) {
        const ResourceTree t = walkResources(mem, Platform::X86);
        std::string out;
        out.reserve(t.nodes.size() * 12);
        for (const ResourceNode& n : t.nodes)
            appendRow(out, t, n);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ResourceTree_100k)->Unit(benchmark::kMillisecond);

void BM_ResourceTree_100k_Floor(benchmark::State& state)
{
    struct Row {
        int depth;
        std::uint32_t id;
    };
    std::vector<Row> rows{{0, 0}, {1, 10}, {1, 11}};
    for (std::uint32_t k = 0; k < 100000; ++k) {
        rows.push_back({2, k % 50000 + 1});
        rows.push_back({3, 1033});
    }
    for (auto _ : state) {
        std::string out;
        out.reserve(rows.size() * 12);
        char line[64];
        for (const Row& r : rows) {
            const int len = r.depth == 1 ? std::snprintf(line, sizeof line, "%*s%s (%u)\n", 2, "",
                                                         r.id == 10 ? "RT_RCDATA" : "RT_MESSAGETABLE", r.id)
                                         : std::snprintf(line, sizeof line, "%*s%u\n", 2 * r.depth, "", r.id);
            out.append(line, static_cast<std::size_t>(len));
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ResourceTree_100k_Floor)->Unit(benchmark::kMillisecond);

constexpr std::uint32_t kDumpSize = 4u << 20;

const ImageBuffer& dumpImage()
{
    static const ImageBuffer buffer = [] {
        std::vector<std::uint8_t> data(kDumpSize);
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
        ImageBuffer b;
        b.replace(test::resourceImage({{10u, 1u, 1033, std::move(data)}}).build());
        return b;
    }();
    return buffer;
}

// The walk, the preview and every line of the dump, as the listing draws them.
void BM_ResourceHexDump_4MiB(benchmark::State& state)
{
    const ImageBuffer& mem = dumpImage();
    for (auto _ : state) {
        const ResourceTree t = walkResources(mem, Platform::X86);
        const ResourcePreview p = previewResource(t, *t.firstDataEntry(10));
        std::string out;
        out.reserve((kDumpSize / 16 + 1) * 76);
        for (std::size_t i = 0; i < p.lines->size(); ++i) {
            out += p.lines->line(i);
            out += '\n';
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ResourceHexDump_4MiB)->Unit(benchmark::kMillisecond);

void BM_ResourceHexDump_4MiB_Floor(benchmark::State& state)
{
    const ImageBuffer& mem = dumpImage();
    const ResourceTree t = walkResources(mem, Platform::X86);
    const auto span = t.dataBytes(*t.firstDataEntry(10));
    const std::vector<std::uint8_t> table(span.begin(), span.end());
    for (auto _ : state) {
        const std::string out = vellumark::bench::hexDumpFloor(table);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ResourceHexDump_4MiB_Floor)->Unit(benchmark::kMillisecond);

} // namespace
