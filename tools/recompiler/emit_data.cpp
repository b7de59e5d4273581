// Data movement and logic: MOVE, MOVEA, MOVEQ, MOVEM, MOVEP, LEA, PEA, EXG,
// SWAP, EXT, CLR, TST, LINK, UNLK, AND, OR, EOR, NOT and their immediate
// forms. Register operands are read into locals first, so a destination's
// step never changes a source already taken (MOVE.L A7,-(A7)).
#include "emit.h"

namespace {

// Numbers the registers as MOVEM does: 0-7 are D0-D7, 8-15 are A0-A7.
std::string reg_name(int r) { return r < 8 ? dreg(r) : areg(r - 8); }

void emit_move(Emitter& e, const Insn& in) {
    Operand s = take_operand(e, in.src, in.size);
    // The 68000 stores a long to -(An) low word first, an order that shows when the address is a
    // device register.
    if (in.size == 4 && in.dst.mode == kEaAid)
        write_long_low_first(e, ea_address(e, in.dst, 4), s);
    else
        write_operand(e, in.dst, in.size, s);
    set_logic_flags(e, in.size, s);
}

// For registers to memory in.left is set. The cost per register is 4 cycles for a word and 8 for a
// long, so three longs add 24.
void emit_movem(Emitter& e, const Insn& in) {
    int count = __builtin_popcount(in.imm);
    charge(e, count * (in.size == 2 ? 4 : 8));
    // An empty mask moves nothing and leaves every register as it was, the
    // address register of (An)+ and -(An) included: no code, and no local
    // of the address that nothing would read.
    if (count == 0) return;
    if (in.left && in.dst.mode == kEaAid) {
        // Highest register first, each just below the previous one; the
        // register gets the lowest address after the last write.
        out(e, "uint32_t a = %s;", areg(in.dst.reg).c_str());
        int offset = 0;
        // In this mode the mask is reversed: bit 0 is A7 and bit 15 is D0. Storing D0 and A6 as
        // longs sets bits 15 and 1, which puts A6 at a - 4 and D0 at a - 8.
        for (int i = 0; i < 16; i++) {
            if (!((in.imm >> i) & 1)) continue;
            offset += in.size;
            std::string where = "a - " + std::to_string(offset) + "u";
            std::string value = reg_name(15 - i);
            if (in.size == 2)
                write_memory(e, where, 2, value);
            else
                write_long_low_first(e, "(" + where + ")", value);
        }
        // Kept until after the writes, so that if the address register is itself in the list, its
        // starting value is stored.
        out(e, "%s = a - %du;", areg(in.dst.reg).c_str(), offset);
        return;
    }
    const Ea& ea = in.left ? in.dst : in.src;
    // (An)+ takes the plain register, because its step is the size of the whole list, known only
    // after the loop.
    Operand base = ea.mode == kEaAip ? Operand(areg(ea.reg)) : ea_address(e, ea, in.size);
    // A load may replace the register the address came from, so every access counts from this
    // local.
    out(e, "uint32_t base = %s;", base.c_str());
    int offset = 0;
    for (int i = 0; i < 16; i++) {
        if (!((in.imm >> i) & 1)) continue;
        std::string where = offset ? "base + " + std::to_string(offset) + "u" : "base";
        if (in.left) {
            write_memory(e, where, in.size, reg_name(i));
        } else {
            Operand v = read_memory(e, where, in.size);
            // A word load fills the whole register, data registers included: 0x8000 becomes
            // 0xFFFF8000.
            out(e, "%s = %s;", reg_name(i).c_str(), in.size == 2 ? sext(v.expr, 2).c_str() : v.c_str());
        }
        offset += in.size;
    }
    // Comes after the loads, so the stepped address wins over a value loaded into the same
    // register: MOVEM.L (A0)+,D0/A0 leaves A0 at base + 8.
    if (!in.left && ea.mode == kEaAip) out(e, "%s = base + %du;", areg(ea.reg).c_str(), offset);
}

// In both directions in.src names the data register and in.dst the memory; in.left only tells
// which way the bytes go. No flags change.
void emit_movep(Emitter& e, const Insn& in) {
    const int bytes = in.size;
    const std::string d = dreg(in.src.reg);
    const Operand a = ea_address(e, in.dst, 1);  // (d16,Ay): a local of its own
    if (in.left) {
        for (int i = 0; i < bytes; i++) {
            // Bytes go to every second address, highest first: 0x11223344 puts 0x11 at a, 0x22 at
            // a + 2, 0x33 at a + 4 and 0x44 at a + 6.
            Operand where = i ? Operand(a.expr + " + " + std::to_string(2 * i) + "u") : a;
            write_memory(e, where, 1, "(" + d + " >> " + std::to_string(8 * (bytes - 1 - i)) + ") & 0xFFu");
        }
        return;
    }
    std::string v;
    for (int i = 0; i < bytes; i++) {
        Operand where = i ? Operand(a.expr + " + " + std::to_string(2 * i) + "u") : a;
        Operand b = read_memory(e, where, 1);
        // Wraps what was read so far in parentheses and shifts it up a byte, so the first byte
        // read ends highest.
        v = v.empty() ? b.expr : "(" + v + ") << 8 | " + b.expr;
    }
    set_dreg(e, in.src.reg, bytes, v);
}

void emit_logic(Emitter& e, const Insn& in) {
    Operand s = take_operand(e, in.src, in.size);
    // Located once for both the read and the write, so a (An)+ or -(An) destination steps a single
    // time.
    Location loc = locate(e, in.dst, in.size);
    Operand d = read_location(e, loc);
    static const char* const ops[3] = {"&", "|", "^"};
    int op = in.kind == kAnd ? 0 : in.kind == kOr ? 1 : 2;
    if (in.size == 4)
        out(e, "uint32_t r = %s %s %s;", d.c_str(), ops[op], s.c_str());
    else
        out(e, "uint32_t r = (%s %s %s) & %s;", d.c_str(), ops[op], s.c_str(), size_mask(in.size).c_str());
    write_location(e, loc, "r");
    set_logic_flags(e, in.size, "r");
}

}  // namespace

