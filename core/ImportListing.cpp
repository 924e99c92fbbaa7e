#include "core/ImportListing.h"

#include <cstddef>

#include "core/DataDirectory.h"
#include "core/HexFormat.h"

namespace vellumark {

namespace {

constexpr std::uint64_t kDescriptorSize = sizeof(IMAGE_IMPORT_DESCRIPTOR);
constexpr std::uint64_t kOrdinalFlag32 = 0x80000000ULL;
constexpr std::uint64_t kOrdinalFlag64 = 0x8000000000000000ULL;

// The descriptor array's file offset; nothing after the translation's message.
std::optional<std::uint64_t> descriptorArray(ByteView mem, Platform platform, const RvaTranslator& tr,
                                             MessageSink& sink)
{
    const auto rva = dataDirectoryEntry(mem, platform, kImportDirectory).VirtualAddress;
    if (!rva)
        return std::nullopt;
    return tr.offsetOf(*rva, sink);
}

std::optional<ImportDescriptorFields> descriptorAt(ByteView mem, std::uint64_t offset)
{
    auto d = mem.read<IMAGE_IMPORT_DESCRIPTOR>(offset);
    if (!d)
        return std::nullopt;
    return ImportDescriptorFields{d->u.OriginalFirstThunk, d->TimeDateStamp, d->ForwarderChain, d->Name,
                                  d->FirstThunk};
}

// A name runs to its zero or to the buffer's end.
std::string nameAt(ByteView mem, std::uint64_t offset)
{
    return mem.cString(offset, mem.size());
}

// A lookup or IAT entry: 32 bits for PE32, 64 for PE32+.
std::optional<std::uint64_t> thunkAt(ByteView mem, std::uint64_t offset, bool plus)
{
    if (plus)
        return mem.u64(offset);
    auto v = mem.u32(offset);
    if (!v)
        return std::nullopt;
    return *v;
}

} // namespace

std::vector<std::string> importModuleNames(ByteView mem, Platform platform, MessageSink& sink)
{
    std::vector<std::string> names;
    const RvaTranslator tr(mem, platform);
    const auto array = descriptorArray(mem, platform, tr, sink);
    if (!array)
        return names;
    for (std::uint64_t at = *array;; at += kDescriptorSize) {
        const auto d = descriptorAt(mem, at);
        // The first descriptor is listed whatever its Name; a later zero Name ends the array.
        if (!d || (at != *array && d->Name == 0))
            break;
        const auto nameOffset = tr.offsetOf(d->Name, sink);
        names.push_back(nameOffset ? nameAt(mem, *nameOffset) : std::string());
    }
    return names;
}

ImportFunctions importFunctions(ByteView mem, Platform platform, std::uint64_t index, MessageSink& sink)
{
    ImportFunctions out;
    if (platform == Platform::Unknown)
        return out;
    const RvaTranslator tr(mem, platform);
    const auto array = descriptorArray(mem, platform, tr, sink);
    if (!array)
        return out;
    out.descriptor = descriptorAt(mem, *array + index * kDescriptorSize);
    if (!out.descriptor || out.descriptor->FirstThunk == 0)
        return out;
    const ImportDescriptorFields& d = *out.descriptor;

    const bool plus = platform == Platform::X64;
    const std::uint64_t entrySize = plus ? 8 : 4;
    const std::uint64_t ordinalFlag = plus ? kOrdinalFlag64 : kOrdinalFlag32;
    // The hints and names come from the lookup table; without one, from the IAT itself.
    const auto lookup = tr.offsetOf(d.OriginalFirstThunk != 0 ? d.OriginalFirstThunk : d.FirstThunk, sink);
    const auto iat = tr.offsetOf(d.FirstThunk, sink);
    // Our choice: a lookup table or IAT that cannot be located, or whose first
    // entry lies outside the buffer, gives an empty list.
    if (!lookup || !iat)
        return out;
    const auto firstLookup = thunkAt(mem, *lookup, plus);
    if (!firstLookup)
        return out;
    // A bound IAT already holds addresses: it then differs from the lookup table.
    const bool fourColumns = thunkAt(mem, *iat, plus) != firstLookup;
    TextLines& lines = out.lines;
    if (fourColumns)
        lines.add(" RVA " "    " "   RealAddr " "    " " Hint  " "    " " Function  ");
    else
        lines.add(" RVA " "    " "     Hint  " "    " " Function  ");

    std::uint64_t lookupAt = *lookup;
    std::uint64_t iatAt = *iat;
    std::uint32_t slotRva = d.FirstThunk;
    std::string line;
    for (;;) {
        const auto entry = thunkAt(mem, lookupAt, plus);
        if (!entry || *entry == 0)
            break;
        line = formatHex(slotRva, 8);
        if (*entry & ordinalFlag) {
            // "%8.8X        -       @%d"
            line += "        -       @";
            line += std::to_string(*entry & 0xFFFF);
        } else {
            // PE32+ names lie at the low 32 bits.
            const auto byName = tr.offsetOf(static_cast<std::uint32_t>(*entry), sink);
            const auto hint = byName ? mem.u16(*byName) : std::nullopt;
            // Our choice: a hint/name entry that cannot be located ends the list.
            if (!hint)
                break;
            if (fourColumns) {
                const auto real = thunkAt(mem, iatAt, plus);
                if (!real)
                    break;
                // "%8.8X    %8.8X      %4.4X      %s": the IAT slot's value, as many digits as it needs.
                line += "    ";
                line += formatHex(*real, 8);
            }
            // "%8.8X      %4.4X      %s"
            line += "      ";
            line += formatHex(*hint, 4);
            line += "      ";
            line += nameAt(mem, *byName + sizeof(WORD));
        }
        lines.add(line);
        lookupAt += entrySize;
        iatAt += entrySize;
        slotRva += static_cast<std::uint32_t>(entrySize); // modulo 2^32, as an RVA
    }
    return out;
}

} // namespace vellumark
