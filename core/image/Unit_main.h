#pragma once
// Header accessors, RVA translation and display conversions over the image buffer.
//
// Bounds policy.
// Our choice: a header field is shown when its own bytes lie inside the buffer,
// so a cut file (a partial download, a carved sample) shows every field before
// the cut. A header accessor gives the header's bytes that are present
// (Partial) and yields nothing only when its first byte lies outside or
// e_lfanew is missing or negative; each field is then read on its own. The
// layout is decided by Magic's two bytes alone. Entries of tables (section
// headers) are taken only whole, and a table walk stops at the first entry
// that does not fit.

#include <cstdint>
#include <optional>
#include <string>

#include "core/image/ByteView.h"
#include "core/text/MessageSink.h"
#include "core/image/PeStructs.h"

namespace vellumark {

// Fixed distances from e_lfanew.
inline constexpr std::uint64_t kFileHeaderAt = 4;
inline constexpr std::uint64_t kOptionalHeaderAt = 24;
inline constexpr std::uint64_t kSectionTable32At = 248;
inline constexpr std::uint64_t kSectionTable64At = 264;

enum class Platform { X86, X64, Unknown };

// Each header accessor gives the header's bytes that lie inside the buffer;
// read its fields with Partial::get or fieldOf.
// Nothing when the buffer is empty.
std::optional<Partial<IMAGE_DOS_HEADER>> GetDOSHeader(ByteView mem);
// e_lfanew as an offset; nothing when e_lfanew lies outside the buffer or is negative.
std::optional<std::uint64_t> ntHeadersOffset(ByteView mem);
// Each: nothing without an NT headers offset or when the header's first byte
// lies at or past the end.
std::optional<Partial<IMAGE_NT_HEADERS32>> GetNTHeader(ByteView mem);
std::optional<Partial<IMAGE_NT_HEADERS64>> GetNTHeader64(ByteView mem);
std::optional<Partial<IMAGE_FILE_HEADER>> GetFILEHeader(ByteView mem);
std::optional<Partial<IMAGE_OPTIONAL_HEADER32>> GetOPTIONALHeader(ByteView mem);
std::optional<Partial<IMAGE_OPTIONAL_HEADER64>> GetOPTIONALHeader64(ByteView mem);

// A field of a header that may be missing altogether: nothing when the header
// or the field's bytes are not in the buffer.
template <class T, class F>
std::optional<F> fieldOf(const std::optional<Partial<T>>& header, F T::*member)
{
    return header ? header->get(member) : std::nullopt;
}

// Entry `index` (0 to 15) of an optional header's data directory, each field
// on its own: nothing for a field that lies outside the buffer.
struct DataDirectoryEntry {
    std::optional<DWORD> VirtualAddress;
    std::optional<DWORD> Size;
};
DataDirectoryEntry dataDirectoryOf(const std::optional<Partial<IMAGE_OPTIONAL_HEADER32>>& op, int index);
DataDirectoryEntry dataDirectoryOf(const std::optional<Partial<IMAGE_OPTIONAL_HEADER64>>& op, int index);

// The layout by Magic's two bytes alone, without a message; Unknown when they
// lie outside the buffer.
Platform platformOf(ByteView mem);
// "X86", "X64", or empty after showing "不支持的系统". Shows it again on every call.
std::string GetOS(ByteView mem, MessageSink& sink);
// One evaluation of the tag, as GetOS does it: Unknown after "不支持的系统".
Platform evaluateTag(ByteView mem, MessageSink& sink);
// The tag tested for "X86" and, failing that, evaluated again for "X64":
// an unknown layout shows the message twice.
Platform evaluateTagTwice(ByteView mem, MessageSink& sink);

enum class FileKind { Dll, WindowsGui, Dos, Unknown };
// The kind from the fields of the given layout that decide it; nothing for
// Unknown or when a deciding field lies outside the buffer.
std::optional<FileKind> fileKindOf(ByteView mem, Platform platform);
std::string fileKindText(FileKind kind);
// "DLL", "Windows图形界面", "DOS", "未知", or empty (after "ERR!" for an unknown layout).
std::string GetFileType(ByteView mem, MessageSink& sink);

// The section table's place for a layout; nothing for Unknown or without an NT headers offset.
std::optional<TImageSectionHeaderArray> sectionTableOf(ByteView mem, Platform platform);
// Evaluates the tag once; nothing when the tag is empty.
std::optional<TImageSectionHeaderArray> GetSECTIONHeader(ByteView mem, MessageSink& sink);
// Section header `index` of the table; nothing when it does not lie inside the buffer.
std::optional<IMAGE_SECTION_HEADER> sectionAt(ByteView mem, TImageSectionHeaderArray table, std::uint32_t index);
// The name's bytes up to the first zero; all 8 when there is none. A long-name
// reference ("/123") stays as stored.
std::string sectionNameBytes(const IMAGE_SECTION_HEADER& sec);
// How many of `count` headers from the table lie wholly inside the buffer: a walk stops there.
std::uint32_t sectionsInside(ByteView mem, TImageSectionHeaderArray table, std::uint32_t count);
// Calls f with each of those headers in table order until f returns true;
// returns whether it did.
template <class F>
bool forEachSection(ByteView mem, TImageSectionHeaderArray table, std::uint32_t count, F&& f)
{
    const std::uint32_t n = sectionsInside(mem, table, count);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (auto sec = sectionAt(mem, table, i); sec && f(*sec))
            return true;
    }
    return false;
}

enum class RvaStatus { Ok, NotInSection, PastEnd };
struct RvaResult {
    RvaStatus status;
    std::uint32_t offset; // 0 unless Ok
};
// Through one section: nothing when its virtual range does not hold rva.
std::optional<RvaResult> translateInSection(const IMAGE_SECTION_HEADER& sec, std::uint32_t rva, std::uint64_t size);
// The first of `count` sections whose virtual range holds rva decides.
RvaResult translateRva(ByteView mem, TImageSectionHeaderArray table, std::uint32_t count, std::uint32_t rva);
// The file offset of rva, or 0 after "物理地址超出范围" / "虚拟地址超出范围".
std::uint32_t RVAToFOffset(ByteView mem, MessageSink& sink, std::uint32_t rva);

// Offset of the directory (0 after a failed translation); nothing when the tag is empty.
std::optional<std::uint32_t> GetEXPORTHeader(ByteView mem, MessageSink& sink);
std::optional<std::uint32_t> GetIMPORTHeader(ByteView mem, MessageSink& sink);

// Days since 1899-12-30 with the time of day as fraction, UTC.
double GetTimeDateStamp(std::int64_t value);
struct DateTimeParts {
    int year, month, day, hour, minute, second;
};
DateTimeParts splitDateTime(double dateTime);

// One printable character for a byte's hex text, "." otherwise; throws
// ReportedError for a text that is not hexadecimal.
std::string HexToASCII(const std::string& hex);

} // namespace vellumark
