/*
 * Compares two PE images group by group and gathers the outcome as text rows, each with one value
 * per side, or none, and a flag for whether they differ. The work comes in two stages that append
 * to one FileComparison: first the structure, then the signature and digests, whose passes run
 * over the whole files. The steps of a stage share the result's counters and notes, a running byte
 * count for progress and a cancelled flag that ends the run. Of the exports just the differing
 * rows are stored; the result keeps both layouts, and everyRow uses them to build the full list.
 * Input is meant to be screened with comparableProblem or readComparable first.
 */
#include "compare/FileCompare.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/analysis/Imphash.h"
#include "core/directories/DebugDirectory.h"
#include "core/directories/ExportTable.h"
#include "core/directories/ImportTable.h"
#include "core/directories/ResourceWalk.h"
#include "core/image/FileRead.h"
#include "core/image/HeaderFields.h"
#include "core/image/ImageLayout.h"
#include "core/image/LoadCheck.h"
#include "core/text/HexFormat.h"
#include "digests/FileDigests.h"
#include "digests/ImageDigests.h"
#include "report/PeNames.h"
#include "report/ReportOut.h"
#include "signature/SignatureCheck.h"

namespace vellumark {

namespace {

constexpr const char* kPresent = "有";
constexpr const char* kAbsent = "无";

// The rows have no place for the flag that utf8Text sets through its second argument, so it is
// dropped here.
std::string nameText(std::string_view bytes)
{
    bool replaced = false;
    return utf8Text(bytes, replaced);
}

// Folds A to Z and nothing else, whatever the locale. Bytes of multi-byte UTF-8 characters lie
// outside that range and pass unchanged. "KERNEL32.dll" and "kernel32.DLL" both become
// "kernel32.dll".
std::string lowerAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// One side's facts, read once for the comparison.
struct Side {
    // A reference, so the caller's image must outlive the comparison. The notes member is a
    // reference too: what a step pushes there lands directly in the result's list for that side.
    const ImageBuffer& buffer;
    ByteView mem;
    std::shared_ptr<const ImageLayout> layout;
    std::vector<std::string>& notes;
};

// Made for a single run: it holds references to the images, the progress callback and the result,
// all of which must stay alive until run returns. Each step appends to the result, so running a
// stage twice on one result would double its rows and counts.
class Comparer {
public:
    // The structure, or the two groups that read every byte of both files.
    enum class Stage { Structure, WholeFile };

    Comparer(const ImageBuffer& a, const ImageBuffer& b, Stage stage, const CompareProgress& progress,
             FileComparison& out)
        : m_a{a, a.view(), a.layout(), out.notesA}, m_b{b, b.view(), b.layout(), out.notesB}, m_stage(stage),
          m_progress(progress), m_out(out)
    {
        // The structure reads the sections' raw data once; the whole-file
        // groups every byte once for the digests and once for a signature.
        const std::uint64_t bytes = m_a.mem.size() + m_b.mem.size();
        // Files of 1000 and 3000 bytes give 4001 for the structure and 8001 for the whole-file
        // stage. The extra 1 keeps the total above zero for empty files. It is an estimate: an
        // unsigned file skips its signature pass, so the count can end below it.
        m_total = (stage == Stage::Structure ? 1 : 2) * bytes + 1;
    }

    // Asks the callback before each step and looks at the flag again after it, since a step may be
    // cancelled halfway and return early. Rows made before a cancel stay in the result, so the
    // caller must check the flag before taking it as complete.
    void run()
    {
        using Step = void (Comparer::*)();
        // The order here is the order in which the groups' rows are appended to the result.
        static const Step kStructure[] = {
            &Comparer::summary,   &Comparer::dosHeader, &Comparer::fileHeader, &Comparer::optionalHeader,
            &Comparer::sections,  &Comparer::directories, &Comparer::imports,  &Comparer::exports,
            &Comparer::resources, &Comparer::debug,
        };
        static const Step kWholeFile[] = {&Comparer::signature, &Comparer::hashes};
        const std::span<const Step> steps =
            m_stage == Stage::Structure ? std::span<const Step>(kStructure) : std::span<const Step>(kWholeFile);
        for (const Step step : steps) {
            if (!report(0))
                return;
            (this->*step)();
            if (m_out.cancelled)
                return;
        }
        report(0);
    }

private:
    // ---- rows ----
    void row(DiffGroup group, std::string scope, std::string item, std::optional<std::string> a,
             std::optional<std::string> b)
    {
        // Comparing the optionals covers absence too: two absent values are equal, while an absent
        // value against "00000000" is a difference.
        const bool differs = a != b;
        rowAs(group, std::move(scope), std::move(item), std::move(a), std::move(b), differs);
    }
    // For callers that judge the difference themselves, because the shown texts do not settle it.
    // The returned reference points into the result's vector and holds until the next row is
    // added. The counters are raised here, so a caller that sets the flag later must raise them
    // itself.
    DiffRow& rowAs(DiffGroup group, std::string scope, std::string item, std::optional<std::string> a,
                   std::optional<std::string> b, bool differs)
    {
        DiffRow& r = m_out.rows.emplace_back();
        r.group = group;
        r.scope = std::move(scope);
        r.item = std::move(item);
        r.a = std::move(a);
        r.b = std::move(b);
        r.differs = differs;
        if (differs) {
            ++m_out.differences[static_cast<std::size_t>(group)];
            ++m_out.totalDifferences;
        }
        return r;
    }

    // ---- progress ----
    bool report(std::uint64_t within)
    {
        // Once cancelled the answer stays no, and the callback is not asked again.
        if (m_out.cancelled)
            return false;
        // Without a callback nothing is cancelled here. The minimum keeps the reported value
        // within the total, because sections that overlap in the file are counted once for each
        // section.
        if (m_progress && !m_progress(std::min(m_done + within, m_total), m_total))
            m_out.cancelled = true;
        return !m_out.cancelled;
    }
    // A whole-file pass's own progress, counted into the comparison's.
    DigestProgress pass()
    {
        // The pass counts from zero within its own file, so its figure is added to the bytes
        // already finished, and its own total is ignored. With 1000 bytes done, a pass at 250
        // reports 1250. After the pass the caller must call passed, or the next one would start
        // again from the old base.
        return [this](std::uint64_t done, std::uint64_t) { return report(done); };
    }
    void passed(std::uint64_t bytes) { m_done += bytes; }

    // Guards the readers of imports, resources and debug data, and the imphash. With an unknown
    // platform they are skipped and that side's tables stay empty.
    bool known(const Side& s) const { return s.layout->platform() != Platform::Unknown; }

