#pragma once
// Where instructions start in a region of code, going forwards or backwards
// from an address, and the search for every call or jump through one IAT
// slot. Offsets are within the region's bytes; the region sits at regionVa.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "core/analysis/Instruction.h"
#include "disasm/Disassembler.h"

namespace vellumark {

// Up to `count` instruction starts from `from` on, in order; fewer where the
// region ends.
std::vector<std::uint32_t> startsFrom(Disassembler& d, std::span<const std::uint8_t> region, std::uint64_t regionVa,
                                      std::uint32_t from, std::size_t count);

// Instruction starts before `end`, in order, the last one's instruction
// ending at `end` (one cut there shows as data). About `wanted` of them, at
// least one when end > 0. Our choice of method: decode forwards from the
// nearest known code start at most 4 KiB before end (knownStarts: offsets,
// sorted) when that stream meets end exactly; otherwise from each of 16
// points some bytes back, keeping the instructions on which every stream
// that meets end exactly agrees (streams fall into step within a few
// instructions; one stream alone loses its first few).
// ARM64 instructions are 4 bytes on 4-byte boundaries: no search there.
std::vector<std::uint32_t> startsBefore(Disassembler& d, std::span<const std::uint8_t> region, std::uint64_t regionVa,
                                        std::uint32_t end, std::span<const std::uint32_t> knownStarts,
                                        std::size_t wanted);

// The instruction whose start is `start`, made no longer than `limit` bytes
// (the next row's start): a longer one is shown as data up to there.
bool decodeRow(Disassembler& d, std::span<const std::uint8_t> region, std::uint64_t regionVa, std::uint32_t start,
               std::uint32_t limit, Instruction& out);

// The VAs of every call or jump in the region that goes through the memory
// at slotVa, in order. progress(done, total) is asked every block; the
// search ends early when it returns false.
std::vector<std::uint64_t> callsThrough(Disassembler& d, std::span<const std::uint8_t> region, std::uint64_t regionVa,
                                        std::uint64_t slotVa,
                                        const std::function<bool(std::uint64_t, std::uint64_t)>& progress);

} // namespace vellumark
