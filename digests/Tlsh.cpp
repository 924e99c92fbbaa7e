#include "digests/Tlsh.h"

#include <algorithm>
#include <iterator>

namespace vellumark {

namespace {

// Pearson's permutation of the bytes, as TLSH fixes it.
constexpr std::uint8_t kPearson[256] = {
    1, 87, 49, 12, 176, 178, 102, 166, 121, 193, 6, 84, 249, 230, 44, 163,
    14, 197, 213, 181, 161, 85, 218, 80, 64, 239, 24, 226, 236, 142, 38, 200,
    110, 177, 104, 103, 141, 253, 255, 50, 77, 101, 81, 18, 45, 96, 31, 222,
    25, 107, 190, 70, 86, 237, 240, 34, 72, 242, 20, 214, 244, 227, 149, 235,
    97, 234, 57, 22, 60, 250, 82, 175, 208, 5, 127, 199, 111, 62, 135, 248,
    174, 169, 211, 58, 66, 154, 106, 195, 245, 171, 17, 187, 182, 179, 0, 243,
    132, 56, 148, 75, 128, 133, 158, 100, 130, 126, 91, 13, 153, 246, 216, 219,
    119, 68, 223, 78, 83, 88, 201, 99, 122, 11, 92, 32, 136, 114, 52, 10,
    138, 30, 48, 183, 156, 35, 61, 26, 143, 74, 251, 94, 129, 162, 63, 152,
    170, 7, 115, 167, 241, 206, 3, 150, 55, 59, 151, 220, 90, 53, 23, 131,
    125, 173, 15, 238, 79, 95, 89, 16, 105, 137, 225, 224, 217, 160, 37, 123,
    118, 73, 2, 157, 46, 116, 9, 145, 134, 228, 207, 212, 202, 215, 69, 229,
    27, 188, 67, 124, 168, 252, 42, 4, 29, 108, 21, 247, 19, 205, 39, 203,
    233, 40, 186, 147, 198, 192, 155, 33, 164, 191, 98, 204, 165, 180, 117, 76,
    140, 36, 210, 172, 41, 54, 159, 8, 185, 232, 113, 196, 231, 47, 146, 120,
    51, 65, 28, 144, 254, 221, 93, 189, 194, 139, 112, 43, 71, 109, 184, 209,
};

// The Pearson hash of (salt, a, b, c); `salted` is kPearson[salt], taken once.
inline std::uint8_t pearson(std::uint8_t salted, std::uint8_t a, std::uint8_t b, std::uint8_t c)
{
    return kPearson[kPearson[kPearson[salted ^ a] ^ b] ^ c];
}

// The largest length of each length code: the code is the first index whose
// value is not below the length. The values are those of TLSH's logarithmic
// formula (log base 1.5 up to 656 bytes, 1.3 up to 3199, then 1.1, the
// logarithm taken in float); a table keeps the code the same on every host.
constexpr std::uint32_t kLengthTop[] = {
    1u, 2u, 3u, 5u, 7u, 11u, 17u, 25u,
    38u, 57u, 86u, 129u, 194u, 291u, 437u, 656u,
    854u, 1110u, 1443u, 1876u, 2439u, 3171u, 3475u, 3823u,
    4205u, 4626u, 5088u, 5597u, 6157u, 6772u, 7450u, 8195u,
    9014u, 9916u, 10907u, 11998u, 13198u, 14518u, 15970u, 17567u,
    19323u, 21256u, 23382u, 25720u, 28292u, 31121u, 34233u, 37656u,
    41422u, 45564u, 50121u, 55133u, 60646u, 66711u, 73382u, 80721u,
    88793u, 97672u, 107439u, 118183u, 130002u, 143002u, 157302u, 173032u,
    190335u, 209369u, 230306u, 253337u, 278670u, 306538u, 337191u, 370911u,
    408002u, 448802u, 493682u, 543050u, 597356u, 657091u, 722800u, 795081u,
    874589u, 962048u, 1058252u, 1164078u, 1280486u, 1408534u, 1549388u, 1704327u,
    1874759u, 2062236u, 2268459u, 2495305u, 2744836u, 3019320u, 3321252u, 3653374u,
    4018711u, 4420582u, 4862641u, 5348905u, 5883796u, 6472176u, 7119394u, 7831333u,
    8614467u, 9475909u, 10423501u, 11465851u, 12612437u, 13873681u, 15261050u, 16787154u,
    18465870u, 20312458u, 22343706u, 24578077u, 27035886u, 29739474u, 32713425u, 35984770u,
    39583245u, 43541573u, 47895730u, 52685306u, 57953837u, 63749221u, 70124148u, 77136564u,
    84850228u, 93335252u, 102668779u, 112935659u, 124229227u, 136652151u, 150317384u, 165349128u,
    181884040u, 200072456u, 220079703u, 242087671u, 266296456u, 292926096u, 322218735u, 354440623u,
    389884688u, 428873168u, 471760495u, 518936559u, 570830240u, 627913311u, 690704607u, 759775136u,
    835752671u, 919327967u, 1011260767u, 1112386880u, 1223623232u, 1345985727u, 1480584256u, 1628642751u,
    1791507135u, 1970657856u, 2167723648u, 2384496256u, 2622945920u, 2885240448u, 3173764736u, 3491141248u,
    3840255616u, 4224281216u, 4294967295u,
};

constexpr std::uint64_t kMinLength = 50;
constexpr std::size_t kBuckets = 128;

inline std::uint8_t swapNibbles(std::uint8_t b)
{
    return static_cast<std::uint8_t>((b >> 4) | (b << 4));
}

// The quotient truncated to 0..15, computed in float as TLSH does, so that
// a quotient close to an integer truncates the same way.
inline std::uint8_t quartileRatio(std::uint32_t q, std::uint32_t q3)
{
    // Our choice: q * 100 in 64 bits, so a bucket count above 42 million
    // (a file of about 900 MB) does not wrap before the division.
    const float ratio = static_cast<float>(std::uint64_t{q} * 100) / static_cast<float>(q3);
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(ratio) % 16);
}

} // namespace