    // ---- groups ----
    void summary();
    void headerPart(DiffGroup group, HeaderPart part);
    void dosHeader() { headerPart(DiffGroup::DosHeader, HeaderPart::Dos); }
    void fileHeader() { headerPart(DiffGroup::FileHeader, HeaderPart::File); }
    void optionalHeader() { headerPart(DiffGroup::OptionalHeader, HeaderPart::Optional); }
    void sections();
    void directories();
    void imports();
    void exports();
    void resources();
    void debug();
    void signature();
    void hashes();

    Side m_a, m_b;
    Stage m_stage;
    const CompareProgress& m_progress;
    FileComparison& m_out;
    std::uint64_t m_done = 0;
    std::uint64_t m_total = 1;
};

// ---- summary ----

std::optional<std::string> platformText(const Side& s)
{
    switch (s.layout->platform()) {
    case Platform::X86:
        return "X86";
    case Platform::X64:
        return "X64";
    default:
        return std::nullopt;
    }
}

std::optional<std::string> kindText(const Side& s)
{
    const auto kind = fileKindOf(s.mem, s.layout->platform());
    return kind ? std::optional<std::string>(fileKindText(*kind)) : std::nullopt;
}

// Goes by the directory's address alone; neither its size nor the certificate data is looked at.
// The trailing underscore is needed because signed is a C++ keyword.
bool signed_(const Side& s)
{
    const auto security = s.layout->directory(kSecurityDirectory).VirtualAddress;
    return security && *security != 0;
}

void Comparer::summary()
{
    const auto g = DiffGroup::Summary;
    row(g, {}, "运行平台", platformText(m_a), platformText(m_b));
    row(g, {}, "文件类型", kindText(m_a), kindText(m_b));
    // This is the count the file header states, which can be larger than the number of section
    // headers that were read; sections() adds a note in that case.
    const auto count = [](const Side& s) -> std::optional<std::string> {
        const auto n = s.layout->numberOfSections();
        return n ? std::optional<std::string>(std::to_string(*n)) : std::nullopt;
    };
    row(g, {}, "节数", count(m_a), count(m_b));
    row(g, {}, "数字签名", signed_(m_a) ? kPresent : kAbsent, signed_(m_b) ? kPresent : kAbsent);
    row(g, {}, "文件大小", std::to_string(m_a.mem.size()) + " (" + formatHex(m_a.mem.size(), 8) + ")",
        std::to_string(m_b.mem.size()) + " (" + formatHex(m_b.mem.size(), 8) + ")");
}

// ---- headers ----

// The field's value as the header views show it; the reserved arrays as their bytes.
std::optional<std::string> fieldText(const Side& s, std::string_view name)
{
    // The range is looked up in this side's own layout, because one name can have another offset
    // and width in the other file: ImageBase takes 4 bytes in a PE32 and 8 in a PE32+.
    const auto range = headerFieldRange(*s.layout, name);
    if (!range)
        return std::nullopt;
    // A field that reaches past the end of the file has no value and shows as absent. Past this
    // check all range->size bytes are there, which is why the reads below are dereferenced without
    // a test.
    const auto v = s.mem.subview(range->offset, range->size);
    if (!v)
        return std::nullopt;
    switch (range->size) {
    case 1:
        return formatHex(*v->u8(0), 2);
    case 2:
        return formatHex(*v->u16(0), 4);
    case 4:
        return formatHex(*v->u32(0), 8);
    case 8:
        // A reserved array of 8 bytes would otherwise be printed as one number; it leaves the
        // switch instead and is written byte by byte, as in "00 00 00 00 00 00 00 00". Other
        // 8-byte fields use the same digit count as 4-byte ones, so an equal ImageBase reads the
        // same in both formats.
        if (!name.starts_with("e_res"))
            return formatHex(*v->u64(0), 8);
        break;
    default:
        break;
    }
    std::string out;
    for (std::uint64_t i = 0; i < v->size(); ++i) {
        if (i)
            out += ' ';
        out += formatHex(*v->u8(i), 2);
    }
    return out;
}

// The field's name as the PE format spells it (the views' edits number the reserved arrays).
std::string fieldName(std::string_view name)
{
    // For display alone: the header layout is searched with the original name, so headerPart
    // passes that one to fieldText.
    if (name == "e_res4")
        return "e_res";
    if (name == "e_res2_10")
        return "e_res2";
    return std::string(name);
}

void Comparer::headerPart(DiffGroup group, HeaderPart part)
{
    // A's fields come first in A's order, then those found just in B's list. With a PE32+ as A and
    // a PE32 as B, BaseOfData therefore comes last, with a value on B's side.
    std::vector<std::string_view> names = headerFieldNames(part, m_a.layout->platform());
    // A PE32 against a PE32+: the fields only one of them has follow.
    for (const std::string_view n : headerFieldNames(part, m_b.layout->platform()))
        if (std::find(names.begin(), names.end(), n) == names.end())
            names.push_back(n);
    for (const std::string_view n : names)
        row(group, {}, fieldName(n), fieldText(m_a, n), fieldText(m_b, n));
}

// ---- sections ----

std::string sectionSummary(const IMAGE_SECTION_HEADER& s)
{
    return "VirtualAddress " + formatHex(s.VirtualAddress, 8) + ", SizeOfRawData " + formatHex(s.SizeOfRawData, 8);
}

void Comparer::sections()
{
    const auto g = DiffGroup::Sections;
    const auto& sa = m_a.layout->sections();
    const auto& sb = m_b.layout->sections();
    // The condition makes sure the subtraction stays above zero. A header that states 5 sections
    // where 3 were read gives a note about 2.
    for (const Side* s : {&m_a, &m_b})
        if (const auto n = s->layout->numberOfSections(); n && s->layout->sections().size() < *n)
            s->notes.push_back(std::to_string(*n - s->layout->sections().size()) + " 个节头不在文件中");
    constexpr std::uint32_t kNone = 0xFFFFFFFF;
    // Two views of one pairing: matchOfA holds indices into B and matchOfB indices into A. Both
    // entries must be set together, since each loop below tests whichever side it is walking.
    std::vector<std::uint32_t> matchOfA(sa.size(), kNone), matchOfB(sb.size(), kNone);
    // By name first: the first unmatched section of B with the same name bytes.
    for (std::size_t i = 0; i < sa.size(); ++i) {
        // Sections of B already taken are skipped, so repeated names pair in table order: the
        // second ".text" of A meets the second ".text" of B.
        const std::string name = sectionNameBytes(sa[i]);
        for (std::size_t j = 0; j < sb.size(); ++j) {
            if (matchOfB[j] == kNone && sectionNameBytes(sb[j]) == name) {
                matchOfA[i] = static_cast<std::uint32_t>(j);
                matchOfB[j] = static_cast<std::uint32_t>(i);
                break;
            }
        }
    }
    // Our choice: then the sections left, in table order, the first left in A
    // with the first left in B, so that a renamed section still meets its old
    // self; only what is left over on one side is added or removed.
    for (std::size_t i = 0, j = 0; i < sa.size(); ++i) {
        // With .text, .data, .rsrc in A and .text, .code, .rsrc, .new in B, the names pair the
        // first and third sections. Here .data meets .code, and .new is left over as added.
        if (matchOfA[i] != kNone)
            continue;
        // j can carry on from where it stood for the previous section, since what lies before it
        // in B is already matched.
        while (j < sb.size() && matchOfB[j] != kNone)
            ++j;
        if (j == sb.size())
            break;
        matchOfA[i] = static_cast<std::uint32_t>(j);
        matchOfB[j] = static_cast<std::uint32_t>(i);
    }
    // One table row per header field: its label, a captureless lambda that reads it as 32 bits,
    // and the number of hex digits. The two 16-bit counts are widened to fit the common signature
    // and shown with 4 digits.
    struct Field {
        const char* name;
        std::uint32_t (*get)(const IMAGE_SECTION_HEADER&);
        int digits;
    };
    static const Field kFields[] = {
        {"VirtualSize", [](const IMAGE_SECTION_HEADER& s) { return s.Misc.VirtualSize; }, 8},
        {"VirtualAddress", [](const IMAGE_SECTION_HEADER& s) { return s.VirtualAddress; }, 8},
        {"SizeOfRawData", [](const IMAGE_SECTION_HEADER& s) { return s.SizeOfRawData; }, 8},
        {"PointerToRawData", [](const IMAGE_SECTION_HEADER& s) { return s.PointerToRawData; }, 8},
        {"PointerToRelocations", [](const IMAGE_SECTION_HEADER& s) { return s.PointerToRelocations; }, 8},
        {"PointerToLinenumbers", [](const IMAGE_SECTION_HEADER& s) { return s.PointerToLinenumbers; }, 8},
        {"NumberOfRelocations", [](const IMAGE_SECTION_HEADER& s) { return std::uint32_t{s.NumberOfRelocations}; }, 4},
        {"NumberOfLinenumbers", [](const IMAGE_SECTION_HEADER& s) { return std::uint32_t{s.NumberOfLinenumbers}; }, 4},
        {"Characteristics", [](const IMAGE_SECTION_HEADER& s) { return s.Characteristics; }, 8},
    };
    for (std::size_t i = 0; i < sa.size(); ++i) {
        const std::string nameA = latin1Text(sectionNameBytes(sa[i]));
        const std::string scope = "节 " + nameA;
        // A section without a partner gets one summary row instead of a row per field, with B's
        // value absent.
        if (matchOfA[i] == kNone) {
            row(g, {}, scope, sectionSummary(sa[i]), std::nullopt);
            continue;
        }
        const IMAGE_SECTION_HEADER& x = sa[i];
        const IMAGE_SECTION_HEADER& y = sb[matchOfA[i]];
        // Records the index pair for every matched section, whether or not it differs, in the
        // order of A's table.
        m_out.sections.push_back({static_cast<std::uint32_t>(i), matchOfA[i]});
        row(g, scope, "Name", nameA, latin1Text(sectionNameBytes(y)));
        for (const Field& f : kFields)
            row(g, scope, f.name, formatHex(f.get(x), f.digits), formatHex(f.get(y), f.digits));
        // Both ranges are already cut to the end of their file, so they may be shorter than the
        // SizeOfRawData shown in the rows above.
        const ByteView rawA = sectionRawData(m_a.mem, x.PointerToRawData, x.SizeOfRawData);
        const ByteView rawB = sectionRawData(m_b.mem, y.PointerToRawData, y.SizeOfRawData);
        // Comparing and digesting a section is the slow part of this step, so a cancel can take
        // effect between sections.
        if (!report(0))
            return;
        // Equal bytes are digested once.
        const bool same = rawA.size() == rawB.size() &&
                          (rawA.size() == 0 || std::memcmp(rawA.span(0, rawA.size())->data(),
                                                           rawB.span(0, rawB.size())->data(), rawA.size()) == 0);
        // The sizes were compared before the memcmp, so it cannot read past the shorter range, and
        // empty ranges skip it. A match reuses A's digest and saves a second pass over equal data.
        std::string ha = sha256Hex(rawA), hb = same ? ha : sha256Hex(rawB);
        passed(rawA.size() + rawB.size());
        // The digests have been moved into the row by the time they are compared, so the row is
        // added as equal first and corrected afterwards.
        DiffRow& r = rowAs(g, scope, "原始数据 (SHA-256)", std::move(ha), std::move(hb), false);
        // Equal digests mean equal bytes; the lengths are compared too, so
        // that two empty or cut ranges of different sizes still differ.
        const bool differs = r.a != r.b || rawA.size() != rawB.size();
        // rowAs was told the row is equal and counted nothing, so the flag and both counters are
        // raised here together; otherwise the totals would disagree with the rows.
        if (differs) {
            r.differs = true;
            ++m_out.differences[static_cast<std::size_t>(g)];
            ++m_out.totalDifferences;
        }
        // The indices tie this row to its two section headers, so a reader of the result need not
        // parse the scope text.
        r.sectionA = static_cast<std::uint32_t>(i);
        r.sectionB = matchOfA[i];
    }
    // What is left in B is listed after all of A's sections, as a summary with A's value absent.
    for (std::size_t j = 0; j < sb.size(); ++j)
        if (matchOfB[j] == kNone)
            row(g, {}, "节 " + latin1Text(sectionNameBytes(sb[j])), std::nullopt, sectionSummary(sb[j]));
}

// ---- data directories ----

void Comparer::directories()
{
    const auto g = DiffGroup::DataDirectories;
    for (int i = 0; i < 16; ++i) {
        const DataDirectoryEntry x = m_a.layout->directory(i);
        const DataDirectoryEntry y = m_b.layout->directory(i);
        // An entry without a value stays absent and so differs from one that is present and zero.
        const auto hex = [](const std::optional<std::uint32_t>& v) {
            return v ? std::optional<std::string>(formatHex(*v, 8)) : std::nullopt;
        };
        const std::string scope = dataDirectoryName(i);
        row(g, scope, "VirtualAddress", hex(x.VirtualAddress), hex(y.VirtualAddress));
        row(g, scope, "Size", hex(x.Size), hex(y.Size));
    }
}

// ---- imports and exports ----

// Keys in sorted order, merged: each key of either side once, with its
// index on each side (kMissing where absent).
constexpr std::size_t kMissing = static_cast<std::size_t>(-1);

// Takes both lists by value because it sorts them. Pairs sort by key and then by index, so the
// k-th copy of a key meets the k-th on the other side. For A = a, a, b and B = a, c the calls are
// a(0, 0), a(1, missing), b(2, missing), c(missing, 1).
template <class F>
void mergeKeys(std::vector<std::pair<std::string, std::size_t>> a, std::vector<std::pair<std::string, std::size_t>> b,
               F&& f)
{
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        // The end tests come first so that no element past the end is read: here b[j] is reached
        // just when j is in range, and in the next branch a[i] just when i is. The loop condition
        // ensures that one side still has keys.
        if (j == b.size() || (i < a.size() && a[i].first < b[j].first)) {
            f(a[i].first, a[i].second, kMissing);
            ++i;
        } else if (i == a.size() || b[j].first < a[i].first) {
            f(b[j].first, kMissing, b[j].second);
            ++j;
        } else {
            f(a[i].first, a[i].second, b[j].second);
            ++i;
            ++j;
        }
    }
}

// An ordinal takes precedence over a name. A function imported by name in one file and by ordinal
// in the other therefore gives two rows, one absent on each side. Functions whose name cannot be
// read share one key and pair by position.
std::string functionKey(const ImportedFunction& f)
{
    if (f.ordinal)
        return "序号 " + std::to_string(*f.ordinal);
    return f.name ? nameText(*f.name) : std::string("（名称不在文件中）");
}

std::string countText(std::size_t n) { return std::to_string(n) + " 个函数"; }

void Comparer::imports()
{
    const auto g = DiffGroup::Imports;
    ImportTable ta, tb;
    if (known(m_a))
        ta = readImportTable(m_a.layout->loader());
    if (known(m_b))
        tb = readImportTable(m_b.layout->loader());
    m_a.notes.insert(m_a.notes.end(), ta.problems.begin(), ta.problems.end());
    m_b.notes.insert(m_b.notes.end(), tb.problems.begin(), tb.problems.end());
    // The lower-case key lets modules match whatever the case of their names. Modules without a
    // name share one key and pair in table order, as do several entries for the same DLL.
    const auto modules = [](const ImportTable& t) {
        std::vector<std::pair<std::string, std::size_t>> keys;
        for (std::size_t i = 0; i < t.modules.size(); ++i)
            keys.emplace_back(lowerAscii(nameText(t.modules[i].name.value_or(std::string()))), i);
        return keys;
    };
    mergeKeys(modules(ta), modules(tb), [&](const std::string&, std::size_t i, std::size_t j) {
        const ImportedModule* ma = i == kMissing ? nullptr : &ta.modules[i];
        const ImportedModule* mb = j == kMissing ? nullptr : &tb.modules[j];
        // The name is shown as A spells it when A has the module, so a difference in case alone
        // appears in no row.
        const std::string name = nameText((ma ? ma : mb)->name.value_or(std::string("（名称不在文件中）")));
        // A module on one side gives a single row with its function count, not one row for each
        // function.
        if (!ma || !mb) {
            row(g, {}, name, ma ? std::optional<std::string>(countText(ma->functions.size())) : std::nullopt,
                mb ? std::optional<std::string>(countText(mb->functions.size())) : std::nullopt);
            return;
        }
        const auto functions = [](const ImportedModule& m) {
            std::vector<std::pair<std::string, std::size_t>> keys;
            keys.reserve(m.functions.size());
            for (std::size_t k = 0; k < m.functions.size(); ++k)
                keys.emplace_back(functionKey(m.functions[k]), k);
            return keys;
        };
        // Every function of a shared module gets a row. Those on both sides carry the same mark
        // twice and so count as equal.
        mergeKeys(functions(*ma), functions(*mb), [&](const std::string& key, std::size_t x, std::size_t y) {
            row(g, name, key, x == kMissing ? std::nullopt : std::optional<std::string>(kPresent),
                y == kMissing ? std::nullopt : std::optional<std::string>(kPresent));
        });
    });
}

} // namespace

