#pragma once
// What the strings window needs for each found string beyond the scan: where
// it lies (its region and, by the loader's rule, its RVA) and whether it holds
// a plain text, looked for in the string's own bytes without decoding them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/analysis/StringScan.h"
#include "core/image/ImageLayout.h"

namespace vellumark {

enum class StringRegion : std::uint8_t { None, Headers, Section, Overlay };

struct StringPlace {
    StringRegion region = StringRegion::None;
    // The section's place in the table, for StringRegion::Section.
    std::uint32_t section = 0;
    friend bool operator==(const StringPlace&, const StringPlace&) = default;
};

// The region of every byte, read once from a layout; a lookup is logarithmic,
// so that sorting a million strings by region stays cheap. The layout must
// outlive it.
class StringPlaces {
public:
    explicit StringPlaces(const ImageLayout& layout);

    // Below SizeOfHeaders the header region; else the first section in table
    // order whose raw data holds the byte; else the overlay from its start;
    // None elsewhere (a gap between sections) and past the buffer's end.
    StringPlace placeOf(std::uint64_t offset) const;
    // By the loader's rule (LoaderImage::rvaOfOffset); nothing where no RVA maps there.
    std::optional<std::uint32_t> rvaOf(std::uint64_t offset) const { return m_layout.loader().rvaOfOffset(offset); }
    // The section's name bytes as its header stores them, NULs cut.
    std::string sectionName(std::uint32_t section) const;

private:
    struct Segment {
        std::uint64_t start;
        StringPlace place;
    };
    const ImageLayout& m_layout;
    // From `start` up to the next segment's start (the last one to the end).
    std::vector<Segment> m_segments;
    std::uint64_t m_size = 0;
};

// A text looked for in strings as they lie in the file. Our choice: without
// case, only ASCII letters fold (A-Z with a-z): folding others needs the
// Unicode tables, so a caller with a needle of other letters decodes the
// strings itself (handles() says when).
class StringMatcher {
public:
    // needle: UTF-16 code units.
    StringMatcher(std::u16string needle, bool caseSensitive);

    // Whether this matcher can answer for the needle: always with case, and
    // without it only for a needle of ASCII characters.
    static bool handles(const std::u16string& needle, bool caseSensitive);

    // Whether the string's text holds the needle; an empty needle is in every
    // string. False when the string's bytes are not all inside the view.
    bool matches(ByteView view, const FoundString& s) const;
    // Appends firstId + i for each strings[i] that matches, in order. The
    // bytes of the strings ahead are asked for early, which pays when they
    // come in offset order.
    void select(ByteView view, const FoundString* strings, std::size_t n, std::uint32_t firstId,
                std::vector<std::uint32_t>& out) const;

private:
    // The needle as the bytes to find, and what to OR into the file's byte
    // before comparing: 0x20 under a lower-case letter without case (so 'A'
    // and 'a' both give 'a'), 0 elsewhere.
    struct Pattern {
        std::string bytes;
        std::string folds;
    };
    bool m_empty;
    // Unset when a character of the needle cannot occur in an ASCII run.
    std::optional<Pattern> m_ascii;
    // The needle as UTF-16LE bytes.
    Pattern m_utf16;
};

} // namespace vellumark
