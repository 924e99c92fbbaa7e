#include "core/analysis/StringScan.h"

#include "core/text/Utf8.h"

#include "core/image/Unit_main.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vellumark {

namespace {

constexpr std::uint8_t kAsciiChar = 1;
constexpr std::uint8_t kZero = 2;

// One look-up per byte: whether it is an ASCII string character, and whether
// it is zero (the high byte of a UTF-16 unit of an ASCII character).
constexpr std::array<std::uint8_t, 256> makeClassTable()
{
    std::array<std::uint8_t, 256> t{};
    t[0] = kZero;
    t[0x09] = kAsciiChar;
    for (unsigned b = 0x20; b <= 0x7E; ++b)
        t[b] = kAsciiChar;
    return t;
}
constexpr std::array<std::uint8_t, 256> kClass = makeClassTable();

// A FoundString keeps 48 offset bits and 47 length bits. No buffer in memory
// reaches 2^47 bytes; should one ever, the scan stops there.
constexpr std::uint64_t kScanLimit = FoundString::kMaxLength + 1;

std::vector<ScanRange> normalised(std::vector<ScanRange> ranges, std::uint64_t viewSize)
{
    const std::uint64_t limit = std::min(viewSize, kScanLimit);
    std::vector<ScanRange> kept;
    for (const ScanRange& r : ranges) {
        if (r.offset >= limit || r.size == 0)
            continue;
        kept.push_back({r.offset, std::min(r.size, limit - r.offset)});
    }
    std::sort(kept.begin(), kept.end(), [](const ScanRange& a, const ScanRange& b) { return a.offset < b.offset; });
    std::vector<ScanRange> merged;
    for (const ScanRange& r : kept) {
        // Our choice: touching ranges (two sections back to back) are one,
        // so a string across their border is found whole.
        if (!merged.empty() && r.offset <= merged.back().offset + merged.back().size) {
            ScanRange& last = merged.back();
            last.size = std::max(last.offset + last.size, r.offset + r.size) - last.offset;
        } else {
            merged.push_back(r);
        }
    }
    return merged;
}


} // namespace

bool isAsciiStringChar(std::uint8_t byte)
{
    return (kClass[byte] & kAsciiChar) != 0;
}

bool printableBmp(std::uint16_t unit)
{
    if (unit < 0x100)
        return isAsciiStringChar(static_cast<std::uint8_t>(unit)) || unit >= 0xA0;
    if (unit >= 0xD800 && unit <= 0xF8FF)
        return false;
    if (unit >= 0xFDD0 && unit <= 0xFDEF)
        return false;
    return unit < 0xFFF0;
}

StringScanner::StringScanner(ByteView view, const StringScanOptions& options)
    : StringScanner(view, options, {ScanRange{0, view.size()}})
{
}

StringScanner::StringScanner(ByteView view, const StringScanOptions& options, std::vector<ScanRange> ranges)
    : m_view(view), m_options(options), m_ranges(normalised(std::move(ranges), view.size()))
{
    m_options.minLength =
        std::clamp(m_options.minLength, StringScanOptions::kMinLengthLowest, StringScanOptions::kMinLengthHighest);
    for (const ScanRange& r : m_ranges)
        m_total += r.size;
    if (!finished())
        startRange();
}

void StringScanner::startRange()
{
    const std::uint64_t s = m_ranges[m_range].offset;
    m_pos = s;
    // "No run" is kept as a start just past the last byte looked at, so that
    // a run's length is always the distance to its start.
    m_asciiStart = s;
    m_unitStart[s & 1] = s;
    m_unitStart[(s + 1) & 1] = s + 1;
    m_stretchEnd = s;
    m_stretchOwned = false;
}

bool StringScanner::scanSome(std::vector<FoundString>& out, std::uint64_t budget)
{
    std::uint64_t left = std::max<std::uint64_t>(budget, 1);
    while (left > 0 && !finished()) {
        const ScanRange& r = m_ranges[m_range];
        const std::uint64_t end = r.offset + r.size;
        const std::uint64_t n = std::min(left, end - m_pos);
        if (m_options.anyBmp)
            scanAnyBmp(m_pos, m_pos + n, out);
        else
            scanStrict(m_pos, m_pos + n, out);
        m_pos += n;
        m_done += n;
        left -= n;
        if (m_pos == end) {
            endRange(out);
            ++m_range;
            if (!finished())
                startRange();
        }
    }
    return !finished();
}