// The layouts both walks read, kept so that the equal export rows can be
// made again when someone asks for them.
struct ExportMatches {
    // Shared ownership keeps the layouts alive as long as a comparison that holds them, after the
    // Comparer itself is gone.
    std::shared_ptr<const ImageLayout> a, b;
};

namespace {

constexpr std::uint32_t kNoIndex = 0xFFFFFFFF;

// One file's exports, each known by a key.
struct ExportSide {
    // Good for one call of exportRows: makeKeys appends to the keys and empties the list of names.
    // The keys are views into the image and into ordinalKeys, so both must stay in place while the
    // keys are in use.
    explicit ExportSide(const LoaderImage& loader) : image(loader), table(viewExportTable(loader)) {}
    const LoaderImage& image;
    ExportTableView table;
    std::vector<std::string_view> keys; // one per function
    // The keys of the exports without a name; a deque, so that views of them stay put.
    std::deque<std::string> ordinalKeys;

    // Our choice: an export is known by its first name, one without a name by
    // its ordinal: a rebuilt DLL keeps its names while ordinals may move.
    // Names are matched by their bytes.
    void makeKeys()
    {
        std::vector<std::uint32_t> firstName;
        // The size comes from the last function's slot, which relies on the functions being in
        // ascending slot order. Slots 0, 1 and 4 give 5 entries; a name for slot 9 fails the bound
        // test below and is ignored. Adding a size_t keeps the sum from wrapping at 32 bits.
        if (!table.functions.empty())
            firstName.assign(table.functions.back().slot + std::size_t{1}, kNoIndex);
        for (const ExportNameView& n : table.names)
            if (n.slot < firstName.size() && firstName[n.slot] == kNoIndex)
                firstName[n.slot] = n.rva;
        // The names are all in firstName now; their memory serves what comes next.
        std::vector<ExportNameView>().swap(table.names);
        keys.reserve(table.functions.size());
        for (const ExportSlotView& f : table.functions) {
            if (firstName[f.slot] != kNoIndex) {
                keys.push_back(exportText(image, firstName[f.slot]));
            } else {
                ordinalKeys.push_back("序号 " + std::to_string(f.ordinal));
                // A short string keeps its characters inside the object itself. In a vector,
                // growth would move the strings and leave this view dangling; a deque leaves its
                // elements where they are on push_back.
                keys.push_back(ordinalKeys.back());
            }
        }
    }

