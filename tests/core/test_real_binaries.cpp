// The core on two small programs built with Debian's mingw-w64 compilers
// (tests/data/hello.c); expected values as objdump -p / -h print them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/image/Unit_main.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/TestData.h"

using namespace vellumark;
using vellumark::test::RecordingSink;
using vellumark::test::readTestData;

namespace {

ImageBuffer readData(const std::string& name)
{
    ImageBuffer buf;
    buf.replace(readTestData(name));
    // Names the file if it yields no bytes. EXPECT is used because gtest's fatal ASSERT macros
    // need a function that returns void; the caller still receives the empty buffer.
    EXPECT_GT(buf.size(), 0u) << name;
    return buf;
}

TEST(RealBinaries, HeadersAndTranslations)
{
    struct Row {
        const char* file;
        const char* tag;
        const char* kind;
        std::uint16_t machine;
        std::uint16_t sections;
        // 64 bits wide because the base of hello64.dll, 0x20A6A0000, does not fit in 32.
        std::uint64_t imageBase;
        std::uint32_t entryPoint;
        std::uint32_t exportOffset;
        std::uint32_t importOffset;
        const char* lastSection;
    };
    const Row rows[] = {
        {"hello32.exe", "X86", "DOS", 0x14C, 10, 0x400000, 0x14B0, 0x2C00, 0x2E00, ".reloc"},
        {"hello64.exe", "X64", "DOS", 0x8664, 11, 0x140000000ull, 0x14D0, 0x2E00, 0x3000, ".reloc"},
        {"hello64.dll", "X64", "DLL", 0x8664, 11, 0x20A6A0000ull, 0x1320, 0x2400, 0x2600, ".reloc"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.file);
        const ImageBuffer buf = readData(r.file);
        const ByteView mem = buf.view();
        RecordingSink s;
        EXPECT_EQ(GetOS(mem, s), r.tag);
        EXPECT_EQ(GetFileType(mem, s), r.kind);
        auto file = GetFILEHeader(mem);
        // Fatal, because file is dereferenced below.
        ASSERT_TRUE(file.has_value());
        EXPECT_TRUE(file->whole());
        EXPECT_EQ(file->get(&IMAGE_FILE_HEADER::Machine), r.machine);
        EXPECT_EQ(file->get(&IMAGE_FILE_HEADER::NumberOfSections), r.sections);
        // The two formats need different structs, as ImageBase has 32 bits in one and 64 in the
        // other. The std::string makes this a comparison of text instead of pointers.
        if (std::string(r.tag) == "X86") {
            const auto op = GetOPTIONALHeader(mem);
            EXPECT_EQ(fieldOf(op, &IMAGE_OPTIONAL_HEADER32::ImageBase), r.imageBase);
            EXPECT_EQ(fieldOf(op, &IMAGE_OPTIONAL_HEADER32::AddressOfEntryPoint), r.entryPoint);
        } else {
            const auto op = GetOPTIONALHeader64(mem);
            EXPECT_EQ(fieldOf(op, &IMAGE_OPTIONAL_HEADER64::ImageBase), r.imageBase);
            EXPECT_EQ(fieldOf(op, &IMAGE_OPTIONAL_HEADER64::AddressOfEntryPoint), r.entryPoint);
        }
        EXPECT_EQ(GetEXPORTHeader(mem, s), r.exportOffset);
        EXPECT_EQ(GetIMPORTHeader(mem, s), r.importOffset);
        // .text starts at RVA 1000, file offset 400 in all three.
        EXPECT_EQ(RVAToFOffset(mem, s, 0x1000), 0x400u);
        auto table = GetSECTIONHeader(mem, s);
        ASSERT_TRUE(table.has_value());
        // Sections are numbered from 0, so the last of 10 is number 9.
        auto last = sectionAt(mem, *table, r.sections - 1u);
        ASSERT_TRUE(last.has_value());
        // Name is a fixed field of 8 bytes without a terminator when full, so a length is given.
        // Six characters cover .reloc; the bytes after them are not compared.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(last->Name), 6), r.lastSection);
        // The lookups above that take a sink share this one, so a message from any of them fails
        // the row.
        EXPECT_TRUE(s.entries.empty());
    }
}

} // namespace
