#pragma once
// Where the bytes of a header field lie in the file, by the field's name as
// the header views name their edits ("e_lfanew", "ImageBase", "Signature").

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/image/ImageLayout.h"

namespace vellumark {

struct FieldRange {
    std::uint64_t offset;
    std::uint64_t size;
};

// The field's bytes for the image's layout (the DOS header's at 0; the NT
// headers' at e_lfanew, the optional header's by Magic). Nothing for a name
// no header has, a field the layout lacks (BaseOfData in PE32+), or without
// e_lfanew. The range may reach past the buffer's end: the caller says so.
std::optional<FieldRange> headerFieldRange(const ImageLayout& layout, std::string_view field);

enum class HeaderPart { Dos, File, Optional };
// The names headerFieldRange knows for the part, in header order; the
// optional header's for the platform (none for an unknown one). The file
// header's leave out the NT signature.
std::vector<std::string_view> headerFieldNames(HeaderPart part, Platform platform);

} // namespace vellumark
