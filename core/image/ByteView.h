#pragma once
// The one checked reader over the image bytes. Every read of file data goes
// through ByteView; a read that does not lie wholly inside the view yields
// nothing, so no caller can reach past the buffer's end.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vellumark {

class ImageLayout;

static_assert(std::endian::native == std::endian::little,
              "PE structures are copied byte for byte: a little-endian host is required");

// A structure as far as it lies inside the buffer: its first `present` bytes,
// copied, the rest zero. A field is given only when all its bytes are present,
// so a cut file shows every field before the cut and none after it.
template <class T>
struct Partial {
    static_assert(std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T>);

    // Over-aligned, so that the PE structures' 8-byte members, packed to 4 bytes
    // but at multiples of 8 within their structure, are aligned here too.
    alignas(8) T value{};
    std::uint64_t present = 0;

    bool whole() const { return present == sizeof(T); }

    // True when bytes [offset, offset + n) of the structure are present; cannot wrap.
    bool has(std::uint64_t offset, std::uint64_t n) const { return n <= present && offset <= present - n; }

    // True when every byte of the member (an array member included) is present.
    template <class F>
    bool has(F T::*member) const
    {
        return has(offsetOf(member), sizeof(F));
    }

    // The member's value; nothing when any of its bytes is missing.
    template <class F>
    std::optional<F> get(F T::*member) const
    {
        return at<F>(offsetOf(member));
    }

    // A field of type F at `offset` within the structure (an element of an
    // array member); nothing when any of its bytes is missing.
    template <class F>
    std::optional<F> at(std::uint64_t offset) const
    {
        static_assert(std::is_trivially_copyable_v<F>);
        if (!has(offset, sizeof(F)))
            return std::nullopt;
        F field;
        std::memcpy(&field, reinterpret_cast<const unsigned char*>(&value) + offset, sizeof(F));
        return field;
    }

private:
    // The member's place within the structure, taken from value's own layout.
    template <class F>
    std::uint64_t offsetOf(F T::*member) const
    {
        return static_cast<std::uint64_t>(reinterpret_cast<const unsigned char*>(&(value.*member)) -
                                          reinterpret_cast<const unsigned char*>(&value));
    }
};

class ByteView {
public:
    ByteView() = default;
    ByteView(const std::uint8_t* data, std::uint64_t size) : m_data(data), m_size(size) {}

    std::uint64_t size() const { return m_size; }

    // True when [offset, offset + n) lies inside the view; written so it cannot wrap.
    bool contains(std::uint64_t offset, std::uint64_t n) const
    {
        return n <= m_size && offset <= m_size - n;
    }

    // A whole structure, copied out (the bytes may be unaligned); nothing when it does not fit.
    template <class T>
    std::optional<T> read(std::uint64_t offset) const
    {
        static_assert(std::is_trivially_copyable_v<T>);
        if (!contains(offset, sizeof(T)))
            return std::nullopt;
        T value;
        std::memcpy(&value, m_data + offset, sizeof(T));
        return value;
    }

    // The bytes of a T from offset that lie inside the view; nothing when its
    // first byte does not.
    template <class T>
    std::optional<Partial<T>> readPartial(std::uint64_t offset) const
    {
        if (offset >= m_size)
            return std::nullopt;
        Partial<T> p;
        const std::uint64_t avail = m_size - offset;
        p.present = avail < sizeof(T) ? avail : sizeof(T);
        std::memcpy(&p.value, m_data + offset, static_cast<std::size_t>(p.present));
        return p;
    }

    std::optional<std::uint8_t> u8(std::uint64_t offset) const { return read<std::uint8_t>(offset); }
    std::optional<std::uint16_t> u16(std::uint64_t offset) const { return read<std::uint16_t>(offset); }
    std::optional<std::uint32_t> u32(std::uint64_t offset) const { return read<std::uint32_t>(offset); }
    std::optional<std::uint64_t> u64(std::uint64_t offset) const { return read<std::uint64_t>(offset); }

