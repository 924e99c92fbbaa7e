// Replays inputs through the fuzz targets: every file below the folders
// given through every target, and each file of corpus/<target>/ through its
// own target.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/FuzzTargets.h"

namespace {
// A file that cannot be opened gives an empty vector, so it is still replayed, as an input of size
// 0.
std::vector<std::uint8_t> contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
} // namespace

// Handles the arguments in order: "--corpus" takes the next one as its root, and anything else is
// a folder to search. What the targets return is ignored, so a failure shows only as the process
// dying.
int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    using namespace vellumark::fuzz;
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        // A trailing "--corpus" with nothing after it fails this test and is treated as a folder
        // name.
        if (std::strcmp(argv[i], "--corpus") == 0 && i + 1 < argc) {
            const fs::path root = argv[++i];
            if (!fs::is_directory(root))
                continue;
            for (const auto& folder : fs::directory_iterator(root)) {
                // The folder's name has to equal a target's name exactly; other folders are passed
                // over without a message.
                const Target* target = targetNamed(folder.path().filename().string());
                if (!target || !folder.is_directory())
                    continue;
                for (const auto& entry : fs::directory_iterator(folder.path())) {
                    if (!entry.is_regular_file())
                        continue;
                    const auto bytes = contents(entry.path());
                    target->run(bytes.data(), bytes.size());
                    ++count;
                }
            }
            continue;
        }
        if (!fs::is_directory(argv[i]))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(argv[i])) {
            if (!entry.is_regular_file())
                continue;
            const auto bytes = contents(entry.path());
            // The file is read once and shared by all targets, and counts as one input however
            // many of them run.
            for (const Target& target : targets())
                target.run(bytes.data(), bytes.size());
            ++count;
        }
    }
    std::printf("replayed %d inputs\n", count);
    // Replaying nothing is a failure, so a mistyped path does not look like a good run.
    return count > 0 ? 0 : 1;
}
