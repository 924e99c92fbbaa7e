#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Unit_main.h"
#include "tests/support/PeBuilder.h"
#include "tests/support/RecordingSink.h"

using namespace vellumark;
using vellumark::test::PeBuilder;
using vellumark::test::RecordingSink;
using Strings = std::vector<std::string>;

namespace {

struct Image {
    explicit Image(const PeBuilder& b) { buf.replace(b.build()); }
    ByteView view() const { return buf.view(); }
    ImageBuffer buf;
};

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
        PeBuilder b(r.magic == 0x20B ? PeBuilder::Kind::PE32Plus : PeBuilder::Kind::PE32);
        b.magic(r.magic);
        Image img(b);
        RecordingSink s;
        EXPECT_EQ(GetOS(img.view(), s), r.tag);
        EXPECT_EQ(s.messages(), r.getOs);
        s.clear();
        EXPECT_EQ(GetFileType(img.view(), s), r.kind);
        EXPECT_EQ(s.messages(), r.fileType);
        s.clear();
        EXPECT_EQ(GetSECTIONHeader(img.view(), s).has_value(), r.tag != std::string());
        EXPECT_EQ(s.messages(), r.sections);
        s.clear();
        // The export RVA 0 lies in no section of these section-less images.
        const auto exp = GetEXPORTHeader(img.view(), s);
        EXPECT_EQ(exp.has_value(), r.tag != std::string());
        EXPECT_EQ(s.messages(), r.exports);
    }
}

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
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(sec->Name)), ".text");
        }
    }
}

TEST(Accessors, ReadFieldsAtTheirFormatPositions)
{
    PeBuilder b(PeBuilder::Kind::PE32Plus, 0x100);
    b.machine(0x8664).timeDateStamp(0x5F5E1000).subsystem(2).dllCharacteristics(0x8160).imageBase(0x140000000ull);
    b.u32(0x100 + 24 + 104, 0x11223344);  // LoaderFlags
    b.u32(0x100 + 24 + 108, 0x10);        // NumberOfRvaAndSizes
    b.directory(4, 0x3000, 0x80);
    Image img(b);
    auto nt32 = GetNTHeader(img.view());
    auto nt64 = GetNTHeader64(img.view());
    ASSERT_TRUE(nt32 && nt64);
    // Same place, typed two ways.
    EXPECT_EQ(nt32->Signature, 0x00004550u);
    EXPECT_EQ(nt64->Signature, 0x00004550u);
    EXPECT_EQ(nt64->FileHeader.Machine, 0x8664);
    EXPECT_EQ(nt64->FileHeader.TimeDateStamp, 0x5F5E1000u);
    EXPECT_EQ(nt64->OptionalHeader.ImageBase, 0x140000000ull);
    EXPECT_EQ(nt64->OptionalHeader.Subsystem, 2);
    EXPECT_EQ(nt64->OptionalHeader.DllCharacteristics, 0x8160);
    EXPECT_EQ(nt64->OptionalHeader.LoaderFlags, 0x11223344u);
    EXPECT_EQ(nt64->OptionalHeader.DataDirectory[4].VirtualAddress, 0x3000u);
    EXPECT_EQ(nt64->OptionalHeader.DataDirectory[4].Size, 0x80u);
    EXPECT_EQ(GetOPTIONALHeader(img.view())->Magic, 0x20B);
}

TEST(Accessors, NothingWhenAHeaderLeavesTheBuffer)
{
    // Cut the image at every header boundary and one byte short of it.
    for (bool plus : {false, true}) {
        const std::uint32_t nt = 0x80;
        const std::uint32_t optEnd = nt + (plus ? 264u : 248u);
        PeBuilder base(plus ? PeBuilder::Kind::PE32Plus : PeBuilder::Kind::PE32, nt);
        base.section(".text", 0x1000, 0x100, 0x400, 0x200);
        struct Row {
            const char* name;
            std::uint32_t size;
            bool dos, file, opt32, ntFull, section;
        };
        const Row rows[] = {
            {"63 bytes", 63, false, false, false, false, false},
            {"DOS header only", 64, true, false, false, false, false},
            {"file header one byte short", nt + 23, true, false, false, false, false},
            {"file header exactly", nt + 24, true, true, false, false, false},
            {"PE32 optional header one short", nt + 247, true, true, false, false, false},
            {"PE32 optional header exactly", nt + 248, true, true, true, !plus, false},
            {"NT headers exactly", optEnd, true, true, true, true, false},
            {"section header one short", optEnd + 39, true, true, true, true, false},
            {"section header exactly", optEnd + 40, true, true, true, true, true},
        };
        for (const auto& r : rows) {
            SCOPED_TRACE(std::string(plus ? "PE32+ " : "PE32 ") + r.name);
            PeBuilder b = base;
            b.resize(r.size);
            Image img(b);
            NullSink sink;
            EXPECT_EQ(GetDOSHeader(img.view()).has_value(), r.dos);
            EXPECT_EQ(GetFILEHeader(img.view()).has_value(), r.file);
            EXPECT_EQ(GetOPTIONALHeader(img.view()).has_value(), r.opt32);
            EXPECT_EQ(plus ? GetNTHeader64(img.view()).has_value() : GetNTHeader(img.view()).has_value(), r.ntFull);
            auto table = GetSECTIONHeader(img.view(), sink);
            const bool section = table && sectionAt(img.view(), *table, 0).has_value();
            EXPECT_EQ(section, r.section);
            // The walk never counts a header that is not wholly inside.
            if (table) {
                EXPECT_EQ(sectionsInside(img.view(), *table, 1), r.section ? 1u : 0u);
            }
        }
    }
}

TEST(Accessors, NegativeOrHugeLfanewPointsNowhere)
{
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
    }
}

TEST(Accessors, DirectoryRvaInNoSectionGivesTheBufferStart)
{
    PeBuilder b;
    b.section(".text", 0x1000, 0x200, 0x400, 0x200).directory(0, 0x9000, 0x28).directory(1, 0x1010, 0x14);
    Image img(b);
    RecordingSink s;
    EXPECT_EQ(GetEXPORTHeader(img.view(), s), std::optional<std::uint32_t>(0));
    EXPECT_EQ(s.messages(), Strings{"物理地址超出范围"});
    s.clear();
    EXPECT_EQ(GetIMPORTHeader(img.view(), s), std::optional<std::uint32_t>(0x410));
    EXPECT_TRUE(s.entries.empty());
}

} // namespace
