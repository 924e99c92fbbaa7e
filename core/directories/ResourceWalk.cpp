/*
 * Walks a PE image's resource directory into a flat vector of nodes linked by index, with notes on
 * what could not be read, and answers lookups over the result. walkResources stores the image's
 * bytes in the tree and runs a Walker, which appends the root and then expands directories in the
 * order they were appended. The nodes keep names and data as file offsets and lengths, so
 * ResourceTree::name and dataBytes go back to the stored bytes when asked. The lookups climb
 * parent links or descend through firstChild and childCount, and so rely on a directory's children
 * being consecutive.
 */
#include "core/directories/ResourceWalk.h"

#include <unordered_set>

#include "core/text/HexFormat.h"
#include "core/image/LoaderRva.h"
#include "core/text/Messages.h"

namespace vellumark {

namespace {

// In a directory entry this bit is a flag, not part of the value. In Name it marks an offset to a
// string, in OffsetToData an offset to a subdirectory. Name 0x80000120 is a string at offset
// 0x120, while Name 0x00000003 is ID 3.
constexpr std::uint32_t kHighBit = 0x80000000u;
// Our choice: at most this many notes are kept; one more says how many followed.
constexpr std::size_t kMaxNotes = 100;

// Fills one tree in one pass. run() appends to the tree it was given and uses up the budget, so a
// Walker serves for a single call.
class Walker {
public:
    Walker(const ImageBuffer& buffer, Platform platform, ResourceTree& tree)
        : m_image(buffer.view(), platform), m_tree(tree)
    {
    }

    void run()
    {
        const DataDirectoryEntry entry = m_image.directory(kResourceDirectory);
        // A directory entry that cannot be read and one that holds zero get different notes, but
        // both leave the tree without nodes. That is why the lookups below test for an empty
        // vector before taking nodes[0].
        if (!entry.VirtualAddress) {
            note("资源目录项不在文件中");
            return;
        }
        if (*entry.VirtualAddress == 0) {
            note(msg::kNoResources);
            return;
        }
        m_tree.rva = *entry.VirtualAddress;
        m_region = m_image.viewAt(m_tree.rva);
        // The fallback 0 is harmless when the region is empty: readName uses m_regionOffset only
        // for offsets below the region's size.
        m_regionOffset = m_image.offsetOf(m_tree.rva).value_or(0);
        // Our choice: the walk reads at most one entry for every 8 bytes of
        // the file, as many as a file can hold without reusing its bytes;
        // overlapping directories in a hostile file cannot multiply the tree.
        m_budget = m_image.mem().size() / sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY);

        ResourceNode root;
        // The root is appended even when its header cannot be read, so past this point the tree
        // has a node 0. Being Unreadable, it is not expanded.
        root.kind = ResourceNodeKind::Unreadable;
        if (const auto header = viewFrom(0).read<IMAGE_RESOURCE_DIRECTORY>(0)) {
            root.kind = ResourceNodeKind::Directory;
            root.directory = *header;
        } else {
            note("资源目录 " + formatHex(m_tree.rva, 8) + " 不在文件中");
        }
        m_tree.nodes.push_back(root);
        // Our choice: every directory is expanded once; any later entry that
        // leads to it (a loop, or two entries sharing it) is a leaf that says so.
        m_expanded.insert(0);
        // Breadth first: each directory's entries become consecutive nodes,
        // and no recursion grows with the file's nesting.
        for (std::size_t i = 0; i < m_tree.nodes.size(); ++i) {
            // The vector grows while this loop runs, so nodes are reached by index and the size is
            // read again on each round. Children land behind their parent and get their turn
            // later.
            if (m_tree.nodes[i].kind == ResourceNodeKind::Directory)
                expand(static_cast<std::uint32_t>(i));
        }
        if (m_droppedNotes)
            m_tree.notes.push_back("另有 " + std::to_string(m_droppedNotes) + " 处无法读取");
    }

private:
    // The bytes from `offset` within the resource directory to the end of
    // the region that holds them. Offsets inside the directory's own region
    // are read there; any other goes through the loader's rule.
    ByteView viewFrom(std::uint32_t offset) const
    {
        if (offset < m_region.size())
            return m_region.subview(offset, m_region.size() - offset).value_or(ByteView());
        // RVA arithmetic wraps modulo 2^32, as the loader's does.
        return m_image.viewAt(static_cast<std::uint32_t>(m_tree.rva + offset));
    }

