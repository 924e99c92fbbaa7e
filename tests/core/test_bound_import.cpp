/*
 * Checks the text rows that boundImportListing builds from data directory 11, and the time stamp
 * kept beside them. Images made by PeBuilder, or read from sample programs, are loaded into an
 * ImageBuffer and listed. The rows are then compared with literal text. The table covers normal
 * descriptor arrays and the ways a directory or name can run out of bytes. The later tests cover a
 * reload of the buffer, an unknown optional header magic and real executables.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/directories/BoundImport.h"
#include "tests/support/RuntimeImages.h"
#include "tests/support/TestData.h"
#include "tests/support/ListingLines.h"

using namespace vellumark;
using namespace vellumark::test;

namespace {

using Lines = std::vector<std::string>;

struct Case {
    const char* name;
    std::function<PeBuilder()> make;
    Lines lines;
    // A row that only carries a message has nullopt. A record whose stamp field is zero has 0, so
    // the two stay distinct.
    std::vector<std::optional<std::uint32_t>> stamps; // one per line
};

TEST(BoundImportListing, LinesOfEachShape)
{
    // Records are 8 bytes and their name offsets count from the directory's start: 0x200 + 0x28
    // puts KERNEL32.dll at 0x228. An all-zero forwarder reference is still a row, because the
    // descriptor's count, not a zero record, decides how many follow it. USER32.dll comes after
    // one.
    const Case cases[] = {
        {"descriptors with forwarder references, PE32",
         [] { return boundImportImage(); },
         {"5F5E1000  0028  0002  KERNEL32.dll", "    12345678  0035  0000  NTDLL.DLL", "    00000000  0000  0000  ",
          "00000000  0040  0000  USER32.dll"},
         {0x5F5E1000, 0x12345678, 0, 0}},
        {"the same in PE32+",
         [] { return boundImportImage(PeBuilder::Kind::PE32Plus); },
         {"5F5E1000  0028  0002  KERNEL32.dll", "    12345678  0035  0000  NTDLL.DLL", "    00000000  0000  0000  ",
          "00000000  0040  0000  USER32.dll"},
         {0x5F5E1000, 0x12345678, 0, 0}},
        {"OffsetModuleName past the directory: in the headers, then past every mapped byte",
         [] {
             // The names resolve to 0x200 + 0x100 = 0x300, where FAR.dll is written, and to 0x200
             // + 0xFFFF = 0x101FF, which nothing maps.
             PeBuilder b = withRdata();
             b.directory(11, 0x200, 0x18);
             boundRecord(b, 0x200, 1, 0x100, 0);
             boundRecord(b, 0x208, 2, 0xFFFF, 0);
             cStringAt(b, 0x300, "FAR.dll");
             return b;
         },
         {"00000001  0100  0000  FAR.dll", "00000002  FFFF  0000  （不在文件中）"},
         {1, 2}},
        {"Size ends the array inside a descriptor's forwarder references",
         [] {
             PeBuilder b = boundImportImage();
             // 0x0C bytes hold the descriptor and half of the first reference. Neither of the two
             // promised references fits, so one row counts both.
             b.directory(11, 0x200, 0x0C);
             return b;
         },
         {"5F5E1000  0028  0002  KERNEL32.dll", "其余 2 个转发引用超出目录大小"},
         {0x5F5E1000, std::nullopt}},
        {"Size ends the array with no terminator: a normal end",
         [] {
             PeBuilder b = boundImportImage();
             // 0x18 bytes are exactly three records, so the USER32.dll descriptor at 0x218 is
             // outside and no message row is added.
             b.directory(11, 0x200, 0x18);
             return b;
         },
         {"5F5E1000  0028  0002  KERNEL32.dll", "    12345678  0035  0000  NTDLL.DLL", "    00000000  0000  0000  "},
         {0x5F5E1000, 0x12345678, 0}},
        {"the section's raw data ends before Size and the terminator; names past it are not in the file",
         [] {
             PeBuilder b = withRdata();
             // The two records fill 0x2FF0 to 0x2FFF. Their names, at 0x2FF0 + 0x10 = 0x3000, and
             // the next record both start where the raw data ends.
             b.directory(11, 0x2FF0, 0x100);
             boundRecord(b, at(0x2FF0), 3, 0x10, 0);
             boundRecord(b, at(0x2FF8), 4, 0x10, 0);
             return b;
         },
         {"00000003  0010  0000  （不在文件中）", "00000004  0010  0000  （不在文件中）",
          "其余描述符（不在文件中）"},
         {3, 4, std::nullopt}},
        {"a name running to the region's end is cut there",
         [] {
             PeBuilder b = withRdata();
             b.directory(11, 0x2FF0, 0x08);
             boundRecord(b, at(0x2FF0), 5, 0x0A, 0);
             // The name starts at 0x2FF0 + 0x0A, and its six letters use up the bytes to 0x3000,
             // leaving no room for a terminating zero.
             b.text(at(0x2FFA), "ABCDEF");
             return b;
         },
         {"00000005  000A  0000  ABCDEF"},
         {5}},
        {"directory RVA in no section", [] {
             PeBuilder b = withRdata();
             b.directory(11, 0x5000, 0x20);
             return b;
         },
         {"绑定输入表 RVA 00005000（不在文件中）"},
         {std::nullopt}},
        {"Size 0", [] {
             PeBuilder b = boundImportImage();
             b.directory(11, 0x200, 0);
             return b;
         },
         {"绑定输入表的 Size 为 00000000"},
         {std::nullopt}},
        {"the data directory cut off", [] {
             PeBuilder b;
             // Cuts the file 4 bytes into entry 11: its RVA is present but its Size is not.
             b.resize(0x80 + 24 + 96 + 8 * 11 + 4);
             return b;
         },
         {"绑定输入表（不在文件中）"},
         {std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuffer mem;
        mem.replace(c.make().build());
        const BoundImportListing listing = boundImportListing(mem, platformOf(mem.view()));
        EXPECT_EQ(linesOf(listing), c.lines);
        // Must stop the test on a mismatch, since the loop indexes c.stamps by listing row.
        ASSERT_EQ(c.stamps.size(), listing.size());
        for (std::size_t i = 0; i < listing.size(); ++i)
            EXPECT_EQ(listing.stampOf(i), c.stamps[i]) << i;
    }
}

TEST(BoundImportListing, KeepsShowingItsFileAfterANewLoad)
{
    ImageBuffer mem;
    mem.replace(boundImportImage().build());
    const BoundImportListing listing = boundImportListing(mem, Platform::X86);
    // The listing was built from the earlier contents, so its rows must not change when the buffer
    // is given another file.
    mem.replace(PeBuilder().build());
    EXPECT_EQ(listing.line(0), "5F5E1000  0028  0002  KERNEL32.dll");
}

TEST(BoundImportListing, AnUnknownLayoutReadsNoDirectory)
{
    ImageBuffer mem;
    // 0x107 is neither the PE32 nor the PE32+ magic, so the place of the data directories is
    // unknown. The result is the same row as for a directory that is cut off.
    mem.replace(boundImportImage().magic(0x107).build());
    EXPECT_EQ(linesOf(boundImportListing(mem, platformOf(mem.view()))), Lines{"绑定输入表（不在文件中）"});
}

TEST(BoundImportListing, MingwProgramsWithABoundDirectory)
{
    // tests/data/bind.py wrote the directory into the headers' slack, after the section table.
    for (const char* file : {"hello32_bound.exe", "hello64_bound.exe"}) {
        SCOPED_TRACE(file);
        ImageBuffer mem;
        mem.replace(readTestData(file));
        ASSERT_GT(mem.size(), 0u);
        EXPECT_EQ(linesOf(boundImportListing(mem, platformOf(mem.view()))),
                  (Lines{"5F5E1000  0028  0001  KERNEL32.dll", "    5F5E0F00  0035  0000  NTDLL.DLL",
                         "4802A12C  003F  0000  msvcrt.dll", "00000000  004A  0000  USER32.dll"}));
    }
}

} // namespace
