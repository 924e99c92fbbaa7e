// The section view over 65,535 sections: FormShow plus the first show,
// offscreen, beside the floor of its rows' texts (the ten columns of every
// row formatted into one string from a pre-built array). Compare the pair.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTreeView>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/text/MessageSink.h"
#include "tests/support/HostileImages.h"
#include "views/sections/Unit_frm_SECTION.h"

using namespace vellumark;

namespace {

// The largest count a 16-bit section field can hold, and the row count the view is checked
// against.
constexpr int kSections = 0xFFFF;

class QuietSink final : public MessageSink {
public:
    void message(const std::string&) override {}
    void errorReport(const std::string&) override {}
};

// Built on the first call and shared by later ones. It takes the first hostile image, so that
// entry has to be the one with 65,535 sections; the row check after the timed loop reports it if
// the list order changes.
ImageBuffer& manySections()
{
    static ImageBuffer buf = [] {
        ImageBuffer out;
        out.replace(test::hostileImages().front().make());
        return out;
    }();
    return buf;
}

void BM_SECTION_FormShowAndShow_65535(benchmark::State& state)
{
    ImageBuffer& mem = manySections();
    QuietSink sink;
    int rows = 0;
    for (auto _ : state) {
        auto* view = new TFrm_SECTION(mem, sink);
        // The loop deletes the view by hand, so Qt must not also delete it on close.
        view->setAttribute(Qt::WA_DeleteOnClose, false);
        view->show();
        // Runs the events that show() queued, so the first paint falls inside the timed part.
        QCoreApplication::processEvents();
        // Counting rows and tearing the view down stay out of the figure.
        state.PauseTiming();
        rows = view->ListView1->model()->rowCount();
        delete view;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    if (rows != kSections)
        state.SkipWithError("not every section listed");
    state.counters["rows"] = rows;
}

struct SectionRowFields {
    char name[9];
    std::uint32_t values[8];
    std::uint16_t counts[2];
};

void BM_Section_Floor_65535(benchmark::State& state)
{
    std::vector<SectionRowFields> rows(kSections);
    for (int i = 0; i < kSections; ++i) {
        const auto u = static_cast<std::uint32_t>(i);
        // Addresses step by 0x1000: row 0 gets 0x1000, row 2 gets 0x3000, and the last gets
        // 0x0FFFF000, which still fits 32 bits.
        rows[u] = {".s", {0x1000 + 0x1000 * u, 0x1000, 0x400, 0, 0, 0, 0, 0}, {0, 0}};
    }
    for (auto _ : state) {
        std::string text;
        // A row here takes 76 characters, so snprintf does not truncate and len is the number of
        // characters written.
        char line[256];
        for (const SectionRowFields& r : rows) {
            const int len = std::snprintf(line, sizeof line, "%s\t%8.8X\t%8.8X\t%8.8X\t%8.8X\t%8.8X\t%8.8X\t%8.8X\t%4.4X\t%4.4X\n",
                                          r.name, r.values[0], r.values[1], r.values[2], r.values[3], r.values[4],
                                          r.values[5], r.values[6], r.counts[0], r.counts[1]);
            text.append(line, static_cast<std::size_t>(len));
        }
        benchmark::DoNotOptimize(text.data());
    }
}

} // namespace

BENCHMARK(BM_Section_Floor_65535)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SECTION_FormShowAndShow_65535)->Unit(benchmark::kMillisecond);
