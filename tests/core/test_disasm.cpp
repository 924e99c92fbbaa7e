// The disassembly wrapper and the annotation over hand-assembled code: one
// image per architecture with an import, a string and a code section that
// ends inside an instruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/analysis/CodeAnnotation.h"
#include "core/image/ImageLayout.h"
#include "disasm/CodeWalk.h"
#include "disasm/Disassembler.h"
#include "tests/support/PeBuilder.h"
#include "tests/support/TestData.h"

namespace vellumark {
namespace {

using test::PeBuilder;

// .text at RVA 0x1000 holds exactly `code`; .rdata at 0x2000 holds one import
// descriptor for KERNEL32.dll!ExitProcess (IAT slot at 0x2060), "Hello,
// world" at 0x20C0 and L"Wide text" at 0x20E0.
std::shared_ptr<const ImageLayout> codeImage(PeBuilder::Kind kind, std::uint16_t machine,
                                             const std::vector<std::uint8_t>& code)
{
    PeBuilder b(kind);
    const bool plus = kind == PeBuilder::Kind::PE32Plus;
    b.machine(machine);
    b.u32(b.optionalOffset() + 16, 0x1000); // AddressOfEntryPoint
    b.section(".text", 0x1000, static_cast<std::uint32_t>(code.size()), 0x400, static_cast<std::uint32_t>(code.size()));
    b.section(".rdata", 0x2000, 0x200, 0x600, 0x200, 0x40000040);
    b.bytes(0x400, code);
    b.resize(0x800);
    b.directory(1, 0x2000, 40);
    // Descriptor: OriginalFirstThunk, TimeDateStamp, ForwarderChain, Name, FirstThunk.
    b.u32(0x600, 0x2040).u32(0x60C, 0x2080).u32(0x610, 0x2060);
    if (plus)
        b.u64(0x640, 0x2090).u64(0x660, 0x2090);
    else
        b.u32(0x640, 0x2090).u32(0x660, 0x2090);
    b.text(0x680, "KERNEL32.dll");
    b.text(0x692, "ExitProcess"); // hint 0 at 0x690
    b.text(0x6C0, "Hello, world");
    const std::string wide = "Wide text";
    for (std::size_t i = 0; i < wide.size(); ++i)
        b.u16(static_cast<std::uint32_t>(0x6E0 + 2 * i), static_cast<std::uint16_t>(wide[i]));
    const auto& bytes = b.build();
    std::shared_ptr<std::uint8_t[]> owner(new std::uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), owner.get());
    return std::make_shared<const ImageLayout>(owner, bytes.size());
}

struct Line {
    std::string text; // "mnemonic operands"
    std::string comment;
};

struct ArchCase {
    const char* name;
    PeBuilder::Kind kind;
    std::uint16_t machine;
    std::vector<std::uint8_t> code;
    std::vector<Line> lines;
};

const ArchCase kArchCases[] = {
    {"x64",
     PeBuilder::Kind::PE32Plus,
     0x8664,
     {0x48, 0x8D, 0x0D, 0xB9, 0x10, 0x00, 0x00, // lea rcx, [rip + 0x10b9] -> 0x20C0
      0xFF, 0x15, 0x53, 0x10, 0x00, 0x00,       // call [rip + 0x1053] -> slot 0x2060
      0x06,                                     // not an instruction in 64-bit code
      0xC3,                                     // ret
      0xE8, 0x00},                              // a call cut by the section's end
     {{"lea rcx, [rip + 0x10b9]", ".rdata \"Hello, world\""},
      {"call qword ptr [rip + 0x1053]", "KERNEL32.dll!ExitProcess"},
      {"db 06", ""},
      {"ret ", ""},
      {"db E8", ""},
      {"db 00", ""}}},
    {"x86",
     PeBuilder::Kind::PE32,
     0x14C,
     {0x68, 0xC0, 0x20, 0x40, 0x00,       // push 0x4020c0
      0xFF, 0x15, 0x60, 0x20, 0x40, 0x00, // call [0x402060]
      0xA1, 0xE0, 0x20, 0x40, 0x00,       // mov eax, [0x4020e0]
      0xFE, 0xF8,                         // FE /7 is no instruction; F8 is clc
      0xC3,                               // ret
      0xE8, 0x00},                        // a call cut by the section's end
     {{"push 0x4020c0", ".rdata \"Hello, world\""},
      {"call dword ptr [0x402060]", "KERNEL32.dll!ExitProcess"},
      {"mov eax, dword ptr [0x4020e0]", ".rdata L\"Wide text\""},
      {"db FE", ""},
      {"clc ", ""},
      {"ret ", ""},
      {"db E8", ""},
      {"db 00", ""}}},
    {"ARM64",
     PeBuilder::Kind::PE32Plus,
     0xAA64,
     {0x10, 0x00, 0x00, 0xB0,  // adrp x16, 0x140002000
      0x10, 0x32, 0x40, 0xF9,  // ldr x16, [x16, #0x60] -> slot 0x2060
      0x00, 0x02, 0x1F, 0xD6,  // br x16
      0xA0, 0x85, 0x00, 0x10,  // adr x0, 0x1400020c0
      0x00, 0x00, 0x00, 0x00,  // no instruction
      0xC0, 0x03, 0x5F, 0xD6,  // ret
      0x1F, 0x20},             // half an instruction at the section's end
     {{"adrp x16, #0x140002000", ""},
      {"ldr x16, [x16, #0x60]", "KERNEL32.dll!ExitProcess"},
      {"br x16", ""},
      {"adr x0, #0x1400020c0", ".rdata \"Hello, world\""},
      {"db 00, 00, 00, 00", ""},
      {"ret ", ""},
      {"db 1F, 20", ""}}},
    {"Thumb-2",
     PeBuilder::Kind::PE32,
     0x1C4,
     {0xDF, 0xF8, 0x04, 0x00,  // ldr.w r0, [pc, #4] -> 0x1008
      0xFF, 0xF7, 0xFC, 0xFF,  // bl to the entry point, 0x1000
      0x70, 0x47,              // bx lr
      0xDF},                   // a byte cut by the section's end
     {{"ldr.w r0, [pc, #4]", ".text"},
      {"bl #0x401000", "AddressOfEntryPoint"},
      {"bx lr", ""},
      {"db DF", ""}}},
};

TEST(Disasm, HandAssembledCodeDecodesAndIsNamedOnEveryArchitecture)
{
    for (const ArchCase& c : kArchCases) {
        SCOPED_TRACE(c.name);
        const auto layout = codeImage(c.kind, c.machine, c.code);
        const CodeAnnotator annotator(layout);
        ASSERT_TRUE(annotator.arch().has_value());
        Disassembler d(*annotator.arch());
        ASSERT_TRUE(d.ok());
        const auto region = codeRegionAt(annotator.image(), 0x1000);
        ASSERT_TRUE(region.has_value());
        EXPECT_EQ(region->name, ".text");
        ASSERT_EQ(region->bytes.size(), c.code.size());
        const auto bytes = *region->bytes.span(0, region->bytes.size());
        std::vector<Line> got;
        std::uint64_t covered = 0;
        d.decodeAll(bytes, annotator.imageBase() + 0x1000, [&](const Instruction& insn) {
            got.push_back({insn.mnemonic + " " + insn.operands, annotator.comment(insn)});
            covered += insn.size;
            return true;
        });
        EXPECT_EQ(covered, c.code.size());
        ASSERT_EQ(got.size(), c.lines.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].text, c.lines[i].text) << "line " << i;
            EXPECT_EQ(got[i].comment, c.lines[i].comment) << "line " << i;
        }
    }
}