namespace {

using Bits128 = unsigned __int128;

#if !defined(__SSE2__)
// Bit k of the result is bit 0 of byte k of x.
std::uint64_t lowBitOfEachByte(std::uint64_t x)
{
    // Each byte's bit lands on its own bit of the top byte: no carries.
    return ((x & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56;
}
#endif

// Bit j is set where bits j - n + 1 .. j of w are all set.
Bits128 runsOfAtLeast(Bits128 w, std::uint64_t n)
{
    std::uint64_t len = 1;
    while (2 * len <= n) {
        w &= w << len;
        len *= 2;
    }
    if (len < n)
        w &= w << (n - len);
    return w;
}

std::uint64_t highestBit(std::uint64_t x)
{
    return 63u - static_cast<std::uint64_t>(std::countl_zero(x));
}

constexpr std::uint64_t kEvenBits = 0x5555555555555555ull;

// The classes of 64 bytes as two masks, bit k for byte k: ASCII string
// characters, and zeros.
void classifyBlock(const std::uint8_t* b, std::uint64_t& ascii, std::uint64_t& zero)
{
    ascii = 0;
    zero = 0;
#if defined(__SSE2__)
    // The table's classes in four compares per 16 bytes; 0x20-0x7E are the
    // bytes that are above 0x1F and below 0x7F as signed numbers.
    const __m128i low = _mm_set1_epi8(0x1F);
    const __m128i high = _mm_set1_epi8(0x7F);
    const __m128i tab = _mm_set1_epi8(0x09);
    const __m128i nul = _mm_setzero_si128();
    for (unsigned w = 0; w < 4; ++w) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * w));
        const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(v, low), _mm_cmplt_epi8(v, high));
        const __m128i isAscii = _mm_or_si128(printable, _mm_cmpeq_epi8(v, tab));
        ascii |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(isAscii))} << (16 * w);
        zero |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, nul)))} << (16 * w);
    }
#else
    for (unsigned w = 0; w < 8; ++w) {
        std::uint64_t x = 0;
        for (unsigned k = 0; k < 8; ++k)
            x |= std::uint64_t{kClass[b[8 * w + k]]} << (8 * k);
        ascii |= lowBitOfEachByte(x) << (8 * w);
        zero |= lowBitOfEachByte(x >> 1) << (8 * w);
    }
#endif
}

} // namespace

