#pragma once
// The import address table directory, one line per slot: its RVA, the value
// it holds, and the import that the import directory puts there.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/image/ByteView.h"
#include "core/text/Listing.h"
#include "core/image/LoaderRva.h"
#include "core/image/StructureBytes.h"

namespace vellumark {

inline constexpr int kIatDirectory = 12;

// Lines are made when asked for, from the slots and a map built once from
// the import descriptors; they keep the bytes they were made from alive.
class IatListing final : public Listing {
public:
    IatListing() = default;
    // The IAT of entry 12 and the import directory of entry 1. Problems
    // (the directory not in the file, slots past the file) are said in
    // problems(); every slot whose bytes are in the file is listed.
    IatListing(std::shared_ptr<const std::uint8_t[]> owner, std::shared_ptr<const LoaderImage> image);

    // A header line, then one line per slot.
    std::size_t size() const override { return m_located ? 1 + m_slots : 0; }
    std::string line(std::size_t i) const override;
    void appendLine(std::size_t i, std::string& out) const;

    std::size_t slotCount() const { return m_slots; }
    // The slot line i shows; nothing for the header line.
    std::optional<RowStructure> rowStructure(std::size_t i) const;
    const std::vector<std::string>& problems() const { return m_problems; }

private:
    // One import descriptor's run of slots: from its FirstThunk up to its
    // lookup table's zero.
    struct Run {
        std::uint64_t firstSlot;
        ByteView lookup;
        std::string module;
    };
    static constexpr std::uint32_t kNoRun = 0xFFFFFFFF;

    void mapImports();
    void appendImport(std::size_t slot, std::string& out) const;

    std::shared_ptr<const std::uint8_t[]> m_owner;
    std::shared_ptr<const LoaderImage> m_image;
    ByteView m_table;
    std::uint32_t m_rva = 0;
    bool m_located = false;
    std::size_t m_slots = 0;
    std::vector<Run> m_runs;
    std::vector<std::uint32_t> m_runOfSlot;
    std::vector<std::string> m_problems;
};

} // namespace vellumark