    // Up to maxLen bytes from offset, stopping before the first zero or the view's end.
    // Empty when offset is at or past the end.
    std::string cString(std::uint64_t offset, std::uint64_t maxLen) const
    {
        return std::string(cStringView(offset, maxLen));
    }

    // The same bytes as cString, seen in place.
    std::string_view cStringView(std::uint64_t offset, std::uint64_t maxLen) const
    {
        if (offset >= m_size)
            return {};
        const std::uint64_t avail = m_size - offset;
        const std::uint64_t limit = maxLen < avail ? maxLen : avail;
        const auto* start = m_data + offset;
        const void* zero = std::memchr(start, 0, static_cast<std::size_t>(limit));
        const std::uint64_t len = zero ? static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(zero) - start) : limit;
        return std::string_view(reinterpret_cast<const char*>(start), static_cast<std::size_t>(len));
    }

    // Up to n bytes from offset, fewer where the view ends first.
    std::vector<std::uint8_t> bytes(std::uint64_t offset, std::uint64_t n) const
    {
        if (offset >= m_size)
            return {};
        const std::uint64_t avail = m_size - offset;
        const std::uint64_t len = n < avail ? n : avail;
        return std::vector<std::uint8_t>(m_data + offset, m_data + offset + len);
    }

    // The range [offset, offset + n) as its own view; nothing when it does not fit.
    std::optional<ByteView> subview(std::uint64_t offset, std::uint64_t n) const
    {
        if (!contains(offset, n))
            return std::nullopt;
        return ByteView(m_data + offset, n);
    }

    // A hint that the byte at offset is read soon: it reads nothing, and an
    // offset outside the view is ignored.
    void prefetch(std::uint64_t offset) const
    {
        if (offset < m_size)
            __builtin_prefetch(m_data + offset);
    }

    // The range [offset, offset + n) in place, for a consumer that takes a
    // block at once (a digest, a DER parser); nothing when it does not fit.
    std::optional<std::span<const std::uint8_t>> span(std::uint64_t offset, std::uint64_t n) const
    {
        if (!contains(offset, n))
            return std::nullopt;
        return std::span<const std::uint8_t>(m_data + offset, static_cast<std::size_t>(n));
    }

private:
    const std::uint8_t* m_data = nullptr;
    std::uint64_t m_size = 0;
};

// The opened file, byte for byte. Its contents are replaced only by a load.
class ImageBuffer {
public:
    ByteView view() const { return ByteView(m_data.get(), m_size); }
    std::uint64_t size() const { return m_size; }
    // A copy of the given bytes, which come from no file.
    void replace(const std::vector<std::uint8_t>& bytes)
    {
        auto data = std::make_unique_for_overwrite<std::uint8_t[]>(bytes.size());
        if (!bytes.empty())
            std::memcpy(data.get(), bytes.data(), bytes.size());
        adopt(std::move(data), bytes.size());
    }
    // Takes over n bytes read elsewhere, freed by their own deleter: a large
    // file is never copied. `path` names the file they were read from (empty
    // when none).
    void adopt(std::shared_ptr<std::uint8_t[]> data, std::uint64_t n, std::string path = {})
    {
        m_data = std::move(data);
        m_size = n;
        m_path = std::move(path);
        m_layout.reset();
    }
    // The file-system name of the file the bytes were read from; empty when
    // they come from no file. A window that writes files never writes here.
    const std::string& sourcePath() const { return m_path; }
    // The bytes as they are now, kept alive for a listing that shows them
    // after a later load has replaced them here.
    std::shared_ptr<const std::uint8_t[]> share() const { return m_data; }
    // The layout of the bytes as they are now, read at the first call after a
    // load and shared from then on (core/image/ImageLayout.h). Called from the
    // GUI thread only; the layout itself may then go to any thread.
    std::shared_ptr<const ImageLayout> layout() const;

private:
    std::shared_ptr<std::uint8_t[]> m_data;
    mutable std::shared_ptr<const ImageLayout> m_layout;
    std::uint64_t m_size = 0;
    std::string m_path;
};

} // namespace vellumark
