#pragma once
// The Rich header: the linker's XOR-masked list of the tools that built the
// image, between the DOS stub and the NT headers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/image/ByteView.h"

namespace vellumark {

struct RichEntry {
    std::uint32_t compId; // as decoded: product id in the high 16 bits, build in the low 16
    std::uint16_t productId;
    std::uint16_t build;
    std::uint32_t count;
};

struct RichHeader {
    // "Rich" and the key after it were found; the rest is meaningful only then.
    bool found = false;
    std::uint64_t richOffset = 0;
    std::uint32_t key = 0;
    // Nothing when no "DanS" decodes with the key.
    std::optional<std::uint64_t> dansOffset;
    std::vector<RichEntry> entries;
    // The linker's checksum over the DOS header and stub and the entries;
    // nothing without "DanS".
    std::optional<std::uint32_t> checksum;
    bool checksumMatches = false;
    // The decoded bytes from "DanS" up to "Rich", padding included: the input
    // of the rich hash. Empty without "DanS".
    std::vector<std::uint8_t> hashedBytes;
    // What could not be read, one sentence each.
    std::vector<std::string> notes;
};

// The Rich header before e_lfanew (before the buffer's end when e_lfanew lies
// outside it or is negative); found is false when there is no "Rich".
RichHeader readRichHeader(ByteView mem);

// The linker's checksum: the DOS header and stub before dansOffset with
// e_lfanew's four bytes left out, then each entry's comp.id rotated by its
// count. Nothing when dansOffset lies past the buffer's end.
std::optional<std::uint32_t> richChecksum(ByteView mem, std::uint64_t dansOffset,
                                          const std::vector<RichEntry>& entries);

} // namespace vellumark
