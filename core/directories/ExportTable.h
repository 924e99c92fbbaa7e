#pragma once
// The export directory as data: its fields and every exported function with
// its ordinal, RVA, names and forwarder, found by the loader's RVA rule. The
// report is its reader; the export view keeps its own walk and messages.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/image/LoaderRva.h"
#include "core/image/PeStructs.h"

namespace vellumark {

struct ExportedFunction {
    std::uint32_t ordinal = 0; // Base + index, as a DLL is asked for it
    std::uint32_t rva = 0;
    // The names that point at this slot, in name-table order; a name that is
    // not in the file is left out and counted in the table's problems.
    std::vector<std::string> names;
    // Set when the RVA lies inside the export directory: the "DLL.Function" text.
    std::optional<std::string> forwarder;
};

struct ExportTable {
    // Entry 0 names a directory (its VirtualAddress is not 0).
    bool named = false;
    // The directory itself; nothing when its 40 bytes are not in the file.
    std::optional<IMAGE_EXPORT_DIRECTORY> directory;
    std::optional<std::string> dllName;
    // One per non-zero slot of the address table, in slot order.
    std::vector<ExportedFunction> functions;
    std::vector<std::string> problems;
};

// Our choice: every table is read only as far as its region's bytes in the
// file go, whatever its count says; names up to 4096 bytes.
ExportTable readExportTable(const LoaderImage& image);

// The same walk kept small, for a reader of tens of thousands of exports
// that should not copy each name: texts stay in the file as RVAs, read
// with exportText when wanted.
struct ExportSlotView {
    std::uint32_t slot = 0; // index in the address table
    std::uint32_t ordinal = 0;
    std::uint32_t rva = 0;
    bool forwards = false; // the RVA names a forwarder text that is in the file
};
struct ExportNameView {
    std::uint32_t slot = 0; // the address-table index its ordinal names
    std::uint32_t rva = 0;  // of a name that is in the file
};
struct ExportTableView {
    bool named = false;
    std::optional<IMAGE_EXPORT_DIRECTORY> directory;
    std::optional<std::string_view> dllName;
    // One per non-zero slot of the address table, in slot order.
    std::vector<ExportSlotView> functions;
    // The names that point at a slot, in name-table order.
    std::vector<ExportNameView> names;
    std::vector<std::string> problems; // as readExportTable's
};
ExportTableView viewExportTable(const LoaderImage& image);

// The name or forwarder text at rva as the walk reads it, seen in place;
// empty when it is not in the file.
std::string_view exportText(const LoaderImage& image, std::uint32_t rva);

} // namespace vellumark
