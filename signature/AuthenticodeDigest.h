#pragma once
// The Authenticode digest of an image: every byte of the file up to its
// certificate table except the CheckSum field and the security directory
// entry, hashed where the bytes lie, without a copy.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/image/ByteView.h"
#include "core/image/Unit_main.h"

namespace vellumark {

// A run of file bytes [begin, end) that enters the digest.
struct ByteRange {
    std::uint64_t begin;
    std::uint64_t end;
    bool operator==(const ByteRange&) const = default;
};

// The hashed runs in file order: from the file's start to `hashEnd` (the
// certificate table's offset, or the file's size when it has none), less the
// 4 bytes of CheckSum and the 8 of the security directory entry. The bytes
// between the last section and the table are in it. Nothing for an unknown
// layout.
std::vector<ByteRange> authenticodeRanges(ByteView mem, Platform platform, std::uint64_t hashEnd);

// Called with the bytes hashed so far and the total; returning false stops the work.
using DigestProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// One digest per algorithm name ("SHA256", as OpenSSL names them), all in
// one pass over the ranges. An unknown name gives an empty digest. Empty
// when the progress callback stopped the work.
std::vector<std::vector<std::uint8_t>> digestRanges(ByteView mem, const std::vector<ByteRange>& ranges,
                                                    const std::vector<std::string>& algorithms,
                                                    const DigestProgress& progress = {});

} // namespace vellumark
