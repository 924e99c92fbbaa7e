/*
 * Reads data directory entries from either optional header layout, decides whether a directory's
 * view may open, and turns RVAs into file offsets. The translator copies the section headers when
 * it is built, so later translations work from that copy and the stored image size. Its failures
 * come back as a status, which offsetOf turns into a message for the sink; wrapping that sink in
 * DistinctMessages keeps a long walk from repeating the same text.
 */
#include "core/DataDirectory.h"

#include <algorithm>
#include <cstddef>

#include "core/Messages.h"

namespace vellumark {

DataDirectoryEntry dataDirectoryEntry(ByteView mem, Platform platform, int index)
{
    if (platform == Platform::X86)
        return dataDirectoryOf(GetOPTIONALHeader(mem), index);
    if (platform == Platform::X64)
        return dataDirectoryOf(GetOPTIONALHeader64(mem), index);
    // An unknown layout gives an entry with neither field set, so callers test both before
    // dereferencing.
    return {};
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
    const DataDirectoryEntry e = dataDirectoryEntry(mem, platform, index);
    // A field that could not be read stops here, unlike one that reads as zero; the cases below
    // may therefore dereference both.
    if (!e.VirtualAddress || !e.Size)
        return msg::kErr;
    switch (index) {
    case kExportDirectory:
        if (*e.VirtualAddress == 0)
            return msg::kNoExports;
        // Only the export directory is translated before its view opens; the other cases test for
        // zero alone.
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
        // This VirtualAddress is a file offset, so it must not go through the translator.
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
    const auto table = sectionTableOf(mem, platform);
    const auto count = fieldOf(GetFILEHeader(mem), &IMAGE_FILE_HEADER::NumberOfSections);
    // With no sections copied, every later translation ends as NotInSection.
    if (!table || !count)
        return;
    m_sections.reserve(sectionsInside(mem, *table, *count));
    forEachSection(mem, *table, *count, [&](const IMAGE_SECTION_HEADER& sec) {
        m_sections.push_back(sec);
        return false;
    });
}

RvaResult RvaTranslator::translate(std::uint32_t rva) const
{
    for (const IMAGE_SECTION_HEADER& sec : m_sections) {
        // The first section in table order to give a result decides, and PastEnd counts as one, so
        // a later overlapping section is not tried.
        if (auto r = translateInSection(sec, rva, m_size))
            return *r;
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
    // This text is passed on each time and never recorded; any other goes through once per
    // DistinctMessages object.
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
