#include "core/directories/DelayImportListing.h"

#include "core/text/HexFormat.h"
#include "core/directories/ThunkData.h"

namespace vellumark {

namespace {

constexpr std::uint64_t kDescriptorSize = 32;

DelayDescriptorFields fieldsAt(ByteView v, std::uint64_t offset)
{
    DelayDescriptorFields d{};
    std::uint32_t* const fields[] = {&d.Attributes,
                                     &d.DllNameRVA,
                                     &d.ModuleHandleRVA,
                                     &d.ImportAddressTableRVA,
                                     &d.ImportNameTableRVA,
                                     &d.BoundImportAddressTableRVA,
                                     &d.UnloadInformationTableRVA,
                                     &d.TimeDateStamp};
    for (std::uint64_t i = 0; i < 8; ++i)
        *fields[i] = v.u32(offset + 4 * i).value_or(0);
    return d;
}

bool allZero(const DelayDescriptorFields& d)
{
    return (d.Attributes | d.DllNameRVA | d.ModuleHandleRVA | d.ImportAddressTableRVA | d.ImportNameTableRVA |
            d.BoundImportAddressTableRVA | d.UnloadInformationTableRVA | d.TimeDateStamp) == 0;
}

std::string hex8(std::uint64_t v)
{
    return formatHex(v, 8);
}

} // namespace

std::optional<std::uint32_t> delayFieldRva(const LoaderImage& image, const DelayDescriptorFields& d,
                                           std::uint64_t field)
{
    if (!holdsVas(d)) {
        if (field > 0xFFFFFFFFULL)
            return std::nullopt;
        return static_cast<std::uint32_t>(field);
    }
    return image.rvaOfVa(field);
}

DelayImportTable delayImportTable(const LoaderImage& image)
{
    DelayImportTable out;
    const DataDirectoryEntry entry = image.directory(kDelayImportDirectory);
    if (!entry.VirtualAddress || *entry.VirtualAddress == 0 || !entry.Size) {
        out.problems.push_back("数据目录中没有可读的延迟载入描述表");
        return out;
    }
    const ByteView table = image.viewAt(*entry.VirtualAddress);
    if (table.size() == 0) {
        out.problems.push_back("延迟载入描述表（RVA " + hex8(*entry.VirtualAddress) + "）" + kNotInFileText);
        return out;
    }
    // Our choice: the array ends where the bytes of the section (or header
    // region) that holds its start end, as for every walk over the loader's
    // mapping; a descriptor cut there is not listed.
    const std::uint64_t bySize = *entry.Size / kDescriptorSize;
    const std::uint64_t inFile = table.size() / kDescriptorSize;
    const std::uint64_t limit = bySize < inFile ? bySize : inFile;
    std::uint64_t k = 0;
    for (; k < limit; ++k) {
        const DelayDescriptorFields d = fieldsAt(table, k * kDescriptorSize);
        if (allZero(d))
            return out;
        DelayImportModule m{d, std::nullopt};
        if (const auto rva = delayFieldRva(image, d, d.DllNameRVA)) {
            const ByteView name = image.viewAt(*rva);
            if (name.size() != 0)
                m.name = name.cString(0, name.size());
        }
        out.modules.push_back(std::move(m));
    }
    if (bySize > inFile)
        out.problems.push_back("描述符数组在第 " + std::to_string(k) + " 项后" + kNotInFileText);
    return out;
}

std::optional<DelayDescriptorFields> delayDescriptorAt(const LoaderImage& image, std::uint64_t index)
{
    const DataDirectoryEntry entry = image.directory(kDelayImportDirectory);
    if (!entry.VirtualAddress || *entry.VirtualAddress == 0 || !entry.Size)
        return std::nullopt;
    const ByteView table = image.viewAt(*entry.VirtualAddress);
    // Our choice: as in the import view, a pick does not walk the descriptors
    // before it again: the list it was made from already did.
    if (index >= *entry.Size / kDescriptorSize || index >= table.size() / kDescriptorSize)
        return std::nullopt;
    return fieldsAt(table, index * kDescriptorSize);
}

std::optional<RowStructure> delayRowStructure(const LoaderImage& image, std::uint64_t index, std::size_t row)
{
    const auto directory = image.directory(kDelayImportDirectory).VirtualAddress;
    if (!directory || *directory == 0 || image.platform() == Platform::Unknown)
        return std::nullopt;
    if (row == 0) {
        // modulo 2^32, as an RVA
        const auto rva = static_cast<std::uint32_t>(*directory + index * sizeof(DelayDescriptorFields));
        return structureAtRva(image, "IMAGE_DELAYLOAD_DESCRIPTOR", rva, sizeof(DelayDescriptorFields));
    }
    const auto d = delayDescriptorAt(image, index);
    if (!d)
        return std::nullopt;
    const bool plus = image.platform() == Platform::X64;
    const std::uint64_t entrySize = plus ? 8 : 4;
    // The slots are numbered as the lines number them.
    const std::uint32_t first = delayFieldRva(image, *d, d->ImportAddressTableRVA).value_or(d->ImportAddressTableRVA);
    // modulo 2^32, as an RVA
    const auto slot = static_cast<std::uint32_t>(first + (row - 1) * entrySize);
    return structureAtRva(image, plus ? "IMAGE_THUNK_DATA64" : "IMAGE_THUNK_DATA32", slot, entrySize);
}

DelayImportFunctions::DelayImportFunctions(std::shared_ptr<const std::uint8_t[]> owner,
                                           std::shared_ptr<const LoaderImage> image, const DelayDescriptorFields& d)
    : m_owner(std::move(owner)), m_image(std::move(image)), m_vas(holdsVas(d))
{
    const LoaderImage& li = *m_image;
    if (m_vas)
        m_problems.push_back("Attributes 位 0 为 0：这是旧式描述符，各地址字段是 VA，已减去 ImageBase（" +
                             formatHex(li.imageBase().value_or(0), li.pointerDigits()) + "）后再查找");
    if (d.DllNameRVA == 0 || !delayFieldRva(li, d, d.DllNameRVA) ||
        li.viewAt(*delayFieldRva(li, d, d.DllNameRVA)).size() == 0)
        m_problems.push_back("DllNameRVA " + hex8(d.DllNameRVA) + " 指向的模块名" + kNotInFileText);

    const auto iat = delayFieldRva(li, d, d.ImportAddressTableRVA);
    // Our choice: an IAT address that is no RVA still numbers the slots, from
    // the field as stored, and the window says so.
    m_firstSlot = iat.value_or(d.ImportAddressTableRVA);
    if (!iat)
        m_problems.push_back("ImportAddressTableRVA " + hex8(d.ImportAddressTableRVA) +
                             " 不是本映像中的地址：槽位按字段原值编号");

    const auto names = delayFieldRva(li, d, d.ImportNameTableRVA);
    m_nameTable = names && d.ImportNameTableRVA != 0 ? li.viewAt(*names) : ByteView();
    if (m_nameTable.size() == 0) {
        m_problems.push_back("ImportNameTableRVA " + hex8(d.ImportNameTableRVA) + " 指向的导入名称表" +
                             kNotInFileText);
        return;
    }
    m_header = true;
    const bool plus = li.platform() == Platform::X64;
    const std::uint64_t entrySize = plus ? 8 : 4;
    for (;; ++m_entries) {
        const auto entry = readThunk(m_nameTable, m_entries * entrySize, plus);
        if (!entry) {
            // Our choice: a table without its zero lists the entries up to the
            // end of the bytes that hold it.
            m_problems.push_back("导入名称表没有以 0 结束：列到文件中数据的末尾为止");
            break;
        }
        if (*entry == 0)
            break;
    }
}

std::string DelayImportFunctions::line(std::size_t i) const
{
    std::string out;
    appendLine(i, out);
    return out;
}

void DelayImportFunctions::appendLine(std::size_t i, std::string& out) const
{
    if (i == 0) {
        out += kImportHeader3;
        return;
    }
    const LoaderImage& li = *m_image;
    const bool plus = li.platform() == Platform::X64;
    const std::uint64_t entrySize = plus ? 8 : 4;
    const std::uint64_t k = i - 1;
    // modulo 2^32, as an RVA
    const auto slot = static_cast<std::uint32_t>(m_firstSlot + k * entrySize);
    const std::uint64_t entry = readThunk(m_nameTable, k * entrySize, plus).value_or(0);
    const ThunkTarget target = decodeThunk(entry, plus);
    if (target.byOrdinal) {
        appendOrdinalLine(out, slot, target.ordinal);
        return;
    }
    DelayDescriptorFields d{};
    d.Attributes = m_vas ? 0 : 1;
    const auto rva = delayFieldRva(li, d, m_vas ? entry : target.hintNameRva);
    const auto hintName = rva ? readHintName(li.viewAt(*rva), 0) : std::nullopt;
    if (hintName) {
        appendNameLine(out, slot, hintName->Hint, hintName->Name);
    } else {
        // Our choice: an entry whose hint/name cannot be read keeps its line,
        // in the ordinal layout, and the lines after it still show.
        appendHex(out, slot, 8);
        out += "        -       ";
        out += kNotInFileText;
    }
}

} // namespace vellumark
