// The region map: which structure every byte belongs to, how overlapping
// structures nest or are split, and the lookups over it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/analysis/RegionMap.h"
#include "tests/support/FactsImages.h"

using namespace vellumark;
using namespace vellumark::test;

namespace {

using K = RegionKind;

// Copies the built bytes into an array of their own, which shared_ptr frees with delete[]. The
// layout is given that pointer and so does not rely on the builder's storage.
std::shared_ptr<const ImageLayout> layoutOf(const PeBuilder& b)
{
    const auto& bytes = b.build();
    std::shared_ptr<std::uint8_t[]> data(new std::uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), data.get());
    return std::make_shared<const ImageLayout>(data, bytes.size());
}

// One region as regions() should return it. Parents come before their children and siblings are
// sorted by offset, so the order of the lists below is part of the check. size is what is left
// after cuts and splits, not what a header claims.
struct Expected {
    RegionKind kind;
    std::uint64_t offset;
    std::uint64_t size;
    // How many regions enclose this one; 0 is the top level.
    std::uint16_t depth;
    // Section number or data directory number; the other kinds leave it at 0.
    std::uint32_t index = 0;
};

struct MapCase {
    const char* name;
    PeBuilder image;
    std::vector<Expected> regions;
    std::vector<std::string> notes;
};

