#pragma once
// The layout of one loaded image, read once: the platform, the header
// offsets, the section table and the directory entries, with the loader's
// RVA rule over them. The windows and tools beyond the header views share it
// instead of re-reading the headers at every fill. It keeps the bytes it was
// read from alive, so a later load cannot pull them away from a tool still
// working on them, on any thread: nothing in it changes after it is made.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/image/ByteView.h"
#include "core/image/LoaderRva.h"
#include "core/image/PeStructs.h"
#include "core/image/Unit_main.h"

namespace vellumark {

class ImageLayout {
public:
    // The layout of the `size` bytes `owner` holds; `path` names the file they
    // came from (empty for none). Never fails: what lies outside the bytes
    // stays empty.
    ImageLayout(std::shared_ptr<const std::uint8_t[]> owner, std::uint64_t size, std::string path = {});
    ImageLayout(const ImageLayout&) = delete;
    ImageLayout& operator=(const ImageLayout&) = delete;

    ByteView mem() const { return m_mem; }
    std::shared_ptr<const std::uint8_t[]> owner() const { return m_owner; }
    const std::string& sourcePath() const { return m_path; }

    // By Magic alone, with no message.
    Platform platform() const { return m_loader.platform(); }
    // e_lfanew; nothing when its own bytes are missing or it is negative.
    std::optional<std::uint64_t> ntHeadersOffset() const { return m_ntHeaders; }
    // Each nothing without an NT headers offset.
    std::optional<std::uint64_t> fileHeaderOffset() const;
    std::optional<std::uint64_t> optionalHeaderOffset() const;
    // Where the section table starts for the platform (+248 or +264, whatever
    // SizeOfOptionalHeader says); nothing for an unknown platform.
    std::optional<std::uint64_t> sectionTableOffset() const { return m_sectionTable; }
    // NumberOfSections as stored; nothing when its bytes are outside the buffer.
    std::optional<std::uint16_t> numberOfSections() const { return m_numberOfSections; }
    // The section headers that lie wholly inside the buffer, in table order.
    const std::vector<IMAGE_SECTION_HEADER>& sections() const { return m_loader.sections(); }
    // Entry `index` (0 to 15); empty fields outside the buffer, all empty for
    // an index out of range or an unknown platform.
    DataDirectoryEntry directory(int index) const;
    // Machine, ImageBase and SizeOfHeaders, and RVAs by the loader's rule.
    const LoaderImage& loader() const { return m_loader; }

private:
    std::shared_ptr<const std::uint8_t[]> m_owner;
    ByteView m_mem;
    std::string m_path;
    std::optional<std::uint64_t> m_ntHeaders;
    std::optional<std::uint64_t> m_sectionTable;
    std::optional<std::uint16_t> m_numberOfSections;
    std::array<DataDirectoryEntry, 16> m_directories{};
    LoaderImage m_loader;
};

// The loader's view of the buffer's bytes as they are now: its layout's, read
// once per load (a table of 65535 sections is not read again at every fill
// or pick). Valid until the next load; a result that outlives the call
// copies it, which shares the section table.
inline const LoaderImage& loaderOf(const ImageBuffer& buffer)
{
    return buffer.layout()->loader();
}

// The same, kept alive with its layout by a listing that draws its lines later.
inline std::shared_ptr<const LoaderImage> sharedLoaderOf(const ImageBuffer& buffer)
{
    auto layout = buffer.layout();
    const LoaderImage* loader = &layout->loader();
    return std::shared_ptr<const LoaderImage>(std::move(layout), loader);
}

} // namespace vellumark
