// Shifts, rotates and bit operations: ASL, ASR, LSL, LSR, ROL, ROR, ROXL
// and ROXR in register and memory forms, BTST, BCHG, BCLR, BSET, TAS and
// Scc. Every shift and rotate is its shared rule (native_helpers.h) at its
// width, by a known count (the immediate forms, and 1 for the memory forms)
// or by a register's count taken at run time; the rule stores only the
// live flags unless a named helper stores them all.
#include <cstdio>

#include "emit.h"

namespace {

std::string num(uint32_t v) { return std::to_string(v) + "u"; }

// The rule call of a shift of value by count.
std::string shift_call(const Emitter& e, const Insn& in, const std::string& value, const std::string& count) {
    typedef NativeHelper H;
    // By operation, then right and left, then size.
    static const H helpers[4][2][3] = {
        //     .B            .W             .L
        {{H::alu_asr8,  H::alu_asr16,  H::alu_asr32},    // ASR
         {H::none,      H::alu_asl16,  H::alu_asl32}},   // ASL
        {{H::none,      H::alu_lsr16,  H::alu_lsr32},    // LSR
         {H::alu_lsl8,  H::alu_lsl16,  H::alu_lsl32}},   // LSL
        {{H::alu_roxr8, H::alu_roxr16, H::none},         // ROXR
         {H::none,      H::none,       H::alu_roxl32}},  // ROXL
        {{H::none,      H::alu_ror16,  H::none},         // ROR
         {H::none,      H::alu_rol16,  H::none}},        // ROL
    };
    const ShiftOp op = (ShiftOp)in.sub;
    const std::string width = std::to_string(in.size * 8);
    std::string rule, params;
    switch (op) {
    case kAsShift:
    case kLsShift:
        if (in.left) {
            rule = "shift_left";
            params = width + (op == kAsShift ? ", true" : ", false");
        } else {
            rule = op == kAsShift ? "shift_right_arith" : "shift_right_logic";
            params = width;
        }
        break;
    case kRoxShift: rule = "rotate_x"; params = width + (in.left ? ", true" : ", false"); break;
    case kRoShift: rule = "rotate"; params = width + (in.left ? ", true" : ", false"); break;
    }
    const unsigned stores = kFlagsNzvc | (op == kRoShift ? 0u : (unsigned)kFlagX);
    return rule_call(e, helpers[op][in.left][size_column(in.size)], stores, rule, params, stores,
                     value + ", " + count);
}

void emit_shift_insn(Emitter& e, const Insn& in) {
    if (in.dst.mode != kEaDn) {  // memory: one word, by 1
        Location loc = locate(e, in.dst, 2);
        Operand v = read_location(e, loc);
        out(e, "uint32_t r = %s;", shift_call(e, in, v.expr, num(1)).c_str());
        write_location(e, loc, "r");
        return;
    }
    std::string count;
    if (in.src.mode == kEaImm) {
        charge(e, 2 * (int)in.src.value);
        count = num(in.src.value);
    } else {
        out(e, "uint32_t n = %s & 63u;", dreg(in.src.reg).c_str());
        charge_runtime(e, "2 * n");
        count = "n";
    }
    out(e, "uint32_t r = %s;", shift_call(e, in, dreg_at(in.dst.reg, in.size), count).c_str());
    set_dreg(e, in.dst.reg, in.size, "r");
}

void emit_bit(Emitter& e, const Insn& in) {
    const bool reg = in.dst.mode == kEaDn, bit_local = in.src.mode != kEaImm;
    std::string bit;
    if (!bit_local) {
        bit = num(in.src.value & (reg ? 31 : 7));
    } else {
        out(e, "uint32_t bit = %s & %du;", dreg(in.src.reg).c_str(), reg ? 31 : 7);
        bit = "bit";
    }
    Location loc = locate(e, in.dst, in.size);
    Operand v = read_location(e, loc);
    if (live_flags(e) & kFlagZ) {
        out(e, "cpu.flag_z = ((%s >> %s) & 1) == 0;", v.c_str(), bit.c_str());
    } else if (in.sub == kBtst) {
        discard_if_unused(e, kFlagZ, v);  // the read stays, its value goes
        if (bit_local) out(e, "(void)bit;");
    }
    if (in.sub == kBtst) return;
    static const char* const forms[4] = {"", "%s ^ (1u << %s)", "%s & ~(1u << %s)", "%s | (1u << %s)"};
    char buf[160];
    snprintf(buf, sizeof buf, forms[in.sub], v.c_str(), bit.c_str());
    write_location(e, loc, buf);
}

}  // namespace

bool emit_shift(Emitter& e, const Insn& in) {
    switch (in.kind) {
    case kShift: emit_shift_insn(e, in); return true;
    case kBitOp: emit_bit(e, in); return true;
    case kTas: {
        Location loc = locate(e, in.dst, 1);
        Operand v = read_location(e, loc);
        set_logic_flags(e, 1, v);
        write_location(e, loc, v.expr + " | 0x80u");
        return true;
    }
    case kScc:
        if (in.cond <= 1)
            write_operand(e, in.dst, 1, in.cond == 0 ? constant(0xFF, "0xFFu") : constant(0, "0u"));
        else
            write_operand(e, in.dst, 1, "(" + condition(in.cond) + ") ? 0xFFu : 0u");
        return true;
    default: return false;
    }
}
