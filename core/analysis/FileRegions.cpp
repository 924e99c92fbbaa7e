/*
 * Builds the region list in a fixed order from the loader's view and the overlay facts, and judges
 * a region from its flags plus an entropy figure the caller supplies.
 */
#include "core/analysis/FileRegions.h"

#include <algorithm>

#include "core/analysis/Entropy.h"

namespace vellumark {

namespace {
constexpr std::uint32_t kContainsCode = 0x00000020;
constexpr std::uint32_t kContainsInitializedData = 0x00000040;
} // namespace

std::vector<FileRegion> fileRegions(const LoaderImage& image, const OverlayFacts& overlay)
{
    std::vector<FileRegion> out;
    const std::uint64_t size = image.mem().size();
    if (image.platform() != Platform::Unknown) {
        // SizeOfHeaders of 0x400 in a file of 0x300 bytes gives a row of 0x300.
        if (const auto headers = image.sizeOfHeaders(); headers && *headers > 0)
            out.push_back({FileRegion::Kind::Headers, {}, 0, std::min<std::uint64_t>(*headers, size), 0});
        // A section with no bytes in the buffer still gets its row, with offset and size 0.
        for (SectionRange& r : sectionRanges(image.mem(), image.platform()))
            out.push_back({FileRegion::Kind::Section, std::move(r.name), r.offset, r.size, r.characteristics});
    }
    if (overlay.start)
        out.push_back({FileRegion::Kind::Overlay, {}, *overlay.start, overlay.size, 0});
    return out;
}

bool looksPacked(const FileRegion& region, double entropy)
{
    // Either flag is enough, and an entropy of exactly kPackedAbove does not count.
    return region.kind == FileRegion::Kind::Section &&
           (region.characteristics & (kContainsCode | kContainsInitializedData)) != 0 && entropy > kPackedAbove;
}

} // namespace vellumark
