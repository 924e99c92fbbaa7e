#include "core/directories/RelocListing.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "core/image/DataDirectory.h"
#include "core/text/HexFormat.h"
#include "core/image/Unit_main.h"

namespace vellumark {

namespace {

// "%s       %s" of "VirtualAddress:" and "SizeOfBlock:": the same for every
// block, its values are not printed. "SizeOfBlock:" starts where the type
// texts of the entry lines start.
constexpr std::string_view kHeading = "VirtualAddress:       SizeOfBlock:";
constexpr std::string_view kSeparator = "--------------------------------------------------------";
static_assert(kSeparator.size() == 56);
constexpr std::string_view kAfterAddress = "              "; // "%8.8X              %s"
static_assert(kAfterAddress.size() == 14);

constexpr std::uint64_t kHeaderSize = 8;
// 8 hex digits, 14 blanks and the longest type text.
constexpr std::size_t kLineCapacity = 8 + 14 + 48;

// Three blanks after "(0)", four after the other numbers.
constexpr std::array<std::string_view, 11> kRelTypes{
    "   (0)   IMAGE_REL_BASED_ABSOLUTE",
    "   (1)    IMAGE_REL_BASED_HIGH",
    "   (2)    IMAGE_REL_BASED_LOW",
    "   (3)    IMAGE_REL_BASED_HIGHLOW",
    "   (4)    IMAGE_REL_BASED_HIGHADJ",
    "   (5)    IMAGE_REL_BASED_MACHINE_SPECIFIC_5",
    "   (6)    IMAGE_REL_BASED_RESERVED",
    "   (7)    IMAGE_REL_BASED_MACHINE_SPECIFIC_7",
    "   (8)    IMAGE_REL_BASED_MACHINE_SPECIFIC_8",
    "   (9)    IMAGE_REL_BASED_MACHINE_SPECIFIC_9",
    "   (10)    IMAGE_REL_BASED_DIR64",
};

static_assert([] {
    for (std::string_view t : kRelTypes)
        if (8 + 14 + t.size() > kLineCapacity)
            return false;
    return true;
}());

std::string_view relTypeView(int type)
{
    if (type < 0 || type >= static_cast<int>(kRelTypes.size()))
        return "*";
    return kRelTypes[static_cast<std::size_t>(type)];
}

// The two digits of every byte value, made once by the formatter, so that an
// address is four look-ups.
const std::array<std::array<char, 2>, 256>& hexDigitPairs()
{
    static const auto pairs = [] {
        std::array<std::array<char, 2>, 256> t{};
        for (unsigned b = 0; b < 256; ++b) {
            const std::string d = formatHex(b, 2);
            t[b] = {d[0], d[1]};
        }
        return t;
    }();
    return pairs;
}

} // namespace

std::string RelType(int type)
{
    return std::string(relTypeView(type));
}

// The walk keeps per block where its lines come from; the lines themselves are
// made when asked for.
struct RelocWalk {
    static RelocListing run(const ImageBuffer& buffer, std::uint64_t start, std::uint64_t size)
    {
        RelocListing out{{}, RelocEnd::BufferEnd};
        RelocLines& l = out.lines;
        l.m_owner = buffer.share();
        l.m_mem = buffer.view();
        const ByteView mem = l.m_mem;
        const std::uint64_t dirEnd = start + size; // both below 2^33: no wrap
        std::uint64_t lines = 0;
        std::size_t longestLength = 0;
        auto longer = [&](std::size_t length) {
            if (length > longestLength) {
                longestLength = length;
                l.m_longest = static_cast<std::size_t>(lines);
            }
        };

        std::uint64_t base = start;
        for (;;) {
            // Our choice: a block whose header starts inside the directory is
            // listed whole, as the loader applies it, even where its entries
            // run past the directory's Size; none starts at or past its end.
            // There lie other data (on a signed image, the certificate table)
            // that can look like blocks for hundreds of lines.
            if (base >= dirEnd) {
                out.end = RelocEnd::DirectoryEnd;
                break;
            }
            const auto virtualAddress = mem.u32(base);
            const auto sizeOfBlock = mem.u32(base + 4);
            if (!virtualAddress || !sizeOfBlock) {
                out.end = RelocEnd::BufferEnd;
                break;
            }
            // The terminating header prints nothing.
            if (*virtualAddress == 0 || *sizeOfBlock == 0) {
                out.end = RelocEnd::ZeroHeader;
                break;
            }
            // Rounds down: the odd last byte of a block belongs to no entry. A
            // size below the header's 8 bytes has no entries instead of wrapping.
            const std::uint64_t declared = *sizeOfBlock >= kHeaderSize ? (*sizeOfBlock - 8) / 2 : 0;
            const std::uint64_t entries = base + kHeaderSize; // the header was read: not past the buffer
            // Our choice: a block cut by the buffer's end lists the entries
            // before the cut and no separator.
            const std::uint64_t count = std::min(declared, (mem.size() - entries) / 2);
            const bool cut = count < declared;
            l.m_blocks.push_back({entries, *virtualAddress, static_cast<std::uint32_t>(count)});
            l.m_firstLine.push_back(lines);
            longer(kHeading.size());
            ++lines;
            for (std::uint64_t k = 0; k < count; ++k, ++lines)
                longer(8 + kAfterAddress.size() + relTypeView(*mem.u16(entries + 2 * k) >> 12).size());
            if (cut) {
                out.end = RelocEnd::BufferEnd;
                break;
            }
            longer(kSeparator.size());
            ++lines;
            // Our choice: a block shorter than its own header cannot say where the
            // next one starts, so the walk stops after listing it.
            if (*sizeOfBlock < kHeaderSize) {
                out.end = RelocEnd::ShortBlock;
                break;
            }
            base += *sizeOfBlock;
        }
        l.m_lines = static_cast<std::size_t>(lines);
        l.m_blocks.shrink_to_fit();
        l.m_firstLine.shrink_to_fit();
        return out;
    }
};

std::string RelocLines::line(std::size_t i) const
{
    char text[kLineCapacity];
    return std::string(text, writeLine(i, text));
}

void RelocLines::appendLine(std::size_t i, std::string& out) const
{
    char text[kLineCapacity];
    out.append(text, writeLine(i, text));
}

std::optional<RowStructure> RelocLines::rowStructure(std::size_t i) const
{
    if (i >= m_lines)
        return std::nullopt;
    const std::size_t k = blockOf(i);
    const Block& b = m_blocks[k];
    const std::uint64_t within = i - m_firstLine[k];
    if (within == 0)
        return structureAtOffset(m_mem, "IMAGE_BASE_RELOCATION", b.entries - kHeaderSize, kHeaderSize);
    if (within > b.count)
        return std::nullopt;
    return structureAtOffset(m_mem, "TypeOffset", b.entries + 2 * (within - 1), 2);
}

std::size_t RelocLines::blockOf(std::size_t i) const
{
    // Rows are mostly asked for in order (drawn, copied): the block of the
    // last line asked for, or the one after it, usually holds this one.
    const std::size_t hint = m_hint.block.load(std::memory_order_relaxed);
    for (std::size_t k = hint; k < m_blocks.size() && k <= hint + 1; ++k) {
        const bool last = k + 1 == m_blocks.size();
        if (m_firstLine[k] <= i && (last || i < m_firstLine[k + 1])) {
            if (k != hint)
                m_hint.block.store(k, std::memory_order_relaxed);
            return k;
        }
    }
    const auto next = std::upper_bound(m_firstLine.begin(), m_firstLine.end(), static_cast<std::uint64_t>(i));
    const auto k = static_cast<std::size_t>(next - m_firstLine.begin()) - 1;
    m_hint.block.store(k, std::memory_order_relaxed);
    return k;
}

std::size_t RelocLines::writeLine(std::size_t i, char* text) const
{
    const std::size_t k = blockOf(i);
    const Block& b = m_blocks[k];
    const std::uint64_t within = i - m_firstLine[k];
    if (within == 0) {
        std::memcpy(text, kHeading.data(), kHeading.size());
        return kHeading.size();
    }
    if (within > b.count) {
        std::memcpy(text, kSeparator.data(), kSeparator.size());
        return kSeparator.size();
    }
    // "%8.8X              %s"; the page plus the offset, modulo 2^32. The walk
    // found every listed entry inside the buffer.
    const std::uint16_t entry = m_mem.u16(b.entries + 2 * (within - 1)).value_or(0);
    const std::uint32_t address = b.virtualAddress + (entry & 0xFFFu);
    const auto& digits = hexDigitPairs();
    for (int byte = 0; byte < 4; ++byte)
        std::memcpy(text + 2 * byte, digits[(address >> (24 - 8 * byte)) & 0xFFu].data(), 2);
    std::size_t len = 8;
    std::memcpy(text + len, kAfterAddress.data(), kAfterAddress.size());
    len += kAfterAddress.size();
    const std::string_view type = relTypeView(entry >> 12);
    std::memcpy(text + len, type.data(), type.size());
    return len + type.size();
}

std::size_t RelocLines::bytesHeld() const
{
    return sizeof(*this) + m_blocks.capacity() * sizeof(Block) + m_firstLine.capacity() * sizeof(std::uint64_t);
}

RelocListing walkRelocations(const ImageBuffer& mem, std::uint64_t start, std::uint64_t size)
{
    return RelocWalk::run(mem, start, size);
}

RelocListing buildRelocListing(const ImageBuffer& buffer, MessageSink& sink)
{
    const ByteView mem = buffer.view();
    const Platform platform = evaluateTagTwice(mem, sink);
    // Our choice: an unknown layout has no directory: the listing stays empty.
    const DataDirectoryEntry entry = dataDirectoryEntry(mem, platform, kBaseRelocDirectory);
    if (!entry.VirtualAddress || !entry.Size || *entry.VirtualAddress == 0 || *entry.Size == 0)
        return {{}, RelocEnd::NoTable};
    DistinctMessages messages(sink);
    const auto offset = RvaTranslator(mem, platform).offsetOf(*entry.VirtualAddress, messages);
    // Our choice: after the translation's message the listing stays empty,
    // rather than walking from the start of the file.
    if (!offset)
        return {{}, RelocEnd::TranslationFailed};
    return walkRelocations(buffer, *offset, *entry.Size);
}

} // namespace vellumark
