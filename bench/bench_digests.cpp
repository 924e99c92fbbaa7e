// The file digests of 300 MiB: MD5, SHA-1, SHA-256 and SHA-512 in one pass
// beside their floor, four separate OpenSSL one-shot digests over the same
// bytes, which read them four times; the ratio is the figure to watch (one
// pass should cost no more than 1.1 times the four). Then ssdeep and TLSH.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "digests/FileDigests.h"
#include "digests/FuzzyHashes.h"

using namespace vellumark;

namespace {

// Pseudo-random bytes (xorshift64), so that no digest meets an easy input.
const std::vector<std::uint8_t>& bytesOf(std::size_t n)
{
    static std::vector<std::uint8_t> bytes;
    if (bytes.size() < n) {
        bytes.resize(n);
        std::uint64_t x = 0x9E3779B97F4A7C15ull;
        for (auto& b : bytes) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            b = static_cast<std::uint8_t>(x >> 56);
        }
    }
    return bytes;
}

constexpr std::size_t k300MiB = 300u << 20;

void fourOneShots(const std::vector<std::uint8_t>& bytes, std::size_t n)
{
    for (const EVP_MD* md : {EVP_md5(), EVP_sha1(), EVP_sha256(), EVP_sha512()}) {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        EVP_Digest(bytes.data(), n, out, &len, md, nullptr);
        benchmark::DoNotOptimize(out);
    }
}

void BM_FileDigests_OnePass(benchmark::State& state)
{
    const auto& bytes = bytesOf(k300MiB);
    for (auto _ : state)
        benchmark::DoNotOptimize(fileDigests(ByteView(bytes.data(), k300MiB)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * k300MiB));
}
BENCHMARK(BM_FileDigests_OnePass)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FileDigests_FourOneShotsFloor(benchmark::State& state)
{
    const auto& bytes = bytesOf(k300MiB);
    for (auto _ : state)
        fourOneShots(bytes, k300MiB);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * k300MiB));
}
BENCHMARK(BM_FileDigests_FourOneShotsFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

// Both in the same iteration, alternating, so that the ratio sees the same
// machine load: one pass over the sum of the four one-shots.
void BM_FileDigests_OnePassOverFloor(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const auto& bytes = bytesOf(k300MiB);
    double onePass = 0, floor = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(fileDigests(ByteView(bytes.data(), k300MiB)));
        const auto t1 = Clock::now();
        fourOneShots(bytes, k300MiB);
        const auto t2 = Clock::now();
        onePass += std::chrono::duration<double>(t1 - t0).count();
        floor += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["one_pass_s"] = onePass / static_cast<double>(state.iterations());
    state.counters["four_one_shots_s"] = floor / static_cast<double>(state.iterations());
    state.counters["ratio"] = onePass / floor;
}
BENCHMARK(BM_FileDigests_OnePassOverFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Ssdeep(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0)) << 20;
    const auto& bytes = bytesOf(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(ssdeepDigest(ByteView(bytes.data(), n)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_Ssdeep)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Tlsh(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0)) << 20;
    const auto& bytes = bytesOf(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(tlshDigest(ByteView(bytes.data(), n)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_Tlsh)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
