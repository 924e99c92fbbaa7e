#pragma once
// Builder images with a data section to hold directories: one section
// ".rdata" at RVA 0x1000..0x3000, stored at file offset 0x400, so that RVA r
// lies at file offset r - 0xC00.

#include <cstdint>
#include <string>

#include "tests/support/PeBuilder.h"

namespace vellumark::test {

inline constexpr std::uint32_t at(std::uint32_t rva) { return rva - 0xC00; }

inline PeBuilder withRdata(PeBuilder::Kind kind = PeBuilder::Kind::PE32)
{
    PeBuilder b(kind);
    b.section(".rdata", 0x1000, 0x2000, 0x400, 0x2000, 0x40000040);
    return b;
}

// A zero-terminated name at an RVA.
inline void name(PeBuilder& b, std::uint32_t rva, const std::string& s)
{
    b.text(at(rva), s).u8(at(rva) + static_cast<std::uint32_t>(s.size()), 0);
}

// An import descriptor at an RVA.
inline void descriptor(PeBuilder& b, std::uint32_t rva, std::uint32_t originalFirstThunk, std::uint32_t timeDateStamp,
                       std::uint32_t forwarderChain, std::uint32_t nameRva, std::uint32_t firstThunk)
{
    b.u32(at(rva), originalFirstThunk)
        .u32(at(rva) + 4, timeDateStamp)
        .u32(at(rva) + 8, forwarderChain)
        .u32(at(rva) + 12, nameRva)
        .u32(at(rva) + 16, firstThunk);
}

// An IMAGE_IMPORT_BY_NAME: hint, then the name.
inline void byName(PeBuilder& b, std::uint32_t rva, std::uint16_t hint, const std::string& s)
{
    b.u16(at(rva), hint);
    name(b, rva + 2, s);
}

} // namespace vellumark::test
