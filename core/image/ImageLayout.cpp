/*
 * Reads the header offsets, section count and directory entries once in the constructor, and
 * answers later queries from those stored values. ImageBuffer creates the layout on demand and
 * hands out shared ownership of it.
 */
#include "core/image/ImageLayout.h"

#include <utility>

#include "core/image/DataDirectory.h"

namespace vellumark {

// Members initialise in declaration order, so m_owner is set before m_mem views it and m_mem
// before m_loader reads it. The body needs m_loader, because platform() asks it. A null owner
// forces the size to 0.
ImageLayout::ImageLayout(std::shared_ptr<const std::uint8_t[]> owner, std::uint64_t size, std::string path)
    : m_owner(std::move(owner)), m_mem(m_owner.get(), m_owner ? size : 0), m_path(std::move(path)),
      m_loader(m_mem, platformOf(m_mem))
{
    m_ntHeaders = vellumark::ntHeadersOffset(m_mem);
    m_numberOfSections = fieldOf(GetFILEHeader(m_mem), &IMAGE_FILE_HEADER::NumberOfSections);
    // With e_lfanew 0x80 the table starts at 0x178 for X86 and 0x188 for X64.
    if (m_ntHeaders && platform() != Platform::Unknown)
        m_sectionTable = *m_ntHeaders + (platform() == Platform::X64 ? kSectionTable64At : kSectionTable32At);
    for (int i = 0; i < static_cast<int>(m_directories.size()); ++i)
        m_directories[static_cast<std::size_t>(i)] = dataDirectoryEntry(m_mem, platform(), i);
}

std::optional<std::uint64_t> ImageLayout::fileHeaderOffset() const
{
    return m_ntHeaders ? std::optional<std::uint64_t>(*m_ntHeaders + kFileHeaderAt) : std::nullopt;
}

std::optional<std::uint64_t> ImageLayout::optionalHeaderOffset() const
{
    return m_ntHeaders ? std::optional<std::uint64_t>(*m_ntHeaders + kOptionalHeaderAt) : std::nullopt;
}

DataDirectoryEntry ImageLayout::directory(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_directories.size()))
        return {};
    return m_directories[static_cast<std::size_t>(index)];
}

std::shared_ptr<const ImageLayout> ImageBuffer::layout() const
{
    // Read at the first request after a load, then shared by every tool.
    if (!m_layout)
        m_layout = std::make_shared<const ImageLayout>(m_data, m_size, m_path);
    return m_layout;
}

} // namespace vellumark
