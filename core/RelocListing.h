#pragma once
// The base relocation listing: block by block, one line per entry with the
// address it fixes up and the name of its type.

#include <cstdint>
#include <string>

#include "core/ByteView.h"
#include "core/Listing.h"
#include "core/MessageSink.h"

namespace vellumark {

// The type's text for 0 to 10, "*" for any other number.
std::string RelType(int type);

enum class RelocEnd {
    NoTable,           // no layout, or entry 5 missing, or its address or size 0
    TranslationFailed, // the directory's RVA did not translate: nothing listed
    ZeroHeader,        // a block header with a zero field
    DirectoryEnd,      // a header or an entry would reach past the directory's end
    ShortBlock,        // a SizeOfBlock of 1 to 7
    BufferEnd,         // a header or an entry past the end of the buffer
};

struct RelocListing {
    TextLines lines;
    RelocEnd end;
};

// The walk over the blocks from file offset `start` until `start + size`.
RelocListing walkRelocations(ByteView mem, std::uint64_t start, std::uint64_t size);

// The listing of the image's base relocation directory. Evaluates the tag as
// the window does (twice on an unknown layout); a failed translation shows
// its message through the sink and lists nothing.
RelocListing buildRelocListing(ByteView mem, MessageSink& sink);

} // namespace vellumark
