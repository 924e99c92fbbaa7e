#pragma once
// The fuzz targets: each takes one input as a whole file image (or, where
// its comment below says, a few leading control bytes and then the image).
// One libFuzzer program is built per target; the replay runner calls them all.
//
//   load         the load's checks and the summary's facts
//   headers      accessors, file kind, section walk and RVA translation
//   directories  every walk below together, as a user opening every window
//   calculator   the three conversions; 16 leading bytes are the addresses asked
//   signature    the certificate table, the PKCS#7 parse and checks, the digest
//   imports ... sections   one window's walk each, every entry picked in turn
//   rich         the Rich header search and decoding, product names
//   imphash      the imphash's import walk, entropy and overlay facts
//   regionmap    the region map, every region's name and every run's lookup
//   search       byte 0 picks kind, case and chunk size, byte 1 the pattern's
//                length, the pattern follows, the rest is searched
//   disasm       the annotation and the lines at the entry and the first code
//                section, forwards and backwards
//   strings      byte 0 picks the options and a range; the scanner, whole and in parts
//   report       the whole report, --full included, in one of the three formats
//   compare      two images cut from one input at the place its first two
//                bytes name, compared by structure and by byte

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vellumark::fuzz {

struct Target {
    const char* name;
    int (*run)(const std::uint8_t* data, std::size_t size);
};

// Every target, in a fixed order.
std::span<const Target> targets();
// Null for a name no target has.
const Target* targetNamed(std::string_view name);

} // namespace vellumark::fuzz