// The images that two of the tests below share. A new case is therefore also checked byte by byte,
// and its depth 0 regions have to cover the file without holes.
std::vector<MapCase> mapCases()
{
    // Some sizes recur: the NT headers take 4 + 20 + 224 = 0xF8 bytes in PE32 and 4 + 20 + 240 =
    // 0x108 in PE32+, a section table entry takes 0x28, and the images without sections are 0x400
    // bytes long.
    std::vector<MapCase> cases;
    // The headers' padding after the optional header counts as overlay when
    // nothing the headers describe lies beyond it.
    cases.push_back({"no sections at all", PeBuilder(), {
                         {K::DosHeader, 0x0, 0x40, 0},
                         {K::DosStub, 0x40, 0x40, 0},
                         {K::NtHeaders, 0x80, 0xF8, 0},
                         {K::Overlay, 0x178, 0x288, 0},
                     }, {}});
    {
        PeBuilder b;
        b.section(".text", 0x1000, 0x200, 0x400, 0x200)
            .section(".data", 0x2000, 0x200, 0x500, 0x200)
            .section(".alias", 0x3000, 0x200, 0x400, 0x200);
        // .alias covers the same bytes as .text and, coming later in the table, becomes its child.
        // .data, 0x500 to 0x700, starts inside both and sticks out, so it is split at 0x600: the
        // first piece nests in .alias at depth 2, the second is a top-level region with the same
        // index.
        cases.push_back({"sections overlapping", b, {
                             {K::DosHeader, 0x0, 0x40, 0},
                             {K::DosStub, 0x40, 0x40, 0},
                             {K::NtHeaders, 0x80, 0xF8, 0},
                             {K::SectionTable, 0x178, 0x78, 0},
                             {K::Gap, 0x1F0, 0x210, 0},
                             {K::Section, 0x400, 0x200, 0, 0},
                             {K::Section, 0x400, 0x200, 1, 2},
                             {K::Section, 0x500, 0x100, 2, 1},
                             {K::Section, 0x600, 0x100, 0, 1},
                         }, {"节 .data (#1) 与 节 .alias (#2) 部分重叠，已在 00000600 处分开"}});
    }
    {
        // .big runs past the end and is cut there; .gone lies wholly past it.
        PeBuilder b;
        b.section(".text", 0x1000, 0x200, 0x400, 0x200)
            .section(".big", 0x2000, 0x400, 0x600, 0x400)
            .section(".gone", 0x3000, 0x200, 0x1000, 0x200)
            .resize(0x800);
        // The overlay begins at 0x600, after .text, the last section that lies wholly in the file,
        // so what is left of .big nests inside it. .gone gets no region but still counts in the
        // section table: 3 * 0x28 = 0x78.
        cases.push_back({"a section past the end of file", b, {
                             {K::DosHeader, 0x0, 0x40, 0},
                             {K::DosStub, 0x40, 0x40, 0},
                             {K::NtHeaders, 0x80, 0xF8, 0},
                             {K::SectionTable, 0x178, 0x78, 0},
                             {K::Gap, 0x1F0, 0x210, 0},
                             {K::Section, 0x400, 0x200, 0, 0},
                             {K::Overlay, 0x600, 0x200, 0},
                             {K::Section, 0x600, 0x200, 1, 1},
                         }, {}});
    }
    {
        // Below SizeOfHeaders an RVA is its own offset: 7 in the NT headers,
        // 12 across the section table's end, 11 in the padding, 13 cut at
        // SizeOfHeaders.
        PeBuilder b;
        b.section(".text", 0x1000, 0x200, 0x400, 0x200)
            .directory(7, 0x100, 0x10)
            .directory(12, 0x190, 0x20)
            .directory(11, 0x1A0, 0x30)
            .directory(13, 0x3F0, 0x100);
        // Directory 12 spans 0x190 to 0x1B0 and the section table ends at 0x1A0. Its first 0x10
        // bytes nest in the table; the rest starts together with the longer directory 11 and nests
        // in that. Directory 13 keeps 0x400 - 0x3F0 = 0x10 of its 0x100 bytes.
        cases.push_back({"directories inside the headers", b, {
                             {K::DosHeader, 0x0, 0x40, 0},
                             {K::DosStub, 0x40, 0x40, 0},
                             {K::NtHeaders, 0x80, 0xF8, 0},
                             {K::Directory, 0x100, 0x10, 1, 7},
                             {K::SectionTable, 0x178, 0x28, 0},
                             {K::Directory, 0x190, 0x10, 1, 12},
                             {K::Directory, 0x1A0, 0x30, 0, 11},
                             {K::Directory, 0x1A0, 0x10, 1, 12},
                             {K::Gap, 0x1D0, 0x220, 0},
                             {K::Directory, 0x3F0, 0x10, 0, 13},
                             {K::Section, 0x400, 0x200, 0, 0},
                         }, {"导入地址表 与 节表 部分重叠，已在 000001A0 处分开"}});
    }
    {
        // The import directory covers .text exactly and nests inside it; the
        // relocations are cut at .text's raw end.
        PeBuilder b;
        b.section(".text", 0x1000, 0x200, 0x400, 0x200)
            .section(".rsrc", 0x2000, 0x200, 0x600, 0x200)
            .directory(1, 0x1000, 0x200)
            .directory(5, 0x1180, 0x1000)
            .directory(2, 0x2000, 0x80)
            .directory(4, 0x700, 0x80);
        // RVA 0x1180 is offset 0x400 + 0x180 = 0x580, which leaves directory 5 only 0x80 of its
        // 0x1000 bytes. Directory 4 differs from the rest: its address is a file offset, so 0x700
        // is taken as it stands, and its region has the kind Certificate.
        cases.push_back({"a certificate table inside the last section", b, {
                             {K::DosHeader, 0x0, 0x40, 0},
                             {K::DosStub, 0x40, 0x40, 0},
                             {K::NtHeaders, 0x80, 0xF8, 0},
                             {K::SectionTable, 0x178, 0x50, 0},
                             {K::Gap, 0x1C8, 0x238, 0},
                             {K::Section, 0x400, 0x200, 0, 0},
                             {K::Directory, 0x400, 0x200, 1, 1},
                             {K::Directory, 0x580, 0x80, 2, 5},
                             {K::Section, 0x600, 0x200, 0, 1},
                             {K::Directory, 0x600, 0x80, 1, 2},
                             {K::Certificate, 0x700, 0x80, 1},
                         }, {}});
    }
    {
        PeBuilder b;
        b.section(".text", 0x1000, 0x200, 0x400, 0x200).directory(4, 0x800, 0x180).resize(0x900);
        // The overlay runs from .text's end to the file's end at 0x900. The certificates claim
        // 0x800 to 0x980 and lose the last 0x80 bytes.
        cases.push_back({"an overlay holding the certificate table, cut at the end", b, {
                             {K::DosHeader, 0x0, 0x40, 0},
                             {K::DosStub, 0x40, 0x40, 0},
                             {K::NtHeaders, 0x80, 0xF8, 0},
                             {K::SectionTable, 0x178, 0x28, 0},
                             {K::Gap, 0x1A0, 0x260, 0},
                             {K::Section, 0x400, 0x200, 0, 0},
                             {K::Overlay, 0x600, 0x300, 0},
                             {K::Certificate, 0x800, 0x100, 1},
                         }, {}});
    }
    {
        PeBuilder b;
        b.rawLfanew(-4);
        // With no NT headers to be found there is neither a stub nor an overlay: everything after
        // the DOS header is one gap.
        cases.push_back({"negative e_lfanew", b, {
                             {K::DosHeader, 0x0, 0x40, 0},
                             {K::Gap, 0x40, 0x3C0, 0},
                         }, {}});
    }
    {
        PeBuilder b;
        // Close to the largest signed 32-bit value, so adding the size of the NT headers in 32
        // bits would overflow. The expected regions are the same as for the negative offset.
        b.rawLfanew(0x7FFFFFF0);
        cases.push_back({"huge e_lfanew", b, {
                             {K::DosHeader, 0x0, 0x40, 0},
                             {K::Gap, 0x40, 0x3C0, 0},
                         }, {}});
    }
    // The NT headers follow the DOS header directly; a stub of length 0 gets no region.
    cases.push_back({"e_lfanew 64: no stub", PeBuilder(PeBuilder::Kind::PE32Plus, 0x40), {
                         {K::DosHeader, 0x0, 0x40, 0},
                         {K::NtHeaders, 0x40, 0x108, 0},
                         {K::Overlay, 0x148, 0x2B8, 0},
                     }, {}});
    // "DanS" at 0x80, three entries, "Rich" at 0xA8 and its key.
    cases.push_back({"a Rich header in the stub", richImage(0x100, 0x80, 0x12345678), {
                         {K::DosHeader, 0x0, 0x40, 0},
                         {K::DosStub, 0x40, 0xC0, 0},
                         {K::RichHeader, 0x80, 0x30, 1},
                         {K::NtHeaders, 0x100, 0xF8, 0},
                         {K::Overlay, 0x1F8, 0x208, 0},
                     }, {}});
    {
        // Unknown Magic: the NT headers end where SizeOfOptionalHeader says,
        // and there is no section table.
        PeBuilder b;
        // 4 + 20 + 0x10 = 0x28 bytes of NT headers. As no section table is read, .text's bytes
        // stay in the gap, which runs to 0x600.
        b.magic(0x999).section(".text", 0x1000, 0x200, 0x400, 0x200).sizeOfOptionalHeader(0x10);
        cases.push_back({"unknown layout", b, {
                             {K::DosHeader, 0x0, 0x40, 0},
                             {K::DosStub, 0x40, 0x40, 0},
                             {K::NtHeaders, 0x80, 0x28, 0},
                             {K::Gap, 0xA8, 0x558, 0},
                         }, {}});
    }
    return cases;
}