    // A forwarder shows its target text behind an arrow, any other export its RVA. sameExportValue
    // must judge by the same values, or a row could show two equal texts and still be marked as
    // different.
    std::string value(std::uint32_t i) const
    {
        const ExportSlotView& f = table.functions[i];
        if (f.forwards)
            return "→ " + nameText(exportText(image, f.rva));
        return formatHex(f.rva, 8);
    }
};

bool sameExportValue(const ExportSide& a, std::uint32_t i, const ExportSide& b, std::uint32_t j)
{
    const ExportSlotView& x = a.table.functions[i];
    const ExportSlotView& y = b.table.functions[j];
    if (x.forwards != y.forwards)
        return false;
    if (!x.forwards)
        return x.rva == y.rva;
    const std::string_view tx = exportText(a.image, x.rva), ty = exportText(b.image, y.rva);
    // Raw bytes settle most pairs without building strings. If they differ, the texts decide, so
    // that two targets which would be shown alike count as equal.
    return tx == ty || nameText(tx) == nameText(ty);
}

struct ExportMatch {
    std::uint32_t a = kNoIndex, b = kNoIndex; // function indices, kNoIndex where absent
    bool differs = false;
};

// Pairs each key of B with the first key of A equal to it that is still
// free, both in index order (so the k-th of a repeated key meets the k-th),
// through one open-addressing table over A: no key is copied or sorted.
std::vector<ExportMatch> matchKeys(std::span<const std::string_view> a, std::span<const std::string_view> b)
{
    // A power of two, so that a mask can replace the modulo, and at least twice the number of
    // keys. The table is then at most half full, and probing is sure to reach an empty slot. 100
    // keys give 256 slots, since 128 is less than 200.
    std::size_t capacity = 16;
    while (capacity < 2 * a.size())
        capacity *= 2;
    const std::size_t mask = capacity - 1;
    // A slot holds the first index of its key in A; `free` is per first
    // index, the next one of that key not yet paired.
    std::vector<std::uint32_t> first(capacity, kNoIndex), next(a.size(), kNoIndex), free(a.size(), kNoIndex);
    // The hash of each slot's key, so that a probe compares bytes only when it is likely to match.
    std::vector<std::size_t> hashes(capacity);
    const std::hash<std::string_view> hash;
    // Returns the slot that holds the key, or the empty one where it would go. A failed lookup for
    // a key of B also writes a hash there, which does no harm: first still marks the slot as
    // empty, and that is tested before the hash.
    const auto slotOf = [&](std::string_view key) {
        const std::size_t k = hash(key);
        std::size_t h = k & mask;
        while (first[h] != kNoIndex && (hashes[h] != k || a[first[h]] != key))
            h = (h + 1) & mask;
        hashes[h] = k;
        return h;
    };
    // From the last to the first, so that each chain runs in index order.
    for (std::size_t i = a.size(); i-- > 0;) {
        const std::size_t h = slotOf(a[i]);
        // Each index goes in at the front of its key's chain. For a key at 0, 2 and 5 the slot
        // ends up holding 0, with next leading from 0 to 2 to 5 and then to kNoIndex.
        next[i] = first[h];
        first[h] = static_cast<std::uint32_t>(i);
    }
    for (std::size_t h = 0; h < capacity; ++h)
        if (first[h] != kNoIndex)
            free[first[h]] = first[h];
    std::vector<ExportMatch> out;
    out.reserve(std::max(a.size(), b.size()));
    std::vector<bool> paired(a.size(), false);
    for (std::size_t j = 0; j < b.size(); ++j) {
        // The table is complete by now, so the first index in a slot no longer changes and can
        // stand for the key when looking into free.
        const std::uint32_t head = first[slotOf(b[j])];
        std::uint32_t i = kNoIndex;
        // Takes the next unused copy in A and moves the chain on. If A has a key three times and B
        // four times, the fourth finds the chain used up and is recorded without a partner.
        if (head != kNoIndex && free[head] != kNoIndex) {
            i = free[head];
            free[head] = next[i];
            paired[i] = true;
        }
        // The result lists B's keys in order and then A's leftovers. exportRows puts them into
        // display order.
        out.push_back({i, static_cast<std::uint32_t>(j), false});
    }
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!paired[i])
            out.push_back({static_cast<std::uint32_t>(i), kNoIndex, false});
    return out;
}

