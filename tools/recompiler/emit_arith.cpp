// Arithmetic: ADD, SUB and CMP with their address, immediate, quick,
// extended and memory forms, NEG, NEGX, ABCD, SBCD, NBCD, MULU, MULS, DIVU
// and DIVS. The flag rules are the shared helpers' (native_helpers.h): a
// named helper where it exists and all the flags it stores are live, its
// rule with only the live flags stored otherwise. NBCD and DIVU, which
// have no helper, are written out here, with only the live flags stored.
#include "emit.h"

namespace {

enum AddOp { kOpAdd, kOpSub, kOpCmp, kOpAddx, kOpSubx };

// r = d + s, or d - s; compare only sets N Z V C. Extended forms add X and
// keep Z when the result is 0, so the named helpers serve them whatever Z.
std::string add_sub(Emitter& e, AddOp op, int size, const Operand& s, const Operand& d) {
    typedef NativeHelper H;
    static const H helpers[5][3] = {
        //    .B            .W             .L
        {H::alu_add8,  H::alu_add16,  H::alu_add32},   // ADD
        {H::alu_sub8,  H::alu_sub16,  H::alu_sub32},   // SUB
        {H::alu_cmp8,  H::alu_cmp16,  H::alu_cmp32},   // CMP
        {H::none,      H::alu_addx16, H::alu_addx32},  // ADDX
        {H::alu_subx8, H::alu_subx16, H::none},        // SUBX
    };
    static const char* const rules[] = {"add", "sub", "sub", "add", "sub"};
    static const char* const params[] = {"false", "false, true", "false, false", "true", "true, true"};
    const std::string width = std::to_string(size * 8);
    const unsigned stores = op == kOpCmp ? kFlagsNzvc : kFlagsAll;
    const unsigned needs = op == kOpAddx || op == kOpSubx ? kFlagsAll & ~kFlagZ : stores;
    std::string call = rule_call(e, helpers[op][size_column(size)], needs, rules[op],
                                 width + ", " + params[op], stores, s.expr + ", " + d.expr);
    if (op == kOpCmp) {
        out(e, "%s;", call.c_str());
        return "";
    }
    out(e, "uint32_t r = %s;", call.c_str());
    return "r";
}

void emit_add_sub(Emitter& e, const Insn& in) {
    Operand s = take_operand(e, in.src, in.size);
    Location loc = locate(e, in.dst, in.size);
    Operand d = declare(e, "d", read_location(e, loc));
    AddOp op = in.kind == kAdd ? kOpAdd : in.kind == kSub ? kOpSub : in.kind == kAddx ? kOpAddx : kOpSubx;
    write_location(e, loc, add_sub(e, op, in.size, s, d));
}

void emit_cmp(Emitter& e, const Insn& in) {
    Operand s = take_operand(e, in.src, in.size);
    Operand d = take_operand(e, in.dst, in.size);
    add_sub(e, kOpCmp, in.size, s, d);
}

// NEG and NEGX: r = 0 - d (- X).
void emit_neg(Emitter& e, const Insn& in) {
    const bool extend = in.kind == kNegx;
    const std::string width = std::to_string(in.size * 8);
    Location loc = locate(e, in.dst, in.size);
    Operand d = declare(e, "d", read_location(e, loc));
    // Only NEG.L has a helper.
    const NativeHelper helper = !extend && in.size == 4 ? NativeHelper::alu_neg32 : NativeHelper::none;
    std::string call = rule_call(e, helper, kFlagsAll, "neg",
                                 width + (extend ? ", true" : ", false"), kFlagsAll, d.expr);
    out(e, "uint32_t r = %s;", call.c_str());
    write_location(e, loc, "r");
}

// ABCD and SBCD.
void emit_bcd(Emitter& e, const Insn& in) {
    const bool sub = in.kind == kSbcd;
    Operand s = take_operand(e, in.src, 1);
    Location loc = locate(e, in.dst, 1);
    Operand d = declare(e, "d", read_location(e, loc));
    std::string call = rule_call(e, sub ? NativeHelper::alu_sbcd : NativeHelper::alu_abcd,
                                 kFlagX | kFlagN | kFlagV | kFlagC, "decimal", sub ? "true" : "false", kFlagsAll,
                                 s.expr + ", " + d.expr);
    out(e, "uint32_t r = %s;", call.c_str());
    write_location(e, loc, "r");
}

// NBCD: 0 - d - X in decimal; a result of 0 is not written.
void emit_nbcd(Emitter& e, const Insn& in) {
    Location loc = locate(e, in.dst, 1);
    Operand d = read_location(e, loc);
    out(e, "uint32_t t = (0x9Au - %s - cpu.flag_x) & 0xFFu;", d.c_str());
    open_block(e, "if (t == 0x9Au) {");
    set_flag(e, kFlagV, "0");
    set_flag(e, kFlagC, "0");
    set_flag(e, kFlagX, "0");
    set_flag(e, kFlagN, "1");
    close_block(e);
    open_block(e, "else {");
    out(e, "uint32_t r = (t & 0xFu) == 0xAu ? ((t & 0xF0u) + 0x10u) & 0xFFu : t;");
    set_flag(e, kFlagV, "((r & ~t) >> 7) & 1");
    if (live_flags(e) & kFlagZ) out(e, "if (r) cpu.flag_z = 0;");
    set_flag(e, kFlagN, "(r >> 7) & 1");
    set_flag(e, kFlagC, "1");
    set_flag(e, kFlagX, "1");
    write_location(e, loc, "r");
    close_block(e);
}

void emit_multiply(Emitter& e, const Insn& in) {
    Operand s = take_operand(e, in.src, 2);
    std::string d = dreg(in.dst.reg);
    if (in.kind == kMulu)
        out(e, "uint32_t r = (%s & 0xFFFFu) * %s;", d.c_str(), s.c_str());
    else
        out(e, "uint32_t r = (uint32_t)((int32_t)(int16_t)%s * (int32_t)(int16_t)%s);", d.c_str(), s.c_str());
    out(e, "%s = r;", d.c_str());
    set_logic_flags(e, 4, "r");
}

void emit_divide(Emitter& e, const Insn& in) {
    Operand s = take_operand(e, in.src, 2);
    std::string d = dreg(in.dst.reg);
    if (in.kind == kDivs) {
        open_block(e, "if (!%s) {", helper_call(NativeHelper::alu_divs16, s.expr + ", &" + d).c_str());
        raise_exception(e, 5, in.next());
        close_block(e);
        return;
    }
    if (s.constant && (s.value & 0xFFFF) == 0) {  // DIVU #0: no division to write
        raise_exception(e, 5, in.next());
        return;
    }
    open_block(e, "if (%s == 0) {", s.c_str());
    raise_exception(e, 5, in.next());
    close_block(e);
    out(e, "uint32_t q = %s / %s;", d.c_str(), s.c_str());
    open_block(e, "if (q > 0xFFFFu) {");
    set_flag(e, kFlagV, "1");
    close_block(e);
    open_block(e, "else {");
    out(e, "%s = (%s %% %s) << 16 | q;", d.c_str(), d.c_str(), s.c_str());
    set_flag(e, kFlagN, "(q >> 15) & 1");
    set_flag(e, kFlagZ, "q == 0");
    set_flag(e, kFlagV, "0");
    set_flag(e, kFlagC, "0");
    close_block(e);
}

}  // namespace

