#pragma once
// The lines of a long listing (imports, exports, relocations, a dump), built by
// the core and handed to the listing widget in one go. Lines are 8-bit text:
// names from the file keep their bytes and are decoded by the window.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellumark {

class Listing {
public:
    virtual ~Listing() = default;
    virtual std::size_t size() const = 0;
    // Line i without its line break; i < size().
    virtual std::string line(std::size_t i) const = 0;
    // The index of a longest line, when the listing knows it without making
    // every line; kUnknown otherwise.
    static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
    virtual std::size_t longestLine() const { return kUnknown; }
};

// Stored lines, kept compact: one byte string and the end of each line.
class TextLines final : public Listing {
public:
    void reserve(std::size_t bytes, std::size_t lines)
    {
        m_bytes.reserve(bytes);
        m_ends.reserve(lines);
    }
    void add(std::string_view text)
    {
        m_bytes.append(text);
        m_ends.push_back(m_bytes.size());
    }
    // Continues the last line; starts the first one when there is none.
    void append(std::string_view text)
    {
        if (m_ends.empty())
            m_ends.push_back(0);
        m_bytes.append(text);
        m_ends.back() = m_bytes.size();
    }

    std::size_t size() const override { return m_ends.size(); }
    std::string line(std::size_t i) const override { return std::string(view(i)); }
    // The bytes the lines hold, their text and their ends.
    std::size_t bytesHeld() const { return sizeof(*this) + m_bytes.capacity() + m_ends.capacity() * sizeof(std::size_t); }
    std::string_view view(std::size_t i) const
    {
        const std::size_t begin = i == 0 ? 0 : m_ends[i - 1];
        return std::string_view(m_bytes).substr(begin, m_ends[i] - begin);
    }

private:
    std::string m_bytes;
    std::vector<std::size_t> m_ends;
};

} // namespace vellumark
