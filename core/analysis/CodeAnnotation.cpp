#include "core/analysis/CodeAnnotation.h"

#include <algorithm>

#include "core/directories/DelayImportListing.h"
#include "core/directories/ThunkData.h"
#include "core/directories/TlsDirectory.h"
#include "core/text/HexFormat.h"

namespace vellumark {

namespace {

// Our choice: at most this many imports, names and code starts are read from
// each table. A hostile count of 2^31 must not hold the window; real images
// stay far below it.
constexpr std::size_t kMaxEntries = std::size_t{1} << 20;

constexpr std::uint32_t kScnCntCode = 0x00000020;
constexpr std::uint32_t kScnMemExecute = 0x20000000;

bool printable(std::uint32_t c) { return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r'; }

void appendEscaped(std::string& out, std::uint32_t c)
{
    switch (c) {
    case '\t':
        out += "\\t";
        break;
    case '\n':
        out += "\\n";
        break;
    case '\r':
        out += "\\r";
        break;
    case '\\':
        out += "\\\\";
        break;
    default:
        out += static_cast<char>(c);
    }
}

// Section names are bytes: anything but printable ASCII is written as \xNN,
// so the comment stays one plain text whatever the code page.
std::string plainName(const std::string& bytes)
{
    std::string out;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F) {
            out += ch;
        } else {
            out += "\\x";
            out += formatHex(c, 2);
        }
    }
    return out;
}

} // namespace

std::optional<CodeRegion> codeRegionAt(const LoaderImage& image, std::uint32_t rva)
{
    if (!image.offsetOf(rva))
        return std::nullopt;
    const ByteView mem = image.mem();
    const auto headers = image.sizeOfHeaders();
    CodeRegion region;
    if (headers && rva < *headers) {
        region.rva = 0;
        region.bytes = mem.subview(0, std::min<std::uint64_t>(*headers, mem.size())).value_or(ByteView());
        return region;
    }
    const IMAGE_SECTION_HEADER* sec = image.sectionHolding(rva);
    if (!sec)
        return std::nullopt;
    const std::uint64_t begin = sec->PointerToRawData;
    if (begin >= mem.size())
        return std::nullopt;
    const std::uint64_t size = std::min<std::uint64_t>(sec->SizeOfRawData, mem.size() - begin);
    region.rva = sec->VirtualAddress;
    region.bytes = mem.subview(begin, size).value_or(ByteView());
    region.name = sectionNameBytes(*sec);
    return region;
}

std::optional<std::uint32_t> firstCodeSection(const LoaderImage& image)
{
    for (const IMAGE_SECTION_HEADER& sec : image.sections()) {
        if ((sec.Characteristics & (kScnCntCode | kScnMemExecute)) == 0 || sec.SizeOfRawData == 0)
            continue;
        if (image.offsetOf(sec.VirtualAddress))
            return sec.VirtualAddress;
    }
    return std::nullopt;
}

std::string quotedStringAt(ByteView bytes)
{
    constexpr std::uint64_t kMaxChars = 64;
    std::string text;
    // ASCII first: a UTF-16 string's first byte alone is never 4 characters.
    std::uint64_t n = 0;
    while (n < kMaxChars) {
        const auto c = bytes.u8(n);
        if (!c || !printable(*c))
            break;
        appendEscaped(text, *c);
        ++n;
    }
    // Built by appending: "x" + string in one expression makes GCC 12 warn
    // wrongly at -O3 (-Wrestrict).
    std::string out;
    if (n >= 4) {
        out += '"';
        out += text;
        out += n == kMaxChars && bytes.u8(n).value_or(0) != 0 ? "\"..." : "\"";
        return out;
    }
    text.clear();
    n = 0;
    while (n < kMaxChars) {
        const auto c = bytes.u16(2 * n);
        if (!c || !printable(*c))
            break;
        appendEscaped(text, *c);
        ++n;
    }
    if (n >= 4) {
        out += "L\"";
        out += text;
        out += n == kMaxChars && bytes.u16(2 * n).value_or(0) != 0 ? "\"..." : "\"";
    }
    return out;
}