    void note(std::string text)
    {
        // Notes past the limit are only counted; run() adds the closing line with that count
        // directly, so the list can end with 101 entries.
        if (m_tree.notes.size() < kMaxNotes)
            m_tree.notes.push_back(std::move(text));
        else
            ++m_droppedNotes;
    }

    void expand(std::uint32_t index)
    {
        // A copy, not a reference: the push_back calls below may reallocate the vector while
        // dir.depth is still in use.
        const ResourceNode dir = m_tree.nodes[index];
        const ByteView v = viewFrom(dir.target);
        const std::uint64_t count =
            std::uint64_t{dir.directory.NumberOfNamedEntries} + dir.directory.NumberOfIdEntries;
        // The subtraction cannot wrap, because a node becomes a Directory only after its 16-byte
        // header was read from this same view. With 40 bytes in the view, (40 - 16) / 8 = 3
        // entries fit, so a directory claiming 5 gets 3 and a note.
        const std::uint64_t fit = (v.size() - sizeof(IMAGE_RESOURCE_DIRECTORY)) / sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY);
        std::uint64_t n = count < fit ? count : fit;
        if (n < count)
            note("目录 " + formatHex(dir.target, 8) + " 的 " + std::to_string(count) + " 项中只有 " +
                 std::to_string(n) + " 项在文件中");
        if (n > m_budget) {
            note("目录 " + formatHex(dir.target, 8) + " 之后的项超出了文件能容纳的数目，未再读取");
            n = m_budget;
        }
        // The budget is shared by the whole walk, so what one directory takes is gone for those
        // after it. A file of 4096 bytes starts with 512.
        m_budget -= n;
        // Must be set before the loop appends anything, since the current size is the index the
        // first child will get. childCount holds the entries read, not the number the header
        // claims.
        m_tree.nodes[index].firstChild = static_cast<std::uint32_t>(m_tree.nodes.size());
        m_tree.nodes[index].childCount = static_cast<std::uint32_t>(n);
        for (std::uint64_t k = 0; k < n; ++k) {
            const auto e = v.read<IMAGE_RESOURCE_DIRECTORY_ENTRY>(sizeof(IMAGE_RESOURCE_DIRECTORY) + k * 8);
            m_tree.nodes.push_back(child(index, dir.depth, *e));
        }
    }

    ResourceNode child(std::uint32_t parent, std::uint16_t parentDepth, const IMAGE_RESOURCE_DIRECTORY_ENTRY& e)
    {
        ResourceNode c;
        c.parent = parent;
        c.depth = static_cast<std::uint16_t>(parentDepth + 1);
        if (e.Name & kHighBit) {
            c.named = true;
            readName(c, e.Name & ~kHighBit);
        } else {
            c.id = e.Name;
        }
        c.target = e.OffsetToData & ~kHighBit;
        if (e.OffsetToData & kHighBit) {
            // The offset is recorded before the header is tried, so a second entry leading to an
            // unreadable directory becomes a Repeat and adds no second note.
            if (!m_expanded.insert(c.target).second) {
                c.kind = ResourceNodeKind::Repeat;
            } else if (const auto header = viewFrom(c.target).read<IMAGE_RESOURCE_DIRECTORY>(0)) {
                c.kind = ResourceNodeKind::Directory;
                c.directory = *header;
            } else {
                note("目录 " + formatHex(c.target, 8) + " 不在文件中");
            }
            return c;
        }
        const auto data = viewFrom(c.target).read<IMAGE_RESOURCE_DATA_ENTRY>(0);
        if (!data) {
            note("数据项 " + formatHex(c.target, 8) + " 不在文件中");
            return c;
        }
        // The node stays Data even when its bytes are not in the file. An absent dataOffset tells
        // that case apart, and dataBytes checks for it.
        c.kind = ResourceNodeKind::Data;
        c.data = *data;
        const ByteView bytes = m_image.viewAt(data->OffsetToData);
        c.dataOffset = m_image.offsetOf(data->OffsetToData);
        // Our choice: the bytes of the region holding OffsetToData, up to
        // Size; what runs past that region is not this entry's.
        c.dataInFile = static_cast<std::uint32_t>(bytes.size() < data->Size ? bytes.size() : data->Size);
        if (!c.dataOffset)
            note("数据 " + formatHex(data->OffsetToData, 8) + " 不在文件中");
        else if (c.dataInFile < data->Size)
            note("数据 " + formatHex(data->OffsetToData, 8) + " 的 " + std::to_string(data->Size) + " 字节中只有 " +
                 std::to_string(c.dataInFile) + " 字节在文件中");
        return c;
    }

