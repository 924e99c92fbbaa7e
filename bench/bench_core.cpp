// What runs often: the section scan behind every RVA, hex formatting of dumps,
// and the long listings.
#include <benchmark/benchmark.h>

#include "bench/HexDumpFloor.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/directories/CertificateDump.h"
#include "core/text/HexFormat.h"
#include "core/directories/RelocListing.h"
#include "core/image/Unit_main.h"
#include "tests/support/PeBuilder.h"

using namespace vellumark;
using vellumark::test::PeBuilder;

// Sections start at 0x1000 * (i + 1) without gaps, so the address looked up lies in the last one
// and a scan in table order passes the others first. Building the image stays outside the timed
// loop; the loop holds the lookup alone.
static void BM_RVAToFOffset_LastOfManySections(benchmark::State& state)
{
    const auto n = static_cast<std::uint32_t>(state.range(0));
    PeBuilder b;
    for (std::uint32_t i = 0; i < n; ++i)
        b.section(".s" + std::to_string(i), 0x1000 * (i + 1), 0x1000, 0x400, 0x200);
    ImageBuffer buf;
    buf.replace(b.build());
    NullSink sink;
    // With n = 16 this is 0x10010, which is 0x10 bytes into ".s15" at 0x10000. The offset has to
    // stay below the raw size of 0x200 for the address to be backed by file bytes.
    const std::uint32_t rva = 0x1000 * n + 0x10;
    for (auto _ : state)
        benchmark::DoNotOptimize(RVAToFOffset(buf.view(), sink, rva));
}
BENCHMARK(BM_RVAToFOffset_LastOfManySections)->Arg(16)->Arg(96)->Arg(4096);

static void BM_FormatHexDump(benchmark::State& state)
{
    // Declared outside the loop and only cleared inside it, so the string's growth is paid for
    // once and later iterations measure formatting and appending.
    std::string line;
    for (auto _ : state) {
        line.clear();
        // 4,096 bytes of two digits each: the 256 byte values come round 16 times, which leaves
        // 8,192 characters in the line.
        for (std::uint32_t i = 0; i < 4096; ++i)
            line += formatHex(i & 0xFF, 2);
        benchmark::DoNotOptimize(line.data());
    }
}
BENCHMARK(BM_FormatHexDump);

// --- Long listings, each beside its floor: the same lines formatted into one
// string from a pre-built array. Compare the pairs' times in one run.