CodeAnnotator::CodeAnnotator(std::shared_ptr<const ImageLayout> layout) : m_layout(std::move(layout))
{
    const LoaderImage& li = image();
    if (const auto machine = li.machine())
        m_arch = codeArchOfMachine(*machine);
    m_imageBase = li.imageBase().value_or(0);
    if (const auto op = m_layout->optionalHeaderOffset(); op && li.platform() != Platform::Unknown) {
        // AddressOfEntryPoint sits at +16 in both optional headers.
        m_entryPoint = li.mem().u32(*op + 16);
        if (!m_entryPoint)
            m_problems.push_back(std::string("AddressOfEntryPoint ") + kNotInFileText);
    }
    if (li.platform() == Platform::Unknown)
        return;
    readImports();
    readDelayImports();
    readExports();
    readTlsCallbacks();
    readExceptionStarts();
    if (m_entryPoint && *m_entryPoint != 0) {
        m_names.emplace(*m_entryPoint, "AddressOfEntryPoint");
        m_codeStarts.push_back(*m_entryPoint);
    }
    std::sort(m_codeStarts.begin(), m_codeStarts.end());
    m_codeStarts.erase(std::unique(m_codeStarts.begin(), m_codeStarts.end()), m_codeStarts.end());
}

// Each descriptor's slots from FirstThunk up to its lookup table's zero,
// named from the lookup table (or the IAT itself without one). Our choice:
// the descriptor array ends at an all-zero descriptor or where its bytes
// end; a slot keeps the first name given to it, and a run stops at a slot
// already named, so every slot is visited once.
void CodeAnnotator::readImports()
{
    const LoaderImage& li = image();
    const DataDirectoryEntry entry = li.directory(1);
    if (!entry.VirtualAddress || *entry.VirtualAddress == 0)
        return;
    const ByteView descriptors = li.viewAt(*entry.VirtualAddress);
    if (descriptors.size() == 0) {
        m_problems.push_back("导入表（RVA " + formatHex(*entry.VirtualAddress, 8) + "）" + kNotInFileText);
        return;
    }
    for (std::uint64_t at = 0; descriptors.contains(at, 20); at += 20) {
        const std::uint32_t lookupRva = descriptors.u32(at).value_or(0);
        const std::uint32_t time = descriptors.u32(at + 4).value_or(0);
        const std::uint32_t chain = descriptors.u32(at + 8).value_or(0);
        const std::uint32_t nameRva = descriptors.u32(at + 12).value_or(0);
        const std::uint32_t firstThunk = descriptors.u32(at + 16).value_or(0);
        if ((lookupRva | time | chain | nameRva | firstThunk) == 0)
            break;
        const ByteView lookup = li.viewAt(lookupRva != 0 ? lookupRva : firstThunk);
        if (lookup.size() == 0 || firstThunk == 0)
            continue;
        const ByteView nameBytes = li.viewAt(nameRva);
        const std::string module = nameBytes.size() != 0 ? nameBytes.cString(0, nameBytes.size()) : std::string("?");
        const auto hintNameRva = [](std::uint64_t, const ThunkTarget& target) {
            return std::optional<std::uint32_t>(target.hintNameRva);
        };
        if (!nameSlots(lookup, firstThunk, module, hintNameRva))
            return;
    }
}

template <class HintNameRva>
bool CodeAnnotator::nameSlots(ByteView lookup, std::uint32_t firstSlot, const std::string& module,
                              HintNameRva hintNameRva)
{
    const LoaderImage& li = image();
    const bool plus = li.platform() == Platform::X64;
    const auto slotSize = static_cast<std::uint32_t>(li.pointerSize());
    for (std::uint64_t i = 0;; ++i) {
        if (importsFull())
            return false;
        const auto e = readThunk(lookup, i * slotSize, plus);
        if (!e || *e == 0)
            return true;
        // modulo 2^32, as an RVA
        const auto slot = static_cast<std::uint32_t>(firstSlot + i * slotSize);
        std::string name = module + "!";
        const ThunkTarget target = decodeThunk(*e, plus);
        if (target.byOrdinal) {
            name += '@';
            name += std::to_string(target.ordinal);
        } else {
            const std::optional<std::uint32_t> rva = hintNameRva(*e, target);
            const auto hintName = rva ? readHintName(li.viewAt(*rva), 0) : std::nullopt;
            name += hintName ? std::string(hintName->Name) : std::string("?");
        }
        if (!m_imports.emplace(slot, std::move(name)).second)
            return true;
    }
}

