// Entropy of ranges, sections and windows, and where the overlay starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/analysis/Entropy.h"
#include "core/analysis/Overlay.h"
#include "tests/support/DirectoryImages.h"
#include "tests/support/TestData.h"

using namespace vellumark;
using namespace vellumark::test;

namespace {

ByteView viewOf(const std::vector<std::uint8_t>& bytes)
{
    return ByteView(bytes.data(), bytes.size());
}

std::vector<std::uint8_t> everyByteValue(std::size_t times)
{
    std::vector<std::uint8_t> v;
    for (std::size_t t = 0; t < times; ++t)
        for (int i = 0; i < 256; ++i)
            v.push_back(static_cast<std::uint8_t>(i));
    return v;
}

TEST(Entropy, OfARange)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        double bits;
    } const cases[] = {
        {"empty", {}, 0.0},
        {"one byte", {7}, 0.0},
        {"two values", {'a', 'b'}, 1.0},
        {"three to one", {'a', 'a', 'a', 'b'}, 0.8112781244591328},
        {"every value once", everyByteValue(1), 8.0},
        // Five bytes: the tail after the four-way loop is counted too.
        {"tail", {1, 1, 1, 1, 2}, 0.7219280948873623},
        {"every value three times", everyByteValue(3), 8.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(shannonEntropy(c.bytes), c.bits, 1e-12);
    }
}

TEST(Entropy, SectionBytesAreThoseOfPefile)
{
    // A section whose raw data starts at 0x410: with FileAlignment 0x200 its
    // bytes are read from 0x400, where 16 distinct values lie.
    const auto image = [](std::uint32_t fileAlignment, std::uint32_t rawSize) {
        PeBuilder b;
        b.u32(b.optionalOffset() + 36, fileAlignment);
        b.section(".data", 0x1000, 0x1000, 0x410, rawSize);
        for (std::uint32_t i = 0; i < 16; ++i)
            b.u8(0x400 + i, static_cast<std::uint8_t>(i));
        b.resize(0x500);
        return b;
    };
    struct Case {
        const char* name;
        PeBuilder image;
        std::uint64_t offset, size;
        double bits;
    } const cases[] = {
        {"start rounded down to 512", image(0x200, 0x10), 0x400, 0x10, 4.0},
        {"alignment below 512: start as stored", image(0x100, 0x10), 0x410, 0x10, 0.0},
        {"raw data cut at the file's end", image(0x200, 0x1000), 0x400, 0x100, 0.5507565233147627},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = sectionEntropies(viewOf(c.image.build()), Platform::X86);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].name, ".data");
        EXPECT_EQ(rows[0].offset, c.offset);
        EXPECT_EQ(rows[0].size, c.size);
        EXPECT_NEAR(rows[0].entropy, c.bits, 1e-12);
    }
    // Raw data that starts past the file's end: nothing to measure.
    PeBuilder past;
    past.section(".far", 0x1000, 0x1000, 0x10000, 0x200).resize(0x400);
    const auto rows = sectionEntropies(viewOf(past.build()), Platform::X86);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].size, 0u);
    EXPECT_EQ(rows[0].entropy, 0.0);
}

