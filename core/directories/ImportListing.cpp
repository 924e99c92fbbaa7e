#include "core/directories/ImportListing.h"

#include <cstddef>

#include "core/image/DataDirectory.h"
#include "core/text/HexFormat.h"
#include "core/directories/ThunkData.h"

namespace vellumark {

namespace {

constexpr std::uint64_t kDescriptorSize = sizeof(IMAGE_IMPORT_DESCRIPTOR);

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
    // The hints and names come from the lookup table; without one, from the IAT itself.
    const auto lookup = tr.offsetOf(d.OriginalFirstThunk != 0 ? d.OriginalFirstThunk : d.FirstThunk, sink);
    const auto iat = tr.offsetOf(d.FirstThunk, sink);
    // Our choice: a lookup table or IAT that cannot be located, or whose first
    // entry lies outside the buffer, gives an empty list.
    if (!lookup || !iat)
        return out;
    const auto firstLookup = readThunk(mem, *lookup, plus);
    if (!firstLookup)
        return out;
    // A bound IAT already holds addresses: it then differs from the lookup table.
    const bool fourColumns = readThunk(mem, *iat, plus) != firstLookup;
    TextLines& lines = out.lines;
    lines.add(fourColumns ? kImportHeader4 : kImportHeader3);

    std::uint64_t lookupAt = *lookup;
    std::uint64_t iatAt = *iat;
    std::uint32_t slotRva = d.FirstThunk;
    std::string line;
    for (;;) {
        const auto entry = readThunk(mem, lookupAt, plus);
        if (!entry || *entry == 0)
            break;
        line.clear();
        const ThunkTarget target = decodeThunk(*entry, plus);
        if (target.byOrdinal) {
            appendOrdinalLine(line, slotRva, target.ordinal);
        } else {
            const auto byName = tr.offsetOf(target.hintNameRva, sink);
            const auto hintName = byName ? readHintName(mem, *byName) : std::nullopt;
            // Our choice: a hint/name entry that cannot be located ends the list.
            if (!hintName)
                break;
            std::optional<std::uint64_t> real;
            if (fourColumns) {
                real = readThunk(mem, iatAt, plus);
                if (!real)
                    break;
            }
            appendNameLine(line, slotRva, hintName->Hint, hintName->Name, real);
        }
        lines.add(line);
        lookupAt += entrySize;
        iatAt += entrySize;
        slotRva += static_cast<std::uint32_t>(entrySize); // modulo 2^32, as an RVA
    }
    return out;
}

std::optional<RowStructure> importRowStructure(const LoaderImage& image, std::uint64_t index, std::size_t row)
{
    const auto directory = image.directory(kImportDirectory).VirtualAddress;
    if (!directory || *directory == 0 || image.platform() == Platform::Unknown)
        return std::nullopt;
    // modulo 2^32, as an RVA
    const auto rva = static_cast<std::uint32_t>(*directory + index * kDescriptorSize);
    RowStructure descriptor = structureAtRva(image, "IMAGE_IMPORT_DESCRIPTOR", rva, kDescriptorSize);
    if (row == 0)
        return descriptor;
    if (!descriptor.inFile)
        return std::nullopt;
    const auto firstThunk = image.mem().u32(*descriptor.offset + offsetof(IMAGE_IMPORT_DESCRIPTOR, FirstThunk));
    const bool plus = image.platform() == Platform::X64;
    const std::uint64_t entrySize = plus ? 8 : 4;
    // Our choice: a function's line stands for the slot its RVA column names,
    // not for its lookup entry, so that the bytes shown sit at the RVA shown.
    // modulo 2^32, as an RVA
    const auto slot = static_cast<std::uint32_t>(*firstThunk + (row - 1) * entrySize);
    return structureAtRva(image, plus ? "IMAGE_THUNK_DATA64" : "IMAGE_THUNK_DATA32", slot, entrySize);
}

} // namespace vellumark
