/*
 * Translates between RVAs, VAs and file offsets for one image. The constructor reads the header
 * fields once; offsetOf and viewAt then both go through regionOf, so an offset and its byte view
 * agree. rvaOfOffset searches the sections and confirms a hit by translating it back with
 * offsetOf.
 */
#include "core/image/LoaderRva.h"

#include "core/text/HexFormat.h"

namespace vellumark {

std::string notInFile(const char* field, std::uint64_t value, int digits)
{
    return std::string(field) + " " + formatHex(value, digits) + " " + kNotInFileText;
}

LoaderImage::LoaderImage(ByteView mem, Platform platform)
    : m_mem(mem), m_platform(platform), m_sections(mem, platform)
{
    // Machine sits ahead of the optional header, so it is read even when the layout is Unknown;
    // the other two fields then stay empty.
    m_machine = fieldOf(GetFILEHeader(mem), &IMAGE_FILE_HEADER::Machine);
    if (platform == Platform::X86) {
        const auto op = GetOPTIONALHeader(mem);
        if (const auto base = fieldOf(op, &IMAGE_OPTIONAL_HEADER32::ImageBase))
            m_imageBase = *base;
        m_sizeOfHeaders = fieldOf(op, &IMAGE_OPTIONAL_HEADER32::SizeOfHeaders);
    } else if (platform == Platform::X64) {
        const auto op = GetOPTIONALHeader64(mem);
        m_imageBase = fieldOf(op, &IMAGE_OPTIONAL_HEADER64::ImageBase);
        m_sizeOfHeaders = fieldOf(op, &IMAGE_OPTIONAL_HEADER64::SizeOfHeaders);
    }
}

namespace {
// The file range [begin, end) that holds rva's byte, with rva's own offset.
struct Region {
    std::uint64_t offset;
    std::uint64_t end;
};
} // namespace

static std::optional<Region> regionOf(ByteView mem, std::optional<std::uint32_t> sizeOfHeaders,
                                      const IMAGE_SECTION_HEADER* sec, std::uint32_t rva)
{
    std::optional<Region> r;
    // The header region is tested before the section, so an RVA below SizeOfHeaders keeps its own
    // number even if a section also claims it.
    if (sizeOfHeaders && rva < *sizeOfHeaders) {
        r = Region{rva, *sizeOfHeaders};
    } else if (sec) {
        // Bounds arithmetic in 64 bits: the containment test above already
        // placed rva inside the section's virtual range.
        const std::uint64_t into = static_cast<std::uint32_t>(rva - sec->VirtualAddress);
        // With VirtualAddress 0x2000, SizeOfRawData 0x200 and PointerToRawData 0x600, RVA 0x2010
        // gives offset 0x610 and end 0x800; RVA 0x2300 lies 0x300 in and has no file bytes.
        if (into < sec->SizeOfRawData)
            r = Region{std::uint64_t{sec->PointerToRawData} + into,
                       std::uint64_t{sec->PointerToRawData} + sec->SizeOfRawData};
    }
    if (!r || r->offset >= mem.size())
        return std::nullopt;
    // The first byte is known to be inside the buffer here, so cutting the end still leaves at
    // least one byte.
    if (r->end > mem.size())
        r->end = mem.size();
    return r;
}

std::optional<std::uint64_t> LoaderImage::offsetOf(std::uint32_t rva) const
{
    const auto r = regionOf(m_mem, m_sizeOfHeaders, m_sections.sectionHolding(rva), rva);
    return r ? std::optional<std::uint64_t>(r->offset) : std::nullopt;
}

std::optional<std::uint32_t> LoaderImage::rvaOfOffset(std::uint64_t offset) const
{
    if (offset >= m_mem.size())
        return std::nullopt;
    if (m_sizeOfHeaders && offset < *m_sizeOfHeaders)
        return static_cast<std::uint32_t>(offset);
    for (const IMAGE_SECTION_HEADER& sec : sections()) {
        // Bounds arithmetic in 64 bits: raw data and RVA may both run past 4 GiB.
        if (offset < sec.PointerToRawData || offset - sec.PointerToRawData >= sec.SizeOfRawData)
            continue;
        const std::uint64_t rva = std::uint64_t{sec.VirtualAddress} + (offset - sec.PointerToRawData);
        // An RVA has 32 bits; casting a larger sum would wrap it onto an unrelated address.
        if (rva > 0xFFFFFFFFu)
            continue;
        // Fails when offsetOf sends the RVA elsewhere or nowhere, for example when raw data runs
        // past the virtual range; a later section may still map the offset.
        if (offsetOf(static_cast<std::uint32_t>(rva)) == offset)
            return static_cast<std::uint32_t>(rva);
    }
    return std::nullopt;
}

std::optional<std::uint32_t> LoaderImage::rvaOfVa(std::uint64_t va) const
{
    // Bounds arithmetic in 64 bits.
    if (!m_imageBase || va < *m_imageBase || va - *m_imageBase > 0xFFFFFFFFu)
        return std::nullopt;
    return static_cast<std::uint32_t>(va - *m_imageBase);
}

ByteView LoaderImage::viewAt(std::uint32_t rva) const
{
    const auto r = regionOf(m_mem, m_sizeOfHeaders, m_sections.sectionHolding(rva), rva);
    if (!r)
        return {};
    return m_mem.subview(r->offset, r->end - r->offset).value_or(ByteView());
}

std::optional<std::string> LoaderImage::sectionNameOf(std::uint32_t rva) const
{
    const IMAGE_SECTION_HEADER* sec = m_sections.sectionHolding(rva);
    if (!sec)
        return std::nullopt;
    return sectionNameBytes(*sec);
}

} // namespace vellumark
