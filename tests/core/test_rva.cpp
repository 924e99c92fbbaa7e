/*
 * Checks how a relative virtual address becomes a file offset through a PE image's section table.
 * The tests build small images with PeBuilder, load them into an ImageBuffer and call RVAToFOffset
 * on its view, while a RecordingSink gathers the messages. A lookup that fails yields offset 0, so
 * the messages are what tells a miss from a result. The last test compares RvaTranslator with the
 * plain section scan over generated layouts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/image/DataDirectory.h"
#include "core/image/Unit_main.h"
#include "tests/support/PeBuilder.h"
#include "tests/support/RecordingSink.h"

using namespace vellumark;
using vellumark::test::PeBuilder;
using vellumark::test::RecordingSink;
using Strings = std::vector<std::string>;

namespace {

TEST(RVAToFOffset, TranslationBoundaries)
{
    // .text 1000..1800 at 400; .data 2000..2100 at C00; .bss VirtualSize 0;
    // .ovl overlaps .data and comes later; .far points past the file's end.
    PeBuilder b;
    // Arguments run VirtualAddress, VirtualSize, raw offset, raw size. Ranges are bounded by
    // VirtualSize: .far has raw size 0, yet 0x5000 still translates.
    b.section(".text", 0x1000, 0x800, 0x400, 0x800)
        .section(".data", 0x2000, 0x100, 0xC00, 0x200)
        .section(".bss", 0x4000, 0x0, 0xE00, 0x0)
        .section(".ovl", 0x2080, 0x1000, 0x0E00, 0x200)
        .section(".far", 0x5000, 0x1000, 0x1000, 0x0)
        .section(".wrap", 0xFFFFF000, 0x2000, 0x400, 0x0);
    // The file ends exactly at .far's raw offset, so 0x5000 maps to 0x1000 and passes, while
    // 0x5001 maps to 0x1001 and fails.
    b.resize(0x1000);
    ImageBuffer buf;
    buf.replace(b.build());

    struct Row {
        const char* name;
        std::uint32_t rva;
        std::uint32_t offset;
        Strings messages;
    };
    const Strings none;
    const Strings physical{"物理地址超出范围"};
    const Strings virt{"虚拟地址超出范围"};
    // Ends are exclusive and the first match wins. 0x2080 lies in .data and .ovl and gives 0xC00 +
    // 0x80 = 0xC80; 0x2100 is just past .data, so .ovl gives 0xE00 + 0x80 = 0xE80. For .wrap,
    // 0xFFFFF000 + 0x2000 wraps to 0x1000, and 0xFFFFF800 is not below that.
    const Row rows[] = {
        {"equal to VirtualAddress", 0x1000, 0x400, none},
        {"last byte of .text", 0x17FF, 0xBFF, none},
        {"equal to the end", 0x1800, 0, physical},
        {"before every section", 0x0, 0, physical},
        {"VirtualSize 0 holds nothing", 0x4000, 0, physical},
        {"overlap: the earlier section wins", 0x2080, 0xC80, none},
        {"overlap: the later one beyond the earlier", 0x2100, 0xE80, none},
        {"offset equal to the file size passes", 0x5000, 0x1000, none},
        {"offset one past the file size", 0x5001, 0, virt},
        {"end of range wraps modulo 2^32: no match", 0xFFFFF800, 0, physical},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        RecordingSink s;
        EXPECT_EQ(RVAToFOffset(buf.view(), s, r.rva), r.offset);
        EXPECT_EQ(s.messages(), r.messages);
    }
}

TEST(RVAToFOffset, NoSectionsOrNoLayout)
{
    PeBuilder none;
    ImageBuffer buf;
    buf.replace(none.build());
    RecordingSink s;
    EXPECT_EQ(RVAToFOffset(buf.view(), s, 0x1000), 0u);
    EXPECT_EQ(s.messages(), Strings{"物理地址超出范围"});

    PeBuilder rom;
    // Magic 0x107 is neither PE32 nor PE32+, so 0x1000 is not found although .text covers it.
    rom.section(".text", 0x1000, 0x800, 0x400, 0x800).magic(0x107);
    buf.replace(rom.build());
    s.clear();
    EXPECT_EQ(RVAToFOffset(buf.view(), s, 0x1000), 0u);
    EXPECT_EQ(s.messages(), (Strings{"不支持的系统", "不支持的系统", "物理地址超出范围"}));
}

TEST(RVAToFOffset, SectionCountBeyondTheBufferStopsTheScan)
{
    PeBuilder b;
    b.section(".text", 0x1000, 0x800, 0x100, 0x80).numberOfSections(0xFFFF);
    // Room for the one real header and half of a second.
    b.resize(b.sectionTableOffset() + 40 + 20);
    ImageBuffer buf;
    buf.replace(b.build());
    RecordingSink s;
    // The real header is found before the scan reaches the cut one: 0x100 + 0x10 = 0x110.
    EXPECT_EQ(RVAToFOffset(buf.view(), s, 0x1010), 0x110u);
    // This address matches no header, so the scan runs on to the half header and must end as an
    // ordinary miss.
    EXPECT_EQ(RVAToFOffset(buf.view(), s, 0x9000), 0u);
    EXPECT_EQ(s.messages(), Strings{"物理地址超出范围"});
}

TEST(RVAToFOffset, PE32PlusUsesTheLongerTable)
{
    PeBuilder b(PeBuilder::Kind::PE32Plus);
    b.section(".text", 0x1000, 0x800, 0x400, 0x800);
    ImageBuffer buf;
    buf.replace(b.build());
    RecordingSink s;
    // 0x1234 - 0x1000 + 0x400 = 0x634. A section table looked for at the PE32 position would not
    // give this.
    EXPECT_EQ(RVAToFOffset(buf.view(), s, 0x1234), 0x634u);
    EXPECT_TRUE(s.entries.empty());
}

} // namespace

namespace vellumark_translator_test {
using namespace vellumark;
using vellumark::test::PeBuilder;

// The per-fill translator answers exactly as the section scan does, on
// overlapping, empty and wrapping ranges, at every range's edges.
TEST(RvaTranslator, AgreesWithTheSectionScan)
{
    // A fixed seed repeats the same layouts on every run, so a failing round can be reproduced.
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        PeBuilder b(round % 2 ? PeBuilder::Kind::PE32Plus : PeBuilder::Kind::PE32);
        std::vector<std::uint32_t> probes{0, 0xFFFFFFFF};
        const int n = 1 + static_cast<int>(next() % 12);
        for (int i = 0; i < n; ++i) {
            // Few start slots and sizes from 0 to 0x1800 make overlaps and empty ranges common.
            std::uint32_t va = (next() % 16) * 0x800;
            std::uint32_t size = (next() % 5) * 0x600;
            if (next() % 7 == 0)
                va = 0xFFFFF000; // the end wraps past 2^32
            // Raw offsets reach 0xE00 in a 0x1000 byte file, so some matches land past its end.
            b.section(".s", va, size, 0x200 * (next() % 8), 0);
            // For va 0, va - 1 wraps to 0xFFFFFFFF, which is a valid probe too.
            for (std::uint32_t p : {va, va - 1, va + size, va + size - 1, va + size / 2})
                probes.push_back(p);
        }
        b.resize(0x1000);
        ImageBuffer buf;
        buf.replace(b.build());
        const ByteView mem = buf.view();
        const Platform p = platformOf(mem);
        const RvaTranslator tr(mem, p);
        const auto table = sectionTableOf(mem, p);
        ASSERT_TRUE(table);
        for (std::uint32_t rva : probes) {
            const RvaResult want = translateRva(mem, *table, static_cast<std::uint32_t>(n), rva);
            const RvaResult got = tr.translate(rva);
            EXPECT_EQ(static_cast<int>(got.status), static_cast<int>(want.status)) << std::hex << rva;
            // Offsets must agree on failed lookups as well, not just on hits.
            EXPECT_EQ(got.offset, want.offset) << std::hex << rva;
        }
    }
}

} // namespace vellumark_translator_test
