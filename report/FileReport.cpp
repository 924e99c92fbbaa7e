/*
 * Turns one PE image held in memory into a structured report, written piece by piece to a
 * ReportOut as keys, values, objects and arrays. A Builder serves one report: run repeats the load
 * checks, then goes through the parts in a fixed order, each part reading the image through a
 * parser and writing what it found. Parts do not stop on damage; they add a remark to one shared
 * list of problems, which is written last because any part before it may still add to it. A file
 * that fails the checks still gets the headers that can be read, its digests and its entropy. The
 * image layout has to be fetched before the parts run, as they lean on it.
 */
#include "report/FileReport.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "core/analysis/Entropy.h"
#include "core/analysis/Imphash.h"
#include "core/analysis/Overlay.h"
#include "core/analysis/RichHeader.h"
#include "core/analysis/RichProducts.h"
#include "core/directories/BoundImport.h"
#include "core/directories/ClrHeader.h"
#include "core/directories/DebugDirectory.h"
#include "core/directories/DelayImportListing.h"
#include "core/directories/ExceptionDirectory.h"
#include "core/directories/ExportTable.h"
#include "core/directories/ImportTable.h"
#include "core/directories/LoadConfig.h"
#include "core/directories/RelocListing.h"
#include "core/directories/ResourcePreview.h"
#include "core/directories/ResourceWalk.h"
#include "core/directories/ThunkData.h"
#include "core/directories/TlsDirectory.h"
#include "core/image/DataDirectory.h"
#include "core/image/ImageLayout.h"
#include "core/image/LoadCheck.h"
#include "core/image/Unit_main.h"
#include "core/text/HexFormat.h"
#include "digests/FileDigests.h"
#include "digests/ImageDigests.h"
#include "report/PeNames.h"
#include "signature/SignatureCheck.h"

namespace vellumark {

namespace {

// A header field: its name, where it lies in the structure and its width in bytes.
struct Row {
    const char* name;
    std::uint32_t offset;
    // One of 1, 2, 4 or 8. fieldAt reads any other width as 8 bytes.
    int width;
};

// Two gaps are left on purpose: bytes 28 to 35 and 40 to 59 hold the word arrays e_res and e_res2,
// which dosHeader writes as arrays after these rows.
constexpr Row kDosRows[] = {
    {"e_magic", 0, 2},     {"e_cblp", 2, 2},      {"e_cp", 4, 2},      {"e_crlc", 6, 2},    {"e_cparhdr", 8, 2},
    {"e_minalloc", 10, 2}, {"e_maxalloc", 12, 2}, {"e_ss", 14, 2},     {"e_sp", 16, 2},     {"e_csum", 18, 2},
    {"e_ip", 20, 2},       {"e_cs", 22, 2},       {"e_lfarlc", 24, 2}, {"e_ovno", 26, 2},   {"e_oemid", 36, 2},
    {"e_oeminfo", 38, 2},  {"e_lfanew", 60, 4},
};

// Offsets count from the start of the file header itself, not from the PE signature before it. The
// last row ends at 18 + 2 = 20, the size of the structure.
constexpr Row kFileRows[] = {
    {"Machine", 0, 2},         {"NumberOfSections", 2, 2},      {"TimeDateStamp", 4, 4},
    {"PointerToSymbolTable", 8, 4}, {"NumberOfSymbols", 12, 4}, {"SizeOfOptionalHeader", 16, 2},
    {"Characteristics", 18, 2},
};

// The PE32 layout. BaseOfData takes bytes 24 to 27, so ImageBase is 4 bytes at 28, and the stack
// and heap sizes are 4 bytes each. The last row ends at 96, where the data directories begin.
constexpr Row kOptional32Rows[] = {
    {"Magic", 0, 2}, {"MajorLinkerVersion", 2, 1}, {"MinorLinkerVersion", 3, 1}, {"SizeOfCode", 4, 4},
    {"SizeOfInitializedData", 8, 4}, {"SizeOfUninitializedData", 12, 4}, {"AddressOfEntryPoint", 16, 4},
    {"BaseOfCode", 20, 4}, {"BaseOfData", 24, 4}, {"ImageBase", 28, 4}, {"SectionAlignment", 32, 4},
    {"FileAlignment", 36, 4}, {"MajorOperatingSystemVersion", 40, 2}, {"MinorOperatingSystemVersion", 42, 2},
    {"MajorImageVersion", 44, 2}, {"MinorImageVersion", 46, 2}, {"MajorSubsystemVersion", 48, 2},
    {"MinorSubsystemVersion", 50, 2}, {"Win32VersionValue", 52, 4}, {"SizeOfImage", 56, 4},
    {"SizeOfHeaders", 60, 4}, {"CheckSum", 64, 4}, {"Subsystem", 68, 2}, {"DllCharacteristics", 70, 2},
    {"SizeOfStackReserve", 72, 4}, {"SizeOfStackCommit", 76, 4}, {"SizeOfHeapReserve", 80, 4},
    {"SizeOfHeapCommit", 84, 4}, {"LoaderFlags", 88, 4}, {"NumberOfRvaAndSizes", 92, 4},
};

// The PE32+ layout has no BaseOfData: ImageBase takes 8 bytes at 24 instead. From SectionAlignment
// at 32 to DllCharacteristics at 70 both tables agree. The four stack and heap sizes then take 8
// bytes each, which moves LoaderFlags from 88 to 104.
constexpr Row kOptional64Rows[] = {
    {"Magic", 0, 2}, {"MajorLinkerVersion", 2, 1}, {"MinorLinkerVersion", 3, 1}, {"SizeOfCode", 4, 4},
    {"SizeOfInitializedData", 8, 4}, {"SizeOfUninitializedData", 12, 4}, {"AddressOfEntryPoint", 16, 4},
    {"BaseOfCode", 20, 4}, {"ImageBase", 24, 8}, {"SectionAlignment", 32, 4}, {"FileAlignment", 36, 4},
    {"MajorOperatingSystemVersion", 40, 2}, {"MinorOperatingSystemVersion", 42, 2}, {"MajorImageVersion", 44, 2},
    {"MinorImageVersion", 46, 2}, {"MajorSubsystemVersion", 48, 2}, {"MinorSubsystemVersion", 50, 2},
    {"Win32VersionValue", 52, 4}, {"SizeOfImage", 56, 4}, {"SizeOfHeaders", 60, 4}, {"CheckSum", 64, 4},
    {"Subsystem", 68, 2}, {"DllCharacteristics", 70, 2}, {"SizeOfStackReserve", 72, 8},
    {"SizeOfStackCommit", 80, 8}, {"SizeOfHeapReserve", 88, 8}, {"SizeOfHeapCommit", 96, 8},
    {"LoaderFlags", 104, 4}, {"NumberOfRvaAndSizes", 108, 4},
};

// The digits a field of `width` bytes shows with: 2, 4, 8, and at least 8 for 64 bits.
int digitsOf(int width) { return width == 8 ? 8 : 2 * width; }

// Reads one field with the integer type that has exactly its width, then widens it to 64 bits so
// that one caller can handle every row. The result stays empty when the header's bytes do not
// reach the field, which is how rows notices a cut header.
template <class T>
std::optional<std::uint64_t> fieldAt(const Partial<T>& header, std::uint32_t offset, int width)
{
    switch (width) {
    case 1:
        return header.template at<std::uint8_t>(offset);
    case 2:
        return header.template at<std::uint16_t>(offset);
    case 4:
        return header.template at<std::uint32_t>(offset);
    default:
        return header.template at<std::uint64_t>(offset);
    }
}

// The state of a single report. The problem list, the notes already given and the stop mark all
// build up during a run and are never reset, so a second report needs a new object. The sink and
// the buffer are held by reference and must outlive it.
class Builder {
public:
    Builder(ReportOut& out, const ImageBuffer& buffer, const ReportOptions& options)
        : o(out), m_buffer(buffer), m_mem(buffer.view()), m_options(options)
    {
    }

