// The hex view window offscreen: opening it over 300 MiB beside opening it
// over 4 KiB (construction, FormShow and the first paint of the bytes), and a
// jump to a far offset and its repaint beside formatting one screen of rows.
// Compare each pair in one run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/HexDumpFloor.h"
#include "bench/PaintCounter.h"
#include "core/text/MessageSink.h"
#include "tests/support/PeBuilder.h"
#include "views/hex/Unit_frm_HEX.h"
#include "widgets/HexView.h"

using namespace vellumark;
using Clock = std::chrono::steady_clock;

namespace {

using bench::PaintCounter;

// A PE32 image of `size` bytes: the headers, then one section over the rest,
// pseudo-random bytes.
std::shared_ptr<std::uint8_t[]> image(std::uint32_t size)
{
    test::PeBuilder b;
    b.section(".data", 0x1000, size - 0x400, 0x400, size - 0x400, 0xC0000040u);
    b.resize(0x400);
    const std::vector<std::uint8_t>& head = b.build();
    std::shared_ptr<std::uint8_t[]> bytes(new std::uint8_t[size]);
    std::memcpy(bytes.get(), head.data(), head.size());
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (std::size_t i = head.size(); i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        bytes[i] = static_cast<std::uint8_t>(x >> 56);
    }
    return bytes;
}

constexpr std::uint32_t k300MiB = 300u << 20;

const std::shared_ptr<std::uint8_t[]>& image300()
{
    static const auto bytes = image(k300MiB);
    return bytes;
}

// Processes events until the bytes are painted once more than `before`;
// false when no paint came within 10 s.
bool waitForPaint(const PaintCounter& counter, int before)
{
    QElapsedTimer t;
    t.start();
    while (counter.paints <= before) {
        QCoreApplication::processEvents();
        if (t.elapsed() > 10000)
            return false;
    }
    return true;
}

// From construction through show() to the first paint of the bytes. Each
// round starts from a fresh load, so the window also reads the layout.
void openAndPaint(benchmark::State& state, const std::shared_ptr<std::uint8_t[]>& bytes, std::uint32_t size)
{
    NullSink sink;
    ImageBuffer mem;
    for (auto _ : state) {
        mem.adopt(bytes, size);
        const auto t0 = Clock::now();
        auto* view = new Tfrm_HEX(mem, sink);
        view->setAttribute(Qt::WA_DeleteOnClose, false);
        PaintCounter counter;
        view->HexView1->viewport()->installEventFilter(&counter);
        view->show();
        const bool painted = waitForPaint(counter, 0);
        const auto t1 = Clock::now();
        delete view;
        QCoreApplication::processEvents();
        if (!painted) {
            state.SkipWithError("no paint");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
}

void BM_HexView_OpenAndPaint_4KiB(benchmark::State& state)
{
    static const auto bytes = image(4096);
    openAndPaint(state, bytes, 4096);
}

void BM_HexView_OpenAndPaint_300MiB(benchmark::State& state)
{
    openAndPaint(state, image300(), k300MiB);
}

// Far places in the file, visited in turn so that every jump moves.
constexpr std::uint64_t kJumps[] = {0x12A3B5C7, 0x00102030, 0x0ABCDEF1, 0x12000000 - 0x100};
// The same over 4 KiB: every one scrolls, as the screen shows 30 rows of 256.
constexpr std::uint64_t kSmallJumps[] = {0xE00, 0x100, 0x900, 0x500};

// A hex window over the bytes, shown, its bytes' paints counted.
struct ShownHexView {
    NullSink sink;
    ImageBuffer mem;
    PaintCounter counter;
    std::unique_ptr<Tfrm_HEX> view;

    ShownHexView(const std::shared_ptr<std::uint8_t[]>& bytes, std::uint32_t size)
    {
        mem.adopt(bytes, size);
        view = std::make_unique<Tfrm_HEX>(mem, sink);
        view->setAttribute(Qt::WA_DeleteOnClose, false);
        view->HexView1->viewport()->installEventFilter(&counter);
        view->show();
    }
};

// The window's go-to path as other windows' requests reach it: the range
// selected and brought into view, then everything it changed repainted.
template <std::size_t N>
void jumpAndPaint(benchmark::State& state, const std::shared_ptr<std::uint8_t[]>& bytes, std::uint32_t size,
                  const std::uint64_t (&jumps)[N])
{
    ShownHexView shown(bytes, size);
    Tfrm_HEX& view = *shown.view;
    PaintCounter& counter = shown.counter;
    if (!waitForPaint(counter, 0)) {
        state.SkipWithError("no paint");
        return;
    }
    std::size_t k = 0;
    for (auto _ : state) {
        const int before = counter.paints;
        view.showRange(jumps[k++ % N], 16);
        if (!waitForPaint(counter, before)) {
            state.SkipWithError("no paint");
            break;
        }
    }
    state.counters["rows"] = view.HexView1->rowsOnScreen();
}

void BM_HexView_JumpAndPaint_300MiB(benchmark::State& state)
{
    jumpAndPaint(state, image300(), k300MiB, kJumps);
}

// Whether a jump depends on the file's size or the distance: the same in 4 KiB.
void BM_HexView_JumpAndPaint_4KiB(benchmark::State& state)
{
    static const auto bytes = image(4096);
    jumpAndPaint(state, bytes, 4096, kSmallJumps);
}

// The jump without its repaint: go-to and scroll, and every panel the window
// updates at once (status line, inspector, region list); the paint events
// it leaves are handled outside the timing.
void BM_HexView_GoToAndScroll_300MiB(benchmark::State& state)
{
    ShownHexView shown(image300(), k300MiB);
    Tfrm_HEX& view = *shown.view;
    if (!waitForPaint(shown.counter, 0)) {
        state.SkipWithError("no paint");
        return;
    }
    std::size_t k = 0;
    for (auto _ : state) {
        view.showRange(kJumps[k++ % std::size(kJumps)], 16);
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// What the jump costs beyond painting: the bytes repainted where they are,
// the same window, nothing else changed.
void BM_HexView_RepaintInPlace_300MiB(benchmark::State& state)
{
    ShownHexView shown(image300(), k300MiB);
    Tfrm_HEX& view = *shown.view;
    PaintCounter& counter = shown.counter;
    view.showRange(kJumps[0], 16);
    if (!waitForPaint(counter, 0)) {
        state.SkipWithError("no paint");
        return;
    }
    for (auto _ : state) {
        const int before = counter.paints;
        view.HexView1->viewport()->update();
        if (!waitForPaint(counter, before)) {
            state.SkipWithError("no paint");
            break;
        }
    }
}

// The floor: the rows one screen shows (as many as the window above fits),
// read at the same places and formatted offset, hex and text into a string.
void BM_HexView_OneScreenFloor(benchmark::State& state)
{
    NullSink sink;
    ImageBuffer mem;
    mem.adopt(image300(), k300MiB);
    int rows = 0;
    {
        Tfrm_HEX view(mem, sink);
        view.setAttribute(Qt::WA_DeleteOnClose, false);
        view.show();
        QCoreApplication::processEvents();
        rows = view.HexView1->rowsOnScreen();
    }
    QCoreApplication::processEvents();
    const ByteView bytes = mem.view();
    std::size_t k = 0;
    for (auto _ : state) {
        const std::uint64_t at = kJumps[k++ % std::size(kJumps)] / 16 * 16;
        const std::string out = bench::hexDumpFloor(bytes.bytes(at, static_cast<std::uint64_t>(rows) * 16));
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["rows"] = rows;
}

} // namespace

BENCHMARK(BM_HexView_OpenAndPaint_4KiB)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HexView_OpenAndPaint_300MiB)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HexView_OneScreenFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HexView_JumpAndPaint_300MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HexView_JumpAndPaint_4KiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HexView_GoToAndScroll_300MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HexView_RepaintInPlace_300MiB)->Unit(benchmark::kMicrosecond);
