#pragma once
// The delay-load import directory: its descriptors, and for one of them the
// functions of its import name table, in the import view's line formats.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/image/ByteView.h"
#include "core/text/Listing.h"
#include "core/image/LoaderRva.h"
#include "core/image/StructureBytes.h"

namespace vellumark {

inline constexpr int kDelayImportDirectory = 13;

// IMAGE_DELAYLOAD_DESCRIPTOR, as stored.
struct DelayDescriptorFields {
    std::uint32_t Attributes, DllNameRVA, ModuleHandleRVA, ImportAddressTableRVA, ImportNameTableRVA,
        BoundImportAddressTableRVA, UnloadInformationTableRVA, TimeDateStamp;
};

// Attributes bit 0 clear: an old descriptor whose address fields hold VAs.
inline bool holdsVas(const DelayDescriptorFields& d) { return (d.Attributes & 1) == 0; }

struct DelayImportModule {
    DelayDescriptorFields fields;
    // The module's name as stored; nothing when it is not in the file.
    std::optional<std::string> name;
};

struct DelayImportTable {
    // Descriptor k is modules[k].
    std::vector<DelayImportModule> modules;
    // What could not be read, one sentence each, for the window's own text.
    std::vector<std::string> problems;
};

// The descriptors from entry 13: they end at an all-zero descriptor, at the
// directory's Size, or where the bytes that hold them end. Empty, with a
// problem said, when the directory cannot be located.
DelayImportTable delayImportTable(const LoaderImage& image);

// Descriptor `index` alone, as a pick in the module list reads it: nothing
// when the directory cannot be located, or the descriptor lies past its Size
// or past the bytes that hold the array.
std::optional<DelayDescriptorFields> delayDescriptorAt(const LoaderImage& image, std::uint64_t index);

// An address field as an RVA: the field itself, or for an old descriptor the
// field less ImageBase. Nothing when that difference is no RVA (below
// ImageBase, 2^32 or more, or ImageBase unknown).
std::optional<std::uint32_t> delayFieldRva(const LoaderImage& image, const DelayDescriptorFields& d,
                                           std::uint64_t field);

// What line `row` of descriptor `index`'s function list stands for: the
// header line the IMAGE_DELAYLOAD_DESCRIPTOR, a function's line the delay
// IAT slot its RVA names. Nothing without a directory, and for a function's
// line when the descriptor cannot be read.
std::optional<RowStructure> delayRowStructure(const LoaderImage& image, std::uint64_t index, std::size_t row);

// One descriptor's functions: the import view's three-column header, then a
// line per import name table entry, made when asked for. The slot is the
// entry's place in the delay IAT. The lines keep the bytes they were made
// from alive, so a later load does not change them.
class DelayImportFunctions final : public Listing {
public:
    DelayImportFunctions() = default;
    DelayImportFunctions(std::shared_ptr<const std::uint8_t[]> owner, std::shared_ptr<const LoaderImage> image,
                         const DelayDescriptorFields& d);

    std::size_t size() const override { return m_header ? 1 + m_entries : 0; }
    std::string line(std::size_t i) const override;
    // Line i appended to out.
    void appendLine(std::size_t i, std::string& out) const;
    std::size_t entries() const { return m_entries; }
    const std::vector<std::string>& problems() const { return m_problems; }

private:
    std::shared_ptr<const std::uint8_t[]> m_owner;
    std::shared_ptr<const LoaderImage> m_image;
    ByteView m_nameTable;
    std::uint32_t m_firstSlot = 0;
    bool m_vas = false;
    bool m_header = false;
    std::size_t m_entries = 0;
    std::vector<std::string> m_problems;
};

} // namespace vellumark
