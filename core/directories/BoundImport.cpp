#include "core/directories/BoundImport.h"

#include <algorithm>
#include <utility>

#include "core/image/ImageLayout.h"
#include "core/text/HexFormat.h"

namespace vellumark {

namespace {
constexpr std::uint64_t kRecordSize = 8;
// Our choice: a module name is cut at 260 bytes (MAX_PATH); a longer run of
// bytes is no file name, and one line must not take the rest of the file.
constexpr std::uint64_t kMaxNameLength = 260;
} // namespace

BoundImportListing::BoundImportListing(std::shared_ptr<const std::uint8_t[]> owner, const LoaderImage& image,
                                       std::uint32_t rva, ByteView array, std::vector<bool> forwarder,
                                       std::vector<std::string> notes)
    : m_owner(std::move(owner)), m_image(image), m_rva(rva), m_array(array), m_forwarder(std::move(forwarder)),
      m_notes(std::move(notes))
{
}

std::optional<std::uint32_t> BoundImportListing::stampOf(std::size_t i) const
{
    if (i >= m_forwarder.size())
        return std::nullopt;
    return m_array.u32(i * kRecordSize);
}

std::string BoundImportListing::line(std::size_t i) const
{
    if (i >= m_forwarder.size())
        return i - m_forwarder.size() < m_notes.size() ? m_notes[i - m_forwarder.size()] : std::string();
    const std::uint64_t at = i * kRecordSize;
    // The walk counted only records wholly in the array.
    const std::uint32_t stamp = m_array.u32(at).value_or(0);
    const std::uint16_t offsetModuleName = m_array.u16(at + 4).value_or(0);
    const std::uint16_t third = m_array.u16(at + 6).value_or(0);
    // "%8.8X  %4.4X  %4.4X  %s"
    std::string out;
    out.reserve(32 + kMaxNameLength);
    if (m_forwarder[i])
        out += "    ";
    out += formatHex(stamp, 8);
    out += "  ";
    out += formatHex(offsetModuleName, 4);
    out += "  ";
    out += formatHex(third, 4);
    out += "  ";
    // Our choice: a name need not lie inside the directory's Size; it is read
    // wherever the loader maps it. A name's RVA past 2^32 - 1 is not wrapped around: no such byte is mapped.
    const std::uint64_t nameRva = std::uint64_t{m_rva} + offsetModuleName;
    const ByteView name = nameRva <= 0xFFFFFFFFu ? m_image->viewAt(static_cast<std::uint32_t>(nameRva)) : ByteView();
    if (name.size() == 0)
        out += kNotInFileText;
    else
        out += name.cString(0, kMaxNameLength);
    return out;
}

std::optional<RowStructure> BoundImportListing::rowStructure(std::size_t i) const
{
    if (i >= records() || !m_image)
        return std::nullopt;
    // modulo 2^32, as an RVA
    return structureAtRva(*m_image, m_forwarder[i] ? "IMAGE_BOUND_FORWARDER_REF" : "IMAGE_BOUND_IMPORT_DESCRIPTOR",
                          static_cast<std::uint32_t>(m_rva + 8 * i), 8);
}

BoundImportListing boundImportListing(const ImageBuffer& buffer, Platform platform)
{
    const ByteView mem = buffer.view();
    // The loaded layout's own, unless asked to read the bytes as another platform.
    const std::optional<LoaderImage> other =
        platform == platformOf(mem) ? std::nullopt : std::optional<LoaderImage>(std::in_place, mem, platform);
    const LoaderImage& image = other ? *other : loaderOf(buffer);
    const DataDirectoryEntry entry = image.directory(kBoundImportDirectory);
    std::vector<std::string> notes;
    if (!entry.VirtualAddress || !entry.Size) {
        notes.push_back(std::string("绑定输入表") + kNotInFileText);
        return BoundImportListing(buffer.share(), image, 0, ByteView(), {}, std::move(notes));
    }
    const std::uint32_t rva = *entry.VirtualAddress;
    const ByteView region = image.viewAt(rva);
    if (region.size() == 0) {
        notes.push_back("绑定输入表 RVA " + formatHex(rva, 8) + kNotInFileText);
        return BoundImportListing(buffer.share(), image, rva, ByteView(), {}, std::move(notes));
    }
    // Our choice: the array ends where the region holding its start ends
    // (the header region or the section's raw data), never running on into
    // another section's bytes.
    const std::uint64_t limit = std::min<std::uint64_t>(*entry.Size, region.size());
    // Our choice: Size bounds the array, so a Size of 0 lists nothing and says why.
    if (*entry.Size == 0)
        notes.push_back("绑定输入表的 Size 为 00000000");
    const ByteView array = *region.subview(0, limit);
    std::vector<bool> forwarder;
    std::uint64_t pending = 0; // forwarder references still owed by the last descriptor
    bool terminated = false;
    for (std::uint64_t at = 0; array.contains(at, kRecordSize); at += kRecordSize) {
        if (pending > 0) {
            // Our choice: a forwarder reference is listed as it is, zeros included: its descriptor counted it.
            forwarder.push_back(true);
            --pending;
            continue;
        }
        if (*array.u64(at) == 0) {
            terminated = true;
            break;
        }
        forwarder.push_back(false);
        pending = *array.u16(at + 6);
    }
    // Our choice: reaching Size is a normal end unless a descriptor still
    // owes forwarder references; reaching the file's end first is not.
    if (!terminated) {
        if (limit < *entry.Size)
            notes.push_back(std::string("其余描述符") + kNotInFileText);
        else if (pending > 0)
            notes.push_back("其余 " + std::to_string(pending) + " 个转发引用超出目录大小");
    }
    return BoundImportListing(buffer.share(), image, rva, array, std::move(forwarder), std::move(notes));
}

} // namespace vellumark
