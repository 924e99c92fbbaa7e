#include "core/analysis/CheckSum.h"

#include <algorithm>
#include <utility>

#include "core/image/Unit_main.h"

namespace vellumark {

namespace {
constexpr std::uint64_t kCheckSumInOptionalHeader = 64;
constexpr std::uint64_t kBlock = std::uint64_t{4} << 20;

// Folds a sum of 16-bit words to 16 bits with end-around carry. Folding once
// at the end gives the same value as folding after every word: both are the
// sum modulo 0xFFFF, and neither reaches 0 unless every word is 0.
std::uint32_t fold(std::uint64_t sum)
{
    while (sum > 0xFFFF)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint32_t>(sum);
}

// The bytes' share of the little-endian 16-bit words of the file, the first
// byte lying at an odd offset when `odd`: then it is a word's high byte. A
// block of 4 MiB adds at most 2^21 words of 0xFFFF: far from 64 bits.
std::uint64_t addBytes(const std::uint8_t* p, std::size_t n, bool odd)
{
    std::uint64_t sum = 0;
    if (odd && n > 0) {
        sum += std::uint64_t{p[0]} << 8;
        ++p;
        --n;
    }
    std::size_t i = 0;
    for (; i + 1 < n; i += 2)
        sum += static_cast<std::uint64_t>(p[i]) | static_cast<std::uint64_t>(p[i + 1]) << 8;
    // A last byte alone is a word's low byte; the high one is zero or the next range's.
    if (i < n)
        sum += p[i];
    return sum;
}
} // namespace

std::optional<std::uint64_t> checkSumFieldOffset(ByteView mem)
{
    const auto lfanew = ntHeadersOffset(mem);
    if (!lfanew)
        return std::nullopt;
    const std::uint64_t at = *lfanew + kOptionalHeaderAt + kCheckSumInOptionalHeader;
    if (!mem.subview(at, 4))
        return std::nullopt;
    return at;
}

std::optional<std::uint32_t> imageCheckSum(ByteView mem, std::optional<std::uint64_t> fieldOffset,
                                           const std::function<bool(std::uint64_t, std::uint64_t)>& progress)
{
    const std::uint64_t size = mem.size();
    // Our choice: the field counts as four zero bytes wherever it lies; at an
    // even offset that is the same as leaving its two words out.
    const std::uint64_t skipFrom = fieldOffset ? std::min(*fieldOffset, size) : size;
    const std::uint64_t skipTo = fieldOffset ? std::min(*fieldOffset + 4, size) : size;
    const std::pair<std::uint64_t, std::uint64_t> ranges[] = {{0, skipFrom}, {skipTo, size}};
    std::uint64_t sum = 0;
    for (const auto& [from, to] : ranges) {
        for (std::uint64_t start = from; start < to; start += kBlock) {
            if (progress && !progress(start, size))
                return std::nullopt;
            const auto bytes = mem.span(start, std::min(kBlock, to - start));
            if (!bytes)
                return std::nullopt;
            sum = fold(sum + addBytes(bytes->data(), bytes->size(), start % 2 != 0));
        }
    }
    if (progress && !progress(size, size))
        return std::nullopt;
    // The length is added in 32 bits, as the field holds it.
    return fold(sum) + static_cast<std::uint32_t>(size);
}

} // namespace vellumark
