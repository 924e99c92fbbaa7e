#include "core/analysis/RegionMap.h"

#include <algorithm>
#include <functional>
#include <queue>

#include "core/analysis/Overlay.h"
#include "core/analysis/RichHeader.h"
#include "core/image/DataDirectory.h"
#include "core/text/HexFormat.h"

namespace vellumark {

namespace {

constexpr std::uint64_t kDosHeaderSize = 64;
constexpr std::uint64_t kSectionHeaderSize = 40;
constexpr int kDirectoryEntries = 16;

// Which of two regions with the same range holds the other: the earlier
// kind here. A directory or the certificate table inside the section or the
// overlay that stores it; the Rich header inside the stub.
constexpr std::uint8_t kindRank(RegionKind kind)
{
    switch (kind) {
    case RegionKind::DosHeader: return 0;
    case RegionKind::NtHeaders: return 1;
    case RegionKind::SectionTable: return 2;
    case RegionKind::DosStub: return 3;
    case RegionKind::Overlay: return 4;
    case RegionKind::Section: return 5;
    case RegionKind::Certificate: return 6;
    case RegionKind::Directory: return 7;
    case RegionKind::RichHeader: return 8;
    case RegionKind::Gap: return 9;
    }
    return 9;
}

// File order; at the same offset the larger region first, so that it holds
// the smaller; then the fixed kind order and the index, so that equal ranges
// nest the same way every time.
bool before(const Region& a, const Region& b)
{
    if (a.offset != b.offset)
        return a.offset < b.offset;
    if (a.size != b.size)
        return a.size > b.size;
    if (a.kind != b.kind)
        return kindRank(a.kind) < kindRank(b.kind);
    return a.index < b.index;
}

struct After {
    bool operator()(const Region& a, const Region& b) const { return before(b, a); }
};

// Collects [offset, offset + size) cut at the buffer's end; empty ones are left out.
class Collector {
public:
    Collector(std::vector<Region>& out, std::uint64_t fileSize) : m_out(out), m_size(fileSize) {}

