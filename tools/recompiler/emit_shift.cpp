// Shifts, rotates and bit operations: ASL, ASR, LSL, LSR, ROL, ROR, ROXL
// and ROXR in register and memory forms, BTST, BCHG, BCLR, BSET, TAS and
// Scc. A shift's count is either known (the immediate forms and the memory
// forms, which shift by 1) and only its own case is written, or read from
// a register at run time and the cases are tested in turn: none, inside
// the width, at or beyond it.
#include <cstdarg>
#include <cstdio>

#include "emit.h"

namespace {

struct Shift {
    ShiftOp op;
    bool left;
    int size;
    int width;          // bits
    bool known;
    uint32_t count;     // when known
};

std::string num(uint32_t v) { return std::to_string(v) + "u"; }

// The bit shifted out last, kept in a local when X or C will take it.
void carry_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void carry_line(const char* format, ...) {
    if (!(live_flags() & (kFlagX | kFlagC))) return;
    char buf[256];
    va_list args;
    va_start(args, format);
    vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    out("uint8_t carry = %s;", buf);
}

// The statements of one case of the shift: value v, count n, result r.
// Which case: 0 no shift, 1 inside the width, 2 at the width, 3 beyond it.
void shift_case(const Shift& sh, int which) {
    const int w = sh.width;
    const std::string m = size_mask(sh.size), n = sh.known ? num(sh.count) : "n";
    const std::string topbit = std::to_string(w - 1);
    auto nz = [&] { set_nz(sh.size, "r"); };
    if (which == 0) {
        out("r = v;");
        set_flag(kFlagV, "0");
        set_flag(kFlagC, sh.op == kRoxShift ? "cpu.flag_x" : "0");
        nz();
        return;
    }
    switch (sh.op) {
    case kAsShift:
    case kLsShift:
        if (sh.left) {
            if (which == 1 || (which == 2 && sh.op == kLsShift)) {
                out("r = (uint32_t)((uint64_t)v << %s) & %s;", n.c_str(), m.c_str());
                carry_line("(v >> (%du - %s)) & 1", w, n.c_str());
            } else {
                out("r = 0;");
                carry_line("%s", which == 2 ? "v & 1" : "0");
            }
            if (sh.op == kAsShift) {
                if (which == 1 && (live_flags() & kFlagV)) {  // the mask only serves V
                    out("uint32_t top = (%s << (%du - %s)) & %s;", m.c_str(), w - 1, n.c_str(), m.c_str());
                    set_flag(kFlagV, "(v & top) != 0 && (v & top) != top");
                } else if (which != 1) {
                    set_flag(kFlagV, "v != 0");
                }
            } else {
                set_flag(kFlagV, "0");
            }
        } else if (sh.op == kAsShift) {
            out("uint32_t sign = (v >> %s) & 1;", topbit.c_str());
            if (which == 1) {
                out("r = (v >> %s | (sign ? ~(%s >> %s) : 0u)) & %s;", n.c_str(), m.c_str(), n.c_str(), m.c_str());
                carry_line("(v >> (%s - 1u)) & 1", n.c_str());
            } else {
                out("r = sign ? %s : 0u;", m.c_str());
                carry_line("(uint8_t)sign");
            }
            set_flag(kFlagV, "0");
        } else {
            if (which <= 2) {
                out("r = (uint32_t)((uint64_t)v >> %s);", n.c_str());
                carry_line("(v >> (%s - 1u)) & 1", n.c_str());
            } else {
                out("r = 0;");
                carry_line("0");
            }
            set_flag(kFlagV, "0");
        }
        set_flag(kFlagX, "carry");
        set_flag(kFlagC, "carry");
        nz();
        return;
    case kRoShift: {
        std::string k = sh.known ? num(sh.count & (w - 1)) : "(n & " + num(w - 1) + ")";
        if (sh.known && (sh.count & (w - 1)) == 0) {
            out("r = v;");
        } else {
            std::string back = sh.known ? num(w - (sh.count & (w - 1))) : "(" + num(w) + " - k)";
            if (!sh.known) {
                out("uint32_t k = %s;", k.c_str());
                k = "k";
                out("r = k ? ((v %s k) | (v %s (%du - k))) & %s : v;", sh.left ? "<<" : ">>", sh.left ? ">>" : "<<",
                    w, m.c_str());
            } else {
                out("r = ((v %s %s) | (v %s %s)) & %s;", sh.left ? "<<" : ">>", k.c_str(), sh.left ? ">>" : "<<",
                    back.c_str(), m.c_str());
            }
        }
        set_flag(kFlagC, sh.left ? "r & 1" : "(r >> " + topbit + ") & 1");
        set_flag(kFlagV, "0");
        nz();
        return;
    }
    case kRoxShift: {
        // X above the operand, rotated as one (w + 1)-bit value.
        const std::string wide_mask = "0x" + [&] {
            char buf[24];
            snprintf(buf, sizeof buf, "%llX", (unsigned long long)((1ull << (w + 1)) - 1));
            return std::string(buf);
        }() + "ull";
        std::string k;
        if (sh.known) {
            uint32_t kk = sh.count % (w + 1);
            if (kk == 0) {
                shift_case(sh, 0);
                return;
            }
            k = num(sh.left ? kk : w + 1 - kk);
        } else {
            out("uint32_t k = n %% %du;", w + 1);
            open_block("if (k == 0) {");
            out("cpu.flag_c = cpu.flag_x;");
            close_block();
            k = sh.left ? "k" : "(" + num(w + 1) + " - k)";
        }
        out("uint64_t t = (uint64_t)cpu.flag_x << %d | v;", w);
        if (sh.known) {
            out("t = ((t << %s) | (t >> (%du - %s))) & %s;", k.c_str(), w + 1, k.c_str(), wide_mask.c_str());
            out("r = (uint32_t)t & %s;", m.c_str());
            out("cpu.flag_x = (t >> %d) & 1;", w);
            out("cpu.flag_c = cpu.flag_x;");
        } else {
            open_block("if (k) {");
            out("t = ((t << %s) | (t >> (%du - %s))) & %s;", k.c_str(), w + 1, k.c_str(), wide_mask.c_str());
            out("cpu.flag_x = (t >> %d) & 1;", w);
            out("cpu.flag_c = cpu.flag_x;");
            close_block();
            out("r = (uint32_t)t & %s;", m.c_str());
        }
        set_flag(kFlagV, "0");
        nz();
        return;
    }
    }
}

// The helper of this shift, when there is one.
const char* shift_helper(const Shift& sh) {
    static const struct {
        ShiftOp op;
        bool left;
        int size;
        const char* name;
    } helpers[] = {
        {kAsShift, true, 2, "alu_asl16"},   {kAsShift, true, 4, "alu_asl32"},   {kAsShift, false, 1, "alu_asr8"},
        {kAsShift, false, 2, "alu_asr16"},  {kAsShift, false, 4, "alu_asr32"},  {kLsShift, true, 1, "alu_lsl8"},
        {kLsShift, true, 2, "alu_lsl16"},   {kLsShift, true, 4, "alu_lsl32"},   {kLsShift, false, 2, "alu_lsr16"},
        {kLsShift, false, 4, "alu_lsr32"},  {kRoShift, true, 2, "alu_rol16"},   {kRoShift, false, 2, "alu_ror16"},
        {kRoxShift, true, 4, "alu_roxl32"}, {kRoxShift, false, 1, "alu_roxr8"}, {kRoxShift, false, 2, "alu_roxr16"},
    };
    for (const auto& h : helpers)
        if (h.op == sh.op && h.left == sh.left && h.size == sh.size) return h.name;
    return nullptr;
}

// r from v by the shift; flags by its rule.
void shift_value(const Shift& sh) {
    const char* helper = shift_helper(sh);
    unsigned stored = kFlagN | kFlagZ | kFlagV | kFlagC | (sh.op == kRoShift ? 0u : (unsigned)kFlagX);
    out("uint32_t r;");
    if (helper && all_live(stored)) {
        out("r = %s(v, %s);", helper, sh.known ? num(sh.count).c_str() : "n");
        return;
    }
    if (sh.known) {
        int which = sh.count == 0 ? 0 : (int)sh.count < sh.width ? 1 : (int)sh.count == sh.width ? 2 : 3;
        if (sh.op == kRoShift || sh.op == kRoxShift) which = sh.count ? 1 : 0;
        shift_case(sh, which);
        return;
    }
    const bool ro = sh.op == kRoShift || sh.op == kRoxShift;
    open_block("if (n == 0) {");
    shift_case(sh, 0);
    close_block();
    if (ro) {
        open_block("else {");
        shift_case(sh, 1);
        close_block();
        return;
    }
    const bool at_width_separate = !(sh.op == kAsShift && !sh.left);
    open_block("else if (n < %du) {", sh.width);
    shift_case(sh, 1);
    close_block();
    if (at_width_separate) {
        open_block("else if (n == %du) {", sh.width);
        shift_case(sh, 2);
        close_block();
    }
    open_block("else {");
    shift_case(sh, 3);
    close_block();
}

void emit_shift_insn(const Insn& in) {
    Shift sh{(ShiftOp)in.sub, in.left, in.size, in.size * 8, in.src.mode == kEaImm, in.src.value};
    if (in.dst.mode != kEaDn) {  // memory: one word, by 1
        Location loc = locate(in.dst, 2);
        // The read's own local is the first v of the instruction; the
        // shift below names its operand v.
        std::string value = read_location(loc);
        if (value != "v") out("uint32_t v = %s;", value.c_str());
        shift_value(sh);
        write_location(loc, "r");
        return;
    }
    if (!sh.known) {
        out("uint32_t n = %s & 63u;", dreg(in.src.reg).c_str());
        charge_runtime("2 * n");
    } else {
        charge(2 * (int)sh.count);
    }
    // A count at or beyond the width with dead flags leaves r without v.
    out("[[maybe_unused]] uint32_t v = %s;", dreg_at(in.dst.reg, in.size).c_str());
    shift_value(sh);
    set_dreg(in.dst.reg, in.size, "r");
}

void emit_bit(const Insn& in) {
    const bool reg = in.dst.mode == kEaDn;
    std::string bit;
    if (in.src.mode == kEaImm) {
        bit = num(in.src.value & (reg ? 31 : 7));
    } else {
        out("uint32_t bit = %s & %du;", dreg(in.src.reg).c_str(), reg ? 31 : 7);
        bit = "bit";
    }
    Location loc = locate(in.dst, in.size);
    std::string v = read_location(loc);
    if (live_flags() & kFlagZ) {
        out("cpu.flag_z = ((%s >> %s) & 1) == 0;", v.c_str(), bit.c_str());
    } else if (in.sub == kBtst) {
        if (!reg) out("(void)%s;", v.c_str());  // the read stays, its value goes
        if (bit == "bit") out("(void)bit;");
    }
    if (in.sub == kBtst) return;
    static const char* const forms[4] = {"", "%s ^ (1u << %s)", "%s & ~(1u << %s)", "%s | (1u << %s)"};
    char buf[160];
    snprintf(buf, sizeof buf, forms[in.sub], v.c_str(), bit.c_str());
    write_location(loc, buf);
}

}  // namespace

bool emit_shift(const Insn& in) {
    switch (in.kind) {
    case kShift: emit_shift_insn(in); return true;
    case kBitOp: emit_bit(in); return true;
    case kTas: {
        Location loc = locate(in.dst, 1);
        std::string v = read_location(loc);
        set_logic_flags(1, v);
        write_location(loc, v + " | 0x80u");
        return true;
    }
    case kScc:
        if (in.cond <= 1)
            write_operand(in.dst, 1, in.cond == 0 ? "0xFFu" : "0u");
        else
            write_operand(in.dst, 1, "(" + condition(in.cond) + ") ? 0xFFu : 0u");
        return true;
    default: return false;
    }
}
