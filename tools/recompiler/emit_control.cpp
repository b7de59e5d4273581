// Control flow, exceptions and the status register: branches, jumps, calls
// and returns, TRAP, TRAPV, CHK, the words that raise vectors 4, 10 and 11,
// the SR writes (which end the routine so that the dispatcher sees the new
// mask before the next instruction), the CCR operations, MOVE USP and NOP.
// No instruction tests the privilege state.
#include "emit.h"

namespace {

// The five condition codes composed as bits 4-0.
const char* const kCcr = "(uint32_t)(cpu.flag_x << 4 | cpu.flag_n << 3 | cpu.flag_z << 2 | cpu.flag_v << 1 | cpu.flag_c)";

void set_ccr_from(const std::string& v) {
    out("cpu.flag_x = (%s >> 4) & 1;", v.c_str());
    out("cpu.flag_n = (%s >> 3) & 1;", v.c_str());
    out("cpu.flag_z = (%s >> 2) & 1;", v.c_str());
    out("cpu.flag_v = (%s >> 1) & 1;", v.c_str());
    out("cpu.flag_c = %s & 1;", v.c_str());
}

const char* logic_operator(int sub) { return sub == 0 ? "&" : sub == 1 ? "|" : "^"; }

void emit_bcc(const Insn& in) {
    const BodyInsn& b = current();
    open_block("if (%s) {", condition(in.cond).c_str());
    take_branch(in.target, b.follows_target);
    close_block();
    charge(in.size == 1 ? -2 : 2);
}

void emit_dbcc(const Insn& in) {
    const BodyInsn& b = current();
    if (in.cond == 0) return;  // condition true: nothing else happens
    const bool test = in.cond != 1;
    if (test) open_block("if (!(%s)) {", condition(in.cond).c_str());
    const std::string d = dreg(in.dst.reg);
    out("uint32_t w = (%s - 1) & 0xFFFFu;", d.c_str());
    out("%s = (%s & 0xFFFF0000u) | w;", d.c_str(), d.c_str());
    open_block("if (w != 0xFFFFu) {");
    take_branch(in.target, b.follows_target, -2);
    close_block();
    out("cycles += 2;");
    if (test) close_block();
}

// JMP and JSR take their target before anything is pushed.
std::string jump_target(const Insn& in) {
    std::string a = ea_address(in.src, 4);
    std::string t = local("t");
    out("uint32_t %s = %s;", t.c_str(), a.c_str());
    return t;
}

void emit_chk(const Insn& in) {
    std::string s = read_operand(in.src, 2);
    out("int32_t bound = (int16_t)%s;", s.c_str());
    out("int32_t value = (int16_t)%s;", dreg(in.dst.reg).c_str());
    out("cpu.flag_z = value == 0;");
    out("cpu.flag_v = 0;");
    out("cpu.flag_c = 0;");
    open_block("if (value < 0) {");
    out("cpu.flag_n = 1;");
    raise_exception(6, in.next());
    close_block();
    open_block("if (value > bound) {");
    out("cpu.flag_n = 0;");
    raise_exception(6, in.next());
    close_block();
}

}  // namespace

bool emit_control(const Insn& in) {
    switch (in.kind) {
    case kBcc: emit_bcc(in); return true;
    case kBra: take_branch(in.target, current().follows_target); return true;
    case kDbcc: emit_dbcc(in); return true;
    case kBsr:
        out("push32(%s);", hex(in.next()).c_str());
        exit_to(in.target);
        return true;
    case kJmp: exit_computed(jump_target(in)); return true;
    case kJsr: {
        std::string t = jump_target(in);
        out("push32(%s);", hex(in.next()).c_str());
        exit_computed(t);
        return true;
    }
    case kRts: exit_computed("pop32()"); return true;
    case kRtr: {
        out("uint32_t ccr = mem_read16(cpu.addr_regs[7]);");
        out("cpu.addr_regs[7] += 2;");
        set_ccr_from("ccr");
        exit_computed("pop32()");
        return true;
    }
    case kRte:
        out("uint32_t sr = mem_read16(cpu.addr_regs[7]);");
        out("cpu.addr_regs[7] += 2;");
        out("cpu.pc = pop32();");
        out("set_sr((uint16_t)sr);");
        out("return;");
        return true;
    case kTrap: raise_exception(in.imm, in.next()); return true;
    case kTrapv:
        open_block("if (cpu.flag_v) {");
        raise_exception(7, in.next());
        close_block();
        return true;
    case kChk: emit_chk(in); return true;
    case kIllegal: raise_exception(4, in.pc); return true;
    case kLineA: raise_exception(10, in.pc); return true;
    case kLineF: raise_exception(11, in.pc); return true;
    case kMoveToSr: {
        std::string s = read_operand(in.src, 2);
        flush_counters();
        out("set_sr((uint16_t)%s);", s.c_str());
        exit_to(in.next());
        return true;
    }
    case kLogicSr:
        out("set_sr((uint16_t)(compose_sr() %s 0x%04Xu));", logic_operator(in.sub), in.imm);
        exit_to(in.next());
        return true;
    case kMoveToCcr: {
        std::string s = read_operand(in.src, 2);
        set_ccr_from(s);
        return true;
    }
    case kLogicCcr:
        out("uint32_t ccr = %s %s 0x%04Xu;", kCcr, logic_operator(in.sub), in.imm);
        set_ccr_from("ccr");
        return true;
    case kMoveFromSr: write_operand(in.dst, 2, "(uint32_t)compose_sr()"); return true;
    case kMoveUsp:
        if (in.left) {
            open_block("if (cpu.flag_s) {");
            out("cpu.other_sp = %s;", areg(in.dst.reg).c_str());
            close_block();
            open_block("else {");
            out("cpu.addr_regs[7] = %s;", areg(in.dst.reg).c_str());
            close_block();
        } else {
            out("%s = cpu.flag_s ? cpu.other_sp : cpu.addr_regs[7];", areg(in.dst.reg).c_str());
        }
        return true;
    case kNop: return true;
    default: return false;
    }
}
