#include "core/RelocListing.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "core/DataDirectory.h"
#include "core/HexFormat.h"
#include "core/Unit_main.h"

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

} // namespace

std::string RelType(int type)
{
    return std::string(relTypeView(type));
}

RelocListing walkRelocations(ByteView mem, std::uint64_t start, std::uint64_t size)
{
    RelocListing out{{}, RelocEnd::BufferEnd};
    TextLines& lines = out.lines;
    const std::uint64_t dirEnd = start + size; // both below 2^33: no wrap
    // About one line per two bytes of the directory; a bogus Size reserves no more than the buffer holds.
    const std::uint64_t inside = start < mem.size() ? std::min(dirEnd, mem.size()) - start : 0;
    const std::uint64_t lineGuess = std::min<std::uint64_t>(inside / 2 + 2, std::uint64_t{1} << 22);
    lines.reserve(static_cast<std::size_t>(lineGuess * 58), static_cast<std::size_t>(lineGuess));

    std::uint64_t base = start;
    for (;;) {
        // Our choice: nothing past the directory's Size is read, neither a
        // header nor an entry. There lie other data (on a signed image, the
        // certificate table) that can look like blocks for hundreds of lines.
        if (base + kHeaderSize > dirEnd) {
            out.end = RelocEnd::DirectoryEnd;
            return out;
        }
        const auto virtualAddress = mem.u32(base);
        const auto sizeOfBlock = mem.u32(base + 4);
        if (!virtualAddress || !sizeOfBlock) {
            out.end = RelocEnd::BufferEnd;
            return out;
        }
        // The terminating header prints nothing.
        if (*virtualAddress == 0 || *sizeOfBlock == 0) {
            out.end = RelocEnd::ZeroHeader;
            return out;
        }
        lines.add(kHeading);
        // Rounds down: the odd last byte of a block belongs to no entry. A
        // size below the header's 8 bytes has no entries instead of wrapping.
        const std::uint32_t count = *sizeOfBlock >= kHeaderSize ? (*sizeOfBlock - 8) / 2 : 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            // Our choice: a block cut by the directory's or the buffer's end
            // lists the entries before the cut and no separator.
            const std::uint64_t at = base + kHeaderSize + 2 * static_cast<std::uint64_t>(i);
            if (at + 2 > dirEnd) {
                out.end = RelocEnd::DirectoryEnd;
                return out;
            }
            const auto entry = mem.u16(at);
            if (!entry) {
                out.end = RelocEnd::BufferEnd;
                return out;
            }
            // "%8.8X              %s"; the page plus the offset, modulo 2^32.
            const std::uint32_t address = *virtualAddress + (*entry & 0xFFFu);
            const std::string hex = formatHex(address, 8);
            const std::string_view type = relTypeView(*entry >> 12);
            // One append per line: hex digits, the blanks, the type's text.
            char text[kLineCapacity];
            std::size_t len = 0;
            for (std::string_view piece : {std::string_view(hex), kAfterAddress, type}) {
                std::memcpy(text + len, piece.data(), piece.size());
                len += piece.size();
            }
            lines.add(std::string_view(text, len));
        }
        lines.add(kSeparator);
        // Our choice: a block shorter than its own header cannot say where the
        // next one starts, so the walk stops after listing it.
        if (*sizeOfBlock < kHeaderSize) {
            out.end = RelocEnd::ShortBlock;
            return out;
        }
        base += *sizeOfBlock;
    }
}

RelocListing buildRelocListing(ByteView mem, MessageSink& sink)
{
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
    return walkRelocations(mem, *offset, *entry.Size);
}

} // namespace vellumark
