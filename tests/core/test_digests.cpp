// The digests library: the four file digests in one pass, ssdeep and TLSH,
// and the digests of an image's parts (imphash, rich hash, Authenticode).

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "digests/FileDigests.h"
#include "digests/FuzzyHashes.h"
#include "digests/ImageDigests.h"
#include "digests/Tlsh.h"
#include "tests/support/FactsImages.h"
#include "tests/support/TestData.h"

using namespace vellumark;
using namespace vellumark::test;

namespace {

ByteView viewOf(const std::vector<std::uint8_t>& bytes) { return ByteView(bytes.data(), bytes.size()); }

// Bytes 0..63 from a 32-bit LCG (multiplier 1664525, increment 1013904223),
// the top bits of each step: varied enough for both similarity digests, and
// easy to reproduce outside this test, where the known answers came from.
std::vector<std::uint8_t> lcgBytes(std::size_t n, std::uint32_t seed)
{
    std::vector<std::uint8_t> out(n);
    std::uint32_t x = seed;
    for (auto& b : out) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>((x >> 24) & 0x3F);
    }
    return out;
}

std::string oneShot(const EVP_MD* md, const std::vector<std::uint8_t>& bytes)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), out, &len, md, nullptr), 1);
    std::string hex;
    static constexpr char kDigits[] = "0123456789abcdef";
    for (unsigned int i = 0; i < len; ++i) {
        hex.push_back(kDigits[out[i] >> 4]);
        hex.push_back(kDigits[out[i] & 0x0F]);
    }
    return hex;
}

struct KnownAnswer {
    const char* name;
    std::string input;
    const char* md5;
    const char* sha1;
    const char* sha256;
    const char* sha512;
};

TEST(FileDigests, KnownAnswers)
{
    const KnownAnswer cases[] = {
        {"empty", "", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
         "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
        {"abc", "abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
         "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
        // Several blocks, the last one short.
        {"a million 'a'", std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21",
         "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
         "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
         "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b"},
    };
    for (const KnownAnswer& c : cases) {
        SCOPED_TRACE(c.name);
        const ByteView view(reinterpret_cast<const std::uint8_t*>(c.input.data()), c.input.size());
        const auto all = fileDigests(view);
        ASSERT_TRUE(all);
        EXPECT_EQ(all->md5, c.md5);
        EXPECT_EQ(all->sha1, c.sha1);
        EXPECT_EQ(all->sha256, c.sha256);
        EXPECT_EQ(all->sha512, c.sha512);
        EXPECT_EQ(md5Hex(view), c.md5);
        EXPECT_EQ(md5Hex(std::string_view(c.input)), c.md5);
        EXPECT_EQ(sha256Hex(view), c.sha256);
        EXPECT_EQ(sha256Hex(std::string_view(c.input)), c.sha256);
    }
}

// Sizes around the 256 KiB block, and a few MiB that cross the progress steps.
TEST(FileDigests, OnePassEqualsSeparateDigests)
{
    const std::vector<std::uint8_t> bytes = lcgBytes((3u << 20) + 17, 7);
    const std::pair<const char*, std::size_t> sizes[] = {
        {"one byte short of a block", (256u << 10) - 1},
        {"one block", 256u << 10},
        {"one byte past a block", (256u << 10) + 1},
        {"3 MiB and 17 bytes", bytes.size()},
    };
    for (const auto& [name, size] : sizes) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        const auto all = fileDigests(viewOf(part));
        ASSERT_TRUE(all);
        EXPECT_EQ(all->md5, oneShot(EVP_md5(), part));
        EXPECT_EQ(all->sha1, oneShot(EVP_sha1(), part));
        EXPECT_EQ(all->sha256, oneShot(EVP_sha256(), part));
        EXPECT_EQ(all->sha512, oneShot(EVP_sha512(), part));
    }
}

// Progress runs from 0 to the total without going back, and a false return
// stops every digest with no result, whichever call returns it.
TEST(Digests, ProgressReachesTheTotalAndStops)
{
    const std::vector<std::uint8_t> bytes = lcgBytes((9u << 20) + 5, 3);
    using Run = std::function<bool(ByteView, const DigestProgress&)>;
    const std::pair<const char*, Run> runs[] = {
        {"file digests", [](ByteView v, const DigestProgress& p) { return fileDigests(v, p).has_value(); }},
        {"ssdeep", [](ByteView v, const DigestProgress& p) { return ssdeepDigest(v, p).has_value(); }},
        {"TLSH", [](ByteView v, const DigestProgress& p) { return tlshDigest(v, p).has_value(); }},
    };
    for (const auto& [name, run] : runs) {
        SCOPED_TRACE(name);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
        ASSERT_TRUE(run(viewOf(bytes), [&](std::uint64_t done, std::uint64_t total) {
            calls.emplace_back(done, total);
            return true;
        }));
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls.front().first, 0u);
        EXPECT_EQ(calls.back().first, bytes.size());
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].second, bytes.size());
            if (i > 0) {
                EXPECT_GT(calls[i].first, calls[i - 1].first);
            }
        }
        for (std::size_t stopAt : {std::size_t{0}, std::size_t{1}, calls.size() - 1}) {
            std::size_t seen = 0;
            EXPECT_FALSE(run(viewOf(bytes), [&](std::uint64_t, std::uint64_t) { return seen++ != stopAt; }))
                << "stopped at call " << stopAt;
            EXPECT_EQ(seen, stopAt + 1) << "called again after a stop";
        }
    }
}