TEST(Entropy, SampleSectionsMatchPefile)
{
    // pefile 2023.2.7's get_entropy for each section, in table order.
    struct Case {
        const char* file;
        Platform platform;
        std::vector<double> bits;
    } const cases[] = {
        {"hello32.exe", Platform::X86,
         {5.756551597852, 0.41946618308, 4.901010335265, 4.566961349368, 0.0, 0.818567432763, 4.000209405823,
          0.22091378451, 0.0, 4.396952742917}},
        {"rich64.exe", Platform::X64,
         {5.92003539156, 0.656649885142, 4.114534313552, 0.540834268592, 2.557991363377, 3.497501680178, 0.0,
          3.457869685813, 0.349733559422, 0.0, 3.545807430991, 1.595348674254}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto bytes = readTestData(c.file);
        const auto rows = sectionEntropies(viewOf(bytes), c.platform);
        ASSERT_EQ(rows.size(), c.bits.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_NEAR(rows[i].entropy, c.bits[i], 1e-11) << rows[i].name;
    }
}

TEST(Entropy, SeriesOverTheWholeFile)
{
    std::vector<std::uint8_t> file = everyByteValue(1);
    file.resize(0x1000, 0);
    const EntropySeries s = entropySeries(viewOf(file), 16);
    EXPECT_EQ(s.step, 256u);
    EXPECT_EQ(s.window, 256u);
    ASSERT_EQ(s.points.size(), 16u);
    EXPECT_DOUBLE_EQ(s.points[0], 8.0);
    EXPECT_DOUBLE_EQ(s.points[15], 0.0);

    // A small file: every window is the whole file, one per step.
    const std::vector<std::uint8_t> small = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const EntropySeries t = entropySeries(viewOf(small), 4);
    EXPECT_EQ(t.step, 3u);
    EXPECT_EQ(t.window, 10u);
    ASSERT_EQ(t.points.size(), 4u);
    EXPECT_NEAR(t.points[3], 3.321928094887362, 1e-12);

    EXPECT_TRUE(entropySeries(ByteView(), 16).points.empty());
    EXPECT_TRUE(entropySeries(viewOf(small), 0).points.empty());
}

// Bytes that look random enough to give every window a different figure.
std::vector<std::uint8_t> lcgBytes(std::size_t n, std::uint32_t seed)
{
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    return v;
}

TEST(Entropy, MapInOnePassGivesTheFiguresOfEachRangeAndWindow)
{
    // Whatever the shape, the one-pass map must give exactly (not nearly) the
    // figures of measuring each range and window on its own: the window
    // shows them beside the sections' and pefile's figures.
    struct Case {
        const char* name;
        std::size_t size;
        std::size_t points;
    } const cases[] = {
        {"empty", 0, 512},
        {"smaller than a point's window", 1000, 512},
        {"exactly 256 bytes a point", 256 * 512, 512},
        {"one byte more: a short last window", 256 * 512 + 1, 512},
        {"1 MiB and 7", (1u << 20) + 7, 512},
        {"fewer points than asked", 1000003, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = lcgBytes(c.size, 7);
        // A run of one value, so that some windows fall to 0.
        for (std::size_t i = c.size / 3; i < c.size / 2; ++i)
            bytes[i] = 0x90;
        const ByteView mem = viewOf(bytes);
        const std::uint64_t n = c.size;
        const std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges = {
            {0, n},          {0, 0x400},     {n / 3 - 5, n / 5 + 3}, {n / 2 + 1, 17},
            {n - 1, 1},      {n, 10},        {n / 4, n},             {n + 100, 5},
        };
        const auto map = entropyMap(mem, ranges, c.points);
        ASSERT_TRUE(map.has_value());
        const EntropySeries alone = entropySeries(mem, c.points);
        EXPECT_EQ(map->series.step, alone.step);
        EXPECT_EQ(map->series.window, alone.window);
        EXPECT_EQ(map->series.points, alone.points);
        ASSERT_EQ(map->ranges.size(), ranges.size());
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            const std::uint64_t from = std::min<std::uint64_t>(ranges[i].first, n);
            const std::uint64_t len = std::min<std::uint64_t>(ranges[i].second, n - from);
            EXPECT_EQ(map->ranges[i], shannonEntropy(mem.span(from, len).value())) << "range " << i;
        }
    }
    // A whole range of one value and one of every value, measured across windows.
    std::vector<std::uint8_t> file = everyByteValue(512);
    file.resize(file.size() + 256 * 300, 0x41);
    // 812 windows of 256 bytes; the third range takes the second half of one
    // window of every value and the first half of the next.
    const auto map = entropyMap(viewOf(file), {{0, 256 * 512}, {256 * 512, 256 * 300}, {256 * 100 + 128, 256}}, 812);
    ASSERT_TRUE(map.has_value());
    EXPECT_DOUBLE_EQ(map->ranges[0], 8.0);
    EXPECT_DOUBLE_EQ(map->ranges[1], 0.0);
    EXPECT_DOUBLE_EQ(map->ranges[2], 8.0);
    EXPECT_DOUBLE_EQ(map->series.points.front(), 8.0);
    EXPECT_DOUBLE_EQ(map->series.points.back(), 0.0);

    // Stopped: nothing.
    const auto big = lcgBytes(1u << 20, 3);
    EXPECT_FALSE(entropyMap(viewOf(big), {{0, 10}}, 512, [](std::uint64_t, std::uint64_t) { return false; }));
}

OverlayFacts overlayOf(const PeBuilder& b)
{
    const ByteView mem = viewOf(b.build());
    return overlayFacts(LoaderImage(mem, platformOf(mem)));
}

TEST(Overlay, StartsPastTheFurthestRangeInTheFile)
{
    // .rdata's raw data ends at 0x2400.
    struct Case {
        const char* name;
        PeBuilder image;
        std::optional<std::uint64_t> start;
        std::uint64_t size;
        bool certificate;
    } const cases[] = {
        {"appended bytes", withRdata().resize(0x2500), 0x2400, 0x100, false},
        {"none", withRdata().resize(0x2400), std::nullopt, 0, false},
        {"certificate table in the overlay", withRdata().resize(0x2500).directory(4, 0x2400, 0x100), 0x2400, 0x100,
         true},
        // A directory RVA that no section holds stands for the same offset.
        {"directory outside every section", withRdata().resize(0x3500).directory(6, 0x3400, 0x20), 0x3420, 0xE0,
         false},
        {"directory running past the file counts nowhere", withRdata().resize(0x3500).directory(6, 0x3400, 0x200),
         0x2400, 0x1100, false},
        {"section raw data past the file counts nowhere",
         withRdata().section(".big", 0x3000, 0x1000, 0x2400, 0x10000).resize(0x2500), 0x2400, 0x100, false},
        // Entry 6 of the directory lies past NumberOfRvaAndSizes.
        {"entries past NumberOfRvaAndSizes",
         [] {
             PeBuilder b = withRdata();
             b.directory(6, 0x3400, 0x20).u32(b.optionalOffset() + 92, 6).resize(0x3500);
             return b;
         }(),
         0x2400, 0x1100, false},
        // Only the headers and no sections: the optional header's end.
        {"no sections", PeBuilder(), 0x80 + 24 + 0xE0, 0x400 - (0x80 + 24 + 0xE0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OverlayFacts f = overlayOf(c.image);
        EXPECT_EQ(f.start, c.start);
        EXPECT_EQ(f.size, c.size);
        EXPECT_EQ(f.certificateInOverlay, c.certificate);
    }
}

TEST(Overlay, UnknownLayoutHasNone)
{
    const OverlayFacts f = overlayOf(withRdata().magic(0x999).resize(0x2500));
    EXPECT_FALSE(f.start);
    EXPECT_EQ(f.notes, std::vector<std::string>{"不是可识别的 PE 映像，不判断附加数据"});
}

TEST(Overlay, SampleFilesMatchPefile)
{
    // pefile 2023.2.7's get_overlay_data_start_offset; the signed file's
    // overlay is its certificate table.
    struct Case {
        const char* file;
        std::optional<std::uint64_t> start;
        bool certificate;
    } const cases[] = {
        {"hello64.exe", std::nullopt, false},
        {"hello64_signed.exe", 15360, true},
        {"hello64_signed_nested.exe", 15360, true},
        {"rich64.exe", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto bytes = readTestData(c.file);
        const ByteView mem = viewOf(bytes);
        const OverlayFacts f = overlayFacts(LoaderImage(mem, platformOf(mem)));
        EXPECT_EQ(f.start, c.start);
        EXPECT_EQ(f.certificateInOverlay, c.certificate);
    }
}

} // namespace
