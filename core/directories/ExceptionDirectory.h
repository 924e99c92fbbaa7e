#pragma once
// The exception directory (.pdata): RUNTIME_FUNCTION entries of x64 images,
// the two-word entries of ARM64 and ARMv7 images, and x64 UNWIND_INFO.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/image/ByteView.h"
#include "core/directories/CertificateDump.h"
#include "core/text/Listing.h"
#include "core/image/LoaderRva.h"
#include "core/image/StructureBytes.h"

namespace vellumark {

enum class ExceptionFormat {
    X64,     // BeginAddress, EndAddress, UnwindInfoAddress
    TwoWord, // BeginAddress, UnwindData (ARM64, ARMv7)
    Dump,    // any other machine: the directory's bytes
};

// Machine 0x8664 → X64; 0xAA64 and 0x1C4 → TwoWord; anything else, or none → Dump.
ExceptionFormat exceptionFormatOf(std::optional<std::uint16_t> machine);

// The directory's lines, made when shown: any notes, then for a table a
// header line and one line per entry; for a dump its lines.
class ExceptionListing final : public Listing {
public:
    ExceptionListing(std::shared_ptr<const std::uint8_t[]> owner, LoaderImage image, ExceptionFormat format,
                     ByteView table, std::uint64_t entries, std::vector<std::string> notes,
                     CertificateDump dump = {});

    ExceptionFormat format() const { return m_format; }
    // What could not be read, one sentence each (the listing's first lines).
    const std::vector<std::string>& notes() const { return m_notes; }
    std::uint64_t entryCount() const { return m_entries; }
    // The line of entry 0 (the header line is just before it); for a dump,
    // the first dump line.
    std::size_t firstEntryLine() const;
    // The entry a line shows; nothing for a note, the header or a dump line.
    std::optional<std::uint64_t> entryOfLine(std::size_t line) const;
    // The entry line `line` shows, as the loader maps it; nothing where
    // entryOfLine gives nothing.
    std::optional<RowStructure> rowStructure(std::size_t line) const;

    std::size_t size() const override;
    std::string line(std::size_t i) const override;
    // Line i appended to out.
    void appendLine(std::size_t i, std::string& out) const;
    // Entry i's line appended to out; i < entryCount().
    void appendEntry(std::uint64_t i, std::string& out) const;

    // For x64: entry i's UNWIND_INFO decoded, from the bytes this listing
    // was made from. Empty for other formats.
    std::vector<std::string> unwindInfo(std::uint64_t i) const;

private:
    std::shared_ptr<const std::uint8_t[]> m_owner;
    LoaderImage m_image;
    ExceptionFormat m_format;
    ByteView m_table;
    std::uint64_t m_entries;
    std::vector<std::string> m_notes;
    CertificateDump m_dump;
};

// The exception directory of the image as it is now (entry 3). A listing
// with a note only when the layout is unknown or the directory does not lie
// in the file.
std::shared_ptr<const ExceptionListing> readExceptionDirectory(const ImageBuffer& buffer);

// The UNWIND_INFO at rva, decoded line by line: version, flags, prolog size,
// code count, frame register and offset, one line per unwind code, then the
// handler or the chained entry. A line says where the bytes end.
std::vector<std::string> decodeUnwindInfo(const LoaderImage& image, std::uint32_t rva);

} // namespace vellumark