// Whole 64-byte blocks from `from`, as the byte loop in scanStrict would see
// them, but with each byte's class as one bit of two masks: the tests that
// end a run then cost a few operations a block, and only the runs that end
// are visited. Returns where it stopped.
std::uint64_t StringScanner::scanBlocks(std::uint64_t from, std::uint64_t to, std::vector<FoundString>& out)
{
    if (to - from < 64)
        return from;
    const auto bytes = m_view.span(from, to - from);
    if (!bytes)
        return from;
    const std::uint8_t* p = bytes->data();
    const std::uint64_t rangeStart = m_ranges[m_range].offset;
    const std::uint64_t min = m_options.minLength;
    std::uint64_t asciiStart = m_asciiStart;
    std::uint64_t* const unitStart = m_unitStart;
    std::uint64_t prevAscii = from > rangeStart && isAsciiStringChar(m_view.u8(from - 1).value_or(0)) ? 1 : 0;

    std::uint64_t base = from;
    for (; to - base >= 64; base += 64) {
        std::uint64_t ascii;
        std::uint64_t zero;
        classifyBlock(p + (base - from), ascii, zero);

        // ASCII runs of min or more ending at byte k: the run open at the
        // block's start fills the top bits of the 64 before it.
        const std::uint64_t before = base - asciiStart;
        const std::uint64_t carried = before >= 64 ? ~std::uint64_t{0} : before == 0 ? 0 : ~std::uint64_t{0} << (64 - before);
        const Bits128 longRuns = runsOfAtLeast((Bits128{ascii} << 64) | carried, min);
        const std::uint64_t asciiEnds = ~ascii & static_cast<std::uint64_t>(longRuns >> 63);

        // Bit k: the unit at base + k - 1 is an ASCII character. A unit run
        // ends where an invalid unit follows a valid one of its parity.
        const std::uint64_t units = ((ascii << 1) | prevAscii) & zero;
        const auto validBefore = [&](std::uint64_t back) -> std::uint64_t {
            if (base < rangeStart + back)
                return 0;
            const std::uint64_t u = base - back;
            return unitStart[u & 1] <= u ? 1 : 0;
        };
        const std::uint64_t unitCarry = validBefore(3) | (validBefore(2) << 1);
        const std::uint64_t unitEnds = ~units & ((units << 2) | unitCarry);

        for (std::uint64_t events = asciiEnds | unitEnds; events; events &= events - 1) {
            const auto k = static_cast<unsigned>(std::countr_zero(events));
            const std::uint64_t below = (std::uint64_t{1} << k) - 1;
            if ((asciiEnds >> k) & 1) {
                const std::uint64_t nonAscii = ~ascii & below;
                const std::uint64_t start = nonAscii ? base + highestBit(nonAscii) + 1 : asciiStart;
                if (m_options.ascii)
                    out.emplace_back(start, base + k - start, StringKind::Ascii);
            }
            if ((unitEnds >> k) & 1) {
                const std::uint64_t unit = base + k - 1;
                const std::uint64_t invalid = ~units & below & ((k & 1) ? ~kEvenBits : kEvenBits);
                const std::uint64_t start = invalid ? base + highestBit(invalid) + 1 : unitStart[unit & 1];
                if (unit - start >= 2 * min && m_options.utf16)
                    out.emplace_back(start, (unit - start) / 2, StringKind::Utf16);
            }
        }

        if (~ascii)
            asciiStart = base + highestBit(~ascii) + 1;
        for (std::uint64_t parity : {0u, 1u}) {
            const std::uint64_t invalid = ~units & (parity ? ~kEvenBits : kEvenBits);
            if (invalid)
                unitStart[(base + parity - 1) & 1] = base + highestBit(invalid) + 1;
        }
        prevAscii = ascii >> 63;
    }
    m_asciiStart = asciiStart;
    return base;
}

// The unit that starts at byte i - 1 is complete at byte i; units of the two
// parities take turns, so their run starts swap at every byte.
void StringScanner::scanStrict(std::uint64_t begin, std::uint64_t to, std::vector<FoundString>& out)
{
    const std::uint64_t from = scanBlocks(begin, to, out);
    if (from == to)
        return;
    const auto bytes = m_view.span(from, to - from);
    if (!bytes)
        return;
    const std::uint8_t* p = bytes->data();
    const std::uint64_t rangeStart = m_ranges[m_range].offset;
    const std::uint64_t min = m_options.minLength;
    const bool wantAscii = m_options.ascii;
    const bool wantUtf16 = m_options.utf16;

    std::uint64_t asciiStart = m_asciiStart;
    // The run of the unit completing at byte i, and that of the other parity.
    std::uint64_t unitNow = m_unitStart[(from + 1) & 1];
    std::uint64_t unitNext = m_unitStart[from & 1];
    // Whether byte i - 1 is an ASCII character; nothing before the range.
    bool prevAscii = false;
    if (from > rangeStart)
        prevAscii = isAsciiStringChar(m_view.u8(from - 1).value_or(0));

    // The tests that end a run are combined without branching: only a run
    // long enough to report takes a branch, and that is rare.
    for (std::uint64_t i = from; i < to; ++i) {
        const std::uint8_t c = kClass[p[i - from]];
        const bool isAscii = (c & kAsciiChar) != 0;
        if ((!isAscii) & (i - asciiStart >= min)) [[unlikely]] {
            if (wantAscii)
                out.emplace_back(asciiStart, i - asciiStart, StringKind::Ascii);
        }
        asciiStart = isAscii ? asciiStart : i + 1;

        // The unit at i - 1 (only once i - 1 is inside the range: before
        // that, unitNow is i + 1 and the length test fails).
        const bool unitOk = prevAscii & ((c & kZero) != 0);
        if ((!unitOk) & (i >= unitNow + 2 * min + 1)) [[unlikely]] {
            if (wantUtf16)
                out.emplace_back(unitNow, (i - 1 - unitNow) / 2, StringKind::Utf16);
        }
        unitNow = unitOk ? unitNow : i + 1;
        std::swap(unitNow, unitNext);
        prevAscii = isAscii;
    }
    m_asciiStart = asciiStart;
    // After the loop, unitNow belongs to the unit completing at `to`, which
    // starts at to - 1.
    m_unitStart[(to + 1) & 1] = unitNow;
    m_unitStart[to & 1] = unitNext;
}

