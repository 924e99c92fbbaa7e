#pragma once
// A small wrapper over Capstone: one handle per window, made with its
// options once (Intel syntax for x86, details on, undecodable bytes skipped
// as data), decoding bytes in place into plain facts (core/analysis/Instruction.h).
// No Capstone type leaves this unit.

#include <cstdint>
#include <memory>
#include <span>

#include "core/analysis/Instruction.h"

namespace vellumark {

class Disassembler {
public:
    explicit Disassembler(CodeArch arch);
    ~Disassembler();
    Disassembler(const Disassembler&) = delete;
    Disassembler& operator=(const Disassembler&) = delete;

    // False when Capstone could not make the handle; nothing decodes then.
    bool ok() const;
    CodeArch arch() const { return m_arch; }
    // The least instruction size: a backwards step's alignment.
    unsigned alignment() const;

    // Decodes the instruction at the start of code, placed at address, into
    // out. Bytes that do not decode become data ("db") of the architecture's
    // skip size, or of what is left when fewer bytes remain. False only when
    // code is empty or the handle is not ok.
    bool decode(std::span<const std::uint8_t> code, std::uint64_t address, Instruction& out);

    // Decodes from the start of code onwards, calling fn(const Instruction&)
    // for each until fn returns false or the bytes end.
    template <class F>
    void decodeAll(std::span<const std::uint8_t> code, std::uint64_t address, F&& fn)
    {
        Instruction insn;
        std::uint64_t at = 0;
        while (at < code.size() && decode(code.subspan(static_cast<std::size_t>(at)), address + at, insn)) {
            at += insn.size;
            if (!fn(static_cast<const Instruction&>(insn)))
                return;
        }
    }

private:
    struct Handle;
    CodeArch m_arch;
    std::unique_ptr<Handle> m_handle;
};

} // namespace vellumark
