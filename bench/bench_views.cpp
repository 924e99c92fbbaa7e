// FormShow plus the first show of the two long-listing windows, offscreen,
// beside the floor of their text (the same lines formatted into one string
// from a pre-built array). Compare the pairs' times in one run.
#include <benchmark/benchmark.h>

#include "bench/HexDumpFloor.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/BenchImages.h"
#include "bench/PaintCounter.h"
#include "core/text/MessageSink.h"
#include "core/text/HexFormat.h"
#include "tests/support/AllWindows.h"
#include "tests/support/HostileImages.h"
#include "tests/support/PeBuilder.h"
#include "views/directories/Unit_frm_BASERELOC.h"
#include "views/directories/Unit_frm_DELAY_IMPORT.h"
#include "views/directories/Unit_frm_EXPORT.h"
#include "views/directories/Unit_frm_IMPORT.h"
#include "views/directories/Unit_frm_SECURITY.h"
#include "widgets/ListingView.h"

using namespace vellumark;
using vellumark::test::PeBuilder;

namespace {

// 200 blocks of 1,000 entries give the 200,000 relocations in the benchmark's name.
constexpr std::uint32_t kBlocks = 200;
constexpr std::uint32_t kPerBlock = 1000;
constexpr std::uint32_t kCertSize = 1u << 20;

ImageBuffer relocImage()
{
    // An 8-byte block header plus 2 bytes an entry: 2,008 bytes a block, 401,600 for the
    // directory.
    const std::uint32_t blockSize = 8 + 2 * kPerBlock;
    const std::uint32_t dirSize = kBlocks * blockSize;
    PeBuilder b;
    b.section(".reloc", 0x10000, dirSize + 8, 0x400, dirSize + 8);
    // Directory 5 is the base relocation table; its address must match the section's, 0x10000.
    b.directory(5, 0x10000, dirSize);
    std::vector<std::uint8_t> bytes = b.build();
    // The section's file offset. Writing goes straight into the built bytes without a bounds
    // check, so the section's raw size must cover dirSize.
    std::uint32_t at = 0x400;
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at++] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    for (std::uint32_t blk = 0; blk < kBlocks; ++blk) {
        // A block opens with its page address and its size, header included. Pages run from 0x1000
        // to 0xC8000.
        put32(0x1000 * (blk + 1));
        put32(blockSize);
        for (std::uint32_t i = 0; i < kPerBlock; ++i) {
            // The top four bits hold type 3 (HIGHLOW), the low twelve the offset in the page.
            // Entry 1 is 0x3004 and entry 999 is 0x3F9C, so with 1,000 entries the mask cuts
            // nothing off.
            const std::uint32_t e = 0x3000 | ((i * 4) & 0xFFF);
            bytes[at++] = static_cast<std::uint8_t>(e);
            bytes[at++] = static_cast<std::uint8_t>(e >> 8);
        }
    }
    ImageBuffer out;
    out.replace(std::move(bytes));
    return out;
}

ImageBuffer certificateImage()
{
    PeBuilder b;
    // Unlike the other directories, number 4 holds a file offset, not an address in memory, so the
    // table needs no section and can simply follow the first 0x400 bytes.
    b.directory(4, 0x400, kCertSize);
    std::vector<std::uint8_t> bytes = b.build();
    bytes.resize(0x400 + kCertSize);
    // A fixed seed makes the same bytes in every run, so the view and its floor dump equal data.
    // The byte comes from bits 16 to 23 because the low bits of such a generator repeat quickly;
    // the first one is 0xDC.
    std::uint32_t x = 12345;
    for (std::uint32_t i = 0; i < kCertSize; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[0x400 + i] = static_cast<std::uint8_t>(x >> 16);
    }
    ImageBuffer out;
    out.replace(std::move(bytes));
    return out;
}

using bench::PaintCounter;

