// The Rich header: where it is found, how it is decoded and checked, and
// what is said about one that cannot be read.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/analysis/RichHeader.h"
#include "core/analysis/RichProducts.h"
#include "tests/support/FactsImages.h"

using namespace vellumark;
using namespace vellumark::test;

namespace {

RichHeader read(const PeBuilder& b)
{
    const auto& bytes = b.build();
    return readRichHeader(ByteView(bytes.data(), bytes.size()));
}

struct RichCase {
    const char* name;
    PeBuilder image;
    bool found;
    std::uint64_t rich;
    std::optional<std::uint64_t> dans;
    std::size_t entries;
    std::optional<std::uint32_t> checksum;
    bool matches;
    std::vector<std::string> notes;
};

// The keys are the checksums of the builder's DOS header with the entries
// of kRichEntries, worked out by hand from the linker's algorithm.
constexpr std::uint32_t kKeyAt80 = 0xD0EEC642;
constexpr std::uint32_t kKeyAt200 = 0xD0EEC7C2;

std::vector<RichCase> richCases()
{
    std::vector<RichCase> cases;
    cases.push_back({"valid at 0x80", richImage(0x100, 0x80, kKeyAt80), true, 0xA8, 0x80, 3, kKeyAt80, true, {}});
    // The second entry's count 25 changed to 26.
    cases.push_back({"edited entry fails the checksum",
                     richImage(0x100, 0x80, kKeyAt80).u32(0x9C, 26 ^ kKeyAt80), true, 0xA8, 0x80, 3, 0x3EF0D125,
                     false, {}});
    cases.push_back({"stub longer: header at 0x200", richImage(0x300, 0x200, kKeyAt200), true, 0x228, 0x200, 3,
                     kKeyAt200, true, {}});
    cases.push_back({"no DanS", richImage(0x100, 0x80, kKeyAt80).u32(0x80, 0x12345678), true, 0xA8, std::nullopt, 0,
                     std::nullopt, false, {"Rich 之前找不到按密钥解码为 DanS 且后随三个填充值的位置"}});
    cases.push_back({"DanS without its padding", richImage(0x100, 0x80, kKeyAt80).u32(0x88, 0), true, 0xA8,
                     std::nullopt, 0, std::nullopt, false,
                     {"Rich 之前找不到按密钥解码为 DanS 且后随三个填充值的位置"}});
    // An odd DWORD before "Rich": entries 1 and 2 stay, the third is cut.
    cases.push_back({"odd length", richImage(0x100, 0x80, kKeyAt80).text(0xA4, "Rich").u32(0xA8, kKeyAt80), true,
                     0xA4, 0x80, 2, std::nullopt, false,
                     {"DanS 与 Rich 之间的条目长度为奇数个双字，最后一个不完整的条目不计"}});
    cases.push_back({"no entries", richImage(0x100, 0x80, 0x1111, {}), true, 0x90, 0x80, 0, std::nullopt, false,
                     {"按密钥解码后没有条目"}});
    cases.push_back({"no Rich", PeBuilder(PeBuilder::Kind::PE32, 0x100), false, 0, std::nullopt, 0, std::nullopt,
                     false, {}});
    // "Rich" lies after e_lfanew: it is not the stub's.
    cases.push_back({"Rich past e_lfanew", richImage(0x90, 0x80, kKeyAt80), false, 0, std::nullopt, 0, std::nullopt,
                     false, {}});
    // The file ends inside the key: e_lfanew lies past the end, so the search
    // runs to the buffer's end, where no whole key follows "Rich".
    cases.push_back({"cut inside the key", richImage(0x100, 0x80, kKeyAt80).resize(0xAE), false, 0, std::nullopt, 0,
                     std::nullopt, false, {}});
    // Cut right after the key: found, with e_lfanew past the end.
    cases.push_back({"cut after the key", richImage(0x100, 0x80, kKeyAt80).resize(0xB0), true, 0xA8, 0x80, 3,
                     kKeyAt80, true, {}});
    // The search runs to the buffer's end; the checksum leaves e_lfanew's
    // bytes out whatever they hold.
    cases.push_back({"negative e_lfanew", richImage(0x100, 0x80, kKeyAt80).rawLfanew(-4), true, 0xA8, 0x80, 3,
                     kKeyAt80, true, {}});
    return cases;
}

TEST(RichHeader, FindsDecodesAndChecks)
{
    for (const RichCase& c : richCases()) {
        SCOPED_TRACE(c.name);
        const RichHeader h = read(c.image);
        EXPECT_EQ(h.found, c.found);
        EXPECT_EQ(h.notes, c.notes);
        if (!c.found)
            continue;
        EXPECT_EQ(h.richOffset, c.rich);
        EXPECT_EQ(h.dansOffset, c.dans);
        EXPECT_EQ(h.entries.size(), c.entries);
        if (c.checksum) {
            EXPECT_EQ(h.checksum, c.checksum);
            EXPECT_EQ(h.checksumMatches, c.matches);
        }
    }
}

TEST(RichHeader, EntriesAreSplitIntoProductAndBuild)
{
    const RichHeader h = read(richImage(0x100, 0x80, kKeyAt80));
    ASSERT_EQ(h.entries.size(), 3u);
    EXPECT_EQ(h.key, kKeyAt80);
    EXPECT_EQ(h.entries[1].compId, 0x010571B7u);
    EXPECT_EQ(h.entries[1].productId, 0x0105);
    EXPECT_EQ(h.entries[1].build, 29111);
    EXPECT_EQ(h.entries[1].count, 25u);
    EXPECT_EQ(h.entries[2].productId, 0x0001);
    EXPECT_EQ(h.entries[2].build, 0);
    EXPECT_EQ(h.entries[2].count, 77u);
}

TEST(RichHeader, HashedBytesAreTheClearDataFromDanSToRich)
{
    const RichHeader h = read(richImage(0x100, 0x80, kKeyAt80));
    const std::vector<std::uint8_t> expected = {
        'D', 'a', 'n', 'S', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0xB7, 0x71, 0x02, 0x01, 1, 0, 0, 0,
        0xB7, 0x71, 0x05, 0x01, 25, 0, 0, 0,
        0x00, 0x00, 0x01, 0x00, 77, 0, 0, 0,
    };
    EXPECT_EQ(h.hashedBytes, expected);
    EXPECT_TRUE(read(richImage(0x100, 0x80, kKeyAt80).u32(0x80, 0)).hashedBytes.empty());
}

TEST(RichHeader, NeverReadsPastTinyOrHostileBuffers)
{
    const std::vector<std::vector<std::uint8_t>> inputs = {
        {},
        {'R', 'i', 'c', 'h'},
        {'R', 'i', 'c', 'h', 0, 0, 0, 0},
        // Key 0: every zero DWORD before "Rich" decodes to itself, none to DanS.
        {0, 0, 0, 0, 0, 0, 0, 0, 'R', 'i', 'c', 'h', 0, 0, 0, 0},
        // "DanS" as the very first DWORD, its padding cut by "Rich".
        {'D', 'a', 'n', 'S', 0, 0, 0, 0, 'R', 'i', 'c', 'h', 0, 0, 0, 0},
    };
    for (const auto& bytes : inputs) {
        SCOPED_TRACE(bytes.size());
        const RichHeader h = readRichHeader(ByteView(bytes.data(), bytes.size()));
        EXPECT_FALSE(h.dansOffset);
        EXPECT_TRUE(h.hashedBytes.empty());
    }
}

TEST(RichHeader, ChecksumWithDanSPastTheEndIsNothing)
{
    const std::vector<std::uint8_t> bytes(0x40, 0);
    EXPECT_FALSE(richChecksum(ByteView(bytes.data(), bytes.size()), 0x41, {}));
    EXPECT_EQ(richChecksum(ByteView(bytes.data(), bytes.size()), 0x40, {}), 0x40u);
}

TEST(RichProducts, NamesKnownIdsAndBuildsOnly)
{
    struct Case {
        const char* name;
        std::uint16_t id;
        std::optional<std::string> product;
    } const products[] = {
        {"first", 0x0001, "Import"},
        {"linker 14", 0x0102, "Linker1400"},
        {"compiler 19 C++", 0x0105, "Utc1900_CPP"},
        {"resource", 0x0097, "Resource"},
        {"last known", 0x010E, "Utc1900_POGO_O_CPP"},
        {"one past the table", 0x010F, std::nullopt},
        {"largest id", 0xFFFF, std::nullopt},
    };
    for (const Case& c : products) {
        SCOPED_TRACE(c.name);
        const auto got = richProductName(c.id);
        EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, c.product);
    }
    struct Build {
        std::uint16_t build;
        std::optional<std::string> toolchain;
    } const builds[] = {
        {29111, "Visual Studio 2019 16.2.0 preview 4"},
        {30729, "Visual Studio 2008 9.0"},
        // Listed twice in the origin table: its first row holds.
        {50727, "Visual Studio 2005 8.0"},
        {27034, "Visual C++ 2017 14.16"},
        {0, std::nullopt},
        {29110, std::nullopt},
        {65535, std::nullopt},
    };
    for (const Build& b : builds) {
        SCOPED_TRACE(b.build);
        EXPECT_EQ(richToolchainOfBuild(b.build), b.toolchain);
    }
}

} // namespace