namespace {

constexpr std::uint32_t kRelocBlocks = 200;
// Offsets inside a page advance by 4, so 1,000 entries end at 3,996 and stay distinct; beyond
// 1,024 the 0xFFF mask would repeat them. An even count also keeps the block size a multiple of 4.
constexpr std::uint32_t kRelocPerBlock = 1000;

// A PE32 image whose .reloc holds `blocks` blocks of 1,000 HIGHLOW entries.
ImageBuffer relocImageOf(std::uint32_t kRelocBlocks)
{
    {
        const std::uint32_t blockSize = 8 + 2 * kRelocPerBlock;
        // kRelocBlocks is the parameter here and hides the constant of the same name. A block
        // takes 8 + 2 * 1,000 = 2,008 bytes, so 200 blocks make a directory of 401,600 bytes.
        const std::uint32_t dirSize = kRelocBlocks * blockSize;
        PeBuilder b;
        // The section is 8 bytes longer than the directory it holds, so the last block ends before
        // the section does. Raw offset 0x400 must agree with where the data is written below.
        b.section(".reloc", 0x10000, dirSize + 8, 0x400, dirSize + 8);
        b.directory(5, 0x10000, dirSize);
        std::vector<std::uint8_t> data;
        data.reserve(dirSize);
        // Appends the low byte first, as PE files store numbers. A 32-bit field takes two calls,
        // low half and then high half.
        auto put16 = [&](std::uint32_t v) {
            data.push_back(static_cast<std::uint8_t>(v));
            data.push_back(static_cast<std::uint8_t>(v >> 8));
        };
        for (std::uint32_t blk = 0; blk < kRelocBlocks; ++blk) {
            // Each block covers the next page, from 0x1000 on. The page needs both halves from the
            // 16th block, where it reaches 0x10000.
            const std::uint32_t page = 0x1000 * (blk + 1);
            put16(page & 0xFFFF);
            put16(page >> 16);
            put16(blockSize & 0xFFFF);
            put16(blockSize >> 16);
            // The type, 3 for HIGHLOW, sits in the top four bits and the page offset in the lower
            // twelve: entry 999 is 0x3000 | 0xF9C = 0x3F9C.
            for (std::uint32_t i = 0; i < kRelocPerBlock; ++i)
                put16(0x3000 | ((i * 4) & 0xFFF));
        }
        b.bytes(0x400, data);
        ImageBuffer out;
        out.replace(b.build());
        return out;
    }
}

const ImageBuffer& relocImage()
{
    // Built on the first call and kept until the program ends, so the reference stays valid.
    // Callers fetch it before their timed loop, which keeps the construction out of the figures.
    static const ImageBuffer buf = relocImageOf(kRelocBlocks);
    return buf;
}

// A PE32 image with a 1 MiB certificate table behind its headers.
const ImageBuffer& certificateImage()
{
    static const ImageBuffer buf = [] {
        constexpr std::uint32_t kSize = 1u << 20;
        PeBuilder b;
        // Directory 4 is the one whose address is a file offset and not an RVA, so the table needs
        // no section to map it.
        b.directory(4, 0x400, kSize);
        std::vector<std::uint8_t> bytes = b.build();
        // The builder only writes the directory entry; the table's own bytes are added here, from
        // 0x400 to the end of the file.
        bytes.resize(0x400 + kSize);
        std::uint32_t x = 12345;
        for (std::uint32_t i = 0; i < kSize; ++i) {
            x = x * 1103515245u + 12345u;
            // Takes bits 16 to 23, because the low bits of such a generator repeat after short
            // periods. The fixed seed gives the same bytes in each run.
            bytes[0x400 + i] = static_cast<std::uint8_t>(x >> 16);
        }
        ImageBuffer out;
        out.replace(std::move(bytes));
        return out;
    }();
    return buf;
}

} // namespace

// The listing's whole text, as copying every line reads it: the walk, then
// each line appended in place. bytes_per_line: what the listing holds beyond
// the file's buffer.
static std::string relocText(const RelocListing& listing)
{
    std::string out;
    // An estimate per line that keeps the string from being regrown; too low a figure would cost
    // time, not correctness.
    out.reserve(listing.lines.size() * 58);
    for (std::size_t i = 0; i < listing.lines.size(); ++i) {
        listing.lines.appendLine(i, out);
        out += '\n';
    }
    return out;
}

static void BM_RelocListing_200k(benchmark::State& state)
{
    const ImageBuffer& mem = relocImage();
    NullSink sink;
    // The temporary string lives to the end of the full expression, so the pointer is still valid
    // when DoNotOptimize takes it. Both the building of the listing and the reading of its text
    // are timed.
    for (auto _ : state)
        benchmark::DoNotOptimize(relocText(buildRelocListing(mem, sink)).data());
    // Built once more after the loop, where it is not timed, because the loop's listings are gone
    // by then and the counters need one.
    const RelocListing listing = buildRelocListing(mem, sink);
    state.counters["lines"] = static_cast<double>(listing.lines.size());
    state.counters["bytes_per_line"] = static_cast<double>(listing.lines.bytesHeld()) / static_cast<double>(listing.lines.size());
}
BENCHMARK(BM_RelocListing_200k)->Unit(benchmark::kMillisecond);

// Doubling the entries: 100,000, 200,000 and 400,000.
static void BM_RelocListing_Series(benchmark::State& state)
{
    // The argument counts entries and is divided into blocks of 1,000, so 100,000 gives 100
    // blocks. An argument that is not a multiple of 1,000 would be rounded down.
    const ImageBuffer buf = relocImageOf(static_cast<std::uint32_t>(state.range(0)) / kRelocPerBlock);
    NullSink sink;
    for (auto _ : state)
        benchmark::DoNotOptimize(relocText(buildRelocListing(buf, sink)).data());
    const RelocListing listing = buildRelocListing(buf, sink);
    state.counters["lines"] = static_cast<double>(listing.lines.size());
    state.counters["bytes_per_line"] = static_cast<double>(listing.lines.bytesHeld()) / static_cast<double>(listing.lines.size());
}
BENCHMARK(BM_RelocListing_Series)->Arg(100000)->Arg(200000)->Arg(400000)->Unit(benchmark::kMillisecond);

