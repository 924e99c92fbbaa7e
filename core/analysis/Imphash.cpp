#include "core/analysis/Imphash.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

#include "core/directories/ThunkData.h"
#include "core/text/HexFormat.h"

namespace vellumark {

namespace {
struct OrdinalName {
    std::uint16_t ordinal;
    std::string_view name;
};
#include "core/analysis/OrdinalNames.inc"

// pefile's limits and cut-offs; each one changes the hash of some file, so
// they are kept as pefile has them.
constexpr std::uint64_t kMaxImportSymbols = 0x2000; // table entries read, over all modules
constexpr std::uint64_t kMaxNameLength = 0x200;     // module and function names
constexpr std::uint64_t kMaxAddressSpread = 128ULL << 20;
constexpr int kMaxRepeatedAddresses = 15;
constexpr int kMaxEmptyModules = 5;
constexpr std::uint64_t kDescriptorSize = 20;

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), lowerAscii);
    return out;
}

bool isAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A module name of 8.3 file-name characters and path separators.
bool validModuleName(std::string_view s)
{
    constexpr std::string_view extra = "!#$%&'()-@^_`{}~+,.;=[]\\/";
    return std::all_of(s.begin(), s.end(), [&](char c) { return isAlnum(c) || extra.find(c) != std::string_view::npos; });
}

// A function name of the characters mangled names use.
bool validFunctionName(std::string_view s)
{
    constexpr std::string_view extra = "._?@$()<>";
    return std::all_of(s.begin(), s.end(), [&](char c) { return isAlnum(c) || extra.find(c) != std::string_view::npos; });
}

// The ordinal table of a module named as stored, compared without case.
std::span<const OrdinalName> ordinalTableOf(std::string_view module)
{
    const std::string name = lowered(module);
    if (name == "ws2_32.dll" || name == "wsock32.dll")
        return kWs2_32Ordinals;
    if (name == "oleaut32.dll")
        return kOleaut32Ordinals;
    return {};
}

// Addresses a lookup table's entries point at, with their range.
struct AddressSet {
    std::unordered_set<std::uint64_t> seen;
    std::uint64_t min = 0, max = 0;
    bool add(std::uint64_t a) // true when a was seen before
    {
        min = seen.empty() ? a : std::min(min, a);
        max = seen.empty() ? a : std::max(max, a);
        return !seen.insert(a).second;
    }
    std::uint64_t spread() const { return max - min; }
};

struct Import {
    std::optional<std::uint16_t> ordinal;
    std::string name; // empty for an ordinal
};

class Walk {
public:
    explicit Walk(const LoaderImage& image) : m_image(image), m_plus(image.platform() == Platform::X64) {}

    ImphashText run();

private:
    enum class TableStatus { Ok, Empty, Unreadable };
    struct Table {
        TableStatus status = TableStatus::Empty;
        std::vector<std::uint64_t> entries;
    };
    Table lookupTable(std::uint32_t rva, std::int64_t maxLength);
    // The module's imports; nothing when an entry's name cannot be read,
    // which loses the whole module, as in pefile.
    std::optional<std::vector<Import>> imports(const std::vector<std::uint64_t>& table);
    void note(std::string text) { m_out.notes.push_back(std::move(text)); }

    const LoaderImage& m_image;
    bool m_plus;
    std::uint64_t m_symbols = 0;
    ImphashText m_out;
};

Walk::Table Walk::lookupTable(std::uint32_t start, std::int64_t maxLength)
{
    Table t;
    const std::uint64_t entrySize = m_plus ? 8 : 4;
    const std::uint64_t ordinalFlag = m_plus ? 0x8000000000000000ULL : 0x80000000ULL;
    AddressSet low, high;
    int repeated = 0;
    // Bounds arithmetic in 64 bits: rva runs past 2^32 on a table at the top
    // of the address space, and its read then fails.
    for (std::uint64_t rva = start; rva != 0; rva += entrySize) {
        if (static_cast<std::int64_t>(rva - start) >= maxLength) {
            note("导入查找表（RVA " + formatHex(start, 8) + "）越过描述符的界限，在此截断");
            break;
        }
        if (m_symbols > kMaxImportSymbols) {
            note("导入项超过 8192 个，其余不计");
            break;
        }
        ++m_symbols;
        if (repeated >= kMaxRepeatedAddresses || low.spread() > kMaxAddressSpread ||
            high.spread() > kMaxAddressSpread) {
            note("导入查找表（RVA " + formatHex(start, 8) + "）的名称地址重复或相距过远，整表不计");
            return {TableStatus::Empty, {}};
        }
        const auto entry = rva <= 0xFFFFFFFFu ? readThunk(m_image.viewAt(static_cast<std::uint32_t>(rva)), 0, m_plus)
                                              : std::nullopt;
        if (!entry) {
            note("导入查找表（RVA " + formatHex(start, 8) + "）的表项 RVA " + formatHex(rva, 8) + kNotInFileText);
            return {TableStatus::Unreadable, {}};
        }
        // An entry pointing into the table read so far is no name: the table ends.
        if (*entry >= start && *entry <= rva)
            break;
        if (*entry & ordinalFlag) {
            if ((*entry & 0x7FFFFFFF) > 0xFFFF) {
                note("导入查找表（RVA " + formatHex(start, 8) + "）有超过 16 位的序号，整表不计");
                return {TableStatus::Empty, {}};
            }
        } else if (*entry != 0) {
            if ((*entry >= (1ULL << 32) ? high : low).add(*entry))
                ++repeated;
        }
        if (*entry == 0)
            break;
        t.entries.push_back(*entry);
    }
    t.status = t.entries.empty() ? TableStatus::Empty : TableStatus::Ok;
    return t;
}

