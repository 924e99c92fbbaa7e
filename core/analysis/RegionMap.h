#pragma once
// Which structure every byte of the file belongs to: the DOS header and stub,
// the Rich header, the NT headers, the section table, each section's raw
// data, each data directory's bytes, the certificate table, the overlay, and
// the gaps no structure claims. Regions that overlap nest by containment; a
// region that only partly overlaps another is split at the other's end, and
// the split is noted. Built once per image; a lookup is logarithmic.

#include <cstdint>
#include <string>
#include <vector>

#include "core/image/ImageLayout.h"

namespace vellumark {

enum class RegionKind : std::uint8_t {
    DosHeader,
    DosStub,
    RichHeader,
    NtHeaders,
    SectionTable,
    Section,      // index: the section's place in the table
    Directory,    // index: the data directory entry (0 to 15, not 4)
    Certificate,  // the certificate table, entry 4
    Overlay,
    Gap,
};

inline constexpr std::uint32_t kNoRegion = 0xFFFFFFFF;

struct Region {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    // The smallest region that holds this one; kNoRegion at the top.
    std::uint32_t parent = kNoRegion;
    // Section index or directory entry; 0 for the other kinds.
    std::uint32_t index = 0;
    RegionKind kind = RegionKind::Gap;
    // This is a piece of a region that crossed another's end.
    bool split = false;
    std::uint16_t depth = 0;

    std::uint64_t end() const { return offset + size; }
};

class RegionMap {
public:
    // The regions of the image, from the layout alone; never fails. Empty
    // regions and bytes past the buffer's end are left out.
    explicit RegionMap(const ImageLayout& layout);
    RegionMap() = default;

    // Every region in file order, a parent before its children (pre-order).
    const std::vector<Region>& regions() const { return m_regions; }
    // The innermost region holding the byte at `offset`; kNoRegion past the end.
    std::uint32_t regionAt(std::uint64_t offset) const;
    // Where the innermost region changes at or after `offset`: the end of
    // the run of bytes that share offset's innermost region.
    std::uint64_t runEnd(std::uint64_t offset) const;
    // What could not be placed cleanly ("… 与 … 部分重叠，已在 … 处分开").
    const std::vector<std::string>& notes() const { return m_notes; }

private:
    struct Segment {
        std::uint64_t start;
        std::uint32_t region;
    };
    std::vector<Region> m_regions;
    // From `start` to the next segment's start, the innermost region.
    std::vector<Segment> m_segments;
    std::uint64_t m_size = 0;
    std::vector<std::string> m_notes;
};

// The region's name as the windows show it: "DOS头", "DOS Stub", "Rich头",
// "NT头", "节表", "节 .text (#0)", the data directory row's description
// ("导入表"), "证书表", "附加数据", "空隙". Section names are decoded as Latin-1
// would and returned as UTF-8.
std::string regionName(const ImageLayout& layout, const Region& region);

} // namespace vellumark
