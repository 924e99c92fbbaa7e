#pragma once
// TLSH, the locality-sensitive digest, in its "T1" form: 128 buckets and a
// one-byte checksum, written as "T1" and 70 upper-case hex digits. Debian's
// library is of an older release that needs 256 bytes and writes no "T1",
// so the digest is computed here, fed a block at a time.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vellumark {

class TlshDigest {
public:
    void update(std::span<const std::uint8_t> bytes);
    // The digest of every byte fed so far; nothing below 50 bytes, at 4 GiB
    // or more, or when half or more of the 128 buckets stayed empty (too
    // little variety in the bytes).
    std::optional<std::string> finish() const;

private:
    std::array<std::uint32_t, 256> m_buckets{};
    std::uint64_t m_length = 0;
    // The four bytes before the next one, the latest first.
    std::uint8_t m_c1 = 0, m_c2 = 0, m_c3 = 0, m_c4 = 0;
    std::uint8_t m_checksum = 0;
};

} // namespace vellumark
