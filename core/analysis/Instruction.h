#pragma once
// One decoded instruction as plain facts: what the disassembly library hands
// the annotation step and the window. No outside library is named here, so
// the core can annotate without one.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vellumark {

// The code a Machine value names; the rest are not disassembled.
enum class CodeArch : std::uint8_t { X86, X64, Arm64, Thumb2 };

// x86 0x14C, x64 0x8664, ARM64 0xAA64, ARMv7 Thumb-2 0x1C4; nothing for any other.
std::optional<CodeArch> codeArchOfMachine(std::uint16_t machine);

enum class Flow : std::uint8_t { None, Jump, ConditionalJump, Call, Return };

struct Instruction {
    std::uint64_t address = 0;
    std::uint8_t size = 0;
    // The first size bytes are the instruction's.
    std::array<std::uint8_t, 16> bytes{};
    std::string mnemonic;
    std::string operands;
    Flow flow = Flow::None;
    // Bytes that do not decode, shown as "db XX".
    bool data = false;
    // A direct branch or call's destination.
    std::optional<std::uint64_t> branchTarget;
    // Where a RIP-relative, PC-relative or absolute memory operand points.
    std::optional<std::uint64_t> memoryTarget;
    // An immediate operand that may be an address (push offset, mov reg, imm).
    std::optional<std::uint64_t> immediate;
};

} // namespace vellumark
