/*
 * Describes the on-disk PE headers and tables as plain structs, so that fields can be read from
 * the file buffer by member or by offset. The DOS header leads through e_lfanew to the NT headers,
 * which join a signature, the file header and one of two optional headers. ArrayView computes
 * where a table's element lies without reading it. Field order and widths must stay as they are,
 * since readers take offsets straight from these types.
 */
#pragma once
// PE/COFF header structures under their standard names. Their natural layout
// is the file layout; the asserts below pin it.

#include <cstddef>
#include <cstdint>

namespace vellumark {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONGLONG = std::uint64_t;

inline constexpr int IMAGE_NUMBEROF_DIRECTORY_ENTRIES = 16;
inline constexpr int IMAGE_SIZEOF_SHORT_NAME = 8;

struct IMAGE_DOS_HEADER {
    WORD e_magic;
    WORD e_cblp;
    WORD e_cp;
    WORD e_crlc;
    WORD e_cparhdr;
    WORD e_minalloc;
    WORD e_maxalloc;
    WORD e_ss;
    WORD e_sp;
    WORD e_csum;
    WORD e_ip;
    WORD e_cs;
    WORD e_lfarlc;
    WORD e_ovno;
    WORD e_res[4];
    WORD e_oemid;
    WORD e_oeminfo;
    WORD e_res2[10];
    // Signed, so a damaged file can hold a negative value; ntHeadersOffset turns that into nothing
    // instead of a huge unsigned offset.
    LONG e_lfanew;
};

struct IMAGE_FILE_HEADER {
    WORD Machine;
    WORD NumberOfSections;
    DWORD TimeDateStamp;
    DWORD PointerToSymbolTable;
    DWORD NumberOfSymbols;
    WORD SizeOfOptionalHeader;
    WORD Characteristics;
};

struct IMAGE_DATA_DIRECTORY {
    DWORD VirtualAddress;
    DWORD Size;
};

struct IMAGE_OPTIONAL_HEADER32 {
    // Magic has the same place in both optional headers, so platformOf can read it through this
    // struct before the layout is known.
    WORD Magic;
    BYTE MajorLinkerVersion;
    BYTE MinorLinkerVersion;
    DWORD SizeOfCode;
    DWORD SizeOfInitializedData;
    DWORD SizeOfUninitializedData;
    DWORD AddressOfEntryPoint;
    DWORD BaseOfCode;
    // Found in this layout only. Together with the 4-byte ImageBase it fills the space of the
    // 64-bit form's 8-byte ImageBase, so SectionAlignment is at offset 32 and Subsystem at 68 in
    // both.
    DWORD BaseOfData;
    DWORD ImageBase;
    DWORD SectionAlignment;
    DWORD FileAlignment;
    WORD MajorOperatingSystemVersion;
    WORD MinorOperatingSystemVersion;
    WORD MajorImageVersion;
    WORD MinorImageVersion;
    WORD MajorSubsystemVersion;
    WORD MinorSubsystemVersion;
    DWORD Win32VersionValue;
    DWORD SizeOfImage;
    DWORD SizeOfHeaders;
    DWORD CheckSum;
    WORD Subsystem;
    WORD DllCharacteristics;
    DWORD SizeOfStackReserve;
    DWORD SizeOfStackCommit;
    DWORD SizeOfHeapReserve;
    DWORD SizeOfHeapCommit;
    DWORD LoaderFlags;
    DWORD NumberOfRvaAndSizes;
    IMAGE_DATA_DIRECTORY DataDirectory[IMAGE_NUMBEROF_DIRECTORY_ENTRIES];
};

// Packed: ImageBase sits at offset 24, which is not 8-aligned.
#pragma pack(push, 4)
struct IMAGE_OPTIONAL_HEADER64 {
    WORD Magic;
    BYTE MajorLinkerVersion;
    BYTE MinorLinkerVersion;
    DWORD SizeOfCode;
    DWORD SizeOfInitializedData;
    DWORD SizeOfUninitializedData;
    DWORD AddressOfEntryPoint;
    DWORD BaseOfCode;
    ULONGLONG ImageBase;
    DWORD SectionAlignment;
    DWORD FileAlignment;
    WORD MajorOperatingSystemVersion;
    WORD MinorOperatingSystemVersion;
    WORD MajorImageVersion;
    WORD MinorImageVersion;
    WORD MajorSubsystemVersion;
    WORD MinorSubsystemVersion;
    DWORD Win32VersionValue;
    DWORD SizeOfImage;
    DWORD SizeOfHeaders;
    DWORD CheckSum;
    WORD Subsystem;
    WORD DllCharacteristics;
    // The layouts part again here: four 8-byte sizes in place of 4-byte ones move LoaderFlags from
    // offset 88 to 104 and DataDirectory from 96 to 112.
    ULONGLONG SizeOfStackReserve;
    ULONGLONG SizeOfStackCommit;
    ULONGLONG SizeOfHeapReserve;
    ULONGLONG SizeOfHeapCommit;
    DWORD LoaderFlags;
    DWORD NumberOfRvaAndSizes;
    IMAGE_DATA_DIRECTORY DataDirectory[IMAGE_NUMBEROF_DIRECTORY_ENTRIES];
};

struct IMAGE_NT_HEADERS64 {
    DWORD Signature;
    IMAGE_FILE_HEADER FileHeader;
    IMAGE_OPTIONAL_HEADER64 OptionalHeader;
};
#pragma pack(pop)

struct IMAGE_NT_HEADERS32 {
    DWORD Signature;
    IMAGE_FILE_HEADER FileHeader;
    IMAGE_OPTIONAL_HEADER32 OptionalHeader;
};

struct IMAGE_SECTION_HEADER {
    BYTE Name[IMAGE_SIZEOF_SHORT_NAME];
    union {
        DWORD PhysicalAddress;
        // translateInSection adds this to VirtualAddress to find the end of the range; it may
        // exceed SizeOfRawData, and the excess has no file bytes.
        DWORD VirtualSize;
    } Misc;
    DWORD VirtualAddress;
    DWORD SizeOfRawData;
    DWORD PointerToRawData;
    DWORD PointerToRelocations;
    DWORD PointerToLinenumbers;
    WORD NumberOfRelocations;
    WORD NumberOfLinenumbers;
    DWORD Characteristics;
};

struct IMAGE_EXPORT_DIRECTORY {
    DWORD Characteristics;
    DWORD TimeDateStamp;
    WORD MajorVersion;
    WORD MinorVersion;
    DWORD Name;
    // Added to an index into the function table to get the export's ordinal; the name-ordinal
    // table stores indexes without it.
    DWORD Base;
    DWORD NumberOfFunctions;
    DWORD NumberOfNames;
    DWORD AddressOfFunctions;
    DWORD AddressOfNames;
    DWORD AddressOfNameOrdinals;
};

struct IMAGE_IMPORT_DESCRIPTOR {
    union {
        DWORD Characteristics;
        DWORD OriginalFirstThunk;
    } u;
    DWORD TimeDateStamp;
    DWORD ForwarderChain;
    DWORD Name;
    DWORD FirstThunk;
};

struct IMAGE_THUNK_DATA32 {
    DWORD u1;
};

#pragma pack(push, 4)
struct IMAGE_THUNK_DATA64 {
    // The top bit, 63 here and 31 in the 32-bit form, marks an import by ordinal; otherwise the
    // value is the RVA of a hint and name.
    ULONGLONG u1;
};
#pragma pack(pop)

// Variable length: the name follows the hint.
struct IMAGE_IMPORT_BY_NAME {
    // The struct covers these two bytes alone, so the name starts 2 bytes after the entry's own
    // position.
    WORD Hint;
};

// Unbounded typed views: an offset into the buffer, indexed by position and
// counted by the header field that governs the table. Elements are read
// through ByteView, so an index past the buffer yields nothing.
template <class T>
struct ArrayView {
    std::uint64_t offset = 0;
    // With e_lfanew 128 in a PE32 file the section table starts at 128 + 248 = 376, and the header
    // at index 2 lies at 376 + 2 * 40 = 456.
    std::uint64_t at(std::uint64_t index) const { return offset + index * sizeof(T); }
};
using TDWORDArray = ArrayView<DWORD>;
using TWORDArray = ArrayView<WORD>;
using TImageSectionHeaderArray = ArrayView<IMAGE_SECTION_HEADER>;
using PDWORDArray = TDWORDArray;
using PWORDArray = TWORDArray;
using PImageSectionHeaderArray = TImageSectionHeaderArray;

static_assert(sizeof(IMAGE_DOS_HEADER) == 64);
static_assert(offsetof(IMAGE_DOS_HEADER, e_res) == 28);
static_assert(offsetof(IMAGE_DOS_HEADER, e_res2) == 40);
static_assert(offsetof(IMAGE_DOS_HEADER, e_lfanew) == 60);
static_assert(sizeof(IMAGE_FILE_HEADER) == 20);
static_assert(sizeof(IMAGE_DATA_DIRECTORY) == 8);
static_assert(sizeof(IMAGE_OPTIONAL_HEADER32) == 224);
static_assert(offsetof(IMAGE_OPTIONAL_HEADER32, ImageBase) == 28);
static_assert(offsetof(IMAGE_OPTIONAL_HEADER32, Subsystem) == 68);
static_assert(offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory) == 96);
static_assert(sizeof(IMAGE_OPTIONAL_HEADER64) == 240);
static_assert(offsetof(IMAGE_OPTIONAL_HEADER64, ImageBase) == 24);
static_assert(offsetof(IMAGE_OPTIONAL_HEADER64, Subsystem) == 68);
static_assert(offsetof(IMAGE_OPTIONAL_HEADER64, SizeOfStackReserve) == 72);
static_assert(offsetof(IMAGE_OPTIONAL_HEADER64, LoaderFlags) == 104);
static_assert(offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory) == 112);
// 4 + 20 + 224 = 248, and 4 + 20 + 240 = 264 for the 64-bit form: the values of kSectionTable32At
// and kSectionTable64At, which place the section table directly behind these structs.
static_assert(sizeof(IMAGE_NT_HEADERS32) == 248);
static_assert(sizeof(IMAGE_NT_HEADERS64) == 264);
static_assert(offsetof(IMAGE_NT_HEADERS64, OptionalHeader) == 24);
// sectionsInside divides the remaining bytes by this size: 100 bytes left hold 2 whole headers.
static_assert(sizeof(IMAGE_SECTION_HEADER) == 40);
static_assert(offsetof(IMAGE_SECTION_HEADER, VirtualAddress) == 12);
static_assert(offsetof(IMAGE_SECTION_HEADER, Characteristics) == 36);
static_assert(sizeof(IMAGE_EXPORT_DIRECTORY) == 40);
static_assert(sizeof(IMAGE_IMPORT_DESCRIPTOR) == 20);
static_assert(sizeof(IMAGE_THUNK_DATA32) == 4);
static_assert(sizeof(IMAGE_THUNK_DATA64) == 8);

} // namespace vellumark
