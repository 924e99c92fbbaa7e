#pragma once
// Builder images with a resource directory. The section ".rsrc" starts at RVA
// 0x1000, stored at file offset 0x400 (RVA r at file offset r - 0xC00, as in
// DirectoryImages.h); its size follows the content.

#include <algorithm>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "tests/support/DirectoryImages.h"

namespace vellumark::test {

// An ID or a name.
using ResKey = std::variant<std::uint32_t, std::u16string>;

struct ResItem {
    ResKey type;
    ResKey name;
    std::uint32_t language;
    std::vector<std::uint8_t> data;
    std::uint32_t codePage = 0;
};

// Low-level pieces, written at RVAs of the image.
inline void resDirectory(PeBuilder& b, std::uint32_t rva, std::uint16_t named, std::uint16_t ids,
                         std::uint32_t characteristics = 0, std::uint32_t timeDateStamp = 0,
                         std::uint16_t major = 0, std::uint16_t minor = 0)
{
    b.u32(at(rva), characteristics).u32(at(rva) + 4, timeDateStamp).u16(at(rva) + 8, major);
    b.u16(at(rva) + 10, minor).u16(at(rva) + 12, named).u16(at(rva) + 14, ids);
}
// Entry k of the directory at dirRva.
inline void resEntry(PeBuilder& b, std::uint32_t dirRva, std::uint32_t k, std::uint32_t name, std::uint32_t offsetToData)
{
    b.u32(at(dirRva) + 16 + 8 * k, name).u32(at(dirRva) + 20 + 8 * k, offsetToData);
}
inline void resDataEntry(PeBuilder& b, std::uint32_t rva, std::uint32_t dataRva, std::uint32_t size,
                         std::uint32_t codePage = 0)
{
    b.u32(at(rva), dataRva).u32(at(rva) + 4, size).u32(at(rva) + 8, codePage).u32(at(rva) + 12, 0);
}
inline void resName(PeBuilder& b, std::uint32_t rva, const std::u16string& s)
{
    b.u16(at(rva), static_cast<std::uint16_t>(s.size()));
    for (std::size_t i = 0; i < s.size(); ++i)
        b.u16(at(rva) + 2 + 2 * static_cast<std::uint32_t>(i), static_cast<std::uint16_t>(s[i]));
}

// The type / name / language tree of `items` laid out as a linker does:
// the directories, then the data entries, the names and the data. Named
// entries come first in each directory, then IDs, each in the given order.
inline PeBuilder resourceImage(const std::vector<ResItem>& items, PeBuilder::Kind kind = PeBuilder::Kind::PE32)
{
    struct Node {
        ResKey key;
        std::vector<Node> kids;
        int item = -1;
        std::uint32_t offset = 0;
    };
    Node root;
    const auto childOf = [](Node& n, const ResKey& key) -> Node& {
        for (Node& k : n.kids)
            if (k.key == key)
                return k;
        n.kids.push_back(Node{key, {}, -1, 0});
        return n.kids.back();
    };
    for (std::size_t i = 0; i < items.size(); ++i)
        childOf(childOf(childOf(root, items[i].type), items[i].name), ResKey(items[i].language)).item =
            static_cast<int>(i);
    const auto sortNamedFirst = [](Node& n) {
        std::stable_partition(n.kids.begin(), n.kids.end(),
                              [](const Node& k) { return std::holds_alternative<std::u16string>(k.key); });
    };
    // Breadth first: directory offsets, then data entries.
    std::vector<Node*> dirs{&root}, leaves;
    std::uint32_t size = 0;
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        sortNamedFirst(*dirs[i]);
        dirs[i]->offset = size;
        size += 16 + 8 * static_cast<std::uint32_t>(dirs[i]->kids.size());
        for (Node& k : dirs[i]->kids)
            (k.item >= 0 ? leaves : dirs).push_back(&k);
    }
    for (Node* l : leaves) {
        l->offset = size;
        size += 16;
    }
    std::vector<std::pair<std::uint32_t, std::u16string>> names;
    for (Node* d : dirs)
        for (Node& k : d->kids)
            if (const auto* s = std::get_if<std::u16string>(&k.key)) {
                names.emplace_back(size, *s);
                size += 2 + 2 * static_cast<std::uint32_t>(s->size());
            }
    size = (size + 3) & ~3u;
    std::vector<std::uint32_t> dataAt;
    for (const ResItem& item : items) {
        dataAt.push_back(size);
        size += (static_cast<std::uint32_t>(item.data.size()) + 3) & ~3u;
    }
    const std::uint32_t raw = (size + 0x1FF) & ~0x1FFu;
    PeBuilder b(kind);
    b.section(".rsrc", 0x1000, raw ? raw : 0x200, 0x400, raw ? raw : 0x200, 0x40000040);
    b.directory(2, 0x1000, size);
    b.resize(0x400 + (raw ? raw : 0x200));
    std::size_t nameIndex = 0;
    for (Node* d : dirs) {
        std::uint16_t named = 0, ids = 0;
        std::uint32_t k = 0;
        for (Node& kid : d->kids) {
            std::uint32_t name;
            if (std::holds_alternative<std::u16string>(kid.key)) {
                ++named;
                name = 0x80000000u | names[nameIndex++].first;
            } else {
                ++ids;
                name = std::get<std::uint32_t>(kid.key);
            }
            resEntry(b, 0x1000 + d->offset, k++, name, kid.item >= 0 ? kid.offset : 0x80000000u | kid.offset);
        }
        resDirectory(b, 0x1000 + d->offset, named, ids);
    }
    for (Node* l : leaves) {
        const ResItem& item = items[static_cast<std::size_t>(l->item)];
        resDataEntry(b, 0x1000 + l->offset, 0x1000 + dataAt[static_cast<std::size_t>(l->item)],
                     static_cast<std::uint32_t>(item.data.size()), item.codePage);
        b.bytes(at(0x1000 + dataAt[static_cast<std::size_t>(l->item)]), item.data);
    }
    for (const auto& [offset, s] : names)
        resName(b, 0x1000 + offset, s);
    return b;
}