// The rows of both sides' exports, every one or the differing ones only, in
// the order of their keys; returns how many differ.
std::uint64_t exportRows(ExportSide& a, ExportSide& b, bool all, std::vector<DiffRow>& out)
{
    // Both sides need their keys before matching. This uses up the ExportSide objects, so another
    // call needs freshly made ones.
    a.makeKeys();
    b.makeKeys();
    std::vector<ExportMatch> matches = matchKeys(a.keys, b.keys);
    std::uint64_t differing = 0;
    std::size_t kept = 0;
    for (ExportMatch& m : matches) {
        // The tests for a missing side come first, so sameExportValue is not called with kNoIndex
        // as an index.
        m.differs = m.a == kNoIndex || m.b == kNoIndex || !sameExportValue(a, m.a, b, m.b);
        differing += m.differs;
        // Compacts the list in place. kept cannot run ahead of the element being read, so no match
        // is overwritten before it has been looked at.
        if (all || m.differs)
            matches[kept++] = m;
    }
    matches.resize(kept);
    // By key; a repeated key's pairs first, then what is left of it on one side, each in index order.
    const auto order = [&](const ExportMatch& m) {
        // false sorts before true, so the negated flag puts complete pairs ahead of leftovers. A
        // repeated key can have leftovers on one side at most, so the indices compared last come
        // from the same side. No two matches tie, and the unstable std::sort gives a fixed order.
        const bool both = m.a != kNoIndex && m.b != kNoIndex;
        const std::string_view key = m.a != kNoIndex ? a.keys[m.a] : b.keys[m.b];
        return std::tuple(key, !both, m.a != kNoIndex ? m.a : m.b);
    };
    std::sort(matches.begin(), matches.end(),
              [&](const ExportMatch& x, const ExportMatch& y) { return order(x) < order(y); });
    out.reserve(out.size() + matches.size());
    for (const ExportMatch& m : matches) {
        // These rows bypass rowAs and its counters. That lets everyRow build them again without
        // counting twice, and it is why the number of differences is returned.
        DiffRow& r = out.emplace_back();
        r.group = DiffGroup::Exports;
        r.item = nameText(m.a != kNoIndex ? a.keys[m.a] : b.keys[m.b]);
        if (m.a != kNoIndex)
            r.a = a.value(m.a);
        if (m.b != kNoIndex)
            r.b = b.value(m.b);
        r.differs = m.differs;
    }
    return differing;
}

