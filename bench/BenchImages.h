/*
 * Writes export and import images field by field through PeBuilder and returns each as an
 * ImageBuffer for a parser to read. Both builders first lay their tables out as RVAs, one after
 * another from 0x1000, then pass each RVA through at() for the file offset to write. The caller's
 * count alone sets the size of the image.
 */
#pragma once
// Large images built in memory for the benchmarks.

#include <cstdio>
#include <string>

#include "core/image/ByteView.h"
#include "tests/support/PeBuilder.h"

namespace vellumark::bench {

using vellumark::test::PeBuilder;

// One section ".edata" at RVA 0x1000 stored at 0x400: RVA r lies at r - 0xC00.
inline constexpr std::uint32_t at(std::uint32_t rva) { return rva - 0xC00; }

inline std::string exportName(std::uint32_t i)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "Function_%06u", i);
    return buf;
}

// A PE32+ DLL with n named exports whose name order is the reverse of slot order.
inline ImageBuffer manyExports(std::uint32_t n)
{
    // Each export takes 26 bytes: a 4-byte address, a 4-byte name pointer, a 2-byte ordinal and a
    // 16-byte name. "Function_" with six digits and its NUL fills those 16 bytes exactly, so n
    // must stay within 1000000 for the names.
    const std::uint32_t eat = 0x1100, npt = eat + 4 * n, ord = npt + 4 * n, names = ord + 2 * n;
    const std::uint32_t end = names + 16 * n + 0x100;
    PeBuilder b(PeBuilder::Kind::PE32Plus);
    b.section(".edata", 0x1000, end - 0x1000, 0x400, end - 0x1000, 0x40000040);
    b.directory(0, 0x1000, end - 0x1000);
    b.u32(at(0x1010), 1).u32(at(0x1014), n).u32(at(0x1018), n);
    b.u32(at(0x101C), eat).u32(at(0x1020), npt).u32(at(0x1024), ord);
    for (std::uint32_t i = 0; i < n; ++i) {
        // With n = 3, name 0 is Function_000002 with ordinal entry 2. Ordinal entries are slot
        // numbers without the base, and 16 bits keep them distinct only up to n = 65536.
        const std::uint32_t slot = n - 1 - i;
        const std::uint32_t nameRva = names + 16 * i;
        b.u32(at(eat + 4 * slot), 0x10000 + 16 * slot);
        b.u32(at(npt + 4 * i), nameRva).u16(at(ord + 2 * i), static_cast<std::uint16_t>(slot));
        b.text(at(nameRva), exportName(slot));
    }
    ImageBuffer buf;
    buf.replace(b.build());
    return buf;
}

// A PE32 image importing `modules` modules of 20 named functions each.
inline ImageBuffer manyImports(std::uint32_t modules)
{
    constexpr std::uint32_t kFunctions = 20;
    const std::uint32_t descriptors = 0x1000;
    const std::uint32_t tables = descriptors + 20 * (modules + 1);
    // The extra entry is the zero terminator, which is left unwritten, as is the extra descriptor:
    // 4 * 21 = 84 bytes per table.
    const std::uint32_t tableSize = 4 * (kFunctions + 1);
    const std::uint32_t names = tables + 2 * tableSize * modules;
    const std::uint32_t end = names + 32 * (modules + kFunctions) + 0x100;
    PeBuilder b;
    b.section(".idata", 0x1000, end - 0x1000, 0x400, end - 0x1000, 0x40000040);
    b.directory(1, descriptors, 20 * (modules + 1));
    for (std::uint32_t f = 0; f < kFunctions; ++f) {
        b.u16(at(names + 32 * f), static_cast<std::uint16_t>(f));
        b.text(at(names + 32 * f + 2), "ImportedFunction" + std::to_string(f));
    }
    for (std::uint32_t m = 0; m < modules; ++m) {
        // Each module has its own lookup table and IAT, back to back, but all modules point at the
        // same 20 hint/name entries.
        const std::uint32_t lookup = tables + 2 * tableSize * m, iat = lookup + tableSize;
        const std::uint32_t nameRva = names + 32 * (kFunctions + m);
        const std::uint32_t d = descriptors + 20 * m;
        b.u32(at(d), lookup).u32(at(d + 12), nameRva).u32(at(d + 16), iat);
        b.text(at(nameRva), "module" + std::to_string(m) + ".dll");
        for (std::uint32_t f = 0; f < kFunctions; ++f)
            b.u32(at(lookup + 4 * f), names + 32 * f).u32(at(iat + 4 * f), names + 32 * f);
    }
    ImageBuffer buf;
    buf.replace(b.build());
    return buf;
}

} // namespace vellumark::bench
