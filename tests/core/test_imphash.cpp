// The imphash's text: module and function names as pefile joins them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <openssl/evp.h>

#include "core/analysis/Imphash.h"
#include "tests/support/FactsImages.h"
#include "tests/support/TestData.h"

using namespace vellumark;
using namespace vellumark::test;
using K = PeBuilder::Kind;

namespace {

// Hashes in one call; MD5 sets length to 16, which gives 32 digits, the high half of each byte
// first. The digits are lowercase to match the expected strings.
std::string md5Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    static const char* const kDigits = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 15];
    }
    return hex;
}

// The view only refers to `bytes`, and callers pass the temporary from build(), which is gone
// after the statement. The result is read later, so it must own its strings.
ImphashText textOf(const std::vector<std::uint8_t>& bytes)
{
    const ByteView mem(bytes.data(), bytes.size());
    return imphashText(LoaderImage(mem, platformOf(mem)));
}

// Both ordinal tables, a module linked by ordinal without one, and each
// extension that is dropped or kept.
const std::vector<ImportModule> kMixed = {
    {"WS2_32.dll", {{3, ""}, {115, ""}, {999, ""}, {0, "WSAGetLastError"}}},
    {"OLEAUT32.DLL", {{2, ""}, {6, ""}, {0, "VariantInit"}}},
    {"wsock32.dll", {{1, ""}}},
    {"KERNEL32.dll", {{0, "ExitProcess"}, {5, ""}}},
    {"Driver.SYS", {{0, "Ioctl"}}},
    {"ctl.ocx", {{0, "Get_Value"}}},
    {"lib.so.dll", {{0, "f"}}},
    {"noext", {{0, "G"}}},
};