TEST(Disasm, MachinesThatAreNotDecodedHaveNoArchitecture)
{
    const struct {
        const char* name;
        std::uint16_t machine;
        bool decoded;
    } cases[] = {{"x86", 0x14C, true},       {"x64", 0x8664, true},   {"ARM64", 0xAA64, true},
                 {"ARMv7 Thumb-2", 0x1C4, true}, {"ARM", 0x1C0, false}, {"IA64", 0x200, false},
                 {"none", 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codeArchOfMachine(c.machine).has_value(), c.decoded);
    }
}

// Backwards from any instruction start lands on the same starts as the walk
// forwards from the region's start.
TEST(Disasm, BackwardsFromAnyStartMeetsTheForwardWalk)
{
    std::vector<std::uint8_t> code;
    // A run of x64 instructions of many lengths, repeated.
    const std::vector<std::uint8_t> run = {0x55, 0x48, 0x89, 0xE5, 0x48, 0x83, 0xEC, 0x20, 0x48, 0x8D, 0x0D, 0xB9,
                                           0x10, 0x00, 0x00, 0xE8, 0x10, 0x00, 0x00, 0x00, 0x48, 0xB8, 0x88, 0x77,
                                           0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x90, 0xC3};
    for (int i = 0; i < 40; ++i)
        code.insert(code.end(), run.begin(), run.end());
    const auto layout = codeImage(PeBuilder::Kind::PE32Plus, 0x8664, code);
    const CodeAnnotator annotator(layout);
    Disassembler d(CodeArch::X64);
    const auto region = codeRegionAt(annotator.image(), 0x1000);
    const auto bytes = *region->bytes.span(0, region->bytes.size());
    const std::uint64_t va = annotator.imageBase() + 0x1000;
    const auto all = startsFrom(d, bytes, va, 0, 100000);
    for (const std::vector<std::uint32_t>& known : {std::vector<std::uint32_t>{}, std::vector<std::uint32_t>{0}}) {
        SCOPED_TRACE(known.empty() ? "no known start" : "the region's start known");
        for (std::size_t k = 1; k < all.size(); k += 7) {
            const auto before = startsBefore(d, bytes, va, all[k], known, 16);
            ASSERT_FALSE(before.empty());
            const auto at = std::find(all.begin(), all.end(), before.front());
            ASSERT_NE(at, all.end()) << "start " << before.front() << " is not an instruction start";
            EXPECT_TRUE(std::equal(before.begin(), before.end(), at)) << "before " << all[k];
            EXPECT_EQ(at + static_cast<std::ptrdiff_t>(before.size()), all.begin() + static_cast<std::ptrdiff_t>(k));
        }
    }
}

