// Reading a file whole into the image buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/image/FileRead.h"

using namespace vellumark;

namespace {

std::vector<std::uint8_t> pattern(std::size_t n)
{
    std::vector<std::uint8_t> out(n);
    std::uint32_t x = 7;
    for (auto& b : out) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return out;
}

std::string writeTemp(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

// Empty, small, large enough for memory of its own, and large enough to be
// read in two halves by two threads (odd sizes, so the last huge page is
// partly used); each read byte for byte.
TEST(ReadWholeFile, ReadsEveryByte)
{
    struct Row {
        const char* name;
        std::size_t size;
    };
    for (const Row& r : {Row{"empty", 0}, Row{"small", 1000}, Row{"large", (std::size_t{5} << 20) + 3},
                       Row{"halves", (std::size_t{41} << 20) + 5}}) {
        SCOPED_TRACE(r.name);
        const std::vector<std::uint8_t> bytes = pattern(r.size);
        const std::string path = writeTemp(std::string("vellumark_read_") + r.name + ".bin", bytes);
        ImageBuffer mem;
        mem.replace({1, 2, 3});
        const auto previous = mem.share();
        ASSERT_TRUE(readWholeFile(path, mem));
        ASSERT_EQ(mem.size(), r.size);
        EXPECT_EQ(mem.view().bytes(0, r.size), bytes);
        // A listing holding the previous bytes still reads them.
        EXPECT_EQ(previous[2], 3);
        // The buffer is private: a rewritten file does not change it.
        writeTemp(std::string("vellumark_read_") + r.name + ".bin", std::vector<std::uint8_t>(r.size, 0xAB));
        EXPECT_EQ(mem.view().bytes(0, r.size), bytes);
        std::filesystem::remove(path);
    }
}

TEST(ReadWholeFile, UnreadableLeavesTheBufferAsItWas)
{
    const std::string dir = std::filesystem::temp_directory_path().string();
    for (const std::string& path : {dir + "/vellumark_no_such_file.bin", dir}) {
        SCOPED_TRACE(path);
        ImageBuffer mem;
        mem.replace({1, 2, 3});
        EXPECT_FALSE(readWholeFile(path, mem));
        EXPECT_EQ(mem.view().bytes(0, 3), (std::vector<std::uint8_t>{1, 2, 3}));
    }
}

} // namespace
