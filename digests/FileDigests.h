#pragma once
// Cryptographic digests of a byte range, as lower-case hex: the four file
// digests in one pass over the bytes, and single digests of small ranges
// (the imphash text, the Rich header's clear bytes, a region, the overlay).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/image/ByteView.h"
#include "signature/AuthenticodeDigest.h"

namespace vellumark {

struct FileDigests {
    std::string md5;
    std::string sha1;
    std::string sha256;
    std::string sha512;
};

// MD5, SHA-1, SHA-256 and SHA-512 of every byte of the view, each block fed
// to the four digests in turn while it is in cache. `progress` is called
// before the first block and then every few MiB; nothing when it stopped the
// work or OpenSSL failed.
std::optional<FileDigests> fileDigests(ByteView bytes, const DigestProgress& progress = {});

// One digest of the view's bytes or of a text's bytes; empty when OpenSSL fails.
std::string md5Hex(ByteView bytes);
std::string md5Hex(std::string_view text);
std::string sha256Hex(ByteView bytes);
std::string sha256Hex(std::string_view text);

} // namespace vellumark
