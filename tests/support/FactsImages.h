#pragma once
// Builder images for the file-level facts: Rich headers and imports.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/DirectoryImages.h"

namespace vellumark::test {

// comp.id and count of each entry, as decoded.
using RichEntries = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Linker1400 and Utc1900_CPP of build 29111 (1 and 25 objects), then 77 imports.
inline const RichEntries kRichEntries = {{0x010271B7, 1}, {0x010571B7, 25}, {0x00010000, 77}};

// A PE32 image whose stub holds a Rich header at `dans`: "DanS" and three
// padding DWORDs, the entries, "Rich" and the key, all masked with the key.
inline PeBuilder richImage(std::uint32_t lfanew, std::uint32_t dans, std::uint32_t key,
                           const RichEntries& entries = kRichEntries)
{
    PeBuilder b(PeBuilder::Kind::PE32, lfanew);
    b.u32(dans, 0x536E6144 ^ key).u32(dans + 4, key).u32(dans + 8, key).u32(dans + 12, key);
    std::uint32_t at = dans + 16;
    for (const auto& [compId, count] : entries) {
        b.u32(at, compId ^ key).u32(at + 4, count ^ key);
        at += 8;
    }
    b.text(at, "Rich").u32(at + 4, key);
    return b;
}

// A lookup table at an RVA of .rdata: 32-bit entries, or 64-bit ones for PE32+.
inline void lookupTable(PeBuilder& b, std::uint32_t rva, const std::vector<std::uint64_t>& entries)
{
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        if (b.isPlus())
            b.u64(at(rva) + 8 * i, entries[i]);
        else
            b.u32(at(rva) + 4 * i, static_cast<std::uint32_t>(entries[i]));
    }
}

inline std::uint64_t byOrdinal(const PeBuilder& b, std::uint16_t n)
{
    return (b.isPlus() ? 0x8000000000000000ULL : 0x80000000ULL) | n;
}

// One import descriptor per module at 0x1000 + 20k, its name at 0x1800 +
// 0x40k, its lookup table at 0x2000 + 0x100k and its IAT, a copy, at 0x2080
// + 0x100k. An entry is an ordinal, or a hint/name entry placed at 0x2C00 on.
struct ImportEntry {
    std::uint16_t ordinal; // 0: by name
    std::string name;
};
struct ImportModule {
    std::string name;
    std::vector<ImportEntry> entries;
};
inline PeBuilder importImage(PeBuilder::Kind kind, const std::vector<ImportModule>& modules)
{
    PeBuilder b = withRdata(kind);
    b.directory(1, 0x1000, static_cast<std::uint32_t>(20 * (modules.size() + 1)));
    std::uint32_t hintName = 0x2C00;
    for (std::uint32_t k = 0; k < modules.size(); ++k) {
        std::vector<std::uint64_t> entries;
        for (const ImportEntry& e : modules[k].entries) {
            if (e.ordinal != 0) {
                entries.push_back(byOrdinal(b, e.ordinal));
            } else {
                byName(b, hintName, 0, e.name);
                entries.push_back(hintName);
                hintName += static_cast<std::uint32_t>(e.name.size() + 4) & ~1u;
            }
        }
        const bool none = entries.empty();
        entries.push_back(0);
        lookupTable(b, 0x2000 + 0x100 * k, entries);
        lookupTable(b, 0x2080 + 0x100 * k, entries);
        name(b, 0x1800 + 0x40 * k, modules[k].name);
        descriptor(b, 0x1000 + 20 * k, none ? 0 : 0x2000 + 0x100 * k, 0, 0, 0x1800 + 0x40 * k,
                   none ? 0 : 0x2080 + 0x100 * k);
    }
    return b;
}

} // namespace vellumark::test