void Comparer::exports()
{
    const auto g = DiffGroup::Exports;
    ExportSide a(m_a.layout->loader()), b(m_b.layout->loader());
    m_a.notes.insert(m_a.notes.end(), a.table.problems.begin(), a.table.problems.end());
    m_b.notes.insert(m_b.notes.end(), b.table.problems.begin(), b.table.problems.end());
    // No row is made when neither file has a DLL name in its export table.
    if (a.table.dllName || b.table.dllName)
        row(g, {}, "Name", a.table.dllName ? std::optional<std::string>(nameText(*a.table.dllName)) : std::nullopt,
            b.table.dllName ? std::optional<std::string>(nameText(*b.table.dllName)) : std::nullopt);
    // Only the differing rows are made now: the equal ones, tens of thousands
    // in a large DLL, are made again by everyRow when someone asks to see them.
    m_out.exportRowsAt = m_out.rows.size();
    const std::uint64_t differing = exportRows(a, b, false, m_out.rows);
    // Start and length mark the stretch of rows that everyRow replaces. Rows may be added behind
    // it, as the later groups do, but inserting or removing any before or inside it would make
    // both figures wrong.
    m_out.exportRowsKept = m_out.rows.size() - m_out.exportRowsAt;
    // Added by hand, as exportRows leaves the counters alone.
    m_out.differences[static_cast<std::size_t>(g)] += differing;
    m_out.totalDifferences += differing;
    m_out.exports = std::make_shared<const ExportMatches>(ExportMatches{m_a.layout, m_b.layout});
}

// ---- resources ----

std::string resourcePath(const ResourceTree& t, std::uint32_t node)
{
    // Collects the parts from the leaf up to just below the root, which has depth 0, and then
    // joins them in reverse. An id at depth 1 is a resource type and gets its type text; deeper
    // ids are plain numbers, so a path can end in " / 1 / 1033".
    std::vector<std::string> parts;
    for (std::uint32_t at = node; at != ResourceNode::kNone && t.nodes[at].depth > 0; at = t.nodes[at].parent) {
        const ResourceNode& n = t.nodes[at];
        bool replaced = false;
        if (n.named)
            parts.push_back(utf8Text(std::u16string_view(t.name(n)), replaced));
        else if (n.depth == 1)
            parts.push_back(resourceTypeText(n.id));
        else
            parts.push_back(std::to_string(n.id));
    }
    std::string out;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        out += (out.empty() ? "" : " / ") + *it;
    return out;
}

void Comparer::resources()
{
    const auto g = DiffGroup::Resources;
    const auto named = [](const Side& s) {
        const auto e = s.layout->directory(kResourceDirectory);
        return e.VirtualAddress && *e.VirtualAddress != 0;
    };
    ResourceTree ta, tb;
    if (known(m_a) && named(m_a))
        ta = walkResources(m_a.buffer, m_a.layout->platform());
    if (known(m_b) && named(m_b))
        tb = walkResources(m_b.buffer, m_b.layout->platform());
    m_a.notes.insert(m_a.notes.end(), ta.notes.begin(), ta.notes.end());
    m_b.notes.insert(m_b.notes.end(), tb.notes.begin(), tb.notes.end());
    // Data leaves alone become keys; a directory node shows up just as part of their paths. Leaves
    // with equal paths pair in node order.
    const auto keys = [](const ResourceTree& t) {
        std::vector<std::pair<std::string, std::size_t>> out;
        for (std::uint32_t i = 0; i < t.nodes.size(); ++i)
            if (t.nodes[i].kind == ResourceNodeKind::Data)
                out.emplace_back(resourcePath(t, i), i);
        return out;
    };
    const auto value = [](const ResourceTree& t, std::size_t i) {
        const auto bytes = t.dataBytes(static_cast<std::uint32_t>(i));
        const std::string sha = sha256Hex(ByteView(bytes.data(), bytes.size()));
        return "Size " + formatHex(t.nodes[i].data.Size, 8) + ", SHA-256 " + sha.substr(0, 16) + "…";
    };
    mergeKeys(keys(ta), keys(tb), [&](const std::string& key, std::size_t i, std::size_t j) {
        std::optional<std::string> va, vb;
        if (i != kMissing)
            va = value(ta, i);
        if (j != kMissing)
            vb = value(tb, j);
        // The shown text holds 16 digits of the digest, too few to prove equality, so the
        // difference is worked out from the data itself.
        bool differs = va.has_value() != vb.has_value();
        if (va && vb) {
            const auto x = ta.dataBytes(static_cast<std::uint32_t>(i));
            const auto y = tb.dataBytes(static_cast<std::uint32_t>(j));
            // The stated Size and the bytes actually available are both compared, since data cut
            // short can have the same Size but fewer bytes. The lengths are checked before memcmp,
            // which reads x.size() bytes from both.
            differs = ta.nodes[i].data.Size != tb.nodes[j].data.Size || x.size() != y.size() ||
                      (!x.empty() && std::memcmp(x.data(), y.data(), x.size()) != 0);
        }
        rowAs(g, {}, key, std::move(va), std::move(vb), differs);
    });
}

// ---- debug ----

struct CodeViewFacts {
    // For an NB10 entry, which has no GUID, guid holds its 32-bit signature in hex.
    std::optional<std::string> pdb, guid, age;
};

// The first CodeView entry's PDB path, GUID (or NB10 signature) and age.
CodeViewFacts codeView(const Side& s, const DebugDirectory& dir)
{
    CodeViewFacts f;
    for (std::size_t i = 0; i < dir.entries.size(); ++i) {
        const IMAGE_DEBUG_DIRECTORY e = dir.entries[i];
        // Skips entries of other types and those without data. Below, an entry whose data cannot
        // be found or is shorter than 4 bytes is passed over as well, and the search goes on.
        if (e.Type != 2 || e.SizeOfData == 0)
            continue;
        const auto place = debugDataPlace(s.layout->loader(), e);
        const auto data = place ? s.mem.subview(place->offset, place->size) : std::nullopt;
        const auto sig = data ? data->u32(0) : std::nullopt;
        if (!sig)
            continue;
        // Read as a little-endian number, the bytes 52 53 44 53 give this value. The 16-byte GUID
        // follows at 4, the age at 4 + 16 = 20 and the path at 24.
        if (*sig == 0x53445352) { // "RSDS"
            if (auto g = guidText(*data, 4))
                f.guid = std::move(g);
            if (const auto age = data->u32(20))
                f.age = std::to_string(*age);
            f.pdb = nameText(data->cStringView(24, data->size()));
        } else if (*sig == 0x3031424E) { // "NB10"
            // This older record has its signature at 8, the age at 12 and the path at 16. Each
            // field is read on its own, so a short record still yields the ones that fit.
            if (const auto stamp = data->u32(8))
                f.guid = formatHex(*stamp, 8);
            if (const auto age = data->u32(12))
                f.age = std::to_string(*age);
            f.pdb = nameText(data->cStringView(16, data->size()));
        }
        // The first entry with a readable signature ends the search, even if it is of neither
        // kind; all three facts are then absent.
        break;
    }
    return f;
}

