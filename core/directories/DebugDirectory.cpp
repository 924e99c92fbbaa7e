#include "core/directories/DebugDirectory.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>

#include "core/image/ImageLayout.h"
#include "core/text/HexFormat.h"
#include "core/image/Unit_main.h"

namespace vellumark {

namespace {

constexpr std::uint32_t kCodeView = 2;
constexpr std::uint32_t kPogo = 13;
constexpr std::uint32_t kRepro = 16;
constexpr std::uint32_t kExDllCharacteristics = 20;

// Our choice: besides the types of the PE/COFF table (0 to 16 and 20) we name
// 17 to 19, which the portable-PDB extension of the format defines.
constexpr const char* kTypeNames[] = {
    "UNKNOWN",     "COFF",          "CODEVIEW", "FPO",        "MISC",  "EXCEPTION",  "FIXUP",                 // 0-6
    "OMAP_TO_SRC", "OMAP_FROM_SRC", "BORLAND",  "RESERVED10", "CLSID", "VC_FEATURE", "POGO",                  // 7-13
    "ILTCG",       "MPX",           "REPRO",    "EMBEDDED_PORTABLE_PDB", "SPGO", "PDBCHECKSUM",               // 14-19
    "EX_DLLCHARACTERISTICS",                                                                                  // 20
};

struct Flag {
    std::uint32_t bit;
    const char* name;
};

constexpr Flag kExDllFlags[] = {
    {0x01, "IMAGE_DLLCHARACTERISTICS_EX_CET_COMPAT"},
    {0x02, "IMAGE_DLLCHARACTERISTICS_EX_CET_COMPAT_STRICT_MODE"},
    {0x04, "IMAGE_DLLCHARACTERISTICS_EX_CET_SET_CONTEXT_IP_VALIDATION_RELAXED_MODE"},
    {0x08, "IMAGE_DLLCHARACTERISTICS_EX_CET_DYNAMIC_APIS_ALLOW_IN_PROC"},
    {0x10, "IMAGE_DLLCHARACTERISTICS_EX_CET_RESERVED_1"},
    {0x20, "IMAGE_DLLCHARACTERISTICS_EX_CET_RESERVED_2"},
    {0x40, "IMAGE_DLLCHARACTERISTICS_EX_FORWARD_CFI_COMPAT"},
    {0x80, "IMAGE_DLLCHARACTERISTICS_EX_HOTPATCH_COMPATIBLE"},
};

// "Caption: value", or the caption and kNotInFileText when the bytes are missing.
template <class T, class F>
void addField(TextLines& out, const char* caption, const std::optional<T>& v, F&& format)
{
    out.add(std::string(caption) + ": " + (v ? format(*v) : std::string(kNotInFileText)));
}

std::string hexBytes(ByteView data, std::uint64_t offset, std::uint64_t n)
{
    std::string out;
    for (std::uint8_t b : data.bytes(offset, n))
        appendHex(out, b, 2);
    return out;
}


// The name from `offset` to its zero, or to the data's end when it has none.
std::string nameAt(ByteView data, std::uint64_t offset)
{
    return offset < data.size() ? data.cString(offset, data.size() - offset) : std::string(kNotInFileText);
}

std::string decimal(std::uint32_t v) { return std::to_string(v); }
std::string hex8(std::uint32_t v) { return formatHex(v, 8); }

bool decodeCodeView(ByteView data, TextLines& out)
{
    const auto first = data.bytes(0, 4);
    const std::string signature(first.begin(), first.end());
    if (signature == "RSDS") {
        out.add("Signature: RSDS");
        const auto guid = guidText(data, 4);
        out.add("GUID: " + guid.value_or(kNotInFileText));
        addField(out, "Age", data.u32(20), decimal);
        out.add("PdbFileName: " + nameAt(data, 24));
        return true;
    }
    if (signature == "NB10") {
        out.add("Signature: NB10");
        addField(out, "Offset", data.u32(4), hex8);
        addField(out, "TimeDateStamp", data.u32(8), hex8);
        addField(out, "Age", data.u32(12), decimal);
        out.add("PdbFileName: " + nameAt(data, 16));
        return true;
    }
    return false;
}

bool decodeRepro(ByteView data, TextLines& out)
{
    // Our choice: data led by a length that fits behind it, and no longer
    // than a SHA-512 digest, is that length and the hash; empty data is an
    // empty hash. Any other data goes to the dump: SizeOfData and the length
    // are the file's to choose, and one line cannot hold them all.
    constexpr std::uint32_t kLongestHash = 64;
    const auto length = data.u32(0);
    if (length && *length && *length <= kLongestHash && *length <= data.size() - 4)
        out.add("Hash: " + hexBytes(data, 4, *length));
    else if (data.size() == 0)
        out.add("Hash: ");
    else
        return false;
    return true;
}

void decodeExDllCharacteristics(ByteView data, TextLines& out)
{
    const auto value = data.u32(0);
    addField(out, "ExDllCharacteristics", value, hex8);
    if (!value)
        return;
    std::uint32_t known = 0;
    for (const Flag& f : kExDllFlags) {
        known |= f.bit;
        if (*value & f.bit)
            out.add("  " + formatHex(f.bit, 8) + "  " + f.name);
    }
    // Our choice: the bits no flag names show together on one line.
    if (const std::uint32_t rest = *value & ~known)
        out.add("  " + formatHex(rest, 8) + "  （未定义的位）");
}

// The signature's characters, high byte first, as the multi-character
// constant it was written as ('LTCG', 'PGU').
std::string signatureChars(std::uint32_t v)
{
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = static_cast<char>((v >> shift) & 0xFF);
        if (c >= 0x20 && c < 0x7F)
            out += c;
    }
    return out;
}

// Each record: RVA, Size, then the name with its zero, padded to 4 bytes.
// Our choice: the records run to the data's end; a name without its zero
// ends there too. The next record's place; every record advances by at least 12 bytes.
std::uint64_t nextPogoRecord(ByteView data, std::uint64_t at, std::string* name)
{
    const std::string_view n = at + 8 < data.size() ? data.cStringView(at + 8, data.size() - at - 8) : std::string_view();
    if (name)
        *name = n;
    return at + 8 + ((n.size() + 1 + 3) & ~std::uint64_t{3});
}

constexpr std::size_t kPogoStride = 256;

} // namespace

