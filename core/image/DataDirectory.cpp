/*
 * Picks the optional header layout by platform to read directory entries, decides what a directory
 * button shows, and turns RVAs into file offsets. RvaTranslator's constructor reduces the section
 * table to sorted, non-overlapping segments; sectionHolding searches them, translate builds on
 * that, and offsetOf turns a failed status into a message. The tables are complete when the
 * constructor returns, and copies of a translator share them.
 */
#include "core/image/DataDirectory.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <queue>

#include "core/text/Messages.h"

namespace vellumark {

const char* directoryDescription(int entry)
{
    static constexpr const char* kDescriptions[16] = {
        "导出表", "导入表", "资源目录 ", "异常目录", "安全目录", "重定位基本表", "调试目录", "描术字串",
        "机器值", "TLS目录", "载入配值目录", "绑定输入表", "导入地址表", "延迟载入描述", "COM信息", "保留",
    };
    // Both ends are checked, so -1 and 16 give an empty string and the result is never null.
    if (entry < 0 || entry >= 16)
        return "";
    return kDescriptions[entry];
}

DataDirectoryEntry dataDirectoryEntry(ByteView mem, Platform platform, int index)
{
    if (platform == Platform::X86)
        return dataDirectoryOf(GetOPTIONALHeader(mem), index);
    if (platform == Platform::X64)
        return dataDirectoryOf(GetOPTIONALHeader64(mem), index);
    return {};
}

// The result has three meanings: no value lets the view open, an empty string opens nothing and
// shows no box, and other text is the box to show. Callers must not treat the empty string as no
// value.
std::optional<std::string> directoryButtonCheck(ByteView mem, Platform platform, int index)
{
    if (platform == Platform::Unknown) {
        switch (index) {
        case kExportDirectory:
            // Our choice: without a layout there is no section table to hold
            // the directory, as in a file without sections.
            return msg::kPhysicalOutOfRange;
        case kSecurityDirectory:
            // No certificate entry to read: nothing opens, and nothing more is said.
            return std::string();
        default:
            // The other views open unchecked and show nothing.
            return std::nullopt;
        }
    }
    const DataDirectoryEntry e = dataDirectoryEntry(mem, platform, index);
    // Tests whether the two fields could be read, not whether they are zero; a stored zero is
    // judged per directory below.
    if (!e.VirtualAddress || !e.Size)
        return msg::kErr;
    switch (index) {
    case kExportDirectory:
        if (*e.VirtualAddress == 0)
            return msg::kNoExports;
        // Only the export directory has its address translated before its view opens; the other
        // cases look just at the stored values.
        switch (RvaTranslator(mem, platform).translate(*e.VirtualAddress).status) {
        case RvaStatus::Ok:
            return std::nullopt;
        case RvaStatus::NotInSection:
            return msg::kPhysicalOutOfRange;
        case RvaStatus::PastEnd:
            return msg::kExportPastEnd;
        }
        break;
    case kImportDirectory:
        if (*e.VirtualAddress == 0)
            return msg::kNoImports;
        break;
    case kBaseRelocDirectory:
        // A zero size counts as absent here too, unlike the other directories, which go by the
        // address alone.
        if (*e.VirtualAddress == 0 || *e.Size == 0)
            return msg::kNoRelocations;
        break;
    case kSecurityDirectory:
        if (*e.VirtualAddress == 0)
            return msg::kNoSignature;
        break;
    default:
        break;
    }
    return std::nullopt;
}

RvaTranslator::RvaTranslator(ByteView mem, Platform platform) : m_size(mem.size())
{
    auto tables = std::make_shared<Tables>();
    // Stored before anything can return early, so a translator without a section table still has
    // empty tables to search and answers NotInSection to every RVA.
    m_tables = tables;
    std::vector<IMAGE_SECTION_HEADER>& sections = tables->sections;
    std::vector<Segment>& segments = tables->segments;
    const auto table = sectionTableOf(mem, platform);
    const auto count = fieldOf(GetFILEHeader(mem), &IMAGE_FILE_HEADER::NumberOfSections);
    if (!table || !count)
        return;
    sections.reserve(sectionsInside(mem, *table, *count));
    forEachSection(mem, *table, *count, [&](const IMAGE_SECTION_HEADER& sec) {
        sections.push_back(sec);
        return false;
    });

    // Sweep over the sections' ranges in address order, keeping the ones
    // open at each point; the lowest table index among them decides.
    struct Event {
        std::uint32_t at;
        bool opens;
        std::uint32_t section;
    };
    std::vector<Event> events;
    for (std::uint32_t i = 0; i < sections.size(); ++i) {
        const std::uint32_t va = sections[i].VirtualAddress;
        // Modulo 2^32: a range that is empty or wraps holds no RVA at all.
        const std::uint32_t end = va + sections[i].Misc.VirtualSize;
        // With VirtualAddress 0xFFFFF000 and VirtualSize 0x2000, end wraps to 0x1000 and the
        // section adds no events. It stays in sections, so the table indexes do not shift.
        if (va < end) {
            events.push_back({va, true, i});
            events.push_back({end, false, i});
        }
    }
    // Ordering by address alone is enough: the sweep takes all events at one address before it
    // emits a segment, so their order among themselves has no effect.
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
    std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>> open;
    // A priority queue can remove only its top, so a section that ends is marked here and dropped
    // once it surfaces.
    std::vector<bool> closed(sections.size(), false);
    for (std::size_t e = 0; e < events.size();) {
        const std::uint32_t at = events[e].at;
        for (; e < events.size() && events[e].at == at; ++e) {
            if (events[e].opens)
                open.push(events[e].section);
            else
                closed[events[e].section] = true;
        }
        while (!open.empty() && closed[open.top()])
            open.pop();
        // Section 0 at 0x2000 to 0x3000 inside section 1 at 0x1000 to 0x4000 gives 0x1000: 1,
        // 0x2000: 0, 0x3000: 1, 0x4000: kNone. One segment per distinct address keeps the starts
        // strictly ascending, as the binary search needs.
        segments.push_back({at, open.empty() ? kNone : open.top()});
    }
}

const IMAGE_SECTION_HEADER* RvaTranslator::sectionHolding(std::uint32_t rva) const
{
    const std::vector<Segment>& segments = m_tables->segments;
    // Finds the first segment starting beyond rva; the one before it covers rva. A result at begin
    // means that rva lies below every segment or that there are none.
    const auto after = std::upper_bound(segments.begin(), segments.end(), rva,
                                        [](std::uint32_t v, const Segment& s) { return v < s.start; });
    if (after == segments.begin() || std::prev(after)->section == kNone)
        return nullptr;
    return &m_tables->sections[std::prev(after)->section];
}

RvaResult RvaTranslator::translate(std::uint32_t rva) const
{
    const IMAGE_SECTION_HEADER* sec = sectionHolding(rva);
    if (!sec)
        return {RvaStatus::NotInSection, 0};
    // A section that yields no result is reported like an RVA outside all sections. m_size is the
    // buffer's size when the translator was built.
    return translateInSection(*sec, rva, m_size).value_or(RvaResult{RvaStatus::NotInSection, 0});
}

std::optional<std::uint32_t> RvaTranslator::offsetOf(std::uint32_t rva, MessageSink& sink) const
{
    const RvaResult r = translate(rva);
    switch (r.status) {
    case RvaStatus::Ok:
        return r.offset;
    case RvaStatus::NotInSection:
        sink.message(msg::kPhysicalOutOfRange);
        break;
    case RvaStatus::PastEnd:
        // The same status gets a different text in directoryButtonCheck, which words it for
        // exports.
        sink.message(msg::kVirtualOutOfRange);
        break;
    }
    return std::nullopt;
}

void DistinctMessages::message(const std::string& text)
{
    // Tested before the search, so this text never enters m_shown.
    if (text == msg::kUnsupportedSystem) {
        m_out.message(text);
        return;
    }
    if (std::find(m_shown.begin(), m_shown.end(), text) != m_shown.end())
        return;
    m_shown.push_back(text);
    m_out.message(text);
}

} // namespace vellumark
