/*
 * Builds small PE images whose exception directory lies in .rdata, reads them back as a text
 * listing and compares that listing with exact expected lines. The Machine field decides how
 * entries are laid out, so the images differ mainly in machine, directory RVA and directory size.
 * Entry rows are checked first, then the mapping from lines to entries, then the decoding of the
 * x64 unwind data that one entry points to. The last test runs the same reader over real binaries.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/directories/ExceptionDirectory.h"
#include "tests/support/DirectoryImages.h"
#include "tests/support/ListingLines.h"
#include "tests/support/TestData.h"

using namespace vellumark;
using namespace vellumark::test;

namespace {

using Strings = std::vector<std::string>;

// The buffer is local and gone when this returns, while callers go on asking the listing for lines
// and unwind data. The listing therefore has to stay usable without it.
std::shared_ptr<const ExceptionListing> read(const PeBuilder& b)
{
    ImageBuffer mem;
    mem.replace(b.build());
    return readExceptionDirectory(mem);
}

// PE32Plus alone does not select the x64 entry layout, since the ARM64 case uses it too; Machine
// must be set as well. Each call gives a separate builder, so a test can change its image freely.
PeBuilder x64Image()
{
    PeBuilder b = withRdata(PeBuilder::Kind::PE32Plus);
    b.machine(0x8664);
    return b;
}

TEST(ExceptionDirectory, EntriesByMachine)
{
    struct Row {
        const char* name;
        PeBuilder b;
        Strings lines;
        std::uint64_t entries;
    };
    PeBuilder x64 = x64Image();
    // 24 bytes make two entries of three 32-bit fields, 12 bytes each.
    x64.directory(3, 0x1000, 24);
    x64.u32(at(0x1000), 0x1100).u32(at(0x1004), 0x1150).u32(at(0x1008), 0x2000);
    // No section holds 0xABCDEF01. The row still prints it as stored, because listing an entry
    // does not depend on its unwind data being readable.
    x64.u32(at(0x100C), 0x1150).u32(at(0x1010), 0x11A0).u32(at(0x1014), 0xABCDEF01);

    PeBuilder arm64 = withRdata(PeBuilder::Kind::PE32Plus);
    // Entries here are two 32-bit fields, so 16 bytes make two. The second field is printed raw in
    // both, whatever its low bits are: 0040001D in one and 00002000 in the other.
    arm64.machine(0xAA64).directory(3, 0x1000, 16);
    arm64.u32(at(0x1000), 0x1100).u32(at(0x1004), 0x0040001D).u32(at(0x1008), 0x1200).u32(at(0x100C), 0x2000);

    PeBuilder armv7 = withRdata();
    armv7.machine(0x01C4).directory(3, 0x1000, 8);
    // The odd start address is listed unchanged as 00001101; the low bit is not masked off.
    armv7.u32(at(0x1000), 0x1101).u32(at(0x1004), 0x00200005);

    // Another machine: the directory's bytes, dumped.
    PeBuilder i386 = withRdata();
    // 18 bytes give one full dump row of 16 and a second row of 2, whose hex column is padded to
    // keep the text aligned. A dump has no entries, so the count is 0.
    i386.machine(0x014C).directory(3, 0x1000, 18);
    i386.text(at(0x1000), "ABCDEFGHIJKLMNOPQR");

    // Size runs past .rdata's raw data: the entries inside it, and a note.
    PeBuilder past = x64Image();
    // Only 0x18 bytes remain from 0x2FE8 to the section's end at 0x3000, which is two entries.
    // Start plus Size does not fit in 32 bits: 0x2FE8 + 0xFFFFFFF0 would wrap to 0x2FD8, below the
    // start.
    past.directory(3, 0x2FE8, 0xFFFFFFF0);
    // Just the first entry is filled in. The second stays zero and is still listed and counted, so
    // a zero entry does not end the table.
    past.u32(at(0x2FE8), 0x1000).u32(at(0x2FEC), 0x1010).u32(at(0x2FF0), 0x2000);

    PeBuilder ragged = x64Image();
    // 14 is one entry of 12 bytes and 2 left over, which the note reports and the count ignores.
    ragged.directory(3, 0x1000, 14);

    PeBuilder outside = x64Image();
    outside.directory(3, 0x9000, 12);

    const Row rows[] = {
        {"x64", x64,
         {"BeginAddress  EndAddress  UnwindInfoAddress", "00001100  00001150  00002000",
          "00001150  000011A0  ABCDEF01"},
         2},
        {"ARM64", arm64, {"BeginAddress  UnwindData", "00001100  0040001D", "00001200  00002000"}, 2},
        {"ARMv7", armv7, {"BeginAddress  UnwindData", "00001101  00200005"}, 1},
        {"i386: a dump", i386,
         {"00000000: 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  ; ABCDEFGHIJKLMNOP",
          "00000010: 51 52                                            ; QR"},
         0},
        {"Size past the section's raw data", past,
         {"Size 为 FFFFFFF0，文件中只有 00000018 字节", "BeginAddress  EndAddress  UnwindInfoAddress",
          "00001000  00001010  00002000", "00000000  00000000  00000000"},
         2},
        {"Size not a multiple of 12", ragged,
         {"Size 不是 12 的倍数：末尾 2 字节不成一项", "BeginAddress  EndAddress  UnwindInfoAddress",
          "00000000  00000000  00000000"},
         1},
        {"VirtualAddress in no section", outside, {"VirtualAddress 00009000 （不在文件中）"}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto listing = read(r.b);
        EXPECT_EQ(linesOf(*listing), r.lines);
        EXPECT_EQ(listing->entryCount(), r.entries);
    }
}

TEST(ExceptionDirectory, LinesMapToEntries)
{
    PeBuilder b = x64Image();
    b.directory(3, 0x1000, 26); // a note, the header, two entries
    const auto listing = read(b);
    ASSERT_EQ(listing->size(), 4u);
    EXPECT_EQ(listing->entryOfLine(0), std::nullopt);
    EXPECT_EQ(listing->entryOfLine(1), std::nullopt);
    EXPECT_EQ(listing->entryOfLine(2), 0u);
    EXPECT_EQ(listing->entryOfLine(3), 1u);
    EXPECT_EQ(listing->entryOfLine(4), std::nullopt);
}

TEST(ExceptionDirectory, UnwindInfo)
{
    struct Row {
        const char* name;
        std::uint32_t rva;
        // Left empty when the RVA lies in no section and there is nothing to place.
        std::vector<std::uint8_t> bytes; // written at rva
        Strings lines;
    };
    // A code takes one to three 2-byte slots, and CountOfCodes counts slots, not operations: the
    // first row's 20 slots hold 11 operations. ALLOC_SMALL 4 means 4 * 8 + 8 = 0x28 bytes. Flags
    // sit above the 3 version bits, so 0x19 is version 1 with flags 3. An odd slot count is padded
    // to even, hence EE EE is skipped before the handler. In the last row one of three slots fits
    // before 0x3000; it begins an ALLOC_LARGE whose size would be in the next slot, so no
    // operation is printed.
    const Row rows[] = {
        {"every operation",
         0x1100,
         {0x01, 0x10, 0x14, 0x25,             // version 1, prolog 0x10, 20 slots, RBP + 2*16
          0x10, 0x03,                         // SET_FPREG
          0x0C, 0x01, 0x30, 0x00,             // ALLOC_LARGE, 0x30 * 8
          0x0A, 0x11, 0x40, 0x23, 0x01, 0x00, // ALLOC_LARGE, 32 bits
          0x08, 0x42,                         // ALLOC_SMALL 4
          0x07, 0x64, 0x10, 0x00,             // SAVE_NONVOL RSI, 0x10 * 8
          0x06, 0x75, 0x00, 0x10, 0x00, 0x00, // SAVE_NONVOL_FAR RDI
          0x05, 0x68, 0x02, 0x00,             // SAVE_XMM128 XMM6, 2 * 16
          0x04, 0xF9, 0x00, 0x01, 0x00, 0x00, // SAVE_XMM128_FAR XMM15
          0x03, 0x1A,                         // PUSH_MACHFRAME with error code
          0x02, 0x50,                         // PUSH_NONVOL RBP
          0x01, 0x2B},                        // no such operation
         {"UnwindInfoAddress: 00001100", "Version: 1", "Flags: 00 (UNW_FLAG_NHANDLER)", "SizeOfProlog: 10",
          "CountOfCodes: 14", "FrameRegister: 5 (RBP)", "FrameOffset: 2 (20 字节)",
          "  10  UWOP_SET_FPREG  RBP = RSP + 00000020", "  0C  UWOP_ALLOC_LARGE  大小 00000180",
          "  0A  UWOP_ALLOC_LARGE  大小 00012340", "  08  UWOP_ALLOC_SMALL  大小 00000028",
          "  07  UWOP_SAVE_NONVOL  RSI → [RSP + 00000080]", "  06  UWOP_SAVE_NONVOL_FAR  RDI → [RSP + 00001000]",
          "  05  UWOP_SAVE_XMM128  XMM6 → [RSP + 00000020]", "  04  UWOP_SAVE_XMM128_FAR  XMM15 → [RSP + 00000100]",
          "  03  UWOP_PUSH_MACHFRAME  带错误码", "  02  UWOP_PUSH_NONVOL  RBP", "  01  UWOP_11  OpInfo 2"}},
        {"handlers after an odd count of codes",
         0x1200,
         {0x19, 0x04, 0x01, 0x00, 0x04, 0x42, 0xEE, 0xEE, 0x60, 0x26, 0x00, 0x00},
         {"UnwindInfoAddress: 00001200", "Version: 1", "Flags: 03 (UNW_FLAG_EHANDLER | UNW_FLAG_UHANDLER)",
          "SizeOfProlog: 04", "CountOfCodes: 01", "FrameRegister: 0 (无)", "FrameOffset: 0 (00 字节)",
          "  04  UWOP_ALLOC_SMALL  大小 00000028", "ExceptionHandler: 00002660"}},
        {"chained",
         0x1300,
         {0x21, 0x00, 0x00, 0x00, 0x00, 0x10, 0, 0, 0x10, 0x10, 0, 0, 0x00, 0x12, 0, 0},
         {"UnwindInfoAddress: 00001300", "Version: 1", "Flags: 04 (UNW_FLAG_CHAININFO)", "SizeOfProlog: 00",
          "CountOfCodes: 00", "FrameRegister: 0 (无)", "FrameOffset: 0 (00 字节)",
          "链接的 RUNTIME_FUNCTION: 00001000  00001010  00001200"}},
        {"outside the file", 0x9000, {}, {"UnwindInfoAddress: 00009000 （不在文件中）"}},
        {"header cut by the section's end", 0x2FFE, {0x01, 0x00}, {"UnwindInfoAddress: 00002FFE",
                                                                   "UNWIND_INFO 的头部（不在文件中）"}},
        {"codes cut by the section's end",
         0x2FFA,
         {0x01, 0x00, 0x03, 0x00, 0x00, 0x01},
         {"UnwindInfoAddress: 00002FFA", "Version: 1", "Flags: 00 (UNW_FLAG_NHANDLER)", "SizeOfProlog: 00",
          "CountOfCodes: 03", "FrameRegister: 0 (无)", "FrameOffset: 0 (00 字节)", "其余的展开代码（不在文件中）"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PeBuilder b = x64Image();
        if (!r.bytes.empty())
            b.bytes(at(r.rva), r.bytes);
        // The single entry ends at 0x100B, clear of the unwind bytes, which start at 0x1100 or
        // later.
        b.directory(3, 0x1000, 12).u32(at(0x1000), 0x1100).u32(at(0x1004), 0x1110).u32(at(0x1008), r.rva);
        const auto listing = read(b);
        // The argument is an entry index, not a line number.
        EXPECT_EQ(listing->unwindInfo(0), r.lines);
    }
}

} // namespace

namespace {

// The mingw-w64 samples carry .pdata (entries checked with python3-pefile).
TEST(ExceptionDirectory, RealBinaries)
{
    struct Row {
        const char* file;
        std::uint64_t entries;
        std::uint64_t entry;
        const char* line;
        // Empty means the unwind data is not compared, not that it is expected to be empty.
        Strings unwind;
    };
    const Row rows[] = {
        {"hello64.exe", 46, 1, "00001010  0000112E  00006004",
         {"UnwindInfoAddress: 00006004", "Version: 1", "Flags: 00 (UNW_FLAG_NHANDLER)", "SizeOfProlog: 04",
          "CountOfCodes: 01", "FrameRegister: 0 (无)", "FrameOffset: 0 (00 字节)", "  04  UWOP_ALLOC_SMALL  大小 00000028"}},
        {"hello64.dll", 39, 38, "000023C0  000023C5  00006134", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        ImageBuffer mem;
        mem.replace(readTestData(r.file));
        const auto listing = readExceptionDirectory(mem);
        EXPECT_EQ(listing->entryCount(), r.entries);
        // Entry numbers start at 0, so 38 is the last of the DLL's 39. Adding firstEntryLine()
        // skips the header and whatever notes come before it.
        EXPECT_EQ(listing->line(listing->firstEntryLine() + r.entry), r.line);
        if (!r.unwind.empty()) {
            EXPECT_EQ(listing->unwindInfo(r.entry), r.unwind);
        }
    }
}

} // namespace