std::optional<std::vector<Import>> Walk::imports(const std::vector<std::uint64_t>& table)
{
    std::vector<Import> out;
    const std::uint64_t ordinalFlag = m_plus ? 0x8000000000000000ULL : 0x80000000ULL;
    std::size_t invalid = 0, missing = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::uint64_t entry = table[i];
        if (entry & ordinalFlag) {
            // Ordinal 0 names nothing and is left out.
            if (const auto ordinal = static_cast<std::uint16_t>(entry & 0xFFFF); ordinal != 0)
                out.push_back({ordinal, {}});
            continue;
        }
        // An address past 32 bits is no RVA: pefile loses the module there.
        if (entry > 0xFFFFFFFDu)
            return std::nullopt;
        // Our choice: a name that is not in the file by the loader's rule is
        // read as empty and left out, as pefile does for one in a section's
        // tail past its raw data (pefile reads an RVA outside every section
        // at the same file offset, which the loader does not map).
        if (m_image.viewAt(static_cast<std::uint32_t>(entry)).size() < 2)
            ++missing;
        const ByteView nameBytes = m_image.viewAt(static_cast<std::uint32_t>(entry + 2));
        const std::string name = nameBytes.cString(0, kMaxNameLength);
        if (!validFunctionName(name)) {
            // A table that starts with more than a thousand bad names is given up.
            if (invalid > 1000 && invalid == i)
                return std::nullopt;
            ++invalid;
            continue;
        }
        if (!name.empty())
            out.push_back({std::nullopt, name});
    }
    if (invalid > 0)
        note(std::to_string(invalid) + " 个函数名含有名称中不应有的字符，不计");
    if (missing > 0)
        note(std::to_string(missing) + " 个函数的提示/名称" + kNotInFileText + "，不计");
    return out;
}

ImphashText Walk::run()
{
    const DataDirectoryEntry entry = m_image.directory(kImportDirectory);
    if (!entry.VirtualAddress || *entry.VirtualAddress == 0)
        return std::move(m_out);
    const std::uint64_t fileSize = m_image.mem().size();
    int emptyModules = 0;
    std::vector<std::string> parts;
    for (std::uint64_t rva = *entry.VirtualAddress;; rva += kDescriptorSize) {
        const ByteView d = rva <= 0xFFFFFFFFu ? m_image.viewAt(static_cast<std::uint32_t>(rva)) : ByteView();
        if (!d.contains(0, kDescriptorSize)) {
            note("导入描述符（RVA " + formatHex(rva, 8) + "）" + kNotInFileText);
            break;
        }
        const std::uint32_t lookup = d.u32(0).value_or(0);
        const std::uint32_t nameRva = d.u32(12).value_or(0);
        const std::uint32_t firstThunk = d.u32(16).value_or(0);
        if ((lookup | d.u32(4).value_or(0) | d.u32(8).value_or(0) | nameRva | firstThunk) == 0)
            break;
        // A table that starts before the next descriptor cannot reach it;
        // otherwise the file's size bounds it.
        const std::uint64_t next = rva + kDescriptorSize;
        std::int64_t maxLength = static_cast<std::int64_t>(fileSize - m_image.offsetOf(static_cast<std::uint32_t>(rva)).value_or(0));
        if (next > lookup || next > firstThunk)
            maxLength = std::max(static_cast<std::int64_t>(next) - lookup, static_cast<std::int64_t>(next) - firstThunk);
        const Table ilt = lookupTable(lookup, maxLength);
        const Table iat = lookupTable(firstThunk, maxLength);
        std::optional<std::vector<Import>> found;
        if (ilt.status == TableStatus::Ok)
            found = imports(ilt.entries);
        else if (iat.status == TableStatus::Ok)
            found = imports(iat.entries);
        if (!found)
            note("导入描述符（RVA " + formatHex(rva, 8) + "）的函数表读不出，此模块不计");
        if (emptyModules > kMaxEmptyModules) {
            note("读不出函数的导入描述符过多，其后的描述符不计");
            break;
        }
        if (!found || found->empty()) {
            ++emptyModules;
            continue;
        }
        const ByteView nameBytes = m_image.viewAt(nameRva);
        std::string module = nameBytes.cString(0, kMaxNameLength);
        if (!validModuleName(module))
            module = "*invalid*";
        if (module.empty()) {
            note("导入描述符（RVA " + formatHex(rva, 8) + "）的模块名" + kNotInFileText + "，此模块不计");
            continue;
        }
        std::string prefix = lowered(module);
        if (const auto dot = prefix.rfind('.'); dot != std::string::npos) {
            const std::string_view ext = std::string_view(prefix).substr(dot + 1);
            if (ext == "dll" || ext == "ocx" || ext == "sys")
                prefix.resize(dot);
        }
        prefix += '.';
        for (const Import& imp : *found)
            parts.push_back(prefix + (imp.ordinal ? lowered(ordinalImportName(module, *imp.ordinal)) : lowered(imp.name)));
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            m_out.text += ',';
        m_out.text += parts[i];
    }
    return std::move(m_out);
}
} // namespace

std::string ordinalImportName(std::string_view module, std::uint16_t ordinal)
{
    const auto table = ordinalTableOf(module);
    const auto row = std::lower_bound(table.begin(), table.end(), ordinal,
                                      [](const OrdinalName& r, std::uint16_t o) { return r.ordinal < o; });
    if (row != table.end() && row->ordinal == ordinal)
        return std::string(row->name);
    return "ord" + std::to_string(ordinal);
}

ImphashText imphashText(const LoaderImage& image)
{
    return Walk(image).run();
}

} // namespace vellumark
