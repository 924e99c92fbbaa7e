#pragma once
// Where the structure a window's row stands for lies in the file, for "show
// these bytes": an import thunk, an export address, a relocation entry, a
// debug directory entry. Found by the loader's RVA rule or at a file offset.

#include <cstdint>
#include <optional>
#include <string>

#include "core/image/ByteView.h"
#include "core/image/LoaderRva.h"

namespace vellumark {

struct RowStructure {
    // Its name as the PE/COFF documentation spells it.
    std::string name;
    std::uint64_t size = 0;
    // Its RVA, when it was found by one.
    std::optional<std::uint32_t> rva;
    // Its first byte in the file; nothing when that byte has no place there.
    std::optional<std::uint64_t> offset;
    // Every byte of it lies in the file.
    bool inFile = false;
};

// The `size` bytes the loader maps at rva. Our choice: they are in the file
// only when all of them lie in the region that holds rva (the header region
// or the section's raw data): past it the loader reads no file bytes.
RowStructure structureAtRva(const LoaderImage& image, std::string name, std::uint32_t rva, std::uint64_t size);

// The `size` bytes at a file offset; in the file when all of them lie in mem.
RowStructure structureAtOffset(ByteView mem, std::string name, std::uint64_t offset, std::uint64_t size);

// The one line a window shows for a structure not in the file:
// "IMAGE_THUNK_DATA64（RVA 00002010，8 字节）不在文件中".
std::string notInFileLine(const RowStructure& s);

} // namespace vellumark
