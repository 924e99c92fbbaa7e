#pragma once
// The certificate table as a hexadecimal dump, 16 bytes a line, each line led
// by its offset within the table and ended by the bytes' characters.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/ByteView.h"
#include "core/Listing.h"
#include "core/MessageSink.h"

namespace vellumark {

// Lines are made on demand from a copy of the table's bytes, so a large
// table costs its bytes and not its text.
class CertificateDump final : public Listing {
public:
    explicit CertificateDump(std::vector<std::uint8_t> table);

    // One line per 16 bytes and one more: the partial last line, or the line
    // holding only the next offset when the size is a multiple of 16 (0 included).
    std::size_t size() const override { return m_table.size() / 16 + 1; }
    std::string line(std::size_t i) const override;
    // Line i appended to out.
    void appendLine(std::size_t i, std::string& out) const;

    const std::vector<std::uint8_t>& bytes() const { return m_table; }

private:
    std::vector<std::uint8_t> m_table;
};

// The image's certificate table (entry 4, whose VirtualAddress is a file
// offset), only as far as it lies inside the file. Evaluates the tag as the
// window does: twice on an unknown layout, which dumps nothing.
CertificateDump buildCertificateDump(ByteView mem, MessageSink& sink);

} // namespace vellumark
