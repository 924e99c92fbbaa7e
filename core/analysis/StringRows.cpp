#include "core/analysis/StringRows.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <map>

#include "core/analysis/Overlay.h"

namespace vellumark {

namespace {

static_assert(std::endian::native == std::endian::little, "UTF-16LE bytes are read as host units");

// Paints [from, to) with `place` over what is there, in a map from a start to
// the place that holds until the next start.
void paint(std::map<std::uint64_t, StringPlace>& m, std::uint64_t from, std::uint64_t to, StringPlace place)
{
    if (from >= to)
        return;
    // The place at `to` goes on after the painted range.
    auto split = [&m](std::uint64_t at) {
        auto it = m.lower_bound(at);
        if (it != m.end() && it->first == at)
            return it;
        return m.emplace_hint(it, at, std::prev(it)->second);
    };
    auto last = split(to);
    auto first = split(from);
    m.erase(first, last);
    m.emplace(from, place);
}

constexpr std::uint8_t fold(std::uint8_t b) { return (b >= 'A' && b <= 'Z') ? static_cast<std::uint8_t>(b + 32) : b; }

} // namespace

StringPlaces::StringPlaces(const ImageLayout& layout) : m_layout(layout), m_size(layout.mem().size())
{
    std::map<std::uint64_t, StringPlace> m{{0, StringPlace{}}};
    // Lowest first: each later paint wins where they meet.
    const LoaderImage& loader = layout.loader();
    if (const auto overlay = overlayFacts(loader).start)
        paint(m, *overlay, m_size, {StringRegion::Overlay, 0});
    const auto& sections = layout.sections();
    for (std::size_t i = sections.size(); i-- > 0;) {
        const IMAGE_SECTION_HEADER& s = sections[i];
        const std::uint64_t start = s.PointerToRawData;
        paint(m, start, std::min(m_size, start + s.SizeOfRawData),
              {StringRegion::Section, static_cast<std::uint32_t>(i)});
    }
    if (const auto headers = loader.sizeOfHeaders())
        paint(m, 0, std::min<std::uint64_t>(m_size, *headers), {StringRegion::Headers, 0});
    m_segments.reserve(m.size());
    for (const auto& [start, place] : m)
        if (start < m_size && (m_segments.empty() || !(m_segments.back().place == place)))
            m_segments.push_back({start, place});
}

StringPlace StringPlaces::placeOf(std::uint64_t offset) const
{
    if (offset >= m_size)
        return {};
    const auto after = std::upper_bound(m_segments.begin(), m_segments.end(), offset,
                                        [](std::uint64_t v, const Segment& s) { return v < s.start; });
    return after == m_segments.begin() ? StringPlace{} : std::prev(after)->place;
}

std::string StringPlaces::sectionName(std::uint32_t section) const
{
    const auto& sections = m_layout.sections();
    return section < sections.size() ? sectionNameBytes(sections[section]) : std::string();
}

StringMatcher::StringMatcher(std::u16string needle, bool caseSensitive)
    : m_units(std::move(needle)), m_caseSensitive(caseSensitive)
{
    std::string ascii;
    bool asciiPossible = true;
    for (char16_t u : m_units) {
        if (u > 0xFF || !isAsciiStringChar(static_cast<std::uint8_t>(u))) {
            asciiPossible = false;
            break;
        }
        const auto b = static_cast<std::uint8_t>(u);
        ascii.push_back(static_cast<char>(caseSensitive ? b : fold(b)));
    }
    if (asciiPossible)
        m_asciiBytes = std::move(ascii);
    for (char16_t u : m_units) {
        const auto unit = (!caseSensitive && u < 0x80) ? char16_t{fold(static_cast<std::uint8_t>(u))} : u;
        m_utf16Bytes.push_back(static_cast<char>(unit & 0xFF));
        m_utf16Bytes.push_back(static_cast<char>(unit >> 8));
    }
}

bool StringMatcher::handles(const std::u16string& needle, bool caseSensitive)
{
    return caseSensitive || std::all_of(needle.begin(), needle.end(), [](char16_t u) { return u < 0x80; });
}

bool StringMatcher::matches(ByteView view, const FoundString& s) const
{
    if (m_units.empty())
        return true;
    const auto bytes = view.span(s.offset(), s.byteLength());
    if (!bytes)
        return false;
    if (s.kind() == StringKind::Ascii)
        return m_asciiBytes && inAscii(bytes->data(), bytes->size());
    return inUtf16(bytes->data(), bytes->size());
}

bool StringMatcher::inAscii(const std::uint8_t* p, std::size_t n) const
{
    const std::string& k = *m_asciiBytes;
    const std::size_t m = k.size();
    if (m > n)
        return false;
    const auto first = static_cast<std::uint8_t>(k[0]);
    if (m_caseSensitive) {
        // The first byte by memchr, the rest compared where it is found.
        const std::uint8_t* end = p + (n - m + 1);
        for (const std::uint8_t* at = p; at < end; ++at) {
            at = static_cast<const std::uint8_t*>(std::memchr(at, first, static_cast<std::size_t>(end - at)));
            if (!at)
                return false;
            if (std::memcmp(at + 1, k.data() + 1, m - 1) == 0)
                return true;
        }
        return false;
    }
    for (std::size_t i = 0; i + m <= n; ++i) {
        if (fold(p[i]) != first)
            continue;
        std::size_t j = 1;
        while (j < m && fold(p[i + j]) == static_cast<std::uint8_t>(k[j]))
            ++j;
        if (j == m)
            return true;
    }
    return false;
}

bool StringMatcher::inUtf16(const std::uint8_t* p, std::size_t n) const
{
    const std::string& k = m_utf16Bytes;
    const std::size_t m = k.size();
    if (m > n)
        return false;
    if (m_caseSensitive) {
        const auto first = static_cast<std::uint8_t>(k[0]);
        const std::uint8_t* end = p + (n - m + 1);
        for (const std::uint8_t* at = p; at < end; ++at) {
            at = static_cast<const std::uint8_t*>(std::memchr(at, first, static_cast<std::size_t>(end - at)));
            if (!at)
                return false;
            // A match must start on a unit of the string, not between two.
            if ((at - p) % 2 == 0 && std::memcmp(at + 1, k.data() + 1, m - 1) == 0)
                return true;
        }
        return false;
    }
    const auto unitAt = [](const std::uint8_t* q) {
        const auto u = static_cast<char16_t>(q[0] | (q[1] << 8));
        return u < 0x80 ? char16_t{fold(static_cast<std::uint8_t>(u))} : u;
    };
    const auto needleAt = [&k](std::size_t j) {
        return static_cast<char16_t>(static_cast<std::uint8_t>(k[2 * j]) | (static_cast<std::uint8_t>(k[2 * j + 1]) << 8));
    };
    const std::size_t units = n / 2, mu = m / 2;
    for (std::size_t i = 0; i + mu <= units; ++i) {
        std::size_t j = 0;
        while (j < mu && unitAt(p + 2 * (i + j)) == needleAt(j))
            ++j;
        if (j == mu)
            return true;
    }
    return false;
}

} // namespace vellumark
