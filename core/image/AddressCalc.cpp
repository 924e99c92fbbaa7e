#include "core/image/AddressCalc.h"

#include <cstring>

namespace vellumark {

namespace {

constexpr std::uint64_t kShownBytes = 16;

struct Layout {
    Platform platform;
    std::uint64_t imageBase;
    TImageSectionHeaderArray table;
    std::uint32_t count; // NumberOfSections
};

std::optional<Layout> layoutOf(ByteView mem)
{
    const Platform platform = platformOf(mem);
    std::optional<std::uint64_t> imageBase;
    if (platform == Platform::X86)
        imageBase = fieldOf(GetOPTIONALHeader(mem), &IMAGE_OPTIONAL_HEADER32::ImageBase);
    else if (platform == Platform::X64)
        imageBase = fieldOf(GetOPTIONALHeader64(mem), &IMAGE_OPTIONAL_HEADER64::ImageBase);
    const auto count = fieldOf(GetFILEHeader(mem), &IMAGE_FILE_HEADER::NumberOfSections);
    auto table = sectionTableOf(mem, platform);
    if (!imageBase || !count || !table)
        return std::nullopt;
    return Layout{platform, *imageBase, *table, *count};
}

// Sections lacking raw data or a virtual extent are never found, in any direction.
bool eligible(const IMAGE_SECTION_HEADER& s)
{
    return s.SizeOfRawData != 0 && s.PointerToRawData != 0 && s.Misc.VirtualSize != 0 && s.VirtualAddress != 0;
}

enum class Extent { Virtual, File };

// The first eligible section in table order whose extent holds address.
std::optional<IMAGE_SECTION_HEADER> findSection(ByteView mem, const Layout& layout, std::uint64_t address,
                                                Extent extent)
{
    std::optional<IMAGE_SECTION_HEADER> found;
    forEachSection(mem, layout.table, layout.count, [&](const IMAGE_SECTION_HEADER& sec) {
        if (!eligible(sec))
            return false;
        // Our choice: a section's file extent is PointerToRawData .. PointerToRawData +
        // SizeOfRawData (the PE/COFF definition), not VirtualSize, so an offset in the
        // padding behind VirtualSize is still found.
        const std::uint32_t start = extent == Extent::Virtual ? sec.VirtualAddress : sec.PointerToRawData;
        const std::uint32_t length = extent == Extent::Virtual ? sec.Misc.VirtualSize : sec.SizeOfRawData;
        // The end is taken modulo 2^32 on purpose: a section whose end wraps past
        // 2^32 holds no address at all. The address itself may be 64 bits wide
        // (a VA minus ImageBase), so 2^32 and above is in no section.
        const std::uint32_t end = start + length;
        if (!(start <= address && address < end))
            return false;
        found = sec;
        return true;
    });
    return found;
}

CalcResult resultFor(ByteView mem, const Layout& layout, const IMAGE_SECTION_HEADER& sec, std::uint32_t rva,
                     std::uint32_t offset)
{
    CalcResult r;
    r.platform = layout.platform;
    // A PE32 VA is 32 bits wide: the sum wraps.
    r.va = layout.platform == Platform::X86 ? static_cast<std::uint32_t>(layout.imageBase) + rva
                                            : layout.imageBase + rva;
    r.rva = rva;
    r.offset = offset;
    r.sectionName = sectionNameBytes(sec);
    // Our choice: only the bytes that exist in the file (up to 16 from the offset;
    // none when the offset is at or after the end).
    r.bytes = mem.bytes(offset, kShownBytes);
    return r;
}

} // namespace

std::optional<CalcResult> calcFromVa(ByteView mem, std::uint64_t va)
{
    auto layout = layoutOf(mem);
    if (!layout)
        return std::nullopt;
    // 64-bit difference: a VA below ImageBase wraps far above 2^32 and is in no section.
    const std::uint64_t rva = va - layout->imageBase;
    auto sec = findSection(mem, *layout, rva, Extent::Virtual);
    if (!sec)
        return std::nullopt;
    const auto rva32 = static_cast<std::uint32_t>(rva); // found, so below 2^32
    return resultFor(mem, *layout, *sec, rva32, rva32 - sec->VirtualAddress + sec->PointerToRawData);
}

std::optional<CalcResult> calcFromRva(ByteView mem, std::uint32_t rva)
{
    auto layout = layoutOf(mem);
    if (!layout)
        return std::nullopt;
    auto sec = findSection(mem, *layout, rva, Extent::Virtual);
    if (!sec)
        return std::nullopt;
    // No size check: an RVA beyond the raw data yields an offset past it, shown as computed.
    return resultFor(mem, *layout, *sec, rva, rva - sec->VirtualAddress + sec->PointerToRawData);
}

std::optional<CalcResult> calcFromOffset(ByteView mem, std::uint32_t offset)
{
    auto layout = layoutOf(mem);
    if (!layout)
        return std::nullopt;
    auto sec = findSection(mem, *layout, offset, Extent::File);
    if (!sec)
        return std::nullopt;
    return resultFor(mem, *layout, *sec, offset - sec->PointerToRawData + sec->VirtualAddress, offset);
}

} // namespace vellumark