std::optional<std::string> guidText(ByteView data, std::uint64_t offset)
{
    const auto d1 = data.u32(offset);
    const auto d2 = data.u16(offset + 4);
    const auto d3 = data.u16(offset + 6);
    if (!d1 || !d2 || !d3 || !data.contains(offset + 8, 8))
        return std::nullopt;
    std::string out = "{";
    appendHex(out, *d1, 8);
    out += '-';
    appendHex(out, *d2, 4);
    out += '-';
    appendHex(out, *d3, 4);
    out += '-';
    out += hexBytes(data, offset + 8, 2);
    out += '-';
    out += hexBytes(data, offset + 10, 6);
    out += '}';
    return out;
}

std::optional<RowStructure> debugEntryStructure(const LoaderImage& image, std::size_t i)
{
    const auto directory = image.directory(kDebugDirectory).VirtualAddress;
    if (!directory || *directory == 0)
        return std::nullopt;
    // modulo 2^32, as an RVA
    const auto rva = static_cast<std::uint32_t>(*directory + i * sizeof(IMAGE_DEBUG_DIRECTORY));
    return structureAtRva(image, "IMAGE_DEBUG_DIRECTORY", rva, sizeof(IMAGE_DEBUG_DIRECTORY));
}

std::string debugTypeText(std::uint32_t type)
{
    std::string out = std::to_string(type);
    if (type < std::size(kTypeNames))
        out += std::string(" (") + kTypeNames[type] + ")";
    return out;
}

PogoRecords::PogoRecords(std::shared_ptr<const std::uint8_t[]> owner, std::span<const std::uint8_t> data)
    : m_owner(std::move(owner)), m_data(data)
{
    const ByteView view(m_data.data(), m_data.size());
    for (std::uint64_t at = 4; view.contains(at, 8); at = nextPogoRecord(view, at, nullptr)) {
        if (m_count % kPogoStride == 0)
            m_checkpoints.push_back(at);
        ++m_count;
    }
}

std::string PogoRecords::line(std::size_t i) const
{
    const ByteView view(m_data.data(), m_data.size());
    std::uint64_t at = m_checkpoints[i / kPogoStride];
    for (std::size_t k = 0; k < i % kPogoStride; ++k)
        at = nextPogoRecord(view, at, nullptr);
    std::string name;
    nextPogoRecord(view, at, &name);
    // "%8.8X  %8.8X  %s"
    return formatHex(*view.u32(at), 8) + "  " + formatHex(*view.u32(at + 4), 8) + "  " + name;
}

IMAGE_DEBUG_DIRECTORY DebugEntries::operator[](std::size_t i) const
{
    IMAGE_DEBUG_DIRECTORY e;
    std::memcpy(&e, m_table.data() + i * sizeof e, sizeof e);
    return e;
}