void Comparer::debug()
{
    const auto g = DiffGroup::Debug;
    const auto named = [](const Side& s) {
        const auto e = s.layout->directory(kDebugDirectory);
        return e.VirtualAddress && *e.VirtualAddress != 0;
    };
    const bool na = known(m_a) && named(m_a), nb = known(m_b) && named(m_b);
    // With no debug directory on either side the group stays without rows.
    if (!na && !nb)
        return;
    DebugDirectory da, db;
    if (na)
        da = readDebugDirectory(m_a.buffer);
    if (nb)
        db = readDebugDirectory(m_b.buffer);
    m_a.notes.insert(m_a.notes.end(), da.problems.begin(), da.problems.end());
    m_b.notes.insert(m_b.notes.end(), db.problems.begin(), db.problems.end());
    const auto types = [](const DebugDirectory& d) {
        std::string out;
        // The types are joined in directory order, so the same entries in another order count as a
        // difference.
        for (std::size_t i = 0; i < d.entries.size(); ++i)
            out += (i ? ", " : "") + debugTypeText(d.entries[i].Type);
        return out;
    };
    // A missing directory gives an absent value and one without entries an empty text, so the two
    // still differ.
    row(g, {}, "Type", na ? std::optional<std::string>(types(da)) : std::nullopt,
        nb ? std::optional<std::string>(types(db)) : std::nullopt);
    const CodeViewFacts ca = codeView(m_a, da), cb = codeView(m_b, db);
    row(g, {}, "PDB 路径", ca.pdb, cb.pdb);
    row(g, {}, "GUID", ca.guid, cb.guid);
    row(g, {}, "Age", ca.age, cb.age);
}

// ---- signature ----

struct SignatureSummary {
    std::optional<std::string> signer, digest, signature;
};

// Describes the first signature that could be parsed and ignores any after it, so a file with
// several is judged by that one.
SignatureSummary signatureOf(const SignatureReport& r)
{
    SignatureSummary s;
    for (const EntryFacts& e : r.entries) {
        for (const SignatureFacts& f : e.signatures) {
            if (!f.parsed)
                continue;
            if (f.signer)
                s.signer = f.signer->subject;
            // An empty computed digest means there was nothing to compare, which is reported apart
            // from a mismatch.
            if (f.computedDigest.empty())
                s.digest = "无法计算";
            else
                s.digest = f.computedDigest == f.storedDigest ? "摘要一致" : "摘要不一致";
            s.signature = f.signatureValid ? "签名有效" : "签名无效";
            return s;
        }
    }
    // Reached when no signature could be parsed. Signer and validity stay absent, and the digest
    // text carries the message.
    s.digest = "无法读取签名";
    return s;
}

void Comparer::signature()
{
    const auto g = DiffGroup::Signature;
    const bool sa = signed_(m_a), sb = signed_(m_b);
    // This row is made even when neither file is signed; the rows further down need at least one
    // certificate table.
    row(g, {}, "证书表", sa ? kPresent : kAbsent, sb ? kPresent : kAbsent);
    if (!sa && !sb)
        return;
    SignatureSummary fa, fb;
    if (sa) {
        const SignatureReport r = checkSignatures(m_a.mem, pass());
        // A stop can come from the report or from the callback behind pass(). Either way the
        // shared flag is set, so run ends and addWholeFileGroups does not mark the stage as
        // complete.
        if (r.cancelled || m_out.cancelled) {
            m_out.cancelled = true;
            return;
        }
        // Moves the base on by the whole file once its pass has ended, so the next pass counts
        // from there.
        passed(m_a.mem.size());
        m_a.notes.insert(m_a.notes.end(), r.table.problems.begin(), r.table.problems.end());
        fa = signatureOf(r);
    }
    if (sb) {
        const SignatureReport r = checkSignatures(m_b.mem, pass());
        if (r.cancelled || m_out.cancelled) {
            m_out.cancelled = true;
            return;
        }
        passed(m_b.mem.size());
        m_b.notes.insert(m_b.notes.end(), r.table.problems.begin(), r.table.problems.end());
        fb = signatureOf(r);
    }
    // An unsigned side has left its summary empty, so its values show as absent here.
    row(g, {}, "签名者", fa.signer, fb.signer);
    row(g, {}, "摘要", fa.digest, fb.digest);
    row(g, {}, "签名", fa.signature, fb.signature);
}

// ---- hashes ----

void Comparer::hashes()
{
    const auto g = DiffGroup::Hashes;
    const auto digests = [&](const Side& s) {
        auto d = fileDigests(s.mem, pass());
        passed(s.mem.size());
        return d;
    };
    const auto da = digests(m_a);
    // Stops before the second file is read when the first pass was cancelled.
    if (m_out.cancelled)
        return;
    const auto db = digests(m_b);
    if (m_out.cancelled)
        return;
    // The pointer to member picks the digest, so one lambda serves all four rows; a file without
    // digests gives an absent value.
    const auto field = [](const std::optional<FileDigests>& d, std::string FileDigests::*m) {
        return d ? std::optional<std::string>((*d).*m) : std::nullopt;
    };
    row(g, {}, "MD5", field(da, &FileDigests::md5), field(db, &FileDigests::md5));
    row(g, {}, "SHA-1", field(da, &FileDigests::sha1), field(db, &FileDigests::sha1));
    row(g, {}, "SHA-256", field(da, &FileDigests::sha256), field(db, &FileDigests::sha256));
    row(g, {}, "SHA-512", field(da, &FileDigests::sha512), field(db, &FileDigests::sha512));
    const auto imphashOf = [this](const Side& s) -> std::optional<std::string> {
        if (!known(s))
            return std::nullopt;
        const ImphashText text = imphashText(s.layout->loader());
        // Without import text there is no value at all; otherwise two files without imports would
        // each show the hash of empty input.
        if (text.text.empty())
            return std::nullopt;
        return md5Hex(std::string_view(text.text));
    };
    row(g, {}, "imphash", imphashOf(m_a), imphashOf(m_b));
}

} // namespace

