/*
 * Turns the exception directory of a loaded image into lines of text made on request, and decodes
 * the unwind data that an x64 entry points to. Reading starts in readExceptionDirectory, which
 * picks a format from the machine, cuts the table to the bytes present and gathers notes about
 * what could not be read. The listing it returns keeps the table view, a copy of the image and a
 * share of the buffer, and formats a line from them when asked. Line numbers run through the
 * notes, then the header, then the entries, so the methods that take a line rely on firstEntryLine
 * or the same subtraction. decodeUnwindInfo works apart from the listing, from an image and an
 * RVA.
 */
#include "core/directories/ExceptionDirectory.h"

#include <algorithm>
#include <span>
#include <utility>

#include "core/image/ImageLayout.h"
#include "core/text/HexFormat.h"

namespace vellumark {

namespace {

inline constexpr int kExceptionDirectory = 3;

// Indexed by the four-bit register number in an unwind code or the frame register field. The order
// is the x64 encoding, with RCX, RDX and RBX after RAX, so sorting it would mislabel registers.
constexpr const char* kRegisters[16] = {"RAX", "RCX", "RDX", "RBX", "RSP", "RBP", "RSI", "RDI",
                                        "R8",  "R9",  "R10", "R11", "R12", "R13", "R14", "R15"};

// The position is the operation number. A four-bit operation can reach 15, so users must check the
// bound; 11 to 15 have no name here.
constexpr const char* kOperations[11] = {
    "UWOP_PUSH_NONVOL",     "UWOP_ALLOC_LARGE",    "UWOP_ALLOC_SMALL", "UWOP_SET_FPREG",
    "UWOP_SAVE_NONVOL",     "UWOP_SAVE_NONVOL_FAR", "UWOP_EPILOG",      "UWOP_SPARE_CODE",
    "UWOP_SAVE_XMM128",     "UWOP_SAVE_XMM128_FAR", "UWOP_PUSH_MACHFRAME",
};

// These bits apply to the five-bit flags value after it is shifted down past the version, not to
// the raw header byte.
constexpr std::uint8_t kEHandler = 0x1;
constexpr std::uint8_t kUHandler = 0x2;
constexpr std::uint8_t kChainInfo = 0x4;

// Three 32-bit fields for x64, two for the two-word machines. Dump would also get 8, but the line
// and row paths turn dumps away before they ask.
std::uint32_t entrySizeOf(ExceptionFormat f) { return f == ExceptionFormat::X64 ? 12 : 8; }

// The 16-bit slots an unwind code takes, itself included.
unsigned slotsOf(unsigned op, unsigned info)
{
    // The result is both the step of the decoding loop and the choice of operand width: 2 means a
    // 16-bit operand follows, 3 a 32-bit one.
    switch (op) {
    case 1:
        return info == 0 ? 2 : 3;
    case 4:
    case 8:
        return 2;
    case 5:
    case 9:
        return 3;
    // Our choice: an epilog code (version 2) takes two slots and the spare
    // code three, as the linkers that write them count them.
    case 6:
        return 2;
    case 7:
        return 3;
    // Unnamed operations count as one slot, so the result is never 0 and the decoding loop always
    // advances.
    default:
        return 1;
    }
}

// Joins the names of the set bits: 5 gives "UNW_FLAG_EHANDLER | UNW_FLAG_CHAININFO", while 9 gives
// the handler name and then the unknown remainder 8.
std::string flagsText(unsigned flags)
{
    if (flags == 0)
        return "UNW_FLAG_NHANDLER";
    std::string out;
    const auto add = [&](const char* name) {
        if (!out.empty())
            out += " | ";
        out += name;
    };
    if (flags & kEHandler)
        add("UNW_FLAG_EHANDLER");
    if (flags & kUHandler)
        add("UNW_FLAG_UHANDLER");
    if (flags & kChainInfo)
        add("UNW_FLAG_CHAININFO");
    if (const unsigned rest = flags & ~unsigned{kEHandler | kUHandler | kChainInfo})
        add(("未知位 " + formatHex(rest, 2)).c_str());
    return out;
}

} // namespace

ExceptionFormat exceptionFormatOf(std::optional<std::uint16_t> machine)
{
    // An empty optional equals no number, so an unreadable machine fails both tests and ends as
    // Dump.
    if (machine == 0x8664)
        return ExceptionFormat::X64;
    if (machine == 0xAA64 || machine == 0x01C4)
        return ExceptionFormat::TwoWord;
    return ExceptionFormat::Dump;
}

ExceptionListing::ExceptionListing(std::shared_ptr<const std::uint8_t[]> owner, LoaderImage image,
                                   ExceptionFormat format, ByteView table, std::uint64_t entries,
                                   std::vector<std::string> notes, CertificateDump dump)
    : m_owner(std::move(owner)), m_image(std::move(image)), m_format(format), m_table(table), m_entries(entries),
      m_notes(std::move(notes)), m_dump(std::move(dump))
{
}

std::size_t ExceptionListing::firstEntryLine() const
{
    // No header line over a table that is not in the file.
    return m_notes.size() + (m_format == ExceptionFormat::Dump || m_table.size() == 0 ? 0 : 1);
}

std::optional<std::uint64_t> ExceptionListing::entryOfLine(std::size_t line) const
{
    if (m_format == ExceptionFormat::Dump || line < firstEntryLine() || line - firstEntryLine() >= m_entries)
        return std::nullopt;
    return line - firstEntryLine();
}

std::size_t ExceptionListing::size() const
{
    if (m_format == ExceptionFormat::Dump)
        // A dump of a missing table is the notes alone.
        return m_notes.size() + (m_table.size() ? m_dump.size() : 0);
    // A table too short for one entry still gets its header: an x64 Size of 4 yields one note and
    // the header, two lines in all.
    return firstEntryLine() + static_cast<std::size_t>(m_entries);
}

std::string ExceptionListing::line(std::size_t i) const
{
    std::string out;
    appendLine(i, out);
    return out;
}

void ExceptionListing::appendLine(std::size_t i, std::string& out) const
{
    if (i < m_notes.size()) {
        out += m_notes[i];
        return;
    }
    // From here i counts from the first line after the notes: the header for a table, or the first
    // dump line. Callers must keep the original i below size(), since a missing table has no
    // header to show.
    i -= m_notes.size();
    if (m_format == ExceptionFormat::Dump) {
        // The certificate view's dump lines, offsets within the directory.
        m_dump.appendLine(i, out);
        return;
    }
    if (i == 0) {
        out += m_format == ExceptionFormat::X64 ? "BeginAddress  EndAddress  UnwindInfoAddress"
                                                : "BeginAddress  UnwindData";
        return;
    }
    appendEntry(i - 1, out);
}

void ExceptionListing::appendEntry(std::uint64_t i, std::string& out) const
{
    // "%8.8X  %8.8X  %8.8X" (x64) or "%8.8X  %8.8X" (two words). Digits are
    // written in place: a large table's lines are made as they scroll by.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const std::uint32_t size = entrySizeOf(m_format);
    const std::uint64_t at = i * size;
    // The longest line is three 8-digit numbers and two 2-space gaps, 28 characters, so 30 hold
    // it. No terminator is written; append takes the length.
    char text[3 * 10];
    std::size_t n = 0;
    for (std::uint32_t k = 0; k < size; k += 4) {
        if (k) {
            text[n++] = ' ';
            text[n++] = ' ';
        }
        const std::uint32_t v = m_table.u32(at + k).value_or(0);
        for (int shift = 28; shift >= 0; shift -= 4)
            text[n++] = kDigits[(v >> shift) & 0xF];
    }
    out.append(text, n);
}

std::vector<std::string> ExceptionListing::unwindInfo(std::uint64_t i) const
{
    if (m_format != ExceptionFormat::X64 || i >= m_entries)
        return {};
    // The unwind RVA is the third field, 8 bytes into a 12-byte entry: for entry 2 it is read at 2
    // * 12 + 8 = 32.
    return decodeUnwindInfo(m_image, m_table.u32(i * 12 + 8).value_or(0));
}

std::vector<std::string> decodeUnwindInfo(const LoaderImage& image, std::uint32_t rva)
{
    std::vector<std::string> out;
    out.push_back("UnwindInfoAddress: " + formatHex(rva, 8));
    const ByteView v = image.viewAt(rva);
    if (v.size() == 0) {
        out.back() += std::string(" ") + kNotInFileText;
        return out;
    }
    // The four header bytes are read as one little-endian value. For example, 0x35061219 gives
    // version 1, flags 3, prolog 0x12, 6 code slots, frame register 5 (RBP) and frame offset 3,
    // which stands for 48 bytes.
    const auto head = v.u32(0);
    if (!head) {
        out.push_back(std::string("UNWIND_INFO 的头部") + kNotInFileText);
        return out;
    }
    const unsigned version = *head & 0x7;
    const unsigned flags = (*head >> 3) & 0x1F;
    const unsigned prolog = (*head >> 8) & 0xFF;
    const unsigned count = (*head >> 16) & 0xFF;
    const unsigned frameRegister = (*head >> 24) & 0xF;
    const unsigned frameOffset = (*head >> 28) & 0xF;
    out.push_back("Version: " + std::to_string(version));
    out.push_back("Flags: " + formatHex(flags, 2) + " (" + flagsText(flags) + ")");
    out.push_back("SizeOfProlog: " + formatHex(prolog, 2));
    out.push_back("CountOfCodes: " + formatHex(count, 2));
    out.push_back("FrameRegister: " + formatHex(frameRegister, 1) +
                  (frameRegister ? std::string(" (") + kRegisters[frameRegister] + ")" : std::string(" (无)")));
    out.push_back("FrameOffset: " + formatHex(frameOffset, 1) + " (" + formatHex(frameOffset * 16u, 2) + " 字节)");

    // "CodeOffset  UnwindOp  info", one line per code; its extra slots are its operands.
    unsigned slot = 0;
    // CountOfCodes counts slots, not operations: a count of 3 may be one two-slot allocation and
    // one push, shown as two lines.
    while (slot < count) {
        // The low byte is the prolog offset, the next four bits the operation, the top four its
        // info: 0x5004 is a push of RBP at offset 4. A missing slot gets zeros only until the
        // check below ends the decoding.
        const auto code = v.u16(4 + 2 * std::uint64_t{slot});
        const unsigned op = code ? (*code >> 8) & 0xF : 0;
        const unsigned info = code ? (*code >> 12) & 0xF : 0;
        const unsigned slots = slotsOf(op, info);
        // Both widths are tried for every code, and a failed read matters only if the slot count
        // calls for that width. The check below is what lets the switch dereference them, so
        // slotsOf and the switch must agree on each operation's width.
        const auto operand16 = v.u16(4 + 2 * std::uint64_t{slot} + 2);
        const auto operand32 = v.u32(4 + 2 * std::uint64_t{slot} + 2);
        if (!code || (slots == 2 && !operand16) || (slots == 3 && !operand32)) {
            out.push_back("其余的展开代码" + std::string(kNotInFileText));
            return out;
        }
        std::string line = "  " + formatHex(*code & 0xFF, 2) + "  ";
        line += op < std::size(kOperations) ? kOperations[op] : "UWOP_" + std::to_string(op);
        line += "  ";
        const std::string reg = kRegisters[info];
        const std::string xmm = "XMM" + std::to_string(info);
        switch (op) {
        case 0:
            line += reg;
            break;
        case 1:
            // The short form stores the size divided by 8, so 0x20 means 0x100 bytes; the long
            // form stores it unscaled.
            line += "大小 " + formatHex(info == 0 ? std::uint64_t{*operand16} * 8 : std::uint64_t{*operand32}, 8);
            break;
        case 2:
            // Info 0 to 15 covers sizes 8 to 128 in steps of 8.
            line += "大小 " + formatHex(info * 8u + 8u, 8);
            break;
        case 3:
            // Register and offset come from the header, not from this code's info; a frame
            // register of 0 means none, hence the question mark.
            line += std::string(frameRegister ? kRegisters[frameRegister] : "?") + " = RSP + " +
                    formatHex(frameOffset * 16u, 8);
            break;
        case 4:
            line += reg + " → [RSP + " + formatHex(std::uint64_t{*operand16} * 8, 8) + "]";
            break;
        case 5:
            line += reg + " → [RSP + " + formatHex(*operand32, 8) + "]";
            break;
        case 8:
            // XMM saves are scaled by 16, general registers by 8; the FAR forms hold plain byte
            // offsets.
            line += xmm + " → [RSP + " + formatHex(std::uint64_t{*operand16} * 16, 8) + "]";
            break;
        case 9:
            line += xmm + " → [RSP + " + formatHex(*operand32, 8) + "]";
            break;
        case 10:
            line += info ? "带错误码" : "无错误码";
            break;
        default:
            line += "OpInfo " + formatHex(info, 1);
            break;
        }
        out.push_back(std::move(line));
        slot += slots;
    }

    // The codes' array holds an even number of slots; the handler or the
    // chained entry follows it.
    const std::uint64_t after = 4 + 2 * std::uint64_t{(count + 1) & ~1u};
    // Rounding up makes 3 and 4 codes both end at offset 4 + 2 * 4 = 12. The chain flag is tested
    // first, so with a handler flag also set only the chained entry is shown.
    if (flags & kChainInfo) {
        const auto b = v.u32(after), e = v.u32(after + 4), u = v.u32(after + 8);
        if (b && e && u)
            out.push_back("链接的 RUNTIME_FUNCTION: " + formatHex(*b, 8) + "  " + formatHex(*e, 8) + "  " +
                          formatHex(*u, 8));
        else
            out.push_back(std::string("链接的 RUNTIME_FUNCTION") + kNotInFileText);
    } else if (flags & (kEHandler | kUHandler)) {
        if (const auto h = v.u32(after))
            out.push_back("ExceptionHandler: " + formatHex(*h, 8));
        else
            out.push_back(std::string("ExceptionHandler") + kNotInFileText);
    }
    return out;
}

std::optional<RowStructure> ExceptionListing::rowStructure(std::size_t line) const
{
    const auto entry = entryOfLine(line);
    const auto directory = m_image.directory(kExceptionDirectory).VirtualAddress;
    if (!entry || !directory)
        return std::nullopt;
    // The entry's RVA is the directory's start plus index times size: entry 2 of an x64 table at
    // 0x3000 is at 0x3018.
    const std::uint32_t size = entrySizeOf(m_format);
    // modulo 2^32, as an RVA
    return structureAtRva(m_image, "RUNTIME_FUNCTION", static_cast<std::uint32_t>(*directory + *entry * size), size);
}

std::shared_ptr<const ExceptionListing> readExceptionDirectory(const ImageBuffer& buffer)
{
    const ByteView mem = buffer.view();
    const Platform platform = platformOf(mem);
    const LoaderImage& image = loaderOf(buffer);
    const ExceptionFormat format = exceptionFormatOf(image.machine());
    std::vector<std::string> notes;
    const auto owner = buffer.share();
    // Moves the notes into the listing, so it may run once only, after the last note is added;
    // each path returns its result directly.
    const auto make = [&](ByteView table, std::uint64_t entries, CertificateDump dump = {}) {
        return std::make_shared<const ExceptionListing>(owner, image, format, table, entries, std::move(notes),
                                                        std::move(dump));
    };
    if (platform == Platform::Unknown) {
        notes.push_back("未知的可选头格式");
        return make({}, 0);
    }
    const DataDirectoryEntry entry = image.directory(kExceptionDirectory);
    // This catches fields that could not be read. A Size that was read as 0 passes.
    if (!entry.VirtualAddress || !entry.Size) {
        notes.push_back("数据目录项不在文件中");
        return make({}, 0);
    }
    // Our choice: RVA 0 is the file's first byte, so it means no directory
    // even where the entry's Size is not 0.
    if (*entry.VirtualAddress == 0) {
        notes.push_back("VirtualAddress 为 0：没有异常目录");
        return make({}, 0);
    }
    const ByteView region = image.viewAt(*entry.VirtualAddress);
    if (region.size() == 0) {
        notes.push_back(notInFile("VirtualAddress", *entry.VirtualAddress, 8));
        return make({}, 0);
    }
    // Our choice: a Size beyond the directory's region (the header region or
    // the section's raw data) shows what lies inside it and says so.
    const std::uint64_t n = std::min<std::uint64_t>(*entry.Size, region.size());
    if (n < *entry.Size)
        notes.push_back("Size 为 " + formatHex(*entry.Size, 8) + "，文件中只有 " + formatHex(n, 8) + " 字节");
    // n is at most the region's size, so this range lies inside it.
    const ByteView table = *region.subview(0, n);
    if (format == ExceptionFormat::Dump) {
        // The dump is given bytes counted from the owner's start, so it needs the file offset
        // rather than the RVA. Its entry count stays 0.
        const std::uint64_t offset = *image.offsetOf(*entry.VirtualAddress);
        return make(table, 0,
                    CertificateDump(owner, std::span<const std::uint8_t>(owner.get() + offset, static_cast<std::size_t>(n))));
    }
    const std::uint32_t size = entrySizeOf(format);
    // Only whole entries are listed: 32 bytes of x64 table give two entries and a note about the 8
    // left over.
    if (n % size)
        notes.push_back("Size 不是 " + std::to_string(size) + " 的倍数：末尾 " + std::to_string(n % size) +
                        " 字节不成一项");
    return make(table, n / size);
}

} // namespace vellumark