// Each delay-load descriptor's IAT slots, paired entry by entry with its
// import name table up to the table's zero. Our choice: as in readImports,
// a slot keeps the first name given to it and a run stops at a slot already
// named; a descriptor without a name table names nothing, since its IAT
// holds the loader's thunks, not names.
void CodeAnnotator::readDelayImports()
{
    const LoaderImage& li = image();
    const auto directory = li.directory(kDelayImportDirectory).VirtualAddress;
    if (!directory || *directory == 0)
        return;
    const DelayImportTable table = delayImportTable(li);
    for (const std::string& problem : table.problems)
        m_problems.push_back("延迟载入导入：" + problem);
    for (const DelayImportModule& m : table.modules) {
        const DelayDescriptorFields& d = m.fields;
        const auto iat = delayFieldRva(li, d, d.ImportAddressTableRVA);
        const auto names = delayFieldRva(li, d, d.ImportNameTableRVA);
        if (d.ImportAddressTableRVA == 0 || d.ImportNameTableRVA == 0 || !iat || !names)
            continue;
        const ByteView lookup = li.viewAt(*names);
        const std::string module = m.name.value_or("?");
        // An old descriptor's entries are VAs like its fields.
        const auto hintNameRva = [&](std::uint64_t entry, const ThunkTarget& target) {
            return delayFieldRva(li, d, holdsVas(d) ? entry : target.hintNameRva);
        };
        if (!nameSlots(lookup, *iat, module, hintNameRva))
            return;
    }
}

// True once kMaxEntries slots are named; said once in problems().
bool CodeAnnotator::importsFull()
{
    if (m_imports.size() < kMaxEntries)
        return false;
    const std::string text = "导入项超过 " + std::to_string(kMaxEntries) + " 个：其后的不再命名";
    if (std::find(m_problems.begin(), m_problems.end(), text) == m_problems.end())
        m_problems.push_back(text);
    return true;
}

// Names first, then the address table's unnamed slots as "@ordinal";
// forwarders (an RVA inside the export directory) are no code.
void CodeAnnotator::readExports()
{
    const LoaderImage& li = image();
    const DataDirectoryEntry entry = li.directory(0);
    if (!entry.VirtualAddress || *entry.VirtualAddress == 0)
        return;
    const std::uint32_t dirRva = *entry.VirtualAddress;
    const std::uint32_t dirSize = entry.Size.value_or(0);
    const ByteView dir = li.viewAt(dirRva);
    if (!dir.contains(0, 40)) {
        m_problems.push_back("导出表（RVA " + formatHex(dirRva, 8) + "）" + kNotInFileText);
        return;
    }
    const std::uint32_t base = *dir.u32(16);
    const std::uint32_t functionCount = *dir.u32(20);
    const std::uint32_t nameCount = *dir.u32(24);
    const ByteView functions = li.viewAt(*dir.u32(28));
    const ByteView names = li.viewAt(*dir.u32(32));
    const ByteView ordinals = li.viewAt(*dir.u32(36));
    // modulo 2^32, as an RVA
    const auto forwarder = [&](std::uint32_t rva) { return rva - dirRva < dirSize; };
    std::vector<bool> named;
    for (std::uint64_t i = 0; i < nameCount && i < kMaxEntries; ++i) {
        const auto nameRva = names.u32(4 * i);
        const auto ordinal = ordinals.u16(2 * i);
        if (!nameRva || !ordinal)
            break;
        const auto rva = functions.u32(4 * std::uint64_t{*ordinal});
        if (!rva || *rva == 0 || forwarder(*rva))
            continue;
        const ByteView name = li.viewAt(*nameRva);
        if (name.size() == 0)
            continue;
        if (named.size() <= *ordinal)
            named.resize(std::size_t{*ordinal} + 1, false);
        named[*ordinal] = true;
        if (m_names.emplace(*rva, name.cString(0, 256)).second)
            m_codeStarts.push_back(*rva);
    }
    for (std::uint64_t i = 0; i < functionCount && i < kMaxEntries; ++i) {
        const auto rva = functions.u32(4 * i);
        if (!rva)
            break;
        if (*rva == 0 || forwarder(*rva) || (i < named.size() && named[i]))
            continue;
        // modulo 2^32, as the ordinal field
        std::string ordinal(1, '@');
        ordinal += std::to_string(static_cast<std::uint32_t>(base + i));
        if (m_names.emplace(*rva, std::move(ordinal)).second)
            m_codeStarts.push_back(*rva);
    }
}

void CodeAnnotator::readTlsCallbacks()
{
    const TlsDirectory tls = readTlsDirectory(m_layout->owner(), m_layout->loader());
    const std::size_t n = std::min(tls.callbacks.count(), kMaxEntries);
    for (std::size_t i = 0; i < n; ++i) {
        const auto rva = tls.callbacks.rva(i);
        if (!rva)
            continue;
        m_names.emplace(*rva, "AddressOfCallBacks[" + std::to_string(i) + "]");
        m_codeStarts.push_back(*rva);
    }
}

