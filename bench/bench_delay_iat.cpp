// The delay-load import listing (every module picked in turn) and the IAT
// listing, from the loaded buffer to finished text, each beside its floor:
// the same lines formatted with printf into one string from a pre-built
// array. Compare the two, not absolute times.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/directories/DelayImportListing.h"
#include "core/directories/IatListing.h"
#include "tests/support/HostileImages.h"

using namespace vellumark;

namespace {

constexpr std::uint32_t kModules = 2000;
// Not passed to manyDelayImports, so it has to agree with the number of functions that image has
// per module; the item counts and the floor's rows rest on it.
constexpr std::uint32_t kFunctions = 20;
// Slots go in groups of 100, 99 functions and a closing zero, which makes 1,000 modules.
constexpr std::uint32_t kSlots = 100000;
// Room for the IAT listing's whole text in both runs: growing a 6 MB string
// costs page faults that would swamp what is compared.
constexpr std::size_t kTextBytes = 64 * kSlots;

ImageBuffer bufferOf(const std::vector<std::uint8_t>& bytes)
{
    ImageBuffer buf;
    buf.replace(bytes);
    return buf;
}

// As the window does: the module list once, then per pick the descriptor,
// its listing and every line's text.
void BM_DelayImportListing(benchmark::State& state)
{
    const ImageBuffer buf = bufferOf(test::manyDelayImports(kModules));
    for (auto _ : state) {
        // Made once per iteration and shared by the 2,000 picks, so its cost is spread over them
        // and not paid per module.
        auto image = std::make_shared<const LoaderImage>(buf.view(), platformOf(buf.view()));
        std::size_t bytes = delayImportTable(*image).modules.size();
        for (std::uint32_t m = 0; m < kModules; ++m) {
            // The dereference below relies on the image having a descriptor for each index under
            // kModules.
            const auto d = delayDescriptorAt(*image, m);
            const DelayImportFunctions f(buf.share(), image, *d);
            // Starts empty for each pick, so the string's growth counts here as it does in the
            // floor.
            std::string text;
            for (std::size_t i = 0; i < f.size(); ++i) {
                f.appendLine(i, text);
                text += '\n';
            }
            // Summing the lengths gives one result that depends on every text, which keeps the
            // work from being optimised away.
            bytes += text.size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    // 2,000 modules of 20 functions are 40,000 items per iteration, the same figure as in the
    // floor, so the two rates compare directly.
    state.SetItemsProcessed(state.iterations() * kModules * kFunctions);
}
BENCHMARK(BM_DelayImportListing)->Unit(benchmark::kMillisecond);

void BM_DelayImportListingFloor(benchmark::State& state)
{
    struct Row {
        std::uint32_t slot;
        std::uint32_t hint;
        std::string name;
    };
    // Only the number of names is used in the loop, standing beside the module count that starts
    // the sum in the benchmark above.
    std::vector<std::string> modules;
    for (std::uint32_t m = 0; m < kModules; ++m)
        modules.push_back("delay" + std::to_string(m) + ".dll");
    std::vector<Row> rows;
    // One set of 20 rows serves all modules. Slots are 4 bytes apart, from 0x2000 to 0x204C for
    // the last.
    for (std::uint32_t f = 0; f < kFunctions; ++f)
        rows.push_back({0x2000 + 4 * f, f, "DelayedFunction" + std::to_string(f)});
    for (auto _ : state) {
        std::size_t bytes = modules.size();
        char line[512];
        for (std::uint32_t m = 0; m < kModules; ++m) {
            std::string text = " RVA          Hint       Function  \n";
            for (const Row& r : rows) {
                // snprintf returns the full length even when it cuts the text short, so appending
                // len characters is right only while a line fits the buffer; these lines stay far
                // below 512.
                const int len = std::snprintf(line, sizeof line, "%8.8X      %4.4X      %s\n", r.slot, r.hint,
                                              r.name.c_str());
                text.append(line, static_cast<std::size_t>(len));
            }
            bytes += text.size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kModules * kFunctions);
}
BENCHMARK(BM_DelayImportListingFloor)->Unit(benchmark::kMillisecond);

// The map built once, then every line's text.
void BM_IatListing(benchmark::State& state)
{
    const ImageBuffer buf = bufferOf(test::bigIat(kSlots));
    for (auto _ : state) {
        // The loader image is made inside the loop too, so the time runs from the loaded buffer to
        // the finished text.
        const IatListing l(buf.share(), std::make_shared<const LoaderImage>(buf.view(), platformOf(buf.view())));
        std::string text;
        text.reserve(kTextBytes);
        for (std::size_t i = 0; i < l.size(); ++i) {
            l.appendLine(i, text);
            text += '\n';
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * kSlots);
}
BENCHMARK(BM_IatListing)->Unit(benchmark::kMillisecond);

void BM_IatListingFloor(benchmark::State& state)
{
    struct Row {
        std::uint32_t rva;
        unsigned long long value;
        const std::string* module;
        const std::string* function;
    };
    // Rows point into these two vectors, so both must be filled before the first row is made;
    // growing them later would move the strings and leave the pointers dangling.
    std::vector<std::string> modules, functions;
    for (std::uint32_t m = 0; m < kSlots / 100; ++m)
        modules.push_back("module" + std::to_string(m) + ".dll");
    for (std::uint32_t f = 0; f < 99; ++f)
        functions.push_back("ImportedFunction" + std::to_string(f));
    std::vector<Row> rows;
    for (std::uint32_t s = 0; s < kSlots; ++s) {
        // Slots 99, 199 and so on end a module's group: their value is 0 and they name no
        // function.
        const bool zero = s % 100 == 99;
        // Slot 250 gets RVA 0x1007D0, value 0x7FF800000320, module 2 and function 50.
        rows.push_back({0x100000 + 8 * s, zero ? 0 : 0x7FF800000000ULL + 16 * (s % 100), &modules[s / 100],
                        zero ? nullptr : &functions[s % 100]});
    }
    for (auto _ : state) {
        std::string text;
        text.reserve(kTextBytes);
        text += "RVA       Value             Import\n";
        char line[512];
        for (const Row& r : rows) {
            // A null function selects the short form without a name, so a closing slot prints its
            // RVA and sixteen zeros.
            const int len = r.function ? std::snprintf(line, sizeof line, "%8.8X  %16.16llX  %s!%s\n", r.rva, r.value,
                                                       r.module->c_str(), r.function->c_str())
                                       : std::snprintf(line, sizeof line, "%8.8X  %16.16llX\n", r.rva, r.value);
            text.append(line, static_cast<std::size_t>(len));
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * kSlots);
}
BENCHMARK(BM_IatListingFloor)->Unit(benchmark::kMillisecond);

} // namespace
