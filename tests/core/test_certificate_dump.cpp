// The certificate table dump over builder images and a signed sample.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/directories/CertificateDump.h"
#include "tests/support/PeBuilder.h"
#include "tests/support/ListingLines.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/TestData.h"

using namespace vellumark;
using vellumark::test::linesOf;
using vellumark::test::PeBuilder;
using vellumark::test::RecordingSink;
using Strings = std::vector<std::string>;

namespace {


// 32 bytes at file offset 0x600, the table's usual place behind the sections.
const std::vector<std::uint8_t> kTable = {
    0x4D, 0x5A, 0x20, 0x7F, 0x1F, 0x80, 0xFF, 0x00, 0x30, 0x31, 0x7E, 0x41, 0x61, 0x3B, 0x09, 0x2E,
    0x63, 0x0A, 0xC0, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D,
};
// A row is an eight-digit offset, up to sixteen bytes each followed by a blank, then the same
// bytes as text. 0x20 to 0x7F appear as themselves, so 0x7F is kept, while 0x1F and 0x80 become
// dots.
const std::string kLine0 = "00000000: 4D 5A 20 7F 1F 80 FF 00 30 31 7E 41 61 3B 09 2E  ; MZ \x7F....01~Aa;..";
const std::string kLine1 = "00000010: 63 0A C0 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D  ; c..!\"#$%&'()*+,-";

TEST(CertificateDump, LineFormat)
{
    struct Row {
        const char* name;
        std::uint32_t offset, size;
        Strings lines;
        std::function<void(PeBuilder&)> tweak = {};
        Strings messages = {};
    };
    // The byte column is 48 wide: 5 bytes use 15 characters and 33 blanks fill the rest. A size
    // that is a multiple of 16 ends with a row holding only the next offset, so 32 bytes give
    // three rows. A size beyond the file is cut: 0x61B to 0x620 leaves 5 bytes.
    const Row rows[] = {
        {"Size 0: the first offset only", 0x600, 0, {"00000000: "}},
        {"Size 5: padded to 48 before the ;", 0x600, 5,
         {"00000000: 4D 5A 20 7F 1F " + std::string(33, ' ') + " ; MZ \x7F."}},
        {"Size 16: a full line and the next offset alone", 0x600, 16, {kLine0, "00000010: "}},
        {"Size 17: one byte on the second line", 0x600, 17,
         {kLine0, "00000010: 63 " + std::string(45, ' ') + " ; c"}},
        {"Size 32: two full lines and the next offset alone", 0x600, 32, {kLine0, kLine1, "00000020: "}},
        {"a table from the file's last 5 bytes, Size reaching beyond", 0x61B, 0x100,
         {"00000000: 29 2A 2B 2C 2D " + std::string(33, ' ') + " ; )*+,-"},
         [](PeBuilder& b) { b.resize(0x620); }},
        {"a table starting at the file's end", 0x620, 16, {"00000000: "}, [](PeBuilder& b) { b.resize(0x620); }},
        {"a table starting past the file's end", 0xFFFFFFF0, 0x20, {"00000000: "}},
        {"unknown Magic: the tag twice, Size stays 0", 0x600, 16, {"00000000: "},
         [](PeBuilder& b) { b.magic(0x20C); }, {"不支持的系统", "不支持的系统"}},
    };
    for (const Row& r : rows) {
        // The data directories sit at different offsets in the two formats, so each row runs
        // through both.
        for (auto kind : {PeBuilder::Kind::PE32, PeBuilder::Kind::PE32Plus}) {
            SCOPED_TRACE(std::string(r.name) + (kind == PeBuilder::Kind::PE32 ? " (PE32)" : " (PE32+)"));
            PeBuilder b(kind);
            // A section that does not hold the table: its address is a file offset, never translated.
            b.section(".text", 0x1000, 0x200, 0x400, 0x200);
            b.bytes(0x600, kTable);
            // Entry 4 is the certificate table, whose address field is a file offset, not an RVA.
            b.directory(4, r.offset, r.size);
            // Runs after the table and directory are written, so a resize shortens the finished
            // image and the directory entry keeps its values.
            if (r.tweak)
                r.tweak(b);
            ImageBuffer buf;
            buf.replace(b.build());
            RecordingSink sink;
            EXPECT_EQ(linesOf(buildCertificateDump(buf, sink)), r.lines);
            EXPECT_EQ(sink.messages(), r.messages);
        }
    }
}

// hello64_signed.exe: the certificate table at file offset 0x3C00, 0x5F0
// bytes, the last bytes of the file.
TEST(CertificateDump, SignedSampleDumpsExactlyItsTable)
{
    const std::vector<std::uint8_t> file = vellumark::test::readTestData("hello64_signed.exe");
    // 0x3C00 + 0x5F0 = 16880, which confirms that the table ends with the file. The comparison
    // below relies on this when it takes everything from 0x3C00 on.
    ASSERT_EQ(file.size(), 16880u);
    ImageBuffer buf;
    buf.replace(file);
    RecordingSink sink;
    const CertificateDump dump = buildCertificateDump(buf, sink);
    EXPECT_TRUE(sink.entries.empty());
    EXPECT_EQ(std::vector<std::uint8_t>(dump.bytes().begin(), dump.bytes().end()),
              std::vector<std::uint8_t>(file.begin() + 0x3C00, file.end()));
    // 0x5F0 / 16 = 95 full rows, plus the final row with only an offset. The 58 characters
    // compared below are 8 offset digits, the colon and blank, and 16 bytes of 3 characters.
    ASSERT_EQ(dump.size(), 96u);
    // WIN_CERTIFICATE: dwLength 0x5F0, wRevision 0x0200, wCertificateType 2, then the DER signature.
    EXPECT_EQ(dump.line(0).substr(0, 58), "00000000: F0 05 00 00 00 02 02 00 30 82 05 E1 06 09 2A 86 ");
    EXPECT_EQ(dump.line(95), "000005F0: ");
}

} // namespace
