// The certificate table walk, the Authenticode digest's ranges, and the
// signature checks over the signed samples and damaged copies of them.
// Digests, serials and times are those `osslsigncode verify` prints for the
// same files.
#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "signature/AuthenticodeDigest.h"
#include "signature/CertificateTable.h"
#include "signature/SignatureCheck.h"
#include "tests/support/ListingLines.h"
#include "tests/support/PeBuilder.h"
#include "tests/support/TestData.h"

using namespace vellumark;
using namespace vellumark::test;

namespace {

using Bytes = std::vector<std::uint8_t>;

// hello64_signed.exe: PE32+, e_lfanew 0x80, the table at 0x3C00, 0x5F0 bytes
// long, one entry whose DER is 0x5E5 bytes.
constexpr std::uint32_t kTable = 0x3C00;
// 8 header bytes + 0x5E5 of DER = 0x5ED, rounded up to a multiple of 8, which leaves three bytes
// of padding.
constexpr std::uint32_t kTableSize = 0x5F0;
// e_lfanew, then 24 bytes of PE signature and file header, 112 bytes of PE32+ optional header and
// four 8-byte directories: 0x128. The entry's first field is a file offset despite its name,
// VirtualAddress; Size follows 4 bytes later.
constexpr std::uint32_t kSecurityEntry = 0x80 + 24 + 112 + 4 * 8;

// Both helpers overwrite bytes in place and never grow the vector, so the whole field must already
// lie inside it. Values go in with the host's byte order, which has to be little-endian to match
// PE.
void put16(Bytes& b, std::size_t at, std::uint16_t v) { std::memcpy(b.data() + at, &v, 2); }
void put32(Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Runs the whole check and returns the listing's text, which owns its strings and so outlives the
// local buffer.
std::vector<std::string> linesFor(const Bytes& bytes)
{
    ImageBuffer buf;
    buf.replace(bytes);
    return linesOf(signatureLines(checkSignatures(buf.view())));
}

// Each of `want` appears as a whole line, in this order.
void expectInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& want)
{
    // Each search starts behind the previous hit, so a line wanted twice must occur twice. Other
    // lines may stand in between. The ASSERT leaves only this helper; the calling test goes on.
    auto at = lines.begin();
    for (const std::string& w : want) {
        const auto found = std::find(at, lines.end(), w);
        ASSERT_NE(found, lines.end()) << "missing, or out of order: " << w;
        at = found + 1;
    }
}

bool hasLineStarting(const std::vector<std::string>& lines, const std::string& prefix)
{
    // With a start position of 0, rfind can match only at the beginning of the line.
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

const std::vector<std::string> kTestSigner = {
    "签名者主题：/CN=Vellumark test signer",
    "签名者颁发者：/CN=Vellumark test signer",
    "签名者序列号：6D7EED3182B4FFFA51B290C94F1943BD2E61B2BC",
    "签名者有效期自：2026-12-14 09:21:27 UTC",
    "签名者有效期至：2036-12-11 09:21:27 UTC",
};

// `a` is taken by value, so the operands keep their contents and the grown copy is returned.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(AuthenticodeRanges, SkipCheckSumAndSecurityEntryUpToTheTable)
{
    // With e_lfanew at 0x80, CheckSum covers 0xD8 to 0xDC. The 8-byte security entry covers 0x118
    // to 0x120 in PE32 and 0x128 to 0x130 in PE32+, whose optional header is 16 bytes longer
    // before the directories.
    const Bytes pe32 = PeBuilder(PeBuilder::Kind::PE32, 0x80).resize(0x1000).build();
    const Bytes pe64 = PeBuilder(PeBuilder::Kind::PE32Plus, 0x80).resize(0x1000).build();
    struct Case {
        const char* name;
        const Bytes& image;
        // Where hashing should end. A value past the file is cut to its size, and one that falls
        // inside a skipped field ends the list before that field: 0xDA leaves just {0, 0xD8}.
        std::uint64_t hashEnd;
        std::vector<ByteRange> want;
    };
    // CheckSum at lfanew + 24 + 64; the security entry at lfanew + 24 + 128 (PE32) or + 144 (PE32+).
    const Case cases[] = {
        {"PE32", pe32, 0x800, {{0, 0xD8}, {0xDC, 0x118}, {0x120, 0x800}}},
        {"PE32+", pe64, 0x800, {{0, 0xD8}, {0xDC, 0x128}, {0x130, 0x800}}},
        {"no table: the whole file", pe64, 0x1000, {{0, 0xD8}, {0xDC, 0x128}, {0x130, 0x1000}}},
        {"table past the file's end", pe64, 0x5000, {{0, 0xD8}, {0xDC, 0x128}, {0x130, 0x1000}}},
        {"table inside CheckSum", pe64, 0xDA, {{0, 0xD8}}},
        {"table between CheckSum and the entry", pe64, 0x100, {{0, 0xD8}, {0xDC, 0x100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuffer buf;
        buf.replace(c.image);
        EXPECT_EQ(authenticodeRanges(buf.view(), platformOf(buf.view()), c.hashEnd), c.want);
    }
    ImageBuffer buf;
    buf.replace(pe32);
    // Without a known layout the skipped fields cannot be located, so no range is given, not even
    // the whole file.
    EXPECT_TRUE(authenticodeRanges(buf.view(), Platform::Unknown, 0x800).empty());
}

TEST(AuthenticodeDigest, OnePassGivesEveryAlgorithmAndStops)
{
    ImageBuffer buf;
    // Only "abc" is inside the range, so the expected values are the published digests of that
    // string; the "x" and "d" behind it must not count.
    buf.replace(Bytes{'a', 'b', 'c', 'x', 'd'});
    const std::vector<ByteRange> ranges = {{0, 3}};
    // Results keep the order of the names. An unknown algorithm leaves an empty digest in its
    // slot, so positions still match the request.
    const auto d = digestRanges(buf.view(), ranges, {"SHA1", "SHA256", "NOSUCH"});
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(hexBytes(d[0]), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    EXPECT_EQ(hexBytes(d[1]), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    EXPECT_TRUE(d[2].empty());
    // Split runs hash as their concatenation: "ab" + "c" skipping nothing, "x" left out.
    EXPECT_EQ(hexBytes(digestRanges(buf.view(), {{0, 2}, {2, 3}}, {"SHA1"})[0]),
              "A9993E364706816ABA3E25717850C26C9CD0D89D");
    // A progress callback that returns false drops the whole result; no partial digest comes back.
    EXPECT_TRUE(digestRanges(buf.view(), ranges, {"SHA1"}, [](std::uint64_t, std::uint64_t) { return false; }).empty());
    EXPECT_TRUE(digestRanges(buf.view(), {{3, 9}}, {"SHA1"}).empty()) << "a range past the buffer is not read";
}

TEST(CertificateTable, WalkBoundsEveryEntry)
{
    const Bytes signedFile = readTestData("hello64_signed.exe");
    // Ties the constants to the sample: the table is the last thing in the file, which ends at
    // 0x3C00 + 0x5F0 = 0x41F0. The cases below count on this when they cut or extend the file.
    ASSERT_EQ(signedFile.size(), kTable + kTableSize);
    struct Case {
        const char* name;
        std::function<void(Bytes&)> change;
        std::size_t entries;
        bool truncated;
        std::vector<std::string> problems;
    };
    // Content sizes in the messages exclude the 8-byte header. An oversized dwLength leaves 0x5F0
    // - 8 = 1512 bytes, and a table cut to 0x200 leaves 504. A dwLength below 8 yields no entry at
    // all.
    const Case cases[] = {
        {"as signed", [](Bytes&) {}, 1, false, {}},
        {"two entries",
         [](Bytes& b) {
             b.insert(b.end(), b.begin() + kTable, b.begin() + kTable + kTableSize);
             put32(b, kSecurityEntry + 4, 2 * kTableSize);
         },
         2, false, {}},
        {"dwLength 0", [](Bytes& b) { put32(b, kTable, 0); }, 0, false,
         {"偏移 00003C00 处的 dwLength 为 00000000，小于头的 8 字节：遍历在此停止"}},
        {"dwLength past the file", [](Bytes& b) { put32(b, kTable, 0x10000); }, 1, true,
         {"偏移 00003C00 处的条目 dwLength 为 00010000，超出文件末尾：只读到 1512 字节内容"}},
        {"dwLength past the table, inside the file",
         [](Bytes& b) {
             // The larger file puts the entry's end, 0x3C00 + 0x600 = 0x4200, before the file's
             // end at 0x42F0. Only the table's Size is exceeded, so that limit must be the one
             // reported.
             b.resize(b.size() + 0x100);
             put32(b, kTable, kTableSize + 0x10);
         },
         1, true, {"偏移 00003C00 处的条目 dwLength 为 00000600，超出证书表末尾：只读到 1512 字节内容"}},
        {"table cut short", [](Bytes& b) { b.resize(kTable + 0x200); }, 1, true,
         {"证书表超出文件末尾：Size 为 000005F0，文件中只有 00000200 字节",
          "偏移 00003C00 处的条目 dwLength 为 000005F0，超出文件末尾：只读到 504 字节内容"}},
        {"trailing bytes",
         [](Bytes& b) {
             // Size grows along with the file, so the walk sees 4 more bytes after the first
             // entry. They cannot hold a header, yet the first entry stays whole.
             b.resize(b.size() + 4, 0xEE);
             put32(b, kSecurityEntry + 4, kTableSize + 4);
         },
         1, false, {"偏移 000041F0 处只剩 4 字节，不足一个 WIN_CERTIFICATE 头（8 字节）"}},
        {"512 entries of 8 bytes",
         [](Bytes& b) {
             // 0x1000 / 8 gives 512 entries that are headers with no content, twice what the walk
             // is willing to list.
             b.resize(kTable + 0x1000);
             for (std::uint32_t at = kTable; at < kTable + 0x1000; at += 8) {
                 put32(b, at, 8);
                 // Revision and type are filled in because the loop at the end checks them on
                 // every listed entry.
                 put16(b, at + 4, 0x0200);
                 put16(b, at + 6, 2);
             }
             put32(b, kSecurityEntry + 4, 0x1000);
         },
         256, false, {"证书表共有 512 个条目：只列出并检查前 256 个"}},
        {"start past the file", [](Bytes& b) { put32(b, kSecurityEntry, 0x10000); }, 0, false,
         {"证书表的起点 00010000 在文件之外（文件大小 000041F0）"}},
        {"no signature", [](Bytes& b) { put32(b, kSecurityEntry, 0); }, 0, false,
         {"安全目录的 VirtualAddress 为 0：没有数字签名"}},
        {"unknown layout", [](Bytes& b) { put16(b, 0x80 + 24, 0x107); }, 0, false,
         {"无法识别可选头的 Magic：找不到安全目录"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case changes its own copy, so damage does not carry over to the next one.
        Bytes b = signedFile;
        c.change(b);
        ImageBuffer buf;
        buf.replace(b);
        const CertificateTable t = walkCertificateTable(buf.view(), platformOf(buf.view()));
        // Fatal on a mismatch, since front(), back() and the index 1 below depend on this count.
        ASSERT_EQ(t.entries.size(), c.entries);
        EXPECT_EQ(t.problems, c.problems);
        for (const WinCertificate& e : t.entries) {
            EXPECT_EQ(e.wRevision, 0x0200);
            EXPECT_EQ(e.wCertificateType, 2);
            // Holds for truncated entries too: whatever dwLength claims, the content range stays
            // inside the file.
            EXPECT_LE(e.contentOffset + e.contentSize, b.size());
        }
        if (c.entries) {
            EXPECT_EQ(t.entries.back().truncated, c.truncated);
            EXPECT_EQ(t.entries.front().offset, kTable);
        }
        if (c.entries == 2) {
            // The next entry starts after dwLength rounded up to 8. 0x5F0 is already a multiple,
            // so the second one is at 0x41F0.
            EXPECT_EQ(t.entries[1].offset, kTable + kTableSize);
        }
    }
}

TEST(SignatureCheck, SignedSamplesAgreeWithTheSigningTool)
{
    struct Case {
        const char* file;
        std::vector<std::string> want;
    };
    // The same SHA-1 and SHA-256 values recur across the samples because the digest leaves out
    // CheckSum, the security entry and the table, the parts that signing changes. In the nested
    // sample the SHA-256 signature sits inside the SHA-1 one, so both name WIN_CERTIFICATE 1 and
    // each has its own digest and verdict.
    const Case cases[] = {
        {"hello64_signed.exe",
         std::vector<std::string>{
             "证书表：文件偏移 00003C00，Size 000005F0",
             "WIN_CERTIFICATE 1：文件偏移 00003C00",
             "dwLength：000005F0",
             "wRevision：0200",
             "wCertificateType：0002 WIN_CERT_TYPE_PKCS_SIGNED_DATA",
             "签名 1（WIN_CERTIFICATE 1）",
             "摘要算法：SHA256",
             "签名中的摘要：CA0C0DA47DDACC3FAA342BE9A1B82EAADEB6D2AFDE6B8166E07632FD1CF1ED86",
             "计算的摘要：CA0C0DA47DDACC3FAA342BE9A1B82EAADEB6D2AFDE6B8166E07632FD1CF1ED86",
             "摘要一致",
             "签名：签名有效",
         } + kTestSigner +
             std::vector<std::string>{
                 "时间戳：无时间戳",
                 "签名携带的证书：1 个",
                 "证书 1 主题：/CN=Vellumark test signer",
                 "证书链不受信任：self-signed certificate",
                 "信任检查时间：当前时间",
             }},
        {"hello64_signed_sha1.exe",
         {
             "摘要算法：SHA1",
             "签名中的摘要：3BD0DAFC5ADE2D3B407E8B89C283E2D503C0377F",
             "计算的摘要：3BD0DAFC5ADE2D3B407E8B89C283E2D503C0377F",
             "摘要一致",
             "签名：签名有效",
             "签名者主题：/CN=Vellumark test signer",
             "签名者序列号：4AE3F37E93BF0ED1C8C0290AFB147EA6352EB5AF",
             "签名者有效期自：2026-12-14 14:02:46 UTC",
             "签名者有效期至：2036-12-11 14:02:46 UTC",
             "时间戳：无时间戳",
         }},
        {"hello64_signed_nested.exe",
         {
             "签名 1（WIN_CERTIFICATE 1）",
             "摘要算法：SHA1",
             "计算的摘要：3BD0DAFC5ADE2D3B407E8B89C283E2D503C0377F",
             "摘要一致",
             "签名：签名有效",
             "时间戳：无时间戳",
             "嵌套签名 1.1（WIN_CERTIFICATE 1）",
             "摘要算法：SHA256",
             "签名中的摘要：CA0C0DA47DDACC3FAA342BE9A1B82EAADEB6D2AFDE6B8166E07632FD1CF1ED86",
             "计算的摘要：CA0C0DA47DDACC3FAA342BE9A1B82EAADEB6D2AFDE6B8166E07632FD1CF1ED86",
             "摘要一致",
             "签名：签名有效",
             "签名者序列号：4AE3F37E93BF0ED1C8C0290AFB147EA6352EB5AF",
             "时间戳（RFC 3161 时间戳）：2026-12-14 14:02:47 UTC",
             "时间戳签名者：/CN=Vellumark test time-stamp authority",
             "时间戳有效",
             "证书链不受信任：self-signed certificate",
             // The throwaway authority is trusted nowhere, so its time is not used.
             "信任检查时间：当前时间（时间戳签名者的证书链不受信任：self-signed certificate）",
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes b = readTestData(c.file);
        // An unreadable sample must fail here rather than as a long list of missing lines.
        ASSERT_FALSE(b.empty());
        expectInOrder(linesFor(b), c.want);
    }
}

TEST(SignatureCheck, DamagedCopiesSayWhatIsWrongAndShowTheRest)
{
    const Bytes signedFile = readTestData("hello64_signed.exe");
    ASSERT_EQ(signedFile.size(), kTable + kTableSize);
    const std::string stored = "签名中的摘要：CA0C0DA47DDACC3FAA342BE9A1B82EAADEB6D2AFDE6B8166E07632FD1CF1ED86";
    // The DER's last bytes are the RSA signature value; its first element
    // after the content type holds the stored digest.
    const std::size_t derEnd = kTable + 8 + 0x5E5;
    // The DER ends at 0x3C00 + 8 + 0x5E5 = 0x41ED, three bytes before the file does. `want` is
    // matched in order, while `absent` lines must not occur anywhere.
    struct Case {
        const char* name;
        std::function<void(Bytes&)> change;
        std::vector<std::string> want;
        std::vector<std::string> absent;
    };
    // Digest and signature are judged apart. A changed section byte breaks the digest match, but
    // the signature covers the stored digest and stays valid; a changed signature value does the
    // reverse. Tag 0x04 in place of the outer SEQUENCE stops parsing, so the entry is listed
    // without any signature. Bytes behind the DER or behind the table are reported and alter
    // neither verdict.
    const Case cases[] = {
        {"byte changed in a section", [](Bytes& b) { b[0x500] ^= 0xFF; },
         {stored, "摘要不一致", "签名：签名有效", kTestSigner[0]},
         {"摘要一致"}},
        {"byte changed in the signature value", [&](Bytes& b) { b[derEnd - 10] ^= 0x01; },
         {stored, "摘要一致", kTestSigner[0]},
         {"签名：签名有效"}},
        {"wCertificateType 1", [](Bytes& b) { put16(b, kTable + 6, 1); },
         {"wCertificateType：0001 WIN_CERT_TYPE_X509",
          "wCertificateType 为 0001（WIN_CERT_TYPE_X509），不是 PKCS#7 SignedData：未验证"},
         {"摘要一致", "摘要不一致"}},
        {"two entries",
         [](Bytes& b) {
             b.insert(b.end(), b.begin() + kTable, b.begin() + kTable + kTableSize);
             put32(b, kSecurityEntry + 4, 2 * kTableSize);
         },
         {"证书表：文件偏移 00003C00，Size 00000BE0", "签名 1（WIN_CERTIFICATE 1）", "摘要一致", "签名：签名有效",
          "WIN_CERTIFICATE 2：文件偏移 000041F0", "签名 2（WIN_CERTIFICATE 2）", "摘要一致", "签名：签名有效"},
         {}},
        {"table cut short", [](Bytes& b) { b.resize(kTable + 0x200); },
         {"证书表超出文件末尾：Size 为 000005F0，文件中只有 00000200 字节", "WIN_CERTIFICATE 1：文件偏移 00003C00",
          "dwLength：000005F0"},
         {"摘要一致"}},
        {"DER that does not parse", [](Bytes& b) { b[kTable + 8] = 0x04; },
         {"WIN_CERTIFICATE 1：文件偏移 00003C00"},
         {"摘要一致", "签名 1（WIN_CERTIFICATE 1）"}},
        {"bytes behind the DER inside the entry",
         [](Bytes& b) { b[derEnd + 1] = 0x5A; },
         {"PKCS#7 数据之后还有 3 字节", "摘要一致", "签名：签名有效"},
         {}},
        {"data behind the table", [](Bytes& b) { b.resize(b.size() + 16, 0xAB); },
         {"证书表之后还有 16 字节，不在摘要之内", "摘要一致"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = signedFile;
        c.change(b);
        const auto lines = linesFor(b);
        expectInOrder(lines, c.want);
        // Whole lines are compared, so the line for a mismatch is not counted as the one for a
        // match.
        for (const std::string& a : c.absent)
            EXPECT_EQ(std::count(lines.begin(), lines.end(), a), 0) << a;
    }
    {
        SCOPED_TRACE("the reasons");
        Bytes b = signedFile;
        // One flipped bit near the end of the DER changes the signature value and leaves the
        // structure parseable.
        b[derEnd - 10] ^= 0x01;
        EXPECT_TRUE(hasLineStarting(linesFor(b), "签名：签名无效：签名值与签名者公钥不符"));
        b = signedFile;
        // Leaves 504 of the 1509 DER bytes, so the outer length runs past the data.
        b.resize(kTable + 0x200);
        EXPECT_TRUE(hasLineStarting(linesFor(b), "DER 无法解析为 PKCS#7"));
    }
}

TEST(SignatureCheck, StoredDigestChangedBreaksTheMessageDigest)
{
    Bytes b = readTestData("hello64_signed.exe");
    // The stored SHA-256 digest is an OCTET STRING of 32 bytes: 04 20 CA 0C 0D A4 ...
    const Bytes needle = {0x04, 0x20, 0xCA, 0x0C, 0x0D, 0xA4};
    // The search starts at the table, so equal bytes earlier in the image cannot be hit.
    const auto at = std::search(b.begin() + kTable, b.end(), needle.begin(), needle.end());
    ASSERT_NE(at, b.end());
    // Skips the tag and length, 04 20, and changes the first digest byte. The length stays right,
    // so the DER still parses. The signed messageDigest attribute no longer fits the content, and
    // that is the reason expected below, not a wrong signature value.
    at[2] = 0xCB;
    const auto lines = linesFor(b);
    expectInOrder(lines, {"签名中的摘要：CB0C0DA47DDACC3FAA342BE9A1B82EAADEB6D2AFDE6B8166E07632FD1CF1ED86",
                          "计算的摘要：CA0C0DA47DDACC3FAA342BE9A1B82EAADEB6D2AFDE6B8166E07632FD1CF1ED86", "摘要不一致",
                          "签名：签名无效：messageDigest 属性与签名内容的摘要不符"});
}

TEST(SignatureCheck, UnsignedImagesHaveNoEntries)
{
    const Bytes b = readTestData("hello64.exe");
    ASSERT_FALSE(b.empty());
    ImageBuffer buf;
    buf.replace(b);
    // Called directly rather than through linesFor, because the report's entries and hashed ranges
    // are checked as well as its text.
    const SignatureReport r = checkSignatures(buf.view());
    EXPECT_TRUE(r.entries.empty());
    EXPECT_TRUE(r.hashedRanges.empty()) << "nothing to compare: no hashing";
    EXPECT_EQ(linesOf(signatureLines(r)), std::vector<std::string>{"安全目录的 VirtualAddress 为 0：没有数字签名"});
}

namespace {

constexpr std::int64_t kSigningTime = 1800000000; // 2027-01-15 08:00:00 UTC

// The signed sample with a PKCS#9 countersignature added to its signer, made
// here with a throwaway key: signing tools add one only through a time-stamp
// server. `tamper` signs a wrong messageDigest; `signerPem`, when given,
// receives the countersigner's certificate.
Bytes withCountersignature(bool tamper, std::string* signerPem = nullptr)
{
    Bytes file = readTestData("hello64_signed.exe");
    const unsigned char* p = file.data() + kTable + 8;
    // The parser advances `p`, which is why a separate pointer is used. The length is that of the
    // DER alone, without the padding.
    PKCS7* p7 = d2i_PKCS7(nullptr, &p, 0x5E5);
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* cert = X509_new();
    // The field counts from zero, so 2 means an X.509 v3 certificate.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 0x2A);
    // This pointer belongs to the certificate, so the entry added through it changes the subject
    // in place. Using the same name as issuer, and the certificate's own key to sign, makes it
    // self-signed.
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Vellumark test countersigner"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    // Valid around the signing time, whenever the test runs.
    ASN1_TIME_set(X509_getm_notBefore(cert), kSigningTime - 86400);
    ASN1_TIME_set(X509_getm_notAfter(cert), kSigningTime + 3650 * 86400);
    X509_set_pubkey(cert, key);
    // Signs the fields as they are now, so it has to follow every setter above.
    X509_sign(cert, key, EVP_sha256());

    // Borrowed from `p7`: it is extended below and released with it.
    PKCS7_SIGNER_INFO* si = sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(p7), 0);
    PKCS7_SIGNER_INFO* cs = PKCS7_SIGNER_INFO_new();
    PKCS7_SIGNER_INFO_set(cs, cert, key, EVP_sha256());
    // From here on, each value handed to PKCS7_add_signed_attribute belongs to the signer info.
    // That is why `digest` is not freed at the end.
    PKCS7_add_signed_attribute(cs, NID_pkcs9_contentType, V_ASN1_OBJECT, OBJ_nid2obj(NID_pkcs7_data));
    PKCS7_add_signed_attribute(cs, NID_pkcs9_signingTime, V_ASN1_UTCTIME, ASN1_UTCTIME_set(nullptr, kSigningTime));
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int mdLen = 0;
    // A countersignature covers the signer's signature value, not the file, so that value is what
    // gets hashed.
    EVP_Digest(si->enc_digest->data, static_cast<std::size_t>(si->enc_digest->length), md, &mdLen, EVP_sha256(), nullptr);
    // The change comes before signing. The countersignature's own signature is therefore correct
    // and only its messageDigest is wrong, which is the failure the second case expects.
    if (tamper)
        md[0] ^= 1;
    ASN1_OCTET_STRING* digest = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(digest, md, static_cast<int>(mdLen));
    PKCS7_add_signed_attribute(cs, NID_pkcs9_messageDigest, V_ASN1_OCTET_STRING, digest);
    // Signs the encoded set of signed attributes, so all three must have been added by now.
    PKCS7_SIGNER_INFO_sign(cs);
    unsigned char* csDer = nullptr;
    // A null output pointer makes OpenSSL allocate the buffer, which OPENSSL_free releases below;
    // the same goes for `der`.
    const int csLen = i2d_PKCS7_SIGNER_INFO(cs, &csDer);
    ASN1_STRING* seq = ASN1_STRING_new();
    ASN1_STRING_set(seq, csDer, csLen);
    // Stored as an unsigned attribute, which the signer's signature does not cover, so the
    // original signature stays valid. `seq` passes to the attribute.
    PKCS7_add_attribute(si, NID_pkcs9_countersignature, V_ASN1_SEQUENCE, seq);
    // Takes its own reference, so the later X509_free gives up only the local one. The file now
    // carries two certificates.
    PKCS7_add_certificate(p7, cert);

    unsigned char* der = nullptr;
    const int len = i2d_PKCS7(p7, &der);
    // Header plus DER, rounded up to a multiple of 8: a DER of 0x5E5 bytes would give 0x5ED and
    // then 0x5F0.
    const std::uint32_t dwLength = (8 + static_cast<std::uint32_t>(len) + 7) & ~7u;
    // Dropping the old table first means that growing again supplies zeros, so the padding behind
    // the new DER holds no old bytes.
    file.resize(kTable);
    file.resize(kTable + dwLength, 0);
    put32(file, kTable, dwLength);
    put16(file, kTable + 4, 0x0200);
    put16(file, kTable + 6, 2);
    std::memcpy(file.data() + kTable + 8, der, static_cast<std::size_t>(len));
    // Just Size changes, as the table still starts at kTable. The entry is outside the digest, so
    // the stored digest goes on matching.
    put32(file, kSecurityEntry + 4, dwLength);

    if (signerPem) {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, cert);
        char* text = nullptr;
        // `text` points into the BIO's own memory, so it must be copied before BIO_free.
        const long n = BIO_get_mem_data(bio, &text);
        signerPem->assign(text, static_cast<std::size_t>(n));
        BIO_free(bio);
    }
    OPENSSL_free(der);
    OPENSSL_free(csDer);
    // `p7` received only the encoded copy of `cs`, so the object is still owned here.
    PKCS7_SIGNER_INFO_free(cs);
    PKCS7_free(p7);
    X509_free(cert);
    EVP_PKEY_free(key);
    return file;
}

} // namespace

TEST(SignatureCheck, CountersignatureGivesTheSigningTime)
{
    struct Case {
        const char* name;
        bool tamper;
        std::vector<std::string> want;
    };
    // Both cases end with the trust check at the current time. In the first the time stamp is
    // valid but its signer is not trusted, and the line gives that reason; in the second the time
    // stamp itself is invalid.
    const Case cases[] = {
        {"as made", false,
         {"摘要一致", "签名：签名有效", "时间戳（副署签名）：2027-01-15 08:00:00 UTC",
          "时间戳签名者：/CN=Vellumark test countersigner", "时间戳有效", "签名携带的证书：2 个",
          "证书 1 主题：/CN=Vellumark test signer", "证书 2 主题：/CN=Vellumark test countersigner",
          "信任检查时间：当前时间（时间戳签名者的证书链不受信任：self-signed certificate）"}},
        {"messageDigest not over the signature value", true,
         {"签名：签名有效", "时间戳（副署签名）：2027-01-15 08:00:00 UTC",
          "时间戳无效：messageDigest 属性与签名内容的摘要不符", "信任检查时间：当前时间"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each call makes a new key and certificate, so the expected lines hold nothing that
        // depends on the key.
        expectInOrder(linesFor(withCountersignature(c.tamper)), c.want);
    }
}

namespace {

// The countersigned sample checked with its countersigner trusted; the exit
// code says whether the time stamp's time was used.
int checkWithTrustedCountersigner()
{
    std::string pem;
    // The file and the PEM must come from the same call, since another call would make a different
    // countersigner.
    const Bytes file = withCountersignature(false, &pem);
    const std::string path = ::testing::TempDir() + "vellumark_trusted_countersigner.pem";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // Exit code 2 means the PEM file could not be created, 1 that a wanted line was missing, and 0
    // that all were found in order.
    if (!f)
        return 2;
    std::fwrite(pem.data(), 1, pem.size(), f);
    std::fclose(f);
    // Has to be set before the first signature check in this process, as later changes would not
    // reach a store already read.
    setenv("SSL_CERT_FILE", path.c_str(), 1);
    const auto lines = linesFor(file);
    // The check is finished and the store loaded, so the file is no longer needed.
    std::remove(path.c_str());
    // The signer's own certificate is still self-signed and untrusted. Trusting the countersigner
    // changes only the time used for the trust check, from now to the stamped time.
    const std::vector<std::string> want = {"时间戳有效", "证书链不受信任：self-signed certificate",
                                           "信任检查时间：2027-01-15 08:00:00 UTC（时间戳）"};
    auto at = lines.begin();
    for (const std::string& w : want) {
        at = std::find(at, lines.end(), w);
        if (at == lines.end()) {
            // Runs in the child process, so failures are printed to stderr and reported through
            // the exit code instead of test assertions.
            std::fprintf(stderr, "missing, or out of order: %s\n", w.c_str());
            for (const std::string& l : lines)
                std::fprintf(stderr, "%s\n", l.c_str());
            return 1;
        }
        ++at;
    }
    return 0;
}

} // namespace

// The system store is read once a process, so the trusted case runs in a
// fresh child that trusts the countersigner through SSL_CERT_FILE.
TEST(SignatureCheck, ATrustedTimeStampSignerMovesTheTrustCheckToItsTime)
{
    // The threadsafe style starts the test binary anew for the child instead of only forking, so a
    // store read by earlier tests is not inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(checkWithTrustedCountersigner()), ::testing::ExitedWithCode(0), "");
}

TEST(SignatureCheck, AStopEndsTheWorkAndSaysSo)
{
    ImageBuffer buf;
    buf.replace(readTestData("hello64_signed.exe"));
    struct Case {
        const char* name;
        bool stopWhileChecking; // else while hashing
        std::size_t entries;
    };
    // A stop before the first entry leaves none. A stop in the digest keeps the entry, whose facts
    // were read before hashing began.
    const Case cases[] = {{"before the first entry", true, 0}, {"in the digest", false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Returning true lets the work go on. `total` is 0 while entries are checked and nonzero
        // while hashing, so `total == 0` passes the first phase and stops the second.
        const SignatureReport r = checkSignatures(
            buf.view(), [&](std::uint64_t, std::uint64_t total) { return c.stopWhileChecking ? false : total == 0; });
        EXPECT_TRUE(r.cancelled);
        ASSERT_EQ(r.entries.size(), c.entries);
        // A digest cut short must stay empty, or it could be shown as a mismatch.
        for (const EntryFacts& e : r.entries)
            for (const SignatureFacts& s : e.signatures)
                EXPECT_TRUE(s.computedDigest.empty());
        const auto lines = linesOf(signatureLines(r));
        EXPECT_EQ(lines.back(), "摘要计算已取消");
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "摘要一致"), 0);
        // The sample has one signature in its one entry, so the count of cancelled digests equals
        // the count of entries: 0 or 1.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "计算的摘要：（已取消）"), static_cast<long>(c.entries));
    }
}
