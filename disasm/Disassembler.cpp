/*
 * Turns raw bytes into Instruction records through Capstone, for x86, x64, ARM64 and Thumb-2 code.
 * The constructor opens one Capstone handle and allocates one reusable instruction; decode()
 * overwrites that instruction, then works out flow, branch target and memory target from its
 * groups, mnemonic and operands. Bytes that make no instruction come back as a "db" row through
 * setData(), so a walk over a region keeps moving. On ARM64 the handle also remembers an ADRP from
 * one call to the next, so the order in which addresses are decoded changes the result.
 */
#include "disasm/Disassembler.h"

#include <capstone.h>

#include <algorithm>
#include <cstring>

namespace vellumark {

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

// The caller keeps n within out.bytes, since the copy is not clipped here. Bytes 0x0F 0xA3 give
// the operands "0F, A3". Flow and the three optional values are reset because callers reuse one
// Instruction, and the row before would otherwise show through.
void setData(const std::uint8_t* bytes, std::size_t n, std::uint64_t address, Instruction& out)
{
    out.address = address;
    out.size = static_cast<std::uint8_t>(n);
    std::memcpy(out.bytes.data(), bytes, n);
    out.mnemonic = "db";
    out.operands.clear();
    for (std::size_t i = 0; i < n; ++i) {
        if (i != 0)
            out.operands += ", ";
        out.operands += kHexDigits[bytes[i] >> 4];
        out.operands += kHexDigits[bytes[i] & 0xF];
    }
    out.flow = Flow::None;
    out.data = true;
    out.branchTarget.reset();
    out.memoryTarget.reset();
    out.immediate.reset();
}

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

} // namespace

// ok is true only while cs is open, and insn is set only after cs_malloc succeeded; the destructor
// tests each before releasing it.
struct Disassembler::Handle {
    csh cs = 0;
    cs_insn* insn = nullptr;
    bool ok = false;
    // The last ADRP on ARM64: its register, page and the address after it,
    // so that the LDR or ADD that follows it points somewhere.
    unsigned adrpReg = 0;
    std::uint64_t adrpPage = 0;
    // All ones means that no ADRP is pending: no instruction on a 4-byte boundary has that
    // address.
    std::uint64_t adrpNext = ~std::uint64_t{0};

    ~Handle()
    {
        if (insn)
            cs_free(insn, 1);
        if (ok)
            cs_close(&cs);
    }
};

Disassembler::Disassembler(CodeArch arch) : m_arch(arch), m_handle(std::make_unique<Handle>())
{
    cs_arch csArch = CS_ARCH_X86;
    cs_mode mode = CS_MODE_32;
    switch (arch) {
    case CodeArch::X86:
        break;
    case CodeArch::X64:
        mode = CS_MODE_64;
        break;
    case CodeArch::Arm64:
        csArch = CS_ARCH_ARM64;
        mode = CS_MODE_ARM;
        break;
    case CodeArch::Thumb2:
        csArch = CS_ARCH_ARM;
        mode = CS_MODE_THUMB;
        break;
    }
    // A failed open leaves ok false and insn null, so decode() returns false and the destructor
    // releases nothing.
    if (cs_open(csArch, mode, &m_handle->cs) != CS_ERR_OK)
        return;
    m_handle->ok = true;
    if (csArch == CS_ARCH_X86)
        cs_option(m_handle->cs, CS_OPT_SYNTAX, CS_OPT_SYNTAX_INTEL);
    // Detail has to be on before cs_malloc below, which allocates the detail block only when the
    // option is set; decode() reads that block for every real instruction.
    cs_option(m_handle->cs, CS_OPT_DETAIL, CS_OPT_ON);
    // Capstone copies the options; the mnemonic is a literal.
    cs_opt_skipdata skip{"db", nullptr, nullptr};
    // With no callback given, Capstone picks the skip step itself: one byte on x86, two in Thumb,
    // four on ARM64.
    cs_option(m_handle->cs, CS_OPT_SKIPDATA_SETUP, reinterpret_cast<size_t>(&skip));
    cs_option(m_handle->cs, CS_OPT_SKIPDATA, CS_OPT_ON);
    m_handle->insn = cs_malloc(m_handle->cs);
    // Closing here and clearing ok keeps the destructor from closing the handle a second time.
    if (!m_handle->insn) {
        cs_close(&m_handle->cs);
        m_handle->ok = false;
    }
}

Disassembler::~Disassembler() = default;

bool Disassembler::ok() const { return m_handle->ok; }