// The titles stand in the order of the DiffGroup values. A new group needs one here: a missing
// entry would be a null pointer, which comparisonText would pass to std::string.
const char* diffGroupTitle(DiffGroup group)
{
    static const char* const kTitles[kDiffGroups] = {"概要", "DOS头", "文件头", "可选头", "节表", "数据目录",
                                                     "导入", "导出", "资源", "调试", "签名", "哈希"};
    const auto i = static_cast<std::size_t>(group);
    return i < kDiffGroups ? kTitles[i] : "";
}

FileComparison compareStructure(const ImageBuffer& a, const ImageBuffer& b, const CompareProgress& progress)
{
    FileComparison out;
    Comparer(a, b, Comparer::Stage::Structure, progress, out).run();
    return out;
}

void addWholeFileGroups(const ImageBuffer& a, const ImageBuffer& b, FileComparison& c, const CompareProgress& progress)
{
    // A second call does nothing, since it would append the same rows and counts again, and a
    // cancelled comparison is not resumed. The images must be the ones the comparison was made
    // from.
    if (c.cancelled || c.wholeFile)
        return;
    Comparer(a, b, Comparer::Stage::WholeFile, progress, c).run();
    c.wholeFile = !c.cancelled;
}

// Each stage has its own total, so the callback sees the progress run twice, starting from zero
// again for the second stage.
FileComparison compareFiles(const ImageBuffer& a, const ImageBuffer& b, const CompareProgress& progress)
{
    FileComparison out = compareStructure(a, b, progress);
    addWholeFileGroups(a, b, out, progress);
    return out;
}

std::vector<DiffRow> everyRow(const FileComparison& c)
{
    // No layouts were stored if the run was cancelled before the exports step, and the rows are
    // then returned as they are.
    if (!c.exports)
        return c.rows;
    std::vector<DiffRow> out;
    const auto at = c.rows.begin() + static_cast<std::ptrdiff_t>(c.exportRowsAt);
    out.insert(out.end(), c.rows.begin(), at);
    ExportSide a(c.exports->a->loader()), b(c.exports->b->loader());
    // The returned count is dropped because these differences are already in the totals.
    exportRows(a, b, true, out);
    // Skips the stored export rows that the full list replaces. With a start of 100, 3 kept and
    // 150 rows in all, rows 0 to 99 and 103 to 149 are copied around the rebuilt exports.
    out.insert(out.end(), at + static_cast<std::ptrdiff_t>(c.exportRowsKept), c.rows.end());
    return out;
}

// Returns a message for the user, or nothing when the file can be compared. The checks go from the
// start of the file inwards: DOS header, PE header and machine, then the optional header's Magic.
std::optional<std::string> comparableProblem(ByteView mem)
{
    switch (checkDosHeader(mem)) {
    case DosCheck::TooShort:
        return "文件太短，没有 DOS 头";
    case DosCheck::NotMZ:
        return "文件不以 \"MZ\" 开头";
    case DosCheck::MZ:
        break;
    }
    // The load's messages (an unknown system) are said here in one sentence instead.
    NullSink silent;
    const Summary s = summarise(mem, silent);
    switch (s.outcome) {
    case Summary::Outcome::LfanewOutsideFile:
        return "e_lfanew 指向文件之外";
    case Summary::Outcome::NoMachine:
        return "文件头的 Machine 不在文件中";
    case Summary::Outcome::OtherMachine:
        return "不支持的机器类型（既不是 x86 也不是 x64）";
    case Summary::Outcome::BadSignature:
        return "e_lfanew 处没有 \"PE\\0\\0\" 签名";
    case Summary::Outcome::Summarised:
        break;
    }
    if (platformOf(mem) == Platform::Unknown)
        return "可选头的 Magic 既不是 10B 也不是 20B";
    return std::nullopt;
}

std::optional<std::string> readComparable(const std::string& path, ImageBuffer& out)
{
    ImageBuffer read;
    if (!readWholeFile(path, read))
        return "无法读取该文件";
    if (auto why = comparableProblem(read.view()))
        return why;
    // The caller's buffer is replaced just when everything has passed, so a failed read or an
    // unsuitable file leaves its old content in place.
    out = std::move(read);
    return std::nullopt;
}

ByteView sectionRawData(ByteView mem, std::uint32_t pointerToRawData, std::uint32_t sizeOfRawData)
{
    // Also covers an empty file, and keeps the subtraction below from wrapping around.
    if (pointerToRawData >= mem.size())
        return {};
    // A section at 400h with size 600h in a file of 800h bytes gives 400h bytes. The range lies
    // within the file after this, so the subview can be dereferenced.
    const std::uint64_t n = std::min<std::uint64_t>(sizeOfRawData, mem.size() - pointerToRawData);
    return *mem.subview(pointerToRawData, n);
}

std::string comparisonText(const FileComparison& c, const std::string& pathA, const std::string& pathB,
                           bool onlyDifferences)
{
    std::string out = "A: " + pathA + "\nB: " + pathB + "\n" + std::to_string(c.totalDifferences) + " 处不同\n";
    const auto value = [](const std::optional<std::string>& v) { return v ? *v : std::string("（无）"); };
    // Building the full list matches all exports again, so it is done just when equal rows are
    // wanted.
    const std::vector<DiffRow> all = onlyDifferences ? std::vector<DiffRow>() : everyRow(c);
    for (std::size_t g = 0; g < kDiffGroups; ++g) {
        const auto group = static_cast<DiffGroup>(g);
        out += "\n[" + std::string(diffGroupTitle(group)) + "] " + std::to_string(c.differences[g]) + " 处不同\n";
        // Both operands are const vectors of the same type, so the choice yields a reference and
        // copies nothing. The rows are scanned once per group, which prints the groups in enum
        // order wherever their rows lie.
        for (const DiffRow& r : onlyDifferences ? c.rows : all) {
            if (r.group != group || (onlyDifferences && !r.differs))
                continue;
            out += r.differs ? "≠ " : "  ";
            if (!r.scope.empty())
                out += r.scope + " / ";
            // Tabs separate the item and the two values, so a line reads like "≠ 节 .text /
            // SizeOfRawData", then A's value, then B's.
            out += r.item + "\t" + value(r.a) + "\t" + value(r.b) + "\n";
        }
    }
    return out;
}

} // namespace vellumark
