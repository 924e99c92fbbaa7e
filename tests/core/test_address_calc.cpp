// The address calculator's conversions: VA, RVA and file offset through the
// section table, with the section's name and the bytes of the file there.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/image/AddressCalc.h"
#include "tests/support/PeBuilder.h"
#include "tests/support/TestData.h"

using namespace vellumark;
using vellumark::test::PeBuilder;

namespace {

enum class From { Va, Rva, Offset };

// Lets one table drive all three conversions. A VA is passed on in 64 bits so that rows can lie
// 2^32 away from a section, while an RVA or offset is cut to 32 bits, so rows of those kinds must
// hold values that fit.
std::optional<CalcResult> convert(ByteView mem, From from, std::uint64_t address)
{
    switch (from) {
    case From::Va:
        return calcFromVa(mem, address);
    case From::Rva:
        return calcFromRva(mem, static_cast<std::uint32_t>(address));
    case From::Offset:
        return calcFromOffset(mem, static_cast<std::uint32_t>(address));
    }
    // Each enumerator returns inside the switch; this gives a result for a value that is none of
    // them.
    return std::nullopt;
}

// PE32, ImageBase 00400000.
PeBuilder pe32Image()
{
    // The arguments of section are name, virtual address, virtual size, file position and raw
    // size. The expected values below are worked out from these numbers, so changing one means
    // changing the rows that use it.
    PeBuilder b(PeBuilder::Kind::PE32);
    b.section(".text", 0x1000, 0x800, 0x400, 0x800);      // file 400..BFF
    // Offset lookups go by the raw size: 0xD80 is found here and becomes RVA 0xD80 - 0xC00 +
    // 0x2000 = 0x2180, although the virtual size ends at 0x20FF.
    b.section(".data", 0x2000, 0x100, 0xC00, 0x200);      // raw data longer than VirtualSize: padding D00..DFF
    b.section(".bss", 0x3000, 0x1000, 0, 0);              // no raw data
    // A name of eight characters has no terminating zero in the header, so reading it must stop at
    // eight or it runs on into the next field.
    b.section("abcdefgh", 0x4000, 0x100, 0xE00, 0x100);   // name fills all 8 bytes
    // RVA 0xFFFFF010 plus ImageBase wraps in 32 bits to VA 0x003FF010. The way back is refused:
    // that VA lies below ImageBase, and only a wrapping subtraction would bring it into this
    // section.
    b.section("high", 0xFFFFF000, 0x800, 0xF00, 0x100);   // where a VA below ImageBase lands in 32 bits
    // 0xFFFFF800 + 0x1000 wraps to 0x800, an end below the start. RVA 0xFFFFF900 is therefore
    // expected to be in no section, and the low RVAs 0 and 0x200 must not be taken for part of
    // this one either.
    b.section("wrap", 0xFFFFF800, 0x1000, 0x1000, 0x100); // end wraps past 2^32 to 800
    // The raw size is not zero here, unlike in .bss, so this section tests the file position of 0
    // on its own.
    b.section("noraw", 0x5000, 0x100, 0, 0x100);          // PointerToRawData 0
    return b;
}

// PE32+, ImageBase 0x140000000.
PeBuilder pe32PlusImage()
{
    PeBuilder b(PeBuilder::Kind::PE32Plus);
    b.section(".text", 0x1000, 0x800, 0x400, 0x800);
    return b;
}

// For RVA 0x1900 both sections compute offset 0xD00: 0x900 + 0x400 from the first, 0x100 + 0xC00
// from the second. Offset 0xD00 likewise leads to 0x1900 through either, so the section name is
// what shows that the earlier header wins.
PeBuilder overlapImage()
{
    PeBuilder b(PeBuilder::Kind::PE32);
    b.section("first", 0x1000, 0x1000, 0x400, 0x1000);  // virtual 1000..1FFF, file 400..13FF
    b.section("second", 0x1800, 0x1000, 0xC00, 0x1000); // virtual 1800..27FF, file C00..1BFF
    return b;
}

// An ImageBase with its top bit set. Taken as a signed 32-bit number it would widen to
// 0xFFFFFFFF80000000 and spoil the 64-bit VA.
PeBuilder highBaseImage()
{
    PeBuilder b(PeBuilder::Kind::PE32);
    b.imageBase(0x80000000);
    b.section(".text", 0x1000, 0x800, 0x400, 0x800);
    return b;
}

// Has the same sections as pe32Image, where the same three addresses are found, so the empty
// results come from Magic alone.
PeBuilder unknownMagicImage()
{
    PeBuilder b = pe32Image();
    b.magic(0x107);
    return b;
}

TEST(AddressCalc, FindsTheSectionAndComputesTheOtherAddresses)
{
    struct Expect {
        std::uint64_t va;
        std::uint32_t rva;
        std::uint32_t offset;
        const char* section;
    };
    struct Row {
        const char* name;
        PeBuilder (*image)();
        From from;
        std::uint64_t address;
        std::optional<Expect> expect;
    };
    // The VA rows far from a section are chosen so that their low 32 bits would match. 0x240001000
    // - 0x140000000 is 0x100001000, which cut to 32 bits is 0x1000, the start of .text. The same
    // holds for 0x40001000 below the PE32+ ImageBase, so the range has to be checked before
    // narrowing.
    const Row rows[] = {
        {"VA at section start", pe32Image, From::Va, 0x00401000, Expect{0x00401000, 0x1000, 0x400, ".text"}},
        {"RVA at section start", pe32Image, From::Rva, 0x1000, Expect{0x00401000, 0x1000, 0x400, ".text"}},
        {"RVA at last byte of VirtualSize", pe32Image, From::Rva, 0x17FF, Expect{0x004017FF, 0x17FF, 0xBFF, ".text"}},
        {"RVA one past VirtualSize", pe32Image, From::Rva, 0x1800, std::nullopt},
        {"RVA 0", pe32Image, From::Rva, 0, std::nullopt},
        {"RVA in the headers", pe32Image, From::Rva, 0x200, std::nullopt},
        {"RVA in a section without raw data", pe32Image, From::Rva, 0x3000, std::nullopt},
        {"RVA in a section with PointerToRawData 0", pe32Image, From::Rva, 0x5000, std::nullopt},
        {"RVA in a section with an 8-byte name", pe32Image, From::Rva, 0x4010, Expect{0x00404010, 0x4010, 0xE10, "abcdefgh"}},
        {"RVA in a section near 2^32", pe32Image, From::Rva, 0xFFFFF010, Expect{0x003FF010, 0xFFFFF010, 0xF10, "high"}},
        {"RVA in a section whose end wraps", pe32Image, From::Rva, 0xFFFFF900, std::nullopt},
        {"VA below ImageBase", pe32Image, From::Va, 0x003FF010, std::nullopt},
        {"VA 2^32 above a section", pe32Image, From::Va, 0x100401000ull, std::nullopt},
        {"Offset at section start", pe32Image, From::Offset, 0x400, Expect{0x00401000, 0x1000, 0x400, ".text"}},
        {"Offset at last raw byte", pe32Image, From::Offset, 0xBFF, Expect{0x004017FF, 0x17FF, 0xBFF, ".text"}},
        {"Offset in padding behind VirtualSize", pe32Image, From::Offset, 0xD80, Expect{0x00402180, 0x2180, 0xD80, ".data"}},
        {"Offset at the next section's raw data", pe32Image, From::Offset, 0xE00, Expect{0x00404000, 0x4000, 0xE00, "abcdefgh"}},
        {"Offset in the headers", pe32Image, From::Offset, 0x3FF, std::nullopt},
        {"Offset past all raw data", pe32Image, From::Offset, 0x1100, std::nullopt},
        {"PE32+ RVA", pe32PlusImage, From::Rva, 0x1000, Expect{0x140001000ull, 0x1000, 0x400, ".text"}},
        {"PE32+ VA", pe32PlusImage, From::Va, 0x1400017FFull, Expect{0x1400017FFull, 0x17FF, 0xBFF, ".text"}},
        {"PE32+ offset", pe32PlusImage, From::Offset, 0x400, Expect{0x140001000ull, 0x1000, 0x400, ".text"}},
        {"PE32+ RVA 0", pe32PlusImage, From::Rva, 0, std::nullopt},
        {"PE32+ VA below ImageBase", pe32PlusImage, From::Va, 0x40001000ull, std::nullopt},
        {"PE32+ VA 2^32 above a section", pe32PlusImage, From::Va, 0x240001000ull, std::nullopt},
        {"Overlap: RVA in both, earlier wins", overlapImage, From::Rva, 0x1900, Expect{0x00401900, 0x1900, 0xD00, "first"}},
        {"Overlap: RVA only in the later", overlapImage, From::Rva, 0x2000, Expect{0x00402000, 0x2000, 0x1400, "second"}},
        {"Overlap: offset in both, earlier wins", overlapImage, From::Offset, 0xD00, Expect{0x00401900, 0x1900, 0xD00, "first"}},
        {"ImageBase 80000000: VA", highBaseImage, From::Va, 0x80001000, Expect{0x80001000, 0x1000, 0x400, ".text"}},
        {"ImageBase 80000000: RVA", highBaseImage, From::Rva, 0x17FF, Expect{0x800017FF, 0x17FF, 0xBFF, ".text"}},
        {"Unknown Magic: VA", unknownMagicImage, From::Va, 0x00401000, std::nullopt},
        {"Unknown Magic: RVA", unknownMagicImage, From::Rva, 0x1000, std::nullopt},
        {"Unknown Magic: offset", unknownMagicImage, From::Offset, 0x400, std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ImageBuffer buf;
        buf.replace(r.image().build());
        const auto got = convert(buf.view(), r.from, r.address);
        // Ends the test on a mismatch, since the lines below dereference both sides. When both are
        // empty the row has passed and is skipped.
        ASSERT_EQ(got.has_value(), r.expect.has_value());
        if (!got)
            continue;
        EXPECT_EQ(got->va, r.expect->va);
        EXPECT_EQ(got->rva, r.expect->rva);
        EXPECT_EQ(got->offset, r.expect->offset);
        EXPECT_EQ(got->sectionName, r.expect->section);
    }
}

TEST(AddressCalc, BytesAreThoseOfTheFileUpToSixteen)
{
    // .text's raw data (400..BFF) is cut off by the file's end at A00.
    PeBuilder b(PeBuilder::Kind::PE32);
    b.section(".text", 0x1000, 0x800, 0x400, 0x800);
    // Seventeen bytes are written and sixteen expected, so the last one, 0xB8, would show up if
    // the limit were too high.
    b.bytes(0x400, {0x4D, 0x5A, 0x90, 0x00, 0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xB8});
    // Fills 0x9F9 to 0x9FF, the last seven bytes before the cut. RVA 0x15F9 leads there and must
    // give just these seven.
    b.bytes(0x9F9, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD});
    b.resize(0xA00);
    ImageBuffer buf;
    buf.replace(b.build());

    struct Row {
        const char* name;
        std::uint32_t rva;
        std::uint32_t offset;
        std::vector<std::uint8_t> bytes;
    };
    const Row rows[] = {
        {"sixteen bytes", 0x1000, 0x400,
         {0x4D, 0x5A, 0x90, 0x00, 0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}},
        {"seven bytes before the end", 0x15F9, 0x9F9, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD}},
        {"offset at the end", 0x1600, 0xA00, {}},
        {"offset past the end", 0x17FF, 0xBFF, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto got = calcFromRva(buf.view(), r.rva);
        ASSERT_TRUE(got.has_value()); // no size check: the offset is shown as computed
        EXPECT_EQ(got->offset, r.offset);
        EXPECT_EQ(got->bytes, r.bytes);
    }
}

TEST(AddressCalc, SectionTableBeyondTheFileIsNotRead)
{
    // NumberOfSections claims 65535 headers; the file ends inside the second one.
    PeBuilder b(PeBuilder::Kind::PE32);
    b.section(".text", 0x1000, 0x800, 0x400, 0x800);
    b.section("cut", 0x2000, 0x800, 0x400, 0x800);
    b.numberOfSections(0xFFFF);
    // Keeps the first 40-byte header and 39 bytes of the second, so the second is one byte short
    // of being used. The walk has to stop at the file's end and not at the claimed count.
    b.resize(b.sectionTableOffset() + 40 + 39);
    ImageBuffer buf;
    buf.replace(b.build());

    const auto inFirst = calcFromRva(buf.view(), 0x1000);
    ASSERT_TRUE(inFirst.has_value());
    EXPECT_EQ(inFirst->sectionName, ".text");
    EXPECT_EQ(inFirst->offset, 0x400u);
    // The file now ends before offset 0x400. The address is still converted, since that needs only
    // the header, but there are no bytes to show.
    EXPECT_TRUE(inFirst->bytes.empty());
    EXPECT_FALSE(calcFromRva(buf.view(), 0x2000).has_value());
    EXPECT_FALSE(calcFromVa(buf.view(), 0x402000).has_value());
    EXPECT_FALSE(calcFromOffset(buf.view(), 0x10000).has_value());

    // Cut inside the optional header: no layout at all.
    b.resize(b.lfanew() + 100);
    buf.replace(b.build());
    // Magic ends 26 bytes behind e_lfanew and survives a cut at 100. What is gone is the section
    // table, so the address found above is no longer found.
    EXPECT_FALSE(calcFromRva(buf.view(), 0x1000).has_value());
}

// Hands the buffer itself to the caller, who must keep it while using its view. A missing or empty
// file is reported by name and the test goes on, because the ASSERT macros cannot be used in a
// function that returns a value.
ImageBuffer readData(const std::string& name)
{
    ImageBuffer buf;
    buf.replace(vellumark::test::readTestData(name));
    EXPECT_GT(buf.size(), 0u) << name;
    return buf;
}

// Expected addresses from `objdump -h` (VMA, File off), bytes from a hex dump.
TEST(AddressCalc, RealBinariesAgreeWithObjdump)
{
    // All three addresses are listed whichever one the row starts from. For hello32.exe, VA
    // 0x404010 less ImageBase 0x400000 is RVA 0x4010, and 0x4010 - 0x4000 + 0x1E00 gives offset
    // 0x1E10.
    struct Row {
        const char* file;
        From from;
        std::uint64_t address;
        std::uint64_t va;
        std::uint32_t rva;
        std::uint32_t offset;
        const char* section;
        std::vector<std::uint8_t> bytes;
    };
    const Row rows[] = {
        // .rdata  00000558  00404000  00404000  00001e00
        {"hello32.exe", From::Va, 0x00404010, 0x00404010, 0x4010, 0x1E10, ".rdata",
         {0x6C, 0x6C, 0x00, 0x5F, 0x5F, 0x72, 0x65, 0x67, 0x69, 0x73, 0x74, 0x65, 0x72, 0x5F, 0x66, 0x72}},
        // .eh_fram  000007e8  00405000  00405000  00002400
        {"hello32.exe", From::Offset, 0x2400, 0x00405000, 0x5000, 0x2400, ".eh_fram",
         {0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x7A, 0x52, 0x00, 0x01, 0x7C, 0x08, 0x01}},
        // .xdata  00000194  0000000140006000  0000000140006000  00002c00
        {"hello64.exe", From::Rva, 0x6000, 0x140006000ull, 0x6000, 0x2C00, ".xdata",
         {0x01, 0x00, 0x00, 0x00, 0x01, 0x04, 0x01, 0x00, 0x04, 0x42, 0x00, 0x00, 0x01, 0x04, 0x01, 0x00}},
        // .data  000000a0  0000000140003000  0000000140003000  00001c00
        {"hello64.exe", From::Va, 0x140003000ull, 0x140003000ull, 0x3000, 0x1C00, ".data",
         {0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.file) + " " + r.section);
        const ImageBuffer buf = readData(r.file);
        const auto got = convert(buf.view(), r.from, r.address);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->va, r.va);
        EXPECT_EQ(got->rva, r.rva);
        EXPECT_EQ(got->offset, r.offset);
        // ".eh_fram" fills all eight bytes of the header's name field, so this also checks an
        // unterminated name in a real file.
        EXPECT_EQ(got->sectionName, r.section);
        EXPECT_EQ(got->bytes, r.bytes);
    }
    // .bss has no raw data: never found.
    const ImageBuffer buf32 = readData("hello32.exe");
    EXPECT_FALSE(calcFromVa(buf32.view(), 0x00406000).has_value());
    const ImageBuffer buf64 = readData("hello64.exe");
    EXPECT_FALSE(calcFromRva(buf64.view(), 0x7000).has_value());
}

} // namespace
