/*
 * Reads the import directory into owned data, one module per descriptor and one function per
 * lookup entry. readImportTable runs two nested walks: the outer steps through the descriptors,
 * the inner through that module's lookup table, decoding entries as an ordinal or as a hint and
 * name. Both stop at a zero terminator or at the end of their region's bytes, and the modules and
 * functions gathered before a stop are kept.
 */
#include "core/directories/ImportTable.h"

#include "core/directories/ThunkData.h"
#include "core/image/DataDirectory.h"
#include "core/text/HexFormat.h"

namespace vellumark {

namespace {

constexpr std::uint64_t kDescriptorSize = sizeof(IMAGE_IMPORT_DESCRIPTOR);

std::optional<std::string> nameAt(const LoaderImage& image, std::uint32_t rva)
{
    const ByteView v = image.viewAt(rva);
    if (v.size() == 0)
        return std::nullopt;
    return v.cString(0, kImportNameLimit);
}

} // namespace

ImportTable readImportTable(const LoaderImage& image)
{
    ImportTable out;
    if (image.platform() == Platform::Unknown)
        return out;
    const DataDirectoryEntry entry = image.directory(kImportDirectory);
    if (!entry.VirtualAddress || *entry.VirtualAddress == 0)
        return out;
    out.named = true;
    const ByteView array = image.viewAt(*entry.VirtualAddress);
    if (array.size() == 0) {
        out.problems.push_back("import directory at RVA " + formatHex(*entry.VirtualAddress, 8) + " is not in the file");
        return out;
    }
    const bool plus = image.platform() == Platform::X64;
    const std::uint32_t slot = plus ? 8 : 4;
    std::uint64_t at = 0;
    for (;; at += kDescriptorSize) {
        const auto d = array.read<IMAGE_IMPORT_DESCRIPTOR>(at);
        if (!d) {
            out.problems.push_back("the descriptor array runs to the end of its region without an all-zero descriptor");
            break;
        }
        // All five fields must be zero to end the array; a zero Name alone does not.
        if (d->u.OriginalFirstThunk == 0 && d->TimeDateStamp == 0 && d->ForwarderChain == 0 && d->Name == 0 &&
            d->FirstThunk == 0)
            break;
        ImportedModule m;
        m.OriginalFirstThunk = d->u.OriginalFirstThunk;
        m.TimeDateStamp = d->TimeDateStamp;
        m.ForwarderChain = d->ForwarderChain;
        m.Name = d->Name;
        m.FirstThunk = d->FirstThunk;
        m.name = nameAt(image, d->Name);
        // The count of modules kept equals this descriptor's index, since a descriptor is either
        // stored or ends the walk.
        const std::string label = "descriptor " + std::to_string(out.modules.size());
        // Our choice: a descriptor whose module name is not in the file ends
        // the walk, as the loader fails the load there; past it lie other data.
        if (!m.name) {
            out.problems.push_back(label + ": Name " + formatHex(d->Name, 8) +
                                   " is not in the file; the descriptors end here");
            break;
        }
        // Our choice: the lookup table is OriginalFirstThunk, as the loader
        // reads it; an image without one (old linkers) is read through FirstThunk.
        const std::uint32_t lookupRva = m.OriginalFirstThunk ? m.OriginalFirstThunk : m.FirstThunk;
        // With both thunk fields zero the view stays empty, the loop below is skipped and the
        // module is kept without functions.
        const ByteView lookup = lookupRva ? image.viewAt(lookupRva) : ByteView();
        if (lookupRva && lookup.size() == 0)
            out.problems.push_back(label + ": lookup table " + formatHex(lookupRva, 8) + " is not in the file");
        for (std::uint64_t k = 0; lookup.size() != 0; ++k) {
            const auto value = readThunk(lookup, k * slot, plus);
            if (!value) {
                out.problems.push_back(label + ": lookup table without a zero entry before its region ends");
                break;
            }
            if (*value == 0)
                break;
            ImportedFunction f;
            // The slot's RVA is computed modulo 2^32, as the loader's pointer arithmetic wraps.
            f.iatRva = static_cast<std::uint32_t>(m.FirstThunk + static_cast<std::uint32_t>(k) * slot);
            f.thunk = *value;
            const ThunkTarget t = decodeThunk(*value, plus);
            if (t.byOrdinal) {
                f.ordinal = t.ordinal;
            } else if (const auto hn = readHintName(image.viewAt(t.hintNameRva), 0)) {
                f.hint = hn->Hint;
                f.name = std::string(hn->Name.substr(0, kImportNameLimit));
            }
            // An entry whose hint and name are not in the file is stored too, with only its thunk
            // and iatRva, so position k in functions stays slot k.
            m.functions.push_back(std::move(f));
        }
        out.modules.push_back(std::move(m));
    }
    return out;
}

} // namespace vellumark
