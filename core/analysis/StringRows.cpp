#include "core/analysis/StringRows.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

StringMatcher::StringMatcher(std::u16string needle, bool caseSensitive) : m_empty(needle.empty())
{
    const auto add = [caseSensitive](Pattern& k, std::uint8_t b, bool foldable) {
        const std::uint8_t lower = (caseSensitive || !foldable) ? b : fold(b);
        const bool letter = !caseSensitive && foldable && lower >= 'a' && lower <= 'z';
        k.bytes.push_back(static_cast<char>(lower));
        k.folds.push_back(static_cast<char>(letter ? 0x20 : 0));
    };
    Pattern ascii;
    bool asciiPossible = true;
    for (char16_t u : needle) {
        if (u > 0xFF || !isAsciiStringChar(static_cast<std::uint8_t>(u))) {
            asciiPossible = false;
            break;
        }
        add(ascii, static_cast<std::uint8_t>(u), true);
    }
    if (asciiPossible)
        m_ascii = std::move(ascii);
    for (char16_t u : needle) {
        // Only a unit below 0x80 folds, and only its low byte.
        add(m_utf16, static_cast<std::uint8_t>(u & 0xFF), u < 0x80);
        add(m_utf16, static_cast<std::uint8_t>(u >> 8), false);
    }
}

bool StringMatcher::handles(const std::u16string& needle, bool caseSensitive)
{
    return caseSensitive || std::all_of(needle.begin(), needle.end(), [](char16_t u) { return u < 0x80; });
}

namespace {

// A pattern ready for the search: its bytes and folds, its first and last
// byte and fold in every lane, and the start places allowed (every byte, or
// every other one for UTF-16 units).
struct Search {
    const std::uint8_t* key;
    const std::uint8_t* folds;
    std::size_t m;
    unsigned step;
#if defined(__SSE2__)
    __m128i k0, f0, kl, fl;
    unsigned places;
#endif
    Search(const std::string& bytes, const std::string& foldBytes, unsigned stride)
        : key(reinterpret_cast<const std::uint8_t*>(bytes.data())),
          folds(reinterpret_cast<const std::uint8_t*>(foldBytes.data())), m(bytes.size()), step(stride)
    {
#if defined(__SSE2__)
        k0 = _mm_set1_epi8(static_cast<char>(key[0]));
        f0 = _mm_set1_epi8(static_cast<char>(folds[0]));
        kl = _mm_set1_epi8(static_cast<char>(key[m - 1]));
        fl = _mm_set1_epi8(static_cast<char>(folds[m - 1]));
        places = stride == 2 ? 0x5555u : 0xFFFFu;
#endif
    }

    bool middleHolds(const std::uint8_t* at) const
    {
        for (std::size_t j = 1; j + 1 < m; ++j)
            if (static_cast<std::uint8_t>(at[j] | folds[j]) != key[j])
                return false;
        return true;
    }

    // Place by place, reading only [p, p + n); n >= m.
    bool inExactly(const std::uint8_t* p, std::uint64_t n) const
    {
        for (std::uint64_t i = 0; i + m <= n; i += step)
            if (static_cast<std::uint8_t>(p[i] | folds[0]) == key[0] &&
                static_cast<std::uint8_t>(p[i + m - 1] | folds[m - 1]) == key[m - 1] && middleHolds(p + i))
                return true;
        return false;
    }

#if defined(__SSE2__)
    // 16 start places at a time, their first and last bytes compared at
    // once; n >= m, and the 15 bytes after [p, p + n) must be readable too.
    // Start places past the last one are masked off, so bytes past the
    // string never match.
    bool inBlocks(const std::uint8_t* p, std::uint64_t n) const
    {
        const std::uint64_t last = n - m;
        for (std::uint64_t i = 0; i <= last; i += 16) {
            const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), f0);
            const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + m - 1)), fl);
            unsigned bits =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, k0), _mm_cmpeq_epi8(b, kl))));
            bits &= places;
            if (last - i < 15)
                bits &= (2u << (last - i)) - 1;
            for (; bits; bits &= bits - 1)
                if (middleHolds(p + i + static_cast<unsigned>(std::countr_zero(bits))))
                    return true;
        }
        return false;
    }
#endif

    // Whether the pattern lies in the n bytes at offset, at an allowed start place.
    bool in(ByteView view, std::uint64_t offset, std::uint64_t n) const
    {
        if (m > n)
            return false;
#if defined(__SSE2__)
        // The blocks read up to 15 bytes past the string: inside the view
        // except near its end.
        if (const auto wide = view.span(offset, n + 15))
            return inBlocks(wide->data(), n);
#endif
        const auto exact = view.span(offset, n);
        return exact && inExactly(exact->data(), n);
    }
};

} // namespace

bool StringMatcher::matches(ByteView view, const FoundString& s) const
{
    if (m_empty)
        return true;
    if (!view.contains(s.offset(), s.byteLength()))
        return false;
    if (s.kind() == StringKind::Ascii)
        return m_ascii && Search(m_ascii->bytes, m_ascii->folds, 1).in(view, s.offset(), s.length());
    return Search(m_utf16.bytes, m_utf16.folds, 2).in(view, s.offset(), s.byteLength());
}

void StringMatcher::select(ByteView view, const FoundString* strings, std::size_t n, std::uint32_t firstId,
                           std::vector<std::uint32_t>& out) const
{
    if (m_empty) {
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(firstId + static_cast<std::uint32_t>(i));
        return;
    }
    std::optional<Search> ascii;
    if (m_ascii)
        ascii.emplace(m_ascii->bytes, m_ascii->folds, 1);
    const Search wide(m_utf16.bytes, m_utf16.folds, 2);
    // Our choice: 32 strings ahead (some 2 KiB of a file's strings): far
    // enough to cover a miss, near enough to stay in the cache.
    constexpr std::size_t kAhead = 32;
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kAhead < n)
            view.prefetch(strings[i + kAhead].offset());
        const FoundString& s = strings[i];
        const bool hit = s.kind() == StringKind::Ascii ? ascii && ascii->in(view, s.offset(), s.length())
                                                       : wide.in(view, s.offset(), s.byteLength());
        if (hit)
            out.push_back(firstId + static_cast<std::uint32_t>(i));
    }
}

} // namespace vellumark