// In the import lists, an empty name with a nonzero ordinal is an import by ordinal. In kMixed,
// ordinals 3 and 115 of WS2_32.dll become names while 999 stays "ord999". Everything is
// lowercased, and .dll, .sys and .ocx are dropped once, so "lib.so.dll" keeps "lib.so". PE32 and
// PE32+ must give the same text although their table entries differ in width.
TEST(Imphash, TextOfBuilderImages)
{
    // Expected texts as pefile 2023.2.7 joins them for the same images.
    const std::string mixed = "ws2_32.closesocket,ws2_32.wsastartup,ws2_32.ord999,ws2_32.wsagetlasterror,"
                              "oleaut32.sysallocstring,oleaut32.sysfreestring,oleaut32.variantinit,wsock32.accept,"
                              "kernel32.exitprocess,kernel32.ord5,driver.ioctl,ctl.get_value,lib.so.f,noext.g";
    struct Case {
        const char* name;
        PeBuilder image;
        std::string text;
    } const cases[] = {
        {"ordinal tables, PE32", importImage(K::PE32, kMixed), mixed},
        {"ordinal tables, PE32+", importImage(K::PE32Plus, kMixed), mixed},
        {"a module without functions is left out",
         importImage(K::PE32, {{"EMPTY.dll", {}}, {"USER32.dll", {{0, "MessageBoxA"}}}}), "user32.messageboxa"},
        {"invalid names", importImage(K::PE32, {{"bad|name.dll", {{0, "A"}}},
                                                 {"ok.dll", {{0, "bad name"}, {0, "Good"}, {0, "x<y>@$?.()_"}}}}),
         "*invalid*.a,ok.good,ok.x<y>@$?.()_"},
        {"an empty name is left out", importImage(K::PE32, {{"ws2_32.dll", {{0, ""}, {0, "send"}}}}), "ws2_32.send"},
        {"empty import directory", importImage(K::PE32, {}), ""},
        {"no import directory", withRdata(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textOf(c.image.build()).text, c.text);
    }
}

TEST(Imphash, SaysWhatCouldNotBeRead)
{
    // Notes are compared whole and in order, so they also fix the sequence of reading: the lookup
    // table first, then the IAT, and only when both fail is the module left out.
    struct Case {
        const char* name;
        PeBuilder image;
        std::string text;
        std::vector<std::string> notes;
    } const cases[] = {
        {"directory outside the file", withRdata().directory(1, 0x5000, 40), "",
         {"导入描述符（RVA 00005000）（不在文件中）"}},
        {"invalid function name", importImage(K::PE32, {{"ok.dll", {{0, "a b"}, {0, "c"}}}}), "ok.c",
         {"1 个函数名含有名称中不应有的字符，不计"}},
        // The second module's lookup table and IAT both point past the file.
        {"tables outside the file",
         [] {
             PeBuilder b = importImage(K::PE32, {{"a.dll", {{0, "f"}}}, {"b.dll", {{0, "g"}}}});
             // The second 20-byte descriptor is at 0x1000 + 20 = 0x1014. Its module name stays
             // readable; only its two tables are moved out of the file.
             descriptor(b, 0x1014, 0x9000, 0, 0, 0x1840, 0x9100);
             return b;
         }(),
         "a.f",
         {"导入查找表（RVA 00009000）的表项 RVA 00009000（不在文件中）",
          "导入查找表（RVA 00009100）的表项 RVA 00009100（不在文件中）",
          "导入描述符（RVA 00001014）的函数表读不出，此模块不计"}},
        {"ordinal above 16 bits",
         [] {
             PeBuilder b = importImage(K::PE32, {{"a.dll", {{0, "f"}}}});
             // In PE32 the top bit marks an ordinal, which must fit the low 16 bits; 0x80010000
             // also sets bit 16. Both tables get it, since a good IAT would otherwise supply the
             // functions.
             lookupTable(b, 0x2000, {0x80010000, 0});
             lookupTable(b, 0x2080, {0x80010000, 0});
             return b;
         }(),
         "",
         {"导入查找表（RVA 00002000）有超过 16 位的序号，整表不计",
          "导入查找表（RVA 00002080）有超过 16 位的序号，整表不计",
          "导入描述符（RVA 00001000）的函数表读不出，此模块不计"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImphashText t = textOf(c.image.build());
        EXPECT_EQ(t.text, c.text);
        EXPECT_EQ(t.notes, c.notes);
    }
}

TEST(Imphash, LookupTableEndsWhereItStartsToPointAtItself)
{
    // pefile ends a table at an entry whose value lies between the table's
    // start and the entry itself.
    PeBuilder b = importImage(K::PE32, {{"a.dll", {{0, "f"}, {0, "g"}}}});
    // The second entry is at 0x2004 and its value 0x2000 lies between the table's start and the
    // entry, so reading stops there and the third entry is never used.
    lookupTable(b, 0x2000, {0x2C00, 0x2000, 0x2C04, 0});
    EXPECT_EQ(textOf(b.build()).text, "a.f");
}

// The module name is matched without regard to case but needs its ".dll": "ws2_32" alone gives
// "ord1". A gap in a table, such as 499, also falls back to "ord" and the number. Names keep their
// spelling here; only the joined text is lowercase.
TEST(Imphash, OrdinalNamesFromTheFixedTables)
{
    struct Case {
        const char* module;
        std::uint16_t ordinal;
        const char* name;
    } const cases[] = {
        {"ws2_32.dll", 1, "accept"},         {"WSOCK32.DLL", 500, "WEP"},
        {"ws2_32.dll", 116, "WSACleanup"},   {"ws2_32.dll", 499, "ord499"},
        {"oleaut32.dll", 2, "SysAllocString"}, {"oleaut32.dll", 443, "UnRegisterTypeLibForUser"},
        {"oleaut32.dll", 1, "ord1"},         {"ws2_32", 1, "ord1"},
        {"kernel32.dll", 1, "ord1"},         {"ws2_32.dll", 0, "ord0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.module) + " " + std::to_string(c.ordinal));
        EXPECT_EQ(ordinalImportName(c.module, c.ordinal), c.name);
    }
}

// hello64.exe and hello64_bound.exe share one imphash: binding fills the IAT with addresses, while
// the names are still found through the lookup table.
TEST(Imphash, SampleFilesMatchPefile)
{
    // The imphashes pefile 2023.2.7 gives for the sample files.
    struct Case {
        const char* file;
        const char* imphash;
    } const cases[] = {
        {"delay32.exe", "086f1204b22b76ec135f3747f6fd73bc"},
        {"delay64.exe", "dd06c8750bb2542a5f66254ad9a8ef64"},
        {"hello32.exe", "90466342c32db9c4fe411b239250b2f5"},
        {"hello64.dll", "a81081766089537b8af865a77b9f3df8"},
        {"hello64.exe", "e5bc70013fd5125e64cd1eea84c0c68c"},
        {"hello64_bound.exe", "e5bc70013fd5125e64cd1eea84c0c68c"},
        {"loadcfg32.exe", "b83abd4147de9f42238e9cf786ce8411"},
        {"loadcfg64.exe", "bb4e91e6f53677fb912f01393f393f2c"},
        {"rich64.exe", "4fde85d9c892224086ccc2dd63b9f22c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto bytes = readTestData(c.file);
        // A sample that cannot be read stops the test here instead of showing up as a wrong hash.
        ASSERT_FALSE(bytes.empty());
        const ImphashText t = textOf(bytes);
        EXPECT_EQ(md5Hex(t.text), c.imphash);
        // A note would mean that part of the imports was left out of the text, so the samples must
        // give none.
        EXPECT_TRUE(t.notes.empty());
    }
}

} // namespace
