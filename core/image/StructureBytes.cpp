/*
 * Locates a structure by RVA or file offset, records whether all its bytes are in the file, and
 * words the line shown when they are not.
 */
#include "core/image/StructureBytes.h"

#include <utility>

#include "core/text/HexFormat.h"

namespace vellumark {

RowStructure structureAtRva(const LoaderImage& image, std::string name, std::uint32_t rva, std::uint64_t size)
{
    RowStructure s{std::move(name), size, rva, image.offsetOf(rva)};
    // The offset test matters for size 0: an unmapped RVA gives an empty view, which would
    // otherwise count as large enough.
    s.inFile = s.offset && image.viewAt(rva).size() >= size;
    return s;
}

RowStructure structureAtOffset(ByteView mem, std::string name, std::uint64_t offset, std::uint64_t size)
{
    RowStructure s{std::move(name), size, std::nullopt, offset};
    s.inFile = mem.contains(offset, size);
    return s;
}

std::string notInFileLine(const RowStructure& s)
{
    std::string out = s.name + "（";
    out += s.rva ? "RVA " + formatHex(*s.rva, 8) : "偏移 " + formatHex(s.offset.value_or(0), 8);
    out += "，" + std::to_string(s.size) + " 字节）不在文件中";
    return out;
}

} // namespace vellumark