bool emit_arith(Emitter& e, const Insn& in) {
    switch (in.kind) {
    case kAdd:
    case kSub:
    case kAddx:
    case kSubx: emit_add_sub(e, in); return true;
    case kCmp:
    case kCmpm: emit_cmp(e, in); return true;
    case kAdda:
    case kSuba: {
        Operand s = take_operand(e, in.src, in.size);
        out(e, "%s %s= %s;", areg(in.dst.reg).c_str(), in.kind == kAdda ? "+" : "-",
            in.size == 2 ? sext(s.expr, 2).c_str() : s.c_str());
        return true;
    }
    case kCmpa: {
        Operand s = take_operand(e, in.src, in.size);
        if (in.size == 2) s = declare(e, "s", sext(s.expr, 2));
        Operand d = declare(e, "d", areg(in.dst.reg));
        add_sub(e, kOpCmp, 4, s, d);
        return true;
    }
    case kNeg:
    case kNegx: emit_neg(e, in); return true;
    case kAbcd:
    case kSbcd: emit_bcd(e, in); return true;
    case kNbcd: emit_nbcd(e, in); return true;
    case kMulu:
    case kMuls: emit_multiply(e, in); return true;
    case kDivu:
    case kDivs: emit_divide(e, in); return true;
    default: return false;
    }
}
