#pragma once
// The import directory as data: every descriptor with its module's name and
// its functions, found by the loader's RVA rule. The report is its reader;
// the import view keeps its own walk and messages.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/image/LoaderRva.h"

namespace vellumark {

// Our choice: a name is read up to 4096 bytes. Thousands of entries may
// name one unterminated string that runs for megabytes.
inline constexpr std::uint64_t kImportNameLimit = 4096;

struct ImportedFunction {
    std::uint32_t iatRva = 0; // the slot the loader fills: FirstThunk + index * pointer size
    std::uint64_t thunk = 0;  // the lookup entry as stored
    std::optional<std::uint16_t> ordinal; // set for an import by ordinal
    // For an import by name: the hint and name, nothing when the hint/name
    // entry is not in the file.
    std::optional<std::uint16_t> hint;
    std::optional<std::string> name;
};

struct ImportedModule {
    std::uint32_t OriginalFirstThunk = 0, TimeDateStamp = 0, ForwarderChain = 0, Name = 0, FirstThunk = 0;
    // As stored; nothing when it is not in the file.
    std::optional<std::string> name;
    std::vector<ImportedFunction> functions;
};

struct ImportTable {
    // Entry 1 names a directory (its VirtualAddress is not 0).
    bool named = false;
    std::vector<ImportedModule> modules;
    // What could not be read, one sentence each.
    std::vector<std::string> problems;
};

// The descriptors of entry 1 up to an all-zero one, one whose module name is
// not in the file, or the end of the bytes the loader maps there; each lookup table (OriginalFirstThunk, else
// FirstThunk) up to its zero entry or the end of its region. Nothing named
// for an unknown layout or an entry of 0.
ImportTable readImportTable(const LoaderImage& image);

} // namespace vellumark
