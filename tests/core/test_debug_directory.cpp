// The debug directory's entries and the decoding of their data, over builder images.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/directories/DebugDirectory.h"
#include "tests/support/DirectoryImages.h"
#include "tests/support/ListingLines.h"
#include "tests/support/TestData.h"

using namespace vellumark;
using namespace vellumark::test;
using Strings = std::vector<std::string>;

namespace {

// An IMAGE_DEBUG_DIRECTORY at an RVA inside .rdata.
void entry(PeBuilder& b, std::uint32_t rva, std::uint32_t type, std::uint32_t sizeOfData,
           std::uint32_t addressOfRawData, std::uint32_t pointerToRawData)
{
    // Writes all 28 bytes of an entry. The time stamp and version 1.2 are fixed and checked by the
    // first test; the type, the size and the two places of the data, RVA and file offset, vary.
    b.u32(at(rva), 0).u32(at(rva) + 4, 0x5F5E1000).u16(at(rva) + 8, 1).u16(at(rva) + 10, 2);
    b.u32(at(rva) + 12, type).u32(at(rva) + 16, sizeOfData).u32(at(rva) + 20, addressOfRawData);
    b.u32(at(rva) + 24, pointerToRawData);
}

// A GUID whose fields read 00112233-4455-6677-8899-AABBCCDDEEFF.
const std::vector<std::uint8_t> kGuid = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                         0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

ImageBuffer bufferOf(const PeBuilder& b)
{
    ImageBuffer m;
    m.replace(b.build());
    return m;
}

Strings decoded(const ImageBuffer& m, const IMAGE_DEBUG_DIRECTORY& e) { return linesOf(debugDataListing(m, e)); }

TEST(DebugDirectory, TwoEntriesWithRsdsAndNb10)
{
    for (auto kind : {PeBuilder::Kind::PE32, PeBuilder::Kind::PE32Plus}) {
        SCOPED_TRACE(kind == PeBuilder::Kind::PE32 ? "PE32" : "PE32+");
        PeBuilder b = withRdata(kind);
        b.directory(6, 0x1000, 56);
        // RSDS found by its file offset; NB10 by its RVA alone.
        entry(b, 0x1000, 2, 24 + 8, 0x1100, at(0x1100));
        // 0x101C is 0x1000 + 28, the second entry. PointerToRawData is 0, so the data is found
        // through AddressOfRawData. The size 16 + 7 covers the fixed part, five letters, their
        // zero and one byte more; the name still ends at the zero.
        entry(b, 0x101C, 2, 16 + 7, 0x1200, 0);
        // The 24 fixed bytes are the signature, the GUID at +4 and Age at +20; the name with its
        // zero takes the other 8.
        b.text(at(0x1100), "RSDS").bytes(at(0x1104), kGuid).u32(at(0x1114), 7).text(at(0x1118), "a\\b.pdb");
        b.text(at(0x1200), "NB10").u32(at(0x1204), 0).u32(at(0x1208), 0x3A1B2C4D).u32(at(0x120C), 12);
        b.text(at(0x1210), "c.pdb");
        const ImageBuffer m = bufferOf(b);

        const DebugDirectory d = readDebugDirectory(m);
        ASSERT_EQ(d.entries.size(), 2u);
        EXPECT_TRUE(d.problems.empty());
        EXPECT_EQ(d.entries[0].TimeDateStamp, 0x5F5E1000u);
        EXPECT_EQ(d.entries[0].MajorVersion, 1);
        EXPECT_EQ(d.entries[0].MinorVersion, 2);
        EXPECT_EQ(d.entries[1].AddressOfRawData, 0x1200u);
        EXPECT_EQ(decoded(m, d.entries[0]), (Strings{"Signature: RSDS", "GUID: {00112233-4455-6677-8899-AABBCCDDEEFF}",
                                                     "Age: 7", "PdbFileName: a\\b.pdb"}));
        EXPECT_EQ(decoded(m, d.entries[1]), (Strings{"Signature: NB10", "Offset: 00000000", "TimeDateStamp: 3A1B2C4D",
                                                     "Age: 12", "PdbFileName: c.pdb"}));
    }
}

TEST(DebugDirectory, EntriesAndWhatCannotBeRead)
{
    struct Row {
        const char* name;
        std::function<void(PeBuilder&)> build;
        std::size_t entries;
        Strings problems;
    };
    // Size is divided into whole entries: 83 / 28 gives 2, and the rest is no problem. 0x2FE4 is
    // 28 bytes before the raw data ends at 0x3000, so one of three promised entries is read and
    // the shortfall is reported. Address 0 means no directory and stays silent, while 0x5000, an
    // RVA in no section, is a problem.
    const Row rows[] = {
        {"a Size that is not a multiple of 28: the whole entries only",
         [](PeBuilder& b) { b.directory(6, 0x1000, 28 * 2 + 27); }, 2, {}},
        {"Size 0", [](PeBuilder& b) { b.directory(6, 0x1000, 0); }, 0, {}},
        {"address 0: no directory", [](PeBuilder& b) { b.directory(6, 0, 28); }, 0, {}},
        {"entries past the end of the section's raw data",
         [](PeBuilder& b) { b.directory(6, 0x2FE4, 28 * 3); }, 1, {"IMAGE_DEBUG_DIRECTORY: 3 项中只有 1 项在文件中"}},
        {"RVA in no section", [](PeBuilder& b) { b.directory(6, 0x5000, 28); }, 0,
         {"VirtualAddress 00005000 （不在文件中）"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PeBuilder b = withRdata();
        r.build(b);
        const DebugDirectory d = readDebugDirectory(bufferOf(b));
        EXPECT_EQ(d.entries.size(), r.entries);
        EXPECT_EQ(d.problems, r.problems);
    }
}

TEST(DebugDirectory, DataOfEachKind)
{
    struct Row {
        const char* name;
        std::uint32_t type, sizeOfData, addressOfRawData, pointerToRawData;
        std::vector<std::uint8_t> data; // written at RVA 0x1100 (file offset 0x500)
        Strings lines;
    };
    // After the signature come records of RVA, size and a zero-ended name padded to a multiple of
    // 4: 8 + 12 bytes for .text$mn and 8 + 8 for .CRT, 40 in all. Without the padding the second
    // record would be read three bytes early.
    const std::vector<std::uint8_t> pogo = {
        0x47, 0x43, 0x54, 0x4C,                                     // 'LTCG'
        0x00, 0x10, 0x00, 0x00, 0x20, 0x01, 0x00, 0x00, '.', 't', 'e', 'x', 't', '$', 'm', 'n', 0, 0, 0, 0,
        0x20, 0x11, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, '.', 'C', 'R', 'T', 0,  0,   0,   0,
    };
    // A length DWORD of 4 and then that many hash bytes, so SizeOfData is 4 + 4 = 8.
    std::vector<std::uint8_t> repro = {0x04, 0, 0, 0, 0xDE, 0xAD, 0xBE, 0xEF};
    // SizeOfData bounds the decoding: with 26 the RSDS name gets 26 - 24 = 2 bytes, and the z in
    // the file is left out. Size 0x45 has room for exactly the 0x41 bytes its length asks for, so
    // it is the length of 65 itself that leads to a dump. PointerToRawData 0x10000 is reported
    // although the RVA beside it is valid: here the RVA counts only when the pointer is 0.
    const Row rows[] = {
        {"RSDS cut inside its GUID by SizeOfData", 2, 12, 0x1100, 0x500,
         {'R', 'S', 'D', 'S', 1, 2, 3, 4, 5, 6, 7, 8},
         {"Signature: RSDS", "GUID: （不在文件中）", "Age: （不在文件中）", "PdbFileName: （不在文件中）"}},
        {"RSDS whose name has no zero: it ends with the data", 2, 26, 0x1100, 0x500,
         {'R', 'S', 'D', 'S', 0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD,
          0xEE, 0xFF, 1, 0, 0, 0, 'x', 'y', 'z'},
         {"Signature: RSDS", "GUID: {00112233-4455-6677-8899-AABBCCDDEEFF}", "Age: 1", "PdbFileName: xy"}},
        {"CodeView of another signature: a dump", 2, 4, 0x1100, 0x500, {'N', 'B', '0', '9'},
         {"00000000: 4E 42 30 39                                      ; NB09"}},
        {"REPRO: length and hash", 16, 8, 0x1100, 0x500, repro, {"Hash: DEADBEEF"}},
        {"REPRO without a length that fits: a dump", 16, 5, 0x1100, 0x500, {0x20, 0, 0, 0, 0x41},
         {"00000000: 20 00 00 00 41                                   ;  ...A"}},
        {"REPRO whose length is longer than any digest: a dump", 16, 0x45, 0x1100, 0x500, {0x41, 0, 0, 0},
         {"00000000: 41 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  ; A...............",
          "00000010: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  ; ................",
          "00000020: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  ; ................",
          "00000030: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  ; ................",
          "00000040: 00 00 00 00 00                                   ; ....."}},
        {"REPRO without data", 16, 0, 0, 0, {}, {"Hash: "}},
        {"EX_DLLCHARACTERISTICS with known and unknown bits", 20, 4, 0x1100, 0x500, {0x41, 0x01, 0, 0},
         {"ExDllCharacteristics: 00000141", "  00000001  IMAGE_DLLCHARACTERISTICS_EX_CET_COMPAT",
          "  00000040  IMAGE_DLLCHARACTERISTICS_EX_FORWARD_CFI_COMPAT", "  00000100  （未定义的位）"}},
        {"POGO: signature and records", 13, static_cast<std::uint32_t>(pogo.size()), 0x1100, 0x500, pogo,
         {"Signature: 4C544347 (LTCG)", "00001000  00000120  .text$mn", "00001120  00000004  .CRT"}},
        {"any other type: a dump", 12, 5, 0x1100, 0x500, {1, 2, 3, 4, 0x41},
         {"00000000: 01 02 03 04 41                                   ; ....A"}},
        {"data past the end of the file", 2, 0x20, 0x1100, 0x10000, {},
         {"PointerToRawData 00010000 （不在文件中）"}},
        {"data at an RVA in no section", 2, 0x20, 0x5000, 0, {}, {"AddressOfRawData 00005000 （不在文件中）"}},
        {"data cut by the file's end", 99, 0x20, 0, 0x23FC, {},
         {"00000000: 00 00 00 00                                      ; ....",
          "SizeOfData 00000020: 文件中只有 00000004 字节"}},
        {"data by RVA cut by the end of its section's raw data", 99, 0x20, 0x2FFE, 0, {},
         {"00000000: 00 00                                            ; ..",
          "SizeOfData 00000020: 文件中只有 00000002 字节"}},
    };
    // The raw data ends at file offset 0x2400 and RVA 0x3000, which leaves 4 bytes at 0x23FC and 2
    // at RVA 0x2FFE. Those bytes are dumped, and a further line tells how many of the 0x20 exist.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PeBuilder b = withRdata();
        b.directory(6, 0x1000, 28);
        entry(b, 0x1000, r.type, r.sizeOfData, r.addressOfRawData, r.pointerToRawData);
        // A row may give fewer bytes than its SizeOfData; the dump then goes on with the builder's
        // zeros, as in the 0x45 row.
        if (!r.data.empty())
            b.bytes(at(0x1100), r.data);
        const ImageBuffer m = bufferOf(b);
        const DebugDirectory d = readDebugDirectory(m);
        ASSERT_EQ(d.entries.size(), 1u);
        EXPECT_EQ(decoded(m, d.entries[0]), r.lines);
    }
}

TEST(DebugDirectory, ManyPogoRecordsAreFoundByNumber)
{
    // 600 records of 12 bytes, record i: RVA i, Size 2i, a name of one letter.
    PeBuilder b = withRdata();
    b.directory(6, 0x1000, 28);
    // 4 bytes of signature and 600 records of 8 + 4 bytes, each letter followed by zeros up to 4.
    entry(b, 0x1000, 13, 4 + 600 * 12, 0x1100, 0);
    b.text(at(0x1100), "GCTL");
    for (std::uint32_t i = 0; i < 600; ++i)
        b.u32(at(0x1104) + 12 * i, i).u32(at(0x1108) + 12 * i, 2 * i).u8(at(0x110C) + 12 * i, static_cast<std::uint8_t>('a' + i % 26));
    const ImageBuffer m = bufferOf(b);
    // The entry belongs to a temporary that is gone after this statement, and the lines are asked
    // for later, so the listing must not refer back to it. m stays in scope for the whole test.
    const DebugDataListing l = debugDataListing(m, readDebugDirectory(m).entries[0]);
    ASSERT_EQ(l.size(), 601u);
    const std::pair<std::size_t, const char*> rows[] = {
        {0, "Signature: 4C544347 (LTCG)"},   {1, "00000000  00000000  a"},   {256, "000000FF  000001FE  v"},
        {257, "00000100  00000200  w"},       {258, "00000101  00000202  x"}, {600, "00000257  000004AE  b"},
    };
    for (const auto& [i, text] : rows)
        EXPECT_EQ(l.line(i), text) << i;
}

TEST(DebugDirectory, TypeTexts)
{
    // A type without a name, such as 21, is its number alone; the largest value has to print
    // unsigned and not as -1.
    const std::pair<std::uint32_t, const char*> rows[] = {
        {0, "0 (UNKNOWN)"},  {2, "2 (CODEVIEW)"}, {12, "12 (VC_FEATURE)"}, {13, "13 (POGO)"},
        {16, "16 (REPRO)"}, {17, "17 (EMBEDDED_PORTABLE_PDB)"}, {20, "20 (EX_DLLCHARACTERISTICS)"},
        {21, "21"},          {0xFFFFFFFF, "4294967295"},
    };
    for (const auto& [type, text] : rows)
        EXPECT_EQ(debugTypeText(type), text) << type;
}

} // namespace

namespace {

TEST(DebugDirectory, MingwSampleWithAPdb)
{
    // Values as python3-pefile reads them.
    ImageBuffer m;
    m.replace(readTestData("hello64_debug.exe"));
    const DebugDirectory d = readDebugDirectory(m);
    ASSERT_EQ(d.entries.size(), 1u);
    EXPECT_EQ(d.entries[0].Type, 2u);
    // 0x2A is 42: 24 fixed bytes of RSDS, the 17 characters of hello64_debug.pdb and its zero.
    EXPECT_EQ(d.entries[0].SizeOfData, 0x2Au);
    EXPECT_EQ(d.entries[0].PointerToRawData, 0x281Cu);
    EXPECT_EQ(linesOf(debugDataListing(m, d.entries[0])),
              (Strings{"Signature: RSDS", "GUID: {0EBC0800-4219-859E-83E6-E034DF9DC5AE}", "Age: 1",
                       "PdbFileName: hello64_debug.pdb"}));
}

} // namespace
