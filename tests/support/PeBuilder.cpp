/*
 * Assembles a PE file as one zero-filled byte vector that grows on demand. Each setter computes a
 * file offset from the image kind and lfanew, and the wider writers break their value down until
 * u8 stores single bytes. Calls may therefore come in almost any order, with the last write to an
 * offset winning. The section counter is the one piece of state that depends on call history: it
 * picks the next header slot and overwrites NumberOfSections.
 */
#include "tests/support/PeBuilder.h"

namespace vellumark::test {

PeBuilder::PeBuilder(Kind kind, std::uint32_t lfanew) : m_kind(kind), m_lfanew(lfanew), m_image(0x400, 0)
{
    text(0, "MZ");
    u16(2, 0x0090);   // e_cblp
    u16(4, 0x0003);   // e_cp
    u16(8, 0x0004);   // e_cparhdr
    u16(12, 0xFFFF);  // e_maxalloc
    u16(16, 0x00B8);  // e_sp
    u16(24, 0x0040);  // e_lfarlc
    u32(60, lfanew);
    // Two letters are enough, since the other two signature bytes are zero from the initial fill.
    text(lfanew, "PE");
    const bool plus = kind == Kind::PE32Plus;
    machine(plus ? 0x8664 : 0x014C);
    sizeOfOptionalHeader(plus ? 0xF0 : 0xE0);
    characteristics(plus ? 0x0022 : 0x0102);
    magic(plus ? 0x20B : 0x10B);
    u8(optionalOffset() + 2, 14);           // MajorLinkerVersion
    u32(optionalOffset() + 16, 0x1000);     // AddressOfEntryPoint
    u32(optionalOffset() + 20, 0x1000);     // BaseOfCode
    imageBase(plus ? 0x140000000ULL : 0x400000);
    u32(optionalOffset() + 32, 0x1000);     // SectionAlignment
    u32(optionalOffset() + 36, 0x200);      // FileAlignment
    u32(optionalOffset() + 60, 0x400);      // SizeOfHeaders
    subsystem(3);
    if (plus) {
        u64(optionalOffset() + 72, 0x100000);  // SizeOfStackReserve
        u64(optionalOffset() + 80, 0x1000);    // SizeOfStackCommit
        u32(optionalOffset() + 108, 16);       // NumberOfRvaAndSizes
    } else {
        u32(optionalOffset() + 72, 0x100000);
        u32(optionalOffset() + 76, 0x1000);
        u32(optionalOffset() + 92, 16);
    }
}

std::uint32_t PeBuilder::sectionTableOffset() const
{
    // 24 bytes of signature and file header plus the standard optional header: 24 + 0xE0 = 248, or
    // 24 + 0xF0 = 264. Changing SizeOfOptionalHeader does not move this position.
    return m_lfanew + (m_kind == Kind::PE32Plus ? 264 : 248);
}

PeBuilder& PeBuilder::imageBase(std::uint64_t v)
{
    if (m_kind == Kind::PE32Plus)
        return u64(optionalOffset() + 24, v);
    // PE32 keeps only the low 32 bits of v.
    return u32(optionalOffset() + 28, static_cast<std::uint32_t>(v));
}

PeBuilder& PeBuilder::directory(int index, std::uint32_t rva, std::uint32_t size)
{
    // The index is not range-checked; in PE32, index 16 gives 24 + 96 + 128 = 248, the first
    // section header.
    const std::uint32_t at = optionalOffset() + (m_kind == Kind::PE32Plus ? 112 : 96) + 8 * static_cast<std::uint32_t>(index);
    u32(at, rva);
    return u32(at + 4, size);
}

PeBuilder& PeBuilder::section(const std::string& name, std::uint32_t virtualAddress, std::uint32_t virtualSize,
                              std::uint32_t pointerToRawData, std::uint32_t sizeOfRawData,
                              std::uint32_t characteristics)
{
    // With lfanew 0x80, PE32 headers start at 0x178, so 16 of them fit below 0x400; further ones
    // overwrite raw data placed there.
    const std::uint32_t at = sectionTableOffset() + 40 * static_cast<std::uint32_t>(m_sections);
    for (std::uint32_t i = 0; i < 8; ++i)
        u8(at + i, i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
    u32(at + 8, virtualSize);
    u32(at + 12, virtualAddress);
    u32(at + 16, sizeOfRawData);
    u32(at + 20, pointerToRawData);
    u32(at + 36, characteristics);
    ++m_sections;
    // This replaces any count set earlier, so a deliberately wrong NumberOfSections has to be
    // written after the last section.
    numberOfSections(static_cast<std::uint16_t>(m_sections));
    if (sizeOfRawData != 0)
        ensure(static_cast<std::uint64_t>(pointerToRawData) + sizeOfRawData);
    return *this;
}

void PeBuilder::ensure(std::uint64_t end)
{
    // Only grows, so a write inside the image never cuts off its tail.
    if (end > m_image.size())
        m_image.resize(static_cast<std::size_t>(end), 0);
}

PeBuilder& PeBuilder::u8(std::uint32_t offset, std::uint8_t v)
{
    // Widened before adding, because offset 0xFFFFFFFF plus 1 would wrap to 0 in 32 bits.
    ensure(static_cast<std::uint64_t>(offset) + 1);
    m_image[offset] = v;
    return *this;
}

PeBuilder& PeBuilder::u16(std::uint32_t offset, std::uint16_t v)
{
    // Low byte first, as PE requires: 0x014C is stored as 4C 01.
    u8(offset, static_cast<std::uint8_t>(v));
    return u8(offset + 1, static_cast<std::uint8_t>(v >> 8));
}

PeBuilder& PeBuilder::u32(std::uint32_t offset, std::uint32_t v)
{
    u16(offset, static_cast<std::uint16_t>(v));
    return u16(offset + 2, static_cast<std::uint16_t>(v >> 16));
}

PeBuilder& PeBuilder::u64(std::uint32_t offset, std::uint64_t v)
{
    u32(offset, static_cast<std::uint32_t>(v));
    return u32(offset + 4, static_cast<std::uint32_t>(v >> 32));
}

PeBuilder& PeBuilder::bytes(std::uint32_t offset, const std::vector<std::uint8_t>& data)
{
    for (std::size_t i = 0; i < data.size(); ++i)
        u8(offset + static_cast<std::uint32_t>(i), data[i]);
    return *this;
}

PeBuilder& PeBuilder::text(std::uint32_t offset, const std::string& s)
{
    for (std::size_t i = 0; i < s.size(); ++i)
        u8(offset + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(s[i]));
    return *this;
}

PeBuilder& PeBuilder::resize(std::uint32_t n)
{
    m_image.resize(n, 0);
    return *this;
}

} // namespace vellumark::test
