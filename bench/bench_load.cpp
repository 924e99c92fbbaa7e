// Loading a 300 MiB file beside its floor: the same file copied out of the
// page cache through one reused 16 MiB buffer, which takes no page faults.
// A read into fresh memory, the earlier floor, is shown beside them: its time
// goes to faulting the new pages in, not to reading.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

#include "core/image/FileRead.h"
#include "core/image/LoadCheck.h"
#include "tests/support/PeBuilder.h"

using namespace vellumark;

namespace {

constexpr std::uint32_t kSize = 300u << 20;

// Written once; the page cache then holds it for every case.
const std::string& bigFile()
{
    static const std::string path = [] {
        test::PeBuilder b;
        b.section(".big", 0x1000, kSize, 0x400, kSize);
        const std::string p = (std::filesystem::temp_directory_path() / "vellumark_bench_300MiB.exe").string();
        std::FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(b.build().data(), 1, b.build().size(), f);
        std::fclose(f);
        return p;
    }();
    return path;
}

// The process's anonymous memory held in 2 MiB pages, in MiB: what the
// kernel granted of the huge pages a load asks for. A 4 KiB fault costs
// hundreds of times a huge page's share of one, so a load's time follows it.
double hugePagesMiB()
{
    std::FILE* f = std::fopen("/proc/self/smaps_rollup", "r");
    if (!f)
        return -1;
    char line[256];
    double kib = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "AnonHugePages: %lf kB", &kib) == 1)
            break;
    std::fclose(f);
    return kib < 0 ? -1 : kib / 1024;
}

void BM_Load_300MiB(benchmark::State& state)
{
    // Written before the clock starts: the first case would otherwise time the writing.
    (void)bigFile();
    NullSink sink;
    double huge = 0;
    for (auto _ : state) {
        ImageBuffer mem;
        if (!readWholeFile(bigFile(), mem) || checkDosHeader(mem.view()) != DosCheck::MZ)
            state.SkipWithError("not loaded");
        benchmark::DoNotOptimize(summarise(mem.view(), sink).numberOfSections);
        state.PauseTiming();
        huge = hugePagesMiB();
        state.ResumeTiming();
    }
    state.counters["huge_MiB"] = huge;
}
BENCHMARK(BM_Load_300MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Load_300MiB_FreshRead(benchmark::State& state)
{
    for (auto _ : state) {
        const int fd = ::open(bigFile().c_str(), O_RDONLY);
        const auto size = static_cast<std::size_t>(::lseek(fd, 0, SEEK_END));
        ::lseek(fd, 0, SEEK_SET);
        std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[size]);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::read(fd, data.get() + done, size - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(data.get());
    }
}
BENCHMARK(BM_Load_300MiB_FreshRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Load_300MiB_PageCacheFloor(benchmark::State& state)
{
    static std::vector<std::uint8_t> chunk(std::size_t{16} << 20);
    for (auto _ : state) {
        const int fd = ::open(bigFile().c_str(), O_RDONLY);
        std::size_t done = 0;
        for (;;) {
            const ssize_t n = ::read(fd, chunk.data(), chunk.size());
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
        if (done < kSize)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(chunk.data());
    }
}
BENCHMARK(BM_Load_300MiB_PageCacheFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