// startsBefore() takes a result of 4 as leave to step back in fixed four-byte rows without
// decoding; x86 gets 1 because its instructions may start at any byte.
unsigned Disassembler::alignment() const
{
    switch (m_arch) {
    case CodeArch::Arm64:
        return 4;
    case CodeArch::Thumb2:
        return 2;
    default:
        return 1;
    }
}

bool Disassembler::decode(std::span<const std::uint8_t> code, std::uint64_t address, Instruction& out)
{
    if (code.empty() || !m_handle->ok)
        return false;
    // Capstone moves these three past what it decodes, so it works on copies; the caller steps on
    // by out.size instead.
    const std::uint8_t* p = code.data();
    std::size_t left = code.size();
    std::uint64_t at = address;
    cs_insn* insn = m_handle->insn;
    if (!cs_disasm_iter(m_handle->cs, &p, &left, &at, insn)) {
        // Fewer bytes than one skip step are left: they are data too.
        setData(code.data(), std::min<std::size_t>(code.size(), out.bytes.size()), address, out);
        return true;
    }
    // Id 0 marks bytes that Capstone skipped as data. They carry no valid detail, so this has to
    // return before the groups and operands are read.
    if (insn->id == 0) {
        setData(insn->bytes, insn->size, address, out);
        return true;
    }
    out.address = insn->address;
    out.size = static_cast<std::uint8_t>(insn->size);
    std::memcpy(out.bytes.data(), insn->bytes, std::min<std::size_t>(insn->size, out.bytes.size()));
    out.mnemonic.assign(insn->mnemonic);
    out.operands.assign(insn->op_str);
    out.data = false;
    out.flow = Flow::None;
    out.branchTarget.reset();
    out.memoryTarget.reset();
    out.immediate.reset();

    const cs_detail* d = insn->detail;
    bool jump = false, call = false, ret = false;
    for (std::uint8_t g = 0; g < d->groups_count; ++g) {
        jump = jump || d->groups[g] == CS_GRP_JUMP;
        call = call || d->groups[g] == CS_GRP_CALL;
        ret = ret || d->groups[g] == CS_GRP_RET;
    }
    const char* m = insn->mnemonic;

    // Call is tested first, then return, then jump, so an instruction in several groups takes the
    // first that fits.
    if (m_arch == CodeArch::X86 || m_arch == CodeArch::X64) {
        if (call)
            out.flow = Flow::Call;
        else if (ret)
            out.flow = Flow::Return;
        else if (jump)
            out.flow = std::strcmp(m, "jmp") == 0 ? Flow::Jump : Flow::ConditionalJump;
        const cs_x86& x = d->x86;
        for (std::uint8_t i = 0; i < x.op_count; ++i) {
            const cs_x86_op& op = x.operands[i];
            // Capstone gives a relative branch's immediate as the absolute target: E8 00 00 00 00
            // at 0x401000 yields 0x401005. For other instructions only 32-bit x86 keeps an
            // immediate, the first one, cut to 32 bits, so -1 becomes 0xFFFFFFFF.
            if (op.type == X86_OP_IMM) {
                if (out.flow == Flow::Call || out.flow == Flow::Jump || out.flow == Flow::ConditionalJump)
                    out.branchTarget = static_cast<std::uint64_t>(op.imm);
                else if (!out.immediate && m_arch == CodeArch::X86)
                    out.immediate = static_cast<std::uint32_t>(op.imm);
            } else if (op.type == X86_OP_MEM) {
                // RIP-relative operands count from the next instruction: six bytes at 0x140001000
                // with displacement 0x10 point to 0x140001016. An operand without base or index is
                // an absolute address, but fs:[0x30] is left out, because it counts from that
                // segment's base.
                if (op.mem.base == X86_REG_RIP && op.mem.index == X86_REG_INVALID)
                    out.memoryTarget = insn->address + insn->size + static_cast<std::uint64_t>(op.mem.disp);
                else if (op.mem.base == X86_REG_INVALID && op.mem.index == X86_REG_INVALID &&
                         (op.mem.segment == X86_REG_INVALID || op.mem.segment == X86_REG_DS))
                    out.memoryTarget = m_arch == CodeArch::X86 ? static_cast<std::uint32_t>(op.mem.disp)
                                                               : static_cast<std::uint64_t>(op.mem.disp);
            }
        }
        return true;
    }

    if (m_arch == CodeArch::Arm64) {
        const bool branch = jump || startsWith(m, "b.") || std::strcmp(m, "b") == 0 || startsWith(m, "cb") ||
                            startsWith(m, "tb") || std::strcmp(m, "br") == 0;
        if (call || std::strcmp(m, "bl") == 0 || std::strcmp(m, "blr") == 0)
            out.flow = Flow::Call;
        else if (ret || std::strcmp(m, "ret") == 0)
            out.flow = Flow::Return;
        else if (branch)
            out.flow = (std::strcmp(m, "b") == 0 || std::strcmp(m, "br") == 0) ? Flow::Jump : Flow::ConditionalJump;
        const cs_arm64& a = d->arm64;
        const bool adrp = std::strcmp(m, "adrp") == 0;
        // True only when this instruction starts right where the last ADRP ended. It is read here
        // because adrpNext is reset after the loop.
        const bool pairs = m_handle->adrpNext == insn->address;
        for (std::uint8_t i = 0; i < a.op_count; ++i) {
            const cs_arm64_op& op = a.operands[i];
            if (op.type == ARM64_OP_IMM) {
                // A later immediate overwrites an earlier one, which TBZ needs: in "tbz w0, #3,
                // 0x1000" the bit number 3 is stored first and then replaced by the target 0x1000.
                if (out.flow != Flow::None && out.flow != Flow::Return)
                    out.branchTarget = static_cast<std::uint64_t>(op.imm);
                // An ADRP's page is no place of its own: the instruction
                // after it says where it points.
                else if (std::strcmp(m, "adr") == 0 || startsWith(m, "ldr"))
                    out.memoryTarget = static_cast<std::uint64_t>(op.imm);
                else if (pairs && std::strcmp(m, "add") == 0 && i == 2 && a.operands[1].type == ARM64_OP_REG &&
                         static_cast<unsigned>(a.operands[1].reg) == m_handle->adrpReg)
                    out.memoryTarget = m_handle->adrpPage + static_cast<std::uint64_t>(op.imm);
            } else if (op.type == ARM64_OP_MEM && pairs && static_cast<unsigned>(op.mem.base) == m_handle->adrpReg &&
                       op.mem.index == ARM64_REG_INVALID) {
                // An ADRP of page 0x140005000 followed by a load at displacement 0x18 from the
                // same register gives 0x140005018. The displacement is sign-extended, so a
                // negative one steps back from the page.
                out.memoryTarget = m_handle->adrpPage + static_cast<std::uint64_t>(static_cast<std::int64_t>(op.mem.disp));
            }
        }
        // A pending ADRP lasts for one instruction. A load further on gets no target, since the
        // register may have changed in between.
        m_handle->adrpNext = ~std::uint64_t{0};
        if (adrp && a.op_count == 2 && a.operands[0].type == ARM64_OP_REG && a.operands[1].type == ARM64_OP_IMM) {
            m_handle->adrpReg = a.operands[0].reg;
            m_handle->adrpPage = static_cast<std::uint64_t>(a.operands[1].imm);
            m_handle->adrpNext = insn->address + insn->size;
        }
        return true;
    }

    // Thumb-2
    if (call || startsWith(m, "bl"))
        out.flow = Flow::Call;
    else if (ret || (std::strcmp(m, "bx") == 0 && std::strstr(insn->op_str, "lr")) ||
             (startsWith(m, "pop") && std::strstr(insn->op_str, "pc")))
        out.flow = Flow::Return;
    else if (jump || m[0] == 'b' || startsWith(m, "cb"))
        out.flow = (std::strcmp(m, "b") == 0 || std::strcmp(m, "b.w") == 0 || std::strcmp(m, "bx") == 0) ? Flow::Jump
                                                                                                   : Flow::ConditionalJump;
    const cs_arm& a = d->arm;
    for (std::uint8_t i = 0; i < a.op_count; ++i) {
        const cs_arm_op& op = a.operands[i];
        if (op.type == ARM_OP_IMM && out.flow != Flow::None && out.flow != Flow::Return) {
            out.branchTarget = static_cast<std::uint32_t>(op.imm);
        } else if (op.type == ARM_OP_MEM && op.mem.base == ARM_REG_PC && op.mem.index == ARM_REG_INVALID) {
            // PC reads as the instruction's address + 4, word-aligned, in Thumb.
            const std::uint64_t pc = (insn->address + 4) & ~std::uint64_t{3};
            // At 0x1002 the base is 0x1006 rounded down to 0x1004, so a displacement of 8 gives
            // 0x100C.
            out.memoryTarget = op.subtracted ? pc - static_cast<std::uint32_t>(op.mem.disp)
                                             : pc + static_cast<std::uint64_t>(static_cast<std::int64_t>(op.mem.disp));
        }
    }
    return true;
}

} // namespace vellumark
