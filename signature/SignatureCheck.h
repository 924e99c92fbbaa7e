#pragma once
// Authenticode signatures of an image: for every PKCS#7 SignedData entry of
// the certificate table, and every signature nested in it, the digest it
// holds against the file's, the signature over its signed attributes, the
// signer, the time stamp, the certificates it carries and their trust in the
// system's store. The facts are plain values; the lines are made from them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/image/ByteView.h"
#include "core/text/Listing.h"
#include "signature/AuthenticodeDigest.h"
#include "signature/CertificateTable.h"

namespace vellumark {

struct CertificateFacts {
    std::string subject; // "/CN=…/O=…", in the certificate's order, UTF-8
    std::string issuer;
    std::string serial; // upper-case hex
    std::string notBefore; // "2026-12-14 09:21:27 UTC"
    std::string notAfter;
};

struct TimestampFacts {
    enum class Kind { None, Countersignature, Rfc3161 };
    Kind kind = Kind::None;
    std::string time; // UTC, as notBefore
    std::optional<std::int64_t> unixTime;
    std::optional<CertificateFacts> signer;
    bool valid = false;
    std::string reason; // why it does not verify
    // Whether the signer's chain reaches the system store at the stated time;
    // checked only for a valid time stamp with a time.
    bool signerTrusted = false;
    std::string signerTrustReason;
};

struct SignatureFacts {
    std::string label; // "1" for the first entry's signature, "1.1" for one nested in it
    bool nested = false;
    // Set when the signature could be read at all; otherwise problems says why.
    bool parsed = false;
    std::vector<std::string> problems;
    std::string digestAlgorithm; // "SHA256"; the OID when unknown
    std::vector<std::uint8_t> storedDigest;
    std::vector<std::uint8_t> computedDigest; // empty when it could not be computed
    bool signatureValid = false;
    std::string signatureReason;
    std::optional<CertificateFacts> signer;
    TimestampFacts timestamp;
    // Every certificate carried, the chain from the signer up first.
    std::vector<CertificateFacts> certificates;
    bool trusted = false;
    std::string trustReason;
    std::string trustTime; // the time the chain was checked at; empty for now
};

struct EntryFacts {
    std::vector<SignatureFacts> signatures; // the entry's own, then those nested in it
    std::vector<std::string> problems;
};

struct SignatureReport {
    CertificateTable table;
    std::vector<EntryFacts> entries; // one per table.entries
    std::vector<ByteRange> hashedRanges;
    bool cancelled = false; // the progress callback stopped the digest
};

// Everything above for the image in mem. Problems of the table and of each
// entry are in the report, never thrown; the rest of what is readable is
// still there. Hashes the image once, whatever the number of signatures.
// `progress` is also called with (0, 0) before each entry is checked; a false
// return stops the work there, and the report says it was cancelled.
SignatureReport checkSignatures(ByteView mem, const DigestProgress& progress = {});

// The report as text, one fact per line.
TextLines signatureLines(const SignatureReport& report);

// Upper-case hex of a byte string, two digits a byte.
std::string hexBytes(const std::vector<std::uint8_t>& bytes);

} // namespace vellumark
