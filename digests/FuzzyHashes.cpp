#include "digests/FuzzyHashes.h"

#include <fuzzy.h>

#include <algorithm>
#include <memory>

#include "digests/Tlsh.h"

namespace vellumark {

namespace {

// Our choice: progress every 4 MiB, as for the other digests.
constexpr std::uint64_t kChunk = 4u << 20;

struct FuzzyFree {
    void operator()(fuzzy_state* s) const { fuzzy_free(s); }
};

// Feeds the view to `eat` a chunk at a time; false when progress stopped it.
template <class Eat>
bool feed(ByteView bytes, const DigestProgress& progress, Eat eat)
{
    const std::uint64_t total = bytes.size();
    if (progress && !progress(0, total))
        return false;
    for (std::uint64_t at = 0; at < total;) {
        const std::uint64_t n = std::min(kChunk, total - at);
        const auto chunk = bytes.span(at, n);
        if (!chunk || !eat(*chunk))
            return false;
        at += n;
        if (progress && !progress(at, total))
            return false;
    }
    return true;
}

} // namespace

std::optional<std::string> ssdeepDigest(ByteView bytes, const DigestProgress& progress)
{
    std::unique_ptr<fuzzy_state, FuzzyFree> state(fuzzy_new());
    if (!state)
        return std::nullopt;
    // Knowing the length up front lets libfuzzy drop the block sizes too
    // small for it early; the digest is the same as fuzzy_hash_buf's.
    if (fuzzy_set_total_input_length(state.get(), bytes.size()) != 0)
        return std::nullopt;
    const bool fed = feed(bytes, progress, [&](std::span<const std::uint8_t> chunk) {
        return fuzzy_update(state.get(), chunk.data(), chunk.size()) == 0;
    });
    if (!fed)
        return std::nullopt;
    char result[FUZZY_MAX_RESULT];
    if (fuzzy_digest(state.get(), result, 0) != 0)
        return std::nullopt;
    return std::string(result);
}

std::optional<std::string> tlshDigest(ByteView bytes, const DigestProgress& progress)
{
    TlshDigest tlsh;
    const bool fed = feed(bytes, progress, [&](std::span<const std::uint8_t> chunk) {
        tlsh.update(chunk);
        return true;
    });
    if (!fed)
        return std::nullopt;
    return tlsh.finish();
}

} // namespace vellumark
