// The Authenticode digest of a 300 MiB signed file, and the whole signature
// check over it, beside their floor: one OpenSSL SHA-256 call over the same
// number of contiguous bytes. Compare the two, not absolute times.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include "core/image/DataDirectory.h"
#include "signature/AuthenticodeDigest.h"
#include "signature/SignatureCheck.h"
#include "tests/support/HostileImages.h"

using namespace vellumark;

namespace {

const ImageBuffer& signed300MiB()
{
    static const ImageBuffer buf = [] {
        ImageBuffer b;
        b.replace(test::signedImageOf(300u << 20));
        return b;
    }();
    return buf;
}

std::uint64_t hashedBytes(const std::vector<ByteRange>& ranges)
{
    std::uint64_t n = 0;
    for (const ByteRange& r : ranges)
        n += r.end - r.begin;
    return n;
}

std::vector<ByteRange> rangesOf(const ImageBuffer& buf)
{
    const ByteView mem = buf.view();
    const Platform p = platformOf(mem);
    const auto table = dataDirectoryEntry(mem, p, kSecurityDirectory).VirtualAddress.value_or(0);
    return authenticodeRanges(mem, p, table ? table : mem.size());
}

void BM_AuthenticodeDigest300MiB(benchmark::State& state)
{
    const ImageBuffer& buf = signed300MiB();
    for (auto _ : state) {
        const auto ranges = rangesOf(buf);
        const auto d = digestRanges(buf.view(), ranges, {"SHA256"});
        benchmark::DoNotOptimize(d.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(hashedBytes(rangesOf(buf))));
}
BENCHMARK(BM_AuthenticodeDigest300MiB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The window's whole work: the table, the PKCS#7 checks and the digest.
void BM_SignatureCheck300MiB(benchmark::State& state)
{
    const ImageBuffer& buf = signed300MiB();
    for (auto _ : state) {
        const SignatureReport r = checkSignatures(buf.view());
        benchmark::DoNotOptimize(r.entries.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(hashedBytes(rangesOf(buf))));
}
BENCHMARK(BM_SignatureCheck300MiB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The floor: one digest call over as many contiguous bytes.
void BM_DigestFloor300MiB(benchmark::State& state)
{
    const ImageBuffer& buf = signed300MiB();
    const std::uint64_t n = hashedBytes(rangesOf(buf));
    const auto bytes = buf.view().span(0, n);
    for (auto _ : state) {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        EVP_Digest(bytes->data(), bytes->size(), md, &len, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(md);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_DigestFloor300MiB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
