#pragma once
// The resource directory as the file nests it: the root, then (by convention)
// type, name and language levels, ending in data entries. Read with the
// loader's RVA rule; every directory is expanded once, so a loop shows once.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/image/ByteView.h"
#include "core/image/StructureBytes.h"
#include "core/image/Unit_main.h"

namespace vellumark {

inline constexpr int kResourceDirectory = 2;

struct IMAGE_RESOURCE_DIRECTORY {
    std::uint32_t Characteristics;
    std::uint32_t TimeDateStamp;
    std::uint16_t MajorVersion;
    std::uint16_t MinorVersion;
    std::uint16_t NumberOfNamedEntries;
    std::uint16_t NumberOfIdEntries;
};
static_assert(sizeof(IMAGE_RESOURCE_DIRECTORY) == 16);

struct IMAGE_RESOURCE_DIRECTORY_ENTRY {
    std::uint32_t Name;         // high bit: offset of a name; else an ID
    std::uint32_t OffsetToData; // high bit: offset of a subdirectory; else of a data entry
};
static_assert(sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY) == 8);

struct IMAGE_RESOURCE_DATA_ENTRY {
    std::uint32_t OffsetToData; // an RVA, unlike the offsets above
    std::uint32_t Size;
    std::uint32_t CodePage;
    std::uint32_t Reserved;
};
static_assert(sizeof(IMAGE_RESOURCE_DATA_ENTRY) == 16);

enum class ResourceNodeKind : std::uint8_t {
    Directory,  // a readable subdirectory (or the root)
    Data,       // a readable data entry
    Repeat,     // a subdirectory already shown elsewhere: not followed again
    Unreadable, // its directory or data entry does not lie in the file
};

struct ResourceNode {
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;

    std::uint32_t parent = kNone;
    std::uint32_t firstChild = 0; // children are consecutive nodes
    std::uint32_t childCount = 0;
    std::uint16_t depth = 0; // 0 the root, 1 type, 2 name, 3 language
    ResourceNodeKind kind = ResourceNodeKind::Unreadable;
    bool named = false;
    // Named: the name's file offset (its UTF-16 units follow the 16-bit
    // length) and the units that lie in the file; nameCut when fewer than
    // the length says.
    bool nameCut = false;
    std::uint32_t id = 0; // the ID when not named
    std::uint32_t nameLength = 0;
    std::uint64_t nameOffset = 0;
    // The entry's target, from the resource directory's start, high bit cleared.
    std::uint32_t target = 0;
    // Directory: its header; the entry count as the file gives it.
    IMAGE_RESOURCE_DIRECTORY directory{};
    // Data: the entry, and where its bytes are: the file offset (none when
    // OffsetToData does not translate) and how many of Size lie in the file.
    IMAGE_RESOURCE_DATA_ENTRY data{};
    std::optional<std::uint64_t> dataOffset;
    std::uint32_t dataInFile = 0;
};

struct ResourceTree {
    // The bytes the walk read, kept alive for names and data after a later load.
    std::shared_ptr<const std::uint8_t[]> owner;
    ByteView mem;
    std::uint32_t rva = 0;
    // Node 0 is the root when the directory was found; empty otherwise.
    std::vector<ResourceNode> nodes;
    // What could not be read, as UTF-8 sentences for the window's own text.
    std::vector<std::string> notes;

    // The name's UTF-16 units as far as they lie in the file.
    std::u16string name(const ResourceNode& n) const;
    // The ID of the type the node lies under (its depth-1 ancestor); nothing
    // for the root or a named type.
    std::optional<std::uint32_t> typeOf(std::uint32_t node) const;
    // The ID of the depth-2 ancestor (the name level); nothing when named or absent.
    std::optional<std::uint32_t> nameIdOf(std::uint32_t node) const;
    // The data entry's bytes that lie in the file; empty for any other node.
    std::span<const std::uint8_t> dataBytes(std::uint32_t node) const;
    // The first data entry under the type with this ID, in file order, else
    // the first data entry of all; nothing when there is none.
    std::optional<std::uint32_t> firstDataEntry(std::uint32_t preferredType) const;
    // The data entry of the resource with this type and ID (its first language).
    std::optional<std::uint32_t> findData(std::uint32_t type, std::uint32_t id) const;
};

// The image's resource directory (entry 2). With an unknown layout, an
// absent entry or a VirtualAddress of 0, a tree without nodes and a note
// saying why.
ResourceTree walkResources(const ImageBuffer& mem, Platform platform);

// What node stands for, by the loader's rule: a directory its
// IMAGE_RESOURCE_DIRECTORY with the entries that follow it, a data entry the
// data's bytes. Nothing for a repeated or unreadable node.
std::optional<RowStructure> resourceNodeStructure(const ResourceTree& tree, const LoaderImage& image,
                                                  std::uint32_t node);

// "RT_VERSION (16)" for the standard type IDs 1 to 24, else the decimal ID.
std::string resourceTypeText(std::uint32_t id);

} // namespace vellumark
