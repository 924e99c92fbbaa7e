#pragma once
// Text strings in the image: runs of ASCII characters, and runs of UTF-16LE
// characters at either byte parity. A scan records where each run lies and
// what kind it is; its text is decoded only when asked for.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/image/ByteView.h"

namespace vellumark {

enum class StringKind : std::uint8_t { Ascii, Utf16 };

// One run, kept in 12 bytes: a scan of a large file finds millions of them.
// The offset has 48 bits and the length (in characters) 47: no buffer we can
// hold in memory on a 64-bit host reaches 2^47 bytes.
class FoundString {
public:
    static constexpr std::uint64_t kMaxOffset = (std::uint64_t{1} << 48) - 1;
    static constexpr std::uint64_t kMaxLength = (std::uint64_t{1} << 47) - 1;

    FoundString() = default;
    // offset <= kMaxOffset and length <= kMaxLength.
    FoundString(std::uint64_t offset, std::uint64_t length, StringKind kind)
        : m_offsetLow(static_cast<std::uint32_t>(offset)),
          m_high(static_cast<std::uint32_t>((offset >> 32) & 0xFFFF) |
                 (static_cast<std::uint32_t>((length >> 32) & 0x7FFF) << 16) |
                 (kind == StringKind::Utf16 ? 0x80000000u : 0u)),
          m_lengthLow(static_cast<std::uint32_t>(length))
    {
    }

    std::uint64_t offset() const { return (std::uint64_t{m_high & 0xFFFF} << 32) | m_offsetLow; }
    // In characters: bytes for ASCII, 16-bit units for UTF-16.
    std::uint64_t length() const { return (std::uint64_t{(m_high >> 16) & 0x7FFF} << 32) | m_lengthLow; }
    StringKind kind() const { return (m_high & 0x80000000u) ? StringKind::Utf16 : StringKind::Ascii; }
    std::uint64_t byteLength() const { return kind() == StringKind::Utf16 ? 2 * length() : length(); }

    friend bool operator==(const FoundString&, const FoundString&) = default;

private:
    std::uint32_t m_offsetLow = 0;
    // Offset bits 32-47, length bits 32-46, and the kind in the top bit.
    std::uint32_t m_high = 0;
    std::uint32_t m_lengthLow = 0;
};
static_assert(sizeof(FoundString) == 12);

struct StringScanOptions {
    static constexpr std::uint32_t kMinLengthLowest = 2;
    static constexpr std::uint32_t kMinLengthHighest = 64;

    // Runs shorter than this many characters are not reported; clamped to 2..64.
    std::uint32_t minLength = 4;
    bool ascii = true;
    bool utf16 = true;
    // UTF-16 runs may also hold any printable BMP character (printableBmp),
    // not only the ASCII ones with a zero high byte.
    bool anyBmp = false;
};

// A part of the buffer to scan: [offset, offset + size).
struct ScanRange {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// Tab, 0x20-0x7E: the characters of an ASCII run, and the low byte of a
// UTF-16 character without the anyBmp option.
bool isAsciiStringChar(std::uint8_t byte);

// Our choice: "printable" for a BMP code unit, without a Unicode database:
// tab, 0x20-0x7E and 0xA0-0xFFFF, less the surrogates (D800-DFFF), the
// private use area (E000-F8FF), the noncharacters FDD0-FDEF and the Specials
// block FFF0-FFFF (annotation controls, replacement characters, FFFE/FFFF).
// Unassigned code points pass: telling them apart needs the Unicode tables.
bool printableBmp(std::uint16_t unit);

// Finds the strings of a view, a part at a time, so that a window can show
// them as they come and stop when asked. The bytes must outlive the scanner.
//
// What is reported:
// - ASCII: every maximal run of isAsciiStringChar bytes with at least
//   minLength bytes.
// - UTF-16: every maximal run of 16-bit little-endian units with at least
//   minLength units, starting at an even or odd offset. A unit is a
//   character when its high byte is zero and its low byte isAsciiStringChar.
//   Our choice: with anyBmp, also when printableBmp holds, neither of its
//   bytes lies in an ASCII run of minLength or more bytes, and it is not a
//   U+xx00 unit starting a run. Otherwise every ASCII text would also read
//   as a run of ideographs at each parity, and UTF-16 text as a second run
//   one byte off. The price: CJK text whose bytes hold minLength ASCII
//   characters in a row is cut there.
// - Two UTF-16 runs never overlap. Our choice: where runs at both parities
//   could, the one that starts first is reported, and the other parity is
//   looked at again only after its end. Without anyBmp they never can.
// - A UTF-16 run's characters are one byte apart from each other, so they
//   never form an ASCII run. An ASCII run and a UTF-16 run share at most one
//   byte: an ASCII run may end on the first character of a UTF-16 run
//   ("HELLOW" and "WORLD" in "HELLOW\0O\0R\0L\0D\0"). Our choice: both are
//   reported whole, each reads as text on its own.
// - Runs never cross a range's ends; a run cut by a range's end (or the
//   file's) is reported when it is long enough.
// Strings come in the order of their offsets.
class StringScanner {
public:
    // The whole view.
    StringScanner(ByteView view, const StringScanOptions& options);
    // Only the given ranges; parts outside the view are left out, and
    // overlapping or touching ranges are joined, so no byte is scanned twice.
    StringScanner(ByteView view, const StringScanOptions& options, std::vector<ScanRange> ranges);

