/*
 * Walks the export directory once and yields it either as a light view of slots and RVAs or as a
 * table that owns its strings. viewExportTable does the walk: it cuts the address, name and
 * ordinal tables to the bytes present, pairs names with ordinals, then turns non-zero addresses
 * into slots. readExportTable regroups that result, gathering names under their slots and copying
 * texts through exportText. The view's dllName points into the image's bytes, so those must
 * outlive it.
 */
#include "core/directories/ExportTable.h"

#include <algorithm>

#include "core/image/DataDirectory.h"
#include "core/text/HexFormat.h"

namespace vellumark {

namespace {

constexpr std::uint64_t kNameLimit = 4096;

// Nothing means the text has no bytes in the file, while an empty string there is still a value;
// viewExportTable needs the difference to report a missing dllName.
std::optional<std::string_view> nameAt(const LoaderImage& image, std::uint32_t rva)
{
    const ByteView v = image.viewAt(rva);
    if (v.size() == 0)
        return std::nullopt;
    return v.cStringView(0, kNameLimit);
}

} // namespace

std::string_view exportText(const LoaderImage& image, std::uint32_t rva)
{
    return nameAt(image, rva).value_or(std::string_view());
}

ExportTableView viewExportTable(const LoaderImage& image)
{
    ExportTableView out;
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
    // Each address takes 4 bytes: with 10 declared and 22 bytes present, 22 / 4 leaves 5 slots.
    // The later reads of functions rely on this bound.
    const std::uint64_t slots = std::min<std::uint64_t>(d.NumberOfFunctions, functions.size() / 4);
    if (d.NumberOfFunctions && slots < d.NumberOfFunctions)
        out.problems.push_back("AddressOfFunctions: " + std::to_string(slots) + " of " +
                               std::to_string(d.NumberOfFunctions) + " entries are in the file");

    const ByteView names = d.NumberOfNames ? image.viewAt(d.AddressOfNames) : ByteView();
    const ByteView ordinals = d.NumberOfNames ? image.viewAt(d.AddressOfNameOrdinals) : ByteView();
    // A name needs both its RVA and its ordinal, so the shorter table decides: 8 declared, 24 name
    // bytes and 10 ordinal bytes give min(8, 6, 5) = 5. The unchecked dereferences in the loop
    // depend on it.
    const std::uint64_t named =
        std::min<std::uint64_t>({d.NumberOfNames, names.size() / 4, ordinals.size() / 2});
    if (d.NumberOfNames && named < d.NumberOfNames)
        out.problems.push_back("AddressOfNames/AddressOfNameOrdinals: " + std::to_string(named) + " of " +
                               std::to_string(d.NumberOfNames) + " entries are in the file");
    out.names.reserve(static_cast<std::size_t>(named));
    std::uint64_t lostNames = 0, strayOrdinals = 0;
    for (std::uint64_t k = 0; k < named; ++k) {
        // The stored value is an index into the address table, without Base added.
        const std::uint16_t index = *ordinals.u16(2 * k);
        if (index >= slots) {
            ++strayOrdinals;
            continue;
        }
        const std::uint32_t rva = *names.u32(4 * k);
        if (image.viewAt(rva).size() != 0)
            out.names.push_back({index, rva});
        else
            ++lostNames;
    }
    if (lostNames)
        out.problems.push_back(std::to_string(lostNames) + " names are not in the file");
    if (strayOrdinals)
        out.problems.push_back(std::to_string(strayOrdinals) + " name ordinals point past the address table");

    out.functions.reserve(static_cast<std::size_t>(slots));
    for (std::uint64_t i = 0; i < slots; ++i) {
        const std::uint32_t rva = *functions.u32(4 * i);
        // An empty slot still uses up its ordinal, because the ordinal comes from i and not from
        // the count of functions kept.
        if (rva == 0)
            continue;
        ExportSlotView& f = out.functions.emplace_back();
        f.slot = static_cast<std::uint32_t>(i);
        // Base + index wraps modulo 2^32, as the loader's ordinal arithmetic does.
        f.ordinal = static_cast<std::uint32_t>(d.Base + static_cast<std::uint32_t>(i));
        f.rva = rva;
        // Inside the directory's range modulo 2^32: a forwarder text.
        if (static_cast<std::uint32_t>(rva - dirRva) < dirSize) {
            f.forwards = image.viewAt(rva).size() != 0;
            if (!f.forwards)
                out.problems.push_back("forwarder of ordinal " + std::to_string(f.ordinal) + " is not in the file");
        }
    }
    return out;
}

ExportTable readExportTable(const LoaderImage& image)
{
    ExportTableView v = viewExportTable(image);
    ExportTable out;
    out.named = v.named;
    out.directory = v.directory;
    if (v.dllName)
        out.dllName = std::string(*v.dllName);
    out.problems = std::move(v.problems);
    // Slots ascend, so the last one bounds them all: functions in slots 0, 2 and 5 need 6 lists.
    // Names for empty slots beyond it are dropped below.
    const std::size_t slots = v.functions.empty() ? 0 : v.functions.back().slot + std::size_t{1};
    std::vector<std::vector<std::string>> namesOf(slots);
    for (const ExportNameView& n : v.names)
        if (n.slot < slots)
            namesOf[n.slot].emplace_back(exportText(image, n.rva));
    out.functions.reserve(v.functions.size());
    for (const ExportSlotView& s : v.functions) {
        ExportedFunction& f = out.functions.emplace_back();
        f.ordinal = s.ordinal;
        f.rva = s.rva;
        f.names = std::move(namesOf[s.slot]);
        if (s.forwards)
            f.forwarder = std::string(exportText(image, s.rva));
    }
    return out;
}

} // namespace vellumark