TEST(RegionMap, NestsAndSplitsTheStructuresOfEachImage)
{
    for (const MapCase& c : mapCases()) {
        SCOPED_TRACE(c.name);
        const auto layout = layoutOf(c.image);
        const RegionMap map(*layout);
        const auto& regions = map.regions();
        // Fatal, because the loop indexes both lists with the same i.
        ASSERT_EQ(regions.size(), c.regions.size());
        for (std::size_t i = 0; i < regions.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(regions[i].kind, c.regions[i].kind);
            EXPECT_EQ(regions[i].offset, c.regions[i].offset);
            EXPECT_EQ(regions[i].size, c.regions[i].size);
            EXPECT_EQ(regions[i].depth, c.regions[i].depth);
            EXPECT_EQ(regions[i].index, c.regions[i].index);
        }
        // Notes are expected where a structure is split in two, not where one is cut at the file's
        // end.
        EXPECT_EQ(map.notes(), c.notes);
    }
}

// Properties every map keeps, checked byte by byte against the plain
// definition: the innermost region holding a byte is the last one in
// pre-order that holds it.
TEST(RegionMap, EveryByteHasItsInnermostRegion)
{
    for (const MapCase& c : mapCases()) {
        SCOPED_TRACE(c.name);
        const auto layout = layoutOf(c.image);
        const RegionMap map(*layout);
        const auto& regions = map.regions();
        // End of the top-level regions seen so far. The next one has to start exactly here, which
        // rules out both holes and overlaps.
        std::uint64_t topLevel = 0;
        for (std::size_t i = 0; i < regions.size(); ++i) {
            const Region& r = regions[i];
            if (r.parent == kNoRegion) {
                EXPECT_EQ(r.offset, topLevel) << "top-level regions tile the file";
                topLevel = r.end();
                EXPECT_EQ(r.depth, 0);
            } else {
                // Pre-order puts a parent before its children. Fatal, because r.parent is used as
                // an index next.
                ASSERT_LT(r.parent, i);
                const Region& p = regions[r.parent];
                EXPECT_TRUE(p.offset <= r.offset && r.end() <= p.end());
                EXPECT_EQ(r.depth, p.depth + 1);
            }
        }
        const std::uint64_t size = c.image.size();
        EXPECT_EQ(topLevel, size);
        std::uint64_t runStart = 0;
        // The inner search tries all regions for each byte. The largest image here has 0x900
        // bytes, so this stays cheap.
        for (std::uint64_t at = 0; at < size; ++at) {
            // Later hits overwrite earlier ones, and since children follow their parents the
            // deepest region remains.
            std::uint32_t innermost = kNoRegion;
            for (std::size_t i = 0; i < regions.size(); ++i) {
                if (regions[i].offset <= at && at < regions[i].end())
                    innermost = static_cast<std::uint32_t>(i);
            }
            ASSERT_EQ(map.regionAt(at), innermost) << "at " << at;
            // A run is a stretch of bytes with the same innermost region. The size test comes
            // first and closes the last run. In the image with overlapping sections 0x5FF and
            // 0x600 both belong to .data, but to its two separate pieces, so a run ends between
            // them.
            if (at + 1 == size || map.regionAt(at + 1) != innermost) {
                // runEnd has to give the same end from the first byte of the run as from the last.
                EXPECT_EQ(map.runEnd(runStart), at + 1);
                EXPECT_EQ(map.runEnd(at), at + 1);
                runStart = at + 1;
            }
        }
        EXPECT_EQ(map.regionAt(size), kNoRegion);
        EXPECT_EQ(map.regionAt(~0ull), kNoRegion);
    }
}

