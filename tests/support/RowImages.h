#pragma once
// One builder image holding a small table of each kind a listing's rows
// stand for, all in ".rdata" (RVA r at file offset r - 0xC00), so that every
// row's bytes have a literal place; and a few that lie outside the file.

#include <cstdint>

#include "tests/support/DirectoryImages.h"

namespace vellumark::test {

// Directories (RVA → file offset):
//  1 imports 0x1000 → 0x400: descriptor 0 (lookup 0x1100, name 0x1200, IAT
//    0x1300, two functions), descriptor 1 (name 0x1210, IAT at RVA 0x2FFC,
//    4 bytes before the raw data ends), the terminator;
//  0 exports 0x1400 → 0x800 (name 0x1200): four slots at 0x1480 → 0x880 holding 0x2000, 0,
//    0x2010, 0x2020;
//  5 relocations 0x1500 → 0x900: one block (page 0x1000, SizeOfBlock 12);
// 12 IAT 0x1300 → 0x700, two slots;
// 13 delay-load 0x1600 → 0xA00: one descriptor (IAT 0x1700, names 0x1100);
// 11 bound 0x1800 → 0xC00: a descriptor with one forwarder reference;
//  6 debug 0x1900 → 0xD00: two entries;
//  3 exception 0x1A00 → 0xE00: two RUNTIME_FUNCTIONs (x64 only);
//  2 resources 0x1B00 → 0xF00: root (one entry) → type 16 at 0x1B18 (two
//    entries) → data entry 0x1B40, whose 0x10 bytes are at 0x1C00 → 0x1000,
//    and data entry 0x1B50, whose 0x10 bytes start at 0x2FF8, 8 bytes
//    before the raw data ends;
//  4 certificates at file offset 0x2400 (after the section): a PKCS#7 entry
//    (dwLength 0x0C, padded to 0x10), then an X.509 entry of 0x10 bytes.
inline PeBuilder rowsImage(PeBuilder::Kind kind)
{
    PeBuilder b = withRdata(kind);
    if (b.isPlus())
        b.machine(0x8664);
    const std::uint32_t ptr = b.isPlus() ? 8 : 4;
    const auto thunk = [&](std::uint32_t rva, std::uint64_t v) {
        if (b.isPlus())
            b.u64(at(rva), v);
        else
            b.u32(at(rva), static_cast<std::uint32_t>(v));
    };

    b.directory(1, 0x1000, 60);
    descriptor(b, 0x1000, 0x1100, 0, 0, 0x1200, 0x1300);
    descriptor(b, 0x1014, 0x1100, 0, 0, 0x1210, 0x2FFC);
    name(b, 0x1200, "KERNEL32.dll");
    name(b, 0x1210, "USER32.dll");
    thunk(0x1100, 0x1180);
    thunk(0x1100 + ptr, 0x1190);
    byName(b, 0x1180, 1, "ExitProcess");
    byName(b, 0x1190, 2, "Sleep");
    thunk(0x1300, 0x1180);
    thunk(0x1300 + ptr, 0x1190);

    b.directory(0, 0x1400, 40);
    b.u32(at(0x1400) + 12, 0x1200).u32(at(0x1400) + 16, 1).u32(at(0x1400) + 20, 4).u32(at(0x1400) + 28, 0x1480);
    b.u32(at(0x1480), 0x2000).u32(at(0x1484), 0).u32(at(0x1488), 0x2010).u32(at(0x148C), 0x2020);

    b.directory(5, 0x1500, 12);
    b.u32(at(0x1500), 0x1000).u32(at(0x1500) + 4, 12).u16(at(0x1508), 0x3004).u16(at(0x150A), 0x3008);

    b.directory(12, 0x1300, 2 * ptr);

    b.directory(13, 0x1600, 64);
    b.u32(at(0x1600), 1).u32(at(0x1600) + 4, 0x1200).u32(at(0x1600) + 12, 0x1700).u32(at(0x1600) + 16, 0x1100);

    b.directory(11, 0x1800, 24);
    b.u32(at(0x1800), 0x5F5E1000).u16(at(0x1800) + 4, 0x18).u16(at(0x1800) + 6, 1);
    b.u32(at(0x1808), 0x12345678).u16(at(0x1808) + 4, 0x25);
    b.text(at(0x1818), "KERNEL32.dll").text(at(0x1825), "NTDLL.DLL");

    b.directory(6, 0x1900, 56);
    b.u32(at(0x1900) + 12, 2).u32(at(0x191C) + 12, 16);

    b.directory(3, 0x1A00, 24);
    b.u32(at(0x1A00), 0x2000).u32(at(0x1A04), 0x2010).u32(at(0x1A08), 0x1A80);
    b.u32(at(0x1A0C), 0x2010).u32(at(0x1A10), 0x2020).u32(at(0x1A14), 0x1A80);
    b.u8(at(0x1A80), 1);

    b.directory(2, 0x1B00, 0x60);
    b.u16(at(0x1B00) + 14, 1).u32(at(0x1B10), 16).u32(at(0x1B14), 0x80000018);
    b.u16(at(0x1B18) + 14, 2).u32(at(0x1B28), 1).u32(at(0x1B2C), 0x40).u32(at(0x1B30), 2).u32(at(0x1B34), 0x50);
    b.u32(at(0x1B40), 0x1C00).u32(at(0x1B44), 0x10);
    b.u32(at(0x1B50), 0x2FF8).u32(at(0x1B54), 0x10);

    b.directory(4, 0x2400, 0x20);
    b.u32(0x2400, 0x0C).u16(0x2404, 0x0200).u16(0x2406, 2).u32(0x2408, 0x30820001);
    b.u32(0x2410, 0x10).u16(0x2414, 0x0200).u16(0x2416, 1).u64(0x2418, 0x1122334455667788);
    return b;
}

} // namespace vellumark::test
