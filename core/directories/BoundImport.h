#pragma once
// The bound import directory as its view lists it: each
// IMAGE_BOUND_IMPORT_DESCRIPTOR and, indented beneath it, its forwarder
// references, then what could not be read.

#include <cstddef>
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

inline constexpr int kBoundImportDirectory = 11;

// Descriptors and forwarder references are both 8 bytes and follow each other
// in one array, so record i of the array is line i; lines are made on demand
// from the bytes, shared with the buffer they were read from.
class BoundImportListing final : public Listing {
public:
    BoundImportListing() = default;
    BoundImportListing(std::shared_ptr<const std::uint8_t[]> owner, const LoaderImage& image, std::uint32_t rva,
                       ByteView array, std::vector<bool> forwarder, std::vector<std::string> notes);

    // One line per record, then one per note.
    std::size_t size() const override { return m_forwarder.size() + m_notes.size(); }
    // "%8.8X  %4.4X  %4.4X  %s": TimeDateStamp, OffsetModuleName,
    // NumberOfModuleForwarderRefs (Reserved in a forwarder reference, whose
    // line is indented by four spaces) and the module's name.
    std::string line(std::size_t i) const override;

    std::size_t records() const { return m_forwarder.size(); }
    bool isForwarder(std::size_t i) const { return m_forwarder[i]; }
    // The TimeDateStamp of line i; nothing for a note.
    std::optional<std::uint32_t> stampOf(std::size_t i) const;
    const std::vector<std::string>& notes() const { return m_notes; }
    // The record line i shows; nothing for a note.
    std::optional<RowStructure> rowStructure(std::size_t i) const;

private:
    std::shared_ptr<const std::uint8_t[]> m_owner;
    std::optional<LoaderImage> m_image;
    std::uint32_t m_rva = 0;
    ByteView m_array;
    std::vector<bool> m_forwarder;
    std::vector<std::string> m_notes;
};

// The image's bound import directory (entry 11), found by the loader's rule.
// The array ends at an all-zero descriptor, at the directory's Size, or where
// the region holding it ends in the file. Names lie at the directory's RVA
// plus OffsetModuleName; one that is not in the file reads kNotInFileText.
// An unknown layout or a directory not in the file gives notes only.
BoundImportListing boundImportListing(const ImageBuffer& mem, Platform platform);

} // namespace vellumark