// x64 RUNTIME_FUNCTION is 12 bytes, ARM64's and ARM's 8; each begins with
// BeginAddress. x86 images have no such table.
void CodeAnnotator::readExceptionStarts()
{
    if (m_arch != CodeArch::X64 && m_arch != CodeArch::Arm64 && m_arch != CodeArch::Thumb2)
        return;
    const LoaderImage& li = image();
    const DataDirectoryEntry entry = li.directory(3);
    if (!entry.VirtualAddress || *entry.VirtualAddress == 0 || !entry.Size)
        return;
    const ByteView table = li.viewAt(*entry.VirtualAddress);
    const std::uint64_t step = m_arch == CodeArch::X64 ? 12 : 8;
    const std::uint64_t count = std::min<std::uint64_t>(*entry.Size / step, kMaxEntries);
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto begin = table.u32(i * step);
        if (!begin)
            break;
        // Thumb code addresses carry the mode in bit 0.
        m_codeStarts.push_back(m_arch == CodeArch::Thumb2 ? (*begin & ~1u) : *begin);
    }
}

std::optional<std::uint32_t> CodeAnnotator::rvaOf(std::uint64_t va) const
{
    if (va < m_imageBase || va - m_imageBase > 0xFFFFFFFFu)
        return std::nullopt;
    return static_cast<std::uint32_t>(va - m_imageBase);
}

const std::string* CodeAnnotator::importAt(std::uint32_t rva) const
{
    const auto it = m_imports.find(rva);
    return it == m_imports.end() ? nullptr : &it->second;
}

std::optional<std::uint32_t> CodeAnnotator::slotOf(const Instruction& insn) const
{
    if (!insn.memoryTarget)
        return std::nullopt;
    const auto rva = rvaOf(*insn.memoryTarget);
    if (!rva || !importAt(*rva))
        return std::nullopt;
    return rva;
}

std::string CodeAnnotator::nameAt(std::uint32_t rva) const
{
    const auto it = m_names.find(rva);
    return it == m_names.end() ? std::string() : it->second;
}

std::string CodeAnnotator::comment(const Instruction& insn) const
{
    std::string out;
    appendComment(insn, out);
    return out;
}

void CodeAnnotator::appendComment(const Instruction& insn, std::string& out) const
{
    if (insn.data)
        return;
    if (insn.memoryTarget) {
        if (const auto rva = rvaOf(*insn.memoryTarget)) {
            if (const std::string* import = importAt(*rva)) {
                out += *import;
                return;
            }
            appendTarget(*rva, true, out);
            return;
        }
    }
    if (insn.branchTarget) {
        if (const auto rva = rvaOf(*insn.branchTarget)) {
            const auto it = m_names.find(*rva);
            if (it != m_names.end())
                out += it->second;
        }
        return;
    }
    // Our choice: an immediate is taken for an address only when it lands in
    // a section's raw data; small constants then say nothing.
    if (insn.immediate && *insn.immediate >= m_imageBase && m_imageBase != 0)
        if (const auto rva = rvaOf(*insn.immediate); rva && image().sectionHolding(*rva))
            appendTarget(*rva, true, out);
}

void CodeAnnotator::appendTarget(std::uint32_t rva, bool quote, std::string& out) const
{
    const LoaderImage& li = image();
    const auto offset = li.offsetOf(rva);
    if (!offset)
        return;
    if (const auto it = m_names.find(rva); it != m_names.end()) {
        out += it->second;
        return;
    }
    const IMAGE_SECTION_HEADER* sec = li.sectionHolding(rva);
    const bool inHeaders = li.sizeOfHeaders() && rva < *li.sizeOfHeaders();
    out += inHeaders || !sec ? std::string("(headers)") : plainName(sectionNameBytes(*sec));
    if (!quote)
        return;
    const std::string text = quotedStringAt(li.viewAt(rva));
    if (!text.empty()) {
        out += ' ';
        out += text;
    }
}

void makeColumns(const Instruction& insn, const CodeAnnotator& annotator, int vaDigits, CodeColumns& out)
{
    out.va.clear();
    appendHex(out.va, insn.address, vaDigits);
    out.bytes.clear();
    // Our choice: 10 bytes fill the column; a longer instruction ends in "…".
    constexpr std::size_t kShown = 10;
    const std::size_t n = std::min<std::size_t>(insn.size, insn.bytes.size());
    for (std::size_t i = 0; i < n && i < kShown; ++i) {
        if (i != 0)
            out.bytes += ' ';
        appendHex(out.bytes, insn.bytes[i], 2);
    }
    if (n > kShown)
        out.bytes += "…";
    out.mnemonic = insn.mnemonic;
    out.operands = insn.operands;
    out.comment.clear();
    annotator.appendComment(insn, out.comment);
}

} // namespace vellumark
