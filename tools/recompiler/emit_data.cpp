// Data movement and logic: MOVE, MOVEA, MOVEQ, MOVEM, MOVEP, LEA, PEA, EXG,
// SWAP, EXT, CLR, TST, LINK, UNLK, AND, OR, EOR, NOT and their immediate
// forms. Register operands are read into locals first, so a destination's
// step never changes a source already taken (MOVE.L A7,-(A7)).
#include "emit.h"

namespace {

std::string reg_name(int r) { return r < 8 ? dreg(r) : areg(r - 8); }

void constant_flags(int n, int z) {
    set_flag(kFlagN, std::to_string(n));
    set_flag(kFlagZ, std::to_string(z));
    set_flag(kFlagV, "0");
    set_flag(kFlagC, "0");
}

void emit_move(const Insn& in) {
    std::string s = take_operand(in.src, in.size);
    if (in.size == 4 && in.dst.mode == kEaAid)
        write_long_low_first(ea_address(in.dst, 4), s);
    else
        write_operand(in.dst, in.size, s);
    if (in.src.mode == kEaImm)
        constant_flags((in.src.value >> top_bit(in.size)) & 1, in.src.value == 0);
    else
        set_logic_flags(in.size, s);
}

void emit_movem(const Insn& in) {
    int count = __builtin_popcount(in.imm);
    charge(count * (in.size == 2 ? 4 : 8));
    const std::string step = std::to_string(in.size);
    if (in.left && in.dst.mode == kEaAid) {
        // Highest register first, each just below the previous one; the
        // register gets the lowest address after the last write.
        out("uint32_t a = %s;", areg(in.dst.reg).c_str());
        int offset = 0;
        for (int i = 0; i < 16; i++) {
            if (!((in.imm >> i) & 1)) continue;
            offset += in.size;
            std::string where = "a - " + std::to_string(offset) + "u";
            std::string value = reg_name(15 - i);
            if (in.size == 2)
                write_memory(where, 2, value);
            else
                write_long_low_first("(" + where + ")", value);
        }
        out("%s = a - %du;", areg(in.dst.reg).c_str(), offset);
        return;
    }
    const Ea& ea = in.left ? in.dst : in.src;
    std::string base = ea.mode == kEaAip ? areg(ea.reg) : ea_address(ea, in.size);
    out("uint32_t base = %s;", base.c_str());
    int offset = 0;
    for (int i = 0; i < 16; i++) {
        if (!((in.imm >> i) & 1)) continue;
        std::string where = offset ? "base + " + std::to_string(offset) + "u" : "base";
        if (in.left) {
            write_memory(where, in.size, reg_name(i));
        } else {
            std::string v = read_memory(where, in.size);
            out("%s = %s;", reg_name(i).c_str(), in.size == 2 ? sext(v, 2).c_str() : v.c_str());
        }
        offset += in.size;
    }
    if (!in.left && ea.mode == kEaAip) out("%s = base + %du;", areg(ea.reg).c_str(), offset);
}

void emit_movep(const Insn& in) {
    const int bytes = in.size;
    const std::string d = dreg(in.src.reg);
    const std::string a = ea_address(in.dst, 1);  // (d16,Ay): a local of its own
    if (in.left) {
        for (int i = 0; i < bytes; i++) {
            std::string where = i ? a + " + " + std::to_string(2 * i) + "u" : a;
            write_memory(where, 1, "(" + d + " >> " + std::to_string(8 * (bytes - 1 - i)) + ") & 0xFFu");
        }
        return;
    }
    std::string v;
    for (int i = 0; i < bytes; i++) {
        std::string where = i ? a + " + " + std::to_string(2 * i) + "u" : a;
        std::string b = read_memory(where, 1);
        v = v.empty() ? b : "(" + v + ") << 8 | " + b;
    }
    set_dreg(in.src.reg, bytes, v);
}

void emit_logic(const Insn& in) {
    std::string s = take_operand(in.src, in.size);
    Location loc = locate(in.dst, in.size);
    std::string d = read_location(loc);
    static const char* const ops[3] = {"&", "|", "^"};
    int op = in.kind == kAnd ? 0 : in.kind == kOr ? 1 : 2;
    if (in.size == 4)
        out("uint32_t r = %s %s %s;", d.c_str(), ops[op], s.c_str());
    else
        out("uint32_t r = (%s %s %s) & %s;", d.c_str(), ops[op], s.c_str(), size_mask(in.size).c_str());
    write_location(loc, "r");
    set_logic_flags(in.size, "r");
}

}  // namespace