    void add(RegionKind kind, std::uint64_t offset, std::uint64_t size, std::uint32_t index = 0)
    {
        if (offset >= m_size || size == 0)
            return;
        // Bounds arithmetic in 64 bits: offset < m_size, so the subtraction cannot wrap.
        const std::uint64_t room = m_size - offset;
        Region r;
        r.offset = offset;
        r.size = size < room ? size : room;
        r.kind = kind;
        r.index = index;
        m_out.push_back(r);
    }

private:
    std::vector<Region>& m_out;
    std::uint64_t m_size;
};

std::string latin1ToUtf8(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out.push_back(c);
        } else {
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

void collectRegions(const ImageLayout& layout, std::vector<Region>& out)
{
    const ByteView mem = layout.mem();
    const std::uint64_t size = mem.size();
    Collector add(out, size);

    add.add(RegionKind::DosHeader, 0, kDosHeaderSize);

    const auto lfanew = layout.ntHeadersOffset();
    // Our choice: no stub when e_lfanew points past the file: the bytes after
    // the DOS header are then no known structure's.
    if (lfanew && *lfanew > kDosHeaderSize && *lfanew < size)
        add.add(RegionKind::DosStub, kDosHeaderSize, *lfanew - kDosHeaderSize);

    const RichHeader rich = readRichHeader(mem);
    if (rich.found) {
        // Our choice: without "DanS" only "Rich" and its key are known to
        // belong to the header.
        const std::uint64_t start = rich.dansOffset.value_or(rich.richOffset);
        add.add(RegionKind::RichHeader, start, rich.richOffset + 8 - start);
    }

    if (lfanew) {
        std::uint64_t end = 0;
        if (const auto table = layout.sectionTableOffset()) {
            // The table sits at its fixed place whatever SizeOfOptionalHeader says.
            end = *table;
        } else {
            const auto sizeOfOptional = fieldOf(GetFILEHeader(mem), &IMAGE_FILE_HEADER::SizeOfOptionalHeader);
            end = *lfanew + kOptionalHeaderAt + sizeOfOptional.value_or(0);
        }
        add.add(RegionKind::NtHeaders, *lfanew, end - *lfanew);
    }

    if (const auto table = layout.sectionTableOffset()) {
        if (const auto count = layout.numberOfSections())
            add.add(RegionKind::SectionTable, *table, kSectionHeaderSize * *count);
    }

    // Our choice: a section's raw data as stored, [PointerToRawData,
    // + SizeOfRawData), not rounded as the loader aligns it: these are the
    // bytes the header names.
    const auto& sections = layout.sections();
    for (std::size_t i = 0; i < sections.size(); ++i)
        add.add(RegionKind::Section, sections[i].PointerToRawData, sections[i].SizeOfRawData,
                static_cast<std::uint32_t>(i));

    // Our choice: all 16 entries, as the directory view lists them, whatever
    // NumberOfRvaAndSizes says.
    const LoaderImage& loader = layout.loader();
    for (int i = 0; i < kDirectoryEntries; ++i) {
        const DataDirectoryEntry d = layout.directory(i);
        if (!d.VirtualAddress || !d.Size || *d.VirtualAddress == 0 || *d.Size == 0)
            continue;
        if (i == kSecurityDirectory) {
            // The certificate table's "RVA" is a file offset.
            add.add(RegionKind::Certificate, *d.VirtualAddress, *d.Size);
            continue;
        }
        const auto offset = loader.offsetOf(*d.VirtualAddress);
        if (!offset)
            continue;
        // Cut at the end of the header region or raw data that holds its start.
        const std::uint64_t room = loader.viewAt(*d.VirtualAddress).size();
        add.add(RegionKind::Directory, *offset, std::min<std::uint64_t>(*d.Size, room),
                static_cast<std::uint32_t>(i));
    }

    const OverlayFacts overlay = overlayFacts(loader);
    if (overlay.start)
        add.add(RegionKind::Overlay, *overlay.start, size - *overlay.start);
}

} // namespace

RegionMap::RegionMap(const ImageLayout& layout) : m_size(layout.mem().size())
{
    std::vector<Region> pending;
    pending.reserve(layout.sections().size() + 24);
    collectRegions(layout, pending);
    std::sort(pending.begin(), pending.end(), before);

    // The pieces left over after a split, waiting for their turn in the same order.
    std::priority_queue<Region, std::vector<Region>, After> pieces;
    std::vector<std::uint32_t> open; // the regions that hold the current offset, outermost first
    m_regions.reserve(pending.size() * 2 + 1);
    std::uint64_t covered = 0;

    const auto place = [&](Region r) {
        while (!open.empty() && m_regions[open.back()].end() <= r.offset)
            open.pop_back();
        if (open.empty() && r.offset > covered) {
            // Nothing holds these bytes.
            Region gap;
            gap.offset = covered;
            gap.size = r.offset - covered;
            m_regions.push_back(gap);
        }
        if (!open.empty()) {
            const Region& holder = m_regions[open.back()];
            if (r.end() > holder.end()) {
                Region rest = r;
                rest.offset = holder.end();
                rest.size = r.end() - holder.end();
                rest.split = true;
                pieces.push(rest);
                r.size = holder.end() - r.offset;
                r.split = true;
                m_notes.push_back(regionName(layout, r) + " 与 " + regionName(layout, holder) + " 部分重叠，已在 " +
                                  formatHex(holder.end(), 8) + " 处分开");
            }
            r.parent = open.back();
            // Our choice: the depth stops counting at its type's limit; the
            // parent links stay exact.
            r.depth = static_cast<std::uint16_t>(std::min<std::size_t>(open.size(), 0xFFFF));
        }
        covered = std::max(covered, r.end());
        open.push_back(static_cast<std::uint32_t>(m_regions.size()));
        m_regions.push_back(r);
    };

    std::size_t next = 0;
    while (next < pending.size() || !pieces.empty()) {
        if (!pieces.empty() && (next == pending.size() || before(pieces.top(), pending[next]))) {
            const Region r = pieces.top();
            pieces.pop();
            place(r);
        } else {
            place(pending[next++]);
        }
    }
    if (covered < m_size) {
        Region gap;
        gap.offset = covered;
        gap.size = m_size - covered;
        m_regions.push_back(gap);
    }
    m_regions.shrink_to_fit();

    // The innermost region of each run of bytes: a region starts a run at its
    // offset, and its holder takes over again at its end.
    m_segments.reserve(m_regions.size() + m_regions.size() / 4 + 1);
    const auto mark = [&](std::uint64_t start, std::uint32_t region) {
        if (!m_segments.empty() && m_segments.back().start == start)
            m_segments.back().region = region;
        else if (m_segments.empty() || m_segments.back().region != region)
            m_segments.push_back({start, region});
    };
    open.clear();
    const auto closeUntil = [&](std::uint64_t offset) {
        while (!open.empty() && m_regions[open.back()].end() <= offset) {
            const std::uint64_t end = m_regions[open.back()].end();
            open.pop_back();
            if (!open.empty() && m_regions[open.back()].end() > end)
                mark(end, open.back());
        }
    };
    for (std::uint32_t i = 0; i < m_regions.size(); ++i) {
        closeUntil(m_regions[i].offset);
        mark(m_regions[i].offset, i);
        open.push_back(i);
    }
    closeUntil(m_size);
    m_segments.shrink_to_fit();
}

std::uint32_t RegionMap::regionAt(std::uint64_t offset) const
{
    if (offset >= m_size || m_segments.empty())
        return kNoRegion;
    const auto it = std::upper_bound(m_segments.begin(), m_segments.end(), offset,
                                     [](std::uint64_t o, const Segment& s) { return o < s.start; });
    if (it == m_segments.begin())
        return kNoRegion;
    return std::prev(it)->region;
}

std::uint64_t RegionMap::runEnd(std::uint64_t offset) const
{
    if (offset >= m_size)
        return offset;
    const auto it = std::upper_bound(m_segments.begin(), m_segments.end(), offset,
                                     [](std::uint64_t o, const Segment& s) { return o < s.start; });
    return it == m_segments.end() ? m_size : it->start;
}

std::string regionName(const ImageLayout& layout, const Region& region)
{
    switch (region.kind) {
    case RegionKind::DosHeader: return "DOS头";
    case RegionKind::DosStub: return "DOS Stub";
    case RegionKind::RichHeader: return "Rich头";
    case RegionKind::NtHeaders: return "NT头";
    case RegionKind::SectionTable: return "节表";
    case RegionKind::Section: {
        const auto& sections = layout.sections();
        const std::string name =
            region.index < sections.size() ? latin1ToUtf8(sectionNameBytes(sections[region.index])) : std::string();
        return "节 " + name + " (#" + std::to_string(region.index) + ")";
    }
    case RegionKind::Directory: {
        std::string text = directoryDescription(static_cast<int>(region.index));
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    }
    case RegionKind::Certificate: return "证书表";
    case RegionKind::Overlay: return "附加数据";
    case RegionKind::Gap: return "空隙";
    }
    return "空隙";
}

} // namespace vellumark