void TlshDigest::update(std::span<const std::uint8_t> bytes)
{
    constexpr std::uint8_t s0 = kPearson[0], s2 = kPearson[2], s3 = kPearson[3], s5 = kPearson[5],
                           s7 = kPearson[7], s11 = kPearson[11], s13 = kPearson[13];
    std::uint8_t c1 = m_c1, c2 = m_c2, c3 = m_c3, c4 = m_c4, checksum = m_checksum;
    std::size_t i = 0;
    // The first four bytes of all only fill the window of five.
    for (; i < bytes.size() && m_length + i < 4; ++i) {
        c4 = c3;
        c3 = c2;
        c2 = c1;
        c1 = bytes[i];
    }
    auto* buckets = m_buckets.data();
    for (; i < bytes.size(); ++i) {
        const std::uint8_t c0 = bytes[i];
        checksum = pearson(s0, c0, c1, checksum);
        ++buckets[pearson(s2, c0, c1, c2)];
        ++buckets[pearson(s3, c0, c1, c3)];
        ++buckets[pearson(s5, c0, c2, c3)];
        ++buckets[pearson(s7, c0, c2, c4)];
        ++buckets[pearson(s11, c0, c1, c4)];
        ++buckets[pearson(s13, c0, c3, c4)];
        c4 = c3;
        c3 = c2;
        c2 = c1;
        c1 = c0;
    }
    m_c1 = c1;
    m_c2 = c2;
    m_c3 = c3;
    m_c4 = c4;
    m_checksum = checksum;
    m_length += bytes.size();
}

std::optional<std::string> TlshDigest::finish() const
{
    // Our choice: TLSH counts the length in 32 bits; a longer input gets no digest.
    if (m_length < kMinLength || m_length > 0xFFFFFFFFu)
        return std::nullopt;
    std::array<std::uint32_t, kBuckets> sorted;
    std::copy_n(m_buckets.begin(), kBuckets, sorted.begin());
    const auto nonzero = std::count_if(sorted.begin(), sorted.end(), [](std::uint32_t n) { return n > 0; });
    if (nonzero <= static_cast<std::ptrdiff_t>(kBuckets / 2))
        return std::nullopt;
    std::sort(sorted.begin(), sorted.end());
    const std::uint32_t q1 = sorted[kBuckets / 4 - 1];
    const std::uint32_t q2 = sorted[kBuckets / 2 - 1];
    const std::uint32_t q3 = sorted[kBuckets - kBuckets / 4 - 1];

    const auto length = static_cast<std::uint32_t>(m_length);
    const auto top = std::lower_bound(std::begin(kLengthTop), std::end(kLengthTop), length);
    const auto lengthCode = static_cast<std::uint8_t>(top - std::begin(kLengthTop));
    const auto ratios = static_cast<std::uint8_t>(quartileRatio(q1, q3) | (quartileRatio(q2, q3) << 4));

    // Header bytes have their nibbles swapped; the body runs from the last
    // group of four buckets to the first, two bits a bucket, low bits first.
    std::array<std::uint8_t, 3 + kBuckets / 4> out;
    out[0] = swapNibbles(m_checksum);
    out[1] = swapNibbles(lengthCode);
    out[2] = swapNibbles(ratios);
    for (std::size_t group = 0; group < kBuckets / 4; ++group) {
        std::uint8_t code = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const std::uint32_t n = m_buckets[4 * group + j];
            const unsigned level = n > q3 ? 3u : n > q2 ? 2u : n > q1 ? 1u : 0u;
            code = static_cast<std::uint8_t>(code | (level << (2 * j)));
        }
        out[3 + (kBuckets / 4 - 1 - group)] = code;
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex = "T1";
    for (std::uint8_t b : out) {
        hex.push_back(kDigits[b >> 4]);
        hex.push_back(kDigits[b & 0x0F]);
    }
    return hex;
}

} // namespace vellumark
