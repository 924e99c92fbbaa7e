#pragma once
// The sample PE files in tests/data, built from hello.c with mingw-w64.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vellumark::test {

inline std::string testDataPath(const std::string& name)
{
    return std::string(VELLUMARK_TEST_DATA_DIR) + "/" + name;
}

// The file's bytes; empty when it cannot be read.
inline std::vector<std::uint8_t> readTestData(const std::string& name)
{
    std::ifstream in(testDataPath(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace vellumark::test
