/*
 * Checks how LoaderImage translates between RVAs and file offsets and which header fields it
 * reports. The first test builds one image with overlapping and truncated sections, as PE32 and as
 * PE32+, and runs tables of positions through offsetOf, viewAt, sectionNameOf and rvaOfOffset. The
 * second reads single fields and repeats some lookups with an unknown platform. LoaderImage is
 * given a view of an ImageBuffer, so the buffer is declared first and outlives it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/image/LoaderRva.h"
#include "tests/support/PeBuilder.h"

using namespace vellumark;
using vellumark::test::PeBuilder;

namespace {

TEST(LoaderImage, TranslatesWithTheHeaderRegionAndRawDataOnly)
{
    // Headers 0..400; .text 1000..1800 with 0x200 raw bytes at 400 (a virtual
    // tail after them); .ovl overlaps .text's tail and comes later; .cut's raw
    // data runs past the file's end.
    for (auto kind : {PeBuilder::Kind::PE32, PeBuilder::Kind::PE32Plus}) {
        SCOPED_TRACE(kind == PeBuilder::Kind::PE32 ? "PE32" : "PE32+");
        PeBuilder b(kind);
        b.section(".text", 0x1000, 0x800, 0x400, 0x200)
            .section(".ovl", 0x1100, 0x1000, 0x600, 0x200)
            .section(".cut", 0x3000, 0x1000, 0x800, 0x1000);
        // Ends the file 0x200 bytes into .cut's raw data, so only RVAs 0x3000 to 0x31FF of that
        // section have bytes behind them.
        b.resize(0xA00);
        const ImageBuffer buf = [&] {
            ImageBuffer m;
            m.replace(b.build());
            return m;
        }();
        const LoaderImage img(buf.view(), platformOf(buf.view()));

        struct Row {
            const char* name;
            std::uint32_t rva;
            std::optional<std::uint64_t> offset;
            std::uint64_t viewSize; // bytes to the region's end
            std::optional<std::string> section;
        };
        // The first section in table order whose virtual range holds the RVA decides. 0x1200 is
        // also 0x100 into .ovl, which has raw data for it at 0x700, but .text claims it and has
        // none there.
        const Row rows[] = {
            {"inside the headers", 0x80, 0x80, 0x380, std::nullopt},
            {"last header byte", 0x3FF, 0x3FF, 1, std::nullopt},
            {"first byte past the headers, in no section", 0x400, std::nullopt, 0, std::nullopt},
            {"start of .text", 0x1000, 0x400, 0x200, ".text"},
            {"last raw byte of .text", 0x11FF, 0x5FF, 1, ".text"},
            {"virtual tail of .text: the earlier section wins, no file bytes", 0x1200, std::nullopt, 0, ".text"},
            {"past .text, in .ovl's virtual tail", 0x1800, std::nullopt, 0, ".ovl"},
            {"raw data cut by the file's end", 0x3100, 0x900, 0x100, ".cut"},
            {"raw data wholly past the file's end", 0x3300, std::nullopt, 0, ".cut"},
            {"near 2^32", 0xFFFFFFFF, std::nullopt, 0, std::nullopt},
        };
        for (const Row& r : rows) {
            SCOPED_TRACE(r.name);
            EXPECT_EQ(img.offsetOf(r.rva), r.offset);
            // Empty where offsetOf gives nothing. For 0x3100 the view stops at the file's end,
            // 0xA00 - 0x900 = 0x100 bytes, although .cut claims more.
            EXPECT_EQ(img.viewAt(r.rva).size(), r.viewSize);
            EXPECT_EQ(img.sectionNameOf(r.rva), r.section);
        }

        // And back from a file offset.
        struct Back {
            const char* name;
            std::uint64_t offset;
            std::optional<std::uint32_t> rva;
        };
        // An offset has an RVA only if that RVA leads back to it. 0x600 would be .ovl's 0x1100,
        // which .text maps to 0x500, and 0x7FF would be 0x12FF, where .text has no bytes.
        const Back backs[] = {
            {"first byte", 0, 0},
            {"last header byte", 0x3FF, 0x3FF},
            {"start of .text's raw data", 0x400, 0x1000},
            {"last raw byte of .text", 0x5FF, 0x11FF},
            {".ovl's raw data: .text maps its RVA first", 0x600, std::nullopt},
            {".ovl's raw data over .text's virtual tail", 0x7FF, std::nullopt},
            {"start of .cut", 0x800, 0x3000},
            {"last byte of the file", 0x9FF, 0x31FF},
            {"past the file's end", 0xA00, std::nullopt},
            {"near 2^64", ~std::uint64_t{0}, std::nullopt},
        };
        for (const Back& r : backs) {
            SCOPED_TRACE(r.name);
            EXPECT_EQ(img.rvaOfOffset(r.offset), r.rva);
        }
    }
}

TEST(LoaderImage, FieldsTheWindowsNeed)
{
    PeBuilder b(PeBuilder::Kind::PE32Plus);
    b.imageBase(0x180000000ULL).sizeOfHeaders(0x200);
    ImageBuffer buf;
    buf.replace(b.build());
    const LoaderImage img(buf.view(), Platform::X64);
    EXPECT_EQ(img.imageBase(), 0x180000000ULL);
    EXPECT_EQ(img.machine(), 0x8664);
    EXPECT_EQ(img.sizeOfHeaders(), 0x200u);
    EXPECT_EQ(img.pointerDigits(), 16);
    // The header region stops at SizeOfHeaders, set to 0x200 above, and no section takes over
    // there.
    EXPECT_EQ(img.offsetOf(0x200), std::nullopt);

    // An unknown layout has no optional header to read.
    const LoaderImage none(buf.view(), Platform::Unknown);
    EXPECT_EQ(none.imageBase(), std::nullopt);
    EXPECT_EQ(none.offsetOf(0x10), std::nullopt);
    EXPECT_EQ(none.rvaOfOffset(0x10), std::nullopt);
}

} // namespace
