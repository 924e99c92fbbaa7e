/*
 * Maps header field names to byte ranges through constant tables built from the structures' own
 * offsets and sizes. headerFieldNames lists a table's names, while headerFieldRange searches the
 * DOS, NT and optional header tables in turn and adds the base each one counts from. BaseOfData
 * stands outside the shared optional header table, so both functions handle it separately and must
 * be kept in step.
 */
#include "core/image/HeaderFields.h"

#include <cstddef>

namespace vellumark {

namespace {

// The offset counts from the start of the table's own header: the file's start for kDos, the
// signature for kNt, the optional header for kOptionalCommon.
struct Field {
    // Views a string literal, so names handed out by headerFieldNames stay valid after the
    // returned vector is gone.
    std::string_view name;
    std::uint32_t offset;
    std::uint32_t size;
};

// The lookup name is the member's spelling in the structure, so renaming a member also changes the
// name callers must pass.
#define VM_FIELD(S, f) Field{#f, static_cast<std::uint32_t>(offsetof(S, f)), sizeof(S::f)}

constexpr Field kDos[] = {
    VM_FIELD(IMAGE_DOS_HEADER, e_magic),    VM_FIELD(IMAGE_DOS_HEADER, e_cblp),
    VM_FIELD(IMAGE_DOS_HEADER, e_cp),       VM_FIELD(IMAGE_DOS_HEADER, e_crlc),
    VM_FIELD(IMAGE_DOS_HEADER, e_cparhdr),  VM_FIELD(IMAGE_DOS_HEADER, e_minalloc),
    VM_FIELD(IMAGE_DOS_HEADER, e_maxalloc), VM_FIELD(IMAGE_DOS_HEADER, e_ss),
    VM_FIELD(IMAGE_DOS_HEADER, e_sp),       VM_FIELD(IMAGE_DOS_HEADER, e_csum),
    VM_FIELD(IMAGE_DOS_HEADER, e_ip),       VM_FIELD(IMAGE_DOS_HEADER, e_cs),
    VM_FIELD(IMAGE_DOS_HEADER, e_lfarlc),   VM_FIELD(IMAGE_DOS_HEADER, e_ovno),
    // The views name the reserved arrays by their counts.
    Field{"e_res4", offsetof(IMAGE_DOS_HEADER, e_res), sizeof(IMAGE_DOS_HEADER::e_res)},
    VM_FIELD(IMAGE_DOS_HEADER, e_oemid),    VM_FIELD(IMAGE_DOS_HEADER, e_oeminfo),
    Field{"e_res2_10", offsetof(IMAGE_DOS_HEADER, e_res2), sizeof(IMAGE_DOS_HEADER::e_res2)},
    VM_FIELD(IMAGE_DOS_HEADER, e_lfanew),
};

// From e_lfanew: the signature, then the file header.
constexpr Field kNt[] = {
    Field{"Signature", 0, 4},
    Field{"Machine", 4 + offsetof(IMAGE_FILE_HEADER, Machine), 2},
    Field{"NumberOfSections", 4 + offsetof(IMAGE_FILE_HEADER, NumberOfSections), 2},
    Field{"TimeDateStamp", 4 + offsetof(IMAGE_FILE_HEADER, TimeDateStamp), 4},
    Field{"PointerToSymbolTable", 4 + offsetof(IMAGE_FILE_HEADER, PointerToSymbolTable), 4},
    Field{"NumberOfSymbols", 4 + offsetof(IMAGE_FILE_HEADER, NumberOfSymbols), 4},
    Field{"SizeOfOptionalHeader", 4 + offsetof(IMAGE_FILE_HEADER, SizeOfOptionalHeader), 2},
    Field{"Characteristics", 4 + offsetof(IMAGE_FILE_HEADER, Characteristics), 2},
};

#define VM_OPTIONAL(f) VM_FIELD(S, f)
// One list serves both layouts, with offsets and sizes taken from S: ImageBase is 4 bytes at 28 in
// PE32 and 8 bytes at 24 in PE32+. A member that only one structure has would not compile here.
template <class S>
constexpr Field kOptionalCommon[] = {
    VM_OPTIONAL(Magic), VM_OPTIONAL(MajorLinkerVersion), VM_OPTIONAL(MinorLinkerVersion), VM_OPTIONAL(SizeOfCode),
    VM_OPTIONAL(SizeOfInitializedData), VM_OPTIONAL(SizeOfUninitializedData), VM_OPTIONAL(AddressOfEntryPoint),
    VM_OPTIONAL(BaseOfCode), VM_OPTIONAL(ImageBase), VM_OPTIONAL(SectionAlignment), VM_OPTIONAL(FileAlignment),
    VM_OPTIONAL(MajorOperatingSystemVersion), VM_OPTIONAL(MinorOperatingSystemVersion),
    VM_OPTIONAL(MajorImageVersion), VM_OPTIONAL(MinorImageVersion), VM_OPTIONAL(MajorSubsystemVersion),
    VM_OPTIONAL(MinorSubsystemVersion), VM_OPTIONAL(Win32VersionValue), VM_OPTIONAL(SizeOfImage),
    VM_OPTIONAL(SizeOfHeaders), VM_OPTIONAL(CheckSum), VM_OPTIONAL(Subsystem), VM_OPTIONAL(DllCharacteristics),
    VM_OPTIONAL(SizeOfStackReserve), VM_OPTIONAL(SizeOfStackCommit), VM_OPTIONAL(SizeOfHeapReserve),
    VM_OPTIONAL(SizeOfHeapCommit), VM_OPTIONAL(LoaderFlags), VM_OPTIONAL(NumberOfRvaAndSizes),
};
#undef VM_OPTIONAL
#undef VM_FIELD

// Matches the whole name, case included; an unknown name gives no value.
template <std::size_t N>
std::optional<Field> find(const Field (&table)[N], std::string_view name)
{
    for (const Field& f : table)
        if (f.name == name)
            return f;
    return std::nullopt;
}

template <std::size_t N>
void appendNames(std::vector<std::string_view>& out, const Field (&table)[N], std::size_t from = 0)
{
    for (std::size_t i = from; i < N; ++i)
        out.push_back(table[i].name);
}

} // namespace

std::vector<std::string_view> headerFieldNames(HeaderPart part, Platform platform)
{
    std::vector<std::string_view> out;
    switch (part) {
    case HeaderPart::Dos:
        appendNames(out, kDos);
        break;
    case HeaderPart::File:
        // Starting at 1 skips Signature, which therefore has to stay the first entry of kNt.
        appendNames(out, kNt, 1);
        break;
    case HeaderPart::Optional:
        if (platform == Platform::X86) {
            // BaseOfCode is the eighth common name, at index 7, so inserting at 8 puts BaseOfData
            // between it and ImageBase. Adding or removing a table entry ahead of ImageBase means
            // adjusting that number.
            appendNames(out, kOptionalCommon<IMAGE_OPTIONAL_HEADER32>);
            // BaseOfData follows BaseOfCode in PE32 only.
            out.insert(out.begin() + 8, "BaseOfData");
        } else if (platform == Platform::X64) {
            appendNames(out, kOptionalCommon<IMAGE_OPTIONAL_HEADER64>);
        }
        break;
    }
    return out;
}

std::optional<FieldRange> headerFieldRange(const ImageLayout& layout, std::string_view field)
{
    // DOS fields sit at fixed places, so they are found even when the layout has no NT headers
    // offset.
    if (const auto f = find(kDos, field))
        return FieldRange{f->offset, f->size};
    const auto nt = layout.ntHeadersOffset();
    if (!nt)
        return std::nullopt;
    // These fields do not depend on the platform, so they resolve for an unknown one too. With
    // e_lfanew 0x80, NumberOfSections is at 0x80 + 4 + 2 = 0x86, 2 bytes long.
    if (const auto f = find(kNt, field))
        return FieldRange{*nt + f->offset, f->size};
    std::optional<Field> f;
    if (layout.platform() == Platform::X86) {
        f = find(kOptionalCommon<IMAGE_OPTIONAL_HEADER32>, field);
        if (!f && field == "BaseOfData")
            f = Field{"BaseOfData", offsetof(IMAGE_OPTIONAL_HEADER32, BaseOfData), 4};
    } else if (layout.platform() == Platform::X64) {
        f = find(kOptionalCommon<IMAGE_OPTIONAL_HEADER64>, field);
    }
    // Reached with nothing for an unknown platform as well, since no optional header table was
    // searched.
    if (!f)
        return std::nullopt;
    return FieldRange{*nt + kOptionalHeaderAt + f->offset, f->size};
}

} // namespace vellumark
