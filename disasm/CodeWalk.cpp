#include "disasm/CodeWalk.h"

#include <algorithm>

namespace vellumark {

namespace {

// How far back a known code start may be and still be decoded from.
constexpr std::uint32_t kKnownStartReach = 4096;
// Points tried one after another when no known start meets end.
constexpr std::uint32_t kTries = 16;
// Instructions dropped at the start of a guessed stream that no other
// stream confirms: x86 code falls into step within a few instructions.
constexpr std::size_t kSettle = 4;

std::span<const std::uint8_t> from(std::span<const std::uint8_t> region, std::uint32_t offset, std::uint32_t end)
{
    return region.subspan(offset, end - offset);
}

// The starts of a stream decoded from `begin` up to end; empty unless one
// of its instructions ends exactly at end.
std::vector<std::uint32_t> streamTo(Disassembler& d, std::span<const std::uint8_t> region, std::uint64_t regionVa,
                                    std::uint32_t begin, std::uint32_t end)
{
    std::vector<std::uint32_t> starts;
    std::uint32_t at = begin;
    // The stream may run over end: decode in the region, then check.
    Instruction insn;
    while (at < end) {
        if (!d.decode(region.subspan(at), regionVa + at, insn))
            return {};
        starts.push_back(at);
        at += insn.size;
    }
    if (at != end)
        return {};
    return starts;
}

} // namespace

std::vector<std::uint32_t> startsFrom(Disassembler& d, std::span<const std::uint8_t> region, std::uint64_t regionVa,
                                      std::uint32_t from, std::size_t count)
{
    std::vector<std::uint32_t> starts;
    if (from >= region.size())
        return starts;
    starts.reserve(count);
    d.decodeAll(region.subspan(from), regionVa + from, [&](const Instruction& insn) {
        starts.push_back(static_cast<std::uint32_t>(insn.address - regionVa));
        return starts.size() < count;
    });
    return starts;
}

std::vector<std::uint32_t> startsBefore(Disassembler& d, std::span<const std::uint8_t> region, std::uint64_t regionVa,
                                        std::uint32_t end, std::span<const std::uint32_t> knownStarts,
                                        std::size_t wanted)
{
    std::vector<std::uint32_t> starts;
    end = static_cast<std::uint32_t>(std::min<std::uint64_t>(end, region.size()));
    if (end == 0)
        return starts;
    wanted = std::max<std::size_t>(wanted, 1);
    if (d.alignment() == 4 && end % 4 == 0) {
        const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(wanted, end / 4));
        for (std::uint32_t i = n; i > 0; --i)
            starts.push_back(end - 4 * i);
        return starts;
    }
    // The nearest known start before end, within reach.
    const auto it = std::lower_bound(knownStarts.begin(), knownStarts.end(), end);
    if (it != knownStarts.begin() && end - *std::prev(it) <= kKnownStartReach) {
        starts = streamTo(d, region, regionVa, *std::prev(it), end);
        if (!starts.empty())
            return starts;
    }
    // About six bytes an instruction, plus the ones dropped.
    const std::uint64_t back = std::min<std::uint64_t>((wanted + kSettle) * 6, kKnownStartReach);
    const std::uint32_t first = end > back ? static_cast<std::uint32_t>(end - back) : 0;
    // Every point tried whose stream meets end votes: the lines are the
    // instructions all those streams agree on, back from end. A stream from
    // the region's start is in step from its first byte and decides alone.
    std::vector<std::uint32_t> agreed;
    int streams = 0;
    for (std::uint32_t t = 0; t < kTries && first + t < end; ++t) {
        auto stream = streamTo(d, region, regionVa, first + t, end);
        if (stream.empty())
            continue;
        if (first + t == 0)
            return stream;
        if (streams++ == 0) {
            agreed = std::move(stream);
            continue;
        }
        std::size_t same = 0;
        while (same < agreed.size() && same < stream.size() &&
               agreed[agreed.size() - 1 - same] == stream[stream.size() - 1 - same])
            ++same;
        agreed.erase(agreed.begin(), agreed.end() - static_cast<std::ptrdiff_t>(same));
    }
    if (streams == 1 && agreed.size() > kSettle)
        agreed.erase(agreed.begin(), agreed.begin() + kSettle);
    if (!agreed.empty())
        return agreed;
    // No stream meets end: the stream from `first`, its last instruction
    // cut at end (decodeRow shows the cut one as data).
    std::uint32_t at = first;
    Instruction insn;
    while (at < end && d.decode(from(region, at, end), regionVa + at, insn)) {
        starts.push_back(at);
        at += insn.size;
    }
    if (first != 0 && starts.size() > kSettle)
        starts.erase(starts.begin(), starts.begin() + kSettle);
    return starts;
}

bool decodeRow(Disassembler& d, std::span<const std::uint8_t> region, std::uint64_t regionVa, std::uint32_t start,
               std::uint32_t limit, Instruction& out)
{
    if (start >= region.size())
        return false;
    limit = static_cast<std::uint32_t>(std::min<std::uint64_t>(limit, region.size()));
    if (limit <= start)
        limit = static_cast<std::uint32_t>(region.size());
    // ARM64 pairs an ADRP with the instruction after it: decode that one first.
    if (d.arch() == CodeArch::Arm64 && start >= 4)
        d.decode(region.subspan(start - 4, 4), regionVa + start - 4, out);
    return d.decode(from(region, start, limit), regionVa + start, out);
}

std::vector<std::uint64_t> callsThrough(Disassembler& d, std::span<const std::uint8_t> region, std::uint64_t regionVa,
                                        std::uint64_t slotVa,
                                        const std::function<bool(std::uint64_t, std::uint64_t)>& progress)
{
    std::vector<std::uint64_t> found;
    constexpr std::uint64_t kBlock = 64 * 1024;
    std::uint64_t nextReport = 0;
    bool stopped = false;
    d.decodeAll(region, regionVa, [&](const Instruction& insn) {
        const std::uint64_t done = insn.address - regionVa;
        if (done >= nextReport) {
            nextReport = done + kBlock;
            if (progress && !progress(done, region.size())) {
                stopped = true;
                return false;
            }
        }
        // ARM64 loads the slot (ADRP, LDR) and branches through a register:
        // the load is the one that names the slot.
        const bool through = (insn.flow != Flow::None && insn.flow != Flow::Return) ||
                             (d.arch() == CodeArch::Arm64 && insn.mnemonic.starts_with("ldr"));
        if (through && insn.memoryTarget == slotVa)
            found.push_back(insn.address);
        return true;
    });
    if (!stopped && progress)
        progress(region.size(), region.size());
    return found;
}

} // namespace vellumark
