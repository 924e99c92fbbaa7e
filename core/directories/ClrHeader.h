#pragma once
// The CLR runtime header (IMAGE_COR20_HEADER, directory entry 14) and the
// metadata root it points to.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/text/Listing.h"
#include "core/image/LoaderRva.h"

namespace vellumark {

inline constexpr int kComDescriptorDirectory = 14;

// IMAGE_COR20_HEADER's fields in file order; the data directories it holds
// are split into their RVA and Size.
struct Cor20Field {
    const char* name;
    std::uint32_t offset;
    int bytes; // 2 or 4
};
inline constexpr int kCor20FieldCount = 19;
inline constexpr std::array<Cor20Field, kCor20FieldCount> kCor20Fields{{
    {"cb", 0, 4},
    {"MajorRuntimeVersion", 4, 2},
    {"MinorRuntimeVersion", 6, 2},
    {"MetaDataRVA", 8, 4},
    {"MetaDataSize", 12, 4},
    {"Flags", 16, 4},
    {"EntryPointToken", 20, 4},
    {"ResourcesRVA", 24, 4},
    {"ResourcesSize", 28, 4},
    {"StrongNameSignatureRVA", 32, 4},
    {"StrongNameSignatureSize", 36, 4},
    {"CodeManagerTableRVA", 40, 4},
    {"CodeManagerTableSize", 44, 4},
    {"VTableFixupsRVA", 48, 4},
    {"VTableFixupsSize", 52, 4},
    {"ExportAddressTableJumpsRVA", 56, 4},
    {"ExportAddressTableJumpsSize", 60, 4},
    {"ManagedNativeHeaderRVA", 64, 4},
    {"ManagedNativeHeaderSize", 68, 4},
}};
inline constexpr std::uint32_t kCor20HeaderSize = 72;
inline constexpr int kCor20MetaDataRva = 3;
inline constexpr int kCor20MetaDataSize = 4;
inline constexpr int kCor20Flags = 5;
inline constexpr int kCor20EntryPoint = 6;

inline constexpr std::uint32_t kNativeEntryPointFlag = 0x10;

struct ClrHeader {
    // Nothing when the directory entry or its RVA is not in the file.
    std::optional<std::uint32_t> rva;
    // Field k of kCor20Fields, given only when all its bytes are in the file.
    std::array<std::optional<std::uint32_t>, kCor20FieldCount> fields{};
    // True when Flags says the entry point is an RVA rather than a token.
    bool nativeEntryPoint() const
    {
        return fields[kCor20Flags] && (*fields[kCor20Flags] & kNativeEntryPointFlag) != 0;
    }
};

// The header at the directory's RVA, by the loader's rule. Our choice: all 72
// bytes are read whatever the directory's Size says, as the loader does; a
// field is missing only where the file or its region ends.
ClrHeader readClrHeader(const LoaderImage& image);

// Flags' set bits by name ("ILONLY | STRONGNAMESIGNED"), bits without a name
// as one hex value at the end; "0" names none.
std::string clrFlagNames(std::uint32_t flags);

// The metadata root at rva, bounded by size and by its region in the file:
// "Signature: 424A5342 (BSJB)", "MajorVersion: 0001", "MinorVersion: 0001",
// "Version: v4.0.30319", "Streams: 0005", then one "%8.8X  %8.8X  %s" line
// (Offset, Size, Name) per stream header. The first field that is not there
// reads kNotInFileText and ends the lines.
TextLines metadataRootLines(const LoaderImage& image, std::uint32_t rva, std::uint32_t size);

} // namespace vellumark