static void BM_RelocListing_200k_Floor(benchmark::State& state)
{
    std::vector<std::uint32_t> addresses;
    addresses.reserve(kRelocBlocks * kRelocPerBlock);
    // Repeats the pages and offsets of relocImageOf, so that the floor formats the same addresses:
    // the last is 0xC8000 + 0xF9C = 0xC8F9C. A change to one has to be made in the other.
    for (std::uint32_t blk = 0; blk < kRelocBlocks; ++blk)
        for (std::uint32_t i = 0; i < kRelocPerBlock; ++i)
            addresses.push_back(0x1000 * (blk + 1) + ((i * 4) & 0xFFF));
    for (auto _ : state) {
        std::string out;
        out.reserve(addresses.size() * 60);
        for (std::size_t k = 0; k < addresses.size(); ++k) {
            // The heading goes before entries 0, 1,000, 2,000 and so on, the closing rule after
            // entries 999, 1,999 and so on.
            if (k % kRelocPerBlock == 0)
                out += "VirtualAddress:       SizeOfBlock:\n";
            out += formatHex(addresses[k], 8);
            out += "                 (3)    IMAGE_REL_BASED_HIGHLOW\n";
            if (k % kRelocPerBlock == kRelocPerBlock - 1)
                out += "--------------------------------------------------------\n";
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_RelocListing_200k_Floor)->Unit(benchmark::kMillisecond);

// The dump's whole text as the listing widget reads it: one line() per row.
static void BM_CertificateDump_1MiB(benchmark::State& state)
{
    const ImageBuffer& mem = certificateImage();
    NullSink sink;
    for (auto _ : state) {
        // Built anew in each iteration, so the time covers building the dump as well as reading
        // its rows.
        const CertificateDump dump = buildCertificateDump(mem, sink);
        std::string out;
        out.reserve(dump.size() * 76);
        for (std::size_t i = 0; i < dump.size(); ++i) {
            out += dump.line(i);
            out += '\n';
        }
        benchmark::DoNotOptimize(out.data());
    }
    const CertificateDump dump = buildCertificateDump(mem, sink);
    state.counters["bytes_per_line"] = static_cast<double>(dump.bytesHeld()) / static_cast<double>(dump.size());
}
BENCHMARK(BM_CertificateDump_1MiB)->Unit(benchmark::kMillisecond);

// The same, appending each line in place.
static void BM_CertificateDump_1MiB_InPlace(benchmark::State& state)
{
    const ImageBuffer& mem = certificateImage();
    NullSink sink;
    for (auto _ : state) {
        const CertificateDump dump = buildCertificateDump(mem, sink);
        std::string out;
        out.reserve(dump.size() * 76);
        for (std::size_t i = 0; i < dump.size(); ++i) {
            // The one step that differs from the benchmark above: the time between the two is what
            // fetching each row through line() adds.
            dump.appendLine(i, out);
            out += '\n';
        }
        benchmark::DoNotOptimize(out.data());
    }
    const CertificateDump dump = buildCertificateDump(mem, sink);
    state.counters["bytes_per_line"] = static_cast<double>(dump.bytesHeld()) / static_cast<double>(dump.size());
}
BENCHMARK(BM_CertificateDump_1MiB_InPlace)->Unit(benchmark::kMillisecond);

// An xxd-style loop over the pre-built bytes: digit table, offsets by formatHex.
// 1 MiB is a multiple of 16: no partial line.
static void BM_CertificateDump_1MiB_Floor(benchmark::State& state)
{
    const ByteView mem = certificateImage().view();
    // Taken out before the loop, past the 0x400 bytes of headers, so the floor pays only for
    // formatting: 65,536 rows of 16 bytes.
    const std::vector<std::uint8_t> table = mem.bytes(0x400, 1u << 20);
    for (auto _ : state) {
        const std::string out = vellumark::bench::hexDumpFloor(table);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_CertificateDump_1MiB_Floor)->Unit(benchmark::kMillisecond);
