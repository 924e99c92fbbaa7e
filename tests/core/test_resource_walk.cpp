// The resource directory walk and the previews of its data entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/image/FileRead.h"
#include "core/directories/ResourcePreview.h"
#include "core/directories/ResourceWalk.h"
#include "tests/support/ListingLines.h"
#include "tests/support/ResourceImages.h"
#include "tests/support/TestData.h"

using namespace vellumark;
using namespace vellumark::test;
using Strings = std::vector<std::string>;

namespace {

// Builds small PE images in memory, turns them into resource trees and compares the results with
// literal expectations; one test does the same with a sample executable read from disk. Images go
// through walk(), which loads the caller's buffer and returns the tree. treeLines() then flattens
// that tree into text, so one comparison covers structure, order and data positions. Other tests
// hand a node of the tree to previewResource(), or pass hand-made bytes straight to the preview
// functions. The byte helpers write little-endian values, and the buffer has to be loaded before
// anything is asked of the tree.
std::string hex8(std::uint64_t v)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "%08llX", static_cast<unsigned long long>(v));
    return buf;
}

// The tree as indented lines, from the nodes' raw fields: names (ASCII in
// these images) in quotes, IDs in decimal, then what the entry leads to.
Strings treeLines(const ResourceTree& t)
{
    Strings out;
    std::vector<std::uint32_t> stack;
    if (!t.nodes.empty())
        stack.push_back(0);
    while (!stack.empty()) {
        const std::uint32_t i = stack.back();
        stack.pop_back();
        const ResourceNode& n = t.nodes[i];
        std::string line(2 * n.depth, ' ');
        if (n.depth == 0) {
            line += "root";
        } else if (n.named) {
            line += "\"";
            for (char16_t c : t.name(n))
                line.push_back(static_cast<char>(c));
            // The dots go outside the closing quote, so a cut name cannot be confused with one
            // that ends in dots. A name of which nothing could be read prints as a pair of quotes
            // and the dots.
            line += n.nameCut ? "\"..." : "\"";
        } else {
            line += std::to_string(n.id);
        }
        switch (n.kind) {
        case ResourceNodeKind::Directory:
            line += " dir " + std::to_string(n.directory.NumberOfNamedEntries) + "+" +
                    std::to_string(n.directory.NumberOfIdEntries);
            break;
        case ResourceNodeKind::Data:
            // The fields are the raw RVA, the declared size, the code page, the file offset after
            // "@" and the bytes present in the file. "data 00002FF8 16 cp0 @000023F8 8" is an
            // entry of 16 bytes of which 8 can be read.
            line += " data " + hex8(n.data.OffsetToData) + " " + std::to_string(n.data.Size) + " cp" +
                    std::to_string(n.data.CodePage) + " @" + (n.dataOffset ? hex8(*n.dataOffset) : "none") + " " +
                    std::to_string(n.dataInFile);
            break;
        case ResourceNodeKind::Repeat:
            line += " repeat " + hex8(n.target);
            break;
        case ResourceNodeKind::Unreadable:
            line += " unreadable";
            break;
        }
        out.push_back(line);
        // Siblings lie next to each other in nodes, starting at firstChild. They are pushed last
        // to first because the stack reverses them: with firstChild 5 and childCount 2, 6 is
        // pushed before 5, and 5 is printed first.
        for (std::uint32_t k = n.childCount; k > 0; --k)
            stack.push_back(n.firstChild + k - 1);
    }
    return out;
}

// The buffer belongs to the caller and is filled before platformOf() and the walk look at it.
// Tests declare it ahead of the tree, so it outlives the tree, and use a separate buffer for each
// tree whose data they still need.
ResourceTree walk(const std::vector<std::uint8_t>& bytes, ImageBuffer& buffer)
{
    buffer.replace(bytes);
    return walkResources(buffer, platformOf(buffer.view()));
}

std::vector<std::uint8_t> blob(std::initializer_list<std::uint8_t> b) { return b; }