// Builds the window, shows it (FormShow runs) and lets it paint once.
template <class View>
void showOnce(benchmark::State& state, ImageBuffer& mem)
{
    NullSink sink;
    int paints = 0;
    int lines = 0;
    for (auto _ : state) {
        auto* view = new View(mem, sink);
        view->setAttribute(Qt::WA_DeleteOnClose, false);
        PaintCounter counter;
        // Installed before show() so that the first paint is counted too. The counter is declared
        // inside the loop, so it starts afresh with each view and outlives the view's deletion.
        view->Memo1->viewport()->installEventFilter(&counter);
        view->show();
        QCoreApplication::processEvents();
        // Reading the counters and deleting the view are left out of the time. The reported lines
        // and paints are those of the last iteration.
        state.PauseTiming();
        paints = counter.paints;
        lines = view->Memo1->lineCount();
        delete view;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["lines"] = lines;
    state.counters["paints"] = paints;
}

void BM_BASERELOC_FormShowAndShow_200k(benchmark::State& state)
{
    // Static because the library may call this function several times while it settles the
    // iteration count; the image is then built once, outside the timed loop.
    static ImageBuffer mem = relocImage();
    showOnce<Tfrm_BASERELOC>(state, mem);
}

void BM_SECURITY_FormShowAndShow_1MiB(benchmark::State& state)
{
    static ImageBuffer mem = certificateImage();
    showOnce<Tfrm_SECURITY>(state, mem);
}

void BM_EXPORT_FormShowAndShow_50k(benchmark::State& state)
{
    static ImageBuffer mem = bench::manyExports(50000);
    showOnce<Tfrm_EXPORT>(state, mem);
}

void BM_IMPORT_FormShowAndShow_2000Modules(benchmark::State& state)
{
    static ImageBuffer mem = bench::manyImports(2000);
    showOnce<Tfrm_IMPORT>(state, mem);
}

// The delay-load window shown, then each of its 16 modules picked in turn,
// over a table of 1 section (the floor) and of 65,535: the section table is
// read once per load, so its size should not show.
void BM_DELAY_IMPORT_ShowAndPickAll(benchmark::State& state)
{
    ImageBuffer mem;
    // The argument is the number of sections added to the first, so 0 and 65534 give 1 and 65,535.
    // The image depends on it and therefore cannot be static here.
    mem.replace(test::manyDelayImports(16, static_cast<std::uint32_t>(state.range(0))));
    NullSink sink;
    for (auto _ : state) {
        auto* view = new Tfrm_DELAY_IMPORT(mem, sink);
        view->setAttribute(Qt::WA_DeleteOnClose, false);
        view->show();
        QCoreApplication::processEvents();
        // The picks are made by calling the handler directly and are timed together with the
        // opening.
        for (int i = 0; i < 16; ++i)
            view->ComboBoxEx1Select(i);
        state.PauseTiming();
        delete view;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// The export view's floor: its 50,000 lines formatted with printf from an array.
void BM_Export_Floor_50k(benchmark::State& state)
{
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < 50000; ++i)
        names.push_back(bench::exportName(i));
    for (auto _ : state) {
        std::string text;
        char line[512];
        for (std::uint32_t i = 0; i < names.size(); ++i) {
            // Name 2 gives address 00010020 and ordinal 3. Names must stay well below 512
            // characters: snprintf returns the untruncated length, and append would then read past
            // the buffer.
            const int len = std::snprintf(line, sizeof line, "%8.8X        %4u       %s\n", 0x10000 + 16 * i, i + 1,
                                          names[i].c_str());
            text.append(line, static_cast<std::size_t>(len));
        }
        benchmark::DoNotOptimize(text.data());
    }
}

// Every window opened and shown once over a hostile image: the time a user
// waits, summed over all of them.
void BM_Hostile_EveryWindow(benchmark::State& state)
{
    // The argument indexes this list, so its order must agree with the range registered below.
    static const auto shapes = test::hostileImages();
    const auto& shape = shapes[static_cast<std::size_t>(state.range(0))];
    ImageBuffer mem;
    mem.replace(shape.make());
    NullSink sink;
    for (auto _ : state) {
        // Unlike in the benchmarks above, deleting the windows is timed as well, since the clock
        // is not paused.
        for (const auto& [name, make] : test::allWindows(mem, sink)) {
            QWidget* w = make();
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            w->show();
            QCoreApplication::processEvents();
            delete w;
        }
    }
    state.SetLabel(shape.name);
}

// The floors, as in the core benchmark.
void BM_Reloc_Floor(benchmark::State& state)
{
    std::vector<std::uint32_t> addresses;
    // The same addresses that relocImage encodes, already decoded: block 1, entry 5 is 0x2014.
    for (std::uint32_t blk = 0; blk < kBlocks; ++blk)
        for (std::uint32_t i = 0; i < kPerBlock; ++i)
            addresses.push_back(0x1000 * (blk + 1) + ((i * 4) & 0xFFF));
    for (auto _ : state) {
        std::string out;
        out.reserve(addresses.size() * 60);
        for (std::size_t k = 0; k < addresses.size(); ++k) {
            // The title goes before rows 0, 1000, 2000 and so on, the rule after rows 999, 1999
            // and so on, which frames the rows by block as in the image.
            if (k % kPerBlock == 0)
                out += "VirtualAddress:       SizeOfBlock:\n";
            out += formatHex(addresses[k], 8);
            out += "                 (3)    IMAGE_REL_BASED_HIGHLOW\n";
            if (k % kPerBlock == kPerBlock - 1)
                out += "--------------------------------------------------------\n";
        }
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_Certificate_Floor(benchmark::State& state)
{
    static ImageBuffer mem = certificateImage();
    // Copied out before timing, so the floor reads a plain array.
    const std::vector<std::uint8_t> table = mem.view().bytes(0x400, kCertSize);
    for (auto _ : state) {
        const std::string out = vellumark::bench::hexDumpFloor(table);
        benchmark::DoNotOptimize(out.data());
    }
}

} // namespace

BENCHMARK(BM_Export_Floor_50k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DELAY_IMPORT_ShowAndPickAll)->Arg(0)->Arg(65534)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EXPORT_FormShowAndShow_50k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IMPORT_FormShowAndShow_2000Modules)->Unit(benchmark::kMillisecond);
// One run per hostile shape, numbered from 0. The list's size is read during static
// initialization, before main() creates the QApplication, so hostileImages() must not depend on
// one.
BENCHMARK(BM_Hostile_EveryWindow)
    ->DenseRange(0, static_cast<int>(test::hostileImages().size()) - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reloc_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BASERELOC_FormShowAndShow_200k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Certificate_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SECURITY_FormShowAndShow_1MiB)->Unit(benchmark::kMillisecond);

// A main of its own is needed because widgets require a QApplication that lives through all the
// benchmarks.
int main(int argc, char** argv)
{
    // Must precede the QApplication, which picks its platform when constructed. A value already
    // set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform warns on every window shown; the figures matter here.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // Qt takes its own options out of argc and argv first, and the benchmark library then parses
    // what is left.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
