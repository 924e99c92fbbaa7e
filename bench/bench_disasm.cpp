// The disassembly beside its floors, in one run:
// - 1 MiB of x64 code made into lines (facts, then the five columns with the
//   comment) beside Capstone's own cs_disasm_iter loop over the same bytes,
//   with the same options (Intel syntax, details, skip-data);
// - opening at an address of a 300 MiB file beside a 4 KiB one: the layout,
//   the annotation's tables, the region and the lines the window decodes
//   first, forwards and backwards;
// - the search for calls through one IAT slot over 16 MiB beside a whole
//   decoding pass over the same bytes.
#include <benchmark/benchmark.h>

#include <capstone.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/analysis/CodeAnnotation.h"
#include "core/image/ImageLayout.h"
#include "disasm/CodeWalk.h"
#include "disasm/Disassembler.h"
#include "tests/support/PeBuilder.h"
#include "tests/support/TestData.h"

using namespace vellumark;

namespace {

// hello64.exe's .text, repeated to n bytes: real compiler output.
const std::vector<std::uint8_t>& codeOf(std::size_t n)
{
    static std::vector<std::uint8_t> code;
    if (code.size() != n) {
        const auto file = test::readTestData("hello64.exe");
        // .text: raw data at 0x400, 0x1800 bytes in the mingw sample.
        const std::vector<std::uint8_t> text(file.begin() + 0x400, file.begin() + 0x400 + 0x1800);
        code.clear();
        while (code.size() < n)
            code.insert(code.end(), text.begin(), text.end());
        code.resize(n);
    }
    return code;
}

std::shared_ptr<const ImageLayout> imageOf(const std::vector<std::uint8_t>& code)
{
    test::PeBuilder b(test::PeBuilder::Kind::PE32Plus);
    b.machine(0x8664);
    b.u32(b.optionalOffset() + 16, 0x1000);
    b.section(".text", 0x1000, static_cast<std::uint32_t>(code.size()), 0x400, static_cast<std::uint32_t>(code.size()));
    const auto& head = b.build();
    std::shared_ptr<std::uint8_t[]> owner(new std::uint8_t[0x400 + code.size()]);
    std::memcpy(owner.get(), head.data(), 0x400);
    std::memcpy(owner.get() + 0x400, code.data(), code.size());
    return std::make_shared<const ImageLayout>(owner, 0x400 + code.size());
}

void BM_Disasm_Floor_CapstoneIter_1MiB(benchmark::State& state)
{
    const auto& code = codeOf(1u << 20);
    csh h;
    cs_open(CS_ARCH_X86, CS_MODE_64, &h);
    cs_option(h, CS_OPT_SYNTAX, CS_OPT_SYNTAX_INTEL);
    cs_option(h, CS_OPT_DETAIL, CS_OPT_ON);
    cs_opt_skipdata skip{"db", nullptr, nullptr};
    cs_option(h, CS_OPT_SKIPDATA_SETUP, reinterpret_cast<size_t>(&skip));
    cs_option(h, CS_OPT_SKIPDATA, CS_OPT_ON);
    cs_insn* insn = cs_malloc(h);
    for (auto _ : state) {
        const std::uint8_t* p = code.data();
        std::size_t left = code.size();
        std::uint64_t address = 0x140001000;
        std::size_t n = 0;
        while (cs_disasm_iter(h, &p, &left, &address, insn))
            ++n;
        benchmark::DoNotOptimize(n);
    }
    cs_free(insn, 1);
    cs_close(&h);
}
BENCHMARK(BM_Disasm_Floor_CapstoneIter_1MiB)->Unit(benchmark::kMillisecond);

void BM_Disasm_Lines_1MiB(benchmark::State& state)
{
    const auto layout = imageOf(codeOf(1u << 20));
    const CodeAnnotator annotator(layout);
    Disassembler d(CodeArch::X64);
    const auto region = codeRegionAt(annotator.image(), 0x1000);
    const auto bytes = *region->bytes.span(0, region->bytes.size());
    CodeColumns columns;
    for (auto _ : state) {
        std::size_t n = 0;
        d.decodeAll(bytes, annotator.imageBase() + 0x1000, [&](const Instruction& insn) {
            makeColumns(insn, annotator, 16, columns);
            n += columns.comment.size() + 1;
            return true;
        });
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_Disasm_Lines_1MiB)->Unit(benchmark::kMillisecond);

// What the window does when it opens: the annotation, the region, 256 lines
// from the address and 64 before it.
void openAt(const std::shared_ptr<const ImageLayout>& layout, std::uint32_t rva)
{
    const CodeAnnotator annotator(layout);
    Disassembler d(*annotator.arch());
    const auto region = codeRegionAt(annotator.image(), rva);
    const auto bytes = *region->bytes.span(0, region->bytes.size());
    const std::uint64_t va = annotator.imageBase() + region->rva;
    benchmark::DoNotOptimize(startsFrom(d, bytes, va, rva - region->rva, 256));
    benchmark::DoNotOptimize(startsBefore(d, bytes, va, rva - region->rva, annotator.codeStarts(), 64));
}

void BM_Disasm_Open_4KiB(benchmark::State& state)
{
    const auto layout = imageOf(codeOf(4096));
    for (auto _ : state)
        openAt(layout, 0x1800);
}
BENCHMARK(BM_Disasm_Open_4KiB)->Unit(benchmark::kMillisecond);

void BM_Disasm_Open_300MiB(benchmark::State& state)
{
    const auto layout = imageOf(codeOf(300u << 20));
    std::uint32_t rva = 0x1000;
    for (auto _ : state) {
        openAt(layout, rva);
        // Any address: a different one each time, across the whole file.
        rva = 0x1000 + (rva * 2654435761u) % (300u << 20);
    }
}
BENCHMARK(BM_Disasm_Open_300MiB)->Unit(benchmark::kMillisecond);

void BM_Disasm_Floor_FullPass_16MiB(benchmark::State& state)
{
    const auto layout = imageOf(codeOf(16u << 20));
    Disassembler d(CodeArch::X64);
    const auto bytes = *layout->mem().span(0x400, 16u << 20);
    for (auto _ : state) {
        std::size_t n = 0;
        d.decodeAll(bytes, 0x140001000, [&](const Instruction&) {
            ++n;
            return true;
        });
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_Disasm_Floor_FullPass_16MiB)->Unit(benchmark::kMillisecond);

void BM_Disasm_FindCalls_16MiB(benchmark::State& state)
{
    const auto layout = imageOf(codeOf(16u << 20));
    Disassembler d(CodeArch::X64);
    const auto bytes = *layout->mem().span(0x400, 16u << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            callsThrough(d, bytes, 0x140001000, 0x1400091A0, [](std::uint64_t, std::uint64_t) { return true; }));
}
BENCHMARK(BM_Disasm_FindCalls_16MiB)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
