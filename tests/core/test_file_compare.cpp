// Two builder images compared by structure, and the byte-run differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compare/FileCompare.h"
#include "core/analysis/ByteDiff.h"
#include "tests/support/DirectoryImages.h"
#include "tests/support/ResourceImages.h"
#include "tests/support/TestData.h"

using namespace vellumark;
using namespace vellumark::test;
using Strings = std::vector<std::string>;

namespace {

// What one image of a pair holds; each case changes one thing in B.
struct Variant {
    // These defaults are image A: a test builds it with image({}) and sets in B only the members
    // that should differ.
    std::uint32_t timeDateStamp = 0x5F000000;
    bool secondImport = false;          // KERNEL32.dll!GetTickCount besides ExitProcess
    // Written to slot 1 of the export address table. Keep it outside the export directory, 0x1800
    // up to 0x1C00, since the PE format reads an RVA inside that range as a forwarder string.
    std::uint32_t betaRva = 0x2010;     // the export "Beta"
    bool extraSection = false;          // ".new" after ".data"
    // ".new" is placed at dataAt + 0x200, so changing this moves both sections. With the default,
    // ".data" ends at 0x2400 + 0x200 = 0x2600, the file size the cases below expect.
    std::uint32_t dataAt = 0x2400;      // PointerToRawData of ".data"
    std::uint8_t dataByte = 0xAA;       // the bytes of ".data"
    std::uint32_t trailing = 0;         // bytes appended after the sections
};

// ".rdata" (RVA 0x1000, file 0x400) holds an import and an export table;
// ".data" (RVA 0x3000) holds 0x200 bytes of dataByte.
ImageBuffer image(const Variant& v)
{
    PeBuilder b = withRdata();
    b.timeDateStamp(v.timeDateStamp);
    // ".data" is added right after ".rdata", which gives it section index 1;
    // RawDataRowsLeadToTheMatchedSections counts on that.
    b.section(".data", 0x3000, 0x200, v.dataAt, 0x200, 0xC0000040);
    if (v.extraSection)
        b.section(".new", 0x4000, 0x100, v.dataAt + 0x200, 0x100, 0x40000040);
    // Imports: one descriptor, its lookup table at 0x1200, IAT at 0x1300.
    b.directory(1, 0x1100, 40);
    // The directory's 40 bytes are room for two 20-byte descriptors. The second is left unwritten
    // and ends the list.
    descriptor(b, 0x1100, 0x1200, 0, 0, 0x1500, 0x1300);
    byName(b, 0x1400, 0x10, "ExitProcess");
    // This name entry is written even when GetTickCount is not imported, so secondImport changes
    // only the two table slots that point to it.
    byName(b, 0x1420, 0x20, "GetTickCount");
    name(b, 0x1500, "KERNEL32.dll");
    // On disk the lookup table and the IAT hold the same entry, here the RVA of the hint and name.
    // A second import must therefore go into both, at 0x1204 and 0x1304, and the slot after it
    // ends each table.
    b.u32(at(0x1200), 0x1400).u32(at(0x1300), 0x1400);
    if (v.secondImport)
        b.u32(at(0x1204), 0x1420).u32(at(0x1304), 0x1420);
    // Exports: "Alpha" and "Beta" of "test.dll".
    b.directory(0, 0x1800, 0x400);
    // From +12 on these are the directory's Name, Base, NumberOfFunctions and NumberOfNames; the
    // next line sets the RVAs of the address, name and ordinal tables at +28, +32 and +36.
    b.u32(at(0x1800) + 12, 0x1B80).u32(at(0x1800) + 16, 1).u32(at(0x1800) + 20, 2).u32(at(0x1800) + 24, 2);
    b.u32(at(0x1800) + 28, 0x1900).u32(at(0x1800) + 32, 0x1A00).u32(at(0x1800) + 36, 0x1A80);
    b.u32(at(0x1900), 0x2000).u32(at(0x1904), v.betaRva);
    // Names reach their addresses through the ordinal table: name 1, "Beta", has slot 1, and slot
    // 1 holds betaRva.
    b.u32(at(0x1A00), 0x1B00).u32(at(0x1A04), 0x1B10).u16(at(0x1A80), 0).u16(at(0x1A82), 1);
    name(b, 0x1B00, "Alpha");
    name(b, 0x1B10, "Beta");
    name(b, 0x1B80, "test.dll");
    // The fill goes to the file offset, not the RVA, so the same bytes travel with the section
    // when dataAt changes.
    b.bytes(v.dataAt, std::vector<std::uint8_t>(0x200, v.dataByte));
    if (v.extraSection)
        b.bytes(v.dataAt + 0x200, std::vector<std::uint8_t>(0x100, 0x11));
    // Growing the file comes last, so the added bytes lie behind every section. They change the
    // file size and the digests but no section's raw data.
    if (v.trailing)
        b.resize(b.size() + v.trailing);
    ImageBuffer buf;
    buf.replace(b.build());
    return buf;
}

// "group / scope / item" of every differing row, in row order.
Strings differing(const FileComparison& c)
{
    // A row without a scope gives "group / item", one with a scope "group / scope / item". Row
    // order is kept, so the expected lists must be written in that order too.
    Strings out;
    for (const DiffRow& r : c.rows)
        if (r.differs)
            out.push_back(std::string(diffGroupTitle(r.group)) + " / " + (r.scope.empty() ? "" : r.scope + " / ") +
                          r.item);
    return out;
}

// Gives the first match as a pointer into c.rows, valid only while the comparison lives and its
// rows are not changed, or nullptr. Equal exports are not kept in c.rows, so asking for one gives
// nullptr.
const DiffRow* findRow(const FileComparison& c, DiffGroup g, const std::string& scope, const std::string& item)
{
    for (const DiffRow& r : c.rows)
        if (r.group == g && r.scope == scope && r.item == item)
            return &r;
    return nullptr;
}

// Any changed byte changes all four digests, so each pair that differs ends with these rows. The
// imphash is not among them because it depends on the imported names alone.
const Strings kFileDigests = {"哈希 / MD5", "哈希 / SHA-1", "哈希 / SHA-256", "哈希 / SHA-512"};

// Takes `a` by value so that a braced list or an earlier result can be extended and returned
// without touching the caller's list.
Strings plus(Strings a, const Strings& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(FileCompare, IdenticalFilesHaveNoDifferenceAndSaySo)
{
    const ImageBuffer a = image({}), b = image({});
    const FileComparison c = compareFiles(a, b);
    EXPECT_EQ(c.totalDifferences, 0u);
    EXPECT_EQ(differing(c), Strings{});
    for (std::size_t g = 0; g < kDiffGroups; ++g)
        EXPECT_EQ(c.differences[g], 0u) << diffGroupTitle(static_cast<DiffGroup>(g));
    // Every fact is still there to be shown side by side.
    const DiffRow* stamp = findRow(c, DiffGroup::FileHeader, "", "TimeDateStamp");
    // findRow may return nullptr, and the lines below dereference the row, so the test has to stop
    // here if it is missing.
    ASSERT_NE(stamp, nullptr);
    EXPECT_EQ(*stamp->a, "5F000000");
    EXPECT_EQ(*stamp->b, "5F000000");
    const std::string text = comparisonText(c, "a.exe", "b.exe", true);
    EXPECT_NE(text.find("0 处不同"), std::string::npos);
    EXPECT_EQ(text.find("≠"), std::string::npos);
}

// Each pair differs in one thing; the tree finds exactly the rows it changes.
TEST(FileCompare, PairsThatDifferInOneThing)
{
    // `a` and `bValue` are the two sides of the one row looked up by group, scope and item;
    // nullopt means that file has no such entry.
    struct Case {
        const char* name;
        Variant b;
        Strings expected;
        DiffGroup group;
        std::string scope, item;
        std::optional<std::string> a, bValue;
    };
    Variant stamp, imported, beta, added, moved, grown, content;
    stamp.timeDateStamp = 0x60000000;
    imported.secondImport = true;
    beta.betaRva = 0x2040;
    added.extraSection = true;
    // The section starts 0x200 later, leaving a gap before it, so the file grows from 0x2600 to
    // 0x2800 bytes while ".data" keeps its content.
    moved.dataAt = 0x2600;
    grown.trailing = 0x10;
    content.dataByte = 0xAB;
    // A section found in one file only gives a single row with its main fields, not one row per
    // field. The "section bytes changed" case looks up the equal "Name" row, which shows that
    // equal facts stay in the rows with both values. Sizes are decimal with hex behind: 0x2400 +
    // 0x200 = 0x2600 = 9728, and 0x10 trailing bytes make 9744.
    const Case cases[] = {
        {"changed field", stamp, plus({"文件头 / TimeDateStamp"}, kFileDigests), DiffGroup::FileHeader, "",
         "TimeDateStamp", "5F000000", "60000000"},
        // The tables lie in ".rdata", whose bytes change with them; imphash
        // covers the imported names.
        {"import added", imported,
         plus(plus({"节表 / 节 .rdata / 原始数据 (SHA-256)", "导入 / KERNEL32.dll / GetTickCount"}, kFileDigests),
              {"哈希 / imphash"}),
         DiffGroup::Imports, "KERNEL32.dll", "GetTickCount", std::nullopt, "有"},
        {"export RVA changed", beta, plus({"节表 / 节 .rdata / 原始数据 (SHA-256)", "导出 / Beta"}, kFileDigests), DiffGroup::Exports, "", "Beta", "00002010",
         "00002040"},
        {"section added", added,
         plus({"概要 / 节数", "概要 / 文件大小", "文件头 / NumberOfSections", "节表 / 节 .new"}, kFileDigests),
         DiffGroup::Sections, "", "节 .new", std::nullopt, "VirtualAddress 00004000, SizeOfRawData 00000100"},
        // The bytes moved 0x200 further: only the pointer and the file differ,
        // the raw data is the same.
        {"section moved, same bytes", moved,
         plus({"概要 / 文件大小", "节表 / 节 .data / PointerToRawData"}, kFileDigests), DiffGroup::Sections,
         "节 .data", "PointerToRawData", "00002400", "00002600"},
        {"section bytes changed", content, plus({"节表 / 节 .data / 原始数据 (SHA-256)"}, kFileDigests),
         DiffGroup::Sections, "节 .data", "Name", ".data", ".data"},
        {"different sizes", grown, plus({"概要 / 文件大小"}, kFileDigests), DiffGroup::Summary, "", "文件大小",
         "9728 (00002600)", "9744 (00002610)"},
    };
    const ImageBuffer a = image({});
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const ImageBuffer b = image(k.b);
        const FileComparison c = compareFiles(a, b);
        EXPECT_EQ(differing(c), k.expected);
        // The total counts differing rows, not differing bytes: a changed time stamp counts as 5,
        // its own row and four digests.
        EXPECT_EQ(c.totalDifferences, k.expected.size());
        const DiffRow* r = findRow(c, k.group, k.scope, k.item);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->a, k.a);
        EXPECT_EQ(r->b, k.bValue);
        // The counts per group add up to the whole.
        std::uint64_t sum = 0;
        // The per-group counts are kept beside the total, so a difference added to one and not the
        // other shows up here.
        for (const std::uint64_t n : c.differences)
            sum += n;
        EXPECT_EQ(sum, c.totalDifferences);
    }
}

