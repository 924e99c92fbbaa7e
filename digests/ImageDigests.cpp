/*
 * Derives digests that identify parts of an executable image. Each function first has an analysis
 * helper locate or build the bytes to hash, then passes them to the MD5 or SHA-256 helpers, or to
 * the signature code's range hashing for Authenticode. A part that is absent yields an empty
 * result rather than the digest of zero bytes.
 */
#include "digests/ImageDigests.h"

#include "core/analysis/Imphash.h"
#include "core/analysis/Overlay.h"
#include "core/analysis/RichHeader.h"
#include "core/image/DataDirectory.h"
#include "core/image/Unit_main.h"
#include "digests/FileDigests.h"

namespace vellumark {

namespace {

std::string lowerHex(const std::vector<std::uint8_t>& bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
    return out;
}

} // namespace

std::string imphash(const LoaderImage& image)
{
    const ImphashText text = imphashText(image);
    return text.text.empty() ? std::string() : md5Hex(std::string_view(text.text));
}

std::string imphash(ByteView mem)
{
    return imphash(LoaderImage(mem, platformOf(mem)));
}

std::string richHash(ByteView mem)
{
    const RichHeader rich = readRichHeader(mem);
    if (rich.hashedBytes.empty())
        return {};
    // The view points into rich's own buffer, so rich has to stay alive until the hash is done.
    return md5Hex(ByteView(rich.hashedBytes.data(), rich.hashedBytes.size()));
}

std::string overlaySha256(const LoaderImage& image)
{
    const OverlayFacts overlay = overlayFacts(image);
    if (!overlay.start)
        return {};
    const auto bytes = image.mem().subview(*overlay.start, image.mem().size() - *overlay.start);
    return bytes ? sha256Hex(*bytes) : std::string();
}

std::optional<AuthenticodeDigests> authenticodeDigests(ByteView mem, const DigestProgress& progress)
{
    const Platform platform = platformOf(mem);
    if (platform == Platform::Unknown)
        return std::nullopt;
    // The same end as the signature check's: the certificate table's offset
    // when the entry names one, otherwise the file's end.
    const DataDirectoryEntry table = dataDirectoryEntry(mem, platform, kSecurityDirectory);
    // For the security directory VirtualAddress is a file offset, not an RVA, so it serves as the
    // end unconverted: 0x5000 in a file of 0x6200 bytes ends the hashing at 0x5000.
    const std::uint64_t hashEnd =
        table.VirtualAddress && *table.VirtualAddress ? std::uint64_t{*table.VirtualAddress} : mem.size();
    const auto ranges = authenticodeRanges(mem, platform, hashEnd);
    if (ranges.empty())
        return std::nullopt;
    const auto digests = digestRanges(mem, ranges, {"SHA1", "SHA256"}, progress);
    // Both results must be present before they are indexed; their order is that of the names
    // passed above, SHA1 first.
    if (digests.size() != 2 || digests[0].empty() || digests[1].empty())
        return std::nullopt;
    return AuthenticodeDigests{lowerHex(digests[0]), lowerHex(digests[1])};
}

} // namespace vellumark