// Byte `offset` lies in a stretch of ASCII characters of minLength or more;
// asked for each byte of the range in turn.
bool StringScanner::asciiOwned(std::uint64_t offset)
{
    if (offset < m_stretchEnd)
        return m_stretchOwned;
    const ScanRange& r = m_ranges[m_range];
    const std::uint64_t end = r.offset + r.size;
    std::uint64_t e = offset;
    while (e < end && isAsciiStringChar(m_view.u8(e).value_or(0)))
        ++e;
    m_stretchOwned = e - offset >= m_options.minLength;
    m_stretchEnd = e > offset ? e : offset + 1;
    return m_stretchOwned;
}

void StringScanner::endUnitRun(unsigned parity, std::uint64_t end, std::vector<FoundString>& out)
{
    const std::uint64_t start = m_unitStart[parity];
    const std::uint64_t other = m_unitStart[parity ^ 1];
    if (end >= start + 2 * std::uint64_t{m_options.minLength}) {
        // A run of the other parity that began first holds this one wholly
        // and is reported itself when it ends.
        if (other < start)
            return;
        if (m_options.utf16)
            out.emplace_back(start, (end - start) / 2, StringKind::Utf16);
        // The other parity starts again after this run: its next unit, at
        // end + 1, is the first one clear of it.
        m_unitStart[parity ^ 1] = end + 1;
    }
}

void StringScanner::scanAnyBmp(std::uint64_t from, std::uint64_t to, std::vector<FoundString>& out)
{
    const auto bytes = m_view.span(from, to - from);
    if (!bytes)
        return;
    const std::uint8_t* p = bytes->data();
    const std::uint64_t rangeStart = m_ranges[m_range].offset;
    const std::uint64_t min = m_options.minLength;

    std::uint8_t prev = 0;
    bool prevOwned = false;
    if (from > rangeStart) {
        prev = m_view.u8(from - 1).value_or(0);
        prevOwned = asciiOwned(from - 1);
    }
    for (std::uint64_t i = from; i < to; ++i) {
        const std::uint8_t b = p[i - from];
        const bool isAscii = isAsciiStringChar(b);
        if (!isAscii && i - m_asciiStart >= min && m_options.ascii)
            out.emplace_back(m_asciiStart, i - m_asciiStart, StringKind::Ascii);
        if (!isAscii)
            m_asciiStart = i + 1;

        const bool owned = asciiOwned(i);
        if (i > rangeStart) {
            const auto unit = static_cast<std::uint16_t>(prev | (b << 8));
            const unsigned parity = static_cast<unsigned>((i - 1) & 1);
            // A unit with a zero high byte shares at most its low byte with
            // an ASCII run, at that run's end: taken like any other. Our
            // choice: a run does not start with U+0100, U+0200, ... U+FF00.
            // That is how UTF-16 text (or a terminator's zero) before a
            // character reads one byte off, and such a run would start a
            // byte before the true one and hold it back.
            const bool runOpen = m_unitStart[parity] < i - 1;
            const bool ok = printableBmp(unit) && (b == 0 || (!prevOwned && !owned && (prev != 0 || runOpen)));
            if (!ok) {
                endUnitRun(parity, i - 1, out);
                m_unitStart[parity] = i + 1;
            }
        }
        prev = b;
        prevOwned = owned;
    }
}

