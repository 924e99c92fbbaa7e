#pragma once
// The runs of bytes in which two views differ, compared at the same offsets:
// the whole of each file, or a section's raw data against its match. Every
// read goes through the views, so neither side is ever read past its end.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/image/ByteView.h"

namespace vellumark {

// [offset, offset + length) of both views.
struct ByteRun {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// Our choice: the first 1,048,576 runs are kept (16 MiB), every run is
// counted. Two files that differ in every other byte would otherwise need
// 16 bytes of memory per two bytes of file.
inline constexpr std::size_t kKeptByteRuns = 1u << 20;

struct ByteDiff {
    // The runs in offset order, at most kKeptByteRuns of them. Where one view
    // is longer, its tail past the shorter one's end is the last run.
    std::vector<ByteRun> runs;
    std::uint64_t runCount = 0;      // every run, kept or not
    std::uint64_t differentBytes = 0; // the bytes in them
    bool cancelled = false;          // progress said stop; the runs are those found so far
};

// Called with the bytes compared so far and the total now and then; false stops the work.
using DiffProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// The runs where `a` and `b` differ. Identical views give no run.
ByteDiff diffBytes(ByteView a, ByteView b, const DiffProgress& progress = {});

// The first offset at or after `from` where the views differ (the longer
// view's tail differs throughout); nothing when there is none.
std::optional<std::uint64_t> nextDifference(ByteView a, ByteView b, std::uint64_t from);

// The kept run that holds `offset`, or the first one after it; runs.size() when none.
std::size_t runAtOrAfter(const std::vector<ByteRun>& runs, std::uint64_t offset);

} // namespace vellumark