bool emit_data(const Insn& in) {
    switch (in.kind) {
    case kMove: emit_move(in); return true;
    case kMovea: {
        std::string s = read_operand(in.src, in.size);
        out("%s = %s;", areg(in.dst.reg).c_str(), in.size == 2 ? sext(s, 2).c_str() : s.c_str());
        return true;
    }
    case kMoveq:
        out("%s = %s;", dreg(in.dst.reg).c_str(), hex(in.src.value).c_str());
        constant_flags(in.src.value >> 31, in.src.value == 0);
        return true;
    case kMovem: emit_movem(in); return true;
    case kMovep: emit_movep(in); return true;
    case kLea: out("%s = %s;", areg(in.dst.reg).c_str(), ea_address(in.src, 4).c_str()); return true;
    case kPea: {
        std::string a = ea_address(in.src, 4);
        out("uint32_t t = %s;", a.c_str());
        out("push32(t);");
        return true;
    }
    case kExg: {
        std::string x = in.src.mode == kEaDn ? dreg(in.src.reg) : areg(in.src.reg);
        std::string y = in.dst.mode == kEaDn ? dreg(in.dst.reg) : areg(in.dst.reg);
        out("uint32_t t = %s;", x.c_str());
        out("%s = %s;", x.c_str(), y.c_str());
        out("%s = t;", y.c_str());
        return true;
    }
    case kSwap: {
        std::string d = dreg(in.dst.reg);
        out("uint32_t r = %s << 16 | %s >> 16;", d.c_str(), d.c_str());
        out("%s = r;", d.c_str());
        set_logic_flags(4, "r");
        return true;
    }
    case kExt: {
        std::string d = dreg(in.dst.reg);
        out("uint32_t r = %s;", sext(d, in.size == 2 ? 1 : 2).c_str());
        set_dreg(in.dst.reg, in.size, "r");
        set_logic_flags(in.size, "r");
        return true;
    }
    case kClr:
        write_operand(in.dst, in.size, "0u");
        constant_flags(0, 1);
        return true;
    case kTst: {
        std::string v = read_operand(in.dst, in.size);
        discard_if_unused(kFlagN | kFlagZ | kFlagV | kFlagC, v);
        set_logic_flags(in.size, v);
        return true;
    }
    case kLink: {
        // LINK A7 pushes the lowered A7.
        out("uint32_t sp = cpu.addr_regs[7] - 4u;");
        out("cpu.addr_regs[7] = sp;");
        write_memory("sp", 4, areg(in.dst.reg));
        out("%s = cpu.addr_regs[7];", areg(in.dst.reg).c_str());
        out("cpu.addr_regs[7] %s;", (int32_t)in.src.value < 0
                                         ? ("-= " + std::to_string((uint32_t)-(int32_t)in.src.value) + "u").c_str()
                                         : ("+= " + std::to_string(in.src.value) + "u").c_str());
        return true;
    }
    case kUnlk:
        if (in.dst.reg == 7) {
            std::string v = read_memory("cpu.addr_regs[7]", 4);
            out("cpu.addr_regs[7] = %s;", v.c_str());
        } else {
            out("uint32_t frame = %s;", areg(in.dst.reg).c_str());
            out("cpu.addr_regs[7] = frame + 4u;");
            std::string v = read_memory("frame", 4);
            out("%s = %s;", areg(in.dst.reg).c_str(), v.c_str());
        }
        return true;
    case kAnd:
    case kOr:
    case kEor: emit_logic(in); return true;
    case kNot: {
        Location loc = locate(in.dst, in.size);
        std::string d = read_location(loc);
        if (in.size == 4)
            out("uint32_t r = ~%s;", d.c_str());
        else
            out("uint32_t r = ~%s & %s;", d.c_str(), size_mask(in.size).c_str());
        write_location(loc, "r");
        set_logic_flags(in.size, "r");
        return true;
    }
    default: return false;
    }
}
