#pragma once
// Finding bytes in the file: hex with "??" wildcards ("4D 5A ?? 00"), ASCII
// text or UTF-16LE text, optionally without regard to ASCII letter case. A
// pass over hundreds of MiB reports progress and can be stopped.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/image/ByteView.h"

namespace vellumark {

// One byte of a pattern: the bytes it accepts are those b with (b & mask) == value,
// or, for a letter without regard to case, either case of it.
struct PatternByte {
    std::uint8_t value = 0;
    std::uint8_t mask = 0xFF;   // 0: any byte
    bool anyCase = false;       // value is a lower-case ASCII letter; its upper case matches too
};

struct SearchPattern {
    std::vector<PatternByte> bytes;
};

enum class PatternKind { Hex, Ascii, Utf16 };

// The pattern for a text the user typed; nothing (with `error` set to one
// Chinese line saying why) when it is empty or, for hex, not pairs of hex
// digits or "??" separated by optional blanks.
std::optional<SearchPattern> parsePattern(PatternKind kind, const std::string& utf8Text, bool ignoreCase,
                                          std::string* error);

// Called with (done, total) every few MiB; false stops the search.
using SearchProgress = std::function<bool(std::uint64_t, std::uint64_t)>;

class ByteSearcher {
public:
    // The file is searched `chunkSize` bytes at a time (0: the default of
    // 16 MiB); progress is reported after each chunk.
    explicit ByteSearcher(SearchPattern pattern, std::uint64_t chunkSize = 0);

    // The first match starting at or after `from`; nothing when there is none
    // (or the search was stopped).
    std::optional<std::uint64_t> next(ByteView mem, std::uint64_t from, const SearchProgress& progress = {}) const;
    // The last match starting before `before`; nothing as above.
    std::optional<std::uint64_t> previous(ByteView mem, std::uint64_t before,
                                          const SearchProgress& progress = {}) const;
    // How many matches there are (overlapping ones counted); nothing when stopped.
    std::optional<std::uint64_t> count(ByteView mem, const SearchProgress& progress = {}) const;

    std::uint64_t length() const;

private:
    SearchPattern m_pattern;
    // The longest run of bytes without wildcards or case folding, searched
    // first; each hit is then checked against the whole pattern.
    std::uint64_t m_anchorAt = 0;
    std::vector<std::uint8_t> m_anchor;
    std::uint64_t m_chunk;

    template <class OnMatch>
    bool scan(ByteView mem, std::uint64_t first, std::uint64_t last, const SearchProgress& progress,
              OnMatch&& onMatch) const;
};

} // namespace vellumark
