#pragma once
// RVAs as the loader maps them, for the windows that read the directories
// beyond the header views: the header region, then the sections' raw data.

#include <cstdint>
#include <optional>
#include <string>

#include "core/image/ByteView.h"
#include "core/image/DataDirectory.h"
#include "core/image/Unit_main.h"

namespace vellumark {

// Shown in a window's own text in place of a value whose bytes are not in the file.
inline constexpr const char* kNotInFileText = "（不在文件中）";

// "field value （不在文件中）", the value in hex with `digits` digits at least.
std::string notInFile(const char* field, std::uint64_t value, int digits);

// One window's fill sees the image through this: the layout, ImageBase,
// Machine, the section table read once, and the loader's translation.
class LoaderImage {
public:
    LoaderImage(ByteView mem, Platform platform);

    ByteView mem() const { return m_mem; }
    Platform platform() const { return m_platform; }
    // Nothing when the field lies outside the buffer or the layout is unknown.
    std::optional<std::uint64_t> imageBase() const { return m_imageBase; }
    std::optional<std::uint16_t> machine() const { return m_machine; }
    std::optional<std::uint32_t> sizeOfHeaders() const { return m_sizeOfHeaders; }
    // 8 hex digits for PE32 and 16 for PE32+: a pointer-sized field's width.
    int pointerDigits() const { return m_platform == Platform::X64 ? 16 : 8; }
    int pointerSize() const { return m_platform == Platform::X64 ? 8 : 4; }

    // The file offset of rva: below SizeOfHeaders the same offset; inside the
    // raw data of the first section whose virtual range holds it, its place
    // there. Nothing in a section's virtual-only tail, outside every section,
    // or when that byte lies past the buffer's end.
    std::optional<std::uint64_t> offsetOf(std::uint32_t rva) const;
    // The way back from a file offset: below SizeOfHeaders the same number;
    // in a section's raw data its place in that section, when offsetOf leads
    // back to the same offset (another section may map that RVA first).
    // Nothing past the buffer's end or where no RVA maps to the offset.
    std::optional<std::uint32_t> rvaOfOffset(std::uint64_t offset) const;
    // VA - ImageBase. Our choice: nothing without ImageBase, for a VA below it,
    // or 4 GiB or more above it (never wrapped modulo 2^32).
    std::optional<std::uint32_t> rvaOfVa(std::uint64_t va) const;
    // The bytes from rva to the end of the region that holds it (the header
    // region or the section's raw data), cut at the buffer's end: a walk over
    // them never runs into another section's bytes. Empty when offsetOf fails.
    ByteView viewAt(std::uint32_t rva) const;
    // The name bytes of the first section whose virtual range holds rva;
    // nothing when none does.
    std::optional<std::string> sectionNameOf(std::uint32_t rva) const;
    // The section headers that lie wholly inside the buffer, in table order.
    const std::vector<IMAGE_SECTION_HEADER>& sections() const { return m_sections.sections(); }
    // Directory entry `index`, each field only where it lies in the buffer.
    DataDirectoryEntry directory(int index) const { return dataDirectoryEntry(m_mem, m_platform, index); }

private:
    ByteView m_mem;
    Platform m_platform;
    RvaTranslator m_sections;
    std::optional<std::uint64_t> m_imageBase;
    std::optional<std::uint16_t> m_machine;
    std::optional<std::uint32_t> m_sizeOfHeaders;
};

} // namespace vellumark