    bool run(const std::string& path);
    void unreadable(const std::string& path, const std::string& why);

private:
    // Once told to stop, stopped: the keepGoing is not asked again.
    bool going() const
    {
        // The order of the tests matters: a stopped report does not call keepGoing again, and an
        // empty keepGoing is never called. Without the stored mark, a callback that said no once
        // and yes later would let a half-stopped report go on.
        if (!m_stopped && m_options.keepGoing && !m_options.keepGoing())
            m_stopped = true;
        return !m_stopped;
    }
    // For the whole-file passes: they stop when the report is stopped.
    DigestProgress progress() const
    {
        // With no keepGoing from the caller there is nothing to ask, so the passes get an empty
        // function.
        if (!m_options.keepGoing)
            return {};
        // The byte counts are ignored; only the answer matters. It goes through going, so a stop
        // during a long digest is remembered and run sees it before the next part. The lambda
        // holds this and must not outlive the Builder.
        return [this](std::uint64_t, std::uint64_t) { return going(); };
    }

    // ---- writing ----
    void key(std::string_view k) { o.key(k); }
    void num(std::string_view k, std::uint64_t v)
    {
        o.key(k);
        o.number(v);
    }
    // The value as a number, and as the views show it in hex under "<key>_hex".
    void hex(std::string_view k, std::uint64_t v, int digits)
    {
        // Two keys per value. For example, hex("Machine", 0x14C, 4) writes the number 332 under
        // Machine and the hex text under Machine_hex, so a program can compute with one and a
        // person can read the other.
        o.key(k);
        o.number(v);
        // One scratch text for every hex value: a report holds thousands.
        m_scratch.assign(k);
        m_scratch += "_hex";
        o.key(m_scratch);
        // The same text serves first as the key and then as the value, so the sink must be done
        // with the key when o.key returns.
        m_scratch.clear();
        appendHex(m_scratch, v, digits);
        o.string(m_scratch);
    }
    void str(std::string_view k, std::string_view utf8)
    {
        o.key(k);
        o.string(utf8);
    }
    void flag(std::string_view k, bool v)
    {
        o.key(k);
        o.boolean(v);
    }
    void names(std::string_view k, const std::vector<std::string>& list)
    {
        o.key(k);
        o.beginArray();
        for (const std::string& n : list)
            o.string(n);
        o.endArray();
    }
    // Text from the file, as UTF-8; a replaced byte is noted once per part.
    void fileText(std::string_view k, std::string_view bytes, const char* part)
    {
        o.key(k);
        fileTextValue(bytes, part);
    }
    // The value alone, for elements of an array, where no key may be written. fileText is this
    // with a key in front.
    void fileTextValue(std::string_view bytes, const char* part)
    {
        bool replaced = false;
        o.string(utf8Text(bytes, replaced));
        if (replaced)
            noteReplaced(part, "UTF-8");
    }
    // For names and strings the file stores as UTF-16, such as resource names and version values.
    // Their bad units are noted apart from bad UTF-8 in the same part.
    void fileText16(std::string_view k, std::u16string_view units, const char* part)
    {
        bool replaced = false;
        const std::string text = utf8Text(units, replaced);
        o.key(k);
        o.string(text);
        if (replaced)
            noteReplaced(part, "UTF-16");
    }
    void noteReplaced(const char* part, const char* encoding)
    {
        // The insert succeeds only the first time a part and encoding meet, so a table with
        // thousands of bad names adds one problem. "resources" can still get two notes, one under
        // resourcesUTF-8 and one under resourcesUTF-16.
        if (m_replacedNoted.insert(std::string(part) + encoding).second)
            problem(part, std::string("text that is not valid ") + encoding + " has its bad units replaced by U+FFFD");
    }
    // Only stores the remark and writes nothing, so a part may call it while its own objects and
    // arrays are still open.
    void problem(std::string part, std::string text) { m_problems.emplace_back(std::move(part), std::move(text)); }
    void problems(const char* part, const std::vector<std::string>& list)
    {
        for (const std::string& p : list)
            problem(part, p);
    }
    // Has to come after the last part: a problem added later would not appear in the report.
    void writeProblems()
    {
        o.key("problems");
        o.beginArray();
        for (const auto& [part, text] : m_problems) {
            o.beginObject();
            str("part", part);
            o.key("text");
            // Required by the call and then dropped. Noting the replacement here, as fileTextValue
            // does, could add to m_problems while this loop walks it and leave the loop's
            // references dangling.
            bool replaced = false;
            o.string(utf8Text(text, replaced));
            o.endObject();
        }
        o.endArray();
    }
    // Tests each row by itself and adds a single problem for the whole table, however many fields
    // are missing. A PE32+ optional header cut after 72 bytes still shows everything up to
    // DllCharacteristics (70 + 2 = 72), and SizeOfStackReserve and the rows after it are left out.
    template <class T, std::size_t N>
    void rows(const Partial<T>& header, const Row (&table)[N], const char* part)
    {
        bool cut = false;
        for (const Row& r : table) {
            if (const auto v = fieldAt(header, r.offset, r.width))
                hex(r.name, *v, digitsOf(r.width));
            else
                cut = true;
        }
        if (cut)
            problem(part, "the header is cut by the end of the file: the fields past it are left out");
    }
    // True when the directory's address is in the file and not zero. Size is not looked at, so a
    // part that depends on it must test it itself, as relocations does. Once this is true, the
    // address can be dereferenced without another test.
    bool named(int index) const
    {
        const auto e = m_layout->directory(index);
        return e.VirtualAddress && *e.VirtualAddress != 0;
    }

    // ---- parts ----
    void summary();
    // The parts take no arguments and return nothing so that run can keep them in a list of member
    // pointers. What they find goes to the sink or to the problem list.
    void dosHeader();
    void fileHeader();
    void optionalHeader();
    void dataDirectories();
    void sections();
    void imports();
    void exports();
    void relocations();
    void resources();
    void debug();
    void tls();
    void loadConfig();
    void exceptions();
    void delayImports();
    void boundImports();
    void clr();
    void signature();
    void hashes();
    void richHeader();
    void overlay();
    void entropy();
    void thunkFunction(const LoaderImage& image, std::uint64_t value, bool plus, bool vas, const char* part);

