#pragma once
// The debug directory: its entries, and the data of one entry decoded
// (CodeView RSDS and NB10, REPRO, EX_DLLCHARACTERISTICS, POGO, else a dump).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/image/ByteView.h"
#include "core/directories/CertificateDump.h"
#include "core/text/Listing.h"
#include "core/image/LoaderRva.h"
#include "core/image/StructureBytes.h"

namespace vellumark {

inline constexpr int kDebugDirectory = 6;

struct IMAGE_DEBUG_DIRECTORY {
    std::uint32_t Characteristics;
    std::uint32_t TimeDateStamp;
    std::uint16_t MajorVersion;
    std::uint16_t MinorVersion;
    std::uint32_t Type;
    std::uint32_t SizeOfData;
    std::uint32_t AddressOfRawData;
    std::uint32_t PointerToRawData;
};
static_assert(sizeof(IMAGE_DEBUG_DIRECTORY) == 28);
static_assert(offsetof(IMAGE_DEBUG_DIRECTORY, Type) == 12);
static_assert(offsetof(IMAGE_DEBUG_DIRECTORY, PointerToRawData) == 24);

// The entries as they lie in the file, read on demand from bytes shared with
// the buffer: a hostile Size costs neither a copy nor a row of its own.
class DebugEntries {
public:
    DebugEntries() = default;
    DebugEntries(std::shared_ptr<const std::uint8_t[]> owner, std::span<const std::uint8_t> table)
        : m_owner(std::move(owner)), m_table(table)
    {
    }
    std::size_t size() const { return m_table.size() / sizeof(IMAGE_DEBUG_DIRECTORY); }
    // Entry i; i < size().
    IMAGE_DEBUG_DIRECTORY operator[](std::size_t i) const;

private:
    std::shared_ptr<const std::uint8_t[]> m_owner;
    std::span<const std::uint8_t> m_table;
};

struct DebugDirectory {
    DebugEntries entries;
    // What could not be read, one line each, for the window's own text.
    std::vector<std::string> problems;
};

// The entries of directory 6: Size / 28 of them, as many as lie whole in the
// bytes the loader maps at its RVA. No entries (and a problem) when the
// layout is unknown or the RVA has no bytes in the file.
DebugDirectory readDebugDirectory(const ImageBuffer& buffer);

// Entry i of directory 6 by the loader's rule; nothing without a directory.
std::optional<RowStructure> debugEntryStructure(const LoaderImage& image, std::size_t i);

// "2 (CODEVIEW)": the number in decimal and, when documented, its name.
std::string debugTypeText(std::uint32_t type);

// The GUID whose 16 bytes start at `offset`, in the usual textual form
// ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}: the first three groups are
// little-endian numbers, the last two the bytes in order); nothing when its
// bytes are not all there.
std::optional<std::string> guidText(ByteView data, std::uint64_t offset);

// Where an entry's data lies in the file: at PointerToRawData, or when that
// is 0 at AddressOfRawData translated. `size` is SizeOfData cut to the bytes
// that are there. Nothing when the data's first byte is not in the file.
struct DebugDataPlace {
    std::uint64_t offset;
    std::uint64_t size;
};
std::optional<DebugDataPlace> debugDataPlace(const LoaderImage& image, const IMAGE_DEBUG_DIRECTORY& entry);

// The records of a POGO entry, "RVA  Size  Name", made on demand from the
// data's bytes (shared with the buffer): records vary in length, so every
// 256th record's place is kept and a line walks on from the one before it.
class PogoRecords final : public Listing {
public:
    PogoRecords(std::shared_ptr<const std::uint8_t[]> owner, std::span<const std::uint8_t> data);
    std::size_t size() const override { return m_count; }
    std::string line(std::size_t i) const override;

private:
    std::shared_ptr<const std::uint8_t[]> m_owner;
    std::span<const std::uint8_t> m_data;
    std::vector<std::uint64_t> m_checkpoints;
    std::size_t m_count = 0;
};

// An entry's data as lines: decoded lines, then for data it does not decode
// a hex dump, then what could not be read.
class DebugDataListing final : public Listing {
public:
    TextLines head;
    std::optional<PogoRecords> pogo;
    std::optional<CertificateDump> dump;
    TextLines tail;

    std::size_t size() const override
    {
        return head.size() + (pogo ? pogo->size() : 0) + (dump ? dump->size() : 0) + tail.size();
    }
    std::string line(std::size_t i) const override;
};

// The lines that decode `entry`'s data in the buffer as it is now; the dump
// keeps the buffer's bytes alive on its own.
DebugDataListing debugDataListing(const ImageBuffer& buffer, const IMAGE_DEBUG_DIRECTORY& entry);

} // namespace vellumark
