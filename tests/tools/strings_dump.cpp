// Prints a file's strings as "offset text" lines, offset in hex padded to 7
// columns, so that scripts/compare_strings.sh can set them beside another
// tool's. Usage: vellumark_strings_dump [-n MIN] [-e s|l] [--any-bmp] FILE
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/analysis/StringScan.h"
#include "core/image/FileRead.h"

using namespace vellumark;

int main(int argc, char** argv)
{
    StringScanOptions options;
    StringKind kind = StringKind::Ascii;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-n") && i + 1 < argc)
            options.minLength = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (!std::strcmp(argv[i], "-e") && i + 1 < argc)
            kind = !std::strcmp(argv[++i], "l") ? StringKind::Utf16 : StringKind::Ascii;
        else if (!std::strcmp(argv[i], "--any-bmp"))
            options.anyBmp = true;
        else
            path = argv[i];
    }
    if (!path) {
        std::fprintf(stderr, "usage: %s [-n MIN] [-e s|l] [--any-bmp] FILE\n", argv[0]);
        return 2;
    }
    ImageBuffer buffer;
    if (!readWholeFile(path, buffer)) {
        std::fprintf(stderr, "%s: cannot read\n", path);
        return 1;
    }
    const StringScanResult result = scanStrings(buffer.view(), options);
    for (const FoundString& s : result.strings) {
        if (s.kind() != kind)
            continue;
        std::printf("%7" PRIx64 " %s\n", s.offset(), stringText(buffer.view(), s).c_str());
    }
    return 0;
}
