// The strings window over the 300 MiB synthetic image: its filter over
// 1,000,000 strings beside the floor (their texts laid end to end in one
// string, searched in one pass), the time from opening the window to its
// first rows, and the bytes it holds per string. Compare pairs in one run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHeaderView>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/SyntheticStrings.h"
#include "core/analysis/StringScan.h"
#include "tests/support/RecordingSink.h"
#include "views/strings/StringTable.h"
#include "views/strings/Unit_frm_STRINGS.h"

using namespace vellumark;

namespace {

constexpr std::size_t kFilterStrings = 1000000;
// Two letters: found in a few per cent of random text, as a word typed by
// a user is found in some strings.
constexpr const char* kNeedle = "ab";

ImageBuffer& image()
{
    static ImageBuffer mem = [] {
        ImageBuffer m;
        m.replace(bench::syntheticImage());
        return m;
    }();
    return mem;
}

struct Million {
    StringStore store;
    std::shared_ptr<const StringRowContext> context;
    // Every text in UTF-8, a line each; and the same in lower case.
    std::string texts;
    std::string lowered;
};

const Million& million()
{
    static const Million m = [] {
        Million out;
        const ByteView view = image().view();
        StringScanner scanner(view, StringScanOptions{});
        std::vector<FoundString> part;
        while (part.size() < kFilterStrings && scanner.scanSome(part, std::uint64_t{1} << 20))
            ;
        part.resize(kFilterStrings);
        out.store.append(part);
        out.context = std::make_shared<const StringRowContext>(image().layout());
        for (const FoundString& s : part) {
            out.texts += stringText(view, s);
            out.texts += '\n';
        }
        out.lowered = out.texts;
        std::transform(out.lowered.begin(), out.lowered.end(), out.lowered.begin(),
                       [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
        return out;
    }();
    return m;
}

std::size_t floorSearch(const std::string& texts, std::string_view needle)
{
    std::size_t found = 0;
    const std::string_view all(texts);
    for (std::size_t at = all.find(needle); at != std::string_view::npos; at = all.find(needle, at + 1))
        ++found;
    return found;
}

void filterBench(benchmark::State& state, const StringFilterOptions& wanted)
{
    const Million& m = million();
    const StringStore::Snapshot strings = m.store.snapshot();
    const StringFilter filter(wanted);
    std::size_t shown = 0;
    for (auto _ : state) {
        const auto ids = orderStrings(strings, 0, strings.size, filter, StringOrderSpec{}, *m.context);
        shown = ids->size();
        benchmark::DoNotOptimize(ids->data());
    }
    state.counters["strings"] = static_cast<double>(strings.size);
    state.counters["shown"] = static_cast<double>(shown);
}

} // namespace

// The floor: one search through the texts laid end to end.
static void BM_StringFilter_Floor(benchmark::State& state)
{
    const Million& m = million();
    std::size_t found = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(found = floorSearch(m.texts, kNeedle));
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_StringFilter_Floor)->Unit(benchmark::kMillisecond);

static void BM_StringFilter_Plain_Case(benchmark::State& state)
{
    filterBench(state, {QString::fromLatin1(kNeedle), false, true});
}
BENCHMARK(BM_StringFilter_Plain_Case)->Unit(benchmark::kMillisecond);

// Without case (the window's default) beside a floor that searches texts
// already in lower case: folding costs the floor nothing.
static void BM_StringFilter_FloorLowered(benchmark::State& state)
{
    const Million& m = million();
    std::size_t found = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(found = floorSearch(m.lowered, kNeedle));
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_StringFilter_FloorLowered)->Unit(benchmark::kMillisecond);

static void BM_StringFilter_Plain_NoCase(benchmark::State& state)
{
    filterBench(state, {QString::fromLatin1(kNeedle), false, false});
}
BENCHMARK(BM_StringFilter_Plain_NoCase)->Unit(benchmark::kMillisecond);

// For reference: every text decoded and matched by a regular expression.
static void BM_StringFilter_Regex(benchmark::State& state)
{
    filterBench(state, {QString::fromLatin1(kNeedle), true, false});
}
BENCHMARK(BM_StringFilter_Regex)->Unit(benchmark::kMillisecond);

// For reference: what any filter of the strings where they lie pays at
// least, one byte of each string read (its first cache line), in offset
// order.
static void BM_StringFilter_TouchEach(benchmark::State& state)
{
    const Million& m = million();
    const StringStore::Snapshot strings = m.store.snapshot();
    const ByteView view = image().view();
    unsigned sum = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < strings.size; ++i)
            sum += view.u8(strings[i].offset()).value_or(0);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_StringFilter_TouchEach)->Unit(benchmark::kMillisecond);

// From show() to the first rows in the model and drawn.
static void BM_StringsWindow_FirstRows_300MiB(benchmark::State& state)
{
    ImageBuffer& mem = image();
    test::RecordingSink sink;
    for (auto _ : state) {
        auto* w = new Tfrm_STRINGS(mem, sink);
        QElapsedTimer timer;
        timer.start();
        w->show();
        while (w->tableModel()->rowCount() == 0)
            QCoreApplication::processEvents();
        w->ListView1->viewport()->repaint();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) * 1e-9);
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_StringsWindow_FirstRows_300MiB)->UseManualTime()->Unit(benchmark::kMillisecond);

// The whole scan through the window, then a sort on the worker; the bytes
// held per string in file order and sorted.
static void BM_StringsWindow_ScanAndSort_300MiB(benchmark::State& state)
{
    ImageBuffer& mem = image();
    test::RecordingSink sink;
    double strings = 0, heldNatural = 0, heldSorted = 0;
    for (auto _ : state) {
        auto* w = new Tfrm_STRINGS(mem, sink);
        w->show();
        w->waitUntilIdle();
        strings = static_cast<double>(w->tableModel()->store().size());
        heldNatural = static_cast<double>(w->tableModel()->bytesHeld()) / strings;
        w->ListView1->header()->setSortIndicator(ColLength, Qt::DescendingOrder);
        w->waitUntilIdle();
        heldSorted = static_cast<double>(w->tableModel()->bytesHeld()) / strings;
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["strings"] = strings;
    state.counters["held_per_string"] = heldNatural;
    state.counters["held_per_string_sorted"] = heldSorted;
}
BENCHMARK(BM_StringsWindow_ScanAndSort_300MiB)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
