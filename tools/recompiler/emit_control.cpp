// Control flow, exceptions and the status register: branches, jumps, calls
// and returns, TRAP, TRAPV, CHK, the words that raise vectors 4, 10 and 11,
// the SR writes (which end the routine so that the dispatcher sees the new
// mask before the next instruction), the CCR operations, MOVE USP and NOP.
// No instruction tests the privilege state.
#include "emit.h"

namespace {

// The five condition codes composed as bits 4-0.
const char* const kCcr = "(uint32_t)(cpu.flag_x << 4 | cpu.flag_n << 3 | cpu.flag_z << 2 | cpu.flag_v << 1 | cpu.flag_c)";

// Pastes v bare into five generated statements, so v must bind tighter than >> and give the same
// value each time; callers with a longer expression or a memory read put it in a local first. Bits
// above 4 are ignored. A value of 0x15 sets X, Z and C and clears N and V.
void set_ccr_from(Emitter& e, const std::string& v) {
    out(e, "cpu.flag_x = (%s >> 4) & 1;", v.c_str());
    out(e, "cpu.flag_n = (%s >> 3) & 1;", v.c_str());
    out(e, "cpu.flag_z = (%s >> 2) & 1;", v.c_str());
    out(e, "cpu.flag_v = (%s >> 1) & 1;", v.c_str());
    out(e, "cpu.flag_c = %s & 1;", v.c_str());
}

// Any sub other than 0 or 1 gives exclusive or.
const char* logic_operator(int sub) { return sub == 0 ? "&" : sub == 1 ? "|" : "^"; }

void emit_bcc(Emitter& e, const Insn& in) {
    open_block(e, "if (%s) {", condition(in.cond).c_str());
    take_branch(e);
    close_block(e);
    // Emitted after the block, for the path that falls through. A 68000 branch costs 10 cycles
    // when taken, 8 when not taken with a byte displacement and 12 with a word one, hence -2 or
    // +2.
    charge(e, in.size == 1 ? -2 : 2);
}

void emit_dbcc(Emitter& e, const Insn& in) {
    if (in.cond == 0) return;  // condition true: nothing else happens
    // Condition 1 is "false" (DBF), which can never end the loop early, so the counter code needs
    // no enclosing test.
    const bool test = in.cond != 1;
    if (test) open_block(e, "if (!(%s)) {", condition(in.cond).c_str());
    const std::string d = dreg(in.dst.reg);
    // Counts in the low word alone and keeps the upper half: 0x00050000 becomes 0x0005FFFF and the
    // loop ends, so a counter of n gives n + 1 passes.
    out(e, "uint32_t w = (%s - 1) & 0xFFFFu;", d.c_str());
    out(e, "%s = (%s & 0xFFFF0000u) | w;", d.c_str(), d.c_str());
    open_block(e, "if (w != 0xFFFFu) {");
    take_branch(e, -2);
    close_block(e);
    // A run-time addition, because a true condition skips this block and must not pay for the
    // expired counter.
    out(e, "cycles += 2;");
    if (test) close_block(e);
}

// JMP and JSR take their target before anything is pushed.
std::string jump_target(Emitter& e, const Insn& in) { return declare(e, "t", ea_address(e, in.src, 4)).expr; }

// Both sides compare as signed words. With a bound of 10, the value 10 passes and leaves N alone,
// 11 raises vector 6 with N clear, and -1 raises it with N set.
void emit_chk(Emitter& e, const Insn& in) {
    Operand s = read_operand(e, in.src, 2);
    out(e, "int32_t bound = (int16_t)%s;", s.c_str());
    out(e, "int32_t value = (int16_t)%s;", dreg(in.dst.reg).c_str());
    out(e, "cpu.flag_z = value == 0;");
    out(e, "cpu.flag_v = 0;");
    out(e, "cpu.flag_c = 0;");
    open_block(e, "if (value < 0) {");
    out(e, "cpu.flag_n = 1;");
    raise_exception(e, 6, in.next());
    close_block(e);
    open_block(e, "if (value > bound) {");
    out(e, "cpu.flag_n = 0;");
    raise_exception(e, 6, in.next());
    close_block(e);
}

}  // namespace