// ".rdata" holds the export table of "test.dll": `rvas` by slot (Base 1) and
// `names`, each naming a slot, in name-table order.
ImageBuffer exportsImage(const std::vector<std::uint32_t>& rvas,
                         const std::vector<std::pair<std::string, std::uint16_t>>& names)
{
    // The fixed spacing limits the input: names stand 0x10 apart from 0x1B00 and the module name
    // is at 0x1B80, so at most 8 names fit, each of up to 15 characters and its terminator. The
    // address table has room for 64 slots before 0x1A00.
    PeBuilder b = withRdata();
    b.directory(0, 0x1800, 0x400);
    const auto count = [](std::size_t n) { return static_cast<std::uint32_t>(n); };
    b.u32(at(0x1800) + 12, 0x1B80).u32(at(0x1800) + 16, 1);
    // The two counts are independent, so a slot may have no name. With Base 1, an unnamed slot 1
    // is shown by its ordinal, 2.
    b.u32(at(0x1800) + 20, count(rvas.size())).u32(at(0x1800) + 24, count(names.size()));
    b.u32(at(0x1800) + 28, 0x1900).u32(at(0x1800) + 32, 0x1A00).u32(at(0x1800) + 36, 0x1A80);
    for (std::uint32_t i = 0; i < rvas.size(); ++i)
        b.u32(at(0x1900 + 4 * i), rvas[i]);
    for (std::uint32_t k = 0; k < names.size(); ++k) {
        // The value in the ordinal table is the slot index, without Base added.
        b.u32(at(0x1A00 + 4 * k), 0x1B00 + 0x10 * k).u16(at(0x1A80 + 2 * k), names[k].second);
        name(b, 0x1B00 + 0x10 * k, names[k].first);
    }
    name(b, 0x1B80, "test.dll");
    ImageBuffer buf;
    buf.replace(b.build());
    return buf;
}

