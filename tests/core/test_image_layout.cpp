/*
 * Builds small PE images with PeBuilder, loads them into an ImageBuffer and checks the layout it
 * hands out: header offsets, sections, directories and the mapping from RVA to file offset. The
 * layout belongs to one load; asking again gives the same object, and a later load gives a new one
 * while holders of the old keep its bytes. Damaged headers must lead to empty fields, not to a
 * failure.
 */
#include <gtest/gtest.h>

#include <optional>

#include "core/image/ImageLayout.h"
#include "tests/support/PeBuilder.h"

using namespace vellumark;
using vellumark::test::PeBuilder;

namespace {

TEST(ImageLayout, ReadsTheHeadersOnceForBothLayouts)
{
    struct Case {
        const char* name;
        PeBuilder::Kind kind;
        Platform platform;
        std::uint64_t sectionTable;
    };
    // The section table follows a 4-byte signature, a 20-byte file header and the optional header:
    // 224 bytes for PE32, 248 in all, and 240 for PE32+, 264 in all.
    const Case cases[] = {
        {"PE32", PeBuilder::Kind::PE32, Platform::X86, 0x100 + 248},
        {"PE32+", PeBuilder::Kind::PE32Plus, Platform::X64, 0x100 + 264},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeBuilder b(c.kind, 0x100);
        b.section(".text", 0x1000, 0x200, 0x400, 0x200).section(".data", 0x2000, 0x100, 0x600, 0x200);
        b.directory(1, 0x2010, 0x28).directory(14, 0x1020, 0x48).imageBase(0x10000000).sizeOfHeaders(0x400);
        b.resize(0x800);
        ImageBuffer mem;
        mem.replace(b.build());
        const auto layout = mem.layout();
        EXPECT_EQ(layout->platform(), c.platform);
        EXPECT_EQ(layout->ntHeadersOffset(), 0x100u);
        EXPECT_EQ(layout->fileHeaderOffset(), 0x104u);
        EXPECT_EQ(layout->optionalHeaderOffset(), 0x118u);
        EXPECT_EQ(layout->sectionTableOffset(), c.sectionTable);
        EXPECT_EQ(layout->numberOfSections(), 2u);
        ASSERT_EQ(layout->sections().size(), 2u);
        EXPECT_EQ(layout->sections()[1].PointerToRawData, 0x600u);
        EXPECT_EQ(layout->directory(1).VirtualAddress, 0x2010u);
        EXPECT_EQ(layout->directory(14).Size, 0x48u);
        // There are 16 directories, 0 to 15, so index 16 is the first one past the end.
        EXPECT_EQ(layout->directory(16).VirtualAddress, std::nullopt);
        EXPECT_EQ(layout->loader().imageBase(), 0x10000000u);
        // RVA 0x2010 is 0x10 into ".data", whose raw data starts at 0x600.
        EXPECT_EQ(layout->loader().offsetOf(0x2010), 0x610u);
        // One layout per load.
        EXPECT_EQ(mem.layout(), layout);
    }
}

TEST(ImageLayout, KeepsItsBytesAfterALaterLoad)
{
    PeBuilder b;
    b.section(".text", 0x1000, 0x200, 0x400, 0x200).text(0x400, "code");
    ImageBuffer mem;
    mem.replace(b.build());
    const auto first = mem.layout();
    mem.replace({'M', 'Z'});
    EXPECT_NE(mem.layout(), first);
    EXPECT_EQ(mem.layout()->mem().size(), 2u);
    // The earlier bytes are still whole for whoever holds the earlier layout.
    EXPECT_EQ(first->mem().size(), b.size());
    EXPECT_EQ(first->mem().cString(0x400, 4), "code");
    EXPECT_EQ(first->sections().size(), 1u);
}

TEST(ImageLayout, DamagedHeadersLeaveFieldsEmpty)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool ntHeaders;
    };
    PeBuilder negative;
    negative.rawLfanew(-8);
    PeBuilder past;
    // The offset is not negative, so it is still reported although nothing can be read there; only
    // -8 and the empty file give none.
    past.rawLfanew(0x7FFFFFF0);
    PeBuilder cut;
    cut.section(".text", 0x1000, 0x200, 0x400, 0x200);
    // The signature and the file header take 24 bytes. The cut also removes the section table, so
    // the section added above must not appear.
    cut.resize(cut.lfanew() + 24 + 2); // Magic's bytes and nothing after
    PeBuilder badMagic;
    badMagic.magic(0x777);
    const Case cases[] = {
        {"empty", {}, false},
        {"negative e_lfanew", negative.build(), false},
        {"e_lfanew past the end", past.build(), true},
        {"cut after Magic", cut.build(), true},
        {"unknown Magic", badMagic.build(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuffer mem;
        mem.replace(c.bytes);
        const auto layout = mem.layout();
        EXPECT_EQ(layout->ntHeadersOffset().has_value(), c.ntHeaders);
        EXPECT_TRUE(layout->sections().empty());
        EXPECT_EQ(layout->directory(1).VirtualAddress, std::nullopt);
        EXPECT_EQ(layout->loader().offsetOf(0x1000), std::nullopt);
    }
}

} // namespace
