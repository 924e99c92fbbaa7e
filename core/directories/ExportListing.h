#pragma once
// The export directory as its view shows it: the eleven fields, the module's
// name and one line per function slot.

#include <cstdint>
#include <optional>
#include <string>

#include "core/image/ByteView.h"
#include "core/text/Listing.h"
#include "core/text/MessageSink.h"
#include "core/image/StructureBytes.h"
#include "core/image/Unit_main.h"

namespace vellumark {

struct ExportListing {
    // Each field only where its own bytes lie in the buffer; all nothing when
    // the directory cannot be located.
    std::optional<DWORD> Characteristics, TimeDateStamp;
    std::optional<WORD> MajorVersion, MinorVersion;
    std::optional<DWORD> Name, Base, NumberOfFunctions, NumberOfNames, AddressOfFunctions, AddressOfNames,
        AddressOfNameOrdinals;
    // As stored; empty when it cannot be located.
    std::string dllName;
    // "%8.8X        %4d       %s" per non-zero slot, in slot order.
    TextLines functions;
};

// Translation failures go to sink in the order they happen. Our choice: a
// table that cannot be located ends what it heads (the address table: no
// lines; the name tables: " -" for every slot), and every table ends at the
// buffer's end, whatever its count says.
ExportListing exportListing(ByteView mem, Platform platform, MessageSink& sink);

// The export address table entry that line `row` of the function list shows
// (lines skip the slots that hold 0), by the loader's rule. Nothing when the
// directory or the table is not in the file, or the table has fewer slots.
std::optional<RowStructure> exportRowStructure(const LoaderImage& image, std::size_t row);

} // namespace vellumark
