#include "core/analysis/Overlay.h"

#include <algorithm>

namespace vellumark {

namespace {
constexpr int kDirectoryEntries = 16;

std::optional<std::uint32_t> numberOfRvaAndSizes(ByteView mem, Platform platform)
{
    if (platform == Platform::X64)
        return fieldOf(GetOPTIONALHeader64(mem), &IMAGE_OPTIONAL_HEADER64::NumberOfRvaAndSizes);
    return fieldOf(GetOPTIONALHeader(mem), &IMAGE_OPTIONAL_HEADER32::NumberOfRvaAndSizes);
}
} // namespace

OverlayFacts overlayFacts(const LoaderImage& image)
{
    OverlayFacts f;
    const ByteView mem = image.mem();
    const Platform platform = image.platform();
    const auto lfanew = ntHeadersOffset(mem);
    if (platform == Platform::Unknown || !lfanew) {
        f.notes.push_back("不是可识别的 PE 映像，不判断附加数据");
        return f;
    }
    const std::uint64_t size = mem.size();
    // pefile's rule: a range counts only when its end lies within the file,
    // and the furthest such end wins. Bounds arithmetic in 64 bits.
    std::uint64_t furthest = 0;
    const auto consider = [&](std::uint64_t offset, std::uint64_t length) {
        const std::uint64_t end = offset + length;
        if (end <= size && end > furthest)
            furthest = end;
    };
    if (const auto sizeOfOptional = fieldOf(GetFILEHeader(mem), &IMAGE_FILE_HEADER::SizeOfOptionalHeader))
        consider(*lfanew + kOptionalHeaderAt, *sizeOfOptional);
    const auto table = sectionTableOf(mem, platform);
    const auto sections = fieldOf(GetFILEHeader(mem), &IMAGE_FILE_HEADER::NumberOfSections);
    if (table && sections) {
        forEachSection(mem, *table, *sections, [&](const IMAGE_SECTION_HEADER& sec) {
            consider(sec.PointerToRawData, sec.SizeOfRawData);
            return false;
        });
    }
    // Our choice: at most the 16 entries of the directory, however large
    // NumberOfRvaAndSizes is.
    const int entries = static_cast<int>(std::min<std::uint32_t>(numberOfRvaAndSizes(mem, platform).value_or(0), kDirectoryEntries));
    for (int i = 0; i < entries; ++i) {
        if (i == kSecurityDirectory)
            continue;
        const DataDirectoryEntry d = image.directory(i);
        if (!d.VirtualAddress || !d.Size)
            continue;
        // Our choice: the loader's rule places the directory; an RVA that no
        // section holds stands for the same file offset, as pefile takes it.
        // A directory in a section's tail past its raw data counts nowhere,
        // where pefile would place it past the raw data.
        std::optional<std::uint64_t> offset = image.offsetOf(*d.VirtualAddress);
        if (!offset && !image.sectionNameOf(*d.VirtualAddress) && *d.VirtualAddress < size)
            offset = *d.VirtualAddress;
        if (offset)
            consider(*offset, *d.Size);
    }
    if (size > furthest) {
        f.start = furthest;
        f.size = size - furthest;
    }
    const DataDirectoryEntry cert = image.directory(kSecurityDirectory);
    if (f.start && cert.VirtualAddress && cert.Size && *cert.VirtualAddress != 0 && *cert.Size != 0)
        f.certificateInOverlay = *cert.VirtualAddress >= *f.start && *cert.VirtualAddress < size;
    return f;
}

} // namespace vellumark
