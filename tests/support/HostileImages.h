#pragma once
// Damaged and hostile images that every window must open quickly, showing
// what can be read. Shared by the tests and the benchmark.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/DirectoryImages.h"

namespace vellumark::test {

// PE32: `modules` delay-loaded modules of 20 named functions each, every
// module with its own name table and IAT; the 20 hint/name entries shared.
inline std::vector<std::uint8_t> manyDelayImports(std::uint32_t modules)
{
    constexpr std::uint32_t kFunctions = 20, kTable = 4 * (kFunctions + 1);
    const std::uint32_t descriptors = 0x1000, tables = descriptors + 32 * (modules + 1);
    const std::uint32_t names = tables + 2 * kTable * modules, functions = names + 16 * modules;
    const std::uint32_t end = functions + 32 * kFunctions + 0x100;
    PeBuilder b;
    b.section(".didat", 0x1000, end - 0x1000, 0x400, end - 0x1000, 0xC0000040);
    b.directory(13, descriptors, 32 * (modules + 1));
    for (std::uint32_t f = 0; f < kFunctions; ++f) {
        b.u16(functions + 32 * f - 0xC00, static_cast<std::uint16_t>(f));
        b.text(functions + 32 * f + 2 - 0xC00, "DelayedFunction" + std::to_string(f));
    }
    for (std::uint32_t m = 0; m < modules; ++m) {
        const std::uint32_t d = descriptors + 32 * m, nameTable = tables + 2 * kTable * m, iat = nameTable + kTable;
        b.u32(d - 0xC00, 1).u32(d + 4 - 0xC00, names + 16 * m).u32(d + 12 - 0xC00, iat).u32(d + 16 - 0xC00, nameTable);
        b.text(names + 16 * m - 0xC00, "delay" + std::to_string(m) + ".dll");
        for (std::uint32_t f = 0; f < kFunctions; ++f)
            b.u32(nameTable + 4 * f - 0xC00, functions + 32 * f).u32(iat + 4 * f - 0xC00, 0x401000 + 16 * f);
    }
    return b.build();
}

// PE32+: an IAT of `slotCount` slots (a multiple of 100), covered by one import
// descriptor per 100 slots: 99 functions by name, then the zero ending the run.
inline std::vector<std::uint8_t> bigIat(std::uint32_t slotCount)
{
    constexpr std::uint32_t kRun = 100;
    const std::uint32_t modules = slotCount / kRun;
    const std::uint32_t descriptors = 0x1000, names = descriptors + 20 * (modules + 1);
    const std::uint32_t functions = names + 16 * modules, lookup = functions + 32 * kRun;
    const std::uint32_t iat = lookup + 8 * slotCount, end = iat + 8 * slotCount + 0x100;
    PeBuilder b(PeBuilder::Kind::PE32Plus);
    b.section(".idata", 0x1000, end - 0x1000, 0x400, end - 0x1000, 0xC0000040);
    b.directory(1, descriptors, 20 * (modules + 1)).directory(12, iat, 8 * slotCount);
    for (std::uint32_t f = 0; f + 1 < kRun; ++f) {
        b.u16(functions + 32 * f - 0xC00, static_cast<std::uint16_t>(f));
        b.text(functions + 32 * f + 2 - 0xC00, "ImportedFunction" + std::to_string(f));
    }
    for (std::uint32_t m = 0; m < modules; ++m) {
        const std::uint32_t d = descriptors + 20 * m, first = kRun * m;
        b.u32(d - 0xC00, lookup + 8 * first).u32(d + 12 - 0xC00, names + 16 * m).u32(d + 16 - 0xC00, iat + 8 * first);
        b.text(names + 16 * m - 0xC00, "module" + std::to_string(m) + ".dll");
        for (std::uint32_t f = 0; f + 1 < kRun; ++f) {
            b.u64(lookup + 8 * (first + f) - 0xC00, functions + 32 * f);
            b.u64(iat + 8 * (first + f) - 0xC00, 0x7FF800000000ULL + 16 * f);
        }
    }
    return b.build();
}

struct HostileImage {
    const char* name;
    std::function<std::vector<std::uint8_t>()> make;
};

inline std::vector<HostileImage> hostileImages()
{
    return {
        {"65535 sections",
         [] {
             PeBuilder b;
             for (int i = 0; i < 0xFFFF; ++i)
                 b.section(".s", 0x1000 + 0x1000 * static_cast<std::uint32_t>(i), 0x1000, 0x400, 0);
             b.directory(1, 0xFFFF000, 40).directory(0, 0xFFFF000, 40).directory(5, 0xFFFF000, 8);
             return b.build();
         }},
        {"NumberOfSections far past the end",
         [] {
             PeBuilder b = withRdata();
             b.numberOfSections(0xFFFF);
             return b.build();
         }},
        {"2^31 functions and names",
         [] {
             PeBuilder b = withRdata();
             b.directory(0, 0x1000, 40).u32(at(0x1010), 1).u32(at(0x1014), 0x80000000).u32(at(0x1018), 0x80000000);
             b.u32(at(0x101C), 0x1100).u32(at(0x1020), 0x1100).u32(at(0x1024), 0x1100);
             for (std::uint32_t rva = 0x1100; rva < 0x3000; rva += 4)
                 b.u32(at(rva), 0x1104);
             return b.build();
         }},
        {"descriptors and thunks without a terminator to the end of a 4 MiB file",
         [] {
             // One descriptor whose thunk list starts right behind it; the
             // rest of the file is ordinal thunks, which also read as
             // descriptors with a non-zero Name.
             constexpr std::uint32_t kSize = 4u << 20;
             PeBuilder b;
             b.section(".idata", 0x1000, kSize, 0x400, kSize);
             b.directory(1, 0x1000, 20);
             std::vector<std::uint8_t> bytes = b.build();
             const auto put = [&](std::uint32_t rva, std::uint32_t v) {
                 for (int k = 0; k < 4; ++k)
                     bytes[rva - 0xC00 + static_cast<std::uint32_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
             };
             for (std::uint32_t rva = 0x1014; rva + 4 <= 0x1000 + kSize; rva += 4)
                 put(rva, 0x80000001);
             put(0x1000, 0x1014);
             put(0x100C, 0x1014);
             put(0x1010, 0x1014);
             return bytes;
         }},
        {"relocation blocks of size 0 and 0xFFFFFFF8",
         [] {
             PeBuilder b = withRdata();
             b.directory(5, 0x1000, 0x2000).u32(at(0x1000), 0x1000).u32(at(0x1004), 0xFFFFFFF8);
             return b.build();
         }},
        {"certificate table past the end of the file",
         [] {
             PeBuilder b = withRdata();
             b.directory(4, 0x2300, 0x7FFFFFFF);
             return b.build();
         }},
        {"a delay-load table of 2,000 modules x 20 functions", [] { return manyDelayImports(2000); }},
        {"an IAT of 100,000 slots", [] { return bigIat(100000); }},
        {"a delay-load table and an IAT of 4 GiB",
         [] {
             // Both reach far past the file; the delay IAT and name table
             // run on to the end of the section without a zero.
             PeBuilder b = withRdata();
             b.directory(13, 0x1000, 0xFFFFFFFF).directory(12, 0x1000, 0xFFFFFFFF).directory(1, 0x1000, 20);
             for (std::uint32_t rva = 0x1000; rva < 0x3000; rva += 4)
                 b.u32(at(rva), 0x1001);
             return b.build();
         }},
        {"a file of 300 MiB",
         [] {
             constexpr std::uint32_t kSize = 300u << 20;
             PeBuilder b;
             b.section(".big", 0x1000, kSize, 0x400, kSize);
             b.directory(4, 0x400, kSize).directory(5, 0x1000, kSize).directory(1, 0x1000, 20);
             return b.build();
         }},
    };
}

} // namespace vellumark::test
