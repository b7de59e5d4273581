// Arithmetic: ADD, SUB and CMP with their address, immediate, quick,
// extended and memory forms, NEG, NEGX, ABCD, SBCD, NBCD, MULU, MULS, DIVU
// and DIVS. Each operation's flag rule is written once, for every size:
// a size with a shared helper calls it when all the flags it stores are
// live, and otherwise the same rule is written out with only the live
// flags stored.
#include "emit.h"

namespace {

std::string top(const std::string& v, int size) { return "(" + v + " >> " + std::to_string(top_bit(size)) + ") & 1"; }

bool has_helper(const char* op, int size) {
    static const char* const helpers[] = {"add8", "add16", "add32", "sub8", "sub16", "sub32", "cmp8",
                                          "cmp16", "cmp32", "addx16", "addx32", "subx8", "subx16"};
    std::string name = std::string(op) + std::to_string(size * 8);
    for (const char* h : helpers)
        if (name == h) return true;
    return false;
}

// r = d + s, or d - s; compare only sets N Z V C. Extended forms add X and
// keep Z when the result is 0.
enum AddOp { kOpAdd, kOpSub, kOpCmp, kOpAddx, kOpSubx };

std::string add_sub(AddOp op, int size, const std::string& s, const std::string& d) {
    static const char* const names[] = {"add", "sub", "cmp", "addx", "subx"};
    const unsigned kills = op == kOpCmp ? (kFlagsAll & ~kFlagX) : kFlagsAll;
    const std::string m = size_mask(size);
    if (has_helper(names[op], size) && all_live(op == kOpAddx || op == kOpSubx ? kills & ~kFlagZ : kills)) {
        if (op == kOpCmp) {
            out("alu_cmp%d(%s, %s);", size * 8, s.c_str(), d.c_str());
            return "";
        }
        out("uint32_t r = alu_%s%d(%s, %s);", names[op], size * 8, s.c_str(), d.c_str());
        return "r";
    }
    const bool extend = op == kOpAddx || op == kOpSubx;
    const bool add = op == kOpAdd || op == kOpAddx;
    if (extend) {
        out("uint64_t wide = (uint64_t)%s %s %s %s cpu.flag_x;", d.c_str(), add ? "+" : "-", s.c_str(), add ? "+" : "-");
        out("uint32_t r = (uint32_t)wide & %s;", m.c_str());
    } else {
        if (size == 4)
            out("uint32_t r = %s %s %s;", d.c_str(), add ? "+" : "-", s.c_str());
        else
            out("uint32_t r = (%s %s %s) & %s;", d.c_str(), add ? "+" : "-", s.c_str(), m.c_str());
    }
    std::string carry;
    if (op == kOpAdd) carry = "r < " + d;
    if (op == kOpSub || op == kOpCmp) carry = s + " > " + d;
    if (op == kOpAddx) carry = "(uint32_t)(wide >> " + std::to_string(size * 8) + ") & 1";
    if (op == kOpSubx) carry = "(uint64_t)" + s + " + cpu.flag_x > " + d;
    // The carry of the extended forms reads X: take it before X changes.
    if (extend && (live_flags() & (kFlagX | kFlagC))) {
        out("uint8_t carry = %s;", carry.c_str());
        carry = "carry";
    }
    if (op != kOpCmp) set_flag(kFlagX, carry);
    set_flag(kFlagN, top("r", size));
    if (extend) {
        if (live_flags() & kFlagZ) out("if (r) cpu.flag_z = 0;");
    } else {
        set_flag(kFlagZ, "r == 0");
    }
    if (add)
        set_flag(kFlagV, top("((" + s + " ^ r) & (" + d + " ^ r))", size));
    else
        set_flag(kFlagV, top("((" + s + " ^ " + d + ") & (r ^ " + d + "))", size));
    set_flag(kFlagC, carry);
    if (op == kOpCmp && !(live_flags() & (kFlagN | kFlagZ | kFlagV | kFlagC))) out("(void)r;");
    return "r";
}

void emit_add_sub(const Insn& in) {
    std::string s = take_operand(in.src, in.size);
    Location loc = locate(in.dst, in.size);
    std::string d = local("d");
    out("uint32_t %s = %s;", d.c_str(), read_location(loc).c_str());
    AddOp op = in.kind == kAdd ? kOpAdd : in.kind == kSub ? kOpSub : in.kind == kAddx ? kOpAddx : kOpSubx;
    std::string r = add_sub(op, in.size, s, d);
    write_location(loc, r);
}

void emit_cmp(const Insn& in) {
    std::string s = take_operand(in.src, in.size);
    std::string d = take_operand(in.dst, in.size);
    add_sub(kOpCmp, in.size, s, d);
}

// NEG and NEGX: r = 0 - d (- X).
void emit_neg(const Insn& in) {
    const bool extend = in.kind == kNegx;
    Location loc = locate(in.dst, in.size);
    std::string d = local("d");
    out("uint32_t %s = %s;", d.c_str(), read_location(loc).c_str());
    if (!extend && in.size == 4 && all_live(kFlagsAll)) {
        out("uint32_t r = alu_neg32(%s);", d.c_str());
    } else {
        out("uint32_t r = (0u - %s%s) & %s;", d.c_str(), extend ? " - cpu.flag_x" : "", size_mask(in.size).c_str());
        std::string carry = extend ? "(" + d + " | cpu.flag_x) != 0" : d + " != 0";
        if (extend && (live_flags() & (kFlagX | kFlagC))) {
            out("uint8_t carry = %s;", carry.c_str());
            carry = "carry";
        }
        set_flag(kFlagX, carry);
        set_flag(kFlagC, carry);
        set_flag(kFlagV, top("(" + d + " & r)", in.size));
        set_flag(kFlagN, top("r", in.size));
        if (extend) {
            if (live_flags() & kFlagZ) out("if (r) cpu.flag_z = 0;");
        } else {
            set_flag(kFlagZ, "r == 0");
        }
    }
    write_location(loc, "r");
}

// The decimal result from its carry test and its two values, and the
// flags: N and V by the fixed rule, Z kept when the result is 0.
void bcd_result(const char* carry, const char* choice) {
    out("uint8_t carry = %s;", carry);
    if (!(live_flags() & (kFlagX | kFlagC))) out("(void)carry;");
    out("uint32_t r = (carry ? %s) & 0xFFu;", choice);
    set_flag(kFlagX, "carry");
    set_flag(kFlagC, "carry");
    set_flag(kFlagN, "(r >> 7) & 1");
    set_flag(kFlagV, "((r & ~lo) >> 7) & 1");
    if (live_flags() & kFlagZ) out("if (r) cpu.flag_z = 0;");
}

// ABCD and SBCD.
void emit_bcd(const Insn& in) {
    const bool sub = in.kind == kSbcd;
    std::string s = take_operand(in.src, 1);
    Location loc = locate(in.dst, 1);
    std::string d = local("d");
    out("uint32_t %s = %s;", d.c_str(), read_location(loc).c_str());
    if (all_live(kFlagX | kFlagN | kFlagV | kFlagC)) {
        out("uint32_t r = alu_%s(%s, %s);", sub ? "sbcd" : "abcd", s.c_str(), d.c_str());
    } else if (!sub) {
        out("uint32_t lo = (%s & 0xFu) + (%s & 0xFu) + cpu.flag_x;", s.c_str(), d.c_str());
        out("uint32_t sum = %s + %s + cpu.flag_x + (lo > 9 ? 6u : 0u);", s.c_str(), d.c_str());
        bcd_result("sum > 0x99u", "sum - 0xA0u : sum");
    } else {
        out("uint32_t lo = (%s & 0xFu) - (%s & 0xFu) - cpu.flag_x;", d.c_str(), s.c_str());
        out("uint32_t t = (%s & 0xF0u) - (%s & 0xF0u) + (lo > 9 ? lo - 6u : lo);", d.c_str(), s.c_str());
        bcd_result("t > 0x99u", "t + 0xA0u : t");
    }
    write_location(loc, "r");
}

// NBCD: 0 - d - X in decimal; a result of 0 is not written.
void emit_nbcd(const Insn& in) {
    Location loc = locate(in.dst, 1);
    std::string d = read_location(loc);
    out("uint32_t t = (0x9Au - %s - cpu.flag_x) & 0xFFu;", d.c_str());
    open_block("if (t == 0x9Au) {");
    set_flag(kFlagV, "0");
    set_flag(kFlagC, "0");
    set_flag(kFlagX, "0");
    set_flag(kFlagN, "1");
    close_block();
    open_block("else {");
    out("uint32_t r = (t & 0xFu) == 0xAu ? ((t & 0xF0u) + 0x10u) & 0xFFu : t;");
    set_flag(kFlagV, "((r & ~t) >> 7) & 1");
    if (live_flags() & kFlagZ) out("if (r) cpu.flag_z = 0;");
    set_flag(kFlagN, "(r >> 7) & 1");
    set_flag(kFlagC, "1");
    set_flag(kFlagX, "1");
    write_location(loc, "r");
    close_block();
}

void emit_multiply(const Insn& in) {
    std::string s = take_operand(in.src, 2);
    std::string d = dreg(in.dst.reg);
    if (in.kind == kMulu)
        out("uint32_t r = (%s & 0xFFFFu) * %s;", d.c_str(), s.c_str());
    else
        out("uint32_t r = (uint32_t)((int32_t)(int16_t)%s * (int32_t)(int16_t)%s);", d.c_str(), s.c_str());
    out("%s = r;", d.c_str());
    set_logic_flags(4, "r");
}

void emit_divide(const Insn& in) {
    std::string s = take_operand(in.src, 2);
    std::string d = dreg(in.dst.reg);
    if (in.kind == kDivs) {
        open_block("if (!alu_divs16(%s, &%s)) {", s.c_str(), d.c_str());
        raise_exception(5, in.next());
        close_block();
        return;
    }
    if (in.src.mode == kEaImm && (in.src.value & 0xFFFF) == 0) {  // DIVU #0: no division to write
        raise_exception(5, in.next());
        return;
    }
    open_block("if (%s == 0) {", s.c_str());
    raise_exception(5, in.next());
    close_block();
    out("uint32_t q = %s / %s;", d.c_str(), s.c_str());
    open_block("if (q > 0xFFFFu) {");
    set_flag(kFlagV, "1");
    close_block();
    open_block("else {");
    out("%s = (%s %% %s) << 16 | q;", d.c_str(), d.c_str(), s.c_str());
    set_flag(kFlagN, "(q >> 15) & 1");
    set_flag(kFlagZ, "q == 0");
    set_flag(kFlagV, "0");
    set_flag(kFlagC, "0");
    close_block();
}

}  // namespace

