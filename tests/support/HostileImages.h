#pragma once
// Damaged and hostile images that every window must open quickly, showing
// what can be read. Shared by the tests and the benchmark.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/DirectoryImages.h"
#include "tests/support/ResourceImages.h"
#include "tests/support/TestData.h"

namespace vellumark::test {

// A PE32+ image of one section of `bodySize` bytes, followed by the signed
// sample's certificate table (which does not match this image's digest).
inline std::vector<std::uint8_t> signedImageOf(std::uint32_t bodySize)
{
    const std::vector<std::uint8_t> sample = readTestData("hello64_signed.exe");
    constexpr std::uint32_t kSampleTable = 0x3C00;
    PeBuilder b(PeBuilder::Kind::PE32Plus);
    b.section(".big", 0x1000, bodySize, 0x400, bodySize);
    const std::uint32_t table = 0x400 + bodySize;
    const auto tableSize = static_cast<std::uint32_t>(sample.size() > kSampleTable ? sample.size() - kSampleTable : 0);
    b.directory(4, table, tableSize);
    std::vector<std::uint8_t> bytes = b.build();
    bytes.resize(table);
    if (tableSize)
        bytes.insert(bytes.end(), sample.begin() + kSampleTable, sample.end());
    return bytes;
}

// A certificate table of `size` pseudo-random bytes at 0x400.
inline std::vector<std::uint8_t> garbageCertificateTable(std::uint32_t size)
{
    PeBuilder b(PeBuilder::Kind::PE32Plus);
    b.directory(4, 0x400, size);
    std::vector<std::uint8_t> bytes = b.build();
    bytes.resize(0x400 + std::size_t{size});
    std::uint32_t x = 0x12345678;
    for (std::size_t i = 0x400; i < bytes.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        bytes[i] = static_cast<std::uint8_t>(x >> 24);
    }
    return bytes;
}

// PE32: `modules` delay-loaded modules of 20 named functions each, every
// module with its own name table and IAT; the 20 hint/name entries shared.
// `moreSections` virtual-only sections follow the one that holds them.
inline std::vector<std::uint8_t> manyDelayImports(std::uint32_t modules, std::uint32_t moreSections = 0)
{
    constexpr std::uint32_t kFunctions = 20, kTable = 4 * (kFunctions + 1);
    const std::uint32_t descriptors = 0x1000, tables = descriptors + 32 * (modules + 1);
    const std::uint32_t names = tables + 2 * kTable * modules, functions = names + 16 * modules;
    const std::uint32_t end = functions + 32 * kFunctions + 0x100;
    // The raw data starts behind the section table.
    const std::uint32_t raw = (0x200 + 40 * (moreSections + 1) + 0x3FF) & ~0x3FFu;
    const std::uint32_t delta = 0x1000 - raw;
    PeBuilder b;
    b.section(".didat", 0x1000, end - 0x1000, raw, end - 0x1000, 0xC0000040);
    const std::uint32_t pastEnd = (end + 0xFFF) & ~0xFFFu;
    for (std::uint32_t i = 0; i < moreSections; ++i)
        b.section(".v", pastEnd + 0x1000 * i, 0x1000, 0, 0);
    b.directory(13, descriptors, 32 * (modules + 1));
    for (std::uint32_t f = 0; f < kFunctions; ++f) {
        b.u16(functions + 32 * f - delta, static_cast<std::uint16_t>(f));
        b.text(functions + 32 * f + 2 - delta, "DelayedFunction" + std::to_string(f));
    }
    for (std::uint32_t m = 0; m < modules; ++m) {
        const std::uint32_t d = descriptors + 32 * m, nameTable = tables + 2 * kTable * m, iat = nameTable + kTable;
        b.u32(d - delta, 1).u32(d + 4 - delta, names + 16 * m).u32(d + 12 - delta, iat).u32(d + 16 - delta, nameTable);
        b.text(names + 16 * m - delta, "delay" + std::to_string(m) + ".dll");
        for (std::uint32_t f = 0; f < kFunctions; ++f)
            b.u32(nameTable + 4 * f - delta, functions + 32 * f).u32(iat + 4 * f - delta, 0x401000 + 16 * f);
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
        {"TLS callbacks without a terminator and a debug directory of 2^32 bytes, to the end of a 4 MiB file",
         [] {
             // Every DWORD is 0x401000: the TLS directory's AddressOfCallBacks
             // points at itself, and no callback or debug entry is zero.
             constexpr std::uint32_t kSize = 4u << 20;
             PeBuilder b;
             b.section(".tls", 0x1000, kSize, 0x400, kSize);
             b.directory(9, 0x1000, 24).directory(6, 0x1000, 0xFFFFFFFF);
             std::vector<std::uint8_t> bytes = b.build();
             for (std::uint32_t o = 0x400; o + 4 <= 0x400 + kSize; o += 4) {
                 bytes[o + 1] = 0x10;
                 bytes[o + 2] = 0x40;
             }
             return bytes;
         }},
        {"bound imports and stream headers without end in 16 MiB",
         [] {
             // Every byte 01: no bound import record is all zero, and no
             // stream name has its zero; the metadata root says 65535 streams.
             constexpr std::uint32_t kSize = 16u << 20;
             PeBuilder b;
             b.section(".big", 0x1000, kSize, 0x400, kSize);
             b.bytes(0x400, std::vector<std::uint8_t>(kSize, 0x01));
             b.directory(11, 0x1000, 0xFFFFFFFF).directory(14, 0x2000, 0x48);
             b.u32(0x1400 + 8, 0x3000).u32(0x1400 + 12, 0xFFFFFFFF);
             b.text(0x2400, "BSJB").u32(0x2400 + 12, 4).u16(0x2400 + 22, 0xFFFF);
             return b.build();
         }},
        {"100,000 exception entries",
         [] {
             // x64 RUNTIME_FUNCTIONs, all sharing one UNWIND_INFO after the table.
             constexpr std::uint32_t kEntries = 100000;
             constexpr std::uint32_t kSize = kEntries * 12 + 0x100;
             PeBuilder b(PeBuilder::Kind::PE32Plus);
             b.machine(0x8664).section(".pdata", 0x1000, kSize, 0x400, kSize);
             b.directory(3, 0x1000, kEntries * 12);
             const std::uint32_t unwind = 0x1000 + kEntries * 12;
             std::vector<std::uint8_t> bytes = b.build();
             const auto put = [&](std::uint32_t rva, std::uint32_t v) {
                 for (int k = 0; k < 4; ++k)
                     bytes[rva - 0xC00 + static_cast<std::uint32_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
             };
             for (std::uint32_t i = 0; i < kEntries; ++i) {
                 put(0x1000 + 12 * i, 0x100000 + 0x10 * i);
                 put(0x1004 + 12 * i, 0x100008 + 0x10 * i);
                 put(0x1008 + 12 * i, unwind);
             }
             put(unwind, 0x00020401);   // version 1, prolog 4, two slots
             put(unwind + 4, 0x00000104); // UWOP_ALLOC_LARGE at offset 4, operand 0
             return bytes;
         }},
        {"load configuration whose counts run to the end of the file",
         [] {
             PeBuilder b = withRdata();
             b.directory(10, 0x1000, 0xC0).u32(at(0x1000), 0xC0);
             b.u32(at(0x1000) + 64, 0x401100).u32(at(0x1000) + 68, 0xFFFFFFFF);
             b.u32(at(0x1000) + 80, 0x401100).u32(at(0x1000) + 84, 0xFFFFFFFF).u32(at(0x1000) + 88, 0xF0000000);
             return b.build();
         }},
        {"a resource directory with 100,000 entries", [] { return manyResources(100000); }},
        {"resource subdirectories that loop",
         [] {
             // The root leads to A; A to the root, to itself and to B; B back to A.
             PeBuilder b = withRdata();
             b.directory(2, 0x1000, 0x100);
             resDirectory(b, 0x1000, 0, 2);
             resEntry(b, 0x1000, 0, 1, 0x80000040);
             resEntry(b, 0x1000, 1, 2, 0x80000000);
             resDirectory(b, 0x1040, 0, 3);
             resEntry(b, 0x1040, 0, 1, 0x80000000);
             resEntry(b, 0x1040, 1, 2, 0x80000040);
             resEntry(b, 0x1040, 2, 3, 0x80000080);
             resDirectory(b, 0x1080, 0, 1);
             resEntry(b, 0x1080, 0, 1, 0x80000040);
             return b.build();
         }},
        {"a signed file of 300 MiB", [] { return signedImageOf(300u << 20); }},
        {"a certificate table of 1 MiB of garbage", [] { return garbageCertificateTable(1u << 20); }},
        {"a certificate entry whose dwLength is 0",
         [] {
             std::vector<std::uint8_t> b = signedImageOf(0x200);
             for (std::size_t k = 0; k < 4; ++k)
                 b[0x600 + k] = 0;
             return b;
         }},
        {"a certificate entry whose dwLength runs past the file",
         [] {
             std::vector<std::uint8_t> b = signedImageOf(0x200);
             b[0x603] = 0x7F;
             return b;
         }},
    };
}

} // namespace vellumark::test