TEST(RegionMap, LooksUpTheFirstAndLastByteAndOnePastEachRegion)
{
    PeBuilder b;
    // The same image as the case with a certificate table inside the last section, so the regions
    // probed here are the ones listed there.
    b.section(".text", 0x1000, 0x200, 0x400, 0x200)
        .section(".rsrc", 0x2000, 0x200, 0x600, 0x200)
        .directory(1, 0x1000, 0x200)
        .directory(5, 0x1180, 0x1000)
        .directory(2, 0x2000, 0x80)
        .directory(4, 0x700, 0x80);
    const auto layout = layoutOf(b);
    const RegionMap map(*layout);
    struct Probe {
        std::uint64_t at;
        RegionKind kind;
        std::uint64_t regionOffset;
        // Where the innermost region next changes, which can come before the region's own end:
        // directory 1 covers 0x400 to 0x600, but directory 5 takes over at 0x580.
        std::uint64_t runEnd;
    };
    // The section at 0x600 is innermost in two separate runs, 0x680 to 0x700 and 0x780 to 0x800,
    // with the certificate table between them. Both must lead to the same region.
    const Probe probes[] = {
        {0x0, K::DosHeader, 0x0, 0x40},       {0x3F, K::DosHeader, 0x0, 0x40},
        {0x40, K::DosStub, 0x40, 0x80},       {0x3FF, K::Gap, 0x1C8, 0x400},
        {0x400, K::Directory, 0x400, 0x580},  {0x57F, K::Directory, 0x400, 0x580},
        {0x580, K::Directory, 0x580, 0x600},  {0x5FF, K::Directory, 0x580, 0x600},
        {0x600, K::Directory, 0x600, 0x680},  {0x680, K::Section, 0x600, 0x700},
        {0x700, K::Certificate, 0x700, 0x780}, {0x77F, K::Certificate, 0x700, 0x780},
        {0x780, K::Section, 0x600, 0x800},    {0x7FF, K::Section, 0x600, 0x800},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.at);
        const std::uint32_t i = map.regionAt(p.at);
        // Fatal, because kNoRegion must not be used as an index below.
        ASSERT_NE(i, kNoRegion);
        EXPECT_EQ(map.regions()[i].kind, p.kind);
        EXPECT_EQ(map.regions()[i].offset, p.regionOffset);
        EXPECT_EQ(map.runEnd(p.at), p.runEnd);
    }
    EXPECT_EQ(map.regionAt(0x800), kNoRegion);
    // At the file's end there is no run to measure, and the offset itself comes back.
    EXPECT_EQ(map.runEnd(0x800), 0x800u);
}

