/*
 * Runs the header accessors over small PE images built in memory and checks both the values they
 * return and the messages they send to a sink. PeBuilder makes the bytes, an ImageBuffer holds
 * them and the accessors read them through a view. Magic selects the PE32 or PE32+ layout, the
 * layout fixes where the section table starts, and a directory address becomes a file offset
 * through that table, so a cut or odd header affects the steps behind it. An empty optional stands
 * for something that could not be read, while offset 0 with a message stands for an address that
 * could not be placed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/image/Unit_main.h"
#include "tests/support/PeBuilder.h"
#include "tests/support/RecordingSink.h"

using namespace vellumark;
using vellumark::test::PeBuilder;
using vellumark::test::RecordingSink;
using Strings = std::vector<std::string>;

namespace {

// Owns the built bytes for as long as a test reads them. The view comes from buf, so the Image
// must stay alive while a view or anything read through one is in use.
struct Image {
    explicit Image(const PeBuilder& b) { buf.replace(b.build()); }
    ByteView view() const { return buf.view(); }
    ImageBuffer buf;
};

// Runs four accessors on the same image. An unknown Magic costs one message in GetOS and
// GetSECTIONHeader, two in GetEXPORTHeader and three in GetFileType, so the rows pin the number
// and order of messages as well as the results.
TEST(PlatformTag, TagsAndMessageCountsByMagic)
{
    struct Row {
        const char* name;
        std::uint16_t magic;
        const char* tag;
        const char* kind;
        Strings getOs, fileType, sections, exports;
    };
    const Strings none;
    const Strings once{"不支持的系统"};
    const Strings twice{"不支持的系统", "不支持的系统"};
    const Row rows[] = {
        {"PE32", 0x10B, "X86", "DOS", none, none, none, {"物理地址超出范围"}},
        {"PE32+", 0x20B, "X64", "DOS", none, none, none, {"物理地址超出范围"}},
        {"ROM", 0x107, "", "", once, {"不支持的系统", "不支持的系统", "ERR!"}, once, twice},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Only 0x20B picks the PE32+ builder. The ROM row is therefore a PE32 image whose Magic is
        // overwritten on the next line, and nothing but Magic sets it apart from the first row.
        PeBuilder b(r.magic == 0x20B ? PeBuilder::Kind::PE32Plus : PeBuilder::Kind::PE32);
        b.magic(r.magic);
        Image img(b);
        RecordingSink s;
        EXPECT_EQ(GetOS(img.view(), s), r.tag);
        EXPECT_EQ(s.messages(), r.getOs);
        // The sink keeps adding to its list, so it is emptied between calls. Otherwise the
        // messages of GetOS would be counted again for GetFileType.
        s.clear();
        EXPECT_EQ(GetFileType(img.view(), s), r.kind);
        EXPECT_EQ(s.messages(), r.fileType);
        s.clear();
        // An empty tag marks the row whose layout is unknown, and there no section table may come
        // back. Comparing with a std::string compares the text; two plain char pointers would
        // compare addresses.
        EXPECT_EQ(GetSECTIONHeader(img.view(), s).has_value(), r.tag != std::string());
        EXPECT_EQ(s.messages(), r.sections);
        s.clear();
        // The export RVA 0 lies in no section of these section-less images.
        const auto exp = GetEXPORTHeader(img.view(), s);
        // With a known layout the result holds a value even though RVA 0 could not be placed. The
        // failure shows in the message, not in an empty optional.
        EXPECT_EQ(exp.has_value(), r.tag != std::string());
        EXPECT_EQ(s.messages(), r.exports);
    }
}

// The DLL bit is 0x2000 in Characteristics and is looked at before Subsystem: 0x2102 with
// subsystem 2 gives "DLL", while 0x0102 with the same subsystem gives the GUI text. Without the
// bit, subsystem 3 gives "DOS" and the other values tried here give "未知", which is a normal answer
// and sends no message.
TEST(FileType, DllBitWinsThenSubsystem)
{
    struct Row {
        const char* name;
        bool plus;
        std::uint16_t characteristics;
        std::uint16_t subsystem;
        const char* kind;
    };
    const Row rows[] = {
        {"DLL with GUI subsystem", false, 0x2102, 2, "DLL"},
        {"DLL with console subsystem", true, 0x2022, 3, "DLL"},
        {"GUI", false, 0x0102, 2, "Windows图形界面"},
        {"console is DOS", true, 0x0022, 3, "DOS"},
        {"native", false, 0x0102, 1, "未知"},
        {"EFI application", true, 0x0022, 10, "未知"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        PeBuilder b(r.plus ? PeBuilder::Kind::PE32Plus : PeBuilder::Kind::PE32);
        b.characteristics(r.characteristics).subsystem(r.subsystem);
        Image img(b);
        RecordingSink s;
        EXPECT_EQ(GetFileType(img.view(), s), r.kind);
        EXPECT_TRUE(s.entries.empty());
    }
}

// The table's place comes from the layout and not from SizeOfOptionalHeader. It is e_lfanew plus 4
// bytes of signature, 20 of file header and 224 (PE32) or 240 (PE32+) of optional header. With
// e_lfanew 0xC8, which is 200, that gives 448 or 464 for every size tried, including 0 and 0x1234.
TEST(Accessors, SectionTableSitsBehindAStandardOptionalHeader)
{
    for (bool plus : {false, true}) {
        for (std::uint16_t sizeOfOptional : {std::uint16_t{0x00}, std::uint16_t{0xE0}, std::uint16_t{0xF0}, std::uint16_t{0x1234}}) {
            SCOPED_TRACE(std::to_string(plus) + " " + std::to_string(sizeOfOptional));
            PeBuilder b(plus ? PeBuilder::Kind::PE32Plus : PeBuilder::Kind::PE32, 0xC8);
            b.sizeOfOptionalHeader(sizeOfOptional).section(".text", 0x1000, 0x10, 0x400, 0x200);
            Image img(b);
            RecordingSink s;
            auto table = GetSECTIONHeader(img.view(), s);
            ASSERT_TRUE(table.has_value());
            EXPECT_EQ(table->offset, plus ? 0xC8u + 264 : 0xC8u + 248);
            auto sec = sectionAt(img.view(), *table, 0);
            ASSERT_TRUE(sec.has_value());
            // Building the string from a bare pointer works because ".text" leaves zero bytes in
            // the 8-byte Name. A name that fills all eight has no terminator and would need a
            // length here.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(sec->Name)), ".text");
        }
    }
}

TEST(Accessors, ReadFieldsAtTheirFormatPositions)
{
    PeBuilder b(PeBuilder::Kind::PE32Plus, 0x100);
    b.machine(0x8664).timeDateStamp(0x5F5E1000).subsystem(2).dllCharacteristics(0x8160).imageBase(0x140000000ull);
    // The optional header starts 24 bytes behind e_lfanew, after the signature and file header, so
    // these raw writes land at 0x180 and 0x184. Writing by position checks the struct's field
    // offsets independently of the builder's named setters.
    b.u32(0x100 + 24 + 104, 0x11223344);  // LoaderFlags
    b.u32(0x100 + 24 + 108, 0x10);        // NumberOfRvaAndSizes
    b.directory(4, 0x3000, 0x80);
    Image img(b);
    auto nt32 = GetNTHeader(img.view());
    auto nt64 = GetNTHeader64(img.view());
    auto file = GetFILEHeader(img.view());
    auto op64 = GetOPTIONALHeader64(img.view());
    ASSERT_TRUE(nt32 && nt64 && file && op64);
    EXPECT_TRUE(nt32->whole() && nt64->whole() && file->whole() && op64->whole());
    // Same place, typed two ways.
    EXPECT_EQ(nt32->get(&IMAGE_NT_HEADERS32::Signature), 0x00004550u);
    EXPECT_EQ(nt64->get(&IMAGE_NT_HEADERS64::Signature), 0x00004550u);
    EXPECT_EQ(nt64->value.FileHeader.Machine, 0x8664);
    EXPECT_EQ(file->get(&IMAGE_FILE_HEADER::Machine), 0x8664);
    EXPECT_EQ(file->get(&IMAGE_FILE_HEADER::TimeDateStamp), 0x5F5E1000u);
    EXPECT_EQ(op64->get(&IMAGE_OPTIONAL_HEADER64::ImageBase), 0x140000000ull);
    EXPECT_EQ(op64->get(&IMAGE_OPTIONAL_HEADER64::Subsystem), 2);
    EXPECT_EQ(op64->get(&IMAGE_OPTIONAL_HEADER64::DllCharacteristics), 0x8160);
    EXPECT_EQ(op64->get(&IMAGE_OPTIONAL_HEADER64::LoaderFlags), 0x11223344u);
    const DataDirectoryEntry security = dataDirectoryOf(op64, 4);
    EXPECT_EQ(security.VirtualAddress, 0x3000u);
    EXPECT_EQ(security.Size, 0x80u);
    // Valid indices are 0 to 15. An index on either side gives empty fields instead of reading
    // next to the array, and the parameter has to accept a negative number for the following check
    // to mean anything.
    EXPECT_FALSE(dataDirectoryOf(op64, 16).VirtualAddress.has_value()) << "there are sixteen entries";
    EXPECT_FALSE(dataDirectoryOf(op64, -1).Size.has_value());
    // Magic is the first field of both optional headers, so the 32-bit type reads it correctly
    // from a PE32+ image. That is what allows Magic to be read before the layout is known.
    EXPECT_EQ(fieldOf(GetOPTIONALHeader(img.view()), &IMAGE_OPTIONAL_HEADER32::Magic), 0x20B);
}

// Cut a PE32 and a PE32+ image at every header boundary, a byte either side,
// and inside multi-byte fields: each field is read exactly when its bytes lie
// inside, the layout follows Magic alone, and a section header only whole.
TEST(Accessors, CutImagesGiveEveryFieldBeforeTheCut)
{
    constexpr std::uint32_t nt = 0x80;
    using Read = std::function<std::optional<std::uint64_t>(ByteView)>;
    // One field with its expected place and value. The end, at + size, is what each cut is
    // compared with, so a wrong at or size makes the test expect a value at the wrong cuts.
    struct Field {
        const char* name;
        Read read;
        std::uint32_t at;    // in the file
        std::uint32_t size;
        std::uint64_t value;
    };
    // Brings fields of 2, 4 and 8 bytes to one type so they fit in a single table. An empty
    // optional stays empty and does not turn into 0, which would hide the difference between a
    // missing field and a zero one.
    auto widen = [](auto v) -> std::optional<std::uint64_t> {
        if (v)
            return *v;
        return std::nullopt;
    };
    for (bool plus : {false, true}) {
        PeBuilder b(plus ? PeBuilder::Kind::PE32Plus : PeBuilder::Kind::PE32, nt);
        b.section(".text", 0x1000, 0x100, 0x400, 0x200).directory(15, 0x12345678, 0x9ABCDEF0);
        const std::uint32_t sections = plus ? nt + 264 : nt + 248;
        // The readers capture plus and widen by reference, so the list may be used only within
        // this pass of the loop.
        const std::vector<Field> fields = {
            {"e_magic", [&](ByteView m) { return widen(fieldOf(GetDOSHeader(m), &IMAGE_DOS_HEADER::e_magic)); }, 0, 2,
             0x5A4D},
            {"e_lfanew", [&](ByteView m) { return widen(fieldOf(GetDOSHeader(m), &IMAGE_DOS_HEADER::e_lfanew)); }, 60,
             4, nt},
            {"Signature", [&](ByteView m) { return widen(fieldOf(GetNTHeader(m), &IMAGE_NT_HEADERS32::Signature)); },
             nt, 4, 0x4550},
            {"Machine", [&](ByteView m) { return widen(fieldOf(GetFILEHeader(m), &IMAGE_FILE_HEADER::Machine)); },
             nt + 4, 2, plus ? 0x8664u : 0x14Cu},
            {"NumberOfSections",
             [&](ByteView m) { return widen(fieldOf(GetFILEHeader(m), &IMAGE_FILE_HEADER::NumberOfSections)); }, nt + 6,
             2, 1},
            {"Characteristics",
             [&](ByteView m) { return widen(fieldOf(GetFILEHeader(m), &IMAGE_FILE_HEADER::Characteristics)); },
             nt + 22, 2, plus ? 0x22u : 0x102u},
            {"Magic",
             [&](ByteView m) { return widen(fieldOf(GetOPTIONALHeader(m), &IMAGE_OPTIONAL_HEADER32::Magic)); },
             nt + 24, 2, plus ? 0x20Bu : 0x10Bu},
            plus ? Field{"ImageBase (64)",
                         [&](ByteView m) {
                             // ImageBase lies 24 bytes into the PE32+ optional header and is 8
                             // bytes wide, hence nt + 48. In PE32 the 4-byte BaseOfData comes
                             // first, which moves a 4-byte ImageBase to nt + 52.
                             return widen(fieldOf(GetOPTIONALHeader64(m), &IMAGE_OPTIONAL_HEADER64::ImageBase));
                         },
                         nt + 48, 8, 0x140000000}
                 : Field{"ImageBase (32)",
                         [&](ByteView m) {
                             return widen(fieldOf(GetOPTIONALHeader(m), &IMAGE_OPTIONAL_HEADER32::ImageBase));
                         },
                         nt + 52, 4, 0x400000},
            {"Subsystem",
             [&](ByteView m) {
                 // Both layouts have Subsystem at nt + 92, because the wider ImageBase takes up
                 // exactly the room of BaseOfData and the narrow ImageBase. Only the type used for
                 // reading differs.
                 return plus ? widen(fieldOf(GetOPTIONALHeader64(m), &IMAGE_OPTIONAL_HEADER64::Subsystem))
                             : widen(fieldOf(GetOPTIONALHeader(m), &IMAGE_OPTIONAL_HEADER32::Subsystem));
             },
             nt + 92, 2, 3},
            {"directory 15 address",
             [&](ByteView m) {
                 // The directories start 96 bytes into the PE32 optional header and 112 into the
                 // PE32+ one, at 8 bytes an entry. Entry 15 is thus at nt + 24 + 96 + 120 = nt +
                 // 240, or nt + 256.
                 return widen(plus ? dataDirectoryOf(GetOPTIONALHeader64(m), 15).VirtualAddress
                                   : dataDirectoryOf(GetOPTIONALHeader(m), 15).VirtualAddress);
             },
             plus ? nt + 256 : nt + 240, 4, 0x12345678},
            {"directory 15 size",
             [&](ByteView m) {
                 // The size is read apart from the address. A PE32 image cut at nt + 247 still
                 // gives the address, which ends at nt + 244, but not the size, which ends at nt +
                 // 248 where the section table begins.
                 return widen(plus ? dataDirectoryOf(GetOPTIONALHeader64(m), 15).Size
                                   : dataDirectoryOf(GetOPTIONALHeader(m), 15).Size);
             },
             plus ? nt + 260 : nt + 244, 4, 0x9ABCDEF0},
        };
        // Both layouts run through the whole list, so a cut at a boundary of one falls in the
        // middle of something in the other.
        const std::uint32_t cuts[] = {
            1, 3, 59, 63, 64, 65,                      // DOS header, inside e_lfanew
            nt - 1, nt, nt + 1, nt + 3, nt + 4, nt + 5,  // NT headers, inside Signature
            nt + 23, nt + 24, nt + 25, nt + 26,        // file header end, inside Magic
            nt + 50, nt + 55, nt + 93,                 // inside ImageBase, inside Subsystem
            nt + 200,                                  // a PE32 cut 200 bytes after e_lfanew
            nt + 239, nt + 242, nt + 247, nt + 248, nt + 249,
            nt + 259, nt + 263, nt + 264, nt + 265,
            sections + 39, sections + 40, sections + 41,  // the section header
        };
        for (std::uint32_t cut : cuts) {
            SCOPED_TRACE(std::string(plus ? "PE32+" : "PE32") + " cut at " + std::to_string(cut));
            PeBuilder c = b;
            c.resize(cut);
            Image img(c);
            for (const Field& f : fields) {
                // A field counts as inside when its last byte is, so an end equal to the cut is
                // enough. Machine ends at nt + 6: a cut at nt + 5 loses it, although one of its
                // two bytes is still there.
                const bool inside = f.at + f.size <= cut;
                EXPECT_EQ(f.read(img.view()), inside ? std::optional<std::uint64_t>(f.value) : std::nullopt)
                    << f.name;
            }
            // The tag by Magic alone, without a message while Magic is there.
            const bool magicInside = nt + 26 <= cut;
            RecordingSink s;
            EXPECT_EQ(GetOS(img.view(), s), magicInside ? (plus ? "X64" : "X86") : "");
            EXPECT_EQ(s.messages(), magicInside ? Strings{} : Strings{"不支持的系统"});
            // A section header is listed only whole.
            auto table = sectionTableOf(img.view(), plus ? Platform::X64 : Platform::X86);
            // The table's offset needs only e_lfanew, which ends at byte 64, because the platform
            // is passed in. A PE32 image cut at 64 bytes still reports 376, far behind its end, so
            // a table offset alone says nothing about readable headers.
            ASSERT_EQ(table.has_value(), cut >= 64);
            if (table) {
                EXPECT_EQ(table->offset, sections);
                // A section header takes 40 bytes. For PE32 the table is at 376, so the count goes
                // from 0 to 1 at a cut of 416, and sectionAt has to change at the same cut.
                EXPECT_EQ(sectionsInside(img.view(), *table, 1), cut >= sections + 40 ? 1u : 0u);
                EXPECT_EQ(sectionAt(img.view(), *table, 0).has_value(), cut >= sections + 40);
            }
        }
    }
}

// Characteristics ends before Magic does, so any image with a readable Magic also has the DLL bit,
// and a DLL is recognised without Subsystem. Otherwise a cut Subsystem gives an empty kind with no
// message, unlike a cut Magic, which gives three.
TEST(FileType, KindFromTheDecidingFieldsOfACutImage)
{
    // Characteristics ends at +24 and Subsystem at +94 from e_lfanew 0x80.
    struct Row {
        const char* name;
        bool plus;
        std::uint16_t characteristics;
        std::uint32_t cut;
        const char* kind;
        Strings messages;
    };
    const Row rows[] = {
        {"PE32 cut before Magic's end", false, 0x0102, 0x80 + 25, "",
         {"不支持的系统", "不支持的系统", "ERR!"}},
        {"PE32 DLL cut after Magic: the DLL bit is enough", false, 0x2102, 0x80 + 26, "DLL", {}},
        {"PE32 cut inside Subsystem", false, 0x0102, 0x80 + 93, "", {}},
        {"PE32 cut after Subsystem", false, 0x0102, 0x80 + 94, "DOS", {}},
        {"PE32+ cut inside Subsystem", true, 0x0022, 0x80 + 93, "", {}},
        {"PE32+ cut after Subsystem", true, 0x0022, 0x80 + 94, "DOS", {}},
        {"PE32+ DLL cut after Magic", true, 0x2022, 0x80 + 26, "DLL", {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        PeBuilder b(r.plus ? PeBuilder::Kind::PE32Plus : PeBuilder::Kind::PE32);
        b.characteristics(r.characteristics).subsystem(3).resize(r.cut);
        Image img(b);
        RecordingSink s;
        EXPECT_EQ(GetFileType(img.view(), s), r.kind);
        EXPECT_EQ(s.messages(), r.messages);
    }
}

// Follows the export address through each stage that can fail. If the address is cut, the result
// is empty and silent. If no whole section header covers it, the result is 0 with one message; if
// the section is found but the computed offset lies behind the end, it is 0 with a different
// message. In the whole file 0x1100 - 0x1000 + 0x400 gives 0x500.
TEST(Accessors, DirectoryOfACutImageNeedsItsAddressInside)
{
    // PE32 at e_lfanew 0x80: the export entry's address is at 0x80 + 120 .. + 124.
    struct Row {
        const char* name;
        std::uint32_t cut;
        std::optional<std::uint32_t> offset;
        Strings messages;
    };
    const Row rows[] = {
        {"address cut through", 0x80 + 123, std::nullopt, {}},
        {"address inside, section table cut off", 0x80 + 124, 0u, {"物理地址超出范围"}},
        {"section header one byte short", 0x80 + 248 + 39, 0u, {"物理地址超出范围"}},
        {"section header whole, its data cut off", 0x80 + 248 + 40, 0u, {"虚拟地址超出范围"}},
        {"whole file", 0x600, 0x500u, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        PeBuilder b;
        b.section(".text", 0x1000, 0x200, 0x400, 0x200).directory(0, 0x1100, 0x28).resize(r.cut);
        Image img(b);
        RecordingSink s;
        EXPECT_EQ(GetEXPORTHeader(img.view(), s), r.offset);
        EXPECT_EQ(s.messages(), r.messages);
    }
}

TEST(Accessors, NegativeOrHugeLfanewPointsNowhere)
{
    // Covers negative values, both ends of the signed range and 0x400, the exact size of this
    // image. The minimum is written as a subtraction because 0x80000000 is not an int literal. For
    // 0x7FFFFFFF, adding a header offset no longer fits in 32 signed bits.
    for (std::int32_t lfanew : {-1, -100, -0x7FFFFFFF - 1, 0x7FFFFFFF, 0x400}) {
        SCOPED_TRACE(lfanew);
        PeBuilder b;
        b.rawLfanew(lfanew);
        Image img(b);
        RecordingSink s;
        EXPECT_FALSE(GetFILEHeader(img.view()).has_value());
        EXPECT_FALSE(GetNTHeader(img.view()).has_value());
        EXPECT_EQ(GetOS(img.view(), s), "");
        EXPECT_FALSE(GetSECTIONHeader(img.view(), s).has_value());
        EXPECT_EQ(RVAToFOffset(img.view(), s, 0x1000), 0u);
        EXPECT_EQ(dataDirectoryOf(GetOPTIONALHeader(img.view()), 0).VirtualAddress, std::nullopt);
    }
    // Two bytes before the end: the NT headers begin inside, and none of their fields fits.
    PeBuilder b;
    b.rawLfanew(0x3FE);
    Image img(b);
    RecordingSink s;
    const auto nt = GetNTHeader(img.view());
    ASSERT_TRUE(nt.has_value());
    // The image has 0x400 bytes, so two are left from 0x3FE on. A header that begins inside is
    // returned with the count of bytes present, and each field then decides for itself: Signature
    // needs four. The file header would begin at 0x402, past the end, so it is not returned at
    // all.
    EXPECT_EQ(nt->present, 2u);
    EXPECT_EQ(nt->get(&IMAGE_NT_HEADERS32::Signature), std::nullopt);
    EXPECT_FALSE(GetFILEHeader(img.view()).has_value());
    EXPECT_EQ(GetOS(img.view(), s), "");
    EXPECT_EQ(s.messages(), Strings{"不支持的系统"});
}

TEST(Accessors, DirectoryRvaInNoSectionGivesTheBufferStart)
{
    PeBuilder b;
    b.section(".text", 0x1000, 0x200, 0x400, 0x200).directory(0, 0x9000, 0x28).directory(1, 0x1010, 0x14);
    Image img(b);
    RecordingSink s;
    // An address outside every section gives an engaged 0, which is also the valid offset of the
    // file's first byte. Only the message tells a caller that the lookup failed.
    EXPECT_EQ(GetEXPORTHeader(img.view(), s), std::optional<std::uint32_t>(0));
    EXPECT_EQ(s.messages(), Strings{"物理地址超出范围"});
    s.clear();
    // The failed export entry does not affect the import entry of the same image: 0x1010 - 0x1000
    // + 0x400 gives 0x410, with no message.
    EXPECT_EQ(GetIMPORTHeader(img.view(), s), std::optional<std::uint32_t>(0x410));
    EXPECT_TRUE(s.entries.empty());
}

} // namespace
