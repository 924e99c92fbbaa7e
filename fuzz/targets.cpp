// Every core path that reads an image, with a sink that shows nothing.
#include "fuzz/FuzzTargets.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "compare/FileCompare.h"
#include "core/analysis/ByteDiff.h"
#include "core/analysis/ByteSearch.h"
#include "core/analysis/Entropy.h"
#include "core/analysis/Imphash.h"
#include "report/FileReport.h"
#include "core/analysis/Overlay.h"
#include "core/analysis/RegionMap.h"
#include "core/analysis/RichHeader.h"
#include "core/analysis/RichProducts.h"
#include "core/image/AddressCalc.h"
#include "core/directories/BoundImport.h"
#include "core/directories/ClrHeader.h"
#include "core/directories/CertificateDump.h"
#include "core/image/DataDirectory.h"
#include "core/image/ImageLayout.h"
#include "core/directories/DebugDirectory.h"
#include "core/directories/ExceptionDirectory.h"
#include "core/directories/DelayImportListing.h"
#include "core/directories/ExportListing.h"
#include "core/directories/IatListing.h"
#include "core/directories/ImportListing.h"
#include "core/image/LoadCheck.h"
#include "core/directories/LoadConfig.h"
#include "core/directories/RelocListing.h"
#include "core/directories/TlsDirectory.h"
#include "core/directories/ResourcePreview.h"
#include "core/directories/ResourceWalk.h"
#include "core/image/Unit_main.h"
#include "core/analysis/StringRows.h"
#include "core/analysis/StringScan.h"
#include "signature/SignatureCheck.h"
#include "core/analysis/CodeAnnotation.h"
#include "disasm/CodeWalk.h"
#include "disasm/Disassembler.h"

