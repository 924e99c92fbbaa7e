/*
 * Builds small managed images in memory and checks what is read from their CLR header and metadata
 * root. A table row makes an image, often with one thing changed or cut, and bufferOf puts its
 * bytes in an ImageBuffer through which LoaderImage looks up RVAs. Header fields are compared as
 * optionals, so a field missing from the file differs from a field of zero. The metadata root is
 * compared as text lines, where a cut shows in a last line marking what could not be read.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/directories/ClrHeader.h"
#include "tests/support/RuntimeImages.h"
#include "tests/support/ListingLines.h"

using namespace vellumark;
using namespace vellumark::test;

namespace {

using Lines = std::vector<std::string>;

ImageBuffer bufferOf(const PeBuilder& b)
{
    ImageBuffer mem;
    mem.replace(b.build());
    return mem;
}

TEST(ClrHeader, ReadsEveryFieldWhereItsBytesAre)
{
    using Fields = std::array<std::optional<std::uint32_t>, kCor20FieldCount>;
    const Fields whole{0x48,  2,    5,    0x1100, 0x40, 0x1,  0x06000001, 0x1200, 0x10, 0x1300,
                       0x80, 0x11, 0x22, 0x1400, 8,    0x33, 0x44,       0x55,   0x66};
    Fields cut = whole;
    // The header opens with a DWORD and two WORDs and goes on in DWORDs, so field k from 3 on sits
    // at 8 + 4 * (k - 3). Field 13 is at offset 48, the first one lost when only 48 bytes exist.
    for (int k = 13; k < kCor20FieldCount; ++k)
        cut[static_cast<std::size_t>(k)] = std::nullopt;
    struct Row {
        const char* name;
        std::function<PeBuilder()> make;
        std::optional<std::uint32_t> rva;
        Fields fields;
    };
    const Row rows[] = {
        {"PE32", [] { return assemblyImage(); }, 0x1000, whole},
        {"PE32+", [] { return assemblyImage(0x1, PeBuilder::Kind::PE32Plus); }, 0x1000, whole},
        {"Size smaller than the header: all 72 bytes are still read",
         [] { return assemblyImage().directory(14, 0x1000, 8); }, 0x1000, whole},
        {"the raw data ends 48 bytes in: VTableFixupsRVA on is missing",
         [] {
             PeBuilder b = assemblyImage();
             // Puts the header on the last 48 bytes of the raw data: 0x2FD0 + 0x30 = 0x3000. Size
             // still claims 0x48, so it is the end of the data that cuts the fields.
             b.directory(14, 0x2FD0, 0x48);
             for (std::uint32_t i = 0; i < 0x30; ++i)
                 b.u8(at(0x2FD0) + i, b.build()[at(0x1000) + i]);
             return b;
         },
         0x2FD0, cut},
        {"RVA in no section", [] { return assemblyImage().directory(14, 0x4000, 0x48); }, std::nullopt, Fields{}},
        {"the entry cut off", [] { return PeBuilder().resize(0x80 + 24 + 96 + 8 * 14 + 2); }, std::nullopt, Fields{}},
    };
    // In the last row 0x80 + 24 + 96 + 8 * 14 is the start of data directory entry 14 in a PE32
    // image. Two bytes of its RVA remain, which is not enough to set rva or any field.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const ImageBuffer mem = bufferOf(r.make());
        const ClrHeader h = readClrHeader(LoaderImage(mem.view(), platformOf(mem.view())));
        EXPECT_EQ(h.rva, r.rva);
        EXPECT_EQ(h.fields, r.fields);
    }
}

TEST(ClrHeader, FlagsByName)
{
    struct Row {
        std::uint32_t flags;
        const char* names;
        bool native;
    };
    // 0x80000011 gives the names of bits 0 and 4, then the unnamed rest as eight hex digits. No
    // bits at all gives 0, so the text is not empty.
    const Row rows[] = {
        {0x00000000, "0", false},
        {0x00000001, "ILONLY", false},
        {0x00000002, "32BITREQUIRED", false},
        {0x00000004, "IL_LIBRARY", false},
        {0x00000008, "STRONGNAMESIGNED", false},
        {0x00000010, "NATIVE_ENTRYPOINT", true},
        {0x00010000, "TRACKDEBUGDATA", false},
        {0x00020000, "32BITPREFERRED", false},
        {0x00020009, "ILONLY | STRONGNAMESIGNED | 32BITPREFERRED", false},
        {0x80000011, "ILONLY | NATIVE_ENTRYPOINT | 80000000", true},
        {0x00000100, "00000100", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.names);
        EXPECT_EQ(clrFlagNames(r.flags), r.names);
        const ImageBuffer mem = bufferOf(assemblyImage(r.flags));
        EXPECT_EQ(readClrHeader(LoaderImage(mem.view(), Platform::X86)).nativeEntryPoint(), r.native);
    }
}

TEST(ClrHeader, MetadataRootLines)
{
    const Lines whole{"Signature: 424A5342 (BSJB)", "MajorVersion: 0001", "MinorVersion: 0001",
                      "Version: v4.0.30319",        "Streams: 0002",      "0000006C  00000100  #~",
                      "0000016C  00000020  #Strings"};
    // Keeps the first n lines of the whole listing and adds what the cut leaves. Five lines belong
    // to the root itself, so 6 also keeps the #~ stream.
    const auto upTo = [&](std::size_t n, std::vector<std::string> more) {
        Lines l(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        l.insert(l.end(), more.begin(), more.end());
        return l;
    };
    struct Row {
        const char* name;
        std::function<void(PeBuilder&)> change;
        std::uint32_t rva, size;
        Lines lines;
    };
    // The sizes follow the root's layout: version text at bytes 16 to 27, Streams at 30 and 31,
    // stream headers at 32 and 44. So 0x1F holds one byte of the count, 0x30 half of the second
    // header's two numbers, and 0x38 four bytes of its name.
    const Row rows[] = {
        {"whole", [](PeBuilder&) {}, 0x1100, 0x40, whole},
        {"MetaDataSize larger than the root", [](PeBuilder&) {}, 0x1100, 0x1000, whole},
        {"cut inside the second stream header", [](PeBuilder&) {}, 0x1100, 0x30,
         upTo(6, {"Stream 1: （不在文件中）"})},
        {"cut inside the second stream's name", [](PeBuilder&) {}, 0x1100, 0x38,
         upTo(6, {"0000016C  00000020  #Str（不在文件中）"})},
        {"cut before the stream count", [](PeBuilder&) {}, 0x1100, 0x1F, upTo(4, {"Streams: （不在文件中）"})},
        {"Length past the bound", [](PeBuilder& b) { b.u32(at(0x1100) + 12, 0x1000); }, 0x1100, 0x40,
         upTo(3, {"Version: （不在文件中）"})},
        {"MetaDataSize 0", [](PeBuilder&) {}, 0x1100, 0, {"Signature: （不在文件中）"}},
        {"cut inside MinorVersion", [](PeBuilder&) {}, 0x1100, 7, upTo(2, {"MinorVersion: （不在文件中）"})},
        {"a wrong signature is shown and the walk goes on",
         [](PeBuilder& b) { b.text(at(0x1100), "XSJB"); }, 0x1100, 0x40,
         [&] {
             Lines l = whole;
             l[0] = "Signature: 424A5358 (不是 BSJB)";
             return l;
         }()},
        {"a stream name of 32 bytes without its zero, then the next header",
         [](PeBuilder& b) {
             // The first name starts at 40 and fills 32 bytes up to 72 with no zero. The walk has
             // to stop at that limit and take 72 as the next header.
             const std::uint32_t m = at(0x1100);
             b.text(m + 40, std::string(32, 'N')).u32(m + 72, 0x1).u32(m + 76, 0x2).text(m + 80, "#GUID");
         },
         0x1100, 0x60, upTo(5, {"0000006C  00000100  " + std::string(32, 'N'), "00000001  00000002  #GUID"})},
        {"RVA in no section", [](PeBuilder&) {}, 0x5000, 0x40, {"MetaData RVA 00005000（不在文件中）"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PeBuilder b = assemblyImage();
        r.change(b);
        const ImageBuffer mem = bufferOf(b);
        EXPECT_EQ(linesOf(metadataRootLines(LoaderImage(mem.view(), Platform::X86), r.rva, r.size)), r.lines);
    }
}

} // namespace
