/*
 * Every conversion here yields an empty optional, whatever address is passed, and none of them
 * reads the image.
 */
#include "core/AddressCalc.h"

namespace vellumark {

std::optional<CalcResult> calcFromVa(ByteView, std::uint64_t) { return std::nullopt; }
std::optional<CalcResult> calcFromRva(ByteView, std::uint32_t) { return std::nullopt; }
std::optional<CalcResult> calcFromOffset(ByteView, std::uint32_t) { return std::nullopt; }

} // namespace vellumark