TEST(Disasm, CallsThroughASlotAreFoundAndTheSearchStops)
{
    std::vector<std::uint8_t> code;
    // call [rip + x] to the slot at 0x2060, from three places, between nops.
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t at = 0x1000 + static_cast<std::uint32_t>(code.size());
        const std::uint32_t disp = 0x2060 - (at + 6);
        code.insert(code.end(), {0xFF, 0x15, static_cast<std::uint8_t>(disp), static_cast<std::uint8_t>(disp >> 8),
                                 static_cast<std::uint8_t>(disp >> 16), static_cast<std::uint8_t>(disp >> 24)});
        code.insert(code.end(), 10, 0x90);
    }
    const auto layout = codeImage(PeBuilder::Kind::PE32Plus, 0x8664, code);
    const CodeAnnotator annotator(layout);
    Disassembler d(CodeArch::X64);
    const auto region = codeRegionAt(annotator.image(), 0x1000);
    const auto bytes = *region->bytes.span(0, region->bytes.size());
    const std::uint64_t va = annotator.imageBase() + 0x1000;
    const auto found = callsThrough(d, bytes, va, annotator.imageBase() + 0x2060, nullptr);
    EXPECT_EQ(found, (std::vector<std::uint64_t>{va, va + 16, va + 32}));
    EXPECT_TRUE(callsThrough(d, bytes, va, annotator.imageBase() + 0x2068, nullptr).empty());
    EXPECT_TRUE(callsThrough(d, bytes, va, annotator.imageBase() + 0x2060, [](auto, auto) { return false; }).empty());
}

