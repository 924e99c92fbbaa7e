// The TLS directory's fields and its callback array, over builder images and the samples.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/directories/TlsDirectory.h"
#include "tests/support/DirectoryImages.h"
#include "tests/support/ListingLines.h"
#include "tests/support/TestData.h"

using namespace vellumark;
using namespace vellumark::test;
using Strings = std::vector<std::string>;

namespace {

// Puts raw file bytes, from a builder or a sample, into the buffer type that readTlsDirectory
// takes. A test can keep the result or pass it straight on as a temporary.
ImageBuffer bufferOf(const std::vector<std::uint8_t>& bytes)
{
    ImageBuffer m;
    m.replace(bytes);
    return m;
}

// The TLS directory at an RVA: pointer-sized fields as the kind has them.
void tls(PeBuilder& b, std::uint32_t rva, std::uint64_t start, std::uint64_t end, std::uint64_t index,
         std::uint64_t callbacks, std::uint32_t zeroFill, std::uint32_t characteristics)
{
    // at() turns the RVA into a file offset by .rdata's layout: 0x1000 becomes 0x400. The
    // subtraction is unsigned, so an RVA below 0xC00 would wrap round to a huge offset.
    std::uint32_t o = at(rva);
    // The list is in the order of the structure's layout, since each write starts where the last
    // one ended.
    for (std::uint64_t v : {start, end, index, callbacks}) {
        if (b.isPlus()) {
            b.u64(o, v);
            o += 8;
        } else {
            b.u32(o, static_cast<std::uint32_t>(v));
            o += 4;
        }
    }
    // By now o is 16 bytes past the start for PE32 and 32 for PE32+. The last two fields are 32
    // bits wide in both kinds, which makes the whole directory 24 or 40 bytes.
    b.u32(o, zeroFill).u32(o + 4, characteristics);
}

// Pointer-sized entries from an RVA on.
void pointers(PeBuilder& b, std::uint32_t rva, const std::vector<std::uint64_t>& values)
{
    // No terminator is added: a row that wants the array to end passes the 0 itself, and the row
    // on an unterminated array leaves it out.
    for (std::uint64_t v : values) {
        if (b.isPlus()) {
            b.u64(at(rva), v);
            rva += 8;
        } else {
            b.u32(at(rva), static_cast<std::uint32_t>(v));
            rva += 4;
        }
    }
}

TEST(TlsDirectory, FieldsAndCallbacks)
{
    using K = PeBuilder::Kind;
    struct Row {
        const char* name;
        K kind;
        // Runs after the loop has set the default directory entry, so a row can fill .rdata and
        // leave the entry alone, or replace it as the last row does.
        std::function<void(PeBuilder&)> build;
        // One line per callback with its VA, RVA and section name, then a note if the array has no
        // end. If the array or the directory cannot be reached, the note stands alone.
        Strings lines;
    };
    // The section ends at RVA 0x3000, file offset 0x2400. Two 4-byte entries at 0x2FF8 start at
    // offset 0x23F8 and fill it exactly, leaving no room for a zero. At 0x2FFC just 4 of a PE32+
    // pointer's 8 bytes remain, so no callback is listed. VA 0x405000 gives RVA 0x5000, past
    // .rdata, hence its empty section name.
    const Row rows[] = {
        {"PE32, two callbacks, one outside every section", K::PE32,
         [](PeBuilder& b) {
             tls(b, 0x1000, 0x402000, 0x402010, 0x402020, 0x401200, 0x10, 0x00300000);
             pointers(b, 0x1200, {0x401010, 0x405000, 0});
         },
         {"00401010  00001010  .rdata", "00405000  00005000  "}},
        {"PE32+, two callbacks", K::PE32Plus,
         [](PeBuilder& b) {
             tls(b, 0x1000, 0x140002000, 0x140002010, 0x140002020, 0x140001200, 0x10, 0x00300000);
             pointers(b, 0x1200, {0x140001010, 0x140002FFF, 0});
         },
         {"0000000140001010  00001010  .rdata", "0000000140002FFF  00002FFF  .rdata"}},
        {"no callback array", K::PE32, [](PeBuilder& b) { tls(b, 0x1000, 1, 2, 3, 0, 0, 0); }, {}},
        {"an array that holds only its zero", K::PE32Plus,
         [](PeBuilder& b) {
             tls(b, 0x1000, 1, 2, 3, 0x140001200, 0, 0);
             pointers(b, 0x1200, {0});
         },
         {}},
        {"an array that runs to the end of the file's bytes", K::PE32,
         [](PeBuilder& b) {
             tls(b, 0x1000, 1, 2, 3, 0x402FF8, 0, 0);
             pointers(b, 0x2FF8, {0x401000, 0x401004});
         },
         {"00401000  00001000  .rdata", "00401004  00001004  .rdata",
          "AddressOfCallBacks: 回调数组在文件中没有结束的零项"}},
        {"a pointer cut by the file's end is not read", K::PE32Plus,
         [](PeBuilder& b) {
             tls(b, 0x1000, 1, 2, 3, 0x140002FFC, 0, 0);
             b.u32(at(0x2FFC), 0x1000);
         },
         {"AddressOfCallBacks: 回调数组在文件中没有结束的零项"}},
        {"a callback below ImageBase has no RVA", K::PE32,
         [](PeBuilder& b) {
             tls(b, 0x1000, 1, 2, 3, 0x401200, 0, 0);
             pointers(b, 0x1200, {0x1000, 0});
         },
         {"00001000  --------  "}},
        {"an array below ImageBase", K::PE32Plus,
         [](PeBuilder& b) { tls(b, 0x1000, 1, 2, 3, 0x1200, 0, 0); },
         {"AddressOfCallBacks 0000000000001200 （不在文件中）"}},
        {"an array in no section", K::PE32,
         [](PeBuilder& b) { tls(b, 0x1000, 1, 2, 3, 0x409000, 0, 0); },
         {"AddressOfCallBacks 00409000 （不在文件中）"}},
        {"a directory in no section", K::PE32, [](PeBuilder& b) { b.directory(9, 0x7000, 24); },
         {"VirtualAddress 00007000 （不在文件中）"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PeBuilder b = withRdata(r.kind);
        b.directory(9, 0x1000, r.kind == K::PE32 ? 24 : 40);
        r.build(b);
        const ImageBuffer m = bufferOf(b.build());
        const TlsDirectory t = readTlsDirectory(m);
        EXPECT_EQ(linesOf(t.callbacks), r.lines);
    }
}

TEST(TlsDirectory, FieldValuesAndCutDirectories)
{
    struct Row {
        const char* name;
        PeBuilder::Kind kind;
        std::uint32_t rva;
        // An empty optional stands for a field whose bytes are not there, which must stay distinct
        // from a field that reads as 0.
        std::vector<std::optional<std::uint64_t>> fields; // the six in order
        // False for a directory entry with address 0. An address in no section still counts as
        // named, though none of its fields can be read.
        bool named = true;
    };
    using K = PeBuilder::Kind;
    const auto none = std::nullopt;
    // The cut rows start close to RVA 0x3000: from 0x2FF0 there are 16 bytes, enough for PE32's
    // four pointers, and from 0x2FDC there are 36, enough for PE32+'s four pointers and
    // SizeOfZeroFill.
    const Row rows[] = {
        {"PE32 whole", K::PE32, 0x1000, {0x402000, 0x402010, 0x402020, 0x402030, 0x10, 0x00300000}},
        {"PE32+ whole", K::PE32Plus, 0x1000, {0x140002000, 0x140002010, 0x140002020, 0x140002030, 0x10, 0x00300000}},
        {"PE32 cut after 16 bytes", K::PE32, 0x2FF0, {0x402000, 0x402010, 0x402020, 0x402030, none, none}},
        {"PE32+ cut after 36 bytes", K::PE32Plus, 0x2FDC, {0x140002000, 0x140002010, 0x140002020, 0x140002030, 0x10, none}},
        {"PE32 in no section", K::PE32, 0x7000, {none, none, none, none, none, none}},
        {"address 0: no directory, not the headers", K::PE32Plus, 0, {none, none, none, none, none, none}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PeBuilder b = withRdata(r.kind);
        b.directory(9, r.rva, 40);
        const std::uint64_t base = r.kind == K::PE32 ? 0x400000 : 0x140000000;
        // With address 0 there is nowhere to write, as at(0) would wrap to 0xFFFFF400.
        if (r.rva)
            tls(b, r.rva, base + 0x2000, base + 0x2010, base + 0x2020, base + 0x2030, 0x10, 0x00300000);
        // tls() writes all six fields even for the cut rows, so some bytes land past offset 0x2400
        // until the resize drops them.
        std::vector<std::uint8_t> bytes = b.build();
        // What lies past .rdata's raw data is not the directory's.
        bytes.resize(0x2400);
        // The temporary buffer is gone after this statement, so the result has to hold its own
        // values.
        const TlsDirectory t = readTlsDirectory(bufferOf(bytes));
        const TlsFields& f = t.fields;
        EXPECT_EQ(t.named, r.named);
        EXPECT_EQ(f.StartAddressOfRawData, r.fields[0]);
        EXPECT_EQ(f.EndAddressOfRawData, r.fields[1]);
        EXPECT_EQ(f.AddressOfIndex, r.fields[2]);
        EXPECT_EQ(f.AddressOfCallBacks, r.fields[3]);
        // Widened to the rows' 64-bit type, with an unread field kept empty instead of turned into
        // 0.
        EXPECT_EQ(f.SizeOfZeroFill ? std::optional<std::uint64_t>(*f.SizeOfZeroFill) : none, r.fields[4]);
        EXPECT_EQ(f.Characteristics ? std::optional<std::uint64_t>(*f.Characteristics) : none, r.fields[5]);
    }
}

TEST(TlsDirectory, AlignmentTexts)
{
    // The alignment is the number n in bits 20 to 23, meaning 2^(n-1) bytes: 5 gives 16 and E
    // gives 8192. The last row sets every other bit to show that they are ignored.
    const std::pair<std::uint32_t, const char*> rows[] = {
        {0, "对齐: 未指定"},
        {0x00100000, "对齐: 1 字节 (IMAGE_SCN_ALIGN_1BYTES)"},
        {0x00500000, "对齐: 16 字节 (IMAGE_SCN_ALIGN_16BYTES)"},
        {0x00E00000, "对齐: 8192 字节 (IMAGE_SCN_ALIGN_8192BYTES)"},
        {0x00F00000, "对齐: 未定义的值 F"},
        {0xFF0FFFFF, "对齐: 未指定"},
    };
    for (const auto& [value, text] : rows)
        EXPECT_EQ(tlsAlignmentText(value), text) << value;
}

TEST(TlsDirectory, MingwSamples)
{
    struct Row {
        const char* file;
        std::uint64_t callbacksVa;
        Strings lines;
    };
    const Row rows[] = {
        {"hello32.exe", 0x40901C, {"004016E0  000016E0  .text", "00401690  00001690  .text"}},
        {"hello64.exe", 0x14000A038, {"0000000140001660  00001660  .text", "0000000140001630  00001630  .text"}},
        {"hello64.dll", 0x20A6AA030, {"000000020A6A1490  00001490  .text", "000000020A6A1460  00001460  .text"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        const TlsDirectory t = readTlsDirectory(bufferOf(readTestData(r.file)));
        EXPECT_EQ(t.fields.AddressOfCallBacks, r.callbacksVa);
        // An empty optional does not equal 0, so this also checks that the field was read.
        EXPECT_EQ(t.fields.Characteristics, 0u);
        EXPECT_EQ(linesOf(t.callbacks), r.lines);
    }
}

} // namespace
