// The bound import listing and the metadata root's lines from the loaded
// buffer to finished text, each beside its floor: the same lines formatted
// with printf from a pre-built array. Compare the two, not absolute times.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/directories/BoundImport.h"
#include "core/directories/ClrHeader.h"
#include "tests/support/PeBuilder.h"

using namespace vellumark;
using vellumark::test::PeBuilder;

namespace {

// One line of either listing. The bound import benchmarks use every field; the metadata floor
// borrows only stamp, for the stream's offset, and name.
struct BoundRow {
    std::uint32_t stamp;
    std::uint16_t offset;
    // The last 16 bits of an entry: the number of forwarder references that follow a descriptor, 1
    // here, or the reserved word of a reference, 0.
    std::uint16_t third;
    bool forwarder;
    std::string name;
};

// OffsetModuleName is 16 bits: the array and its names share the directory's
// first 64 KiB. 4000 descriptors with one forwarder reference each fill
// 64000 bytes; 100 names of 13 bytes follow.
constexpr std::uint32_t kDescriptors = 4000;
// The names end at 64008 + 100 * 13 = 65308, below 65536, so each offset fits its 16-bit field.
// More names or descriptors must keep within that limit.
constexpr std::uint32_t kNames = 100;

// Gives 12 characters and a NUL for any i below 100000, which is the 13-byte stride that the
// offsets in boundRows() and the writes in boundImage() both count on.
std::string moduleName(std::uint32_t i)
{
    char s[16];
    std::snprintf(s, sizeof s, "MOD%05u.DLL", i);
    return s;
}

// Supplies both the image's entries and the floor's input, so the two benchmarks format the same
// data. The name offsets count from the start of the directory: 64000 bytes of entries, then 8 for
// the terminating descriptor, give 64008.
std::vector<BoundRow> boundRows()
{
    std::vector<BoundRow> rows;
    for (std::uint32_t i = 0; i < kDescriptors; ++i) {
        // Descriptors take the even names and references the odd ones. i = 0 gives names 0 and 1,
        // i = 49 gives 98 and 99, and i = 50 starts again at 0, so all 100 names are used and
        // shared.
        const std::uint32_t n = (2 * i) % kNames, f = (2 * i + 1) % kNames;
        rows.push_back({0x50000000 + i, static_cast<std::uint16_t>(64008 + 13 * n), 1, false, moduleName(n)});
        rows.push_back({0x60000000 + i, static_cast<std::uint16_t>(64008 + 13 * f), 0, true, moduleName(f)});
    }
    return rows;
}

ImageBuffer boundImage()
{
    PeBuilder b;
    b.section(".bnd", 0x1000, 0x10000, 0x400, 0x10000);
    // Directory 11 is the bound import table. It starts with the section at file offset 0x400,
    // which is why the names below are written at 0x400 plus their offset.
    b.directory(11, 0x1000, 0x10000);
    std::uint32_t at = 0x400;
    // Rows go out in order, because a forwarder reference belongs to the descriptor just before
    // it.
    for (const BoundRow& r : boundRows()) {
        b.u32(at, r.stamp).u16(at + 4, r.offset).u16(at + 6, r.third);
        at += 8;
    }
    for (std::uint32_t i = 0; i < kNames; ++i)
        b.text(0x400 + 64008 + 13 * i, moduleName(i));
    ImageBuffer buf;
    buf.replace(b.build());
    return buf;
}

// The image is built before the timed loop; parsing, making each line and joining the lines are
// all timed.
void BM_BoundImportListing(benchmark::State& state)
{
    const ImageBuffer buf = boundImage();
    std::size_t lines = 0;
    for (auto _ : state) {
        const BoundImportListing l = boundImportListing(buf, Platform::X86);
        std::string text;
        for (std::size_t i = 0; i < l.size(); ++i) {
            text += l.line(i);
            text += '\n';
        }
        lines = l.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["lines"] = static_cast<double>(lines);
    // Counts descriptors and references, 8000 per pass, as the floor does, so that their items per
    // second can be compared.
    state.SetItemsProcessed(state.iterations() * 2 * kDescriptors);
}
BENCHMARK(BM_BoundImportListing)->Unit(benchmark::kMillisecond);

void BM_BoundImportListingFloor(benchmark::State& state)
{
    const std::vector<BoundRow> rows = boundRows();
    for (auto _ : state) {
        std::string text;
        char line[512];
        for (const BoundRow& r : rows) {
            // A reference is indented by four spaces. A row needs at most 38 characters and the
            // newline, so len stays well below the buffer's 512 bytes and can serve as the length
            // to append.
            const int len = std::snprintf(line, sizeof line, "%s%8.8X  %4.4X  %4.4X  %s\n", r.forwarder ? "    " : "",
                                          r.stamp, r.offset, r.third, r.name.c_str());
            text.append(line, static_cast<std::size_t>(len));
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * 2 * kDescriptors);
}
BENCHMARK(BM_BoundImportListingFloor)->Unit(benchmark::kMillisecond);

// A metadata root with 65535 stream headers named "#S00000" to "#S65534", 16 bytes each.
constexpr std::uint32_t kStreams = 65535;

// Builds the root and its stream headers only; no stream contents are written. 65535 is the
// largest count the 16-bit field at offset 30 can hold.
ImageBuffer metadataImage()
{
    constexpr std::uint32_t kSize = 32 + kStreams * 16 + 0x100;
    PeBuilder b;
    b.section(".md", 0x1000, kSize, 0x400, kSize);
    std::uint32_t at = 0x400;
    // The version field is 12 bytes long, room for the 10 characters and padding, so it ends at
    // 28. Two bytes of flags and the stream count follow, which puts the first header at 32.
    b.text(at, "BSJB").u16(at + 4, 1).u16(at + 6, 1).u32(at + 12, 12).text(at + 16, "v4.0.30319");
    b.u16(at + 30, static_cast<std::uint16_t>(kStreams));
    at += 32;
    for (std::uint32_t i = 0; i < kStreams; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "#S%05u", i);
        // A name of 7 characters and its NUL takes 8 bytes, already a multiple of four, so headers
        // need no padding and follow each other every 16 bytes.
        b.u32(at, 0x100 * i).u32(at + 4, 0x100).text(at + 8, name);
        at += 16;
    }
    ImageBuffer buf;
    buf.replace(b.build());
    return buf;
}

void BM_MetadataRootLines(benchmark::State& state)
{
    const ImageBuffer buf = metadataImage();
    // Made once, outside the timed loop, over a view of buf, which therefore has to outlive it.
    const LoaderImage image(buf.view(), Platform::X86);
    for (auto _ : state) {
        const TextLines lines = metadataRootLines(image, 0x1000, 0xFFFFFFFF);
        benchmark::DoNotOptimize(lines.size());
    }
    state.SetItemsProcessed(state.iterations() * kStreams);
}
BENCHMARK(BM_MetadataRootLines)->Unit(benchmark::kMillisecond);

void BM_MetadataRootLinesFloor(benchmark::State& state)
{
    std::vector<BoundRow> rows;
    for (std::uint32_t i = 0; i < kStreams; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "#S%05u", i);
        // Only the offset and the name vary from stream to stream; the size is 0x100 for each and
        // is passed straight to the format below.
        rows.push_back({0x100 * i, 0, 0, false, name});
    }
    for (auto _ : state) {
        TextLines lines;
        char line[512];
        for (const BoundRow& r : rows) {
            const int len = std::snprintf(line, sizeof line, "%8.8X  %8.8X  %s", r.stamp, 0x100u, r.name.c_str());
            // Collects into TextLines, as the measured function returns, so that both sides pay
            // for the same container.
            lines.add(std::string_view(line, static_cast<std::size_t>(len)));
        }
        benchmark::DoNotOptimize(lines.size());
    }
    state.SetItemsProcessed(state.iterations() * kStreams);
}
BENCHMARK(BM_MetadataRootLinesFloor)->Unit(benchmark::kMillisecond);

} // namespace