struct FuzzyCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::optional<std::string> ssdeep;
    std::optional<std::string> tlsh;
};

// The ssdeep answers are the output of the ssdeep 2.14.1 command on the same
// bytes. The TLSH answers are libtlsh 3.4.4's digest (Debian's build, 128
// buckets and a one-byte checksum) with "T1" before it; the npm port tlsh
// 1.0.8 gives the same for the two LCG buffers.
TEST(FuzzyDigests, KnownAnswers)
{
    const std::vector<std::uint8_t> boundary = lcgBytes(190336, 3);
    const FuzzyCase cases[] = {
        {"64 KiB of LCG bytes", lcgBytes(65536, 1),
         "1536:r+kpHs1t2MrZTpz6mkybZMkk5cb2B9XwkBg6w3S4oGIJU:r+d1tlF4mJiB9Xx+jS4Bb",
         "T17E5302B13BA07C6E50E2749990EB1890FE7F2F4A36531E4A919C44D1D2E71107EAA2E2"},
        // Past the 4 MiB step at which both are fed.
        {"5 MiB and 7 bytes of LCG bytes", lcgBytes((5u << 20) + 7, 2),
         "98304:YXEWOSeJxkvf4r9GL+AvVTtiyNXGmScmYZaFaW7pgu7cgoooU2qYZsjdp4s:uEWOSeJxYfM9GL+mRxhRSfsa7mu7Zhoy",
         "T1BC3633D73A2846FE30B3290ECE455616A4DD8E673DA8C889FD87DB99D2761C2C1F6304"},
        // 190335 bytes is the longest input of length code 64 (second byte
        // "04"); one byte more gives code 65. The npm port draws this line one
        // byte later, libtlsh and our table here.
        {"last length of a length code", std::vector<std::uint8_t>(boundary.begin(), boundary.end() - 1), std::nullopt,
         "T1F70422D3BEEF5B1903F9B0BB6847B55CC863611ED46F0345A052D98F966A8B72F03841"},
        {"first length of the next code", boundary, std::nullopt,
         "T1231422D3BEEF5B1903F9B0BB6847B55CC863611ED46F0345A052D98F966A8B72F03841"},
        {"empty", {}, "3::", std::nullopt},
        {"49 bytes: too short for TLSH", lcgBytes(49, 1), std::nullopt, std::nullopt},
        {"one byte value: too few buckets for TLSH", std::vector<std::uint8_t>(4096, 0x41), std::nullopt,
         std::nullopt},
    };
    for (const FuzzyCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ssdeep) {
            EXPECT_EQ(ssdeepDigest(viewOf(c.bytes)), c.ssdeep);
        }
        EXPECT_EQ(tlshDigest(viewOf(c.bytes)), c.tlsh);
    }
}