    void readName(ResourceNode& c, std::uint32_t offset)
    {
        const ByteView v = viewFrom(offset);
        const auto length = v.u16(0);
        if (!length) {
            c.nameCut = true;
            note("名称 " + formatHex(offset, 8) + " 不在文件中");
            return;
        }
        // The length read above proves at least 2 bytes. With 12 bytes left, (12 - 2) / 2 = 5
        // units fit, so a stated length of 10 is kept as 5 and nameCut is set.
        const std::uint64_t fit = (v.size() - 2) / 2;
        c.nameLength = static_cast<std::uint32_t>(*length < fit ? *length : fit);
        c.nameCut = c.nameLength < *length;
        if (c.nameCut)
            note("名称 " + formatHex(offset, 8) + " 超出文件末尾");
        // The units follow the length in the same bytes viewFrom read it from:
        // the directory's region reaches past VirtualSize to the raw data's end.
        if (offset < m_region.size())
            c.nameOffset = m_regionOffset + offset + 2;
        else if (const auto at = m_image.offsetOf(static_cast<std::uint32_t>(m_tree.rva + offset)))
            c.nameOffset = *at + 2;
        else
            c.nameLength = 0;
    }

    LoaderImage m_image;
    ResourceTree& m_tree;
    ByteView m_region;
    std::uint64_t m_regionOffset = 0;
    // Directory entries the walk may still read.
    std::uint64_t m_budget = 0;
    std::size_t m_droppedNotes = 0;
    // Offsets, relative to the resource directory, of the subdirectories met so far, and 0 for the
    // root.
    std::unordered_set<std::uint32_t> m_expanded;
};

} // namespace

// Returns the raw UTF-16 units, unpaired surrogates included; empty for a node with a numeric ID.
// A failed read ends the name early and keeps the units before it.
std::u16string ResourceTree::name(const ResourceNode& n) const
{
    std::u16string out;
    if (!n.named)
        return out;
    out.reserve(n.nameLength);
    for (std::uint32_t k = 0; k < n.nameLength; ++k) {
        const auto unit = mem.u16(n.nameOffset + 2ull * k);
        if (!unit)
            break;
        out.push_back(static_cast<char16_t>(*unit));
    }
    return out;
}

std::optional<std::uint32_t> ResourceTree::typeOf(std::uint32_t node) const
{
    if (node >= nodes.size() || nodes[node].depth == 0)
        return std::nullopt;
    // Depth 1 holds the type entries, so the climb stops at the ancestor that names the type. The
    // root has no type, and a type given by a string yields nothing.
    while (nodes[node].depth > 1)
        node = nodes[node].parent;
    if (nodes[node].named)
        return std::nullopt;
    return nodes[node].id;
}

std::optional<std::uint32_t> ResourceTree::nameIdOf(std::uint32_t node) const
{
    if (node >= nodes.size() || nodes[node].depth < 2)
        return std::nullopt;
    // The same climb as in typeOf, stopped one level lower, at the entry that names the resource.
    // A type entry itself has depth 1 and yields nothing.
    while (nodes[node].depth > 2)
        node = nodes[node].parent;
    if (nodes[node].named)
        return std::nullopt;
    return nodes[node].id;
}

std::span<const std::uint8_t> ResourceTree::dataBytes(std::uint32_t node) const
{
    if (node >= nodes.size() || nodes[node].kind != ResourceNodeKind::Data || !nodes[node].dataOffset)
        return {};
    // The subview serves as the bounds check before a raw pointer is formed. The returned span
    // does not own the bytes: it is valid only while something still holds the buffer that owner
    // shares.
    const auto v = mem.subview(*nodes[node].dataOffset, nodes[node].dataInFile);
    if (!v || !owner)
        return {};
    return {owner.get() + *nodes[node].dataOffset, nodes[node].dataInFile};
}

namespace {
// The first data entry at or below `from`, children in file order.
std::optional<std::uint32_t> firstDataBelow(const std::vector<ResourceNode>& nodes, std::uint32_t from)
{
    // Depth first with its own stack, so deep nesting does not use up the call stack. It ends
    // because children have higher indices than their parent and Repeat nodes are not followed.
    std::vector<std::uint32_t> stack{from};
    while (!stack.empty()) {
        const std::uint32_t i = stack.back();
        stack.pop_back();
        const ResourceNode& n = nodes[i];
        if (n.kind == ResourceNodeKind::Data)
            return i;
        if (n.kind == ResourceNodeKind::Directory)
            for (std::uint32_t k = n.childCount; k > 0; --k)
                stack.push_back(n.firstChild + k - 1);
    }
    return std::nullopt;
}
} // namespace

