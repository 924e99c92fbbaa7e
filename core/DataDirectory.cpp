#include "core/DataDirectory.h"

#include <algorithm>
#include <cstddef>

#include "core/Messages.h"

namespace vellumark {

DirectoryEntry dataDirectoryEntry(ByteView mem, Platform platform, int index)
{
    auto nt = ntHeadersOffset(mem);
    if (!nt || platform == Platform::Unknown || index < 0 || index >= IMAGE_NUMBEROF_DIRECTORY_ENTRIES)
        return {};
    const std::uint64_t at = *nt + kOptionalHeaderAt
                             + (platform == Platform::X86 ? kDataDirectory32At : kDataDirectory64At)
                             + sizeof(IMAGE_DATA_DIRECTORY) * static_cast<std::uint64_t>(index);
    return {mem.u32(at + offsetof(IMAGE_DATA_DIRECTORY, VirtualAddress)),
            mem.u32(at + offsetof(IMAGE_DATA_DIRECTORY, Size))};
}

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
    const DirectoryEntry e = dataDirectoryEntry(mem, platform, index);
    if (!e.VirtualAddress || !e.Size)
        return msg::kErr;
    switch (index) {
    case kExportDirectory:
        if (*e.VirtualAddress == 0)
            return msg::kNoExports;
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
    auto table = sectionTableOf(mem, platform);
    auto nt = ntHeadersOffset(mem);
    if (!table || !nt)
        return;
    auto count = mem.u16(*nt + kFileHeaderAt + offsetof(IMAGE_FILE_HEADER, NumberOfSections));
    if (!count)
        return;
    m_sections.reserve(sectionsInside(mem, *table, *count));
    forEachSection(mem, *table, *count, [&](const IMAGE_SECTION_HEADER& sec) {
        m_sections.push_back({sec.VirtualAddress, sec.Misc.VirtualSize, sec.PointerToRawData});
        return false;
    });
}

RvaResult RvaTranslator::translate(std::uint32_t rva) const
{
    for (const Range& s : m_sections) {
        // Modulo 2^32, as the loader's own arithmetic.
        const std::uint32_t end = s.virtualAddress + s.virtualSize;
        if (!(s.virtualAddress <= rva && rva < end))
            continue;
        const std::uint32_t candidate = rva - s.virtualAddress + s.pointerToRawData;
        // A candidate equal to the buffer size still passes: the check covers the first byte only.
        if (candidate > m_size)
            return {RvaStatus::PastEnd, 0};
        return {RvaStatus::Ok, candidate};
    }
    return {RvaStatus::NotInSection, 0};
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
        sink.message(msg::kVirtualOutOfRange);
        break;
    }
    return std::nullopt;
}

void DistinctMessages::message(const std::string& text)
{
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
