#include "core/image/Unit_main.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/text/HexFormat.h"
#include "core/text/Messages.h"

namespace vellumark {

namespace {

constexpr WORD kMagic32 = 0x10B;
constexpr WORD kMagic64 = 0x20B;
constexpr WORD kDllBit = 0x2000;

template <class T>
std::optional<Partial<T>> readAtNt(ByteView mem, std::uint64_t delta)
{
    auto nt = ntHeadersOffset(mem);
    if (!nt)
        return std::nullopt;
    return mem.readPartial<T>(*nt + delta);
}

template <class OptionalHeader>
DataDirectoryEntry directoryEntry(const std::optional<Partial<OptionalHeader>>& op, int index)
{
    if (!op || index < 0 || index >= IMAGE_NUMBEROF_DIRECTORY_ENTRIES)
        return {};
    const std::uint64_t at = offsetof(OptionalHeader, DataDirectory) +
                             static_cast<std::uint64_t>(index) * sizeof(IMAGE_DATA_DIRECTORY);
    return {op->template at<DWORD>(at + offsetof(IMAGE_DATA_DIRECTORY, VirtualAddress)),
            op->template at<DWORD>(at + offsetof(IMAGE_DATA_DIRECTORY, Size))};
}

std::optional<std::uint32_t> directoryOffset(ByteView mem, MessageSink& sink, int entry)
{
    std::optional<DWORD> rva;
    const Platform p = evaluateTagTwice(mem, sink);
    if (p == Platform::X86)
        rva = dataDirectoryOf(GetOPTIONALHeader(mem), entry).VirtualAddress;
    else if (p == Platform::X64)
        rva = dataDirectoryOf(GetOPTIONALHeader64(mem), entry).VirtualAddress;
    // Our choice: an entry whose address lies outside the buffer is as missing
    // as an unknown layout's.
    if (!rva)
        return std::nullopt;
    return RVAToFOffset(mem, sink, *rva);
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

constexpr std::int64_t kDays1899To1970 = 25569;

bool isLeap(unsigned y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

} // namespace

std::optional<Partial<IMAGE_DOS_HEADER>> GetDOSHeader(ByteView mem)
{
    return mem.readPartial<IMAGE_DOS_HEADER>(0);
}

std::optional<std::uint64_t> ntHeadersOffset(ByteView mem)
{
    auto lfanew = fieldOf(GetDOSHeader(mem), &IMAGE_DOS_HEADER::e_lfanew);
    // A negative e_lfanew would point before the buffer.
    if (!lfanew || *lfanew < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(*lfanew);
}

std::optional<Partial<IMAGE_NT_HEADERS32>> GetNTHeader(ByteView mem)
{
    return readAtNt<IMAGE_NT_HEADERS32>(mem, 0);
}
std::optional<Partial<IMAGE_NT_HEADERS64>> GetNTHeader64(ByteView mem)
{
    return readAtNt<IMAGE_NT_HEADERS64>(mem, 0);
}
std::optional<Partial<IMAGE_FILE_HEADER>> GetFILEHeader(ByteView mem)
{
    return readAtNt<IMAGE_FILE_HEADER>(mem, kFileHeaderAt);
}
std::optional<Partial<IMAGE_OPTIONAL_HEADER32>> GetOPTIONALHeader(ByteView mem)
{
    return readAtNt<IMAGE_OPTIONAL_HEADER32>(mem, kOptionalHeaderAt);
}
std::optional<Partial<IMAGE_OPTIONAL_HEADER64>> GetOPTIONALHeader64(ByteView mem)
{
    return readAtNt<IMAGE_OPTIONAL_HEADER64>(mem, kOptionalHeaderAt);
}

DataDirectoryEntry dataDirectoryOf(const std::optional<Partial<IMAGE_OPTIONAL_HEADER32>>& op, int index)
{
    return directoryEntry(op, index);
}
DataDirectoryEntry dataDirectoryOf(const std::optional<Partial<IMAGE_OPTIONAL_HEADER64>>& op, int index)
{
    return directoryEntry(op, index);
}

Platform platformOf(ByteView mem)
{
    // Our choice: Magic's two bytes alone decide the layout, so a file cut
    // inside its optional header keeps it; a Magic outside the buffer is as
    // unsupported as a foreign one.
    const auto magic = fieldOf(GetOPTIONALHeader(mem), &IMAGE_OPTIONAL_HEADER32::Magic);
    if (!magic)
        return Platform::Unknown;
    if (*magic == kMagic32)
        return Platform::X86;
    if (*magic == kMagic64)
        return Platform::X64;
    return Platform::Unknown;
}

Platform evaluateTag(ByteView mem, MessageSink& sink)
{
    const Platform p = platformOf(mem);
    if (p == Platform::Unknown)
        sink.message(msg::kUnsupportedSystem);
    return p;
}

Platform evaluateTagTwice(ByteView mem, MessageSink& sink)
{
    if (evaluateTag(mem, sink) == Platform::X86)
        return Platform::X86;
    return evaluateTag(mem, sink);
}

std::string GetOS(ByteView mem, MessageSink& sink)
{
    switch (evaluateTag(mem, sink)) {
    case Platform::X86:
        return "X86";
    case Platform::X64:
        return "X64";
    case Platform::Unknown:
        break;
    }
    return {};
}

std::optional<FileKind> fileKindOf(ByteView mem, Platform platform)
{
    std::optional<WORD> subsystem;
    if (platform == Platform::X86)
        subsystem = fieldOf(GetOPTIONALHeader(mem), &IMAGE_OPTIONAL_HEADER32::Subsystem);
    else if (platform == Platform::X64)
        subsystem = fieldOf(GetOPTIONALHeader64(mem), &IMAGE_OPTIONAL_HEADER64::Subsystem);
    else
        return std::nullopt;
    const auto characteristics = fieldOf(GetFILEHeader(mem), &IMAGE_FILE_HEADER::Characteristics);
    // Our choice: a kind needs only the fields that decide it. Without
    // Characteristics there is none; with the DLL bit set Subsystem is not needed.
    if (!characteristics)
        return std::nullopt;
    // The DLL bit wins over the subsystem.
    if (*characteristics & kDllBit)
        return FileKind::Dll;
    if (!subsystem)
        return std::nullopt;
    if (*subsystem == 2)
        return FileKind::WindowsGui;
    // Subsystem 3 is the character-mode console; it is reported as "DOS".
    if (*subsystem == 3)
        return FileKind::Dos;
    return FileKind::Unknown;
}

std::string fileKindText(FileKind kind)
{
    switch (kind) {
    case FileKind::Dll:
        return "DLL";
    case FileKind::WindowsGui:
        return "Windows图形界面";
    case FileKind::Dos:
        return "DOS";
    case FileKind::Unknown:
        break;
    }
    return "未知";
}

std::string GetFileType(ByteView mem, MessageSink& sink)
{
    const Platform p = evaluateTagTwice(mem, sink);
    if (p == Platform::Unknown) {
        sink.message(msg::kErrBang);
        return {};
    }
    // A deciding field outside the buffer leaves the kind empty, without a message.
    auto kind = fileKindOf(mem, p);
    return kind ? fileKindText(*kind) : std::string();
}

std::optional<TImageSectionHeaderArray> sectionTableOf(ByteView mem, Platform platform)
{
    auto nt = ntHeadersOffset(mem);
    if (!nt || platform == Platform::Unknown)
        return std::nullopt;
    // Directly behind a standard-size optional header, whatever SizeOfOptionalHeader says.
    return TImageSectionHeaderArray{*nt + (platform == Platform::X86 ? kSectionTable32At : kSectionTable64At)};
}

std::optional<TImageSectionHeaderArray> GetSECTIONHeader(ByteView mem, MessageSink& sink)
{
    // One evaluation of the tag, compared with both values.
    return sectionTableOf(mem, evaluateTag(mem, sink));
}

std::optional<IMAGE_SECTION_HEADER> sectionAt(ByteView mem, TImageSectionHeaderArray table, std::uint32_t index)
{
    return mem.read<IMAGE_SECTION_HEADER>(table.at(index));
}

std::string sectionNameBytes(const IMAGE_SECTION_HEADER& sec)
{
    const auto* begin = reinterpret_cast<const char*>(sec.Name);
    const auto* zero = static_cast<const char*>(std::memchr(begin, 0, sizeof sec.Name));
    return std::string(begin, zero ? static_cast<std::size_t>(zero - begin) : sizeof sec.Name);
}

std::uint32_t sectionsInside(ByteView mem, TImageSectionHeaderArray table, std::uint32_t count)
{
    // Our choice: NumberOfSections is cut to the headers that lie wholly inside the buffer.
    if (table.offset >= mem.size())
        return 0;
    const std::uint64_t fit = (mem.size() - table.offset) / sizeof(IMAGE_SECTION_HEADER);
    return fit < count ? static_cast<std::uint32_t>(fit) : count;
}

std::optional<RvaResult> translateInSection(const IMAGE_SECTION_HEADER& sec, std::uint32_t rva, std::uint64_t size)
{
    const std::uint32_t va = sec.VirtualAddress;
    // Modulo 2^32, as the loader's own arithmetic.
    const std::uint32_t end = va + sec.Misc.VirtualSize;
    if (!(va <= rva && rva < end))
        return std::nullopt;
    const std::uint32_t candidate = rva - va + sec.PointerToRawData;
    // A candidate equal to the buffer size still passes: the check covers the first byte only.
    return candidate > size ? RvaResult{RvaStatus::PastEnd, 0} : RvaResult{RvaStatus::Ok, candidate};
}

RvaResult translateRva(ByteView mem, TImageSectionHeaderArray table, std::uint32_t count, std::uint32_t rva)
{
    RvaResult result{RvaStatus::NotInSection, 0};
    forEachSection(mem, table, count, [&](const IMAGE_SECTION_HEADER& sec) {
        const auto r = translateInSection(sec, rva, mem.size());
        if (r)
            result = *r;
        return r.has_value();
    });
    return result;
}

std::uint32_t RVAToFOffset(ByteView mem, MessageSink& sink, std::uint32_t rva)
{
    const auto count = fieldOf(GetFILEHeader(mem), &IMAGE_FILE_HEADER::NumberOfSections);
    const Platform p = evaluateTagTwice(mem, sink);
    auto table = sectionTableOf(mem, p);
    // Our choice: no layout or no NumberOfSections means no section table: "in no section".
    RvaResult r{RvaStatus::NotInSection, 0};
    if (count && table)
        r = translateRva(mem, *table, *count, rva);
    if (r.status == RvaStatus::NotInSection)
        sink.message(msg::kPhysicalOutOfRange);
    else if (r.status == RvaStatus::PastEnd)
        sink.message(msg::kVirtualOutOfRange);
    return r.offset;
}

std::optional<std::uint32_t> GetEXPORTHeader(ByteView mem, MessageSink& sink)
{
    return directoryOffset(mem, sink, 0);
}

std::optional<std::uint32_t> GetIMPORTHeader(ByteView mem, MessageSink& sink)
{
    return directoryOffset(mem, sink, 1);
}

double GetTimeDateStamp(std::int64_t value)
{
    constexpr std::int64_t kYear = 31536000; // 365 days
    constexpr std::int64_t kDay = 86400;
    const auto year = static_cast<std::uint16_t>(1970 + value / kYear);
    const std::int64_t inYear = value % kYear;
    const auto dayIndex = static_cast<std::uint16_t>(inYear / kDay);
    const auto hour = static_cast<std::uint16_t>(inYear % kDay / 3600);
    const auto minute = static_cast<std::uint16_t>(inYear % kDay % 3600 / 60);
    const auto second = static_cast<std::uint16_t>(inYear % kDay % 3600 % 60);
    // Counting 365-day years puts 1 January of `year` late by one day per
    // leap year before it; those days are taken back here.
    int leapDays = 0;
    for (unsigned y = 1970; y < year; ++y)
        leapDays += isLeap(y) ? 1 : 0;
    const std::int64_t jan1 = daysFromCivil(year, 1, 1) + kDays1899To1970;
    const double time = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    return static_cast<double>(jan1 + dayIndex - leapDays) + time;
}

DateTimeParts splitDateTime(double dateTime)
{
    auto days = static_cast<std::int64_t>(std::floor(dateTime));
    auto secs = static_cast<std::int64_t>(std::llround((dateTime - static_cast<double>(days)) * 86400.0));
    if (secs >= 86400) {
        ++days;
        secs -= 86400;
    }
    // Civil date from days since 1970-01-01.
    std::int64_t z = days - kDays1899To1970 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
    return {static_cast<int>(y), static_cast<int>(m), static_cast<int>(d),
            static_cast<int>(secs / 3600), static_cast<int>(secs % 3600 / 60), static_cast<int>(secs % 60)};
}

std::string HexToASCII(const std::string& hex)
{
    // Read as a signed 32-bit value, as the byte column's texts are.
    const auto value = static_cast<std::int32_t>(hexToUInt32(hex));
    if (value >= 32 && value <= 127)
        return std::string(1, static_cast<char>(value));
    return ".";
}

} // namespace vellumark
