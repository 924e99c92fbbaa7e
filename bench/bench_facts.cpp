// The file-facts window over 300 MiB: everything it computes on its two
// threads (four digests, checksum, TLSH; regions, graph, region MD5s,
// Authenticode, ssdeep) beside the sum of six separate floors (four OpenSSL
// one-shot digests, ssdeep, TLSH), timed alternately in one loop; the goal is
// 0.75 of the floors by using both cores. Then the entropy of every region
// and the graph's windows beside one byte histogram of the file.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <QApplication>
#include <QLineEdit>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "core/text/MessageSink.h"
#include "core/analysis/Entropy.h"
#include "core/analysis/FileRegions.h"
#include "core/analysis/Overlay.h"
#include "core/image/ImageLayout.h"
#include "digests/FuzzyHashes.h"
#include "tests/support/PeBuilder.h"
#include "views/facts/Unit_frm_FILEINFO.h"

using namespace vellumark;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t k300MiB = 300u << 20;

// A PE32 image of 300 MiB: five sections over pseudo-random bytes (with a
// run of zeros in one, as real files have) and 8 MiB of overlay.
const std::vector<std::uint8_t>& image300()
{
    static std::vector<std::uint8_t> bytes;
    if (!bytes.empty())
        return bytes;
    test::PeBuilder b;
    const std::uint32_t raw = 0x400;
    const std::uint32_t body = k300MiB - raw - (8u << 20);
    const std::uint32_t part = body / 5 / 0x200 * 0x200;
    const char* const names[] = {".text", ".rdata", ".data", ".rsrc", ".reloc"};
    for (std::uint32_t i = 0; i < 5; ++i)
        b.section(names[i], 0x1000 + i * part, part, raw + i * part, part, i == 0 ? 0x60000020u : 0x40000040u);
    bytes = b.build();
    bytes.resize(k300MiB);
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (std::size_t i = raw; i < bytes.size(); ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        bytes[i] = static_cast<std::uint8_t>(x >> 56);
    }
    std::memset(bytes.data() + raw + 2 * part, 0, part / 4);
    return bytes;
}

// The six floors, each a separate pass over the bytes.
void sixFloors(ByteView mem)
{
    const auto all = mem.span(0, mem.size()).value();
    for (const EVP_MD* md : {EVP_md5(), EVP_sha1(), EVP_sha256(), EVP_sha512()}) {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        EVP_Digest(all.data(), all.size(), out, &len, md, nullptr);
        benchmark::DoNotOptimize(out);
    }
    benchmark::DoNotOptimize(ssdeepDigest(mem));
    benchmark::DoNotOptimize(tlshDigest(mem));
}

// Two times of the window: until the six digests the floors compute are
// shown (the values appear as they are ready), and until everything is.
void BM_FileInfo_WindowOverSixFloors(benchmark::State& state)
{
    ImageBuffer mem;
    mem.replace(image300());
    NullSink sink;
    double six = 0, all = 0, floors = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto* w = new Tfrm_FILEINFO(mem, sink);
        w->show();
        const auto shown = [w] {
            for (const QLineEdit* e : {w->Edit_MD5, w->Edit_SHA1, w->Edit_SHA256, w->Edit_SHA512, w->Edit_Ssdeep,
                                       w->Edit_Tlsh})
                if (e->text().isEmpty())
                    return false;
            return true;
        };
        while (!shown() && !w->finished()) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const auto t1 = Clock::now();
        w->waitUntilFinished();
        const auto t2 = Clock::now();
        if (!w->finished() || !shown())
            state.SkipWithError("the window did not finish");
        delete w;
        const auto t3 = Clock::now();
        sixFloors(mem.view());
        const auto t4 = Clock::now();
        six += std::chrono::duration<double>(t1 - t0).count();
        all += std::chrono::duration<double>(t2 - t0).count();
        floors += std::chrono::duration<double>(t4 - t3).count();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["six_shown_s"] = six / n;
    state.counters["all_shown_s"] = all / n;
    state.counters["six_floors_s"] = floors / n;
    state.counters["ratio_six"] = six / floors;
    state.counters["ratio_all"] = all / floors;
}
BENCHMARK(BM_FileInfo_WindowOverSixFloors)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor of the entropy figures: one histogram of every byte, counted in
// four interleaved lanes (the fastest plain loop here), then summed.
std::array<std::uint64_t, 256> histogram(std::span<const std::uint8_t> bytes)
{
    std::array<std::array<std::uint32_t, 256>, 4> lanes{};
    std::size_t i = 0;
    for (; i + 4 <= bytes.size(); i += 4) {
        ++lanes[0][bytes[i]];
        ++lanes[1][bytes[i + 1]];
        ++lanes[2][bytes[i + 2]];
        ++lanes[3][bytes[i + 3]];
    }
    for (; i < bytes.size(); ++i)
        ++lanes[0][bytes[i]];
    std::array<std::uint64_t, 256> h{};
    for (std::size_t v = 0; v < 256; ++v)
        h[v] = std::uint64_t{lanes[0][v]} + lanes[1][v] + lanes[2][v] + lanes[3][v];
    return h;
}

void BM_FileInfo_EntropyOverHistogramFloor(benchmark::State& state)
{
    const auto& bytes = image300();
    const ByteView view(bytes.data(), bytes.size());
    const LoaderImage image(view, Platform::X86);
    const std::vector<FileRegion> regions = fileRegions(image, overlayFacts(image));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    for (const FileRegion& r : regions)
        ranges.emplace_back(r.offset, r.size);
    double map = 0, floor = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(entropyMap(view, ranges, 512));
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(histogram(view.span(0, view.size()).value()));
        const auto t2 = Clock::now();
        map += std::chrono::duration<double>(t1 - t0).count();
        floor += std::chrono::duration<double>(t2 - t1).count();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["regions"] = static_cast<double>(ranges.size());
    state.counters["map_s"] = map / n;
    state.counters["histogram_s"] = floor / n;
    state.counters["ratio"] = map / floor;
}
BENCHMARK(BM_FileInfo_EntropyOverHistogramFloor)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