    ReportOut& o;
    const ImageBuffer& m_buffer;
    // A view into the bytes of m_buffer, not a copy, so it is valid only as long as the buffer is.
    ByteView m_mem;
    ReportOptions m_options;
    // Mutable because going is const and is also reached from the const progress function.
    mutable bool m_stopped = false;
    // Null until run fetches it, and it stays null for an unreadable file.
    std::shared_ptr<const ImageLayout> m_layout;
    // Part and text, in the order they were found, which is also the order they are written in.
    std::vector<std::pair<std::string, std::string>> m_problems;
    std::set<std::string> m_replacedNoted;
    std::string m_scratch;
};

// Starts and ends like a normal report, with the same schema_version, path, status and problems
// keys, so a reader can treat both alike. There is no size and no other part, because no bytes
// were read.
void Builder::unreadable(const std::string& path, const std::string& why)
{
    o.beginObject();
    str("schema_version", kReportSchemaVersion);
    fileText("path", path, "path");
    str("status", "failed");
    problem("file", why);
    writeProblems();
    o.endObject();
}

// Returns true when the load checks pass and the report is complete. False has two meanings: the
// checks failed, and the report is still whole, or keepGoing stopped it, and then the outer object
// is left open and the problems are not written.
bool Builder::run(const std::string& path)
{
    o.beginObject();
    str("schema_version", kReportSchemaVersion);
    fileText("path", path, "path");
    num("size", m_mem.size());

    // The load's checks, in the main window's order.
    std::string failure;
    if (checkDosHeader(m_mem) != DosCheck::MZ) {
        failure = m_mem.size() < 2 ? "the file is too short for a DOS header" : "the file does not start with \"MZ\"";
    } else {
        // Each test needs the one before it: the offset to read the signature, the signature
        // before the Magic means anything. The first that fails gives the reason. The bytes 'P',
        // 'E', 0, 0 read as a little-endian number are 0x00004550.
        const auto nt = ntHeadersOffset(m_mem);
        if (!nt)
            failure = "e_lfanew is negative or its bytes are not in the file";
        else if (const auto sig = m_mem.u32(*nt); !sig)
            failure = "e_lfanew points past the end of the file";
        else if (*sig != 0x00004550)
            failure = "no \"PE\\0\\0\" signature at e_lfanew";
        else if (platformOf(m_mem) == Platform::Unknown)
            failure = "the optional header's Magic is neither 0x10B (PE32) nor 0x20B (PE32+)";
    }
    // Settled by the load checks alone. Problems the parts find later do not change it, so a
    // report can have the status "ok" and a long list of problems.
    const bool passed = failure.empty();
    str("status", passed ? "ok" : "failed");
    if (!passed)
        problem("file", failure);

    // Fetched for failed files too: the test for the file header just below and the digests both
    // look at it.
    m_layout = m_buffer.layout();
    if (passed)
        summary();
    // A damaged file shows as many headers as can be relied on. With "MZ" but no PE signature it
    // gets the DOS header only; with the signature but an unknown Magic it gets the file header as
    // well.
    if (checkDosHeader(m_mem) == DosCheck::MZ) {
        dosHeader();
        if (m_layout->ntHeadersOffset() && m_mem.u32(*m_layout->ntHeadersOffset()) == 0x00004550u)
            fileHeader();
    }
    if (passed) {
        // The order of this list is the order of the keys in the report. The parts run only when
        // the checks passed, so the platform is known to each of them.
        for (const auto part : {&Builder::optionalHeader, &Builder::dataDirectories, &Builder::sections,
                                &Builder::imports, &Builder::exports, &Builder::relocations, &Builder::resources,
                                &Builder::debug, &Builder::tls, &Builder::loadConfig, &Builder::exceptions,
                                &Builder::delayImports, &Builder::boundImports, &Builder::clr, &Builder::signature,
                                &Builder::richHeader, &Builder::overlay}) {
            // Asked before each part, so a stop takes effect between parts even when the part just
            // done never looked at keepGoing.
            if (!going())
                return false;
            (this->*part)();
        }
    }
    // Digests and entropy hold for any bytes.
    for (const auto part : {&Builder::hashes, &Builder::entropy}) {
        if (!going())
            return false;
        (this->*part)();
    }
    // After every part that can add to the list, and before the outer object is closed.
    writeProblems();
    o.endObject();
    return passed;
}

void Builder::summary()
{
    const Platform platform = m_layout->platform();
    key("summary");
    o.beginObject();
    // Anything that is not X64 must be X86 here: run calls this only after an unknown platform has
    // been turned away.
    str("platform", platform == Platform::X64 ? "X64" : "X86");
    if (const auto kind = fileKindOf(m_mem, platform)) {
        // Indexed by the numeric value of the file kind, so the order of the names must follow
        // that enumeration.
        static const char* const kKinds[] = {"dll", "windows_gui", "dos", "unknown"};
        str("kind", kKinds[static_cast<int>(*kind)]);
        str("kind_text", fileKindText(*kind));
    } else {
        problem("summary", "the fields that decide the kind of file are not in the file");
    }
    if (const auto n = m_layout->numberOfSections())
        num("number_of_sections", *n);
    // Says only that the directory entry names a certificate table. Whether a signature is there
    // and holds is worked out in the signature part.
    const auto security = m_layout->directory(kSecurityDirectory).VirtualAddress;
    flag("signature_present", security && *security != 0);
    o.endObject();
}

void Builder::dosHeader()
{
    const auto dos = GetDOSHeader(m_mem);
    if (!dos)
        return;
    key("dos_header");
    o.beginObject();
    rows(*dos, kDosRows, "dos_header");
    // Writes an array of words whole or not at all. The single has test covers every element,
    // which is why the reads in the loop are dereferenced untested: e_res needs 4 words, bytes 28
    // to 35.
    const auto arrayOf = [&](const char* name, std::uint32_t offset, int count) {
        if (!dos->has(offset, 2ull * static_cast<unsigned>(count)))
            return;
        key(name);
        o.beginArray();
        for (int k = 0; k < count; ++k)
            o.number(std::uint64_t{*dos->at<std::uint16_t>(offset + 2u * static_cast<unsigned>(k))});
        o.endArray();
    };
    arrayOf("e_res", 28, 4);
    arrayOf("e_res2", 40, 10);
    o.endObject();
}

void Builder::fileHeader()
{
    const auto fh = GetFILEHeader(m_mem);
    if (!fh)
        return;
    key("file_header");
    o.beginObject();
    rows(*fh, kFileRows, "file_header");
    // The name is an extra beside the number. A machine value without a known name just has no
    // Machine_name key, and the value itself is still there from the rows.
    if (const auto machine = fh->get(&IMAGE_FILE_HEADER::Machine))
        if (const std::string name = machineName(*machine); !name.empty())
            str("Machine_name", name);
    if (const auto c = fh->get(&IMAGE_FILE_HEADER::Characteristics))
        names("Characteristics_names", fileCharacteristicsNames(*c));
    o.endObject();
}

void Builder::optionalHeader()
{
    const bool plus = m_layout->platform() == Platform::X64;
    key("optional_header");
    o.beginObject();
    // Kept outside the branches because the two header structures are different types. Each branch
    // fills the same two values, and the names are then written once, after the rows of either
    // layout.
    std::optional<std::uint16_t> subsystem, dll;
    if (plus) {
        if (const auto op = GetOPTIONALHeader64(m_mem)) {
            rows(*op, kOptional64Rows, "optional_header");
            subsystem = op->get(&IMAGE_OPTIONAL_HEADER64::Subsystem);
            dll = op->get(&IMAGE_OPTIONAL_HEADER64::DllCharacteristics);
        }
    } else if (const auto op = GetOPTIONALHeader(m_mem)) {
        rows(*op, kOptional32Rows, "optional_header");
        subsystem = op->get(&IMAGE_OPTIONAL_HEADER32::Subsystem);
        dll = op->get(&IMAGE_OPTIONAL_HEADER32::DllCharacteristics);
    }
    if (subsystem)
        if (const std::string name = subsystemName(*subsystem); !name.empty())
            str("Subsystem_name", name);
    if (dll)
        names("DllCharacteristics_names", dllCharacteristicsNames(*dll));
    o.endObject();
}

void Builder::dataDirectories()
{
    key("data_directories");
    o.beginArray();
    for (int i = 0; i < 16; ++i) {
        const DataDirectoryEntry e = m_layout->directory(i);
        // Only an entry with neither field in the file is skipped. An entry that is present and
        // zero is written with its zeros, and the index tells the reader which slot each object
        // stands for.
        if (!e.VirtualAddress && !e.Size)
            continue;
        o.beginObject();
        num("index", static_cast<std::uint64_t>(i));
        str("name", dataDirectoryName(i));
        if (e.VirtualAddress)
            hex("VirtualAddress", *e.VirtualAddress, 8);
        if (e.Size)
            hex("Size", *e.Size, 8);
        // The certificate table's address is a file offset; the others are RVAs.
        if (i != kSecurityDirectory && e.VirtualAddress && *e.VirtualAddress != 0) {
            // An address that lies in no section gets no section key.
            const auto section = m_layout->loader().sectionNameOf(*e.VirtualAddress);
            if (section)
                str("section", latin1Text(*section));
        }
        o.endObject();
    }
    o.endArray();
}

void Builder::sections()
{
    const auto& list = m_layout->sections();
    // The comparison also guards the subtraction, which is unsigned. With NumberOfSections 5 and 3
    // headers in the file the text says "2 of 5"; the headers that are there are still listed
    // below.
    if (const auto n = m_layout->numberOfSections(); n && list.size() < *n)
        problem("sections", std::to_string(*n - list.size()) + " of " + std::to_string(*n) +
                                " section headers are not in the file");
    key("sections");
    o.beginArray();
    for (const IMAGE_SECTION_HEADER& s : list) {
        o.beginObject();
        // Latin-1 gives every byte a character, so a section name with odd bytes is shown without
        // a replacement and without a note.
        str("Name", latin1Text(sectionNameBytes(s)));
        hex("VirtualSize", s.Misc.VirtualSize, 8);
        hex("VirtualAddress", s.VirtualAddress, 8);
        hex("SizeOfRawData", s.SizeOfRawData, 8);
        hex("PointerToRawData", s.PointerToRawData, 8);
        hex("PointerToRelocations", s.PointerToRelocations, 8);
        hex("PointerToLinenumbers", s.PointerToLinenumbers, 8);
        hex("NumberOfRelocations", s.NumberOfRelocations, 4);
        hex("NumberOfLinenumbers", s.NumberOfLinenumbers, 4);
        hex("Characteristics", s.Characteristics, 8);
        names("Characteristics_names", sectionCharacteristicsNames(s.Characteristics));
        o.endObject();
    }
    o.endArray();
}

void Builder::imports()
{
    const ImportTable table = readImportTable(m_layout->loader());
    // A directory that is not named leaves no trace, neither key nor problem. A named one without
    // modules gives an empty array, so the two cases can be told apart.
    if (!table.named)
        return;
    problems("imports", table.problems);
    key("imports");
    o.beginArray();
    for (const ImportedModule& m : table.modules) {
        o.beginObject();
        if (m.name)
            fileText("name", *m.name, "imports");
        hex("OriginalFirstThunk", m.OriginalFirstThunk, 8);
        hex("TimeDateStamp", m.TimeDateStamp, 8);
        hex("ForwarderChain", m.ForwarderChain, 8);
        hex("Name", m.Name, 8);
        hex("FirstThunk", m.FirstThunk, 8);
        key("functions");
        o.beginArray();
        // Ordinal, hint and name are each written only if found. A function whose name cannot be
        // read still has an entry with its slot in the address table, so no import disappears
        // silently.
        for (const ImportedFunction& f : m.functions) {
            o.beginObject();
            if (f.ordinal)
                num("ordinal", *f.ordinal);
            if (f.hint)
                hex("hint", *f.hint, 4);
            if (f.name)
                fileText("name", *f.name, "imports");
            hex("iat_rva", f.iatRva, 8);
            o.endObject();
        }
        o.endArray();
        o.endObject();
    }
    o.endArray();
}

void Builder::exports()
{
    const ExportTable table = readExportTable(m_layout->loader());
    if (!table.named)
        return;
    // Reported before the next exit: a directory that is named but cannot be read gives no exports
    // key, and these texts are then all the report says about it.
    problems("exports", table.problems);
    if (!table.directory)
        return;
    const IMAGE_EXPORT_DIRECTORY& d = *table.directory;
    key("exports");
    o.beginObject();
    hex("Characteristics", d.Characteristics, 8);
    hex("TimeDateStamp", d.TimeDateStamp, 8);
    hex("MajorVersion", d.MajorVersion, 4);
    hex("MinorVersion", d.MinorVersion, 4);
    hex("Name", d.Name, 8);
    hex("Base", d.Base, 8);
    hex("NumberOfFunctions", d.NumberOfFunctions, 8);
    hex("NumberOfNames", d.NumberOfNames, 8);
    hex("AddressOfFunctions", d.AddressOfFunctions, 8);
    hex("AddressOfNames", d.AddressOfNames, 8);
    hex("AddressOfNameOrdinals", d.AddressOfNameOrdinals, 8);
    if (table.dllName)
        fileText("dll_name", *table.dllName, "exports");
    key("functions");
    o.beginArray();
    for (const ExportedFunction& f : table.functions) {
        o.beginObject();
        num("ordinal", f.ordinal);
        hex("rva", f.rva, 8);
        // Several names can lead to one function. The first goes under "name" and the rest under
        // "other_names", so names A, B and C give one object and not three. A function exported by
        // ordinal only has neither key.
        if (!f.names.empty()) {
            fileText("name", f.names.front(), "exports");
            if (f.names.size() > 1) {
                key("other_names");
                o.beginArray();
                for (std::size_t k = 1; k < f.names.size(); ++k)
                    fileTextValue(f.names[k], "exports");
                o.endArray();
            }
        }
        if (f.forwarder)
            fileText("forwarder", *f.forwarder, "exports");
        o.endObject();
    }
    o.endArray();
    o.endObject();
}

void Builder::relocations()
{
    const DataDirectoryEntry e = m_layout->directory(kBaseRelocDirectory);
    // Both fields are needed: the address says where the blocks start and Size is the bound handed
    // to the walk. Either one missing or zero means there are no relocations, which is no problem.
    if (!e.VirtualAddress || *e.VirtualAddress == 0 || !e.Size || *e.Size == 0)
        return;
    const auto start = m_layout->loader().offsetOf(*e.VirtualAddress);
    if (!start) {
        problem("relocations", "the base relocation directory at RVA " + formatHex(*e.VirtualAddress, 8) +
                                   " is not in the file");
        return;
    }
    const RelocListing listing = walkRelocations(m_buffer, *start, *e.Size);
    const RelocLines& l = listing.lines;
    static const char* const kEnds[] = {"", "", "a block header with a zero field ends the blocks", "",
                                        "a SizeOfBlock below 8 ends the blocks",
                                        "the blocks run to the end of the file"};
    const auto end = static_cast<std::size_t>(listing.end);
    // The bound is tested before the table is indexed. An end with an empty text is an ordinary
    // one and adds nothing, and neither does an end by a zero header.
    if (end < std::size(kEnds) && kEnds[end][0] != '\0' && listing.end != RelocEnd::ZeroHeader)
        problem("relocations", kEnds[end]);
    // Summed in a pass of its own because entry_count is written before the blocks, and in 64 bits
    // because many 32-bit counts are added.
    std::uint64_t entries = 0;
    for (std::size_t b = 0; b < l.blockCount(); ++b)
        entries += l.blockEntries(b);
    key("relocations");
    o.beginObject();
    num("block_count", l.blockCount());
    num("entry_count", entries);
    key("blocks");
    o.beginArray();
    for (std::size_t b = 0; b < l.blockCount(); ++b) {
        o.beginObject();
        hex("VirtualAddress", l.blockPage(b), 8);
        num("entries", l.blockEntries(b));
        // The single entries are written only on request, as an image may have a great many.
        // Without them each block still shows its page and its number of entries.
        if (m_options.full) {
            key("items");
            o.beginArray();
            for (std::uint32_t k = 0; k < l.blockEntries(b); ++k) {
                // The high 4 bits are the type and the low 12 the offset in the page. With the
                // page 0x1000, the entry 0xA123 has type 10 and offset 0x123 and gives the RVA
                // 0x1123.
                const std::uint16_t entry = l.blockEntry(b, k);
                o.beginObject();
                num("type", entry >> 12);
                str("type_name", RelType(entry >> 12));
                // The page plus the entry's offset, modulo 2^32 as the loader adds them.
                hex("rva", static_cast<std::uint32_t>(l.blockPage(b) + (entry & 0x0FFFu)), 8);
                o.endObject();
            }
            o.endArray();
        }
        o.endObject();
    }
    o.endArray();
    o.endObject();
}

void Builder::resources()
{
    if (!named(kResourceDirectory))
        return;
    const ResourceTree tree = walkResources(m_buffer, m_layout->platform());
    problems("resources", tree.notes);
    // The notes are already stored, so a tree that could not be read at all is still explained.
    // From here on there is a node 0, which open(0) relies on.
    if (tree.nodes.empty())
        return;
    key("resources");
    o.beginObject();
    std::uint64_t dataEntries = 0, bytes = 0, repeats = 0;
    // A first pass over the flat node list, since the totals stand before the tree. The byte total
    // adds up the sizes the entries claim, not the bytes that are in the file.
    for (const ResourceNode& n : tree.nodes) {
        if (n.kind == ResourceNodeKind::Data) {
            ++dataEntries;
            bytes += n.data.Size;
        }
        repeats += n.kind == ResourceNodeKind::Repeat;
    }
    if (repeats)
        problem("resources", std::to_string(repeats) +
                                 " entries lead to a directory met before: it is not followed again");
    num("data_entries", dataEntries);
    num("data_bytes", bytes);
    // The tree, written without recursion: a hostile file may nest deeply.
    key("tree");
    // A directory whose object and entries array are still open. The stack of these frames takes
    // the place of the calls a recursive walk would make.
    struct Frame {
        std::uint32_t node;
        std::uint32_t next; // the next child to write
    };
    std::vector<Frame> stack;
    // Writes one node. A directory is left open and pushed on the stack, to be closed when its
    // children are done; every other kind is closed at once. The two closing calls in the loop
    // below match exactly what is left open here.
    const auto open = [&](std::uint32_t index) {
        const ResourceNode& n = tree.nodes[index];
        o.beginObject();
        // The root has neither a name nor an id, as no entry leads to it.
        if (n.depth > 0) {
            if (n.named) {
                fileText16("name", tree.name(n), "resources");
                if (n.nameCut)
                    problem("resources", "a name is cut by the end of the file");
            } else {
                num("id", n.id);
                // Only the ids of the first level are resource types. The same number deeper in
                // the tree means something else and gets no type text.
                if (n.depth == 1)
                    str("type", resourceTypeText(n.id));
            }
        }
        // Indexed by the numeric value of ResourceNodeKind, so both must keep the same order.
        static const char* const kKinds[] = {"directory", "data", "repeat", "unreadable"};
        str("kind", kKinds[static_cast<int>(n.kind)]);
        if (n.kind == ResourceNodeKind::Data) {
            hex("OffsetToData", n.data.OffsetToData, 8);
            hex("Size", n.data.Size, 8);
            hex("CodePage", n.data.CodePage, 8);
            if (n.dataOffset)
                hex("file_offset", *n.dataOffset, 8);
            // Written beside Size so that a reader can compare what the entry claims with what the
            // file holds.
            num("bytes_in_file", n.dataInFile);
        }
        if (n.kind == ResourceNodeKind::Directory) {
            key("entries");
            o.beginArray();
            stack.push_back({index, 0});
        } else {
            o.endObject();
        }
    };
    // When the root is not a directory nothing is pushed, and the loop does not run.
    open(0);
    while (!stack.empty()) {
        Frame& f = stack.back();
        const ResourceNode& n = tree.nodes[f.node];
        if (f.next < n.childCount) {
            // The counter moves on before open is called, because open may push a frame, and a
            // growing vector would leave f dangling. Children lie next to each other: with
            // firstChild 5 and childCount 3 the nodes 5, 6 and 7 are written, then the frame is
            // popped.
            const std::uint32_t child = n.firstChild + f.next++;
            open(child);
        } else {
            stack.pop_back();
            o.endArray();
            o.endObject();
        }
    }
    // Every version resource's strings.
    key("version_info");
    o.beginArray();
    for (std::uint32_t i = 0; i < tree.nodes.size(); ++i) {
        // 16 is the resource type RT_VERSION. A file may hold several, for example one per
        // language, so the whole node list is searched and each one gets its own object.
        if (tree.nodes[i].kind != ResourceNodeKind::Data || tree.typeOf(i) != 16u)
            continue;
        const auto info = versionInfo(tree.dataBytes(i));
        if (!info) {
            problem("resources", "a version resource's header is not readable");
            continue;
        }
        o.beginObject();
        // The fixed block is optional. Without it the strings and translations are still written.
        if (info->fixed) {
            const VersionInfo::Fixed& f = *info->fixed;
            str("FileVersion", versionText(f.FileVersionMS, f.FileVersionLS));
            str("ProductVersion", versionText(f.ProductVersionMS, f.ProductVersionLS));
            hex("FileFlagsMask", f.FileFlagsMask, 8);
            hex("FileFlags", f.FileFlags, 8);
            hex("FileOS", f.FileOS, 8);
            hex("FileType", f.FileType, 8);
            hex("FileSubtype", f.FileSubtype, 8);
        }
        key("strings");
        o.beginArray();
        for (const VersionInfo::String& s : info->strings) {
            o.beginObject();
            fileText("table", s.table, "resources");
            fileText("key", s.key, "resources");
            // The value may hold text in any language and comes as UTF-16, while the table and key
            // names come as bytes, so the two go through different conversions.
            fileText16("value", s.value, "resources");
            o.endObject();
        }
        o.endArray();
        key("translations");
        o.beginArray();
        for (const VersionInfo::Translation& t : info->translations) {
            o.beginObject();
            hex("language", t.language, 4);
            hex("code_page", t.codePage, 4);
            o.endObject();
        }
        o.endArray();
        o.endObject();
    }
    o.endArray();
    o.endObject();
}

void Builder::debug()
{
    if (!named(kDebugDirectory))
        return;
    const DebugDirectory dir = readDebugDirectory(m_buffer);
    problems("debug", dir.problems);
    key("debug");
    o.beginArray();
    const LoaderImage& image = m_layout->loader();
    for (std::size_t i = 0; i < dir.entries.size(); ++i) {
        const IMAGE_DEBUG_DIRECTORY e = dir.entries[i];
        o.beginObject();
        hex("Characteristics", e.Characteristics, 8);
        hex("TimeDateStamp", e.TimeDateStamp, 8);
        hex("MajorVersion", e.MajorVersion, 4);
        hex("MinorVersion", e.MinorVersion, 4);
        hex("Type", e.Type, 8);
        str("type_name", debugTypeText(e.Type));
        hex("SizeOfData", e.SizeOfData, 8);
        hex("AddressOfRawData", e.AddressOfRawData, 8);
        hex("PointerToRawData", e.PointerToRawData, 8);
        // Type 2 is CodeView, the entry that leads to the PDB. The other types show only the
        // fields of their directory entry.
        if (e.Type == 2 && e.SizeOfData != 0) {
            const auto place = debugDataPlace(image, e);
            // Three steps can fail: finding the place, cutting it out of the file and reading its
            // first 4 bytes. Each passes its emptiness on to the next, so the single test of sig
            // covers them all.
            const auto data = place ? m_mem.subview(place->offset, place->size) : std::nullopt;
            const auto sig = data ? data->u32(0) : std::nullopt;
            if (!sig) {
                problem("debug", "the CodeView data of entry " + std::to_string(i) + " is not in the file");
            } else if (*sig == 0x53445352) { // "RSDS"
                // The layout is the 4-byte mark, the GUID at 4, the age at 20 and the path from 24
                // on.
                key("codeview");
                o.beginObject();
                str("format", "RSDS");
                if (const auto guid = guidText(*data, 4))
                    str("guid", *guid);
                if (const auto age = data->u32(20))
                    num("age", *age);
                fileText("pdb_path", data->cStringView(24, data->size()), "debug");
                o.endObject();
            } else if (*sig == 0x3031424E) { // "NB10"
                // The older form has no GUID: a 4-byte time stamp at 8 serves as its signature,
                // the age is at 12 and the path starts at 16. Data with any other mark gets no
                // codeview key and no problem.
                key("codeview");
                o.beginObject();
                str("format", "NB10");
                if (const auto stamp = data->u32(8))
                    hex("signature", *stamp, 8);
                if (const auto age = data->u32(12))
                    num("age", *age);
                fileText("pdb_path", data->cStringView(16, data->size()), "debug");
                o.endObject();
            }
        }
        o.endObject();
    }
    o.endArray();
}

void Builder::tls()
{
    if (!named(kTlsDirectory))
        return;
    const TlsDirectory dir = readTlsDirectory(m_buffer);
    for (std::size_t i = 0; i < dir.callbacks.notes.size(); ++i)
        problem("tls", std::string(dir.callbacks.notes.view(i)));
    // The first four fields and the callbacks are addresses and take the pointer width of the
    // image. SizeOfZeroFill and Characteristics are 32 bits on both platforms and always show 8
    // digits.
    const int pd = m_layout->loader().pointerDigits();
    key("tls");
    o.beginObject();
    const TlsFields& f = dir.fields;
    if (f.StartAddressOfRawData)
        hex("StartAddressOfRawData", *f.StartAddressOfRawData, pd);
    if (f.EndAddressOfRawData)
        hex("EndAddressOfRawData", *f.EndAddressOfRawData, pd);
    if (f.AddressOfIndex)
        hex("AddressOfIndex", *f.AddressOfIndex, pd);
    if (f.AddressOfCallBacks)
        hex("AddressOfCallBacks", *f.AddressOfCallBacks, pd);
    if (f.SizeOfZeroFill)
        hex("SizeOfZeroFill", *f.SizeOfZeroFill, 8);
    if (f.Characteristics)
        hex("Characteristics", *f.Characteristics, 8);
    key("callbacks");
    o.beginArray();
    for (std::size_t i = 0; i < dir.callbacks.count(); ++i) {
        o.beginObject();
        hex("va", dir.callbacks.va(i), pd);
        // A callback address that cannot be turned into an RVA is still listed, with its va alone.
        if (const auto rva = dir.callbacks.rva(i))
            hex("rva", *rva, 8);
        o.endObject();
    }
    o.endArray();
    o.endObject();
}

void Builder::loadConfig()
{
    // 10 is the index of the load configuration directory in the PE format.
    if (!named(10))
        return;
    const LoadConfig lc = readLoadConfig(m_buffer);
    problems("load_config", lc.notes);
    if (lc.fields.empty())
        return;
    key("load_config");
    o.beginObject();
    // Names and widths come with the fields themselves, since this structure has grown over time
    // and files hold different lengths of it. A 2-byte field shows 4 digits.
    for (const LoadConfigField& f : lc.fields)
        hex(f.name, f.value, digitsOf(f.width));
    o.endObject();
    // The SafeSEH handler and CFG function tables, as the view lists them,
    // with what could not be read of them.
    if (lc.tables && lc.tables->size() != 0) {
        // A key of its own beside load_config, not inside it: that object is already closed. It is
        // left out when there are no lines.
        key("load_config_tables");
        o.beginArray();
        for (std::size_t i = 0; i < lc.tables->size(); ++i)
            fileTextValue(lc.tables->line(i), "load_config");
        o.endArray();
    }
}

void Builder::exceptions()
{
    // 3 is the index of the exception directory in the PE format.
    if (!named(3))
        return;
    const auto listing = readExceptionDirectory(m_buffer);
    problems("exceptions", listing->notes());
    key("exceptions");
    o.beginObject();
    // Indexed by the numeric value of ExceptionFormat, so the order must match it.
    static const char* const kFormats[] = {"x64", "two_word", "dump"};
    str("format", kFormats[static_cast<int>(listing->format())]);
    // A plain dump has no entries to count, so it shows its format only.
    if (listing->format() != ExceptionFormat::Dump)
        num("entry_count", listing->entryCount());
    o.endObject();
}

// Fills the function object its caller has opened with either an ordinal or a hint and a name.
// When the name cannot be found it writes nothing, and the caller's object then holds at most the
// address slot.
void Builder::thunkFunction(const LoaderImage& image, std::uint64_t value, bool plus, bool vas, const char* part)
{
    // The top bit of a thunk marks an import by ordinal: in PE32 the value 0x80000010 is ordinal
    // 16. Such a value leads to no name, so it must not be followed as an address.
    const ThunkTarget t = decodeThunk(value, plus);
    if (t.byOrdinal) {
        num("ordinal", t.ordinal);
        return;
    }
    // An old descriptor's name table holds VAs.
    const std::optional<std::uint32_t> rva = vas ? image.rvaOfVa(value) : std::optional<std::uint32_t>(t.hintNameRva);
    const auto hn = rva ? readHintName(image.viewAt(*rva), 0) : std::nullopt;
    if (!hn)
        return;
    hex("hint", hn->Hint, 4);
    // Cut at the limit so that a name without an end cannot pull a long run of the file into the
    // report.
    fileText("name", hn->Name.substr(0, kImportNameLimit), part);
}

void Builder::delayImports()
{
    if (!named(kDelayImportDirectory))
        return;
    const LoaderImage& image = m_layout->loader();
    const DelayImportTable table = delayImportTable(image);
    problems("delay_imports", table.problems);
    const bool plus = image.platform() == Platform::X64;
    // One entry of the name table and of the address table is a pointer wide, so the step through
    // both depends on the platform.
    const std::uint32_t slot = plus ? 8 : 4;
    key("delay_imports");
    o.beginArray();
    for (const DelayImportModule& m : table.modules) {
        const DelayDescriptorFields& d = m.fields;
        o.beginObject();
        if (m.name)
            fileText("name", *m.name, "delay_imports");
        hex("Attributes", d.Attributes, 8);
        hex("DllNameRVA", d.DllNameRVA, 8);
        hex("ModuleHandleRVA", d.ModuleHandleRVA, 8);
        hex("ImportAddressTableRVA", d.ImportAddressTableRVA, 8);
        hex("ImportNameTableRVA", d.ImportNameTableRVA, 8);
        hex("BoundImportAddressTableRVA", d.BoundImportAddressTableRVA, 8);
        hex("UnloadInformationTableRVA", d.UnloadInformationTableRVA, 8);
        hex("TimeDateStamp", d.TimeDateStamp, 8);
        // Old descriptors hold full addresses where newer ones hold RVAs. The two calls below turn
        // either kind into an RVA, and the mark is passed on because the name table's entries
        // differ in the same way.
        const bool vas = holdsVas(d);
        const auto names = delayFieldRva(image, d, d.ImportNameTableRVA);
        const auto iat = delayFieldRva(image, d, d.ImportAddressTableRVA);
        // A table that cannot be reached becomes an empty view. That adds one problem, keeps the
        // loop below from starting and leaves an empty functions array, so the module itself is
        // still listed.
        const ByteView nameTable = names ? image.viewAt(*names) : ByteView();
        if (nameTable.size() == 0)
            problem("delay_imports", "the import name table of descriptor " + std::to_string(&m - table.modules.data()) +
                                         " is not in the file");
        key("functions");
        o.beginArray();
        for (std::uint64_t k = 0; nameTable.size() != 0; ++k) {
            // The table carries no count. It ends at a zero entry; running out of bytes first is
            // noted as a problem, and the functions read up to then stay in the report.
            const auto value = readThunk(nameTable, k * slot, plus);
            if (!value) {
                problem("delay_imports", "an import name table runs to the end of its region without a zero entry");
                break;
            }
            if (*value == 0)
                break;
            o.beginObject();
            thunkFunction(image, *value, plus, vas, "delay_imports");
            // The two tables run in parallel, so the entry at k belongs to the slot at k. With the
            // address table at 0x3000 in a PE32+ image, entry 2 has its slot at 0x3000 + 2 * 8 =
            // 0x3010.
            if (iat)
                hex("iat_rva", static_cast<std::uint32_t>(*iat + static_cast<std::uint32_t>(k) * slot), 8);
            o.endObject();
        }
        o.endArray();
        o.endObject();
    }
    o.endArray();
}

void Builder::boundImports()
{
    if (!named(kBoundImportDirectory))
        return;
    const LoaderImage& image = m_layout->loader();
    const DataDirectoryEntry e = m_layout->directory(kBoundImportDirectory);
    const std::uint32_t rva = *e.VirtualAddress;
    const ByteView region = image.viewAt(rva);
    if (region.size() == 0) {
        problem("bound_imports", "the bound import directory at " + formatHex(rva, 8) + " is not in the file");
        return;
    }
    // Our choice: the array ends at an all-zero descriptor, the directory's
    // Size or its region's end, as the bound import view reads it.
    const std::uint64_t size = std::min<std::uint64_t>(e.Size.value_or(0), region.size());
    // Name offsets count from the start of the directory, not from the record that holds them.
    const auto nameAt = [&](std::uint16_t offset) -> std::optional<std::string> {
        const ByteView v = image.viewAt(static_cast<std::uint32_t>(rva + offset));
        if (v.size() == 0)
            return std::nullopt;
        // Our choice: a module name here is read up to 260 bytes, a path's
        // room on Windows: millions of records may name one unterminated run.
        return v.cString(0, 260);
    };
    key("bound_imports");
    o.beginArray();
    std::uint64_t at = 0;
    for (;;) {
        // Only the region's end is worth a note; reaching Size is an ordinary end. With Size 16 in
        // a larger region, the records at 0 and 8 are read and the loop ends quietly at 16.
        if (at + 8 > size) {
            if (at + 8 > region.size())
                problem("bound_imports", "the descriptors run to the end of their region without an all-zero one");
            break;
        }
        // These reads need no test of their own: at + 8 is within size, and size is never more
        // than the region.
        const std::uint32_t stamp = *region.u32(at);
        const std::uint16_t offset = *region.u16(at + 4);
        const std::uint16_t refs = *region.u16(at + 6);
        if (stamp == 0 && offset == 0 && refs == 0)
            break;
        // Our choice: the names follow the records, so a record whose name
        // lies among the records read so far ends the array. Without this, a
        // table with no all-zero record would list every 8 bytes of its region.
        if (offset < at + 8) {
            // An example: the record at 8 ends at 16, so a name offset of 12 points into the
            // records already read and stops the array.
            problem("bound_imports", "the record at " + std::to_string(at) +
                                         " names a module inside the records: the array ends there");
            break;
        }
        o.beginObject();
        hex("TimeDateStamp", stamp, 8);
        hex("OffsetModuleName", offset, 4);
        hex("NumberOfModuleForwarderRefs", refs, 4);
        if (auto name = nameAt(offset))
            fileText("name", *name, "bound_imports");
        // Moved on before the forwarder references, which follow their record directly and are 8
        // bytes each as well. After them, at stands on the next record.
        at += 8;
        key("forwarder_refs");
        o.beginArray();
        for (std::uint16_t k = 0; k < refs && at + 8 <= region.size(); ++k, at += 8) {
            if (*region.u16(at + 4) < at + 8) {
                problem("bound_imports", "the forwarder reference at " + std::to_string(at) +
                                             " names a module inside the records: the array ends there");
                // Makes the outer loop's own bound test fail on its next turn. A plain return here
                // would leave the open arrays and objects unclosed.
                at = size;
                break;
            }
            o.beginObject();
            hex("TimeDateStamp", *region.u32(at), 8);
            hex("OffsetModuleName", *region.u16(at + 4), 4);
            if (auto name = nameAt(*region.u16(at + 4)))
                fileText("name", *name, "bound_imports");
            o.endObject();
        }
        o.endArray();
        o.endObject();
    }
    o.endArray();
}

void Builder::clr()
{
    if (!named(kComDescriptorDirectory))
        return;
    const ClrHeader h = readClrHeader(m_layout->loader());
    if (!h.rva) {
        problem("clr", "the CLR header is not in the file");
        return;
    }
    key("clr");
    o.beginObject();
    bool cut = false;
    // The table of field names and the values read share one index. A field that is missing is
    // skipped and remembered, so a cut header gives one problem, written after the loop.
    for (int k = 0; k < kCor20FieldCount; ++k) {
        if (h.fields[static_cast<std::size_t>(k)])
            hex(kCor20Fields[static_cast<std::size_t>(k)].name, *h.fields[static_cast<std::size_t>(k)],
                2 * kCor20Fields[static_cast<std::size_t>(k)].bytes);
        else
            cut = true;
    }
    if (h.fields[kCor20Flags])
        str("Flags_names", clrFlagNames(*h.fields[kCor20Flags]));
    o.endObject();
    if (cut)
        problem("clr", "the CLR header is cut by the end of its region: the fields past it are left out");
}

// Writes a value without a key, so it fits both after a "signer" key and as an element of the
// certificates array. Replaced bytes in the two names are not noted as a problem.
void writeCertificate(ReportOut& o, const CertificateFacts& c)
{
    bool replaced = false;
    o.beginObject();
    o.key("subject");
    o.string(utf8Text(c.subject, replaced));
    o.key("issuer");
    o.string(utf8Text(c.issuer, replaced));
    o.key("serial");
    o.string(c.serial);
    o.key("not_before");
    o.string(c.notBefore);
    o.key("not_after");
    o.string(c.notAfter);
    o.endObject();
}

void Builder::signature()
{
    if (!named(kSecurityDirectory))
        return;
    // This pass reads the file to compute digests and can take long, so it gets the progress
    // function. If it is stopped, run ends the report before the next part.
    const SignatureReport report = checkSignatures(m_mem, progress());
    problems("signature", report.table.problems);
    key("signature");
    o.beginObject();
    key("entries");
    o.beginArray();
    for (std::size_t i = 0; i < report.table.entries.size(); ++i) {
        const WinCertificate& c = report.table.entries[i];
        o.beginObject();
        hex("offset", c.offset, 8);
        hex("dwLength", c.dwLength, 8);
        hex("wRevision", c.wRevision, 4);
        hex("wCertificateType", c.wCertificateType, 4);
        if (const std::string type = certificateTypeName(c.wCertificateType); !type.empty())
            str("type_name", type);
        flag("truncated", c.truncated);
        // The facts run parallel to the table entries. An entry without facts shows its header
        // fields and has no signatures key.
        if (i < report.entries.size()) {
            const EntryFacts& facts = report.entries[i];
            problems("signature", facts.problems);
            key("signatures");
            o.beginArray();
            for (const SignatureFacts& s : facts.signatures) {
                problems("signature", s.problems);
                o.beginObject();
                str("label", s.label);
                flag("nested", s.nested);
                flag("parsed", s.parsed);
                // A signature that could not be parsed ends after these three keys. Its reasons
                // are among the problems, and no verdict is given.
                if (s.parsed) {
                    str("digest_algorithm", s.digestAlgorithm);
                    str("stored_digest", hexBytes(s.storedDigest));
                    if (!s.computedDigest.empty())
                        str("computed_digest", hexBytes(s.computedDigest));
                    // The test for an empty digest is needed because two empty digests would
                    // compare as equal, and a digest that was never computed would then count as a
                    // match.
                    flag("digest_matches", !s.computedDigest.empty() && s.computedDigest == s.storedDigest);
                    flag("signature_valid", s.signatureValid);
                    if (!s.signatureReason.empty())
                        str("signature_reason", s.signatureReason);
                    if (s.signer) {
                        key("signer");
                        writeCertificate(o, *s.signer);
                    }
                    key("timestamp");
                    o.beginObject();
                    static const char* const kKinds[] = {"none", "countersignature", "rfc3161"};
                    str("kind", kKinds[static_cast<int>(s.timestamp.kind)]);
                    if (s.timestamp.kind != TimestampFacts::Kind::None) {
                        if (!s.timestamp.time.empty())
                            str("time", s.timestamp.time);
                        if (s.timestamp.unixTime) {
                            o.key("unix_time");
                            // The cast picks the signed form of number, so that a time before 1970
                            // comes out negative.
                            o.number(static_cast<std::int64_t>(*s.timestamp.unixTime));
                        }
                        flag("valid", s.timestamp.valid);
                        if (!s.timestamp.reason.empty())
                            str("reason", s.timestamp.reason);
                        if (s.timestamp.signer) {
                            key("signer");
                            writeCertificate(o, *s.timestamp.signer);
                        }
                        flag("signer_trusted", s.timestamp.signerTrusted);
                    }
                    o.endObject();
                    key("certificates");
                    o.beginArray();
                    for (const CertificateFacts& cert : s.certificates)
                        writeCertificate(o, cert);
                    o.endArray();
                    flag("trusted", s.trusted);
                    if (!s.trustReason.empty())
                        str("trust_reason", s.trustReason);
                    // The verdict: the digest matches and the signature over it
                    // verifies; trust in the chain is said apart.
                    const bool ok = s.signatureValid && !s.computedDigest.empty() && s.computedDigest == s.storedDigest;
                    // Trust cannot make up for a failed check: a mismatched digest is "invalid"
                    // whatever the chain says. A good signature whose chain is not trusted is
                    // "valid_untrusted".
                    str("verdict", ok ? (s.trusted ? "valid" : "valid_untrusted") : "invalid");
                }
                o.endObject();
            }
            o.endArray();
        }
        o.endObject();
    }
    o.endArray();
    o.endObject();
}

void Builder::hashes()
{
    // One call gives all four digests, and without them the part writes no key at all.
    const auto d = fileDigests(m_mem, progress());
    if (!d) {
        problem("hashes", "the digests could not be computed");
        return;
    }
    key("hashes");
    o.beginObject();
    str("md5", d->md5);
    str("sha1", d->sha1);
    str("sha256", d->sha256);
    str("sha512", d->sha512);
    // The imphash is built from the import table, which can be found only when the platform is
    // known. The digests above need no such test.
    if (m_layout && m_layout->platform() != Platform::Unknown) {
        const ImphashText text = imphashText(m_layout->loader());
        problems("imphash", text.notes);
        // An image without usable imports has an empty text. Its key is left out, since the MD5 of
        // nothing would look like a real value shared by all such files.
        if (!text.text.empty())
            str("imphash", md5Hex(text.text));
    }
    if (const std::string rich = richHash(m_mem); !rich.empty())
        str("rich_hash", rich);
    o.endObject();
}

void Builder::richHeader()
{
    const RichHeader rich = readRichHeader(m_mem);
    problems("rich_header", rich.notes);
    if (!rich.found)
        return;
    key("rich_header");
    o.beginObject();
    hex("offset", rich.richOffset, 8);
    hex("key", rich.key, 8);
    if (rich.dansOffset)
        hex("dans_offset", *rich.dansOffset, 8);
    // The match is written only beside a checksum, so a missing one is not taken for a wrong one.
    if (rich.checksum) {
        hex("checksum", *rich.checksum, 8);
        flag("checksum_matches", rich.checksumMatches);
    }
    key("entries");
    o.beginArray();
    for (const RichEntry& e : rich.entries) {
        o.beginObject();
        // comp_id packs the two numbers that follow it, the product in the high 16 bits and the
        // build in the low 16: 0x01047809 is product 260 and build 30729.
        hex("comp_id", e.compId, 8);
        num("product_id", e.productId);
        num("build", e.build);
        num("count", e.count);
        // The two lookups are independent, and either may know nothing about its number; that key
        // is then left out.
        if (const auto name = richProductName(e.productId))
            str("product", *name);
        if (const auto tool = richToolchainOfBuild(e.build))
            str("toolchain", *tool);
        o.endObject();
    }
    o.endArray();
    o.endObject();
}

void Builder::overlay()
{
    const OverlayFacts f = overlayFacts(m_layout->loader());
    problems("overlay", f.notes);
    // Without a start there is nothing behind the image, so the key is missing instead of showing
    // a size of 0.
    if (!f.start)
        return;
    key("overlay");
    o.beginObject();
    hex("offset", *f.start, 8);
    num("size", f.size);
    flag("certificate_in_overlay", f.certificateInOverlay);
    if (const std::string sha = overlaySha256(m_layout->loader()); !sha.empty())
        str("sha256", sha);
    o.endObject();
}

void Builder::entropy()
{
    key("entropy");
    o.beginObject();
    key("file");
    // Over every byte of the file, headers and overlay included, so it need not agree with any of
    // the section values below.
    o.real(shannonEntropy(std::span<const std::uint8_t>(*m_mem.span(0, m_mem.size()))));
    // The section table can be read only when the platform is known. A file that failed the checks
    // for that reason gets the value for the whole file alone.
    if (m_layout && m_layout->platform() != Platform::Unknown) {
        key("sections");
        o.beginArray();
        for (const SectionEntropy& s : sectionEntropies(m_mem, m_layout->platform())) {
            o.beginObject();
            str("name", latin1Text(s.name));
            // Section names may repeat, and the offset tells such sections apart.
            hex("offset", s.offset, 8);
            num("size", s.size);
            key("entropy");
            o.real(s.entropy);
            o.endObject();
        }
        o.endArray();
    }
    o.endObject();
}

} // namespace

bool writeFileReport(ReportOut& out, const ImageBuffer& buffer, const std::string& path, const ReportOptions& options)
{
    // Each call has its own Builder, so jobs that write reports at the same time share no changing
    // state here as long as each brings its own sink.
    return Builder(out, buffer, options).run(path);
}

void writeUnreadableReport(ReportOut& out, const std::string& path, const std::string& why)
{
    // Stands in for the bytes that could not be read. It is declared before the Builder because
    // the Builder keeps a reference to it.
    ImageBuffer none;
    Builder(out, none, {}).unreadable(path, why);
}

} // namespace vellumark
