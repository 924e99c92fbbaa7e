#include "core/FileRead.h"

#include <cstdio>
#include <memory>
#include <new>

namespace vellumark {

bool readWholeFile(const std::string& path, ImageBuffer& mem)
{
    // Other writers cannot be refused portably: the file is read whole at
    // once and never kept open.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0)
        return false;
    const long end = std::ftell(file.get());
    if (end < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return false;
    const auto size = static_cast<std::uint64_t>(end);
    // Larger than memory: reported like any other unreadable file.
    std::unique_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[size]);
    if (!data && size != 0)
        return false;
    std::uint64_t done = 0;
    while (done < size) {
        const std::size_t n = std::fread(data.get() + done, 1, static_cast<std::size_t>(size - done), file.get());
        if (n == 0)
            return false;
        done += n;
    }
    mem.adopt(std::move(data), size, path);
    return true;
}

} // namespace vellumark
