#include "core/analysis/RichHeader.h"

#include <bit>
#include <cstring>

#include "core/image/Unit_main.h"

namespace vellumark {

namespace {
constexpr std::uint32_t kRich = 0x68636952; // "Rich"
constexpr std::uint32_t kDans = 0x536E6144; // "DanS"
constexpr std::uint64_t kLfanewAt = 0x3C;

// Where the search for "Rich" ends: e_lfanew when it lies in the buffer.
std::uint64_t searchEnd(ByteView mem)
{
    const auto lfanew = fieldOf(GetDOSHeader(mem), &IMAGE_DOS_HEADER::e_lfanew);
    if (lfanew && *lfanew >= 0 && static_cast<std::uint64_t>(*lfanew) <= mem.size())
        return static_cast<std::uint64_t>(*lfanew);
    return mem.size();
}

// The last "Rich" whose key also lies before end.
std::optional<std::uint64_t> findRich(ByteView mem, std::uint64_t end)
{
    if (end < 8)
        return std::nullopt;
    const auto bytes = mem.span(0, end);
    if (!bytes)
        return std::nullopt;
    for (std::uint64_t at = end - 8 + 1; at-- > 0;) {
        if (std::memcmp(bytes->data() + at, "Rich", 4) == 0)
            return at;
    }
    return std::nullopt;
}

// "DanS" decoded with the key, followed by three padding DWORDs that decode
// to zero; searched back from "Rich" in steps of four, so that its entries
// line up with "Rich".
std::optional<std::uint64_t> findDans(ByteView mem, std::uint64_t rich, std::uint32_t key)
{
    for (std::uint64_t at = rich; at >= 4;) {
        at -= 4;
        if ((mem.u32(at).value_or(0) ^ key) != kDans)
            continue;
        if (at + 16 <= rich && mem.u32(at + 4) == key && mem.u32(at + 8) == key && mem.u32(at + 12) == key)
            return at;
    }
    return std::nullopt;
}
} // namespace

std::optional<std::uint32_t> richChecksum(ByteView mem, std::uint64_t dansOffset, const std::vector<RichEntry>& entries)
{
    const auto stub = mem.span(0, dansOffset);
    if (!stub)
        return std::nullopt;
    // Sums modulo 2^32, as the linker computes them.
    auto sum = static_cast<std::uint32_t>(dansOffset);
    for (std::uint64_t i = 0; i < dansOffset; ++i) {
        if (i >= kLfanewAt && i < kLfanewAt + 4)
            continue;
        sum += std::rotl(static_cast<std::uint32_t>((*stub)[static_cast<std::size_t>(i)]), static_cast<int>(i % 32));
    }
    for (const RichEntry& e : entries)
        sum += std::rotl(e.compId, static_cast<int>(e.count % 32));
    return sum;
}

RichHeader readRichHeader(ByteView mem)
{
    RichHeader h;
    const auto rich = findRich(mem, searchEnd(mem));
    if (!rich)
        return h;
    h.found = true;
    h.richOffset = *rich;
    h.key = mem.u32(*rich + 4).value_or(0);
    h.dansOffset = findDans(mem, *rich, h.key);
    if (!h.dansOffset) {
        h.notes.push_back("Rich 之前找不到按密钥解码为 DanS 且后随三个填充值的位置");
        return h;
    }
    const std::uint64_t first = *h.dansOffset + 16;
    const std::uint64_t words = (*rich - first) / 4;
    if (words % 2 != 0)
        h.notes.push_back("DanS 与 Rich 之间的条目长度为奇数个双字，最后一个不完整的条目不计");
    for (std::uint64_t i = 0; i + 1 < words; i += 2) {
        const std::uint32_t compId = mem.u32(first + 4 * i).value_or(0) ^ h.key;
        const std::uint32_t count = mem.u32(first + 4 * i + 4).value_or(0) ^ h.key;
        h.entries.push_back({compId, static_cast<std::uint16_t>(compId >> 16), static_cast<std::uint16_t>(compId & 0xFFFF),
                             count});
    }
    if (h.entries.empty())
        h.notes.push_back("按密钥解码后没有条目");
    h.checksum = richChecksum(mem, *h.dansOffset, h.entries);
    h.checksumMatches = h.checksum == h.key;
    // The key's bytes in file order, repeating every four bytes from "DanS":
    // "Rich" lies a whole number of DWORDs after it.
    h.hashedBytes = mem.bytes(*h.dansOffset, *rich - *h.dansOffset);
    std::uint8_t keyBytes[4];
    std::memcpy(keyBytes, &h.key, 4);
    for (std::size_t i = 0; i < h.hashedBytes.size(); ++i)
        h.hashedBytes[i] ^= keyBytes[i % 4];
    return h;
}

} // namespace vellumark