    // Scans about `budget` more bytes (at least one when any are left),
    // appending the strings found; false once every range is done.
    bool scanSome(std::vector<FoundString>& out, std::uint64_t budget);

    bool finished() const { return m_range >= m_ranges.size(); }
    // Bytes scanned so far, and bytes to scan in all.
    std::uint64_t done() const { return m_done; }
    std::uint64_t total() const { return m_total; }
    const StringScanOptions& options() const { return m_options; }

private:
    struct Trackers;
    void startRange();
    void scanStrict(std::uint64_t from, std::uint64_t to, std::vector<FoundString>& out);
    std::uint64_t scanBlocks(std::uint64_t from, std::uint64_t to, std::vector<FoundString>& out);
    void scanAnyBmp(std::uint64_t from, std::uint64_t to, std::vector<FoundString>& out);
    void endRange(std::vector<FoundString>& out);
    void endUnitRun(unsigned parity, std::uint64_t end, std::vector<FoundString>& out);
    bool asciiOwned(std::uint64_t offset);

    ByteView m_view;
    StringScanOptions m_options;
    std::vector<ScanRange> m_ranges;
    std::size_t m_range = 0;
    std::uint64_t m_pos = 0;
    std::uint64_t m_done = 0;
    std::uint64_t m_total = 0;

    // The runs open at m_pos: kNone, or where the run began. The unit
    // trackers are indexed by the parity of their units' offsets.
    static constexpr std::uint64_t kNone = ~std::uint64_t{0};
    std::uint64_t m_asciiStart = kNone;
    std::uint64_t m_unitStart[2] = {kNone, kNone};
    // With anyBmp: the stretch of ASCII characters last looked at, and
    // whether it is long enough to keep its bytes from UTF-16 characters.
    std::uint64_t m_stretchEnd = 0;
    bool m_stretchOwned = false;
};

// The strings of the whole scan, and whether it ran to the end.
struct StringScanResult {
    std::vector<FoundString> strings;
    bool complete = false;
};

// The raw data of each section, as its header gives it (PointerToRawData,
// SizeOfRawData), for a scan of the sections only; the scanner cuts them at
// the buffer's end and joins overlaps. Empty when the layout is unknown or
// no section header lies inside the buffer.
std::vector<ScanRange> sectionRawRanges(ByteView mem);

// Bytes scanned between two calls of the progress callback.
inline constexpr std::uint64_t kStringScanProgressStep = std::uint64_t{4} << 20;

// Called with (bytes done, bytes in all); returns false to stop the scan.
using StringScanProgress = std::function<bool(std::uint64_t, std::uint64_t)>;

// Scans the whole view. `progress` (when set) is called every
// kStringScanProgressStep bytes and at the end; when it stops the scan, the
// strings found so far are kept.
StringScanResult scanStrings(ByteView view, const StringScanOptions& options, const StringScanProgress& progress = {});
// The same over the given ranges only; no ranges, no strings.
StringScanResult scanStrings(ByteView view, const StringScanOptions& options, std::vector<ScanRange> ranges,
                             const StringScanProgress& progress = {});

// The run's text as UTF-8, at most maxChars characters of it; empty when its
// bytes are not all inside the view.
std::string stringText(ByteView view, const FoundString& found, std::uint64_t maxChars = FoundString::kMaxLength);

} // namespace vellumark
