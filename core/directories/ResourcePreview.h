#pragma once
// What the resource view shows for a data entry: its version information,
// string block, text, icon group lines or hex dump, and a picture file that
// an image reader takes (the icon, cursor and bitmap resources lack the
// headers such files start with).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/text/Listing.h"
#include "core/directories/ResourceWalk.h"

namespace vellumark {

// Text from UTF-16LE units, as UTF-8; an unpaired surrogate becomes U+FFFD.
void appendUtf8(std::string& out, std::u16string_view units);

// VS_VERSIONINFO: the versions and flags of VS_FIXEDFILEINFO, each string
// table's strings, then the translations. Nothing when the block's header
// does not fit.
std::optional<TextLines> versionInfoLines(std::span<const std::uint8_t> data);
// VS_VERSIONINFO as data, for readers that want facts rather than lines:
// the same blocks versionInfoLines reads.
struct VersionInfo {
    struct Fixed {
        std::uint32_t FileVersionMS, FileVersionLS, ProductVersionMS, ProductVersionLS;
        std::uint32_t FileFlagsMask, FileFlags, FileOS, FileType, FileSubtype;
    };
    // Nothing when VS_FIXEDFILEINFO's 52 bytes are not there.
    std::optional<Fixed> fixed;
    struct String {
        std::string table; // the string table's key ("040904B0"), upper-cased when hex
        std::string key;
        std::u16string value; // as stored, up to its zero
    };
    std::vector<String> strings;
    struct Translation {
        std::uint16_t language, codePage;
    };
    std::vector<Translation> translations;
};
std::optional<VersionInfo> versionInfo(std::span<const std::uint8_t> data);
// "1.2.3.4" from a version's two 32-bit halves.
std::string versionText(std::uint32_t ms, std::uint32_t ls);

// An RT_STRING block: "id: text" for each non-empty string, id counted from
// the block's ID; the strings before the end of the data.
TextLines stringTableLines(std::span<const std::uint8_t> data, std::optional<std::uint32_t> blockId);
// The text, line by line: UTF-8 or UTF-16 after a byte-order mark, or UTF-8
// without one when assumeUtf8. Nothing when the bytes are not such text.
std::optional<TextLines> textLines(std::span<const std::uint8_t> data, bool assumeUtf8);
// An RT_GROUP_ICON or RT_GROUP_CURSOR: one line per image, marked when the
// image it names is not in the file.
TextLines groupLines(const ResourceTree& tree, std::span<const std::uint8_t> data, bool cursor);

// An icon file holding one RT_ICON image (or RT_CURSOR image, which starts
// with its hot spot); a PNG image as it is. Empty when the bytes hold no image header.
std::vector<std::uint8_t> iconFile(std::span<const std::uint8_t> data, bool cursor);
// A bitmap file holding an RT_BITMAP's device-independent bitmap.
std::vector<std::uint8_t> bitmapFile(std::span<const std::uint8_t> data);

struct ResourcePreview {
    std::shared_ptr<const Listing> lines;
    // A picture file an image reader takes; empty when there is none.
    std::vector<std::uint8_t> picture;
};

// The preview of a data entry; for any other node, no lines.
ResourcePreview previewResource(const ResourceTree& tree, std::uint32_t node);

} // namespace vellumark