TEST(RegionMap, EmptyBufferHasNoRegions)
{
    const ImageLayout layout(nullptr, 0);
    const RegionMap map(layout);
    EXPECT_TRUE(map.regions().empty());
    EXPECT_EQ(map.regionAt(0), kNoRegion);
    // A default-constructed map has never been given a layout and still has to answer lookups.
    const RegionMap none;
    EXPECT_EQ(none.regionAt(0), kNoRegion);
}

TEST(RegionMap, NamesEachKindAsTheWindowsShowIt)
{
    PeBuilder b;
    // 0xE9 is é in Latin-1 and is expected back as the UTF-8 bytes C3 A9. 12345678 fills the eight
    // bytes of the name field, so no terminator marks its end.
    b.section(std::string(".caf\xE9", 5), 0x1000, 0x200, 0x400, 0x200).section("12345678", 0x2000, 0x10, 0x600, 0x10);
    const auto layout = layoutOf(b);
    struct Case {
        RegionKind kind;
        std::uint32_t index;
        const char* text;
    };
    // index picks the section or the directory and is 0 for the other kinds. The section names are
    // read from the layout, with the number added in parentheses.
    const Case cases[] = {
        {K::DosHeader, 0, "DOS头"},
        {K::DosStub, 0, "DOS Stub"},
        {K::RichHeader, 0, "Rich头"},
        {K::NtHeaders, 0, "NT头"},
        {K::SectionTable, 0, "节表"},
        {K::Section, 0, "节 .caf\xC3\xA9 (#0)"},
        {K::Section, 1, "节 12345678 (#1)"},
        {K::Directory, 1, "导入表"},
        {K::Directory, 2, "资源目录"},
        {K::Directory, 7, "描术字串"},
        {K::Directory, 11, "绑定输入表"},
        {K::Directory, 13, "延迟载入描述"},
        {K::Directory, 15, "保留"},
        {K::Certificate, 0, "证书表"},
        {K::Overlay, 0, "附加数据"},
        {K::Gap, 0, "空隙"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Only kind and index are set, so the expected name cannot depend on the region's offset,
        // size or depth.
        Region r;
        r.kind = c.kind;
        r.index = c.index;
        EXPECT_EQ(regionName(*layout, r), c.text);
    }
}

} // namespace
