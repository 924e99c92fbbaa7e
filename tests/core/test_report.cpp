// The reports: each sample kind against its checked-in expectation, hostile
// images, UTF-8 and UTF-16 repair, the batch order whatever the jobs, and
// the schema for every report made here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/image/FileRead.h"
#include "report/BatchReport.h"
#include "report/FileReport.h"
#include "report/ReportOut.h"
#include "tests/support/HostileImages.h"
#include "tests/support/PeBuilder.h"
#include "tests/support/ReportSchema.h"
#include "tests/support/TestData.h"

namespace vellumark::test {
namespace {

std::string reportOf(const std::vector<std::uint8_t>& bytes, const std::string& path, ReportFormat format,
                     bool* passed = nullptr, ReportOptions options = {})
{
    ImageBuffer buffer;
    buffer.replace(bytes);
    const auto out = makeReportOut(format);
    const bool ok = writeFileReport(*out, buffer, path, options);
    if (passed)
        *passed = ok;
    return out->text();
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// One sample of each kind in tests/data. The expectations were checked by
// hand against the samples' sources and build scripts, and against pefile.
// VELLUMARK_UPDATE_REPORTS=1 writes them anew.
TEST(Report, EachSampleKindMatchesItsExpectation)
{
    const char* const samples[] = {
        "hello32.exe",       // PE32 program
        "hello64.exe",       // PE32+ program
        "hello64.dll",       // DLL with exports
        "hello64_bound.exe", // bound imports
        "hello64_debug.exe", // CodeView and other debug entries
        "hello64_signed.exe", // Authenticode signature and certificate table
        "delay64.exe",       // delay-load imports
        "loadcfg32.exe",     // load configuration, PE32
        "resources64.exe",   // resources and version strings
        "rich64.exe",        // Rich header
    };
    const bool update = std::getenv("VELLUMARK_UPDATE_REPORTS") != nullptr;
    std::vector<std::string> made;
    for (const char* name : samples) {
        SCOPED_TRACE(name);
        bool passed = false;
        const std::string got = reportOf(readTestData(name), name, ReportFormat::Json, &passed) + "\n";
        EXPECT_TRUE(passed);
        const std::string expected = testDataPath(std::string("reports/") + name + ".json");
        if (update)
            std::ofstream(expected, std::ios::binary) << got;
        const std::string want = readText(expected);
        // The first line that differs, rather than two whole reports.
        if (got != want) {
            std::istringstream a(got), b(want);
            std::string la, lb;
            int line = 1;
            while (std::getline(a, la) && std::getline(b, lb) && la == lb)
                ++line;
            ADD_FAILURE() << "line " << line << ": got '" << la << "', expected '" << lb << "'";
        }
        made.push_back(got);
    }
    expectValidReports(made);
}

// The facts a reader relies on, spelled out for two samples, so that a wrong
// expectation file cannot hide a wrong report.
TEST(Report, KeyFactsOfTheSamples)
{
    const std::string dll = reportOf(readTestData("hello64.dll"), "hello64.dll", ReportFormat::JsonLines);
    for (const char* fact : {
             "\"platform\":\"X64\"", "\"kind\":\"dll\"", "\"Machine\":34404,\"Machine_hex\":\"8664\"",
             "\"ImageBase\":",       "\"IMAGE_FILE_DLL\"",  "\"dll_name\":\"hello64.dll\"",
             "\"name\":\"KERNEL32.dll\"", "\"md5\":\"",      "\"status\":\"ok\"",
         }) {
        SCOPED_TRACE(fact);
        EXPECT_NE(dll.find(fact), std::string::npos);
    }
    const std::string debug = reportOf(readTestData("hello64_debug.exe"), "x", ReportFormat::JsonLines);
    EXPECT_NE(debug.find("\"format\":\"RSDS\""), std::string::npos);
    EXPECT_NE(debug.find("\"pdb_path\":\""), std::string::npos);
}

TEST(Report, FilesThatFailTheirChecksSayWhy)
{
    struct Row {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* why;
    };
    const std::vector<std::uint8_t> badMagic = PeBuilder(PeBuilder::Kind::PE32Plus).magic(0x0107).build();
    const std::vector<std::uint8_t> badSignature = PeBuilder().signature(0x00004550 + 1).build();
    const std::vector<std::uint8_t> farLfanew = PeBuilder().rawLfanew(0x7FFFFFF0).build();
    const Row rows[] = {
        {"empty file", {}, "too short"},
        {"not MZ", {'E', 'L', 'F', 0, 1, 2, 3}, "does not start with \\\"MZ\\\""},
        {"e_lfanew past the end", farLfanew, "past the end"},
        {"no PE signature", badSignature, "no \\\"PE\\\\0\\\\0\\\" signature"},
        {"unknown Magic", badMagic, "neither 0x10B"},
    };
    std::vector<std::string> made;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bool passed = true;
        const std::string r = reportOf(row.bytes, row.name, ReportFormat::JsonLines, &passed);
        EXPECT_FALSE(passed);
        EXPECT_NE(r.find("\"status\":\"failed\""), std::string::npos);
        EXPECT_NE(r.find(row.why), std::string::npos) << r.substr(0, 2000);
        made.push_back(r);
    }
    expectValidReports(made);
}

// Names with broken UTF-8, and a resource string with an unpaired
// surrogate: replaced by U+FFFD and noted once per part.
TEST(Report, InvalidTextIsReplacedAndNoted)
{
    std::vector<std::uint8_t> image = readTestData("hello64.dll");
    // The export's DLL name, as stored: overwrite its first bytes with an
    // overlong encoding and a lone continuation byte.
    const std::string original = "hello64.dll";
    const auto at = std::search(image.begin(), image.end(), original.begin(), original.end());
    ASSERT_NE(at, image.end());
    at[0] = static_cast<std::uint8_t>(0xC0);
    at[1] = static_cast<std::uint8_t>(0x80);
    at[2] = static_cast<std::uint8_t>(0xBF);
    const std::string r = reportOf(image, "broken", ReportFormat::JsonLines);
    EXPECT_NE(r.find("\"dll_name\":\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDlo64.dll\""), std::string::npos);
    EXPECT_NE(r.find("{\"part\":\"exports\",\"text\":\"text that is not valid UTF-8"), std::string::npos);

    struct Row {
        const char* name;
        std::u16string units;
        const char* utf8;
        bool replaced;
    };
    const Row rows[] = {
        {"a pair", u"a\xD83D\xDE00", "a\xF0\x9F\x98\x80", false},
        {"a lone high surrogate", std::u16string(u"a") + char16_t(0xD800) + u"b", "a\xEF\xBF\xBD" "b", true},
        {"a lone low surrogate at the end", std::u16string(u"a") + char16_t(0xDC00), "a\xEF\xBF\xBD", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bool replaced = false;
        EXPECT_EQ(utf8Text(std::u16string_view(row.units), replaced), row.utf8);
        EXPECT_EQ(replaced, row.replaced);
    }
    struct Bytes {
        const char* name;
        std::string in;
        const char* out;
        bool replaced;
    };
    const Bytes bytes[] = {
        {"ASCII", "abc", "abc", false},
        {"two-byte", "\xC3\xA9", "\xC3\xA9", false},
        {"a surrogate encoded", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", true},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", true},
        {"cut at the end", "a\xE4\xB8", "a\xEF\xBF\xBD\xEF\xBF\xBD", true},
    };
    for (const Bytes& row : bytes) {
        SCOPED_TRACE(row.name);
        bool replaced = false;
        EXPECT_EQ(utf8Text(std::string_view(row.in), replaced), row.out);
        EXPECT_EQ(replaced, row.replaced);
    }
    expectValidReports({r});
}

// Every hostile shape gives a report, quickly and without a crash; the
// damaged ones say what they could not read.
TEST(Report, HostileImagesGiveReportsWithProblems)
{
    std::vector<std::string> made;
    ReportOptions full;
    full.full = true;
    for (const HostileImage& h : hostileImages()) {
        SCOPED_TRACE(h.name);
        const std::string r = reportOf(h.make(), h.name, ReportFormat::JsonLines, nullptr, full);
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(r.front(), '{');
        EXPECT_EQ(r.back(), '}');
        const bool clean = r.find("\"problems\":[]") != std::string::npos;
        // The shapes that are large but well formed, and the load
        // configuration whose tables are listed as far as the file goes, as
        // its view lists them.
        const std::string name = h.name;
        const bool wellFormed = name.find("load configuration") != std::string::npos ||
                                name.find("2,000 modules") != std::string::npos ||
                                name.find("100,000 slots") != std::string::npos ||
                                name.find("300 MiB") != std::string::npos ||
                                name.find("100,000 exception") != std::string::npos ||
                                name.find("100,000 entries") != std::string::npos;
        if (!wellFormed) {
            EXPECT_FALSE(clean) << r.substr(r.size() > 600 ? r.size() - 600 : 0);
        }
        // The schema check of a report of many megabytes takes the validator
        // minutes; the shapes below it cover every part.
        if (r.size() < (8u << 20))
            made.push_back(r);
    }
    expectValidReports(made);
}

TEST(Report, TextFormatShowsHexBesideNumbers)
{
    const std::string t = reportOf(readTestData("hello32.exe"), "hello32.exe", ReportFormat::Text);
    EXPECT_NE(t.find("\nfile_header:\n  Machine: 0x014C (332)\n"), std::string::npos) << t.substr(0, 1500);
    EXPECT_NE(t.find("\n  - Name: .text\n    VirtualSize: 0x"), std::string::npos);
    EXPECT_NE(t.find("\n  Machine_name: IMAGE_FILE_MACHINE_I386\n"), std::string::npos);
}

std::string batchText(const std::vector<std::string>& files, unsigned jobs, ReportFormat format)
{
    BatchOptions options;
    options.jobs = jobs;
    options.format = format;
    std::FILE* f = std::tmpfile();
    writeReports(files, options, true, f);
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buffer[65536];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, f))
        text.append(buffer, n);
    std::fclose(f);
    return text;
}

// The export window stops its report when it closes: between the parts and
// inside the whole-file digests, not only after them.
TEST(Report, StopsWhereAsked)
{
    PeBuilder b;
    b.section(".big", 0x1000, 48u << 20, 0x400, 48u << 20);
    const std::vector<std::uint8_t> bytes = b.build();
    const std::string whole = reportOf(bytes, "big.exe", ReportFormat::Json);

    int asked = 0;
    ReportOptions counting;
    counting.keepGoing = [&asked] { return ++asked > 0; };
    EXPECT_EQ(reportOf(bytes, "big.exe", ReportFormat::Json, nullptr, counting), whole);
    const int all = asked;
    // The parts ask about twenty times, the digests of 48 MiB once a step beyond.
    ASSERT_GT(all, 25);

    asked = 0;
    ReportOptions stopping;
    stopping.keepGoing = [&asked, all] { return ++asked < all - 5; };
    const std::string cut = reportOf(bytes, "big.exe", ReportFormat::Json, nullptr, stopping);
    EXPECT_EQ(asked, all - 5);
    EXPECT_EQ(cut.find("\"entropy\""), std::string::npos);
    EXPECT_LT(cut.size(), whole.size());
}

// The output keeps the arguments' order whatever the number of jobs, byte for byte.
TEST(ReportBatch, TwoJobsWriteWhatOneJobWrites)
{
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(testDataPath("")))
        if (e.is_regular_file())
            files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    // Large files first and last, so that a fast job runs ahead of a slow one.
    std::reverse(files.begin(), files.end());
    for (const ReportFormat format : {ReportFormat::JsonLines, ReportFormat::Json, ReportFormat::Text}) {
        SCOPED_TRACE(static_cast<int>(format));
        const std::string one = batchText(files, 1, format);
        EXPECT_EQ(batchText(files, 2, format), one);
        EXPECT_EQ(batchText(files, 5, format), one);
        if (format == ReportFormat::Json)
            expectValidReports({one});
    }
}

TEST(ReportBatch, DirectoriesExpandToSortedFiles)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("vellumark-expand-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    for (const char* name : {"b.dll", "a.exe", "sub/c.sys", "Z.ocx"})
        std::ofstream(dir / name) << "x";
    const std::string d = dir.string();
    EXPECT_EQ(expandArguments({d, "given.exe"}, false),
              (std::vector<std::string>{d + "/Z.ocx", d + "/a.exe", d + "/b.dll", "given.exe"}));
    EXPECT_EQ(expandArguments({d}, true),
              (std::vector<std::string>{d + "/Z.ocx", d + "/a.exe", d + "/b.dll", d + "/sub/c.sys"}));
    fs::remove_all(dir);
}

} // namespace
} // namespace vellumark::test
