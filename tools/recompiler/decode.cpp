// Instruction decoding for the recompiler. The interpreter's dispatch table
// says whether a word is an instruction of the 68000 at all (its handler is
// not one of the exception handlers) and opcode_cycles gives its base cost;
// the fields are read here, extension words in the order the 68000 fetches
// them: immediate or mask first, then the source's extension, then the
// destination's.
//
// Instruction word: bits 15-12 line, 11-9 register or data, 8-6 mode or
// size, 5-3 mode, 2-0 register.
#include "decode.h"

#include "m68k/interp.h"

namespace {

struct Cursor {
    uint32_t at;
    WordReader read;
    uint16_t word() {
        uint16_t w = read(at);
        at += 2;
        return w;
    }
    uint32_t longword() {
        uint32_t high = word();
        return high << 16 | word();
    }
};

uint32_t sext8(uint32_t v) { return (uint32_t)(int32_t)(int8_t)v; }
uint32_t sext16(uint32_t v) { return (uint32_t)(int32_t)(int16_t)v; }

// The effective address of mode field m and register field r, reading its
// extension words; size decides how long an immediate is.
Ea read_ea(uint32_t m, uint32_t r, int size, Cursor& cur) {
    Ea ea;
    ea.reg = (uint8_t)r;
    switch (m) {
    case 0: ea.mode = kEaDn; break;
    case 1: ea.mode = kEaAn; break;
    case 2: ea.mode = kEaAi; break;
    case 3: ea.mode = kEaAip; break;
    case 4: ea.mode = kEaAid; break;
    case 5: ea.mode = kEaAd16; ea.value = sext16(cur.word()); break;
    case 6: ea.mode = kEaAd8; ea.ext = cur.word(); break;
    default:
        switch (r) {
        case 0: ea.mode = kEaAbsW; ea.value = sext16(cur.word()); break;
        case 1: ea.mode = kEaAbsL; ea.value = cur.longword(); break;
        case 2: ea.mode = kEaPc16; ea.value = cur.at + sext16(cur.word()); break;
        case 3: ea.mode = kEaPc8; ea.value = cur.at; ea.ext = cur.word(); break;
        case 4:
            ea.mode = kEaImm;
            if (size == 4)
                ea.value = cur.longword();
            else
                ea.value = cur.word() & (size == 1 ? 0xFFu : 0xFFFFu);
            break;
        default: ea.mode = kEaNone; break;
        }
    }
    return ea;
}

Ea ea_of(EaMode mode, uint32_t reg, uint32_t value = 0) {
    Ea ea;
    ea.mode = mode;
    ea.reg = (uint8_t)reg;
    ea.value = value;
    return ea;
}

// Size field of bits 7-6: 0 byte, 1 word, 2 long.
int size_of_field(uint32_t field) { return field == 0 ? 1 : field == 1 ? 2 : field == 2 ? 4 : 0; }

void decode_line0(Insn& in, Cursor& cur) {
    const uint32_t op = in.op, rx = (op >> 9) & 7, m = (op >> 3) & 7, r = op & 7;
    if (op & 0x100) {
        if (m == 1) {  // MOVEP d16(Ay),Dx and Dx,d16(Ay)
            in.kind = kMovep;
            in.size = (op & 0x40) ? 4 : 2;
            in.left = (op & 0x80) != 0;
            in.src = ea_of(kEaDn, rx);
            in.dst = ea_of(kEaAd16, r, sext16(cur.word()));
            return;
        }
        in.kind = kBitOp;
        in.sub = (uint8_t)((op >> 6) & 3);
        in.src = ea_of(kEaDn, rx);
        in.dst = read_ea(m, r, 1, cur);
        in.size = in.dst.mode == kEaDn ? 4 : 1;
        return;
    }
    if ((op & 0xFF00) == 0x0800) {  // BTST, BCHG, BCLR, BSET #n,ea
        in.kind = kBitOp;
        in.sub = (uint8_t)((op >> 6) & 3);
        in.src = ea_of(kEaImm, 0, cur.word() & 0xFF);
        in.dst = read_ea(m, r, 1, cur);
        in.size = in.dst.mode == kEaDn ? 4 : 1;
        return;
    }
    static const Kind immediate_kinds[8] = {kOr, kAnd, kSub, kAdd, kUnknown, kEor, kCmp, kUnknown};
    Kind kind = immediate_kinds[rx];
    if ((op & 0x3F) == 0x3C && (kind == kOr || kind == kAnd || kind == kEor)) {
        in.imm = cur.word();
        in.sub = kind == kAnd ? 0 : kind == kOr ? 1 : 2;
        uint32_t size_field = (op >> 6) & 3;
        if (size_field == 0) in.kind = kLogicCcr;
        if (size_field == 1) in.kind = kLogicSr;
        return;
    }
    int size = size_of_field((op >> 6) & 3);
    if (kind == kUnknown || !size) return;
    in.kind = kind;
    in.size = (uint8_t)size;
    in.to_ea = true;
    in.src = read_ea(7, 4, size, cur);
    in.dst = read_ea(m, r, size, cur);
}

void decode_move(Insn& in, Cursor& cur) {
    const uint32_t op = in.op;
    static const uint8_t sizes[4] = {0, 1, 4, 2};
    int size = sizes[(op >> 12) & 3];
    in.size = (uint8_t)size;
    in.src = read_ea((op >> 3) & 7, op & 7, size, cur);
    in.dst = read_ea((op >> 6) & 7, (op >> 9) & 7, size, cur);
    in.kind = in.dst.mode == kEaAn ? kMovea : kMove;
}

void decode_line4(Insn& in, Cursor& cur) {
    const uint32_t op = in.op, rx = (op >> 9) & 7, m = (op >> 3) & 7, r = op & 7;
    switch (op) {
    case 0x4E71: in.kind = kNop; return;
    case 0x4E73: in.kind = kRte; return;
    case 0x4E75: in.kind = kRts; return;
    case 0x4E76: in.kind = kTrapv; return;
    case 0x4E77: in.kind = kRtr; return;
    default: break;
    }
    if ((op & 0xFFF0) == 0x4E40) {
        in.kind = kTrap;
        in.imm = (uint16_t)(32 + (op & 15));
        return;
    }
    if ((op & 0xFFF8) == 0x4E50) {
        in.kind = kLink;
        in.dst = ea_of(kEaAn, r);
        in.src = ea_of(kEaImm, 0, sext16(cur.word()));
        return;
    }
    if ((op & 0xFFF8) == 0x4E58) {
        in.kind = kUnlk;
        in.dst = ea_of(kEaAn, r);
        return;
    }
    if ((op & 0xFFF0) == 0x4E60) {
        in.kind = kMoveUsp;
        in.left = (op & 8) == 0;  // An to USP
        in.dst = ea_of(kEaAn, r);
        return;
    }
    if ((op & 0xFF80) == 0x4E80) {
        in.kind = (op & 0x40) ? kJmp : kJsr;
        in.src = read_ea(m, r, 4, cur);
        return;
    }
    if ((op & 0xF1C0) == 0x41C0) {
        in.kind = kLea;
        in.src = read_ea(m, r, 4, cur);
        in.dst = ea_of(kEaAn, rx);
        return;
    }
    if ((op & 0xF1C0) == 0x4180) {
        in.kind = kChk;
        in.size = 2;
        in.src = read_ea(m, r, 2, cur);
        in.dst = ea_of(kEaDn, rx);
        return;
    }
    const uint32_t size_field = (op >> 6) & 3;
    switch (op & 0xFF00) {
    case 0x4000:
    case 0x4200:
    case 0x4400:
    case 0x4600:
        if (size_field == 3) {
            in.size = 2;
            if ((op & 0xFF00) == 0x4000) {
                in.kind = kMoveFromSr;
                in.dst = read_ea(m, r, 2, cur);
            } else if ((op & 0xFF00) == 0x4400) {
                in.kind = kMoveToCcr;
                in.src = read_ea(m, r, 2, cur);
            } else if ((op & 0xFF00) == 0x4600) {
                in.kind = kMoveToSr;
                in.src = read_ea(m, r, 2, cur);
            }
            return;
        }
        static const Kind unary[4] = {kNegx, kClr, kNeg, kNot};
        in.kind = unary[(op >> 9) & 3];
        in.size = (uint8_t)size_of_field(size_field);
        in.dst = read_ea(m, r, in.size, cur);
        return;
    case 0x4800:
        if (size_field == 0) {
            in.kind = kNbcd;
            in.size = 1;
            in.dst = read_ea(m, r, 1, cur);
        } else if (size_field == 1) {
            if (m == 0) {
                in.kind = kSwap;
                in.size = 4;
                in.dst = ea_of(kEaDn, r);
            } else {
                in.kind = kPea;
                in.src = read_ea(m, r, 4, cur);
            }
        } else if (m == 0) {
            in.kind = kExt;
            in.size = size_field == 2 ? 2 : 4;
            in.dst = ea_of(kEaDn, r);
        } else {
            in.kind = kMovem;
            in.left = true;
            in.size = size_field == 2 ? 2 : 4;
            in.imm = cur.word();
            in.dst = read_ea(m, r, in.size, cur);
        }
        return;
    case 0x4C00:
        if (size_field >= 2) {
            in.kind = kMovem;
            in.left = false;
            in.size = size_field == 2 ? 2 : 4;
            in.imm = cur.word();
            in.src = read_ea(m, r, in.size, cur);
        }
        return;
    case 0x4A00:
        if (size_field == 3) {
            in.kind = kTas;
            in.size = 1;
        } else {
            in.kind = kTst;
            in.size = (uint8_t)size_of_field(size_field);
        }
        in.dst = read_ea(m, r, in.size, cur);
        return;
    default: return;
    }
}

void decode_line5(Insn& in, Cursor& cur) {
    const uint32_t op = in.op, m = (op >> 3) & 7, r = op & 7;
    if (((op >> 6) & 3) == 3) {
        in.cond = (uint8_t)((op >> 8) & 15);
        if (m == 1) {
            in.kind = kDbcc;
            in.dst = ea_of(kEaDn, r);
            in.target = cur.at + sext16(cur.word());
        } else {
            in.kind = kScc;
            in.size = 1;
            in.dst = read_ea(m, r, 1, cur);
        }
        return;
    }
    uint32_t quick = (op >> 9) & 7;
    if (quick == 0) quick = 8;
    bool subtract = (op & 0x100) != 0;
    in.size = (uint8_t)size_of_field((op >> 6) & 3);
    in.src = ea_of(kEaImm, 0, quick);
    in.dst = read_ea(m, r, in.size, cur);
    in.to_ea = true;
    if (in.dst.mode == kEaAn) {  // all 32 bits, no flags, whatever the size
        in.kind = subtract ? kSuba : kAdda;
        in.size = 4;
    } else {
        in.kind = subtract ? kSub : kAdd;
    }
}

void decode_branch(Insn& in, Cursor& cur) {
    const uint32_t op = in.op;
    uint32_t base = cur.at;
    uint32_t disp = op & 0xFF;
    in.size = 1;
    if (disp == 0) {
        disp = sext16(cur.word());
        in.size = 2;
    } else {
        disp = sext8(disp);
    }
    in.target = base + disp;
    in.cond = (uint8_t)((op >> 8) & 15);
    in.kind = in.cond == 0 ? kBra : in.cond == 1 ? kBsr : kBcc;
}

// Lines 8, 9, B, C and D: the two-operand forms with their special rows.
void decode_two_operand(Insn& in, Cursor& cur) {
    const uint32_t op = in.op, line = op >> 12, rx = (op >> 9) & 7, m = (op >> 3) & 7, r = op & 7;
    const uint32_t opmode = (op >> 6) & 7;
    const bool extended_row = (op & 0x130) == 0x100;  // bit 8 set, mode field 0 or 1
    if (line == 8 || line == 0xC) {
        if (opmode == 3 || opmode == 7) {
            static const Kind k8[2] = {kDivu, kDivs}, kc[2] = {kMulu, kMuls};
            in.kind = (line == 8 ? k8 : kc)[opmode == 7];
            in.size = 2;
            in.src = read_ea(m, r, 2, cur);
            in.dst = ea_of(kEaDn, rx);
            return;
        }
        if (opmode == 4 && m <= 1) {  // SBCD, ABCD
            in.kind = line == 8 ? kSbcd : kAbcd;
            in.size = 1;
            in.src = ea_of(m ? kEaAid : kEaDn, r);
            in.dst = ea_of(m ? kEaAid : kEaDn, rx);
            return;
        }
        if (line == 0xC && (opmode == 5 || opmode == 6) && m <= 1) {  // EXG
            in.kind = kExg;
            in.size = 4;
            if (opmode == 5) {
                in.src = ea_of(m ? kEaAn : kEaDn, rx);
                in.dst = ea_of(m ? kEaAn : kEaDn, r);
            } else {
                in.src = ea_of(kEaDn, rx);
                in.dst = ea_of(kEaAn, r);
            }
            return;
        }
        in.kind = line == 8 ? kOr : kAnd;
    } else if (line == 0xB) {
        if (opmode == 3 || opmode == 7) {
            in.kind = kCmpa;
            in.size = opmode == 3 ? 2 : 4;
            in.src = read_ea(m, r, in.size, cur);
            in.dst = ea_of(kEaAn, rx);
            return;
        }
        if (opmode >= 4 && m == 1) {
            in.kind = kCmpm;
            in.size = (uint8_t)size_of_field(opmode & 3);
            in.src = ea_of(kEaAip, r);
            in.dst = ea_of(kEaAip, rx);
            return;
        }
        in.kind = opmode >= 4 ? kEor : kCmp;
    } else {  // 9 SUB, D ADD
        bool add = line == 0xD;
        if (opmode == 3 || opmode == 7) {
            in.kind = add ? kAdda : kSuba;
            in.size = opmode == 3 ? 2 : 4;
            in.src = read_ea(m, r, in.size, cur);
            in.dst = ea_of(kEaAn, rx);
            return;
        }
        if (extended_row) {
            in.kind = add ? kAddx : kSubx;
            in.size = (uint8_t)size_of_field(opmode & 3);
            in.src = ea_of(m ? kEaAid : kEaDn, r);
            in.dst = ea_of(m ? kEaAid : kEaDn, rx);
            return;
        }
        in.kind = add ? kAdd : kSub;
    }
    in.size = (uint8_t)size_of_field(opmode & 3);
    if (opmode >= 4) {
        in.to_ea = true;
        in.src = ea_of(kEaDn, rx);
        in.dst = read_ea(m, r, in.size, cur);
    } else {
        in.src = read_ea(m, r, in.size, cur);
        in.dst = ea_of(kEaDn, rx);
    }
}

void decode_shift(Insn& in, Cursor& cur) {
    const uint32_t op = in.op;
    in.kind = kShift;
    in.left = (op & 0x100) != 0;
    if (((op >> 6) & 3) == 3) {  // memory form: one word, by 1
        in.sub = (uint8_t)((op >> 9) & 3);
        in.size = 2;
        in.src = ea_of(kEaImm, 0, 1);
        in.dst = read_ea((op >> 3) & 7, op & 7, 2, cur);
        return;
    }
    in.sub = (uint8_t)((op >> 3) & 3);
    in.size = (uint8_t)size_of_field((op >> 6) & 3);
    uint32_t count = (op >> 9) & 7;
    if (op & 0x20)
        in.src = ea_of(kEaDn, count);
    else
        in.src = ea_of(kEaImm, 0, count ? count : 8);
    in.dst = ea_of(kEaDn, op & 7);
}

}  // namespace