// The window of five bytes and the checksum carry over from one block to
// the next, whatever the blocks' sizes.
TEST(FuzzyDigests, TlshFedInPiecesEqualsOneBlock)
{
    const std::vector<std::uint8_t> bytes = lcgBytes(65536, 1);
    const std::pair<const char*, std::vector<std::size_t>> splits[] = {
        {"1, 2, 3 ... bytes", {1, 2, 3, 4, 5, 6, 7}},
        {"single bytes first", {1, 1, 1, 1, 1}},
        {"4 KiB", {4096}},
    };
    for (const auto& [name, sizes] : splits) {
        SCOPED_TRACE(name);
        TlshDigest tlsh;
        std::size_t at = 0;
        for (std::size_t k = 0; at < bytes.size(); ++k) {
            const std::size_t n = std::min(sizes[k % sizes.size()], bytes.size() - at);
            tlsh.update(std::span(bytes).subspan(at, n));
            at += n;
        }
        EXPECT_EQ(tlsh.finish(), "T17E5302B13BA07C6E50E2749990EB1890FE7F2F4A36531E4A919C44D1D2E71107EAA2E2");
    }
}

struct ImageCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* imphash;
    const char* richHash;
};

// Expected values from pefile 2023.2.7: get_imphash() and
// get_rich_header_hash() on the same files.
TEST(ImageDigests, ImphashAndRichHashMatchPefile)
{
    const ImageCase cases[] = {
        {"hello64.exe", readTestData("hello64.exe"), "e5bc70013fd5125e64cd1eea84c0c68c", ""},
        {"delay32.exe", readTestData("delay32.exe"), "086f1204b22b76ec135f3747f6fd73bc", ""},
        {"Rich header at 0x80, no imports", richImage(0x100, 0x80, 0xD0EEC642).build(), "",
         "00567fee23e93f3d4ce71fb10357116a"},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        EXPECT_EQ(imphash(viewOf(c.bytes)), c.imphash);
        EXPECT_EQ(richHash(viewOf(c.bytes)), c.richHash);
    }
}

struct AuthenticodeCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::optional<std::pair<std::string, std::string>> sha1AndSha256;
};

// Expected values: Python's hashlib over the file less CheckSum and the
// security entry (offsets from pefile), up to the certificate table.
TEST(ImageDigests, AuthenticodeDigests)
{
    const std::pair<std::string, std::string> hello64 = {
        "3bd0dafc5ade2d3b407e8b89c283e2d503c0377f", "ca0c0da47ddacc3faa342be9a1b82eaadeb6d2afde6b8166e07632fd1cf1ed86"};
    const AuthenticodeCase cases[] = {
        {"hello64.exe", readTestData("hello64.exe"), hello64},
        // Signing adds the table and fills the two left-out fields: same digest.
        {"hello64_signed.exe", readTestData("hello64_signed.exe"), hello64},
        {"hello32.exe", readTestData("hello32.exe"),
         std::pair<std::string, std::string>{"8c7da52b24f389037a6164119c7be91f95e875d3",
                                             "b71cb12693f380da235eafb259f6445a63f9fef68819a89c802c287ef729f762"}},
        {"no PE layout", lcgBytes(4096, 5), std::nullopt},
    };
    for (const AuthenticodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto digests = authenticodeDigests(viewOf(c.bytes));
        ASSERT_EQ(digests.has_value(), c.sha1AndSha256.has_value());
        if (digests) {
            EXPECT_EQ(digests->sha1, c.sha1AndSha256->first);
            EXPECT_EQ(digests->sha256, c.sha1AndSha256->second);
        }
    }
}

} // namespace
