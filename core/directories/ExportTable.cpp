#include "core/directories/ExportTable.h"

#include <algorithm>

#include "core/image/DataDirectory.h"
#include "core/text/HexFormat.h"

namespace vellumark {

namespace {

constexpr std::uint64_t kNameLimit = 4096;

std::optional<std::string> nameAt(const LoaderImage& image, std::uint32_t rva)
{
    const ByteView v = image.viewAt(rva);
    if (v.size() == 0)
        return std::nullopt;
    return v.cString(0, kNameLimit);
}

} // namespace

ExportTable readExportTable(const LoaderImage& image)
{
    ExportTable out;
    if (image.platform() == Platform::Unknown)
        return out;
    const DataDirectoryEntry entry = image.directory(kExportDirectory);
    if (!entry.VirtualAddress || *entry.VirtualAddress == 0)
        return out;
    out.named = true;
    const std::uint32_t dirRva = *entry.VirtualAddress;
    const std::uint32_t dirSize = entry.Size.value_or(0);
    out.directory = image.viewAt(dirRva).read<IMAGE_EXPORT_DIRECTORY>(0);
    if (!out.directory) {
        out.problems.push_back("export directory at RVA " + formatHex(dirRva, 8) + " is not in the file");
        return out;
    }
    const IMAGE_EXPORT_DIRECTORY& d = *out.directory;
    out.dllName = nameAt(image, d.Name);
    if (!out.dllName)
        out.problems.push_back("Name " + formatHex(d.Name, 8) + " is not in the file");

    const ByteView functions = d.NumberOfFunctions ? image.viewAt(d.AddressOfFunctions) : ByteView();
    const std::uint64_t slots = std::min<std::uint64_t>(d.NumberOfFunctions, functions.size() / 4);
    if (d.NumberOfFunctions && slots < d.NumberOfFunctions)
        out.problems.push_back("AddressOfFunctions: " + std::to_string(slots) + " of " +
                               std::to_string(d.NumberOfFunctions) + " entries are in the file");

    // The names first, so that each slot can carry its own.
    std::vector<std::vector<std::string>> namesOf(static_cast<std::size_t>(slots));
    const ByteView names = d.NumberOfNames ? image.viewAt(d.AddressOfNames) : ByteView();
    const ByteView ordinals = d.NumberOfNames ? image.viewAt(d.AddressOfNameOrdinals) : ByteView();
    const std::uint64_t named =
        std::min<std::uint64_t>({d.NumberOfNames, names.size() / 4, ordinals.size() / 2});
    if (d.NumberOfNames && named < d.NumberOfNames)
        out.problems.push_back("AddressOfNames/AddressOfNameOrdinals: " + std::to_string(named) + " of " +
                               std::to_string(d.NumberOfNames) + " entries are in the file");
    std::uint64_t lostNames = 0, strayOrdinals = 0;
    for (std::uint64_t k = 0; k < named; ++k) {
        const std::uint16_t index = *ordinals.u16(2 * k);
        if (index >= slots) {
            ++strayOrdinals;
            continue;
        }
        if (auto name = nameAt(image, *names.u32(4 * k)))
            namesOf[index].push_back(std::move(*name));
        else
            ++lostNames;
    }
    if (lostNames)
        out.problems.push_back(std::to_string(lostNames) + " names are not in the file");
    if (strayOrdinals)
        out.problems.push_back(std::to_string(strayOrdinals) + " name ordinals point past the address table");

    for (std::uint64_t i = 0; i < slots; ++i) {
        const std::uint32_t rva = *functions.u32(4 * i);
        if (rva == 0)
            continue;
        ExportedFunction f;
        // Base + index wraps modulo 2^32, as the loader's ordinal arithmetic does.
        f.ordinal = static_cast<std::uint32_t>(d.Base + static_cast<std::uint32_t>(i));
        f.rva = rva;
        f.names = std::move(namesOf[static_cast<std::size_t>(i)]);
        // Inside the directory's range modulo 2^32: a forwarder text.
        if (static_cast<std::uint32_t>(rva - dirRva) < dirSize) {
            f.forwarder = nameAt(image, rva);
            if (!f.forwarder)
                out.problems.push_back("forwarder of ordinal " + std::to_string(f.ordinal) + " is not in the file");
        }
        out.functions.push_back(std::move(f));
    }
    return out;
}

} // namespace vellumark