TEST(ResourceWalk, TreesAsTheFileNestsThem)
{
    struct Row {
        const char* name;
        // Held as a function, so each image is built only when its row runs, inside that row's
        // trace.
        std::function<std::vector<std::uint8_t>()> image;
        Strings tree;
        // Empty by default, and still compared: a row that lists no notes requires that the walk
        // reports none.
        Strings notes = {};
    };
    const Row rows[] = {
        {"type, name and language levels; named entries first",
         [] {
             // The expected RVAs follow from the layout. Six directories with seven entries take
             // 160 bytes, three data entries 48 and the two names 14 + 10, so the data starts at
             // 0x1000 + 0xE8. The blobs keep the order given here, aligned to 4: 0x10E8, 0x10EC,
             // then 0x10F0. File offsets are 0xC00 lower.
             return resourceImage({{16u, 1u, 1033, blob({1, 2, 3, 4}), 1200},
                                   {u"MYTYPE", u"NAME", 2052, blob({5, 6})},
                                   {u"MYTYPE", 7u, 0, blob({7})}})
                 .build();
         },
         {"root dir 1+1", "  \"MYTYPE\" dir 1+1", "    \"NAME\" dir 0+1",
          "      2052 data 000010EC 2 cp0 @000004EC 2", "    7 dir 0+1", "      0 data 000010F0 1 cp0 @000004F0 1",
          "  16 dir 0+1", "    1 dir 0+1", "      1033 data 000010E8 4 cp1200 @000004E8 4"}},
        {"PE32+ image",
         [] { return resourceImage({{24u, 1u, 1033, blob({'<', '?'})}}, PeBuilder::Kind::PE32Plus).build(); },
         {"root dir 0+1", "  24 dir 0+1", "    1 dir 0+1", "      1033 data 00001058 2 cp0 @00000458 2"}},
        {"directory fields",
         [] {
             PeBuilder b = withRdata();
             b.directory(2, 0x1000, 0x100);
             // The tree line shows only the two counts, so this row proves that the other header
             // fields don't disturb the walk. Their values are asserted in
             // DirectoryFieldsAndLookups.
             resDirectory(b, 0x1000, 0, 0, 0x11223344, 0x5F5E1000, 4, 5);
             return b.build();
         },
         {"root dir 0+0"}},
        {"a name that runs past the buffer",
         [] {
             PeBuilder b = withRdata();
             b.directory(2, 0x1000, 0x100);
             resDirectory(b, 0x1000, 1, 0);
             // The high bit of the first value marks a name, and the rest is its offset from the
             // start of the directory: 0x1000 + 0x1FF0 = 0x2FF0. The second value has no high bit,
             // so it leads to a data entry, at 0x1020.
             resEntry(b, 0x1000, 0, 0x80000000u | 0x1FF0, 0x20);
             resDataEntry(b, 0x1020, 0x1100, 4);
             resName(b, 0x2FF0, u"ABCDE");
             // Overwrites the length that goes with the five units, so it must come after
             // resName(). The file is then cut to the length word and 10 bytes: 100 units are
             // claimed, five remain, and those five are still shown.
             b.u16(at(0x2FF0), 100);
             b.resize(at(0x2FF0) + 2 + 10);
             return b.build();
         },
         {"root dir 1+0", "  \"ABCDE\"... data 00001100 4 cp0 @00000500 4"},
         {"名称 00001FF0 超出文件末尾"}},
        // The name's length and units come from the same bytes: the section's
        // raw data past VirtualSize, even where another section maps that RVA.
        {"a name past VirtualSize but within the raw data",
         [] {
             PeBuilder b;
             b.section(".rsrc", 0x1000, 0x100, 0x400, 0x2000, 0x40000040);
             b.directory(2, 0x1000, 0x100);
             resDirectory(b, 0x1000, 1, 0);
             resEntry(b, 0x1000, 0, 0x80000000u | 0x1F0, 0x20);
             resDataEntry(b, 0x1020, 0x1040, 4);
             resName(b, 0x11F0, u"ABCDE");
             return b.build();
         },
         {"root dir 1+0", "  \"ABCDE\" data 00001040 4 cp0 @00000440 4"}},
        {"a name past VirtualSize where a later section maps its RVA",
         [] {
             PeBuilder b;
             b.section(".rsrc", 0x1000, 0x100, 0x400, 0x2000, 0x40000040);
             b.section(".other", 0x1100, 0x100, 0x2400, 0x200, 0x40000040);
             b.directory(2, 0x1000, 0x100);
             resDirectory(b, 0x1000, 1, 0);
             resEntry(b, 0x1000, 0, 0x80000000u | 0x1F0, 0x20);
             resDataEntry(b, 0x1020, 0x1000, 4);
             resName(b, 0x11F0, u"ABCDE");
             // Puts a decoy where .other maps RVA 0x11F0: 0x2400 + 0xF0. A lookup of the name by
             // RVA through the section table could print "XYZ" instead of "ABCDE". The explicit
             // length of 6 is needed because the literal contains zero bytes, at the first of
             // which a plain C string would end.
             b.u16(0x24F0, 3).text(0x24F2, std::string("X\0Y\0Z\0", 6));
             return b.build();
         },
         {"root dir 1+0", "  \"ABCDE\" data 00001000 4 cp0 @00000400 4"}},
        {"a data entry outside the file, and one cut by the section's end",
         [] {
             PeBuilder b = withRdata();
             b.directory(2, 0x1000, 0x100);
             resDirectory(b, 0x1000, 0, 2);
             resEntry(b, 0x1000, 0, 1, 0x20);
             resEntry(b, 0x1000, 1, 2, 0x30);
             resDataEntry(b, 0x1020, 0x9000, 16);
             // Starts 8 bytes before the section's end at 0x3000, so half of the 16 bytes exist.
             // The entry keeps its declared size and gets a note, while the entry at 0x9000 has no
             // file offset at all.
             resDataEntry(b, 0x1030, 0x2FF8, 16);
             return b.build();
         },
         {"root dir 0+2", "  1 data 00009000 16 cp0 @none 0", "  2 data 00002FF8 16 cp0 @000023F8 8"},
         {"数据 00009000 不在文件中", "数据 00002FF8 的 16 字节中只有 8 字节在文件中"}},
        {"a subdirectory that points back at its parent, and one shared by two entries",
         [] {
             PeBuilder b = withRdata();
             b.directory(2, 0x1000, 0x100);
             resDirectory(b, 0x1000, 0, 2);
             resEntry(b, 0x1000, 0, 3, 0x80000020);
             // The high bit of the second value marks a subdirectory, here the one at offset 0x20
             // that entry 3 already leads to. A directory is expanded where it is first reached;
             // later references become repeat leaves that hold its offset, which is what ends the
             // walk on the loops back to 0 and 0x20 below.
             resEntry(b, 0x1000, 1, 4, 0x80000020);
             resDirectory(b, 0x1020, 0, 2);
             resEntry(b, 0x1020, 0, 1, 0x80000000);
             resEntry(b, 0x1020, 1, 2, 0x80000020);
             return b.build();
         },
         {"root dir 0+2", "  3 dir 0+2", "    1 repeat 00000000", "    2 repeat 00000020", "  4 repeat 00000020"}},
        {"entry counts that run past the buffer",
         [] {
             PeBuilder b = withRdata();
             // Leaves room for exactly two entries: the 16-byte header ends at 0x2FF0 and two
             // entries of 8 bytes reach 0x3000. The header claims 65535 + 65535 = 131070. Both
             // entries print as IDs although 65535 named ones are claimed, so the entry's own high
             // bit decides, not its position.
             b.directory(2, 0x2FE0, 0x100);
             resDirectory(b, 0x2FE0, 0xFFFF, 0xFFFF);
             resEntry(b, 0x2FE0, 0, 1, 0x80000000);
             resEntry(b, 0x2FE0, 1, 2, 0x80000000);
             return b.build();
         },
         {"root dir 65535+65535", "  1 repeat 00000000", "  2 repeat 00000000"},
         {"目录 00000000 的 131070 项中只有 2 项在文件中"}},
        {"subdirectory and data entry past the file, name not in the file",
         [] {
             PeBuilder b = withRdata();
             b.directory(2, 0x1000, 0x100);
             resDirectory(b, 0x1000, 1, 2);
             // Three offsets that miss the file, with different outcomes. A lost name leaves its
             // entry usable, since the data entry at 0x40 is intact, whereas a lost subdirectory
             // or data entry makes the node unreadable. The notes come in entry order, and data of
             // size 0 adds none.
             resEntry(b, 0x1000, 0, 0x80006000, 0x40);
             resEntry(b, 0x1000, 1, 1, 0x80005000);
             resEntry(b, 0x1000, 2, 2, 0x7000);
             resDataEntry(b, 0x1040, 0x1100, 0);
             return b.build();
         },
         {"root dir 1+2", "  \"\"... data 00001100 0 cp0 @00000500 0", "  1 unreadable", "  2 unreadable"},
         {"名称 00006000 不在文件中", "目录 00005000 不在文件中", "数据项 00007000 不在文件中"}},
        {"the directory itself outside the file",
         [] {
             PeBuilder b = withRdata();
             // A directory that is declared but cannot be reached still yields a root node, marked
             // unreadable. The next row differs: a VirtualAddress of 0 means there are no
             // resources, and the tree has no nodes.
             b.directory(2, 0x8000, 0x100);
             return b.build();
         },
         {"root unreadable"},
         {"资源目录 00008000 不在文件中"}},
        {"a VirtualAddress of 0",
         [] {
             PeBuilder b = withRdata();
             b.directory(2, 0, 0x100);
             return b.build();
         },
         {},
         {"没有资源信息"}},
        {"the data directory cut off",
         [] {
             PeBuilder b;
             // Ends the file right where data directory 2 would begin: the PE header at 0x80, 24
             // bytes of signature and file header, 96 bytes of PE32 optional header, then
             // directories 0 and 1 at 8 bytes each.
             b.resize(0x80 + 24 + 96 + 16);
             return b.build();
         },
         {},
         {"资源目录项不在文件中"}},
        {"an unknown layout",
         [] {
             PeBuilder b = resourceImage({{16u, 1u, 1033, blob({1})}});
             // The resource tree in this image is intact; only the optional header's magic is
             // replaced. No nodes are expected, so an unknown layout stops the walk before the
             // tree is read.
             b.magic(0x999);
             return b.build();
         },
         {},
         {"不支持的系统"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ImageBuffer buffer;
        const ResourceTree t = walk(row.image(), buffer);
        EXPECT_EQ(treeLines(t), row.tree);
        EXPECT_EQ(t.notes, row.notes);
    }
}

TEST(ResourceWalk, DirectoryFieldsAndLookups)
{
    ImageBuffer buffer;
    // Each blob holds a different byte, so the first byte of the data tells which entry a lookup
    // returned. Type 16 lists language 2052 ahead of 1033 to show that file order decides, not the
    // lower ID.
    PeBuilder b = resourceImage({{3u, 1u, 1033, blob({1})}, {3u, 2u, 1033, blob({2})}, {16u, 1u, 2052, blob({3})},
                                 {16u, 1u, 1033, blob({4})}});
    // Rewrites the root header to set its stamp and version. The counts 0 and 2 must stay those of
    // the image, types 3 and 16, or entries would drop out of the walk.
    resDirectory(b, 0x1000, 0, 2, 0x11223344, 0x5F5E1000, 4, 5);
    const ResourceTree t = walk(b.build(), buffer);
    const IMAGE_RESOURCE_DIRECTORY& root = t.nodes[0].directory;
    EXPECT_EQ(root.Characteristics, 0x11223344u);
    EXPECT_EQ(root.TimeDateStamp, 0x5F5E1000u);
    EXPECT_EQ(root.MajorVersion, 4);
    EXPECT_EQ(root.MinorVersion, 5);
    // The first RT_VERSION entry in file order, then its type and name IDs.
    const auto version = t.firstDataEntry(16);
    ASSERT_TRUE(version);
    EXPECT_EQ(t.nodes[*version].id, 2052u);
    EXPECT_EQ(t.typeOf(*version), 16u);
    EXPECT_EQ(t.nameIdOf(*version), 1u);
    EXPECT_EQ(t.dataBytes(*version).size(), 1u);
    EXPECT_EQ(t.dataBytes(*version)[0], 3);
    // Without the preferred type, the first data entry of all.
    EXPECT_EQ(t.dataBytes(*t.firstDataEntry(99))[0], 1);
    ASSERT_TRUE(t.findData(3, 2));
    EXPECT_EQ(t.dataBytes(*t.findData(3, 2))[0], 2);
    // Unlike firstDataEntry(), which falls back to another type, findData() gives nothing when the
    // name ID is absent, even though type 3 exists.
    EXPECT_FALSE(t.findData(3, 9));
    // Node 0 is the root directory, and only data nodes have bytes.
    EXPECT_TRUE(t.dataBytes(0).empty());
}

TEST(ResourceWalk, TypeTexts)
{
    // Covers the whole named range with its gaps and both edges. IDs without a name, such as 13,
    // 15 and 18, print as a bare number, and the largest value shows that the number is unsigned.
    const std::pair<std::uint32_t, const char*> rows[] = {
        {1, "RT_CURSOR (1)"},  {2, "RT_BITMAP (2)"},       {3, "RT_ICON (3)"},         {4, "RT_MENU (4)"},
        {5, "RT_DIALOG (5)"},  {6, "RT_STRING (6)"},       {7, "RT_FONTDIR (7)"},      {8, "RT_FONT (8)"},
        {9, "RT_ACCELERATOR (9)"}, {10, "RT_RCDATA (10)"}, {11, "RT_MESSAGETABLE (11)"}, {12, "RT_GROUP_CURSOR (12)"},
        {13, "13"},            {14, "RT_GROUP_ICON (14)"}, {15, "15"},                 {16, "RT_VERSION (16)"},
        {17, "RT_DLGINCLUDE (17)"}, {18, "18"},            {19, "RT_PLUGPLAY (19)"},   {20, "RT_VXD (20)"},
        {21, "RT_ANICURSOR (21)"}, {22, "RT_ANIICON (22)"}, {23, "RT_HTML (23)"},      {24, "RT_MANIFEST (24)"},
        {0, "0"},              {25, "25"},                 {0xFFFFFFFF, "4294967295"},
    };
    for (const auto& [id, text] : rows)
        EXPECT_EQ(resourceTypeText(id), text) << id;
}

// Writes each value low byte first, as PE structures store it: 0x04B00409 becomes 09 04 B0 04.
std::vector<std::uint8_t> u32s(std::initializer_list<std::uint32_t> values)
{
    std::vector<std::uint8_t> out;
    for (std::uint32_t v : values)
        for (int k = 0; k < 4; ++k)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    return out;
}

std::vector<std::uint8_t> twoTableVersion()
{
    // Thirteen values, 52 bytes, which must match the value length passed for the outermost block.
    // The versions are read from 16-bit halves, high half first: 0x00010002 and 0x00030004 give
    // 1.2.3.4. The two zeros at the end produce no line.
    const auto fixed = u32s({0xFEEF04BD, 0x10000, 0x00010002, 0x00030004, 0x00050006, 0x00070008, 0x3F, 0x1, 0x40004,
                             0x2, 0x0, 0, 0});
    const auto strings = versionBlock(
        u"StringFileInfo", {}, 0, true,
        {versionBlock(u"040904b0", {}, 0, true,
                      {versionString(u"CompanyName", u"Acme"), versionBlock(u"Comments", {}, 0, true),
                       versionString(u"LegalCopyright", u"line1\nline2")}),
         versionBlock(u"080404B0", {}, 0, true, {versionString(u"ProductName", u"产品")})});
    const auto vars = versionBlock(u"VarFileInfo", {}, 0, true,
                                   {versionBlock(u"Translation", u32s({0x04B00409, 0x04B00804}), 8, false)});
    // VarFileInfo first: the lines still put the string tables first.
    return versionBlock(u"VS_VERSION_INFO", fixed, 52, false, {vars, strings});
}

TEST(ResourcePreview, VersionInformation)
{
    // Some lines differ from the input on purpose: the table key 040904b0 appears in upper case, a
    // line break inside a value is shown as \n to keep one line per value, and a string without a
    // value keeps its key. A translation prints its low half first, so 0x04B00409 reads 0409 04B0.
    const Strings expected = {
        "FileVersion: 1.2.3.4",        "ProductVersion: 5.6.7.8",  "FileFlagsMask: 0000003F",
        "FileFlags: 00000001",         "FileOS: 00040004",         "FileType: 00000002",
        "FileSubtype: 00000000",       "StringFileInfo: 040904B0", "CompanyName: Acme",
        "Comments: ",                  "LegalCopyright: line1\\nline2", "StringFileInfo: 080404B0",
        "ProductName: 产品",           "Translation: 0409 04B0",   "Translation: 0804 04B0",
    };
    const auto data = twoTableVersion();
    const auto lines = versionInfoLines(data);
    ASSERT_TRUE(lines);
    EXPECT_EQ(linesOf(*lines), expected);

    // Cut anywhere, the lines are those of the blocks that still fit.
    for (std::size_t n = 0; n < data.size(); ++n) {
        const auto cut = versionInfoLines(std::span(data).first(n));
        if (cut) {
            EXPECT_LE(cut->size(), expected.size());
        }
    }
    // A block of length 0 ends the walk instead of repeating itself.
    auto zero = data;
    // The first two bytes are the outermost block's length. With it at 0 not even the fixed values
    // are reached, so the result is absent rather than an empty list. A copy is changed to leave
    // data intact.
    zero[0] = 0;
    zero[1] = 0;
    EXPECT_FALSE(versionInfoLines(zero));
}

TEST(ResourcePreview, StringBlocks)
{
    // Strings 0 and 2 are empty, 1 is "A", 3 is "Hi", the rest absent.
    std::vector<std::uint8_t> block = {0, 0, 1, 0, 'A', 0, 0, 0, 2, 0, 'H', 0, 'i', 0};
    // A block holds 16 strings, each a 16-bit count followed by that many units. Four are written
    // out above, and these twelve zero counts complete it. Empty strings produce no line but still
    // use up an ID, which is why "Hi" is number 3.
    for (int k = 4; k < 16; ++k)
        block.insert(block.end(), {0, 0});
    struct Row {
        const char* name;
        std::vector<std::uint8_t> data;
        std::optional<std::uint32_t> blockId;
        Strings lines;
    };
    auto cut = block;
    cut.resize(12); // "Hi" cut after its first unit
    const Row rows[] = {
        {"block 1 holds IDs 0 to 15", block, 1u, {"1: A", "3: Hi"}},
        {"block 7 holds IDs 96 to 111", block, 7u, {"97: A", "99: Hi"}},
        {"a named block", block, std::nullopt, {"1: A", "3: Hi"}},
        {"cut by the data's end", cut, 1u, {"1: A", "3: H"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(linesOf(stringTableLines(row.data, row.blockId)), row.lines);
    }
}

TEST(ResourcePreview, Texts)
{
    struct Row {
        const char* name;
        std::vector<std::uint8_t> data;
        bool assumeUtf8;
        std::optional<Strings> lines;
    };
    const Row rows[] = {
        {"UTF-8 without a mark, as a manifest", {'<', 'a', '>', '\r', '\n', ' ', '<', '/', 'a', '>', '\n', 0, 0}, true,
         Strings{"<a>", " </a>"}},
        {"UTF-8 with a mark", {0xEF, 0xBB, 0xBF, 'x', '\n', 'y'}, false, Strings{"x", "y"}},
        {"UTF-16LE with a mark", {0xFF, 0xFE, 'h', 0, '\n', 0, 0x2D, 0x4E}, false, Strings{"h", "中"}},
        {"UTF-16BE with a mark", {0xFE, 0xFF, 0, 'h', 0x4E, 0x2D}, false, Strings{"h中"}},
        {"without a mark", {'a', 'b'}, false, std::nullopt},
        {"a mark before invalid UTF-8", {0xEF, 0xBB, 0xBF, 0xC0, 0x80}, false, std::nullopt},
        {"a mark before an unpaired surrogate", {0xFF, 0xFE, 0x00, 0xD8}, false, std::nullopt},
        {"a mark before an odd count of bytes", {0xFF, 0xFE, 'a'}, false, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto lines = textLines(row.data, row.assumeUtf8);
        // Fatal on a mismatch, so that where lines exist, the expected value dereferenced below
        // exists too.
        ASSERT_EQ(lines.has_value(), row.lines.has_value());
        if (lines) {
            EXPECT_EQ(linesOf(*lines), *row.lines);
        }
    }
}

// A 2 x 2 image, 32 bits: BITMAPINFOHEADER with the doubled height, four
// pixels, then the mask's two rows of 4 bytes.
std::vector<std::uint8_t> iconDib()
{
    auto d = u32s({40, 2, 4});
    d.insert(d.end(), {1, 0, 32, 0});
    // The image size is 16 bytes of pixels (2 x 2 x 4) plus 8 of mask, since a mask row of 2 bits
    // is padded to 4 bytes. With the 40-byte header the whole comes to 64, the size the group
    // listings expect.
    const auto rest = u32s({0, 16 + 8, 0, 0, 0, 0});
    d.insert(d.end(), rest.begin(), rest.end());
    for (int k = 0; k < 4; ++k)
        d.insert(d.end(), {0x00, 0x00, 0xFF, 0xFF});
    d.insert(d.end(), 8, 0);
    return d;
}

// Lays out the 14-byte entry of an icon group resource. An entry in an .ico file has the same
// first 12 bytes but ends in a 4-byte file offset where this one has a 2-byte image ID. A width or
// height of 0 stands for 256.
std::vector<std::uint8_t> groupEntry(std::uint8_t w, std::uint8_t h, std::uint16_t bits, std::uint32_t size,
                                     std::uint16_t id)
{
    std::vector<std::uint8_t> e = {w, h, 0, 0, 1, 0, static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8)};
    const auto s = u32s({size});
    e.insert(e.end(), s.begin(), s.end());
    e.insert(e.end(), {static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8)});
    return e;
}

TEST(ResourcePreview, IconGroupsAndPictures)
{
    const auto dib = iconDib();
    std::vector<std::uint8_t> group = {0, 0, 1, 0, 2, 0};
    // Image 1 is put into the tree below, image 5 is not. The second entry must still be listed,
    // with a remark, and the picture is then made from the first.
    for (const auto& e : {groupEntry(2, 2, 32, static_cast<std::uint32_t>(dib.size()), 1), groupEntry(0, 0, 8, 300, 5)})
        group.insert(group.end(), e.begin(), e.end());
    ImageBuffer buffer;
    const ResourceTree t = walk(resourceImage({{14u, 1u, 1033, group}, {3u, 1u, 1033, dib}}).build(), buffer);
    const auto node = t.firstDataEntry(14);
    ASSERT_TRUE(node);
    const ResourcePreview p = previewResource(t, *node);
    EXPECT_EQ(linesOf(*p.lines), (Strings{"2 x 2, 32, 64, 1", "256 x 256, 8, 300, 5 （不在文件中）"}));
    // ICONDIR, then one ICONDIRENTRY in front of the image.
    ASSERT_EQ(p.picture.size(), 22 + dib.size());
    const std::vector<std::uint8_t> header(p.picture.begin(), p.picture.begin() + 22);
    // Shows the group entry turned into a file entry: size 64 is kept, and the image ID gives way
    // to offset 22, that is 6 bytes of ICONDIR plus 16 of the single entry.
    EXPECT_EQ(header, (std::vector<std::uint8_t>{0, 0, 1, 0, 1, 0, 2, 2, 0, 0, 1, 0, 32, 0, 64, 0, 0, 0, 22, 0, 0, 0}));

    // A group whose only image is missing shows no picture.
    ImageBuffer other;
    std::vector<std::uint8_t> lone = {0, 0, 1, 0, 1, 0};
    const auto e = groupEntry(16, 16, 4, 100, 9);
    lone.insert(lone.end(), e.begin(), e.end());
    const ResourceTree missing = walk(resourceImage({{14u, 1u, 0, lone}}).build(), other);
    const ResourcePreview q = previewResource(missing, *missing.firstDataEntry(14));
    EXPECT_EQ(linesOf(*q.lines), (Strings{"16 x 16, 4, 100, 9 （不在文件中）"}));
    EXPECT_TRUE(q.picture.empty());

    // A cursor: its hot spot first; the group's height counts the mask.
    std::vector<std::uint8_t> cursor = {3, 0, 4, 0};
    cursor.insert(cursor.end(), dib.begin(), dib.end());
    // Cursor entries store width and height as 16-bit values, unlike the bytes of an icon entry.
    // The height of 4 is listed as 2, and the size of 68 is the 64-byte image plus 4 bytes of hot
    // spot.
    std::vector<std::uint8_t> cursorGroup = {0, 0, 2, 0, 1, 0, 2, 0, 4, 0, 1, 0, 32, 0};
    const auto size = u32s({static_cast<std::uint32_t>(cursor.size())});
    cursorGroup.insert(cursorGroup.end(), size.begin(), size.end());
    cursorGroup.insert(cursorGroup.end(), {7, 0});
    ImageBuffer third;
    const ResourceTree c = walk(resourceImage({{12u, 1u, 0, cursorGroup}, {1u, 7u, 0, cursor}}).build(), third);
    const ResourcePreview r = previewResource(c, *c.firstDataEntry(12));
    EXPECT_EQ(linesOf(*r.lines), (Strings{"2 x 2, 32, 68, 7"}));
    // The hot spot is not part of the image in the file, so the size is 22 + 64, not 22 + 68.
    EXPECT_EQ(r.picture.size(), 22 + dib.size());
}

TEST(ResourcePreview, BitmapHeaders)
{
    struct Row {
        const char* name;
        std::vector<std::uint8_t> dib;
        std::uint32_t offBits; // 0: no file
    };
    // Makes a 1 x 1 header followed by 1100 zero bytes, enough for the largest palette used here,
    // 256 * 4 = 1024 bytes, with room left for pixels.
    const auto info = [](std::uint16_t bits, std::uint32_t compression, std::uint32_t used) {
        auto d = u32s({40, 1, 1});
        d.insert(d.end(), {1, 0, static_cast<std::uint8_t>(bits), 0});
        const auto rest = u32s({compression, 0, 0, 0, used, 0});
        d.insert(d.end(), rest.begin(), rest.end());
        d.resize(d.size() + 1100, 0);
        return d;
    };
    const Row rows[] = {
        {"24 bits, no palette", info(24, 0, 0), 14 + 40},
        {"8 bits, full palette", info(8, 0, 0), 14 + 40 + 1024},
        {"4 bits, 3 colours used", info(4, 0, 3), 14 + 40 + 12},
        {"bit fields after the header", info(16, 3, 0), 14 + 40 + 12},
        {"a header shorter than its size", {40, 0, 0, 0, 1}, 0},
        {"a palette larger than the data", [&] { auto d = info(8, 0, 0); d.resize(60); return d; }(), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto file = bitmapFile(row.dib);
        if (!row.offBits) {
            EXPECT_TRUE(file.empty());
            continue;
        }
        ASSERT_EQ(file.size(), 14 + row.dib.size());
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        // Reads byte by byte because the fields at 2 and 10 are not 4-byte aligned. Each byte is
        // widened to unsigned before the shift, so a high byte of 0x80 or more cannot overflow a
        // signed int.
        const auto le32 = [&file](std::size_t at) {
            return std::uint32_t{file[at]} | std::uint32_t{file[at + 1]} << 8 | std::uint32_t{file[at + 2]} << 16 |
                   std::uint32_t{file[at + 3]} << 24;
        };
        const std::uint32_t size = le32(2);
        const std::uint32_t off = le32(10);
        EXPECT_EQ(size, file.size());
        EXPECT_EQ(off, row.offBits);
    }
}

TEST(ResourcePreview, WhatEachTypeShows)
{
    const std::vector<std::uint8_t> manifest = {'<', 'm', '/', '>'};
    const std::vector<std::uint8_t> binary = {0x4D, 0x5A, 0x00, 0x01};
    ImageBuffer buffer;
    const ResourceTree t = walk(resourceImage({{16u, 1u, 1033, twoTableVersion()},
                                               {24u, 1u, 1033, manifest},
                                               {23u, 1u, 1033, manifest},
                                               {10u, 1u, 0, {0xFF, 0xFE, 'o', 0, 'k', 0}},
                                               {10u, 2u, 0, binary},
                                               {u"DATA", 3u, 0, binary},
                                               {16u, 2u, 0, {1, 2}}})
                                    .build(),
                                buffer);
    struct Row {
        const char* name;
        ResKey type;
        std::uint32_t id;
        Strings first;
    };
    const Row rows[] = {
        {"RT_VERSION", 16u, 1, {"FileVersion: 1.2.3.4", "ProductVersion: 5.6.7.8"}},
        {"RT_MANIFEST", 24u, 1, {"<m/>"}},
        {"RT_HTML", 23u, 1, {"<m/>"}},
        {"UTF-16 text with a mark", 10u, 1, {"ok"}},
        {"other data: the dump", 10u, 2, {"00000000: 4D 5A 00 01                                      ; MZ.."}},
        {"a named type: the dump", u"DATA", 3, {"00000000: 4D 5A 00 01                                      ; MZ.."}},
        {"a version block too short to read: the dump", 16u, 2,
         {"00000000: 01 02                                            ; .."}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<std::uint32_t> node;
        for (std::uint32_t i = 0; i < t.nodes.size() && !node; ++i) {
            const ResourceNode& n = t.nodes[i];
            // Images from resourceImage() have three levels, so a data node's parent is the name
            // level and the parent above that the type. Testing the kind first keeps the root,
            // which has no such ancestors, out of these lookups.
            if (n.kind != ResourceNodeKind::Data || t.nodes[n.parent].id != row.id)
                continue;
            const ResourceNode& type = t.nodes[t.nodes[n.parent].parent];
            // A numeric type also requires that the node is not named, and a named one compares
            // the text, so an ID field is never matched against a name.
            const bool same = std::holds_alternative<std::uint32_t>(row.type)
                                  ? !type.named && type.id == std::get<std::uint32_t>(row.type)
                                  : type.named && t.name(type) == std::get<std::u16string>(row.type);
            if (same)
                node = i;
        }
        ASSERT_TRUE(node);
        const ResourcePreview p = previewResource(t, *node);
        ASSERT_TRUE(p.lines);
        Strings lines = linesOf(*p.lines);
        // Rows may list just the opening lines, as RT_VERSION does with two. The minimum stops
        // resize() from padding a short preview with empty strings, so a missing line shows up as
        // a difference.
        lines.resize(std::min(lines.size(), row.first.size()));
        EXPECT_EQ(lines, row.first);
        EXPECT_TRUE(p.picture.empty());
    }
    // A directory has no preview; data outside the file says so.
    EXPECT_FALSE(previewResource(t, 0).lines);
    PeBuilder b = withRdata();
    b.directory(2, 0x1000, 0x100);
    resDirectory(b, 0x1000, 0, 1);
    resEntry(b, 0x1000, 0, 1, 0x20);
    resDataEntry(b, 0x1020, 0x9000, 16);
    ImageBuffer other;
    const ResourceTree outside = walk(b.build(), other);
    EXPECT_EQ(linesOf(*previewResource(outside, 1).lines), (Strings{"OffsetToData: 00009000 （不在文件中）"}));
}

TEST(ImageBufferSource, ReadFilesRecordTheirPath)
{
    const std::string path = ::testing::TempDir() + "resource_source.bin";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("MZ", f);
    std::fclose(f);
    ImageBuffer mem;
    EXPECT_EQ(mem.sourcePath(), "");
    ASSERT_TRUE(readWholeFile(path, mem));
    EXPECT_EQ(mem.sourcePath(), path);
    // A failed read keeps the buffer, and its source, as they were.
    EXPECT_FALSE(readWholeFile(path + ".missing", mem));
    EXPECT_EQ(mem.sourcePath(), path);
    // Bytes given from memory have no file behind them, so the earlier path must go, or it would
    // name a file that doesn't hold these contents.
    mem.replace({1, 2});
    EXPECT_EQ(mem.sourcePath(), "");
    std::remove(path.c_str());
}

} // namespace

namespace {

// The mingw-w64 sample with a resource script (tests/data/resources.rc):
// entries as python3-pefile lists them.
TEST(ResourceWalk, RealSampleMatchesPefile)
{
    ImageBuffer buffer;
    const ResourceTree t = walk(readTestData("resources64.exe"), buffer);
    Strings entries;
    for (std::uint32_t i = 0; i < t.nodes.size(); ++i) {
        const ResourceNode& n = t.nodes[i];
        if (n.kind != ResourceNodeKind::Data)
            continue;
        // Climbs from the language level to the name and then the type. Each entry reads
        // type|name|language|RVA|size, all in decimal except a name given as text.
        const ResourceNode& name = t.nodes[n.parent];
        const ResourceNode& type = t.nodes[name.parent];
        std::string nameText;
        appendUtf8(nameText, t.name(name));
        entries.push_back(std::to_string(type.id) + "|" + (name.named ? nameText : std::to_string(name.id)) + "|" +
                          std::to_string(n.id) + "|" + std::to_string(n.data.OffsetToData) + "|" +
                          std::to_string(n.data.Size));
    }
    EXPECT_EQ(entries, (Strings{"1|1|1033|49904|68",         "2|7|1033|49976|56",          "3|1|1033|50032|64",
                                "6|1|1033|50096|48",         "6|2|1033|50144|50",          "10|MYDATA|1033|50200|6",
                                "10|MYDATA|2052|50208|6",    "12|1|1033|50216|20",         "14|1|1033|50240|20",
                                "16|1|1033|50264|488",       "24|1|1033|50752|219"}));
    EXPECT_TRUE(t.notes.empty());

    const auto preview = [&](std::uint32_t type, std::uint32_t id) {
        const auto node = t.findData(type, id);
        // A non-fatal check, because gtest's ASSERT macros return without a value and so can't be
        // used in a lambda that returns a preview.
        EXPECT_TRUE(node) << type << " " << id;
        return node ? previewResource(t, *node) : ResourcePreview{};
    };
    EXPECT_EQ(linesOf(*preview(16, 1).lines),
              (Strings{"FileVersion: 1.2.3.4", "ProductVersion: 5.6.7.8", "FileFlagsMask: 0000003F",
                       "FileFlags: 00000000", "FileOS: 00040004", "FileType: 00000001", "FileSubtype: 00000000",
                       "StringFileInfo: 040904B0", "CompanyName: Vellumark sample",
                       "FileDescription: Resource sample", "FileVersion: 1.2.3.4", "StringFileInfo: 080404B0",
                       "FileDescription: 资源样例", "Translation: 0409 04B0", "Translation: 0804 04B0"}));
    EXPECT_EQ(linesOf(*preview(6, 1).lines), (Strings{"1: one", "3: three"}));
    EXPECT_EQ(linesOf(*preview(6, 2).lines), (Strings{"17: seventeen"}));
    EXPECT_EQ(linesOf(*preview(14, 1).lines), (Strings{"2 x 2, 32, 64, 1"}));
    // The 1-bit image takes 40 bytes of header, 8 of palette, 8 of pixels and 8 of mask; with the
    // 4-byte hot spot that makes 68.
    EXPECT_EQ(linesOf(*preview(12, 1).lines), (Strings{"2 x 2, 1, 68, 1"}));
    EXPECT_EQ(linesOf(*preview(24, 1).lines).size(), 4u);
    // The sizes tie in with the listing above: icon 3|1 has 64 bytes behind a 22-byte icon header,
    // and bitmap 2|7 has 56 behind a 14-byte file header.
    EXPECT_EQ(preview(3, 1).picture.size(), 22u + 64);
    EXPECT_EQ(preview(2, 7).picture.size(), 14u + 56);
}

} // namespace