// UTF-16LE bytes of s, without a terminator.
inline std::vector<std::uint8_t> utf16Bytes(const std::u16string& s)
{
    std::vector<std::uint8_t> out;
    for (char16_t c : s) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

// One block of a version resource: header, key, value, children, each
// aligned to 4 bytes from the block's start (blocks here start aligned).
inline std::vector<std::uint8_t> versionBlock(const std::u16string& key, const std::vector<std::uint8_t>& value,
                                              std::uint16_t valueLength, bool text,
                                              const std::vector<std::vector<std::uint8_t>>& children = {})
{
    std::vector<std::uint8_t> out(6);
    const auto k = utf16Bytes(key + u'\0');
    out.insert(out.end(), k.begin(), k.end());
    while (out.size() % 4)
        out.push_back(0);
    out.insert(out.end(), value.begin(), value.end());
    for (const auto& c : children) {
        while (out.size() % 4)
            out.push_back(0);
        out.insert(out.end(), c.begin(), c.end());
    }
    out[0] = static_cast<std::uint8_t>(out.size());
    out[1] = static_cast<std::uint8_t>(out.size() >> 8);
    out[2] = static_cast<std::uint8_t>(valueLength);
    out[3] = static_cast<std::uint8_t>(valueLength >> 8);
    out[4] = text ? 1 : 0;
    return out;
}

inline std::vector<std::uint8_t> versionString(const std::u16string& key, const std::u16string& value)
{
    return versionBlock(key, utf16Bytes(value + u'\0'), static_cast<std::uint16_t>(value.size() + 1), true);
}

} // namespace vellumark::test

namespace vellumark::test {

// `count` resources of type RT_RCDATA, each with its own name directory
// entry and one language, laid out as a linker does; their data entries
// share one 16-byte datum. Written straight into the bytes: a builder call
// per field would dominate a benchmark's set-up.
inline std::vector<std::uint8_t> manyResources(std::uint32_t count)
{
    constexpr std::uint32_t kTypes = 2; // at most 65535 IDs a directory
    const std::uint32_t perType = (count + kTypes - 1) / kTypes;
    const std::uint32_t typeDirs = 16 + 8 * kTypes;
    const std::uint32_t nameDirs = typeDirs;
    const std::uint32_t langDirs = nameDirs + kTypes * 16 + 8 * count;
    const std::uint32_t dataEntries = langDirs + 24 * count;
    const std::uint32_t datum = dataEntries + 16 * count;
    const std::uint32_t size = datum + 16;
    const std::uint32_t raw = (size + 0x1FF) & ~0x1FFu;
    PeBuilder b;
    b.section(".rsrc", 0x1000, raw, 0x400, raw, 0x40000040);
    b.directory(2, 0x1000, size);
    std::vector<std::uint8_t> image = b.build();
    const auto put16 = [&](std::uint32_t off, std::uint32_t v) {
        image[0x400 + off] = static_cast<std::uint8_t>(v);
        image[0x400 + off + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    const auto put32 = [&](std::uint32_t off, std::uint32_t v) {
        put16(off, v & 0xFFFF);
        put16(off + 2, v >> 16);
    };
    put16(14, kTypes);
    std::uint32_t nameDir = nameDirs, resource = 0;
    for (std::uint32_t t = 0; t < kTypes; ++t) {
        const std::uint32_t n = std::min(perType, count - resource);
        put32(16 + 8 * t, 10 + t);
        put32(20 + 8 * t, 0x80000000u | nameDir);
        put16(nameDir + 14, n);
        for (std::uint32_t k = 0; k < n; ++k, ++resource) {
            const std::uint32_t lang = langDirs + 24 * resource;
            const std::uint32_t entry = dataEntries + 16 * resource;
            put32(nameDir + 16 + 8 * k, k + 1);
            put32(nameDir + 20 + 8 * k, 0x80000000u | lang);
            put16(lang + 14, 1);
            put32(lang + 16, 1033);
            put32(lang + 20, entry);
            put32(entry, 0x1000 + datum);
            put32(entry + 4, 16);
        }
        nameDir += 16 + 8 * n;
    }
    return image;
}

} // namespace vellumark::test
