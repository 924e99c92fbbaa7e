// The structure each row of a listing stands for, and where its bytes lie.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "core/directories/BoundImport.h"
#include "core/directories/DebugDirectory.h"
#include "core/directories/DelayImportListing.h"
#include "core/directories/ExceptionDirectory.h"
#include "core/directories/ExportListing.h"
#include "core/directories/IatListing.h"
#include "core/directories/ImportListing.h"
#include "core/directories/RelocListing.h"
#include "core/directories/ResourceWalk.h"
#include "core/image/ImageLayout.h"
#include "core/image/StructureBytes.h"
#include "signature/CertificateTable.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/RowImages.h"

using namespace vellumark;
using namespace vellumark::test;
using K = PeBuilder::Kind;

namespace {

struct Loaded {
    // Declared before image so that it is destroyed after it: image is built from a view of these
    // bytes.
    ImageBuffer buffer;
    std::shared_ptr<const LoaderImage> image;
};

// The buffer has to be filled before image is made, because LoaderImage and platformOf are both
// given its view.
Loaded load(const PeBuilder& b)
{
    Loaded l;
    l.buffer.replace(b.build());
    l.image = std::make_shared<const LoaderImage>(l.buffer.view(), platformOf(l.buffer.view()));
    return l;
}

struct Expected {
    std::string name;
    // Optional so that a structure with no place in the file can be told from one at offset 0.
    std::optional<std::uint64_t> offset;
    std::uint64_t size;
    // Not the same as having an offset: a structure that starts in the raw data and runs out of it
    // has an offset and still counts as not in the file.
    bool inFile;
};

struct Case {
    const char* name;
    K kind;
    // Asks one listing for one row, so that listings with quite different interfaces fit one
    // table.
    std::function<std::optional<RowStructure>(const Loaded&)> row;
    std::optional<Expected> expected; // nothing: the row stands for no structure
};

// Headings and separators count as rows too: row 0 is the block header, and entry 2 lies after
// that 8-byte header and one 2-byte entry, at 0x900 + 8 + 2 = 0x90A.
std::optional<RowStructure> relocRow(const Loaded& l, std::size_t i)
{
    RecordingSink sink;
    return buildRelocListing(l.buffer, sink).lines.rowStructure(i);
}

// node is an index in the walked tree. A directory's size is its 16-byte header plus 8 bytes for
// each entry: 24 for the root with one, 32 for the type directory with two, which follows at 0xF00
// + 24 = 0xF18.
std::optional<RowStructure> resourceRow(const Loaded& l, std::uint32_t node)
{
    const ResourceTree tree = walkResources(l.buffer, l.image->platform());
    return resourceNodeStructure(tree, *l.image, node);
}

// Counts from the first entry line, so text lines above the entries do not matter. Entry 1 lies
// one 12-byte RUNTIME_FUNCTION after the first, at 0xE0C.
std::optional<RowStructure> exceptionRow(const Loaded& l, std::size_t afterFirst)
{
    const auto listing = readExceptionDirectory(l.buffer);
    return listing->rowStructure(listing->firstEntryLine() + afterFirst);
}

// Looks up by file offset, not by row. Entries are padded to 8 bytes, so the first, 0xC bytes
// long, takes up 0x2400 to 0x240F: 0x240E is padding and still gives that entry, with its size
// unpadded.
std::optional<RowStructure> certificateRow(const Loaded& l, std::uint64_t offset)
{
    const CertificateTable t = walkCertificateTable(l.buffer.view(), l.image->platform());
    return certificateEntryAt(l.buffer.view(), t, offset);
}

const Case kCases[] = {
    {"import header line: the descriptor", K::PE32,
     [](const Loaded& l) { return importRowStructure(*l.image, 0, 0); },
     Expected{"IMAGE_IMPORT_DESCRIPTOR", 0x400, 20, true}},
    {"import second descriptor", K::PE32Plus, [](const Loaded& l) { return importRowStructure(*l.image, 1, 0); },
     Expected{"IMAGE_IMPORT_DESCRIPTOR", 0x414, 20, true}},
    {"import function: its IAT slot", K::PE32, [](const Loaded& l) { return importRowStructure(*l.image, 0, 2); },
     Expected{"IMAGE_THUNK_DATA32", 0x704, 4, true}},
    {"import function of PE32+", K::PE32Plus, [](const Loaded& l) { return importRowStructure(*l.image, 0, 2); },
     Expected{"IMAGE_THUNK_DATA64", 0x708, 8, true}},
    {"import slot of PE32 at the raw data's end", K::PE32,
     [](const Loaded& l) { return importRowStructure(*l.image, 1, 1); },
     Expected{"IMAGE_THUNK_DATA32", 0x23FC, 4, true}},
    {"import slot of PE32+ running past the raw data", K::PE32Plus,
     [](const Loaded& l) { return importRowStructure(*l.image, 1, 1); },
     Expected{"IMAGE_THUNK_DATA64", 0x23FC, 8, false}},
    {"export line 0: slot 0", K::PE32, [](const Loaded& l) { return exportRowStructure(*l.image, 0); },
     Expected{"AddressOfFunctions[0]", 0x880, 4, true}},
    {"export line 1 skips the empty slot 1", K::PE32, [](const Loaded& l) { return exportRowStructure(*l.image, 1); },
     Expected{"AddressOfFunctions[2]", 0x888, 4, true}},
    {"export line past the slots", K::PE32, [](const Loaded& l) { return exportRowStructure(*l.image, 3); },
     std::nullopt},
    {"relocation heading: the block header", K::PE32, [](const Loaded& l) { return relocRow(l, 0); },
     Expected{"IMAGE_BASE_RELOCATION", 0x900, 8, true}},
    {"relocation entry 2", K::PE32, [](const Loaded& l) { return relocRow(l, 2); },
     Expected{"TypeOffset", 0x90A, 2, true}},
    {"relocation separator", K::PE32, [](const Loaded& l) { return relocRow(l, 3); }, std::nullopt},
    {"IAT header line", K::PE32,
     [](const Loaded& l) { return IatListing(l.buffer.share(), l.image).rowStructure(0); }, std::nullopt},
    {"IAT slot 1", K::PE32Plus,
     [](const Loaded& l) { return IatListing(l.buffer.share(), l.image).rowStructure(2); },
     Expected{"IMAGE_THUNK_DATA64", 0x708, 8, true}},
    {"IAT line past the slots", K::PE32,
     [](const Loaded& l) { return IatListing(l.buffer.share(), l.image).rowStructure(3); }, std::nullopt},
    {"delay-load header line: the descriptor", K::PE32,
     [](const Loaded& l) { return delayRowStructure(*l.image, 0, 0); },
     Expected{"IMAGE_DELAYLOAD_DESCRIPTOR", 0xA00, 32, true}},
    {"delay-load function: its slot", K::PE32Plus, [](const Loaded& l) { return delayRowStructure(*l.image, 0, 2); },
     Expected{"IMAGE_THUNK_DATA64", 0xB08, 8, true}},
    {"delay-load descriptor past the array", K::PE32,
     [](const Loaded& l) { return delayRowStructure(*l.image, 2, 1); }, std::nullopt},
    {"bound descriptor", K::PE32,
     [](const Loaded& l) { return boundImportListing(l.buffer, l.image->platform()).rowStructure(0); },
     Expected{"IMAGE_BOUND_IMPORT_DESCRIPTOR", 0xC00, 8, true}},
    {"bound forwarder reference", K::PE32,
     [](const Loaded& l) { return boundImportListing(l.buffer, l.image->platform()).rowStructure(1); },
     Expected{"IMAGE_BOUND_FORWARDER_REF", 0xC08, 8, true}},
    {"debug entry 1", K::PE32, [](const Loaded& l) { return debugEntryStructure(*l.image, 1); },
     Expected{"IMAGE_DEBUG_DIRECTORY", 0xD1C, 28, true}},
    {"exception entry 1", K::PE32Plus, [](const Loaded& l) { return exceptionRow(l, 1); },
     Expected{"RUNTIME_FUNCTION", 0xE0C, 12, true}},
    {"exception dump line of an x86 image", K::PE32, [](const Loaded& l) { return exceptionRow(l, 0); },
     std::nullopt},
    {"resource root directory with its entry", K::PE32, [](const Loaded& l) { return resourceRow(l, 0); },
     Expected{"IMAGE_RESOURCE_DIRECTORY", 0xF00, 24, true}},
    {"resource type directory with its two entries", K::PE32, [](const Loaded& l) { return resourceRow(l, 1); },
     Expected{"IMAGE_RESOURCE_DIRECTORY", 0xF18, 32, true}},
    {"resource data: its bytes", K::PE32, [](const Loaded& l) { return resourceRow(l, 2); },
     Expected{"资源数据", 0x1000, 0x10, true}},
    {"resource data running past the raw data", K::PE32, [](const Loaded& l) { return resourceRow(l, 3); },
     Expected{"资源数据", 0x23F8, 0x10, false}},
    {"certificate: header and data", K::PE32, [](const Loaded& l) { return certificateRow(l, 0x2400); },
     Expected{"WIN_CERTIFICATE", 0x2400, 0x0C, true}},
    {"certificate padding belongs to its entry", K::PE32, [](const Loaded& l) { return certificateRow(l, 0x240E); },
     Expected{"WIN_CERTIFICATE", 0x2400, 0x0C, true}},
    {"second certificate", K::PE32, [](const Loaded& l) { return certificateRow(l, 0x241F); },
     Expected{"WIN_CERTIFICATE", 0x2410, 0x10, true}},
    {"past the certificate table", K::PE32, [](const Loaded& l) { return certificateRow(l, 0x2420); }, std::nullopt},
    {"PKCS#7 blob: the signed-data entry's bCertificate", K::PE32,
     [](const Loaded& l) {
         // The blob starts after the 8 bytes of the entry's header, at 0x2408, and takes the
         // remaining 4 of its 0xC bytes.
         return signedDataBlob(l.buffer.view(), walkCertificateTable(l.buffer.view(), l.image->platform()));
     },
     Expected{"PKCS#7 SignedData", 0x2408, 4, true}},
};

TEST(RowStructures, EachRowNamesItsStructureAndItsPlace)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Loaded l = load(rowsImage(c.kind));
        const auto s = c.row(l);
        // Has to be an ASSERT and come first: the lines below read both values, which is undefined
        // for an empty optional.
        ASSERT_EQ(s.has_value(), c.expected.has_value());
        // Both are empty once the check above has passed, so nothing is left to compare.
        if (!s)
            continue;
        EXPECT_EQ(s->name, c.expected->name);
        EXPECT_EQ(s->offset, c.expected->offset);
        EXPECT_EQ(s->size, c.expected->size);
        EXPECT_EQ(s->inFile, c.expected->inFile);
    }
}