// The export rows as "≠ item|A|B", "-" where a file has none.
Strings exportRows(const std::vector<DiffRow>& rows)
{
    // The "Name" row is the module name, a fact of the group rather than an export. The filter
    // goes by item text, so no case may use an export called "Name".
    Strings out;
    for (const DiffRow& r : rows)
        if (r.group == DiffGroup::Exports && r.item != "Name")
            out.push_back((r.differs ? "≠ " : "") + r.item + "|" + r.a.value_or("-") + "|" + r.b.value_or("-"));
    return out;
}

// The tree keeps only the differing exports; the equal ones are made when
// asked for, and every row then stands in key order.
TEST(FileCompare, EqualExportsAreMadeWhenAskedFor)
{
    using Names = std::vector<std::pair<std::string, std::uint16_t>>;
    // `every` lists all export rows in key order; the rows expected to differ are picked out of it
    // by their "≠ " prefix, so they are not written twice.
    struct Case {
        const char* name;
        std::vector<std::uint32_t> rvasA;
        Names namesA;
        std::vector<std::uint32_t> rvasB;
        Names namesB;
        Strings every;
    };
    // Exports are matched by name, not by address: "Old" and "New" share RVA 0x2000 and still give
    // two rows. Repeated names pair by occurrence, so the second "Same" compares 0x2010 with
    // 0x2014, and one without a partner shows "-".
    const Case cases[] = {
        {"a repeated name: the k-th meets the k-th", {0x2000, 0x2010}, {{"Same", 0}, {"Same", 1}},
         {0x2000, 0x2014}, {{"Same", 0}, {"Same", 1}},
         {"Same|00002000|00002000", "≠ Same|00002010|00002014"}},
        {"a repeated name left over in A", {0x2000, 0x2010}, {{"Same", 0}, {"Same", 1}}, {0x2000},
         {{"Same", 0}}, {"Same|00002000|00002000", "≠ Same|00002010|-"}},
        {"unnamed: by ordinal, after the names", {0x2000, 0x2020}, {{"Alpha", 0}}, {0x2000, 0x2030},
         {{"Alpha", 0}}, {"Alpha|00002000|00002000", "≠ 序号 2|00002020|00002030"}},
        {"renamed: one removed, one added", {0x2000, 0x2010}, {{"Old", 0}, {"Kept", 1}}, {0x2000, 0x2010},
         {{"New", 0}, {"Kept", 1}}, {"Kept|00002010|00002010", "≠ New|-|00002000", "≠ Old|00002000|-"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const ImageBuffer a = exportsImage(k.rvasA, k.namesA), b = exportsImage(k.rvasB, k.namesB);
        // The structure alone is enough here, since exports belong to it and no digest is looked
        // at.
        const FileComparison c = compareStructure(a, b);
        EXPECT_EQ(exportRows(everyRow(c)), k.every);
        // This list hides the function of the same name for the rest of the loop body.
        Strings differing;
        for (const std::string& row : k.every)
            if (row.starts_with("≠ "))
                differing.push_back(row);
        // Before everyRow is called, the comparison itself holds only the differing exports.
        EXPECT_EQ(exportRows(c.rows), differing);
        EXPECT_EQ(c.differences[static_cast<std::size_t>(DiffGroup::Exports)], differing.size());
        // The other groups' rows are all there, in their places.
        const std::vector<DiffRow> every = everyRow(c);
        // c.rows already has the differing exports, so only the equal ones are added. In the first
        // case that is 2 - 1 = 1 row more.
        ASSERT_EQ(every.size(), c.rows.size() + k.every.size() - differing.size());
        // Only the order of the groups is checked here; the order inside the exports was fixed by
        // the exact comparison above.
        EXPECT_TRUE(std::is_sorted(every.begin(), every.end(),
                                   [](const DiffRow& x, const DiffRow& y) { return x.group < y.group; }));
        // The text of every row holds the equal exports too.
        const std::string text = comparisonText(c, "a", "b", false);
        // Each row is copied because its separators are rewritten: "Same|00002000|00002000" is
        // looked up with tabs, and the line break after it makes sure the value ends there.
        // Differing rows are skipped.
        for (std::string row : k.every) {
            if (row.starts_with("≠ "))
                continue;
            std::replace(row.begin(), row.end(), '|', '\t');
            EXPECT_NE(text.find(row + "\n"), std::string::npos) << row;
        }
    }
}

// The whole-file groups come in a second step, after the structure.
TEST(FileCompare, SignatureAndHashesFollowTheStructure)
{
    Variant stamp;
    stamp.timeDateStamp = 0x60000000;
    const ImageBuffer a = image({}), b = image(stamp);
    // Not const, because addWholeFileGroups adds its rows to this same object.
    FileComparison c = compareStructure(a, b);
    EXPECT_FALSE(c.wholeFile);
    EXPECT_EQ(differing(c), Strings{"文件头 / TimeDateStamp"});
    // A missing row means the group has not been worked out yet. After the second step the row
    // exists even without a certificate table, with the value "无".
    EXPECT_EQ(findRow(c, DiffGroup::Signature, "", "证书表"), nullptr);
    addWholeFileGroups(a, b, c);
    EXPECT_TRUE(c.wholeFile);
    EXPECT_EQ(differing(c), plus({"文件头 / TimeDateStamp"}, kFileDigests));
    // One header field plus the four file digests.
    EXPECT_EQ(c.totalDifferences, 5u);
    EXPECT_EQ(*findRow(c, DiffGroup::Signature, "", "证书表")->a, "无");
    const FileComparison whole = compareFiles(a, b);
    EXPECT_TRUE(whole.wholeFile);
    // Both routes, in two steps or in one call, must end in the same text.
    EXPECT_EQ(comparisonText(whole, "a", "b", false), comparisonText(c, "a", "b", false));
}

TEST(FileCompare, RawDataRowsLeadToTheMatchedSections)
{
    Variant moved;
    moved.dataAt = 0x2600;
    // B has ".data" at 0x2600 and ".new" behind it at 0x2800, so file offsets and section count
    // both differ from A.
    moved.extraSection = true;
    const ImageBuffer a = image({}), b = image(moved);
    const FileComparison c = compareFiles(a, b);
    const DiffRow* raw = findRow(c, DiffGroup::Sections, "节 .data", "原始数据 (SHA-256)");
    ASSERT_NE(raw, nullptr);
    EXPECT_FALSE(raw->differs);
    // Index 1 in both files: ".rdata" comes first, and ".new" stands after ".data", so it shifts
    // nothing.
    EXPECT_EQ(raw->sectionA, 1u);
    EXPECT_EQ(raw->sectionB, 1u);
    // B has three sections but only two pairs are listed; ".new" has no partner and gets none.
    ASSERT_EQ(c.sections.size(), 2u);
    EXPECT_EQ(c.sections[1].a, 1u);
    EXPECT_EQ(c.sections[1].b, 1u);
    // The matched section's bytes compare equal at their own offsets.
    const ByteView ra = sectionRawData(a.view(), 0x2400, 0x200);
    const ByteView rb = sectionRawData(b.view(), 0x2600, 0x200);
    EXPECT_EQ(diffBytes(ra, rb).runCount, 0u);
    // While the same file offsets do not.
    EXPECT_NE(diffBytes(a.view(), b.view()).runCount, 0u);
}

TEST(FileCompare, SectionsMatchByNameThenByIndex)
{
    // A: .text .data; B: .data .code: .data by name, then .text with .code, the two left.
    PeBuilder pa, pb;
    pa.section(".text", 0x1000, 0x100, 0x400, 0x200).section(".data", 0x2000, 0x100, 0x600, 0x200);
    pb.section(".data", 0x2000, 0x100, 0x600, 0x200).section(".code", 0x1000, 0x100, 0x400, 0x200);
    // 0x600 + 0x200 = 0x800, so the raw data of both sections lies wholly in the file.
    pa.resize(0x800);
    pb.resize(0x800);
    ImageBuffer a, b;
    a.replace(pa.build());
    b.replace(pb.build());
    const FileComparison c = compareFiles(a, b);
    ASSERT_EQ(c.sections.size(), 2u);
    // Pairs stand in the order of A's sections, and `b` is the index in B: ".text" is paired with
    // B's section 1.
    EXPECT_EQ(c.sections[0].a, 0u);
    EXPECT_EQ(c.sections[0].b, 1u);
    EXPECT_EQ(c.sections[1].a, 1u);
    EXPECT_EQ(c.sections[1].b, 0u);
    // The scope carries A's name for the pair, so the renamed section is found under ".text" and
    // its "Name" row shows ".code" for B.
    const DiffRow* name = findRow(c, DiffGroup::Sections, "节 .text", "Name");
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->differs);
    EXPECT_EQ(*name->b, ".code");
    EXPECT_EQ(findRow(c, DiffGroup::Sections, "节 .data", "VirtualAddress")->differs, false);
}

TEST(FileCompare, ResourcesAddedAndChanged)
{
    const auto blob = [](std::initializer_list<std::uint8_t> b) { return std::vector<std::uint8_t>(b); };
    // Building the buffer in a lambda called at once lets it be filled and still be const
    // afterwards.
    const ImageBuffer a = [&] {
        ImageBuffer buf;
        buf.replace(resourceImage({{3u, 1u, 1033, blob({1, 2, 3, 4})}, {10u, 7u, 1033, blob({5, 6})}}).build());
        return buf;
    }();
    const ImageBuffer b = [&] {
        ImageBuffer buf;
        buf.replace(resourceImage({{3u, 1u, 1033, blob({1, 2, 3, 9})},
                                   {10u, 7u, 1033, blob({5, 6})},
                                   {u"MYTYPE", u"NAME", 2052, blob({7})}})
                        .build());
        return buf;
    }();
    const FileComparison c = compareFiles(a, b);
    Strings resources;
    for (const std::string& s : differing(c))
        if (s.starts_with("资源"))
            resources.push_back(s);
    // Type, name and language together identify a resource. The one of type 10 is equal in both
    // files and must not be listed.
    EXPECT_EQ(resources, (Strings{"资源 / MYTYPE / NAME / 2052", "资源 / RT_ICON (3) / 1 / 1033"}));
    const DiffRow* icon = findRow(c, DiffGroup::Resources, "", "RT_ICON (3) / 1 / 1033");
    ASSERT_NE(icon, nullptr);
    // Same size, other content: the digests in the values say which.
    EXPECT_TRUE(icon->a->starts_with("Size 00000004, SHA-256 "));
    EXPECT_TRUE(icon->b->starts_with("Size 00000004, SHA-256 "));
    EXPECT_NE(*icon->a, *icon->b);
    EXPECT_EQ(c.differences[static_cast<std::size_t>(DiffGroup::Resources)], 2u);
}

TEST(FileCompare, PlatformsAndDamagedFiles)
{
    // A PE32 against a PE32+: BaseOfData is in A only; a cut B shows what it lacks.
    const ImageBuffer a = image({});
    // From here on this buffer hides the function plus().
    ImageBuffer plus;
    plus.replace(withRdata(PeBuilder::Kind::PE32Plus).build());
    const FileComparison c = compareFiles(a, plus);
    // Only the PE32 optional header has BaseOfData, so the row exists with a value for A and none
    // for B.
    const DiffRow* base = findRow(c, DiffGroup::OptionalHeader, "", "BaseOfData");
    ASSERT_NE(base, nullptr);
    EXPECT_TRUE(base->a.has_value());
    EXPECT_FALSE(base->b.has_value());
    EXPECT_EQ(*findRow(c, DiffGroup::Summary, "", "运行平台")->b, "X64");

    PeBuilder cut = withRdata();
    // Cut inside the optional header, before CheckSum (at 0x98 + 64).
    cut.resize(0xC0);
    ImageBuffer damaged;
    damaged.replace(cut.build());
    const FileComparison d = compareFiles(a, damaged);
    EXPECT_FALSE(findRow(d, DiffGroup::OptionalHeader, "", "CheckSum")->b.has_value());
    EXPECT_FALSE(d.notesB.empty());
    // With no import table to read in B, the whole module counts as present in A only, in one row
    // without a scope.
    EXPECT_TRUE(findRow(d, DiffGroup::Imports, "", "KERNEL32.dll")->differs);
}

TEST(FileCompare, CancelStopsEarly)
{
    const ImageBuffer a = image({}), b = image({});
    int calls = 0;
    // The progress callback returns true twice and false on its third call, which asks the
    // comparison to stop. The digests come after the structure, so none may be there.
    const FileComparison c = compareFiles(a, b, [&](std::uint64_t, std::uint64_t) { return ++calls < 3; });
    EXPECT_TRUE(c.cancelled);
    EXPECT_EQ(findRow(c, DiffGroup::Hashes, "", "MD5"), nullptr);
}

TEST(FileCompare, FilesThatALoadRefuses)
{
    struct Case {
        const char* name;
        std::function<void(PeBuilder&)> damage;
        std::string why;
    };
    // Each entry damages a default image in one place. Values are stored low byte first: 0x5A4E
    // puts "NZ" where "MZ" belongs, and 0x00004551 starts with "QE" instead of "PE".
    const Case cases[] = {
        {"too short", [](PeBuilder& b) { b.resize(1); }, "文件太短，没有 DOS 头"},
        {"no MZ", [](PeBuilder& b) { b.u16(0, 0x5A4E); }, "文件不以 \"MZ\" 开头"},
        {"e_lfanew past the end", [](PeBuilder& b) { b.rawLfanew(0x10000); }, "e_lfanew 指向文件之外"},
        {"no PE signature", [](PeBuilder& b) { b.signature(0x00004551); }, "e_lfanew 处没有 \"PE\\0\\0\" 签名"},
        {"other machine", [](PeBuilder& b) { b.machine(0x01C4); }, "不支持的机器类型（既不是 x86 也不是 x64）"},
        {"unknown Magic", [](PeBuilder& b) { b.magic(0x0107); }, "可选头的 Magic 既不是 10B 也不是 20B"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PeBuilder b;
        k.damage(b);
        ImageBuffer buf;
        buf.replace(b.build());
        EXPECT_EQ(comparableProblem(buf.view()), k.why);
    }
    ImageBuffer valid;
    valid.replace(PeBuilder().build());
    // nullopt means there is no problem, so the file can be compared.
    EXPECT_EQ(comparableProblem(valid.view()), std::nullopt);
    ImageBuffer out;
    EXPECT_EQ(readComparable("/nonexistent/vellumark.exe", out), std::string("无法读取该文件"));
    EXPECT_EQ(readComparable(testDataPath("hello64.dll"), out), std::nullopt);
    EXPECT_GT(out.size(), 0u);
}

TEST(ByteDiff, RunsAtTheSameOffsets)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> a, b;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
        std::uint64_t bytes;
    };
    // Three full blocks of 4096 bytes and a part of 5, so the last difference lies in an
    // incomplete block.
    std::vector<std::uint8_t> big(3 * 4096 + 5, 0x33);
    std::vector<std::uint8_t> bigChanged = big;
    // A run across the first block boundary, one at the very end.
    for (std::size_t i = 4094; i < 4099; ++i)
        bigChanged[i] = 0;
    bigChanged.back() = 0;
    // Bytes that only the longer side has count as different and join a run that reaches them. For
    // {1, 2, 3} against {1, 9}, offset 1 differs and offset 2 is in A only, giving the one run {1,
    // 2}.
    const Case cases[] = {
        {"identical", {1, 2, 3}, {1, 2, 3}, {}, 0},
        {"both empty", {}, {}, {}, 0},
        {"one byte", {1, 2, 3}, {1, 9, 3}, {{1, 1}}, 1},
        {"adjacent bytes form one run", {1, 2, 3, 4}, {9, 9, 3, 9}, {{0, 2}, {3, 1}}, 3},
        {"B longer: its tail is a run", {1, 2}, {1, 2, 3, 4}, {{2, 2}}, 2},
        {"A longer, last common byte differs", {1, 2, 3}, {1, 9}, {{1, 2}}, 2},
        {"one empty", {}, {5, 6}, {{0, 2}}, 2},
        {"across blocks", big, bigChanged, {{4094, 5}, {big.size() - 1, 1}}, 6},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const ByteView a(k.a.data(), k.a.size()), b(k.b.data(), k.b.size());
        const ByteDiff d = diffBytes(a, b);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> got;
        for (const ByteRun& r : d.runs)
            got.emplace_back(r.offset, r.length);
        EXPECT_EQ(got, k.runs);
        EXPECT_EQ(d.runCount, k.runs.size());
        EXPECT_EQ(d.differentBytes, k.bytes);
        // Each run's start is the next difference from just past the run before.
        std::uint64_t from = 0;
        // For the runs {0, 2} and {3, 1} the searches start at 0, 2 and 4 and give 0, 3 and
        // nothing, so stepping through the differences visits the same runs as the full list.
        for (const auto& [offset, length] : k.runs) {
            EXPECT_EQ(nextDifference(a, b, from), offset);
            from = offset + length;
        }
        EXPECT_EQ(nextDifference(a, b, from), std::nullopt);
    }
}

TEST(ByteDiff, RunLookupAndCancel)
{
    // The result is the index of the first run that ends after the offset. Run {10, 2} covers 10
    // and 11, so 11 still gives 0 and 12 gives 1; at 25 both are over and the result is the number
    // of runs.
    const std::vector<ByteRun> runs = {{10, 2}, {20, 5}};
    EXPECT_EQ(runAtOrAfter(runs, 0), 0u);
    EXPECT_EQ(runAtOrAfter(runs, 11), 0u);
    EXPECT_EQ(runAtOrAfter(runs, 12), 1u);
    EXPECT_EQ(runAtOrAfter(runs, 24), 1u);
    EXPECT_EQ(runAtOrAfter(runs, 25), 2u);

    // All 16 MiB differ, so a diff that ignored the cancel would count x.size() bytes. The
    // callback refuses once 4 MiB are done.
    std::vector<std::uint8_t> x(16u << 20, 0), y(16u << 20, 1);
    const ByteDiff d = diffBytes(ByteView(x.data(), x.size()), ByteView(y.data(), y.size()),
                                 [](std::uint64_t done, std::uint64_t) { return done < (4u << 20); });
    EXPECT_TRUE(d.cancelled);
    EXPECT_LT(d.differentBytes, x.size());
}
