#pragma once
// Two images compared by structure: every header field, the sections matched
// by name and then by index, the data directories, imports, exports,
// resources, debug entries, signature and hashes, each as rows of an item and
// its value in A and in B. The facts come from the same walks as the views
// and the report. Qt-free; neither image is written.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/image/ByteView.h"

namespace vellumark {

enum class DiffGroup {
    Summary,
    DosHeader,
    FileHeader,
    OptionalHeader,
    Sections,
    DataDirectories,
    Imports,
    Exports,
    Resources,
    Debug,
    Signature,
    Hashes,
};
inline constexpr std::size_t kDiffGroups = 12;

// "概要", "DOS头", … as the tree titles its groups (UTF-8).
const char* diffGroupTitle(DiffGroup group);

struct DiffRow {
    DiffGroup group = DiffGroup::Summary;
    // A node between the group and the row ("节 .text", a module's name);
    // empty for a row right under its group.
    std::string scope;
    std::string item;
    // The value in each file, UTF-8; nothing where that file has no such item.
    std::optional<std::string> a, b;
    bool differs = false;
    // A section's raw-data row: the section's index in A's and B's table.
    std::optional<std::uint32_t> sectionA, sectionB;
};

// A section of A and its match in B, by table index.
struct SectionMatch {
    std::uint32_t a = 0;
    std::uint32_t b = 0;
};

// The exports of both files as matched, kept so that their equal rows can
// be made when asked for (everyRow).
struct ExportMatches;

struct FileComparison {
    // By group, in the order of DiffGroup: every row but the exports that
    // compare equal, which everyRow makes on demand.
    std::vector<DiffRow> rows;
    std::shared_ptr<const ExportMatches> exports;
    // Where the exports' differing rows start in `rows`, and how many.
    std::size_t exportRowsAt = 0;
    std::size_t exportRowsKept = 0;
    std::array<std::uint64_t, kDiffGroups> differences{};
    std::uint64_t totalDifferences = 0;
    // Matched sections in A's table order.
    std::vector<SectionMatch> sections;
    // What could not be read in each file, one sentence each (UTF-8).
    std::vector<std::string> notesA, notesB;
    // 签名 and 哈希 have been added (addWholeFileGroups).
    bool wholeFile = false;
    bool cancelled = false;
};

// Called between steps and inside the whole-file passes; false stops the work.
using CompareProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// The comparison of the two images. Any bytes are accepted: what cannot be
// read in one file shows as missing there and is said in its notes.
FileComparison compareFiles(const ImageBuffer& a, const ImageBuffer& b, const CompareProgress& progress = {});

// The same in two steps, so that the structure can be shown before the
// whole-file passes end: every group but 签名 and 哈希 first, then those two
// (the signature check and the four digests each read every byte of both
// files). compareFiles is the one followed by the other.
FileComparison compareStructure(const ImageBuffer& a, const ImageBuffer& b, const CompareProgress& progress = {});
void addWholeFileGroups(const ImageBuffer& a, const ImageBuffer& b, FileComparison& c,
                        const CompareProgress& progress = {});

// Every row, the equal exports included, by group in the order of DiffGroup.
std::vector<DiffRow> everyRow(const FileComparison& c);

// Why the file at `path` cannot be compared, as the load would refuse it
// (unreadable, not "MZ", e_lfanew or "PE\0\0" not in the file, an unknown
// machine or Magic); nothing when it passed and is now in `out`.
std::optional<std::string> readComparable(const std::string& path, ImageBuffer& out);
// The same checks over bytes already read.
std::optional<std::string> comparableProblem(ByteView mem);

// The section's raw data as it lies in the file, cut at the file's end;
// an empty view when it starts past the end.
ByteView sectionRawData(ByteView mem, std::uint32_t pointerToRawData, std::uint32_t sizeOfRawData);

// The comparison as text, a group a block: its title and count, then a
// line per row (scope, item, A, B, tab-separated), a differing row marked
// "≠". Only the differing rows when `onlyDifferences`.
std::string comparisonText(const FileComparison& c, const std::string& pathA, const std::string& pathB,
                           bool onlyDifferences);

} // namespace vellumark
