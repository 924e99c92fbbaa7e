/*
 * Works out which bytes of a PE file an Authenticode digest covers, and hashes byte ranges with
 * several algorithms in a single pass through OpenSSL. The ranges leave out the CheckSum field and
 * the security directory entry, because signing a file changes both. Hashing goes chunk by chunk
 * and asks the progress callback in between, so a caller can stop it.
 */
#include "signature/AuthenticodeDigest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstddef>
#include <memory>

#include "core/image/DataDirectory.h"
#include "core/image/PeStructs.h"

namespace vellumark {

namespace {

// Distances of CheckSum and of the security entry from the optional header's start.
constexpr std::uint64_t kCheckSumAt = offsetof(IMAGE_OPTIONAL_HEADER32, CheckSum);
// One constant serves both header layouts. The security entry needs two, since the four stack and
// heap sizes before the directories are 8 bytes each in the 64-bit header instead of 4.
static_assert(kCheckSumAt == offsetof(IMAGE_OPTIONAL_HEADER64, CheckSum));
constexpr std::uint64_t kSecurityEntry32At =
    offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory) + kSecurityDirectory * sizeof(IMAGE_DATA_DIRECTORY);
constexpr std::uint64_t kSecurityEntry64At =
    offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory) + kSecurityDirectory * sizeof(IMAGE_DATA_DIRECTORY);

// Our choice: progress is reported, and a stop honoured, every 4 MiB: small
// enough for a smooth bar, large enough that the digest runs at its speed.
constexpr std::uint64_t kChunk = 4u << 20;

struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct MdFree {
    void operator()(EVP_MD* m) const { EVP_MD_free(m); }
};

} // namespace

// Gives up to three ranges in file order, each end exclusive, or none for an unknown platform or
// when no NT headers are found. With a 32-bit optional header at 0x98 they are 0 to 0xD8, 0xDC to
// 0x118, and 0x120 to hashEnd.
std::vector<ByteRange> authenticodeRanges(ByteView mem, Platform platform, std::uint64_t hashEnd)
{
    const auto nt = ntHeadersOffset(mem);
    if (platform == Platform::Unknown || !nt)
        return {};
    hashEnd = std::min(hashEnd, mem.size());
    const std::uint64_t optional = *nt + kOptionalHeaderAt;
    const std::uint64_t checkSum = optional + kCheckSumAt;
    const std::uint64_t security = optional + (platform == Platform::X64 ? kSecurityEntry64At : kSecurityEntry32At);
    std::vector<ByteRange> out;
    // Clips each range to hashEnd and drops what becomes empty, so an end that falls inside the
    // headers is handled too.
    auto add = [&](std::uint64_t b, std::uint64_t e) {
        e = std::min(e, hashEnd);
        if (b < e)
            out.push_back({b, e});
    };
    add(0, checkSum);
    add(checkSum + 4, security);
    add(security + 8, hashEnd);
    return out;
}

// The result has one entry per algorithm, in the order given; an algorithm that OpenSSL cannot
// supply or start gets an empty digest in its place. A stop, or a range outside `mem`, returns an
// empty list instead, without partial digests.
std::vector<std::vector<std::uint8_t>> digestRanges(ByteView mem, const std::vector<ByteRange>& ranges,
                                                    const std::vector<std::string>& algorithms,
                                                    const DigestProgress& progress)
{
    std::vector<std::unique_ptr<EVP_MD, MdFree>> mds;
    std::vector<std::unique_ptr<EVP_MD_CTX, MdCtxFree>> ctxs;
    for (const std::string& name : algorithms) {
        mds.emplace_back(EVP_MD_fetch(nullptr, name.c_str(), nullptr));
        ctxs.emplace_back(mds.back() ? EVP_MD_CTX_new() : nullptr);
        if (ctxs.back() && EVP_DigestInit_ex(ctxs.back().get(), mds.back().get(), nullptr) != 1)
            ctxs.back().reset();
    }
    std::uint64_t total = 0;
    // Each range must have begin <= end, or this unsigned subtraction wraps.
    for (const ByteRange& r : ranges)
        total += r.end - r.begin;
    std::uint64_t done = 0;
    if (progress && !progress(0, total))
        return {};
    for (const ByteRange& r : ranges) {
        for (std::uint64_t at = r.begin; at < r.end;) {
            // The last chunk of a range may be shorter: 10 MiB is read as 4, 4 and 2.
            const std::uint64_t n = std::min(kChunk, r.end - at);
            const auto bytes = mem.span(at, n);
            if (!bytes)
                return {};
            // Every algorithm takes the same chunk before the next is read, so the ranges are
            // walked once however many digests are asked for.
            for (auto& ctx : ctxs) {
                if (ctx)
                    EVP_DigestUpdate(ctx.get(), bytes->data(), bytes->size());
            }
            at += n;
            done += n;
            if (progress && !progress(done, total))
                return {};
        }
    }
    std::vector<std::vector<std::uint8_t>> out;
    for (auto& ctx : ctxs) {
        std::vector<std::uint8_t> digest;
        if (ctx) {
            unsigned char md[EVP_MAX_MD_SIZE];
            unsigned int len = 0;
            if (EVP_DigestFinal_ex(ctx.get(), md, &len) == 1)
                digest.assign(md, md + len);
        }
        out.push_back(std::move(digest));
    }
    return out;
}

} // namespace vellumark