TEST(RowStructures, BytesOutsideTheFileAreSaidInOneLine)
{
    const Loaded l = load(rowsImage(K::PE32));
    struct Line {
        const char* name;
        RowStructure s;
        const char* text;
    };
    // The line gives an RVA for a structure looked up by RVA with no place in the file, and an
    // offset for one looked up by offset. Places are printed as eight hex digits and sizes in
    // decimal, so 0x100 becomes 256.
    const Line lines[] = {
        {"by RVA", structureAtRva(*l.image, "IMAGE_THUNK_DATA32", 0x5000, 4),
         "IMAGE_THUNK_DATA32（RVA 00005000，4 字节）不在文件中"},
        {"by offset", structureAtOffset(l.buffer.view(), "WIN_CERTIFICATE", 0x2410, 0x100),
         "WIN_CERTIFICATE（偏移 00002410，256 字节）不在文件中"},
    };
    for (const Line& c : lines) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.s.inFile);
        EXPECT_EQ(notInFileLine(c.s), c.text);
    }
}

TEST(RowStructures, RangeChecksHoldAtTheEdges)
{
    const Loaded l = load(rowsImage(K::PE32));
    // Taken from the built image, so the offset edges move with it if rowsImage changes.
    const std::uint64_t size = l.buffer.size();
    struct Edge {
        const char* name;
        RowStructure s;
        bool inFile;
    };
    // 0x2FF0 + 0x10 = 0x3000 is where the raw data ends in RVAs, so a size of 0x11 is one byte too
    // many. The last row starts at 2^64 - 2: adding 4 wraps round to 2, which a plain comparison
    // of the sum with the file size would let through.
    const Edge edges[] = {
        {"last bytes of the raw data", structureAtRva(*l.image, "x", 0x2FF0, 0x10), true},
        {"one byte past the raw data", structureAtRva(*l.image, "x", 0x2FF0, 0x11), false},
        {"in the header region", structureAtRva(*l.image, "x", 0x80, 4), true},
        {"fits the file exactly", structureAtOffset(l.buffer.view(), "x", size - 4, 4), true},
        {"one byte short", structureAtOffset(l.buffer.view(), "x", size - 3, 4), false},
        {"offset near 2^64", structureAtOffset(l.buffer.view(), "x", ~std::uint64_t{0} - 1, 4), false},
    };
    for (const Edge& e : edges) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.s.inFile, e.inFile);
    }
}

} // namespace
