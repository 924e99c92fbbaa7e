#pragma once
// Builder images with a bound import directory or a CLR header, shared by
// the core tests and the window tests.

#include <cstdint>
#include <string>

#include "tests/support/DirectoryImages.h"

namespace vellumark::test {

// An IMAGE_BOUND_IMPORT_DESCRIPTOR or IMAGE_BOUND_FORWARDER_REF at a file offset.
inline void boundRecord(PeBuilder& b, std::uint32_t offset, std::uint32_t stamp, std::uint16_t nameOffset,
                        std::uint16_t third)
{
    b.u32(offset, stamp).u16(offset + 4, nameOffset).u16(offset + 6, third);
}

// A zero-terminated string at a file offset.
inline void cStringAt(PeBuilder& b, std::uint32_t offset, const std::string& s)
{
    b.text(offset, s).u8(offset + static_cast<std::uint32_t>(s.size()), 0);
}

// The bound import directory at 0x200, in the headers (which map 1:1): a
// descriptor with two forwarder references (the second all zero), a
// descriptor stamped 0, the terminator, then the names.
inline PeBuilder boundImportImage(PeBuilder::Kind kind = PeBuilder::Kind::PE32)
{
    PeBuilder b = withRdata(kind);
    b.directory(11, 0x200, 0x58);
    boundRecord(b, 0x200, 0x5F5E1000, 0x28, 2);
    boundRecord(b, 0x208, 0x12345678, 0x35, 0);
    boundRecord(b, 0x210, 0, 0, 0);
    boundRecord(b, 0x218, 0, 0x40, 0);
    cStringAt(b, 0x228, "KERNEL32.dll");
    cStringAt(b, 0x235, "NTDLL.DLL");
    cStringAt(b, 0x240, "USER32.dll");
    return b;
}

// A CLR header at RVA 0x1000 and its metadata root at 0x1100: version
// "v4.0.30319" (Length 12), two streams "#~" and "#Strings"; the root is 0x40 bytes.
inline PeBuilder assemblyImage(std::uint32_t flags = 0x1, PeBuilder::Kind kind = PeBuilder::Kind::PE32)
{
    PeBuilder b = withRdata(kind);
    b.directory(14, 0x1000, 0x48);
    const std::uint32_t h = at(0x1000);
    b.u32(h, 0x48).u16(h + 4, 2).u16(h + 6, 5).u32(h + 8, 0x1100).u32(h + 12, 0x40).u32(h + 16, flags);
    b.u32(h + 20, 0x06000001).u32(h + 24, 0x1200).u32(h + 28, 0x10).u32(h + 32, 0x1300).u32(h + 36, 0x80);
    b.u32(h + 40, 0x11).u32(h + 44, 0x22).u32(h + 48, 0x1400).u32(h + 52, 8).u32(h + 56, 0x33).u32(h + 60, 0x44);
    b.u32(h + 64, 0x55).u32(h + 68, 0x66);
    const std::uint32_t m = at(0x1100);
    b.text(m, "BSJB").u16(m + 4, 1).u16(m + 6, 1).u32(m + 12, 12).text(m + 16, "v4.0.30319");
    b.u16(m + 30, 2);
    b.u32(m + 32, 0x6C).u32(m + 36, 0x100).text(m + 40, "#~");
    b.u32(m + 44, 0x16C).u32(m + 48, 0x20).text(m + 52, "#Strings");
    return b;
}

} // namespace vellumark::test