bool ends_flow(Kind k) {
    switch (k) {
    case kJmp: case kJsr: case kBsr: case kRts: case kRtr: case kRte: case kTrap:
    case kMoveToSr: case kLogicSr: case kIllegal: case kLineA: case kLineF:
    case kStopHere: case kUnknown: case kBra:
        return true;
    default: return false;
    }
}

Insn decode_instruction(uint32_t pc, WordReader read_word) {
    Insn in;
    in.pc = pc;
    in.op = read_word(pc);
    in.base_cost = opcode_cycles[kCycleColumn68000][in.op];
    InterpHandler handler = opcode_dispatch[in.op];
    if (handler == interp_op_illegal) {
        in.kind = kIllegal;
        return in;
    }
    if (handler == interp_op_line_a) {
        in.kind = kLineA;
        return in;
    }
    if (handler == interp_op_line_f) {
        in.kind = kLineF;
        return in;
    }
    if (handler == interp_op_move16 || in.op == 0x4E70 || in.op == 0x4E72) {
        in.kind = kStopHere;
        return in;
    }
    Cursor cur = {pc + 2, read_word};
    switch (in.op >> 12) {
    case 0x0: decode_line0(in, cur); break;
    case 0x1:
    case 0x2:
    case 0x3: decode_move(in, cur); break;
    case 0x4: decode_line4(in, cur); break;
    case 0x5: decode_line5(in, cur); break;
    case 0x6: decode_branch(in, cur); break;
    case 0x7:
        in.kind = kMoveq;
        in.size = 4;
        in.src = ea_of(kEaImm, 0, sext8(in.op & 0xFF));
        in.dst = ea_of(kEaDn, (in.op >> 9) & 7);
        break;
    case 0xE: decode_shift(in, cur); break;
    default: decode_two_operand(in, cur); break;
    }
    if (in.src.mode == kEaNone && in.dst.mode == kEaNone && in.kind == kUnknown) return in;
    in.length = (uint8_t)(cur.at - pc);
    return in;
}
