// Replays every file below the given folders through every fuzz target.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/FuzzTargets.h"

int main(int argc, char** argv)
{
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::filesystem::is_directory(argv[i]))
            continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[i])) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            vellumark::fuzz::load(bytes.data(), bytes.size());
            vellumark::fuzz::headers(bytes.data(), bytes.size());
            vellumark::fuzz::directories(bytes.data(), bytes.size());
            vellumark::fuzz::calculator(bytes.data(), bytes.size());
            vellumark::fuzz::signature(bytes.data(), bytes.size());
            vellumark::fuzz::rich(bytes.data(), bytes.size());
            vellumark::fuzz::imphash(bytes.data(), bytes.size());
            vellumark::fuzz::regionmap(bytes.data(), bytes.size());
            vellumark::fuzz::search(bytes.data(), bytes.size());
            vellumark::fuzz::disasm(bytes.data(), bytes.size());
            vellumark::fuzz::strings(bytes.data(), bytes.size());
            vellumark::fuzz::report(bytes.data(), bytes.size());
            ++count;
        }
    }
    std::printf("replayed %d inputs\n", count);
    return count > 0 ? 0 : 1;
}