// Returns false, with nothing emitted, for a kind that has no case here.
bool emit_data(Emitter& e, const Insn& in) {
    switch (in.kind) {
    case kMove: emit_move(e, in); return true;
    case kMovea: {
        Operand s = read_operand(e, in.src, in.size);
        // A word is sign-extended to the full address register, and the flags stay as they were.
        out(e, "%s = %s;", areg(in.dst.reg).c_str(), in.size == 2 ? sext(s.expr, 2).c_str() : s.c_str());
        return true;
    }
    case kMoveq:
        // The value is written and flagged as a long just as it stands, so in.src.value must
        // already be sign-extended to 32 bits.
        out(e, "%s = %s;", dreg(in.dst.reg).c_str(), hex(in.src.value).c_str());
        set_logic_flags(e, 4, constant(in.src.value));
        return true;
    case kMovem: emit_movem(e, in); return true;
    case kMovep: emit_movep(e, in); return true;
    // Takes only the address: the operand's memory is not read and no flag changes.
    case kLea: out(e, "%s = %s;", areg(in.dst.reg).c_str(), ea_address(e, in.src, 4).c_str()); return true;
    case kPea: {
        Operand a = ea_address(e, in.src, 4);
        // Held in a local because the push moves A7, which the address may be built from, as in
        // PEA 4(A7).
        out(e, "uint32_t t = %s;", a.c_str());
        out(e, "%s;", helper_call(NativeHelper::push32, "t").c_str());
        return true;
    }
    case kExg: {
        std::string x = in.src.mode == kEaDn ? dreg(in.src.reg) : areg(in.src.reg);
        std::string y = in.dst.mode == kEaDn ? dreg(in.dst.reg) : areg(in.dst.reg);
        out(e, "uint32_t t = %s;", x.c_str());
        out(e, "%s = %s;", x.c_str(), y.c_str());
        out(e, "%s = t;", y.c_str());
        return true;
    }
    case kSwap: {
        std::string d = dreg(in.dst.reg);
        // 0x12345678 becomes 0x56781234; N then comes from the old bit 15.
        out(e, "uint32_t r = %s << 16 | %s >> 16;", d.c_str(), d.c_str());
        out(e, "%s = r;", d.c_str());
        set_logic_flags(e, 4, "r");
        return true;
    }
    case kExt: {
        std::string d = dreg(in.dst.reg);
        // Size 2 extends the low byte to a word, size 4 the low word to a long. EXT.W on
        // 0x12340080 gives 0x1234FF80.
        out(e, "uint32_t r = %s;", sext(d, in.size == 2 ? 1 : 2).c_str());
        set_dreg(e, in.dst.reg, in.size, "r");
        set_logic_flags(e, in.size, "r");
        return true;
    }
    case kClr: {
        const Operand zero = constant(0, "0u");
        write_operand(e, in.dst, in.size, zero);
        set_logic_flags(e, in.size, zero);
        return true;
    }
    case kTst: {
        Operand v = read_operand(e, in.dst, in.size);
        // The read must stay even when no flag is live, since reading a device register can have
        // effects of its own.
        discard_if_unused(e, kFlagN | kFlagZ | kFlagV | kFlagC, v);
        set_logic_flags(e, in.size, v);
        return true;
    }
    case kLink: {
        // LINK A7 pushes the lowered A7.
        out(e, "uint32_t sp = cpu.addr_regs[7] - 4u;");
        // With A7 at 0x1000, LINK A6,#-8 stores the old A6 at 0xFFC, sets A6 to 0xFFC and leaves
        // A7 at 0xFF4.
        out(e, "cpu.addr_regs[7] = sp;");
        write_memory(e, "sp", 4, areg(in.dst.reg));
        out(e, "%s = cpu.addr_regs[7];", areg(in.dst.reg).c_str());
        // A negative displacement is printed as a subtraction, "-= 8u" instead of a huge addition.
        // The strings are temporaries that last only until this call ends, so their c_str() must
        // not be kept in a variable.
        out(e, "cpu.addr_regs[7] %s;", (int32_t)in.src.value < 0
                                         ? ("-= " + std::to_string((uint32_t)-(int32_t)in.src.value) + "u").c_str()
                                         : ("+= " + std::to_string(in.src.value) + "u").c_str());
        return true;
    }
    case kUnlk:
        // UNLK A7 has no + 4 step, as the long loaded replaces A7 itself.
        if (in.dst.reg == 7) {
            Operand v = read_memory(e, "cpu.addr_regs[7]", 4);
            out(e, "cpu.addr_regs[7] = %s;", v.c_str());
        } else {
            out(e, "uint32_t frame = %s;", areg(in.dst.reg).c_str());
            // Undoes LINK: a frame at 0xFFC puts A7 back at 0x1000, and the saved register comes
            // from the frame.
            out(e, "cpu.addr_regs[7] = frame + 4u;");
            Operand v = read_memory(e, "frame", 4);
            out(e, "%s = %s;", areg(in.dst.reg).c_str(), v.c_str());
        }
        return true;
    case kAnd:
    case kOr:
    case kEor: emit_logic(e, in); return true;
    case kNot: {
        Location loc = locate(e, in.dst, in.size);
        Operand d = read_location(e, loc);
        // The complement also sets the bits above a byte or word, so these are masked off: ~0x0F
        // is 0xFFFFFFF0, and 0xF0 as a byte.
        if (in.size == 4)
            out(e, "uint32_t r = ~%s;", d.c_str());
        else
            out(e, "uint32_t r = ~%s & %s;", d.c_str(), size_mask(in.size).c_str());
        write_location(e, loc, "r");
        set_logic_flags(e, in.size, "r");
        return true;
    }
    default: return false;
    }
}