bool emit_arith(const Insn& in) {
    switch (in.kind) {
    case kAdd:
    case kSub:
    case kAddx:
    case kSubx: emit_add_sub(in); return true;
    case kCmp:
    case kCmpm: emit_cmp(in); return true;
    case kAdda:
    case kSuba: {
        std::string s = take_operand(in.src, in.size);
        out("%s %s= %s;", areg(in.dst.reg).c_str(), in.kind == kAdda ? "+" : "-",
            in.size == 2 ? sext(s, 2).c_str() : s.c_str());
        return true;
    }
    case kCmpa: {
        std::string s = take_operand(in.src, in.size);
        std::string v = in.size == 2 ? local("s") : s;
        if (in.size == 2) out("uint32_t %s = %s;", v.c_str(), sext(s, 2).c_str());
        std::string d = local("d");
        out("uint32_t %s = %s;", d.c_str(), areg(in.dst.reg).c_str());
        add_sub(kOpCmp, 4, v, d);
        return true;
    }
    case kNeg:
    case kNegx: emit_neg(in); return true;
    case kAbcd:
    case kSbcd: emit_bcd(in); return true;
    case kNbcd: emit_nbcd(in); return true;
    case kMulu:
    case kMuls: emit_multiply(in); return true;
    case kDivu:
    case kDivs: emit_divide(in); return true;
    default: return false;
    }
}