std::optional<std::uint32_t> ResourceTree::firstDataEntry(std::uint32_t preferredType) const
{
    if (nodes.empty())
        return std::nullopt;
    const ResourceNode& root = nodes[0];
    for (std::uint32_t k = 0; k < root.childCount; ++k) {
        const ResourceNode& t = nodes[root.firstChild + k];
        // A matching type with no data below it does not end the search: a later entry with the
        // same ID is tried, and after the loop the whole tree.
        if (!t.named && t.id == preferredType)
            if (const auto found = firstDataBelow(nodes, root.firstChild + k))
                return found;
    }
    return firstDataBelow(nodes, 0);
}

std::optional<std::uint32_t> ResourceTree::findData(std::uint32_t type, std::uint32_t id) const
{
    if (nodes.empty())
        return std::nullopt;
    const ResourceNode& root = nodes[0];
    for (std::uint32_t k = 0; k < root.childCount; ++k) {
        const ResourceNode& t = nodes[root.firstChild + k];
        // Unlike firstDataEntry there is no fallback to other types. When several entries lie
        // below the matching ID, such as one per language, the first data entry in file order
        // wins.
        if (t.named || t.id != type || t.kind != ResourceNodeKind::Directory)
            continue;
        for (std::uint32_t j = 0; j < t.childCount; ++j) {
            const ResourceNode& n = nodes[t.firstChild + j];
            if (!n.named && n.id == id)
                if (const auto found = firstDataBelow(nodes, t.firstChild + j))
                    return found;
        }
    }
    return std::nullopt;
}

ResourceTree walkResources(const ImageBuffer& mem, Platform platform)
{
    ResourceTree tree;
    tree.owner = mem.share();
    tree.mem = mem.view();
    // The bytes are already stored in the tree, but it has no nodes, so the lookups return
    // nothing.
    if (platform == Platform::Unknown) {
        // Said in the window's own text: the launcher has shown the boxes already.
        tree.notes.push_back(msg::kUnsupportedSystem);
        return tree;
    }
    Walker(mem, platform, tree).run();
    return tree;
}

std::optional<RowStructure> resourceNodeStructure(const ResourceTree& tree, const LoaderImage& image,
                                                  std::uint32_t node)
{
    if (node >= tree.nodes.size())
        return std::nullopt;
    const ResourceNode& n = tree.nodes[node];
    // The extent is the Size the entry states, not the part found in the file.
    if (n.kind == ResourceNodeKind::Data)
        return structureAtRva(image, "资源数据", n.data.OffsetToData, n.data.Size);
    if (n.kind != ResourceNodeKind::Directory)
        return std::nullopt;
    // Counts the entries the header claims, which may be more than childCount. With 2 named and 3
    // ID entries the structure spans 16 + 5 * 8 = 56 bytes.
    const std::uint64_t entries =
        std::uint64_t{n.directory.NumberOfNamedEntries} + n.directory.NumberOfIdEntries;
    // modulo 2^32, as an RVA
    return structureAtRva(image, "IMAGE_RESOURCE_DIRECTORY", static_cast<std::uint32_t>(tree.rva + n.target),
                          sizeof(IMAGE_RESOURCE_DIRECTORY) + entries * sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY));
}

std::string resourceTypeText(std::uint32_t id)
{
    // Indexed by the type ID, so the order and the nullptr gaps must stay. ID 3 gives "RT_ICON
    // (3)"; 13, a gap, gives "13", as does any ID past the end give its plain number.
    static const char* const kNames[] = {
        nullptr,         "RT_CURSOR",     "RT_BITMAP",       "RT_ICON",     "RT_MENU",
        "RT_DIALOG",     "RT_STRING",     "RT_FONTDIR",      "RT_FONT",     "RT_ACCELERATOR",
        "RT_RCDATA",     "RT_MESSAGETABLE", "RT_GROUP_CURSOR", nullptr,     "RT_GROUP_ICON",
        nullptr,         "RT_VERSION",    "RT_DLGINCLUDE",   nullptr,       "RT_PLUGPLAY",
        "RT_VXD",        "RT_ANICURSOR",  "RT_ANIICON",      "RT_HTML",     "RT_MANIFEST",
    };
    if (id < std::size(kNames) && kNames[id])
        return std::string(kNames[id]) + " (" + std::to_string(id) + ")";
    return std::to_string(id);
}

} // namespace vellumark