// The counts are those of the mingw-w64 objdump (-d -M intel -j .text): every
// "call" or "jmp" through the slot; each of them is named after the slot's
// import. The delay-load slots are those of the delay IATs, which mingw's
// thunks jump through (objdump on delay64.exe:
// "140001530: ff 25 ba 6c 00 00  jmp QWORD PTR [rip+0x6cba]  # 0x1400081f0").
TEST(Disasm, CallsThroughTheSlotsOfARealImageMatchObjdump)
{
    const struct {
        const char* file;
        const char* name;
        std::uint32_t slot;
        std::size_t calls;
    } slots[] = {
        {"hello64.exe", "KERNEL32.dll!DeleteCriticalSection", 0x9198, 2},
        {"hello64.exe", "KERNEL32.dll!EnterCriticalSection", 0x91A0, 4},
        {"hello64.exe", "KERNEL32.dll!LeaveCriticalSection", 0x91C8, 4},
        {"hello64.exe", "KERNEL32.dll!Sleep", 0x91D8, 1},
        {"hello64.exe", "msvcrt.dll!__initenv", 0x9210, 0}, // read, never called
        {"hello64.exe", "USER32.dll!MessageBeep", 0x92D0, 2},
        {"delay64.exe", "USER32.dll!MessageBoxA", 0x81F0, 2},
        {"delay64.exe", "WS2_32.dll!@9", 0x8208, 1},
        {"delay64.exe", "WS2_32.dll!@15", 0x8210, 1},
        {"delay32.exe", "USER32.dll!MessageBoxA", 0x7114, 1},
        {"delay32.exe", "WS2_32.dll!@9", 0x7120, 1},
        {"delay32.exe", "WS2_32.dll!@15", 0x7124, 1},
    };
    for (const auto& s : slots) {
        SCOPED_TRACE(std::string(s.file) + " " + s.name);
        const auto bytes = test::readTestData(s.file);
        std::shared_ptr<std::uint8_t[]> owner(new std::uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), owner.get());
        const auto layout = std::make_shared<const ImageLayout>(owner, bytes.size());
        const CodeAnnotator annotator(layout);
        ASSERT_TRUE(annotator.arch().has_value());
        Disassembler d(*annotator.arch());
        const auto region = codeRegionAt(annotator.image(), 0x1000);
        ASSERT_TRUE(region);
        const auto text = *region->bytes.span(0, region->bytes.size());
        const std::uint64_t va = annotator.imageBase() + 0x1000;
        const std::string* import = annotator.importAt(s.slot);
        ASSERT_NE(import, nullptr);
        EXPECT_EQ(*import, s.name);
        const auto found = callsThrough(d, text, va, annotator.imageBase() + s.slot, nullptr);
        EXPECT_EQ(found.size(), s.calls);
        EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
        for (const std::uint64_t at : found) {
            Instruction insn;
            ASSERT_TRUE(d.decode(text.subspan(static_cast<std::size_t>(at - va)), at, insn));
            EXPECT_EQ(annotator.comment(insn), s.name) << std::hex << at;
        }
    }
}

TEST(Disasm, StringsAreQuotedOnlyFromFourCharactersAndCutAt64)
{
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string quoted;
    } cases[] = {
        {"ASCII", {'a', 'b', 'c', 'd', 0}, "\"abcd\""},
        {"three characters", {'a', 'b', 'c', 0}, ""},
        {"control characters escaped", {'a', '\n', 'b', '\t', 0}, "\"a\\nb\\t\""},
        {"UTF-16", {'a', 0, 'b', 0, 'c', 0, 'd', 0, 0, 0}, "L\"abcd\""},
        {"not text", {0x01, 0x02, 0x03, 0x04}, ""},
        {"ends at the buffer", {'w', 'x', 'y', 'z'}, "\"wxyz\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quotedStringAt(ByteView(c.bytes.data(), c.bytes.size())), c.quoted);
    }
    const std::vector<std::uint8_t> longText(100, 'q');
    EXPECT_EQ(quotedStringAt(ByteView(longText.data(), longText.size())), "\"" + std::string(64, 'q') + "\"...");
}

TEST(Disasm, AnAddressOutsideTheRawDataHasNoRegion)
{
    const auto layout = codeImage(PeBuilder::Kind::PE32Plus, 0x8664, {0xC3});
    const LoaderImage& image = layout->loader();
    EXPECT_TRUE(codeRegionAt(image, 0x1000).has_value());
    // Past the one byte of raw data, inside the virtual size of nothing.
    EXPECT_FALSE(codeRegionAt(image, 0x1001).has_value());
    EXPECT_FALSE(codeRegionAt(image, 0x9000).has_value());
    // The header region is a region of its own.
    const auto headers = codeRegionAt(image, 0x10);
    ASSERT_TRUE(headers.has_value());
    EXPECT_EQ(headers->rva, 0u);
    EXPECT_TRUE(headers->name.empty());
    EXPECT_EQ(firstCodeSection(image), std::optional<std::uint32_t>(0x1000));
}

} // namespace
} // namespace vellumark
