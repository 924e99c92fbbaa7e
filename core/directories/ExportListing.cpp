#include "core/directories/ExportListing.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/image/DataDirectory.h"
#include "core/text/HexFormat.h"

namespace vellumark {

namespace {

// "%4d": right-aligned in four places, wider when needed.
void appendDecimal4(std::string& out, std::uint64_t value)
{
    const std::string digits = std::to_string(value);
    if (digits.size() < 4)
        out.append(4 - digits.size(), ' ');
    out += digits;
}

} // namespace

ExportListing exportListing(ByteView mem, Platform platform, MessageSink& sink)
{
    ExportListing out;
    if (platform == Platform::Unknown)
        return out;
    const RvaTranslator tr(mem, platform);
    const auto rva = dataDirectoryEntry(mem, platform, kExportDirectory).VirtualAddress;
    const auto at = rva ? tr.offsetOf(*rva, sink) : std::nullopt;
    if (!at)
        return out;
    const std::uint64_t ied = *at;
    out.Characteristics = mem.u32(ied + offsetof(IMAGE_EXPORT_DIRECTORY, Characteristics));
    out.TimeDateStamp = mem.u32(ied + offsetof(IMAGE_EXPORT_DIRECTORY, TimeDateStamp));
    out.MajorVersion = mem.u16(ied + offsetof(IMAGE_EXPORT_DIRECTORY, MajorVersion));
    out.MinorVersion = mem.u16(ied + offsetof(IMAGE_EXPORT_DIRECTORY, MinorVersion));
    out.Name = mem.u32(ied + offsetof(IMAGE_EXPORT_DIRECTORY, Name));
    out.Base = mem.u32(ied + offsetof(IMAGE_EXPORT_DIRECTORY, Base));
    out.NumberOfFunctions = mem.u32(ied + offsetof(IMAGE_EXPORT_DIRECTORY, NumberOfFunctions));
    out.NumberOfNames = mem.u32(ied + offsetof(IMAGE_EXPORT_DIRECTORY, NumberOfNames));
    out.AddressOfFunctions = mem.u32(ied + offsetof(IMAGE_EXPORT_DIRECTORY, AddressOfFunctions));
    out.AddressOfNames = mem.u32(ied + offsetof(IMAGE_EXPORT_DIRECTORY, AddressOfNames));
    out.AddressOfNameOrdinals = mem.u32(ied + offsetof(IMAGE_EXPORT_DIRECTORY, AddressOfNameOrdinals));

    if (out.Name) {
        if (auto nameAt = tr.offsetOf(*out.Name, sink))
            out.dllName = mem.cString(*nameAt, mem.size());
    }

    if (!out.NumberOfFunctions || !out.AddressOfFunctions || !out.Base || *out.NumberOfFunctions == 0)
        return out;
    const auto functions = tr.offsetOf(*out.AddressOfFunctions, sink);
    if (!functions)
        return out;
    // Slots past the buffer's end are never read: the count is cut to what fits.
    const std::uint64_t slotsInBuffer = *functions < mem.size() ? (mem.size() - *functions) / sizeof(DWORD) : 0;
    const std::uint64_t slots = std::min<std::uint64_t>(*out.NumberOfFunctions, slotsInBuffer);

    // The name of each slot, found once, at the first slot listed: an ordinal
    // entry is 16 bits, so only the first 65536 slots can have one. A later
    // name for the same slot wins.
    constexpr std::uint32_t kNoName = 0xFFFFFFFF;
    std::vector<std::uint32_t> nameIndex;
    std::optional<std::uint32_t> namePointers;
    bool namesLooked = false;
    const auto lookUpNames = [&] {
        namesLooked = true;
        if (out.AddressOfNames.value_or(0) == 0 || out.AddressOfNameOrdinals.value_or(0) == 0 || !out.NumberOfNames)
            return;
        namePointers = tr.offsetOf(*out.AddressOfNames, sink);
        const auto ordinals = tr.offsetOf(*out.AddressOfNameOrdinals, sink);
        if (!namePointers || !ordinals)
            return;
        nameIndex.assign(static_cast<std::size_t>(std::min<std::uint64_t>(slots, 0x10000)), kNoName);
        for (std::uint32_t j = 0; j < *out.NumberOfNames; ++j) {
            const auto ordinal = mem.u16(*ordinals + std::uint64_t{2} * j);
            if (!ordinal)
                break;
            if (*ordinal < nameIndex.size())
                nameIndex[*ordinal] = j;
        }
    };

    // Room for the usual line up front: growing the text by doubling would
    // copy it again and again into fresh pages. Capped, as a damaged count
    // can promise far more slots than there are lines.
    constexpr std::uint64_t kUsualLine = 27 + 24;
    const auto expected = static_cast<std::size_t>(std::min<std::uint64_t>(slots, 1u << 20));
    out.functions.reserve(expected * kUsualLine, expected);
    std::string line;
    for (std::uint64_t i = 0; i < slots; ++i) {
        const auto api = mem.u32(*functions + 4 * i);
        if (!api)
            break;
        if (*api == 0)
            continue;
        if (!namesLooked)
            lookUpNames();
        line.clear();
        appendHex(line, *api, 8);
        line += "        ";
        appendDecimal4(line, std::uint64_t{*out.Base} + i);
        line += "       ";
        if (i < nameIndex.size() && nameIndex[i] != kNoName) {
            const auto pointer = mem.u32(*namePointers + std::uint64_t{4} * nameIndex[i]);
            // Our choice: a name that cannot be located is shown empty.
            if (auto nameAt = pointer ? tr.offsetOf(*pointer, sink) : std::nullopt)
                line += mem.cStringView(*nameAt, mem.size());
        } else {
            line += " -";
        }
        out.functions.add(line);
    }
    return out;
}

std::optional<RowStructure> exportRowStructure(const LoaderImage& image, std::size_t row)
{
    const auto directory = image.directory(kExportDirectory).VirtualAddress;
    if (!directory || *directory == 0)
        return std::nullopt;
    const ByteView ied = image.viewAt(*directory);
    const auto count = ied.u32(offsetof(IMAGE_EXPORT_DIRECTORY, NumberOfFunctions));
    const auto functions = ied.u32(offsetof(IMAGE_EXPORT_DIRECTORY, AddressOfFunctions));
    if (!count || !functions || *functions == 0)
        return std::nullopt;
    const ByteView eat = image.viewAt(*functions);
    const std::uint64_t slots = std::min<std::uint64_t>(*count, eat.size() / 4);
    std::size_t line = 0;
    for (std::uint64_t i = 0; i < slots; ++i) {
        if (*eat.u32(4 * i) == 0)
            continue;
        if (line++ == row) {
            // modulo 2^32, as an RVA
            return structureAtRva(image, "AddressOfFunctions[" + std::to_string(i) + "]",
                                  static_cast<std::uint32_t>(*functions + 4 * i), 4);
        }
    }
    return std::nullopt;
}

} // namespace vellumark