DebugDirectory readDebugDirectory(const ImageBuffer& buffer)
{
    DebugDirectory out;
    const ByteView mem = buffer.view();
    const Platform platform = platformOf(mem);
    if (platform == Platform::Unknown)
        return out;
    const LoaderImage& image = loaderOf(buffer);
    const DataDirectoryEntry dir = image.directory(kDebugDirectory);
    if (!dir.VirtualAddress || !dir.Size) {
        out.problems.push_back(std::string("IMAGE_DEBUG_DIRECTORY ") + kNotInFileText);
        return out;
    }
    // An address of 0 is no directory, not the file's first bytes.
    if (*dir.VirtualAddress == 0)
        return out;
    const ByteView table = image.viewAt(*dir.VirtualAddress);
    const auto offset = image.offsetOf(*dir.VirtualAddress);
    if (!offset || table.size() == 0) {
        out.problems.push_back(notInFile("VirtualAddress", *dir.VirtualAddress, 8));
        return out;
    }
    // Our choice: bytes of Size past the last whole entry are ignored, and so
    // is an entry cut by the end of the bytes mapped at the address.
    const std::uint64_t wanted = *dir.Size / sizeof(IMAGE_DEBUG_DIRECTORY);
    const std::uint64_t there = table.size() / sizeof(IMAGE_DEBUG_DIRECTORY);
    const std::uint64_t n = std::min(wanted, there);
    if (n < wanted)
        out.problems.push_back("IMAGE_DEBUG_DIRECTORY: " + std::to_string(wanted) + " 项中只有 " + std::to_string(n) +
                               " 项在文件中");
    const auto owner = buffer.share();
    out.entries = DebugEntries(owner, std::span<const std::uint8_t>(
                                          owner.get() + *offset, static_cast<std::size_t>(n * sizeof(IMAGE_DEBUG_DIRECTORY))));
    return out;
}

std::optional<DebugDataPlace> debugDataPlace(const LoaderImage& image, const IMAGE_DEBUG_DIRECTORY& e)
{
    const ByteView mem = image.mem();
    // Our choice: data found by its file offset is cut at the file's end; data
    // found by its RVA at the end of the bytes the loader maps there.
    if (e.PointerToRawData) {
        if (e.PointerToRawData >= mem.size())
            return std::nullopt;
        return DebugDataPlace{e.PointerToRawData, std::min<std::uint64_t>(e.SizeOfData, mem.size() - e.PointerToRawData)};
    }
    // Our choice: with both addresses 0 the entry has no data; RVA 0 is not
    // taken to mean the file's first bytes.
    if (!e.AddressOfRawData)
        return std::nullopt;
    const auto offset = image.offsetOf(e.AddressOfRawData);
    if (!offset)
        return std::nullopt;
    return DebugDataPlace{*offset, std::min<std::uint64_t>(e.SizeOfData, image.viewAt(e.AddressOfRawData).size())};
}

std::string DebugDataListing::line(std::size_t i) const
{
    if (i < head.size())
        return head.line(i);
    i -= head.size();
    if (pogo) {
        if (i < pogo->size())
            return pogo->line(i);
        i -= pogo->size();
    }
    if (dump) {
        if (i < dump->size())
            return dump->line(i);
        i -= dump->size();
    }
    return tail.line(i);
}

DebugDataListing debugDataListing(const ImageBuffer& buffer, const IMAGE_DEBUG_DIRECTORY& e)
{
    DebugDataListing out;
    const ByteView mem = buffer.view();
    const LoaderImage& image = loaderOf(buffer);
    std::optional<DebugDataPlace> place = debugDataPlace(image, e);
    if (!place) {
        if (e.SizeOfData == 0)
            place = DebugDataPlace{0, 0};
        else if (e.PointerToRawData)
            out.tail.add(notInFile("PointerToRawData", e.PointerToRawData, 8));
        else
            out.tail.add(notInFile("AddressOfRawData", e.AddressOfRawData, 8));
    }
    if (!place) {
        if (e.Type == kRepro)
            out.head.add("Hash: ");
        return out;
    }
    const ByteView data = mem.subview(place->offset, place->size).value_or(ByteView());
    bool decoded = true;
    switch (e.Type) {
    case kCodeView:
        decoded = decodeCodeView(data, out.head);
        break;
    case kRepro:
        decoded = decodeRepro(data, out.head);
        break;
    case kExDllCharacteristics:
        decodeExDllCharacteristics(data, out.head);
        break;
    case kPogo:
        if (const auto signature = data.u32(0)) {
            out.head.add("Signature: " + formatHex(*signature, 8) + " (" + signatureChars(*signature) + ")");
            const auto owner = buffer.share();
            out.pogo.emplace(owner, std::span<const std::uint8_t>(owner.get() + place->offset,
                                                                  static_cast<std::size_t>(place->size)));
        } else {
            out.head.add(std::string("Signature: ") + kNotInFileText);
        }
        break;
    default:
        decoded = false;
    }
    // Our choice: empty data dumps no line at all.
    if (!decoded && place->size) {
        const auto owner = buffer.share();
        out.dump.emplace(owner, std::span<const std::uint8_t>(owner.get() + place->offset,
                                                              static_cast<std::size_t>(place->size)));
    }
    if (place->size < e.SizeOfData)
        out.tail.add("SizeOfData " + formatHex(e.SizeOfData, 8) + ": 文件中只有 " + formatHex(place->size, 8) +
                     " 字节");
    return out;
}

} // namespace vellumark
