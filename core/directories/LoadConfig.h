#pragma once
// The load configuration directory: its fields in the 32- or 64-bit layout,
// as far as the structure's own Size and the file reach, and the two tables
// it points to (the SafeSEH handlers and the Control Flow Guard functions).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/image/ByteView.h"
#include "core/text/Listing.h"
#include "core/image/LoaderRva.h"

namespace vellumark {

struct LoadConfigField {
    std::string name;         // as the format spells it; "CodeIntegrity.Flags" for a member
    std::uint32_t offset;     // within the structure
    int width;                // in bytes: 2, 4 or 8
    std::uint64_t value;
    std::string description;  // what the field is, or what its value means
};

struct LoadConfig {
    std::vector<LoadConfigField> fields;
    // What could not be read or does not fit, one sentence each.
    std::vector<std::string> notes;
    // The SafeSEH handler table and the CFG function table, lines made on demand.
    std::shared_ptr<const Listing> tables;
};

// The size of the documented layout: 0xC0 bytes (PE32) or 0x140 (PE32+).
std::uint32_t loadConfigLayoutSize(Platform platform);

// The names of GuardFlags' set flags, then the function table's stride from
// bits 28 to 31; unknown bits by value.
std::string guardFlagsText(std::uint32_t flags);

// The load configuration of the image as it is now (entry 10). No fields and
// a note when the layout is unknown or the directory does not lie in the file.
LoadConfig readLoadConfig(const ImageBuffer& buffer);

} // namespace vellumark
