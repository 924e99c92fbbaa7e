// The image checksum: words with end-around carry, the CheckSum field left
// out, the length added.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/analysis/CheckSum.h"
#include "tests/support/PeBuilder.h"
#include "tests/support/TestData.h"

using namespace vellumark;
using namespace vellumark::test;

namespace {

ByteView viewOf(const std::vector<std::uint8_t>& bytes)
{
    return ByteView(bytes.data(), bytes.size());
}

TEST(CheckSum, SmallBuffersWorkedByHand)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::optional<std::uint64_t> field;
        std::uint32_t sum;
    } const cases[] = {
        {"empty", {}, std::nullopt, 0},
        // 0x0201 + 0x0003, + 3
        {"odd length: the last byte is a low byte", {1, 2, 3}, std::nullopt, 0x0207},
        // 0xFFFF + 0xFFFF + 0x0002 = 0x20000, folded: 0x0002; + 6
        {"carries fold back in", {0xFF, 0xFF, 0xFF, 0xFF, 2, 0}, std::nullopt, 0x0008},
        // words 0x0001 and 0x0003 remain; + 8
        {"the field's two words are left out", {1, 0, 2, 0, 0xFF, 0xFF, 3, 0}, 2, 0x000C},
        // 10 00 00 00 00 60 70: 0x0010 + 0x6000 + 0x0070; + 7
        {"a field at an odd offset counts as zeros", {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70}, 1, 0x6087},
        // 0x0001 + 0x0002; + 6
        {"a field cut by the end", {1, 0, 2, 0, 3, 0}, 4, 0x0009},
        {"a field past the end changes nothing", {1, 2, 3}, 40, 0x0207},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(imageCheckSum(viewOf(c.bytes), c.field), c.sum);
    }
}

TEST(CheckSum, SampleFilesMatchPefile)
{
    // pefile 2023.2.7: OPTIONAL_HEADER.CheckSum and generate_checksum().
    struct Case {
        const char* file;
        std::uint32_t stored;
        std::uint32_t computed;
    } const cases[] = {
        {"hello64.dll", 0xB2E4, 0xB2E4},
        {"hello32.exe", 0x602E, 0x602E},
        {"hello64_signed_nested.exe", 0x12DE9, 0x12DE9},
        // Patched after linking, the checksum left as it was.
        {"delay32.exe", 0xBED7, 0xEBD7},
        {"hello32_bound.exe", 0x602E, 0x116AE},
        {"loadcfg32.exe", 0x100C1, 0x41E2},
        {"rich64.exe", 0x8D39, 0xFC39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto bytes = readTestData(c.file);
        const ByteView mem = viewOf(bytes);
        const auto field = checkSumFieldOffset(mem);
        ASSERT_EQ(field, 216u);
        EXPECT_EQ(mem.u32(*field), c.stored);
        EXPECT_EQ(imageCheckSum(mem, field), c.computed);
    }
}

// The plain definition, a word at a time, for a buffer too large to work by hand.
std::uint32_t wordByWord(const std::vector<std::uint8_t>& bytes, std::uint64_t field)
{
    std::uint32_t sum = 0;
    for (std::uint64_t i = 0; i < bytes.size(); i += 2) {
        const auto byteAt = [&](std::uint64_t k) -> std::uint32_t {
            return k < bytes.size() && (k < field || k >= field + 4) ? bytes[k] : 0;
        };
        sum += byteAt(i) | byteAt(i + 1) << 8;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return sum + static_cast<std::uint32_t>(bytes.size());
}

TEST(CheckSum, LargeBufferAcrossBlocks)
{
    std::vector<std::uint8_t> bytes((9u << 20) + 1);
    std::uint32_t x = 1;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 23);
    }
    // A field across the 4 MiB block boundary, at an odd offset.
    const std::uint64_t field = (4u << 20) - 1;
    EXPECT_EQ(imageCheckSum(viewOf(bytes), field), wordByWord(bytes, field));

    int calls = 0;
    EXPECT_EQ(imageCheckSum(viewOf(bytes), field, [&](std::uint64_t, std::uint64_t) { return ++calls < 2; }),
              std::nullopt);
}

TEST(CheckSum, FieldOffset)
{
    PeBuilder b(PeBuilder::Kind::PE32Plus, 0x100);
    EXPECT_EQ(checkSumFieldOffset(viewOf(b.build())), 0x100u + 24 + 64);
    // The field's last byte missing, then e_lfanew negative.
    b.resize(0x100 + 24 + 64 + 3);
    EXPECT_EQ(checkSumFieldOffset(viewOf(b.build())), std::nullopt);
    b.rawLfanew(-8);
    EXPECT_EQ(checkSumFieldOffset(viewOf(b.build())), std::nullopt);
    EXPECT_EQ(checkSumFieldOffset(ByteView()), std::nullopt);
}

} // namespace
