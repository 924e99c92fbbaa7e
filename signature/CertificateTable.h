#pragma once
// The certificate table: the WIN_CERTIFICATE entries at the security
// directory's VirtualAddress, which is a file offset, not an RVA.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/image/ByteView.h"
#include "core/image/StructureBytes.h"
#include "core/image/Unit_main.h"

namespace vellumark {

inline constexpr std::uint16_t WIN_CERT_TYPE_X509 = 0x0001;
inline constexpr std::uint16_t WIN_CERT_TYPE_PKCS_SIGNED_DATA = 0x0002;
inline constexpr std::uint16_t WIN_CERT_TYPE_RESERVED_1 = 0x0003;
inline constexpr std::uint16_t WIN_CERT_TYPE_TS_STACK_SIGNED = 0x0004;

struct WinCertificate {
    std::uint64_t offset = 0; // of the entry in the file
    std::uint32_t dwLength = 0;
    std::uint16_t wRevision = 0;
    std::uint16_t wCertificateType = 0;
    // bCertificate as far as it lies inside the table and the file.
    std::uint64_t contentOffset = 0;
    std::uint64_t contentSize = 0;
    // dwLength runs past the table's end or the file's.
    bool truncated = false;
};

// Our choice: a table lists its first 256 entries and counts the rest. A
// signed file has one or two; a hostile table of 8-byte entries would
// otherwise cost fifty times its size in facts and lines.
inline constexpr std::size_t kListedCertificates = 256;

struct CertificateTable {
    // The directory entry as read; nothing where its bytes are not in the file.
    std::optional<std::uint32_t> VirtualAddress;
    std::optional<std::uint32_t> Size;
    // The part of [VirtualAddress, VirtualAddress + Size) inside the file.
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::vector<WinCertificate> entries; // kListedCertificates at most
    // Entries the walk found beyond those listed.
    std::uint64_t unlisted = 0;
    // What could not be read, one line each, in table order.
    std::vector<std::string> problems;
    // Bytes of the file behind the table's end.
    std::uint64_t bytesAfter = 0;
};

// "WIN_CERT_TYPE_PKCS_SIGNED_DATA" and the like; empty for an unknown type.
std::string certificateTypeName(std::uint16_t type);

// The entries in order, each 8-byte aligned, bounded by the entry's Size and
// the file. The walk stops at the first header that does not fit or whose
// dwLength is below the header's 8 bytes, and says so in problems; entries
// beyond the listed ones are counted, and problems says how many. Empty,
// with a problem, for an unknown layout or an entry of 0.
CertificateTable walkCertificateTable(ByteView mem, Platform platform);

// The WIN_CERTIFICATE, header and data (dwLength bytes), whose bytes or
// padding hold file offset `offset`; nothing before the first entry or past
// the table's end.
std::optional<RowStructure> certificateEntryAt(ByteView mem, const CertificateTable& table, std::uint64_t offset);

// The bCertificate of the first WIN_CERT_TYPE_PKCS_SIGNED_DATA entry: the
// signature's PKCS#7 SignedData. Nothing when there is none.
std::optional<RowStructure> signedDataBlob(ByteView mem, const CertificateTable& table);

} // namespace vellumark