namespace vellumark::fuzz {

namespace {
// Copies the input, so a target works on its own bytes and leaves the fuzzer's alone. A null
// pointer with size 0 gives an empty range.
ImageBuffer bufferOf(const std::uint8_t* data, std::size_t size)
{
    ImageBuffer buffer;
    buffer.replace(std::vector<std::uint8_t>(data, data + size));
    return buffer;
}

// A listing's first lines and its last, as a user scrolling to both ends:
// every line is made by the same code, and a hostile count stays cheap.
// The same rows' structures, as "在十六进制视图中显示" asks for them.
template <class L>
void someLines(const L& listing)
{
    const std::size_t n = listing.size();
    const auto row = [&](std::size_t i) {
        (void)listing.line(i);
        // Settled at compile time: listings without rowStructure() have only their lines made.
        if constexpr (requires { listing.rowStructure(i); })
            (void)listing.rowStructure(i);
    };
    for (std::size_t i = 0; i < n && i < 64; ++i)
        row(i);
    // The tail starts at row 64 or at the last eight rows, whichever is later, so no row is made
    // twice. With 100 rows it makes 92 to 99, with 70 it makes 64 to 69, and with 10 nothing is
    // left to do.
    for (std::size_t i = n > 64 + 8 ? n - 8 : 64; i < n; ++i)
        row(i);
}

// How many modules, entries or nodes a walk picks in turn.
constexpr std::size_t kPicks = 32;

// Each walk as its window makes it: every module, entry or node picked in
// turn, bounded so that one run stays quick on a hostile count.
void importsWalk(const ImageBuffer& buffer)
{
    const ByteView mem = buffer.view();
    NullSink sink;
    const Platform p = platformOf(mem);
    (void)directoryButtonCheck(mem, p, kImportDirectory);
    const auto modules = importModuleNames(mem, p, sink);
    const LoaderImage& image = loaderOf(buffer);
    // The function list of a picked module is built whole; only the structure lookups are capped,
    // at 32 modules of 64 rows, or 2,048 in all. A row is an index within module i, so both
    // numbers go in together.
    for (std::size_t i = 0; i < modules.size() && i < kPicks; ++i) {
        const ImportFunctions f = importFunctions(mem, p, i, sink);
        for (std::size_t row = 0; row < f.lines.size() && row < 64; ++row)
            (void)importRowStructure(image, i, row);
    }
}

void exportsWalk(const ImageBuffer& buffer)
{
    const ByteView mem = buffer.view();
    NullSink sink;
    const Platform p = platformOf(mem);
    (void)directoryButtonCheck(mem, p, kExportDirectory);
    const ExportListing listing = exportListing(mem, p, sink);
    // Asks for 64 rows whatever the listing holds, so exportRowStructure() also has to cope with
    // rows past the last export.
    for (std::size_t row = 0; row < 64; ++row)
        (void)exportRowStructure(loaderOf(buffer), row);
}

void relocsWalk(const ImageBuffer& buffer)
{
    NullSink sink;
    (void)directoryButtonCheck(buffer.view(), platformOf(buffer.view()), kBaseRelocDirectory);
    const RelocListing relocs = buildRelocListing(buffer, sink);
    someLines(relocs.lines);
}

void certificateWalk(const ImageBuffer& buffer)
{
    NullSink sink;
    (void)directoryButtonCheck(buffer.view(), platformOf(buffer.view()), kSecurityDirectory);
    const CertificateDump dump = buildCertificateDump(buffer, sink);
    someLines(dump);
    const CertificateTable table = walkCertificateTable(buffer.view(), platformOf(buffer.view()));
    // Steps through at most the first 1,024 bytes of the table, which makes 43 lookups at offsets
    // 0, 24 and so on to 1,008. The offsets ignore where entries begin, so certificateEntryAt() is
    // also asked about places inside one.
    for (std::uint64_t at = table.begin; at < table.end && at < table.begin + 1024; at += 24)
        (void)certificateEntryAt(buffer.view(), table, at);
    (void)signedDataBlob(buffer.view(), table);
}

void debugWalk(const ImageBuffer& buffer)
{
    const DebugDirectory debug = readDebugDirectory(buffer);
    // Both the entry's data listing and its structure are made for the same index, for the first
    // 32 entries at most.
    for (std::size_t i = 0; i < debug.entries.size() && i < kPicks; ++i) {
        someLines(debugDataListing(buffer, debug.entries[i]));
        (void)debugEntryStructure(loaderOf(buffer), i);
    }
}

void tlsWalk(const ImageBuffer& buffer)
{
    const TlsDirectory tls = readTlsDirectory(buffer);
    someLines(tls.callbacks);
}

void boundWalk(const ImageBuffer& buffer)
{
    someLines(boundImportListing(buffer, platformOf(buffer.view())));
}

void clrWalk(const ImageBuffer& buffer)
{
    const LoaderImage& image = loaderOf(buffer);
    const ClrHeader clr = readClrHeader(image);
    // Both fields are optional, and both must be present before they are dereferenced in the call
    // below.
    if (clr.fields[kCor20MetaDataRva] && clr.fields[kCor20MetaDataSize])
        someLines(metadataRootLines(image, *clr.fields[kCor20MetaDataRva], *clr.fields[kCor20MetaDataSize]));
}

void loadConfigWalk(const ImageBuffer& buffer)
{
    const LoadConfig config = readLoadConfig(buffer);
    // The pointer is not tested, so this relies on readLoadConfig() setting tables for every
    // image, one without the directory included.
    someLines(*config.tables);
}

void exceptionWalk(const ImageBuffer& buffer)
{
    // As with the load config's tables, a result is expected for every image, since it is
    // dereferenced untested.
    const auto exceptions = readExceptionDirectory(buffer);
    someLines(*exceptions);
    const std::uint64_t n = exceptions->entryCount();
    for (std::uint64_t i = 0; i < n && i < kPicks; ++i)
        (void)exceptions->unwindInfo(i);
    // The last entry is asked for only when the loop did not reach it: with 33 entries the loop
    // covers 0 to 31 and this takes 32. The test also keeps n - 1 from wrapping when there are no
    // entries.
    if (n > kPicks)
        (void)exceptions->unwindInfo(n - 1);
}

void resourcesWalk(const ImageBuffer& buffer)
{
    // As a user selecting each entry of the tree in turn; every preview's
    // first and last lines are made.
    const ResourceTree resources = walkResources(buffer, platformOf(buffer.view()));
    // Covers only the nodes that are not data, among the first 64; the loop further down takes the
    // data nodes.
    for (std::uint32_t i = 0; i < resources.nodes.size() && i < 64; ++i)
        if (resources.nodes[i].kind != ResourceNodeKind::Data)
            (void)resourceNodeStructure(resources, loaderOf(buffer), i);
    std::size_t previews = 0;
    // The limit counts previews, not nodes, so data leaves far down a large tree are still reached
    // after any number of directory nodes.
    for (std::uint32_t i = 0; i < resources.nodes.size() && previews < kPicks; ++i) {
        if (resources.nodes[i].kind != ResourceNodeKind::Data)
            continue;
        ++previews;
        (void)resources.name(resources.nodes[i]);
        (void)resourceNodeStructure(resources, loaderOf(buffer), i);
        const ResourcePreview preview = previewResource(resources, i);
        // A preview may come without lines, or with none in it; in the second case size() - 1
        // would wrap to a huge index.
        if (preview.lines && preview.lines->size()) {
            (void)preview.lines->line(0);
            (void)preview.lines->line(preview.lines->size() - 1);
        }
    }
}

// Makes each picked module's functions, then asks for the structures of up to 64 rows by module
// and row number. The final call asks for the descriptor one past the last module, an index no
// listed module has.
void delayLoadWalk(const ImageBuffer& buffer)
{
    const auto image = sharedLoaderOf(buffer);
    const DelayImportTable delay = delayImportTable(*image);
    for (std::size_t k = 0; k < delay.modules.size() && k < kPicks; ++k) {
        // The listing is given shared handles to the bytes and the loader's view, not plain
        // references as the walks above use.
        const DelayImportFunctions functions(buffer.share(), image, delay.modules[k].fields);
        someLines(functions);
        for (std::size_t row = 0; row < functions.size() && row < 64; ++row)
            (void)delayRowStructure(*image, k, row);
    }
    (void)delayDescriptorAt(*image, delay.modules.size());
}

void iatWalk(const ImageBuffer& buffer)
{
    someLines(IatListing(buffer.share(), sharedLoaderOf(buffer)));
}

void sectionsWalk(const ImageBuffer& buffer)
{
    const ByteView mem = buffer.view();
    NullSink sink;
    const auto table = GetSECTIONHeader(mem, sink);
    const auto count = fieldOf(GetFILEHeader(mem), &IMAGE_FILE_HEADER::NumberOfSections);
    // Table and count are read separately, and either may be missing in a cut-off header.
    if (table && count) {
        forEachSection(mem, *table, *count, [&](const IMAGE_SECTION_HEADER& sec) {
            (void)sectionNameBytes(sec);
            return false;
        });
    }
    // The loader's view of the same table, as the tools beyond the header
    // views translate with it.
    const LoaderImage& image = loaderOf(buffer);
    // Each section is asked about at its start and at its last byte: address 0x1000 with size
    // 0x200 gives 0x11FF. The sum is 32-bit, so an address and size of zero ask about 0xFFFFFFFF.
    for (const IMAGE_SECTION_HEADER& sec : image.sections()) {
        (void)image.offsetOf(sec.VirtualAddress);
        (void)image.rvaOfOffset(sec.PointerToRawData);
        (void)image.sectionNameOf(sec.VirtualAddress + sec.Misc.VirtualSize - 1);
        (void)image.viewAt(sec.VirtualAddress);
    }
    for (std::uint32_t probe : {0u, 0x1000u, 0x400u, 0xFFFFFFFFu})
        (void)image.offsetOf(probe);
}

// Gives a walk the signature that Target::run needs. The walk is a template argument, not a
// parameter, so each one yields its own plain function whose address fits the table below.
template <void (*Walk)(const ImageBuffer&)>
int over(const std::uint8_t* data, std::size_t size)
{
    const ImageBuffer buffer = bufferOf(data, size);
    Walk(buffer);
    return 0;
}

int load(const std::uint8_t* data, std::size_t size)
{
    const ImageBuffer buffer = bufferOf(data, size);
    NullSink sink;
    // The summary is made only for an image that passed the DOS check, so inputs without that
    // header end here.
    if (checkDosHeader(buffer.view()) == DosCheck::MZ)
        (void)summarise(buffer.view(), sink);
    return 0;
}

// Both the 32-bit and the 64-bit accessors run on every input, whichever kind it claims to be, so
// a header is also read with the layout that does not match it. All results are dropped.
int headers(const std::uint8_t* data, std::size_t size)
{
    const ImageBuffer buffer = bufferOf(data, size);
    const ByteView mem = buffer.view();
    NullSink sink;
    (void)fieldOf(GetDOSHeader(mem), &IMAGE_DOS_HEADER::e_lfanew);
    (void)fieldOf(GetNTHeader(mem), &IMAGE_NT_HEADERS32::Signature);
    (void)fieldOf(GetNTHeader64(mem), &IMAGE_NT_HEADERS64::Signature);
    (void)fieldOf(GetOPTIONALHeader(mem), &IMAGE_OPTIONAL_HEADER32::NumberOfRvaAndSizes);
    (void)fieldOf(GetOPTIONALHeader64(mem), &IMAGE_OPTIONAL_HEADER64::SizeOfHeapCommit);
    // In the PE format these are the export, import and certificate entries and the last of the
    // 16, which shows whether the end of the array is bounded.
    for (int entry : {0, 1, 4, 15}) {
        (void)dataDirectoryOf(GetOPTIONALHeader(mem), entry);
        (void)dataDirectoryOf(GetOPTIONALHeader64(mem), entry);
    }
    (void)GetOS(mem, sink);
    (void)GetFileType(mem, sink);
    (void)GetEXPORTHeader(mem, sink);
    (void)GetIMPORTHeader(mem, sink);
    if (auto table = GetSECTIONHeader(mem, sink)) {
        if (auto count = fieldOf(GetFILEHeader(mem), &IMAGE_FILE_HEADER::NumberOfSections)) {
            // Translates both ends of every section. The end is a 32-bit sum taken from the file,
            // so it may wrap to a low RVA.
            forEachSection(mem, *table, *count, [&](const IMAGE_SECTION_HEADER& sec) {
                (void)sectionNameBytes(sec);
                (void)RVAToFOffset(mem, sink, sec.VirtualAddress);
                (void)RVAToFOffset(mem, sink, sec.VirtualAddress + sec.Misc.VirtualSize);
                return false;
            });
        }
    }
    // These are asked even when there is no section table, which the block above skips.
    for (std::uint32_t probe : {0u, 0x1000u, 0x400u, 0xFFFFFFFFu})
        (void)RVAToFOffset(mem, sink, probe);
    return 0;
}

int calculator(const std::uint8_t* data, std::size_t size)
{
    // Exactly 16 bytes pass and leave an empty image, so the conversions also meet a file with
    // nothing in it.
    if (size < 16)
        return 0;
    std::uint64_t va;
    std::uint32_t rva, offset;
    // Copied out byte by byte because the input has no alignment to rely on. Bytes 0 to 7 are the
    // VA, 8 to 11 the RVA and 12 to 15 the file offset.
    std::memcpy(&va, data, 8);
    std::memcpy(&rva, data + 8, 4);
    std::memcpy(&offset, data + 12, 4);
    const ImageBuffer buffer = bufferOf(data + 16, size - 16);
    const ByteView mem = buffer.view();
    (void)calcFromVa(mem, va);
    (void)calcFromRva(mem, rva);
    (void)calcFromOffset(mem, offset);
    return 0;
}

int signature(const std::uint8_t* data, std::size_t size)
{
    const ImageBuffer buffer = bufferOf(data, size);
    // The whole input goes in without a check for a DOS header, so checkSignatures() also meets
    // files that are no image at all.
    const SignatureReport report = checkSignatures(buffer.view());
    const TextLines lines = signatureLines(report);
    for (std::size_t i = 0; i < lines.size(); ++i)
        (void)lines.view(i);
    return 0;
}

int rich(const std::uint8_t* data, std::size_t size)
{
    const ImageBuffer buffer = bufferOf(data, size);
    const RichHeader h = readRichHeader(buffer.view());
    // Product ids and build numbers come straight from the input, so the name lookups meet values
    // that no table lists.
    for (const RichEntry& e : h.entries) {
        (void)richProductName(e.productId);
        (void)richToolchainOfBuild(e.build);
    }
    return 0;
}

int imphash(const std::uint8_t* data, std::size_t size)
{
    const ImageBuffer buffer = bufferOf(data, size);
    const ByteView mem = buffer.view();
    // Builds the loader's view straight from the bytes and the platform, where the walks above get
    // theirs from the buffer.
    const LoaderImage image(mem, platformOf(mem));
    (void)imphashText(image);
    (void)overlayFacts(image);
    (void)sectionEntropies(mem, image.platform());
    (void)entropySeries(mem, 64);
    return 0;
}

// Names every region, then visits the runs from offset 0 by jumping to each run's end. That loop
// finishes only if runEnd() returns more than it was given, so a run that does not advance shows
// up as a hang. The last lookup is at size itself, one past the final byte.
int regionmap(const std::uint8_t* data, std::size_t size)
{
    const ImageBuffer buffer = bufferOf(data, size);
    const auto layout = buffer.layout();
    const RegionMap map(*layout);
    for (const Region& r : map.regions())
        (void)regionName(*layout, r);
    // Every run once, as a hex view scrolled through the whole file.
    for (std::uint64_t at = 0; at < size; at = map.runEnd(at))
        (void)map.regionAt(at);
    (void)map.regionAt(size);
    return 0;
}

int search(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // Bits 0 and 1 pick the kind, bit 2 the case flag, and the upper five bits times 7 the chunk
    // size, from 0 to 217. A control byte of 0x15 gives Ascii, the flag set and chunks of 14; a
    // kind of 3 wraps round to Hex.
    const std::uint8_t control = data[0];
    // Clipped to what is there: with 10 bytes of input and a length byte of 200, the pattern takes
    // 8 and the searched part is empty.
    const std::size_t textLength = data[1] < size - 2 ? data[1] : size - 2;
    const std::string text(reinterpret_cast<const char*>(data + 2), textLength);
    const PatternKind kinds[] = {PatternKind::Hex, PatternKind::Ascii, PatternKind::Utf16};
    const auto pattern = parsePattern(kinds[(control & 3) % 3], text, (control & 4) != 0, nullptr);
    if (!pattern)
        return 0;
    const ByteView mem(data + 2 + textLength, size - 2 - textLength);
    // Small chunks put many matches across a chunk boundary.
    const ByteSearcher searcher(*pattern, (std::uint64_t{control} >> 3) * 7);
    (void)searcher.count(mem);
    int found = 0;
    // Going on from one byte after each match, not from its end, also finds matches that overlap.
    // The cap of 64 keeps an input of one repeated byte quick.
    for (auto at = searcher.next(mem, 0); at && found < 64; at = searcher.next(mem, *at + 1))
        ++found;
    found = 0;
    // Backwards, the match just found becomes the new bound, so previous() has to return something
    // before it to make progress; the cap ends the loop in either case.
    for (auto at = searcher.previous(mem, mem.size()); at && found < 64; at = searcher.previous(mem, *at))
        ++found;
    return 0;
}

int disasm(const std::uint8_t* data, std::size_t size)
{
    // At least one byte is allocated, so the layout gets a real pointer even for an empty input.
    std::shared_ptr<std::uint8_t[]> owner(new std::uint8_t[size == 0 ? 1 : size]);
    // memcpy may not be given a null pointer even for zero bytes, and an empty input may come with
    // one.
    if (size != 0)
        std::memcpy(owner.get(), data, size);
    const auto layout = std::make_shared<const ImageLayout>(owner, size);
    const CodeAnnotator annotator(layout);
    (void)annotator.nameAt(0);
    // An image for a machine with no decoder ends here, after the name lookup above has run on it.
    if (!annotator.arch())
        return 0;
    Disassembler d(*annotator.arch());
    CodeColumns columns;
    // Either place may be missing, or lie in no code region, and is then skipped. When both are
    // the same address, the work is simply done twice.
    for (const auto rva : {annotator.entryPoint(), firstCodeSection(annotator.image())}) {
        const auto region = rva ? codeRegionAt(annotator.image(), *rva) : std::nullopt;
        if (!region)
            continue;
        const auto bytes = region->bytes.span(0, region->bytes.size()).value_or(std::span<const std::uint8_t>());
        const std::uint64_t va = annotator.imageBase() + region->rva;
        // Turns the RVA into an offset within the region, which is what the walk functions take:
        // 0x1500 in a region at 0x1000 becomes 0x500.
        const std::uint32_t at = *rva - region->rva;
        for (const std::uint32_t start : startsFrom(d, bytes, va, at, 32)) {
            Instruction insn;
            // An x86 instruction has at most 15 bytes, so a limit of 16 cuts none short. On ARM64
            // decodeRow() first decodes the four bytes before start, so a row gets its ADRP's page
            // although the startsFrom() pass has already moved the decoder on.
            if (decodeRow(d, bytes, va, start, start + 16, insn))
                makeColumns(insn, annotator, annotator.image().pointerDigits(), columns);
        }
        (void)startsBefore(d, bytes, va, at, annotator.codeStarts(), 32);
    }
    return 0;
}

int report(const std::uint8_t* data, std::size_t size)
{
    const ImageBuffer buffer = bufferOf(data, size);
    ReportOptions full;
    full.full = true;
    // One format a run, picked by the size: every fact is gathered for each.
    const ReportFormat formats[] = {ReportFormat::Json, ReportFormat::JsonLines, ReportFormat::Text};
    // Using the size leaves every input byte to the image: 6 bytes give Json, 7 JsonLines and 8
    // Text.
    const auto out = makeReportOut(formats[size % 3]);
    (void)writeFileReport(*out, buffer, "input", full);
    (void)out->text();
    return 0;
}

int strings(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // One byte steers everything, and its bits are used more than once. For 0x5A the low three
    // bits give a minimum length of 4, bit 3 sets anyBmp, the upper four give parts of 481 bytes,
    // bit 4 makes the match case-sensitive, and the upper three allow a needle of 3 bytes.
    const std::uint8_t pick = data[0];
    const ImageBuffer buffer = bufferOf(data + 1, size - 1);
    const ByteView mem = buffer.view();
    StringScanOptions options;
    options.minLength = 2u + (pick & 7u);
    options.anyBmp = (pick & 8u) != 0;
    // A whole scan, and the same in small parts, which must agree; then
    // two overlapping ranges that reach past the end, and the sections' raw
    // data. Every text is made.
    const StringScanResult whole = scanStrings(mem, options);
    for (const FoundString& s : whole.strings)
        (void)stringText(mem, s);
    // Parts of 1 to 1,441 bytes: many part boundaries fall inside runs.
    const std::uint64_t budget = 1u + (pick >> 4) * 96u;
    StringScanner inParts(mem, options);
    std::vector<FoundString> parts;
    // scanSome() adds to parts and returns false once the scan is done, so all the work is in the
    // condition.
    while (inParts.scanSome(parts, budget))
        ;
    // Compares the order as well as the strings. abort() is what makes a wrong result, not only a
    // crash, count as a finding.
    if (parts != whole.strings)
        std::abort();
    const std::uint64_t cut = mem.size() / 3;
    const StringScanResult ranged = scanStrings(mem, options, {{cut, mem.size()}, {pick, cut + 1}});
    for (const FoundString& s : ranged.strings)
        (void)stringText(mem, s, 16);
    (void)scanStrings(mem, options, sectionRawRanges(mem));

    // The filter's matcher, with a needle cut from one string's text, must
    // agree string by string with a plain search of the decoded text.
    if (whole.strings.empty())
        return 0;
    // The remainder needs at least one string, which the test above ensures.
    const std::string from = stringText(mem, whole.strings[pick % whole.strings.size()]);
    // The start is clipped because substr() throws when it lies past the end; the length is
    // clipped by substr() itself. A two-byte text with a start of 2 gives an empty needle.
    const std::string needle = from.substr(std::min<std::size_t>(pick % 3, from.size()), 1u + (pick >> 5));
    // ASCII needles only: they are the same characters in both kinds of run.
    if (std::any_of(needle.begin(), needle.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return 0;
    const bool caseSensitive = (pick & 16u) != 0;
    // Widening char by char is right only because every byte of the needle is below 0x80 here.
    const StringMatcher matcher(std::u16string(needle.begin(), needle.end()), caseSensitive);
    std::vector<std::uint32_t> selected;
    matcher.select(mem, whole.strings.data(), whole.strings.size(), 0, selected);
    // Walks the selection alongside the strings, which needs its indexes in ascending order: with
    // 5 before 2, string 2 would be read as not selected.
    std::size_t next = 0;
    for (std::uint32_t i = 0; i < whole.strings.size(); ++i) {
        const bool matches = matcher.matches(mem, whole.strings[i]);
        const bool inSelection = next < selected.size() && selected[next] == i;
        next += inSelection ? 1 : 0;
        const bool plain = stringText(mem, whole.strings[i]).find(needle) != std::string::npos;
        // The matcher's two ways of answering must agree in both modes. The plain search respects
        // case, so it can judge them only when the matcher does too.
        if (matches != inSelection || (caseSensitive && matches != plain))
            std::abort();
    }
    return 0;
}

// Two images cut from one input at the place its first two bytes name:
// a whole seed against a piece of one, or two pieces, compared by
// structure and by byte, with the export of the differences.
int compare(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t rest = size - 2;
    // The first byte is the low half. Taking the remainder by rest + 1 allows every cut from 0 to
    // rest, so either image may be empty, and avoids dividing by zero when rest is 0. Bytes 34 12
    // are 4,660, which with 1,000 bytes left cuts at 656, leaving 344 for the second image.
    const std::size_t cut = (static_cast<std::size_t>(data[0]) | static_cast<std::size_t>(data[1]) << 8) % (rest + 1);
    const ImageBuffer a = bufferOf(data + 2, cut);
    const ImageBuffer b = bufferOf(data + 2 + cut, rest - cut);
    (void)comparableProblem(a.view());
    const FileComparison c = compareFiles(a, b);
    (void)comparisonText(c, "a", "b", (data[0] & 1) != 0);
    for (const SectionMatch& m : c.sections) {
        const auto& sa = a.layout()->sections();
        const auto& sb = b.layout()->sections();
        // Both indexes are tested before use; a match whose index lies outside either table is not
        // compared byte by byte.
        if (m.a < sa.size() && m.b < sb.size())
            (void)diffBytes(sectionRawData(a.view(), sa[m.a].PointerToRawData, sa[m.a].SizeOfRawData),
                            sectionRawData(b.view(), sb[m.b].PointerToRawData, sb[m.b].SizeOfRawData));
    }
    const ByteDiff d = diffBytes(a.view(), b.view());
    // Looks at no more than 16 differences. Each step restarts one byte after the last, so
    // neighbouring differing bytes are separate steps that can land in the same run.
    for (std::uint64_t at = 0, n = 0; n < 16; ++n) {
        const auto next = nextDifference(a.view(), b.view(), at);
        if (!next)
            break;
        (void)runAtOrAfter(d.runs, *next);
        at = *next + 1;
    }
    return 0;
}

// Every walk of the windows together, as a user opening them all in turn.
int directories(const std::uint8_t* data, std::size_t size)
{
    const ImageBuffer buffer = bufferOf(data, size);
    NullSink sink;
    (void)evaluateTagTwice(buffer.view(), sink);
    // The walks share one buffer and run in this order. A new walk has to be added here as well as
    // to kTargets; sectionsWalk is reached only through its own target.
    for (const auto walk : {importsWalk, exportsWalk, relocsWalk, certificateWalk, debugWalk, tlsWalk, boundWalk,
                            clrWalk, loadConfigWalk, exceptionWalk, resourcesWalk, delayLoadWalk, iatWalk})
        walk(buffer);
    return 0;
}

// The names are matched as text against VELLUMARK_FUZZ_TARGET and against the corpus folder names,
// so renaming an entry means renaming its folder too, or the replay passes over it.
constexpr Target kTargets[] = {
    {"load", load},
    {"headers", headers},
    {"directories", directories},
    {"calculator", calculator},
    {"signature", signature},
    {"imports", over<importsWalk>},
    {"exports", over<exportsWalk>},
    {"relocs", over<relocsWalk>},
    {"certificate", over<certificateWalk>},
    {"debug", over<debugWalk>},
    {"tls", over<tlsWalk>},
    {"bound", over<boundWalk>},
    {"clr", over<clrWalk>},
    {"loadconfig", over<loadConfigWalk>},
    {"exception", over<exceptionWalk>},
    {"resources", over<resourcesWalk>},
    {"delayload", over<delayLoadWalk>},
    {"iat", over<iatWalk>},
    {"sections", over<sectionsWalk>},
    {"rich", rich},
    {"imphash", imphash},
    {"regionmap", regionmap},
    {"search", search},
    {"disasm", disasm},
    {"strings", strings},
    {"report", report},
    {"compare", compare},
};
} // namespace

std::span<const Target> targets()
{
    // The span points into the constant table, so it stays valid for the whole run.
    return kTargets;
}

const Target* targetNamed(std::string_view name)
{
    // The first match wins, so names have to be unique. The pointer returned is into the constant
    // table and needs no freeing.
    for (const Target& t : kTargets)
        if (name == t.name)
            return &t;
    return nullptr;
}

} // namespace vellumark::fuzz
