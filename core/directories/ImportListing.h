#pragma once
// The import directory as its view shows it: the module list and, for one
// descriptor, its five fields and the function list.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/image/ByteView.h"
#include "core/text/Listing.h"
#include "core/text/MessageSink.h"
#include "core/image/StructureBytes.h"
#include "core/image/Unit_main.h"

namespace vellumark {

// Module names in descriptor order (item k is descriptor k), as stored. The
// first descriptor is always listed; the walk ends at a later one whose Name
// is 0. Our choice: a name that cannot be located is empty and keeps its
// place; an array that cannot be located, or a descriptor that does not lie
// wholly in the buffer, ends the list. Translation failures go to sink.
std::vector<std::string> importModuleNames(ByteView mem, Platform platform, MessageSink& sink);

struct ImportDescriptorFields {
    DWORD OriginalFirstThunk, TimeDateStamp, ForwarderChain, Name, FirstThunk;
};

struct ImportFunctions {
    // Nothing when the descriptor cannot be located or does not lie wholly in the buffer.
    std::optional<ImportDescriptorFields> descriptor;
    // The header line and one line per lookup entry; empty when FirstThunk is 0.
    TextLines lines;
};

// Descriptor `index` of the import directory, located afresh from the buffer.
ImportFunctions importFunctions(ByteView mem, Platform platform, std::uint64_t index, MessageSink& sink);

// What line `row` of descriptor `index`'s function list stands for, by the
// loader's rule: the header line the IMAGE_IMPORT_DESCRIPTOR, a function's
// line the IAT slot its RVA names. Nothing without an import directory, and
// for a function's line when the descriptor is not in the file.
std::optional<RowStructure> importRowStructure(const LoaderImage& image, std::uint64_t index, std::size_t row);

} // namespace vellumark
