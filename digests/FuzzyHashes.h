#pragma once
// The similarity digests of a byte range: ssdeep (libfuzzy) and TLSH.

#include <optional>
#include <string>

#include "core/image/ByteView.h"
#include "signature/AuthenticodeDigest.h"

namespace vellumark {

// The ssdeep digest ("blocksize:hash:hash") of the view's bytes, fed to
// libfuzzy a few MiB at a time. Nothing when `progress` stopped the work or
// libfuzzy refused the input (past its limit of 192 GiB).
std::optional<std::string> ssdeepDigest(ByteView bytes, const DigestProgress& progress = {});

// The TLSH digest in its "T1" form. Nothing when `progress` stopped the work
// or the bytes give no digest (see TlshDigest::finish).
std::optional<std::string> tlshDigest(ByteView bytes, const DigestProgress& progress = {});

} // namespace vellumark
