/*
 * Turns a Machine value into the instruction set to decode by exact match, keeping no state.
 */
#include "core/analysis/Instruction.h"

namespace vellumark {

std::optional<CodeArch> codeArchOfMachine(std::uint16_t machine)
{
    switch (machine) {
    case 0x014C:
        return CodeArch::X86;
    case 0x8664:
        return CodeArch::X64;
    case 0xAA64:
        return CodeArch::Arm64;
    case 0x01C4:
        return CodeArch::Thumb2;
    default:
        // Zero lands here too, so test the result before dereferencing it.
        return std::nullopt;
    }
}

} // namespace vellumark
