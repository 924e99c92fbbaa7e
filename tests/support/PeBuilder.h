#pragma once
// Builds small PE32 / PE32+ images for tests. It writes at the literal
// positions of the format, never through the core's structures, so that a
// wrong structure layout fails the tests instead of being mirrored by them.

#include <cstdint>
#include <string>
#include <vector>

namespace vellumark::test {

class PeBuilder {
public:
    enum class Kind { PE32, PE32Plus };

    // A valid image: "MZ", NT headers at lfanew, Machine/Magic of the kind,
    // ImageBase 0x400000 (PE32) or 0x140000000 (PE32+), console subsystem,
    // no sections, 0x400 bytes long.
    explicit PeBuilder(Kind kind = Kind::PE32, std::uint32_t lfanew = 0x80);

    std::uint32_t lfanew() const { return m_lfanew; }
    bool isPlus() const { return m_kind == Kind::PE32Plus; }
    // Offset of the first section header: lfanew + 248 or + 264.
    std::uint32_t sectionTableOffset() const;
    // Offset of the optional header (lfanew + 24).
    std::uint32_t optionalOffset() const { return m_lfanew + 24; }

    // File header (offsets from lfanew: +4 Machine, +6 NumberOfSections, +8 TimeDateStamp,
    // +12 PointerToSymbolTable, +16 NumberOfSymbols, +20 SizeOfOptionalHeader, +22 Characteristics).
    PeBuilder& machine(std::uint16_t v) { return u16(m_lfanew + 4, v); }
    PeBuilder& numberOfSections(std::uint16_t v) { return u16(m_lfanew + 6, v); }
    PeBuilder& timeDateStamp(std::uint32_t v) { return u32(m_lfanew + 8, v); }
    PeBuilder& sizeOfOptionalHeader(std::uint16_t v) { return u16(m_lfanew + 20, v); }
    PeBuilder& characteristics(std::uint16_t v) { return u16(m_lfanew + 22, v); }

    // Optional header (offsets from its start: +0 Magic, +68 Subsystem, +70 DllCharacteristics).
    PeBuilder& magic(std::uint16_t v) { return u16(optionalOffset() + 0, v); }
    PeBuilder& subsystem(std::uint16_t v) { return u16(optionalOffset() + 68, v); }
    PeBuilder& dllCharacteristics(std::uint16_t v) { return u16(optionalOffset() + 70, v); }
    PeBuilder& sizeOfHeaders(std::uint32_t v) { return u32(optionalOffset() + 60, v); }
    // PE32: 32 bits at +28; PE32+: 64 bits at +24.
    PeBuilder& imageBase(std::uint64_t v);
    // Data directory entry i: at +96 + 8i (PE32) or +112 + 8i (PE32+).
    PeBuilder& directory(int index, std::uint32_t rva, std::uint32_t size);
    PeBuilder& signature(std::uint32_t v) { return u32(m_lfanew, v); }

    // Appends a section header and counts it in NumberOfSections.
    PeBuilder& section(const std::string& name, std::uint32_t virtualAddress, std::uint32_t virtualSize,
                       std::uint32_t pointerToRawData, std::uint32_t sizeOfRawData,
                       std::uint32_t characteristics = 0x60000020);
    int sectionCount() const { return m_sections; }

    // Raw bytes at an absolute offset; the image grows when needed.
    PeBuilder& u8(std::uint32_t offset, std::uint8_t v);
    PeBuilder& u16(std::uint32_t offset, std::uint16_t v);
    PeBuilder& u32(std::uint32_t offset, std::uint32_t v);
    PeBuilder& u64(std::uint32_t offset, std::uint64_t v);
    PeBuilder& bytes(std::uint32_t offset, const std::vector<std::uint8_t>& data);
    PeBuilder& text(std::uint32_t offset, const std::string& s); // without terminating zero
    // Only the e_lfanew field (at 60), for corruption: the headers stay where they are.
    PeBuilder& rawLfanew(std::int32_t v) { return u32(60, static_cast<std::uint32_t>(v)); }
    // Cut or pad the image to n bytes.
    PeBuilder& resize(std::uint32_t n);

    std::uint32_t size() const { return static_cast<std::uint32_t>(m_image.size()); }
    const std::vector<std::uint8_t>& build() const { return m_image; }

private:
    void ensure(std::uint64_t end);

    Kind m_kind;
    std::uint32_t m_lfanew;
    int m_sections = 0;
    std::vector<std::uint8_t> m_image;
};

} // namespace vellumark::test
