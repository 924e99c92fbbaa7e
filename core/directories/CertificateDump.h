#pragma once
// The certificate table as a hexadecimal dump, 16 bytes a line, each line led
// by its offset within the table and ended by the bytes' characters.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/image/ByteView.h"
#include "core/text/Listing.h"
#include "core/text/MessageSink.h"

namespace vellumark {

// Lines are made on demand from the table's bytes, shared with the buffer
// they were read from: a large table costs neither a copy nor its text, and
// a later load does not change what the dump shows.
class CertificateDump final : public Listing {
public:
    CertificateDump() = default;
    CertificateDump(std::shared_ptr<const std::uint8_t[]> owner, std::span<const std::uint8_t> table)
        : m_owner(std::move(owner)), m_table(table)
    {
    }

    // One line per 16 bytes and one more: the partial last line, or the line
    // holding only the next offset when the size is a multiple of 16 (0 included).
    std::size_t size() const override { return m_table.size() / 16 + 1; }
    std::string line(std::size_t i) const override;
    // Line i appended to out.
    void appendLine(std::size_t i, std::string& out) const;

    std::span<const std::uint8_t> bytes() const { return m_table; }
    // The bytes this dump holds beyond the shared buffer.
    std::size_t bytesHeld() const { return sizeof(*this); }

private:
    // Line i written to text, which holds at least a line's capacity; its length.
    std::size_t writeLine(std::size_t i, char* text) const;

    std::shared_ptr<const std::uint8_t[]> m_owner;
    std::span<const std::uint8_t> m_table;
};

// The image's certificate table (entry 4, whose VirtualAddress is a file
// offset), only as far as it lies inside the file. Evaluates the tag as the
// window does: twice on an unknown layout, which dumps nothing.
CertificateDump buildCertificateDump(const ImageBuffer& mem, MessageSink& sink);

} // namespace vellumark
