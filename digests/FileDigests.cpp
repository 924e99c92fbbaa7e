/*
 * Computes OpenSSL digests and renders them as lower-case hex. The four-digest path sets up one
 * context per algorithm, feeds every block to all of them, then finalises them in the same order,
 * so the bytes are walked once. The single-digest functions go through a one-shot helper instead.
 * Failure is an empty optional on the first path and an empty string on the second.
 */
#include "digests/FileDigests.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>

namespace vellumark {

namespace {

// Our choice: 256 KiB blocks stay in L2 while the four digests read them in
// turn, so the bytes come from memory once; a smaller block only adds calls.
constexpr std::uint64_t kBlock = 256u << 10;
// Our choice: progress every 4 MiB, as the signature check does.
constexpr std::uint64_t kProgressEvery = 4u << 20;

struct MdCtxFree {
    // Owning the contexts through this deleter lets every early return below release those already
    // created.
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

std::string lowerHex(const unsigned char* bytes, unsigned int n)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * std::size_t{n});
    for (unsigned int i = 0; i < n; ++i) {
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return out;
}

std::string oneDigest(const EVP_MD* md, const void* data, std::size_t size)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data, size, out, &len, md, nullptr) != 1)
        return {};
    return lowerHex(out, len);
}

std::string oneDigest(const EVP_MD* md, ByteView bytes)
{
    // The whole view is in the buffer by construction; span() checks it once more.
    const auto all = bytes.span(0, bytes.size());
    if (!all)
        return {};
    return oneDigest(md, all->data(), all->size());
}

} // namespace

std::optional<FileDigests> fileDigests(ByteView bytes, const DigestProgress& progress)
{
    const std::array<const EVP_MD*, 4> mds = {EVP_md5(), EVP_sha1(), EVP_sha256(), EVP_sha512()};
    std::array<MdCtx, 4> ctxs;
    for (std::size_t i = 0; i < mds.size(); ++i) {
        ctxs[i].reset(EVP_MD_CTX_new());
        // Each context must be bound to its algorithm before the first update; a failure in one
        // gives up all four, so a caller never gets a partly filled result.
        if (!ctxs[i] || EVP_DigestInit_ex(ctxs[i].get(), mds[i], nullptr) != 1)
            return std::nullopt;
    }
    const std::uint64_t total = bytes.size();
    // An empty view still gets this call, then skips the loop and yields the digests of zero
    // bytes.
    if (progress && !progress(0, total))
        return std::nullopt;
    std::uint64_t nextReport = kProgressEvery;
    for (std::uint64_t at = 0; at < total;) {
        // The last block may be shorter: 600 KiB is read as 256, 256 and 88 KiB.
        const std::uint64_t n = std::min(kBlock, total - at);
        const auto block = bytes.span(at, n);
        if (!block)
            return std::nullopt;
        for (auto& ctx : ctxs) {
            if (EVP_DigestUpdate(ctx.get(), block->data(), block->size()) != 1)
                return std::nullopt;
        }
        at += n;
        // The test against total makes the end reported even when it falls short of the next step:
        // 5 MiB gives calls at 0, 4 and 5 MiB.
        if (progress && (at >= nextReport || at == total)) {
            nextReport = at + kProgressEvery;
            if (!progress(at, total))
                return std::nullopt;
        }
    }
    std::array<std::string, 4> hex;
    for (std::size_t i = 0; i < ctxs.size(); ++i) {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        if (EVP_DigestFinal_ex(ctxs[i].get(), out, &len) != 1)
            return std::nullopt;
        hex[i] = lowerHex(out, len);
    }
    // The positions follow mds, which must therefore keep the order of the fields in FileDigests.
    return FileDigests{std::move(hex[0]), std::move(hex[1]), std::move(hex[2]), std::move(hex[3])};
}

std::string md5Hex(ByteView bytes) { return oneDigest(EVP_md5(), bytes); }
std::string md5Hex(std::string_view text) { return oneDigest(EVP_md5(), text.data(), text.size()); }
std::string sha256Hex(ByteView bytes) { return oneDigest(EVP_sha256(), bytes); }
std::string sha256Hex(std::string_view text) { return oneDigest(EVP_sha256(), text.data(), text.size()); }

} // namespace vellumark
