/*
 * Turns the coded numbers of a PE header into the names of the PE/COFF format. Flag words go
 * through one shared routine that walks a table of bits and gives back a list, keeping set bits
 * the table lacks as hex, so nothing set is lost. Single-valued codes are looked up directly
 * instead and come back as an empty string when unnamed. Section flags need a second pass, because
 * four of their bits hold a number and not four flags. The tables are constant and the functions
 * keep no state between calls.
 */
#include "report/PeNames.h"

#include <utility>

#include "core/text/HexFormat.h"

namespace vellumark {

namespace {

// One row of a flag table. `bit` may be a mask of several bits, and such a row matches as soon as
// one of them is set.
struct Flag {
    std::uint32_t bit;
    const char* name;
};

// Works in two passes: first the table's rows in their order, then the set bits that no row
// covers, from the lowest up. Unnamed bits therefore follow all the named ones. File flags 0x0042
// give IMAGE_FILE_EXECUTABLE_IMAGE for 0x0002, then 0x0040 as hex with four digits. Flags of zero
// give an empty list.
template <std::size_t N>
std::vector<std::string> namesOf(std::uint32_t flags, const Flag (&table)[N], int digits)
{
    std::vector<std::string> out;
    std::uint32_t named = 0;
    for (const Flag& f : table) {
        // Collected for every row, set or not, so that the second pass knows which bits the table
        // covers.
        named |= f.bit;
        if (flags & f.bit)
            out.emplace_back(f.name);
    }
    // The shift pushes the top bit out and leaves 0, which ends the loop after bit 31.
    for (std::uint32_t bit = 1; bit != 0; bit <<= 1)
        if ((flags & bit) && !(named & bit))
            out.push_back(formatHex(bit, digits));
    return out;
}

constexpr Flag kFileFlags[] = {
    {0x0001, "IMAGE_FILE_RELOCS_STRIPPED"},     {0x0002, "IMAGE_FILE_EXECUTABLE_IMAGE"},
    {0x0004, "IMAGE_FILE_LINE_NUMS_STRIPPED"},  {0x0008, "IMAGE_FILE_LOCAL_SYMS_STRIPPED"},
    {0x0010, "IMAGE_FILE_AGGRESSIVE_WS_TRIM"},  {0x0020, "IMAGE_FILE_LARGE_ADDRESS_AWARE"},
    {0x0080, "IMAGE_FILE_BYTES_REVERSED_LO"},   {0x0100, "IMAGE_FILE_32BIT_MACHINE"},
    {0x0200, "IMAGE_FILE_DEBUG_STRIPPED"},      {0x0400, "IMAGE_FILE_REMOVABLE_RUN_FROM_SWAP"},
    {0x0800, "IMAGE_FILE_NET_RUN_FROM_SWAP"},   {0x1000, "IMAGE_FILE_SYSTEM"},
    {0x2000, "IMAGE_FILE_DLL"},                 {0x4000, "IMAGE_FILE_UP_SYSTEM_ONLY"},
    {0x8000, "IMAGE_FILE_BYTES_REVERSED_HI"},
};

constexpr Flag kDllFlags[] = {
    {0x0020, "IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA"},
    {0x0040, "IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE"},
    {0x0080, "IMAGE_DLLCHARACTERISTICS_FORCE_INTEGRITY"},
    {0x0100, "IMAGE_DLLCHARACTERISTICS_NX_COMPAT"},
    {0x0200, "IMAGE_DLLCHARACTERISTICS_NO_ISOLATION"},
    {0x0400, "IMAGE_DLLCHARACTERISTICS_NO_SEH"},
    {0x0800, "IMAGE_DLLCHARACTERISTICS_NO_BIND"},
    {0x1000, "IMAGE_DLLCHARACTERISTICS_APPCONTAINER"},
    {0x2000, "IMAGE_DLLCHARACTERISTICS_WDM_DRIVER"},
    {0x4000, "IMAGE_DLLCHARACTERISTICS_GUARD_CF"},
    {0x8000, "IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE"},
};

// The "alignment" row is a placeholder that must not reach the report: sectionCharacteristicsNames
// looks for that exact text, so change both together. The row's mask also marks bits 20 to 23 as
// covered, which keeps namesOf from listing them one by one as hex.
constexpr Flag kSectionFlags[] = {
    {0x00000008, "IMAGE_SCN_TYPE_NO_PAD"},
    {0x00000020, "IMAGE_SCN_CNT_CODE"},
    {0x00000040, "IMAGE_SCN_CNT_INITIALIZED_DATA"},
    {0x00000080, "IMAGE_SCN_CNT_UNINITIALIZED_DATA"},
    {0x00000100, "IMAGE_SCN_LNK_OTHER"},
    {0x00000200, "IMAGE_SCN_LNK_INFO"},
    {0x00000800, "IMAGE_SCN_LNK_REMOVE"},
    {0x00001000, "IMAGE_SCN_LNK_COMDAT"},
    {0x00008000, "IMAGE_SCN_GPREL"},
    {0x00020000, "IMAGE_SCN_MEM_PURGEABLE"},
    {0x00040000, "IMAGE_SCN_MEM_LOCKED"},
    {0x00080000, "IMAGE_SCN_MEM_PRELOAD"},
    {0x00F00000, "alignment"}, // named below
    {0x01000000, "IMAGE_SCN_LNK_NRELOC_OVFL"},
    {0x02000000, "IMAGE_SCN_MEM_DISCARDABLE"},
    {0x04000000, "IMAGE_SCN_MEM_NOT_CACHED"},
    {0x08000000, "IMAGE_SCN_MEM_NOT_PAGED"},
    {0x10000000, "IMAGE_SCN_MEM_SHARED"},
    {0x20000000, "IMAGE_SCN_MEM_EXECUTE"},
    {0x40000000, "IMAGE_SCN_MEM_READ"},
    {0x80000000, "IMAGE_SCN_MEM_WRITE"},
};

} // namespace

// A linear search by value, so the rows need no particular order. Zero is a named value here and
// gives IMAGE_FILE_MACHINE_UNKNOWN, not an empty string.
std::string machineName(std::uint16_t machine)
{
    static const std::pair<std::uint16_t, const char*> kMachines[] = {
        {0x0000, "IMAGE_FILE_MACHINE_UNKNOWN"}, {0x014C, "IMAGE_FILE_MACHINE_I386"},
        {0x0162, "IMAGE_FILE_MACHINE_R3000"},   {0x0166, "IMAGE_FILE_MACHINE_R4000"},
        {0x0168, "IMAGE_FILE_MACHINE_R10000"},  {0x0169, "IMAGE_FILE_MACHINE_WCEMIPSV2"},
        {0x0184, "IMAGE_FILE_MACHINE_ALPHA"},   {0x01A2, "IMAGE_FILE_MACHINE_SH3"},
        {0x01A3, "IMAGE_FILE_MACHINE_SH3DSP"},  {0x01A6, "IMAGE_FILE_MACHINE_SH4"},
        {0x01A8, "IMAGE_FILE_MACHINE_SH5"},     {0x01C0, "IMAGE_FILE_MACHINE_ARM"},
        {0x01C2, "IMAGE_FILE_MACHINE_THUMB"},   {0x01C4, "IMAGE_FILE_MACHINE_ARMNT"},
        {0x01D3, "IMAGE_FILE_MACHINE_AM33"},    {0x01F0, "IMAGE_FILE_MACHINE_POWERPC"},
        {0x01F1, "IMAGE_FILE_MACHINE_POWERPCFP"}, {0x0200, "IMAGE_FILE_MACHINE_IA64"},
        {0x0266, "IMAGE_FILE_MACHINE_MIPS16"},  {0x0284, "IMAGE_FILE_MACHINE_ALPHA64"},
        {0x0366, "IMAGE_FILE_MACHINE_MIPSFPU"}, {0x0466, "IMAGE_FILE_MACHINE_MIPSFPU16"},
        {0x0520, "IMAGE_FILE_MACHINE_TRICORE"}, {0x0EBC, "IMAGE_FILE_MACHINE_EBC"},
        {0x5032, "IMAGE_FILE_MACHINE_RISCV32"}, {0x5064, "IMAGE_FILE_MACHINE_RISCV64"},
        {0x5128, "IMAGE_FILE_MACHINE_RISCV128"}, {0x6232, "IMAGE_FILE_MACHINE_LOONGARCH32"},
        {0x6264, "IMAGE_FILE_MACHINE_LOONGARCH64"}, {0x8664, "IMAGE_FILE_MACHINE_AMD64"},
        {0x9041, "IMAGE_FILE_MACHINE_M32R"},    {0xA641, "IMAGE_FILE_MACHINE_ARM64EC"},
        {0xA64E, "IMAGE_FILE_MACHINE_ARM64X"},  {0xAA64, "IMAGE_FILE_MACHINE_ARM64"},
    };
    for (const auto& [value, name] : kMachines)
        if (value == machine)
            return name;
    return {};
}

std::string subsystemName(std::uint16_t subsystem)
{
    // Indexed by the subsystem value itself, so a nullptr must hold the place of each unnamed
    // value (4, 6 and 15); removing one would shift all later names.
    static const char* const kNames[] = {
        "IMAGE_SUBSYSTEM_UNKNOWN",
        "IMAGE_SUBSYSTEM_NATIVE",
        "IMAGE_SUBSYSTEM_WINDOWS_GUI",
        "IMAGE_SUBSYSTEM_WINDOWS_CUI",
        nullptr,
        "IMAGE_SUBSYSTEM_OS2_CUI",
        nullptr,
        "IMAGE_SUBSYSTEM_POSIX_CUI",
        "IMAGE_SUBSYSTEM_NATIVE_WINDOWS",
        "IMAGE_SUBSYSTEM_WINDOWS_CE_GUI",
        "IMAGE_SUBSYSTEM_EFI_APPLICATION",
        "IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER",
        "IMAGE_SUBSYSTEM_EFI_RUNTIME_DRIVER",
        "IMAGE_SUBSYSTEM_EFI_ROM",
        "IMAGE_SUBSYSTEM_XBOX",
        nullptr,
        "IMAGE_SUBSYSTEM_WINDOWS_BOOT_APPLICATION",
    };
    // The bound is tested first, then the gap: a std::string must not be built from a null
    // pointer.
    if (subsystem < std::size(kNames) && kNames[subsystem])
        return kNames[subsystem];
    return {};
}

std::vector<std::string> fileCharacteristicsNames(std::uint16_t flags) { return namesOf(flags, kFileFlags, 4); }

std::vector<std::string> dllCharacteristicsNames(std::uint16_t flags) { return namesOf(flags, kDllFlags, 4); }

// Takes the list from namesOf and swaps the placeholder for the real alignment, in the same
// position. For 0x60500020 the result is IMAGE_SCN_CNT_CODE, IMAGE_SCN_ALIGN_16BYTES (n is 5, and
// 1 << 4 is 16), IMAGE_SCN_MEM_EXECUTE and IMAGE_SCN_MEM_READ.
std::vector<std::string> sectionCharacteristicsNames(std::uint32_t flags)
{
    std::vector<std::string> out;
    for (std::string& name : namesOf(flags, kSectionFlags, 8)) {
        if (name != "alignment") {
            out.push_back(std::move(name));
            continue;
        }
        // Bits 20 to 23 hold one number, 1 to 14: an alignment of 2^(n-1) bytes.
        const std::uint32_t n = (flags >> 20) & 0xF;
        // The placeholder appears only when one of the four bits is set, so n is not 0 here. The
        // other branch takes n = 15, which has no name, and shows the field as hex.
        if (n >= 1 && n <= 14)
            out.push_back("IMAGE_SCN_ALIGN_" + std::to_string(1u << (n - 1)) + "BYTES");
        else
            out.push_back(formatHex(flags & 0x00F00000u, 8));
    }
    return out;
}

std::string dataDirectoryName(int index)
{
    static const char* const kNames[16] = {
        "EXPORT",   "IMPORT", "RESOURCE",  "EXCEPTION",    "SECURITY", "BASERELOC",    "DEBUG",          "ARCHITECTURE",
        "GLOBALPTR", "TLS",   "LOAD_CONFIG", "BOUND_IMPORT", "IAT",     "DELAY_IMPORT", "COM_DESCRIPTOR", "RESERVED",
    };
    // The index is signed, so both ends are checked; anything outside 0 to 15 gives an empty
    // string.
    return index >= 0 && index < 16 ? kNames[index] : std::string();
}

} // namespace vellumark
