#include "core/analysis/ByteSearch.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

namespace vellumark {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isAsciiLetter(std::uint8_t b)
{
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
}

PatternByte exact(std::uint8_t b, bool ignoreCase)
{
    if (ignoreCase && isAsciiLetter(b))
        return {static_cast<std::uint8_t>(b | 0x20), 0xFF, true};
    return {b, 0xFF, false};
}

// Blank-separated groups of digit pairs or "??": "4D 5A ?? 00", "4d5a??00".
// Our choice: no half-byte wildcards ("4?"); a pair is two digits or "??".
std::optional<SearchPattern> parseHexText(const std::string& text, std::string* error)
{
    SearchPattern p;
    std::size_t i = 0;
    while (i < text.size()) {
        if (isBlank(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !isBlank(text[end]))
            ++end;
        const std::string group = text.substr(i, end - i);
        if (group.size() % 2 != 0) {
            if (error)
                *error = "十六进制文本无效：“" + group + "” 不是成对的十六进制数字或 ??";
            return std::nullopt;
        }
        for (std::size_t k = 0; k < group.size(); k += 2) {
            if (group[k] == '?' && group[k + 1] == '?') {
                p.bytes.push_back({0, 0, false});
                continue;
            }
            const int hi = hexDigit(group[k]);
            const int lo = hexDigit(group[k + 1]);
            if (hi < 0 || lo < 0) {
                if (error)
                    *error = "十六进制文本无效：“" + group.substr(k, 2) + "” 不是十六进制数字或 ??";
                return std::nullopt;
            }
            p.bytes.push_back({static_cast<std::uint8_t>(hi * 16 + lo), 0xFF, false});
        }
        i = end;
    }
    return p;
}

// The code points of a UTF-8 text; nothing when it is not well-formed
// (overlong forms, surrogates and values past U+10FFFF included).
std::optional<std::vector<char32_t>> decodeUtf8(const std::string& text)
{
    std::vector<char32_t> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<std::uint8_t>(text[i]);
        int extra = 0;
        char32_t cp = 0;
        char32_t least = 0;
        if (b0 < 0x80) {
            cp = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            extra = 1, cp = b0 & 0x1Fu, least = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            extra = 2, cp = b0 & 0x0Fu, least = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            extra = 3, cp = b0 & 0x07u, least = 0x10000;
        } else {
            return std::nullopt;
        }
        if (text.size() - i <= static_cast<std::size_t>(extra))
            return std::nullopt;
        for (int k = 1; k <= extra; ++k) {
            const auto b = static_cast<std::uint8_t>(text[i + static_cast<std::size_t>(k)]);
            if ((b & 0xC0) != 0x80)
                return std::nullopt;
            cp = (cp << 6) | (b & 0x3Fu);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt;
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

bool matchesByte(const PatternByte& p, std::uint8_t b)
{
    // (b | 0x20) equals a lower-case letter only for that letter in either case.
    if (p.anyCase)
        return static_cast<std::uint8_t>(b | 0x20) == p.value;
    return (b & p.mask) == p.value;
}

bool matchesAt(const std::vector<PatternByte>& pattern, const std::uint8_t* at)
{
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (!matchesByte(pattern[i], at[i]))
            return false;
    }
    return true;
}

bool isAnchorByte(const PatternByte& p)
{
    return p.mask == 0xFF && !p.anyCase;
}

// Our choice: 16 MiB a chunk, so that progress comes a few times a second
// and a stop is felt at once.
constexpr std::uint64_t kDefaultChunk = 16ull << 20;

} // namespace

std::optional<SearchPattern> parsePattern(PatternKind kind, const std::string& utf8Text, bool ignoreCase,
                                          std::string* error)
{
    const auto fail = [&](const char* why) -> std::optional<SearchPattern> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    std::optional<SearchPattern> p;
    switch (kind) {
    case PatternKind::Hex:
        // Our choice: hex bytes are matched as typed, case or not.
        p = parseHexText(utf8Text, error);
        if (!p)
            return std::nullopt;
        break;
    case PatternKind::Ascii: {
        SearchPattern out;
        for (const char c : utf8Text) {
            const auto b = static_cast<std::uint8_t>(c);
            if (b >= 0x80)
                return fail("文本含有非 ASCII 字符，请改用 UTF-16 查找");
            out.bytes.push_back(exact(b, ignoreCase));
        }
        p = std::move(out);
        break;
    }
    case PatternKind::Utf16: {
        const auto points = decodeUtf8(utf8Text);
        if (!points)
            return fail("文本不是有效的 UTF-8");
        SearchPattern out;
        const auto unit = [&](std::uint32_t u) {
            const auto low = static_cast<std::uint8_t>(u & 0xFF);
            const auto high = static_cast<std::uint8_t>(u >> 8);
            // Only a unit whose high byte is zero is an ASCII letter.
            out.bytes.push_back(high == 0 ? exact(low, ignoreCase) : PatternByte{low, 0xFF, false});
            out.bytes.push_back({high, 0xFF, false});
        };
        for (const char32_t cp : *points) {
            if (cp < 0x10000) {
                unit(cp);
            } else {
                const std::uint32_t v = cp - 0x10000;
                unit(0xD800 + (v >> 10));
                unit(0xDC00 + (v & 0x3FF));
            }
        }
        p = std::move(out);
        break;
    }
    }
    if (p->bytes.empty())
        return fail("查找内容为空");
    return p;
}

ByteSearcher::ByteSearcher(SearchPattern pattern, std::uint64_t chunkSize)
    : m_pattern(std::move(pattern)), m_chunk(chunkSize ? chunkSize : kDefaultChunk)
{
    const auto& bytes = m_pattern.bytes;
    std::size_t best = 0, bestAt = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        if (!isAnchorByte(bytes[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < bytes.size() && isAnchorByte(bytes[end]))
            ++end;
        if (end - i > best)
            best = end - i, bestAt = i;
        i = end;
    }
    m_anchorAt = bestAt;
    for (std::size_t i = bestAt; i < bestAt + best; ++i)
        m_anchor.push_back(bytes[i].value);
}

std::uint64_t ByteSearcher::length() const
{
    return m_pattern.bytes.size();
}

// Calls onMatch with every match starting in [first, last), in file order,
// until it returns true. Chunks of start positions are searched in turn; each
// reads its starts' bytes and the pattern's length - 1 after them, so a
// match across two chunks is found in the chunk where it starts, once.
// Returns false when progress stopped the search.
template <class OnMatch>
bool ByteSearcher::scan(ByteView mem, std::uint64_t first, std::uint64_t last, const SearchProgress& progress,
                        OnMatch&& onMatch) const
{
    const std::uint64_t n = length();
    if (n == 0 || n > mem.size())
        return true;
    last = std::min(last, mem.size() - n + 1);
    if (first >= last)
        return true;
    const std::uint64_t total = last - first;
    const std::size_t anchorLen = m_anchor.size();
    std::optional<std::boyer_moore_horspool_searcher<const std::uint8_t*>> searcher;
    if (anchorLen > 1)
        searcher.emplace(m_anchor.data(), m_anchor.data() + anchorLen);
    for (std::uint64_t start = first; start < last;) {
        const std::uint64_t stop = last - start > m_chunk ? start + m_chunk : last;
        // The bytes every start in [start, stop) needs: inside mem, as `last` was cut.
        const auto bytes = mem.span(start, stop - start + n - 1);
        if (!bytes)
            return true;
        const std::uint8_t* base = bytes->data();
        const std::size_t starts = static_cast<std::size_t>(stop - start);
        if (anchorLen == 0) {
            // No byte to look for first: try every start.
            const PatternByte& head = m_pattern.bytes.front();
            for (std::size_t i = 0; i < starts; ++i) {
                if (matchesByte(head, base[i]) && matchesAt(m_pattern.bytes, base + i) && onMatch(start + i))
                    return true;
            }
        } else {
            // The anchor of a start s lies at s + m_anchorAt; anchors past the
            // last start's are not searched.
            const std::uint8_t* from = base + m_anchorAt;
            const std::uint8_t* to = base + m_anchorAt + starts - 1 + anchorLen;
            while (from < to) {
                const std::uint8_t* hit;
                if (anchorLen == 1) {
                    hit = static_cast<const std::uint8_t*>(
                        std::memchr(from, m_anchor[0], static_cast<std::size_t>(to - from)));
                    if (!hit)
                        break;
                } else {
                    hit = (*searcher)(from, to).first;
                    if (hit == to)
                        break;
                }
                const std::uint8_t* at = hit - m_anchorAt;
                if (matchesAt(m_pattern.bytes, at) && onMatch(start + static_cast<std::uint64_t>(at - base)))
                    return true;
                from = hit + 1;
            }
        }
        start = stop;
        if (progress && !progress(start - first, total))
            return false;
    }
    return true;
}

std::optional<std::uint64_t> ByteSearcher::next(ByteView mem, std::uint64_t from, const SearchProgress& progress) const
{
    std::optional<std::uint64_t> found;
    const bool finished = scan(mem, from, mem.size(), progress, [&](std::uint64_t at) {
        found = at;
        return true;
    });
    if (!finished)
        return std::nullopt;
    return found;
}

std::optional<std::uint64_t> ByteSearcher::previous(ByteView mem, std::uint64_t before,
                                                    const SearchProgress& progress) const
{
    const std::uint64_t n = length();
    if (n == 0 || n > mem.size())
        return std::nullopt;
    std::uint64_t end = std::min(before, mem.size() - n + 1);
    const std::uint64_t total = end;
    // Chunks from the end backwards; within one, the last match wins.
    while (end > 0) {
        const std::uint64_t start = end > m_chunk ? end - m_chunk : 0;
        std::optional<std::uint64_t> found;
        scan(mem, start, end, {}, [&](std::uint64_t at) {
            found = at;
            return false;
        });
        if (found)
            return found;
        end = start;
        if (progress && !progress(total - end, total))
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> ByteSearcher::count(ByteView mem, const SearchProgress& progress) const
{
    std::uint64_t matches = 0;
    const bool finished = scan(mem, 0, mem.size(), progress, [&](std::uint64_t) {
        ++matches;
        return false;
    });
    if (!finished)
        return std::nullopt;
    return matches;
}

} // namespace vellumark
