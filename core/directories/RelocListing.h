#pragma once
// The base relocation listing: block by block, one line per entry with the
// address it fixes up and the name of its type.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/image/ByteView.h"
#include "core/text/Listing.h"
#include "core/text/MessageSink.h"
#include "core/image/StructureBytes.h"

namespace vellumark {

// The type's text for 0 to 10, "*" for any other number.
std::string RelType(int type);

enum class RelocEnd {
    NoTable,           // no layout, or entry 5 missing, or its address or size 0
    TranslationFailed, // the directory's RVA did not translate: nothing listed
    ZeroHeader,        // a block header with a zero field
    DirectoryEnd,      // the next block would start at or past the directory's end
    ShortBlock,        // a SizeOfBlock of 1 to 7
    BufferEnd,         // a header or an entry past the end of the buffer
};

// The listing's lines, made on demand from what the walk found: per block its
// page, where its entries lie and how many are listed. The entries are read
// from the buffer they were found in, shared, so that a later load does not
// change what the listing shows; a large directory costs about an index.
class RelocLines final : public Listing {
public:
    std::size_t size() const override { return m_lines; }
    std::string line(std::size_t i) const override;
    std::size_t longestLine() const override { return m_longest; }
    // Line i appended to out.
    void appendLine(std::size_t i, std::string& out) const;
    // The bytes this listing holds beyond the shared buffer.
    std::size_t bytesHeld() const;

    // The blocks as the walk found them, for readers that want facts rather than lines.
    std::size_t blockCount() const { return m_blocks.size(); }
    std::uint32_t blockPage(std::size_t b) const { return m_blocks[b].virtualAddress; }
    std::uint32_t blockEntries(std::size_t b) const { return m_blocks[b].count; }
    // Entry k of block b as stored: the type in the high 4 bits, the offset
    // in the low 12; k < blockEntries(b).
    std::uint16_t blockEntry(std::size_t b, std::uint32_t k) const
    {
        return m_mem.u16(m_blocks[b].entries + 2ull * k).value_or(0);
    }
    // What line i stands for: a block's heading its IMAGE_BASE_RELOCATION
    // header, an entry's line its 2-byte TypeOffset; nothing for a separator.
    std::optional<RowStructure> rowStructure(std::size_t i) const;

private:
    friend struct RelocWalk;
    std::size_t blockOf(std::size_t i) const;
    // Line i written to text, which holds at least a line's capacity; its length.
    std::size_t writeLine(std::size_t i, char* text) const;

    struct Block {
        std::uint64_t entries;        // file offset of the first entry
        std::uint32_t virtualAddress; // the page
        std::uint32_t count;          // entries listed
    };
    std::shared_ptr<const std::uint8_t[]> m_owner;
    ByteView m_mem;
    std::vector<Block> m_blocks;
    // The index of each block's heading line. A block cut by the buffer's
    // end, always the last, has no separator line.
    std::vector<std::uint64_t> m_firstLine;
    std::size_t m_lines = 0;
    std::size_t m_longest = kUnknown;
    // The block of the line last asked for: where the next one is looked for
    // first. Copies take its value; it never changes what a line says.
    struct Hint {
        std::atomic<std::size_t> block{0};
        Hint() = default;
        Hint(const Hint& other) : block(other.block.load(std::memory_order_relaxed)) {}
        Hint& operator=(const Hint& other)
        {
            block.store(other.block.load(std::memory_order_relaxed), std::memory_order_relaxed);
            return *this;
        }
    };
    mutable Hint m_hint;
};

struct RelocListing {
    RelocLines lines;
    RelocEnd end;
};

// The walk over the blocks from file offset `start` until `start + size` in
// the buffer's current bytes.
RelocListing walkRelocations(const ImageBuffer& mem, std::uint64_t start, std::uint64_t size);

// The listing of the image's base relocation directory. Evaluates the tag as
// the window does (twice on an unknown layout); a failed translation shows
// its message through the sink and lists nothing.
RelocListing buildRelocListing(const ImageBuffer& mem, MessageSink& sink);

} // namespace vellumark
