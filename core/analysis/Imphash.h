#pragma once
// The text whose MD5 is the imphash: the regular imports, in descriptor and
// lookup-table order, as "module.function" lower-cased and joined by ",".
// The imphash is pefile's: every cut-off and skip below follows its import
// walk, so that the same file gives the same hash in both.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/image/LoaderRva.h"

namespace vellumark {

struct ImphashText {
    // Empty when no import is named: pefile then gives no imphash at all,
    // not the MD5 of an empty text.
    std::string text;
    // What could not be read or was left out, one sentence each.
    std::vector<std::string> notes;
};

// The import directory (entry 1) followed with the loader's RVA rule; the
// delay-load directory takes no part.
ImphashText imphashText(const LoaderImage& image);

// The name an imphash gives an ordinal import of a module whose name, as
// stored, is given: from the fixed tables of ws2_32.dll, wsock32.dll and
// oleaut32.dll, otherwise "ord" and the ordinal in decimal.
std::string ordinalImportName(std::string_view module, std::uint16_t ordinal);

} // namespace vellumark
