#pragma once
// Each fuzz target takes one input as a whole file image. The libFuzzer
// entry points and the replay runner call these.

#include <cstddef>
#include <cstdint>

namespace vellumark::fuzz {

// The load's checks and the summary's facts.
int load(const std::uint8_t* data, std::size_t size);
// Accessors, file kind, section walk and RVA translation.
int headers(const std::uint8_t* data, std::size_t size);
// Every listing a directory view fills, and every directory button's check.
int directories(const std::uint8_t* data, std::size_t size);
// The calculator's three conversions; the first 16 bytes are the addresses
// asked for, the rest is the image.
int calculator(const std::uint8_t* data, std::size_t size);
// The certificate table walk, the PKCS#7 parse and checks, the digest.
int signature(const std::uint8_t* data, std::size_t size);
// The Rich header search and decoding, its checksum and product names.
int rich(const std::uint8_t* data, std::size_t size);
// The imphash's import walk, with the entropy and overlay facts.
int imphash(const std::uint8_t* data, std::size_t size);
// The region map of the image, every region's name and every run's lookup.
int regionmap(const std::uint8_t* data, std::size_t size);
// The byte search: byte 0 picks the kind, case and chunk size, byte 1 is the
// pattern text's length, the text follows, and the rest is searched.
int search(const std::uint8_t* data, std::size_t size);
// The disassembly's annotation: imports, exports, TLS and exception tables
// read for it, and the lines at the entry point and the first code section,
// forwards and backwards.
int disasm(const std::uint8_t* data, std::size_t size);
// The strings scanner; the first byte picks the options and a range, the
// rest is the image.
int strings(const std::uint8_t* data, std::size_t size);
// The whole report of the input in the three formats, --full included.
int report(const std::uint8_t* data, std::size_t size);

} // namespace vellumark::fuzz
