#pragma once
// Digests of an image's parts: the imphash, the rich hash, the overlay's
// SHA-256 and the Authenticode digests.

#include <optional>
#include <string>

#include "core/image/ByteView.h"
#include "core/image/LoaderRva.h"
#include "signature/AuthenticodeDigest.h"

namespace vellumark {

// MD5 of the imphash text; empty when no import is named (no imphash at all,
// not the MD5 of an empty text).
std::string imphash(const LoaderImage& image);
// The same over the layout read from mem's Magic.
std::string imphash(ByteView mem);

// MD5 of the Rich header's decoded bytes from "DanS" to "Rich"; empty when
// there is no Rich header or no "DanS" decodes with its key.
std::string richHash(ByteView mem);

// SHA-256 of the bytes from the overlay's start to the file's end; empty
// without an overlay.
std::string overlaySha256(const LoaderImage& image);

struct AuthenticodeDigests {
    std::string sha1;
    std::string sha256;
};

// The Authenticode digests, lower-case hex, of the bytes the signature check
// hashes (see authenticodeRanges). Nothing for an unknown layout, or when
// `progress` stopped the work.
std::optional<AuthenticodeDigests> authenticodeDigests(ByteView mem, const DigestProgress& progress = {});

} // namespace vellumark
