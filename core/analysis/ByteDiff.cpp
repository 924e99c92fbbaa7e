/*
 * Compares two views at equal offsets in 4096-byte blocks, looking at single bytes only in blocks
 * that memcmp finds unequal. The full comparison feeds differing bytes in ascending order to a
 * collector, which joins neighbours into runs and writes them into the result. The other two
 * functions keep no state: one rescans the views from a given offset, the other searches a
 * finished run list.
 */
#include "core/analysis/ByteDiff.h"

#include <algorithm>
#include <cstring>

namespace vellumark {

namespace {

// Equal blocks are skipped with memcmp; a block that differs is walked byte by byte.
constexpr std::uint64_t kBlock = 4096;
// Progress every 4 MiB.
constexpr std::uint64_t kProgressStep = 4u << 20;

class RunCollector {
public:
    explicit RunCollector(ByteDiff& out) : m_out(out) {}

    // A differing byte at `offset`: extends the open run or opens one.
    void add(std::uint64_t offset, std::uint64_t length)
    {
        // Adjacency alone decides, so a run continues across block borders: bytes 4095 and 4096
        // give one run of length 2.
        if (m_open && m_end == offset) {
            m_end += length;
            return;
        }
        close();
        m_open = true;
        m_start = offset;
        m_end = offset + length;
    }

    void close()
    {
        // Nothing is open before the first difference, or at the end for identical views.
        if (!m_open)
            return;
        m_open = false;
        ++m_out.runCount;
        m_out.differentBytes += m_end - m_start;
        if (m_out.runs.size() < kKeptByteRuns)
            m_out.runs.push_back({m_start, m_end - m_start});
    }

private:
    ByteDiff& m_out;
    bool m_open = false;
    std::uint64_t m_start = 0;
    std::uint64_t m_end = 0;
};

} // namespace

ByteDiff diffBytes(ByteView a, ByteView b, const DiffProgress& progress)
{
    ByteDiff out;
    RunCollector runs(out);
    const std::uint64_t common = std::min(a.size(), b.size());
    const std::uint64_t total = std::max(a.size(), b.size());
    std::uint64_t nextReport = 0;
    for (std::uint64_t at = 0; at < common;) {
        if (progress && at >= nextReport) {
            if (!progress(at, total)) {
                // The open run reaches the result only through close().
                runs.close();
                out.cancelled = true;
                return out;
            }
            nextReport = at + kProgressStep;
        }
        const std::uint64_t n = std::min(kBlock, common - at);
        // Both spans lie inside their views: at + n <= common.
        const auto sa = *a.span(at, n);
        const auto sb = *b.span(at, n);
        if (std::memcmp(sa.data(), sb.data(), static_cast<std::size_t>(n)) != 0) {
            for (std::size_t i = 0; i < sa.size(); ++i)
                if (sa[i] != sb[i])
                    runs.add(at + i, 1);
        }
        at += n;
    }
    // Joins the open run if the last common byte differs: sizes 10 and 14 with byte 9 different
    // give {9, 5}.
    if (total > common)
        runs.add(common, total - common);
    runs.close();
    // The work is done, so the return value is ignored.
    if (progress)
        progress(total, total);
    return out;
}

std::optional<std::uint64_t> nextDifference(ByteView a, ByteView b, std::uint64_t from)
{
    const std::uint64_t common = std::min(a.size(), b.size());
    for (std::uint64_t at = from; at < common;) {
        // The first step only reaches the next multiple of 4096: from 5000 it covers 3192 bytes.
        const std::uint64_t n = std::min(kBlock - at % kBlock, common - at);
        const auto sa = *a.span(at, n);
        const auto sb = *b.span(at, n);
        if (std::memcmp(sa.data(), sb.data(), static_cast<std::size_t>(n)) != 0) {
            for (std::size_t i = 0; i < sa.size(); ++i)
                if (sa[i] != sb[i])
                    return at + i;
        }
        at += n;
    }
    const std::uint64_t total = std::max(a.size(), b.size());
    if (total > common && from < total)
        return std::max(from, common);
    return std::nullopt;
}

// The binary search needs runs in ascending order without overlap. For {10, 5}, offset 14 finds
// that run and 15 the next.
std::size_t runAtOrAfter(const std::vector<ByteRun>& runs, std::uint64_t offset)
{
    // The first run that ends past offset.
    const auto it = std::upper_bound(runs.begin(), runs.end(), offset,
                                     [](std::uint64_t o, const ByteRun& r) { return o < r.offset + r.length; });
    return static_cast<std::size_t>(it - runs.begin());
}

} // namespace vellumark
