#include "core/directories/IatListing.h"

#include <algorithm>

#include "core/image/DataDirectory.h"
#include "core/text/HexFormat.h"
#include "core/directories/ThunkData.h"

namespace vellumark {

namespace {
std::string hex8(std::uint64_t v)
{
    return formatHex(v, 8);
}
} // namespace

std::optional<RowStructure> IatListing::rowStructure(std::size_t i) const
{
    if (i == 0 || i >= size())
        return std::nullopt;
    const LoaderImage& li = *m_image;
    const auto slotSize = static_cast<std::uint64_t>(li.pointerSize());
    // modulo 2^32, as an RVA
    const auto slot = static_cast<std::uint32_t>(m_rva + (i - 1) * slotSize);
    return structureAtRva(li, slotSize == 8 ? "IMAGE_THUNK_DATA64" : "IMAGE_THUNK_DATA32", slot, slotSize);
}

IatListing::IatListing(std::shared_ptr<const std::uint8_t[]> owner, std::shared_ptr<const LoaderImage> image)
    : m_owner(std::move(owner)), m_image(std::move(image))
{
    const LoaderImage& li = *m_image;
    const DataDirectoryEntry entry = li.directory(kIatDirectory);
    if (!entry.VirtualAddress || *entry.VirtualAddress == 0 || !entry.Size) {
        m_problems.push_back("数据目录中没有可读的导入地址表");
        return;
    }
    m_rva = *entry.VirtualAddress;
    const auto slotSize = static_cast<std::uint64_t>(li.pointerSize());
    m_table = li.viewAt(m_rva);
    if (m_table.size() == 0) {
        m_problems.push_back("导入地址表（RVA " + hex8(m_rva) + "）" + kNotInFileText);
        return;
    }
    m_located = true;
    const std::uint64_t bySize = *entry.Size / slotSize;
    const std::uint64_t inFile = m_table.size() / slotSize;
    // Our choice: slots past the bytes of the section (or header region) that
    // holds the table are not listed, only counted: a Size of 4 GiB must not
    // make a billion lines.
    m_slots = static_cast<std::size_t>(std::min(bySize, inFile));
    if (bySize > inFile)
        m_problems.push_back("其后 " + std::to_string(bySize - inFile) + " 个槽" + kNotInFileText);
    mapImports();
}

// Each import descriptor whose FirstThunk is a slot of this table covers the
// slots from there up to its lookup table's zero. Our choice: descriptors
// are taken in order and a slot keeps the first descriptor that covers it; a
// run stops at a slot an earlier descriptor covers, and a descriptor whose
// FirstThunk an earlier one covers, or that is not on a slot boundary, covers
// nothing. So each slot is visited once, however many descriptors there are.
void IatListing::mapImports()
{
    const LoaderImage& li = *m_image;
    const DataDirectoryEntry entry = li.directory(1);
    if (!entry.VirtualAddress || *entry.VirtualAddress == 0)
        return;
    const ByteView descriptors = li.viewAt(*entry.VirtualAddress);
    if (descriptors.size() == 0) {
        m_problems.push_back("导入表（RVA " + hex8(*entry.VirtualAddress) + "）" + kNotInFileText +
                             "：不显示函数名");
        return;
    }
    const bool plus = li.platform() == Platform::X64;
    const auto slotSize = static_cast<std::uint32_t>(li.pointerSize());
    m_runOfSlot.assign(m_slots, kNoRun);
    // Our choice: the descriptor array ends at an all-zero descriptor or
    // where its bytes end; the import directory's Size is not used.
    for (std::uint64_t at = 0; descriptors.contains(at, 20); at += 20) {
        const std::uint32_t lookupRva = descriptors.u32(at).value_or(0);
        const std::uint32_t time = descriptors.u32(at + 4).value_or(0);
        const std::uint32_t chain = descriptors.u32(at + 8).value_or(0);
        const std::uint32_t nameRva = descriptors.u32(at + 12).value_or(0);
        const std::uint32_t firstThunk = descriptors.u32(at + 16).value_or(0);
        if ((lookupRva | time | chain | nameRva | firstThunk) == 0)
            break;
        // modulo 2^32, as an RVA
        const std::uint32_t into = firstThunk - m_rva;
        if (firstThunk < m_rva || into % slotSize != 0 || into / slotSize >= m_slots)
            continue;
        const std::size_t first = into / slotSize;
        if (m_runOfSlot[first] != kNoRun)
            continue;
        // The names come from the lookup table; without one, from the IAT itself.
        const ByteView lookup = li.viewAt(lookupRva != 0 ? lookupRva : firstThunk);
        if (lookup.size() == 0)
            continue;
        const ByteView name = li.viewAt(nameRva);
        const auto run = static_cast<std::uint32_t>(m_runs.size());
        if (run == kNoRun)
            break;
        m_runs.push_back({first, lookup, name.size() != 0 ? name.cString(0, name.size()) : std::string(kNotInFileText)});
        for (std::size_t s = first; s < m_slots && m_runOfSlot[s] == kNoRun; ++s) {
            const auto e = readThunk(lookup, (s - first) * slotSize, plus);
            if (!e || *e == 0)
                break;
            m_runOfSlot[s] = run;
        }
    }
}

std::string IatListing::line(std::size_t i) const
{
    std::string out;
    appendLine(i, out);
    return out;
}

void IatListing::appendLine(std::size_t i, std::string& out) const
{
    const LoaderImage& li = *m_image;
    const int digits = li.pointerDigits();
    if (i == 0) {
        // Our choice: a header line, as in the import view's function list:
        // "RVA  Value  Import", each name over its column.
        out += "RVA     ";
        out += "  ";
        out += "Value";
        out.append(static_cast<std::size_t>(digits - 5), ' ');
        out += "  ";
        out += "Import";
        return;
    }
    const std::size_t slot = i - 1;
    const bool plus = li.platform() == Platform::X64;
    const auto slotSize = static_cast<std::uint64_t>(li.pointerSize());
    // "%8.8X  %8.8X  %s" (PE32+: the value in 16 digits); modulo 2^32, as an RVA.
    appendHex(out, static_cast<std::uint32_t>(m_rva + slot * slotSize), 8);
    out += "  ";
    appendHex(out, readThunk(m_table, slot * slotSize, plus).value_or(0), digits);
    appendImport(slot, out);
}

void IatListing::appendImport(std::size_t slot, std::string& out) const
{
    if (m_runOfSlot.empty() || m_runOfSlot[slot] == kNoRun)
        return;
    const LoaderImage& li = *m_image;
    const bool plus = li.platform() == Platform::X64;
    const Run& run = m_runs[m_runOfSlot[slot]];
    const auto slotSize = static_cast<std::uint64_t>(li.pointerSize());
    const std::uint64_t entry = readThunk(run.lookup, (slot - run.firstSlot) * slotSize, plus).value_or(0);
    out += "  ";
    out += run.module;
    out += '!';
    const ThunkTarget target = decodeThunk(entry, plus);
    if (target.byOrdinal) {
        out += '@';
        out += std::to_string(target.ordinal);
        return;
    }
    const auto hintName = readHintName(li.viewAt(target.hintNameRva), 0);
    out += hintName ? hintName->Name : std::string_view(kNotInFileText);
}

} // namespace vellumark