// Returns false, with nothing emitted, for a kind that has no case here.
bool emit_control(Emitter& e, const Insn& in) {
    switch (in.kind) {
    case kBcc: emit_bcc(e, in); return true;
    case kBra: take_branch(e); return true;
    case kDbcc: emit_dbcc(e, in); return true;
    case kBsr:
        out(e, "%s;", helper_call(NativeHelper::push32, hex(in.next())).c_str());
        exit_to(e, in.target);
        return true;
    case kJmp: exit_computed(e, jump_target(e, in)); return true;
    case kJsr: {
        // For JSR 4(A7) the push lowers A7 by 4, so an address worked out after it would be 4 too
        // low.
        std::string t = jump_target(e, in);
        out(e, "%s;", helper_call(NativeHelper::push32, hex(in.next())).c_str());
        exit_computed(e, t);
        return true;
    }
    case kRts: exit_computed(e, helper_call(NativeHelper::pop32, "")); return true;
    case kRtr: {
        // The CCR word lies below the return address, so A7 must step past it before pop32 takes
        // the long.
        out(e, "uint32_t ccr = %s;", helper_call(NativeHelper::mem_read16, areg(7)).c_str());
        out(e, "cpu.addr_regs[7] += 2;");
        set_ccr_from(e, "ccr");
        exit_computed(e, helper_call(NativeHelper::pop32, ""));
        return true;
    }
    case kRte:
        out(e, "uint32_t sr = %s;", helper_call(NativeHelper::mem_read16, areg(7)).c_str());
        out(e, "cpu.addr_regs[7] += 2;");
        // Both parts of the frame are popped before set_sr, since a new S bit changes which stack
        // A7 stands for.
        out(e, "cpu.pc = %s;", helper_call(NativeHelper::pop32, "").c_str());
        out(e, "set_sr((uint16_t)sr);");
        out(e, "return;");
        return true;
    case kTrap: raise_exception(e, in.imm, in.next()); return true;
    case kTrapv:
        open_block(e, "if (cpu.flag_v) {");
        raise_exception(e, 7, in.next());
        close_block(e);
        return true;
    case kChk: emit_chk(e, in); return true;
    // Vectors 4, 10 and 11 get the address of the word itself, so a handler can look at it; TRAP,
    // TRAPV and CHK pass the address of the next instruction.
    case kIllegal: raise_exception(e, 4, in.pc); return true;
    case kLineA: raise_exception(e, 10, in.pc); return true;
    case kLineF: raise_exception(e, 11, in.pc); return true;
    case kMoveToSr: {
        // Read under the old SR, so that (A7)+ steps the stack in use before the write.
        Operand s = read_operand(e, in.src, 2);
        flush_counters(e);
        out(e, "set_sr((uint16_t)%s);", s.c_str());
        exit_to(e, in.next());
        return true;
    }
    // Clearing the interrupt mask with 0xF8FF, for example, turns an SR of 0x2700 into 0x2000.
    case kLogicSr:
        out(e, "set_sr((uint16_t)(compose_sr() %s 0x%04Xu));", logic_operator(in.sub), in.imm);
        exit_to(e, in.next());
        return true;
    case kMoveToCcr: {
        Operand s = read_operand(e, in.src, 2);
        set_ccr_from(e, s.expr);
        return true;
    }
    case kLogicCcr:
        // The local is needed for precedence: pasted bare, "x | 0x10u >> 4" would shift only the
        // immediate.
        out(e, "uint32_t ccr = %s %s 0x%04Xu;", kCcr, logic_operator(in.sub), in.imm);
        set_ccr_from(e, "ccr");
        return true;
    case kMoveFromSr: write_operand(e, in.dst, 2, "(uint32_t)compose_sr()"); return true;
    case kMoveUsp:
        // The user stack pointer is in other_sp while S is set and in A7 itself while S is clear,
        // so both directions choose at run time.
        if (in.left) {
            open_block(e, "if (cpu.flag_s) {");
            out(e, "cpu.other_sp = %s;", areg(in.dst.reg).c_str());
            close_block(e);
            open_block(e, "else {");
            out(e, "cpu.addr_regs[7] = %s;", areg(in.dst.reg).c_str());
            close_block(e);
        } else {
            out(e, "%s = cpu.flag_s ? cpu.other_sp : cpu.addr_regs[7];", areg(in.dst.reg).c_str());
        }
        return true;
    case kNop: return true;
    default: return false;
    }
}
