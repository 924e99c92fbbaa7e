#pragma once
// The image checksum the loader checks for drivers and boot-time DLLs:
// 16-bit words with end-around carry, the CheckSum field left out, plus the
// file's length.

#include <cstdint>
#include <functional>
#include <optional>

#include "core/image/ByteView.h"

namespace vellumark {

// Where the CheckSum field lies (optional header + 64 in both layouts);
// nothing when e_lfanew cannot be read or the field's four bytes are not all
// in the buffer.
std::optional<std::uint64_t> checkSumFieldOffset(ByteView mem);

// The checksum of every byte of mem, the four bytes at fieldOffset counted
// as zero (none when no offset is given). `progress(done, total)` is called
// every few MiB and stops the work when it returns false: nothing then.
std::optional<std::uint32_t> imageCheckSum(ByteView mem, std::optional<std::uint64_t> fieldOffset,
                                           const std::function<bool(std::uint64_t, std::uint64_t)>& progress = {});

} // namespace vellumark