void StringScanner::endRange(std::vector<FoundString>& out)
{
    const std::uint64_t end = m_ranges[m_range].offset + m_ranges[m_range].size;
    const std::size_t first = out.size();
    if (end - m_asciiStart >= m_options.minLength && m_options.ascii)
        out.emplace_back(m_asciiStart, end - m_asciiStart, StringKind::Ascii);
    // Each parity's run ends after its last whole unit. The earlier-starting
    // run goes first, so that it can hold back the other.
    const auto runEnd = [&](unsigned parity) { return (end & 1) == parity ? end : end - 1; };
    const unsigned early = m_unitStart[0] <= m_unitStart[1] ? 0u : 1u;
    for (unsigned parity : {early, early ^ 1u}) {
        const std::uint64_t e = runEnd(parity);
        if (e > m_unitStart[parity])
            endUnitRun(parity, e, out);
        m_unitStart[parity] = e + 2;
    }
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
              [](const FoundString& a, const FoundString& b) { return a.offset() < b.offset(); });
}

std::vector<ScanRange> sectionRawRanges(ByteView mem)
{
    std::vector<ScanRange> ranges;
    const auto table = sectionTableOf(mem, platformOf(mem));
    const auto count = fieldOf(GetFILEHeader(mem), &IMAGE_FILE_HEADER::NumberOfSections);
    if (!table || !count)
        return ranges;
    // Our choice: the raw data as the header gives it, not rounded to
    // FileAlignment as a loader would: these are the bytes the section names.
    forEachSection(mem, *table, *count, [&](const IMAGE_SECTION_HEADER& sec) {
        ranges.push_back({sec.PointerToRawData, sec.SizeOfRawData});
        return false;
    });
    return ranges;
}

namespace {
StringScanResult runScan(StringScanner& scanner, const StringScanProgress& progress)
{
    StringScanResult result;
    bool sized = false;
    while (scanner.scanSome(result.strings, kStringScanProgressStep)) {
        if (progress && !progress(scanner.done(), scanner.total()))
            return result;
        // Our choice: the list is sized once, from the first part's share of
        // strings and an eighth more, but never for more than a string every
        // 16 bytes: a list grown by doubling copies and touches twice the
        // memory, and on a large file that costs more than the scan.
        if (!sized) {
            sized = true;
            const double share = static_cast<double>(result.strings.size()) / static_cast<double>(scanner.done());
            const double estimate = share * static_cast<double>(scanner.total()) * 1.125;
            result.strings.reserve(static_cast<std::size_t>(std::min(estimate, static_cast<double>(scanner.total() / 16))));
        }
    }
    if (progress)
        (void)progress(scanner.done(), scanner.total());
    result.complete = true;
    return result;
}
} // namespace

StringScanResult scanStrings(ByteView view, const StringScanOptions& options, const StringScanProgress& progress)
{
    StringScanner scanner(view, options);
    return runScan(scanner, progress);
}

StringScanResult scanStrings(ByteView view, const StringScanOptions& options, std::vector<ScanRange> ranges,
                             const StringScanProgress& progress)
{
    StringScanner scanner(view, options, std::move(ranges));
    return runScan(scanner, progress);
}

std::string stringText(ByteView view, const FoundString& found, std::uint64_t maxChars)
{
    if (!view.contains(found.offset(), found.byteLength()))
        return {};
    const std::uint64_t n = std::min(found.length(), maxChars);
    std::string text;
    if (found.kind() == StringKind::Ascii) {
        const auto bytes = view.span(found.offset(), n);
        if (bytes)
            text.assign(bytes->begin(), bytes->end());
        return text;
    }
    const auto bytes = view.span(found.offset(), 2 * n);
    if (!bytes)
        return {};
    text.reserve(static_cast<std::size_t>(n));
    for (std::size_t k = 0; k + 1 < bytes->size(); k += 2) {
        const std::uint32_t unit = (*bytes)[k] | (std::uint32_t{(*bytes)[k + 1]} << 8);
        // A scan never takes a surrogate; a run made elsewhere may hold one.
        appendUtf8(text, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFDu : unit);
    }
    return text;
}

} // namespace vellumark
