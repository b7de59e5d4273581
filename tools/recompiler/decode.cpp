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

#include <utility>

#include "code_map.h"
#include "m68k/interp.h"

namespace {

// Takes the words of one instruction in order: word() reads the one at `at` and moves on by 2,
// longword() reads two with the high half first. The order of these calls in the decoders is the
// order of the extension words in memory, and where `at` stands at the end gives
// decode_instruction the length, so a word skipped or read twice shifts the later operands and the
// next address.
struct Cursor {
    uint32_t at;
    WordReader read;
    uint16_t word() {
        uint16_t w = read(at);
        at += 2;
        return w;
    }
    uint32_t longword() {
        // The high half is fetched in a statement of its own, which fixes the order of the two
        // reads: 0x0012 then 0x3456 gives 0x00123456.
        uint32_t high = word();
        return high << 16 | word();
    }
};

// The effective address of mode field m and register field r, reading its
// extension words; size decides how long an immediate is.
Ea read_ea(uint32_t m, uint32_t r, int size, Cursor& cur) {
    Ea ea;
    ea.reg = (uint8_t)r;
    // Modes 0 to 6 use r as a register number; in mode 7 r picks the form instead, and ea.reg then
    // holds that selector, not a register.
    switch (m) {
    case 0: ea.mode = kEaDn; break;
    case 1: ea.mode = kEaAn; break;
    case 2: ea.mode = kEaAi; break;
    case 3: ea.mode = kEaAip; break;
    case 4: ea.mode = kEaAid; break;
    case 5: ea.mode = kEaAd16; ea.value = sext16(cur.word()); break;
    // The extension word is kept raw, because the index register's value is known only at run
    // time; operand_registers takes the index number from its top four bits.
    case 6: ea.mode = kEaAd8; ea.ext = cur.word(); break;
    default:
        switch (r) {
        case 0: ea.mode = kEaAbsW; ea.value = sext16(cur.word()); break;
        case 1: ea.mode = kEaAbsL; ea.value = cur.longword(); break;
        case 2: ea.mode = kEaPc16; ea.value = cur.at + sext16(cur.word()); break;
        // The base is the address of the extension word itself, so it is stored before that word
        // is consumed: with the instruction word at 0x1000 and this extension next, value is
        // 0x1002.
        case 3: ea.mode = kEaPc8; ea.value = cur.at; ea.ext = cur.word(); break;
        // A byte immediate still fills a whole word, of which the low half counts: 0x1234 read
        // with size 1 gives 0x34, and the cursor moves by 2 as for size 2.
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

// An operand that the instruction word implies, or whose extension the caller has already read:
// nothing is taken from a cursor here.
Ea ea_of(EaMode mode, uint32_t reg, uint32_t value = 0) {
    Ea ea;
    ea.mode = mode;
    ea.reg = (uint8_t)reg;
    ea.value = value;
    return ea;
}

// Size field of bits 7-6: 0 byte, 1 word, 2 long.
int size_of_field(uint32_t field) { return field == 0 ? 1 : field == 1 ? 2 : field == 2 ? 4 : 0; }

// Bit 8 splits the line: set, it is MOVEP or a bit operation with its number in Dx; clear, it is a
// bit operation with a constant number or an immediate operation. A word that fits none returns
// with its kind untouched.
void decode_line0(Insn& in, Cursor& cur) {
    const uint32_t op = in.op, rx = (op >> 9) & 7, m = (op >> 3) & 7, r = op & 7;
    if (op & 0x100) {
        // Bit operations take no address register, so mode 1 means MOVEP here. It has to go first:
        // read_ea would see a plain An and leave the displacement word unread.
        if (m == 1) {  // MOVEP d16(Ay),Dx and Dx,d16(Ay)
            in.kind = kMovep;
            in.size = (op & 0x40) ? 4 : 2;
            // The direction, true from Dx to memory. src stays Dx and dst the memory operand both
            // ways, so whoever asks what is read or written must look at `left` too.
            in.left = (op & 0x80) != 0;
            in.src = ea_of(kEaDn, rx);
            in.dst = ea_of(kEaAd16, r, sext16(cur.word()));
            return;
        }
        in.kind = kBitOp;
        in.sub = (uint8_t)((op >> 6) & 3);
        in.src = ea_of(kEaDn, rx);
        in.dst = read_ea(m, r, 1, cur);
        // A bit operation works on all 32 bits of a data register but on a single byte of memory.
        in.size = in.dst.mode == kEaDn ? 4 : 1;
        return;
    }
    if ((op & 0xFF00) == 0x0800) {  // BTST, BCHG, BCLR, BSET #n,ea
        in.kind = kBitOp;
        in.sub = (uint8_t)((op >> 6) & 3);
        // The bit number's word comes before the destination's extension words, so it is read
        // first.
        in.src = ea_of(kEaImm, 0, cur.word() & 0xFF);
        in.dst = read_ea(m, r, 1, cur);
        in.size = in.dst.mode == kEaDn ? 4 : 1;
        return;
    }
    // Indexed by bits 11-9: 0x0640 has 3 there and 1 in its size field, an ADD of a word immediate
    // to D0. Index 4 is the bit operations taken above.
    static const Kind immediate_kinds[8] = {kOr, kAnd, kSub, kAdd, kUnknown, kEor, kCmp, kUnknown};
    Kind kind = immediate_kinds[rx];
    // The low bits 0x3C would name an immediate as the destination, which cannot be written; OR,
    // AND and EOR use that pattern for CCR (size field 0) and SR (size field 1). 0x027C is AND to
    // SR, with sub 0. The general path below would read a second immediate for it.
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
    // Mode 7 with register 4 is read_ea's immediate form, read ahead of the destination's
    // extension.
    in.src = read_ea(7, 4, size, cur);
    in.dst = read_ea(m, r, size, cur);
}

void decode_move(Insn& in, Cursor& cur) {
    const uint32_t op = in.op;
    static const uint8_t sizes[4] = {0, 1, 4, 2};
    int size = sizes[(op >> 12) & 3];
    in.size = (uint8_t)size;
    in.src = read_ea((op >> 3) & 7, op & 7, size, cur);
    // The destination has its fields the other way round, register in bits 11-9 and mode in bits
    // 8-6: 0x33C0 has register field 1 and mode 7, a word move from D0 to an absolute long
    // address.
    in.dst = read_ea((op >> 6) & 7, (op >> 9) & 7, size, cur);
    // A move to An is a kind of its own because it leaves the flags alone, as its row in kKindRows
    // says.
    in.kind = in.dst.mode == kEaAn ? kMovea : kMove;
}

// Goes from single words to broader patterns and ends in a switch on the high byte. A word that
// fits none returns with its kind untouched.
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
        // TRAP #n raises vector 32 + n, so imm is 32 to 47: 0x4E4F gives 47.
        in.imm = (uint16_t)(32 + (op & 15));
        return;
    }
    if ((op & 0xFFF8) == 0x4E50) {
        in.kind = kLink;
        in.dst = ea_of(kEaAn, r);
        // The displacement is signed, and a frame is made with a negative one: 0xFFF8 becomes
        // 0xFFFFFFF8, which reserves 8 bytes when added to the stack pointer.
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
        // The operand is the address itself, not what it points to, which is why the table gives
        // it kRoleAddress. The size passed matters to read_ea only for an immediate.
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
        // Size field 3 is no size for the unary operations, so these words are the moves from SR
        // and to CCR and SR. 0x42C0 matches none of the three and keeps its kind.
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
        // Bits 10-9 number the four groups: 0x4000 gives 0, 0x4200 gives 1, 0x4400 gives 2 and
        // 0x4600 gives 3.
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
            // A data register has no address to push, so mode 0 of this pattern is SWAP.
            if (m == 0) {
                in.kind = kSwap;
                in.size = 4;
                in.dst = ea_of(kEaDn, r);
            } else {
                in.kind = kPea;
                in.src = read_ea(m, r, 4, cur);
            }
        } else if (m == 0) {
            // MOVEM cannot store into a data register, so mode 0 is EXT here, with no mask word to
            // read.
            in.kind = kExt;
            in.size = size_field == 2 ? 2 : 4;
            in.dst = ea_of(kEaDn, r);
        } else {
            in.kind = kMovem;
            in.left = true;
            in.size = size_field == 2 ? 2 : 4;
            // The register mask comes before the extension words of the address. It is kept as
            // encoded; insn_registers turns it round for the predecrement form.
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
        // Size field 3 stands for TAS, which works on a byte only; the other three are TST in the
        // size they name.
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
        // Scc takes no address register, so mode 1 is the loop instruction, whose counter is the
        // data register r.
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
    // A quick value of 0 would do nothing, so the encoding uses it for 8: the range is 1 to 8.
    if (quick == 0) quick = 8;
    bool subtract = (op & 0x100) != 0;
    in.size = (uint8_t)size_of_field((op >> 6) & 3);
    in.src = ea_of(kEaImm, 0, quick);
    in.dst = read_ea(m, r, in.size, cur);
    if (in.dst.mode == kEaAn) {  // all 32 bits, no flags, whatever the size
        in.kind = subtract ? kSuba : kAdda;
        in.size = 4;
    } else {
        in.kind = subtract ? kSub : kAdd;
    }
}

void decode_branch(Insn& in, Cursor& cur) {
    const uint32_t op = in.op;
    // Displacements count from the address after the instruction word, even when a displacement
    // word follows, so the base is saved before the cursor moves. 0x60FE at 0x1000 has base 0x1002
    // and displacement -2: a branch to itself.
    uint32_t base = cur.at;
    uint32_t disp = op & 0xFF;
    in.size = 1;
    // A zero byte means that the displacement is in the next word. in.size records how many bytes
    // the displacement has, not the size of an operand.
    if (disp == 0) {
        disp = sext16(cur.word());
        in.size = 2;
    } else {
        disp = sext8(disp);
    }
    in.target = base + disp;
    in.cond = (uint8_t)((op >> 8) & 15);
    // Conditions 0 and 1 (true and false) are taken for BRA and BSR, so a kBcc has a condition of
    // 2 or more.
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
        // OR and AND into an operand need a memory destination, so modes 0 and 1 are free for the
        // decimal operations: mode 0 works on two data registers, mode 1 on two predecremented
        // addresses. Neither has extension words.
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
            // Opmode 5 exchanges two registers of the same sort, chosen by the mode field; opmode
            // 6 exchanges data register rx with address register r.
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
        // EOR has no address register as destination, so mode 1 is CMPM, with both operands
        // postincremented.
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
        // This test must stay ahead of extended_row, which holds for some address forms too:
        // 0xD1C0, a long add of D0 to A0, also has bit 8 set and mode 0, and would become ADDX.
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
    // Opmodes 3 and 7 have returned on each of these lines, so the low two bits are a real size
    // here.
    in.size = (uint8_t)size_of_field(opmode & 3);
    // Opmodes 4 to 6 go from the register to the operand, 0 to 2 the other way: 0xD150 adds D0 to
    // the word at (A0), 0xD050 adds that word to D0.
    if (opmode >= 4) {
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
    // The memory form has its shift type in bits 10-9, where the register form has its count; the
    // register form's type is in bits 4-3.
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
    // Bit 5 makes the count field a register number. Such a count is known only at run time and
    // may be 0, while a constant count is 1 to 8; flag_effect depends on this difference.
    if (op & 0x20)
        in.src = ea_of(kEaDn, count);
    else
        in.src = ea_of(kEaImm, 0, count ? count : 8);
    in.dst = ea_of(kEaDn, op & 7);
}

}  // namespace

// ---- what each kind does
// exit: how it may leave its routine (whether it continues at the next
// address, and whether that is a resume point, follow from it); runtime:
// calls the runtime whatever its operands; read and written: flags
// (written = always overwritten); src and dst: the operand roles; stack:
// pushes or pops.
namespace {

// kXnvc leaves out Z because the extended and decimal operations clear Z on a nonzero result and
// otherwise keep it. The earlier Z therefore matters, and kXz lists it as read along with X.
constexpr unsigned kAll = kFlagsAll, kNzvc = kFlagsNzvc, kXz = kFlagX | kFlagZ,
                   kXnvc = kFlagX | kFlagN | kFlagV | kFlagC;
constexpr OperandRole kNo = kRoleNone, kUse = kRoleUse, kDef = kRoleDef, kUd = kRoleUseDef, kAdr = kRoleAddress;

// The kind is repeated beside its info so that rows_in_kind_order can compare it with the row's
// position.
struct KindRow {
    Kind kind;
    KindInfo info;
};

// Derives two fields from the exit, so that a row cannot contradict itself. kExitMayRaise both
// continues and has a resume point, since a handler may come back to the next address; kExitResume
// ends the flow but has one; kExitJump and kExitAlways have neither.
constexpr KindRow row(Kind kind, ExitKind exit, bool runtime, unsigned read, unsigned written, OperandRole src,
                      OperandRole dst, bool stack) {
    const bool continues = exit == kExitNone || exit == kExitBranch || exit == kExitMayRaise;
    const bool resume = exit == kExitResume || exit == kExitMayRaise;
    return {kind, {exit, !continues, resume, runtime, read, written, src, dst, stack}};
}

// Liveness drops a flag before an instruction that lists it as written, so that column may hold
// only flags overwritten whatever the operands are. kShift leaves out X for this reason: a
// register count of 0 does not change it.
constexpr KindRow kKindRows[] = {
    //  kind          exit              runtime read   written src   dst   stack
    row(kUnknown,     kExitInterpreter, false,  kAll,  0,      kNo,  kNo,  false),
    row(kStopHere,    kExitInterpreter, false,  kAll,  0,      kNo,  kNo,  false),
    row(kPastRegion,  kExitInterpreter, false,  kAll,  0,      kNo,  kNo,  false),
    row(kIllegal,     kExitRaise,       true,   kAll,  0,      kNo,  kNo,  false),
    row(kLineA,       kExitRaise,       true,   kAll,  0,      kNo,  kNo,  false),
    row(kLineF,       kExitRaise,       true,   kAll,  0,      kNo,  kNo,  false),
    row(kBcc,         kExitBranch,      false,  kNzvc, 0,      kNo,  kNo,  false),
    row(kBra,         kExitJump,        false,  kAll,  0,      kNo,  kNo,  false),
    row(kBsr,         kExitResume,      true,   kAll,  0,      kNo,  kNo,  true),
    row(kDbcc,        kExitBranch,      false,  kNzvc, 0,      kNo,  kUd,  false),
    row(kJmp,         kExitAlways,      false,  kAll,  0,      kAdr, kNo,  false),
    row(kJsr,         kExitResume,      true,   kAll,  0,      kAdr, kNo,  true),
    row(kRts,         kExitAlways,      true,   kAll,  0,      kNo,  kNo,  true),
    row(kRtr,         kExitAlways,      true,   kAll,  0,      kNo,  kNo,  true),
    row(kRte,         kExitAlways,      true,   kAll,  0,      kNo,  kNo,  true),
    row(kTrap,        kExitResume,      true,   kAll,  0,      kNo,  kNo,  false),
    row(kTrapv,       kExitMayRaise,    true,   kAll,  0,      kNo,  kNo,  false),
    row(kChk,         kExitMayRaise,    true,   kAll,  0,      kUse, kUse, false),
    row(kMoveToSr,    kExitResume,      true,   kAll,  0,      kUse, kNo,  false),
    row(kMoveFromSr,  kExitNone,        false,  kAll,  0,      kNo,  kDef, false),
    row(kMoveToCcr,   kExitNone,        false,  0,     kAll,   kUse, kNo,  false),
    row(kLogicSr,     kExitResume,      true,   kAll,  0,      kNo,  kNo,  false),
    row(kLogicCcr,    kExitNone,        false,  kAll,  kAll,   kNo,  kNo,  false),
    row(kMoveUsp,     kExitNone,        false,  0,     0,      kNo,  kUd,  false),
    row(kNop,         kExitNone,        false,  0,     0,      kNo,  kNo,  false),
    row(kMove,        kExitNone,        false,  0,     kNzvc,  kUse, kDef, false),
    row(kMovea,       kExitNone,        false,  0,     0,      kUse, kDef, false),
    row(kMoveq,       kExitNone,        false,  0,     kNzvc,  kUse, kDef, false),
    row(kMovem,       kExitNone,        false,  0,     0,      kUse, kDef, false),
    row(kMovep,       kExitNone,        false,  0,     0,      kUse, kDef, false),
    row(kLea,         kExitNone,        false,  0,     0,      kAdr, kDef, false),
    row(kPea,         kExitNone,        true,   0,     0,      kAdr, kNo,  true),
    row(kExg,         kExitNone,        false,  0,     0,      kUd,  kUd,  false),
    row(kSwap,        kExitNone,        false,  0,     kNzvc,  kNo,  kUd,  false),
    row(kExt,         kExitNone,        false,  0,     kNzvc,  kNo,  kUd,  false),
    row(kClr,         kExitNone,        false,  0,     kNzvc,  kNo,  kDef, false),
    row(kTst,         kExitNone,        false,  0,     kNzvc,  kNo,  kUse, false),
    row(kLink,        kExitNone,        true,   0,     0,      kUse, kUd,  true),
    row(kUnlk,        kExitNone,        true,   0,     0,      kNo,  kUd,  true),
    row(kAnd,         kExitNone,        false,  0,     kNzvc,  kUse, kUd,  false),
    row(kOr,          kExitNone,        false,  0,     kNzvc,  kUse, kUd,  false),
    row(kEor,         kExitNone,        false,  0,     kNzvc,  kUse, kUd,  false),
    row(kNot,         kExitNone,        false,  0,     kNzvc,  kNo,  kUd,  false),
    row(kAdd,         kExitNone,        false,  0,     kAll,   kUse, kUd,  false),
    row(kSub,         kExitNone,        false,  0,     kAll,   kUse, kUd,  false),
    row(kCmp,         kExitNone,        false,  0,     kNzvc,  kUse, kUse, false),
    row(kAdda,        kExitNone,        false,  0,     0,      kUse, kUd,  false),
    row(kSuba,        kExitNone,        false,  0,     0,      kUse, kUd,  false),
    row(kCmpa,        kExitNone,        false,  0,     kNzvc,  kUse, kUse, false),
    row(kAddx,        kExitNone,        false,  kXz,   kXnvc,  kUse, kUd,  false),
    row(kSubx,        kExitNone,        false,  kXz,   kXnvc,  kUse, kUd,  false),
    row(kCmpm,        kExitNone,        false,  0,     kNzvc,  kUse, kUse, false),
    row(kNeg,         kExitNone,        false,  0,     kAll,   kNo,  kUd,  false),
    row(kNegx,        kExitNone,        false,  kXz,   kXnvc,  kNo,  kUd,  false),
    row(kAbcd,        kExitNone,        false,  kXz,   kXnvc,  kUse, kUd,  false),
    row(kSbcd,        kExitNone,        false,  kXz,   kXnvc,  kUse, kUd,  false),
    row(kNbcd,        kExitNone,        false,  kXz,   kXnvc,  kNo,  kUd,  false),
    row(kMulu,        kExitNone,        false,  0,     kNzvc,  kUse, kUd,  false),
    row(kMuls,        kExitNone,        false,  0,     kNzvc,  kUse, kUd,  false),
    row(kDivu,        kExitMayRaise,    true,   kAll,  0,      kUse, kUd,  false),
    row(kDivs,        kExitMayRaise,    true,   kAll,  0,      kUse, kUd,  false),
    row(kShift,       kExitNone,        false,  0,     kNzvc,  kUse, kUd,  false),
    row(kBitOp,       kExitNone,        false,  0,     kFlagZ, kUse, kUd,  false),
    row(kTas,         kExitNone,        false,  0,     kNzvc,  kNo,  kUd,  false),
    row(kScc,         kExitNone,        false,  kNzvc, 0,      kNo,  kDef, false),
};

// kind_info indexes the table by kind without a check, so each row must stand at its kind's
// number. The loop checks positions and the final comparison rejects surplus rows; a table too
// short fails to compile, as a constant expression may not read past its end.
constexpr bool rows_in_kind_order() {
    for (int i = 0; i < kKindCount; i++)
        if (kKindRows[i].kind != i) return false;
    return sizeof kKindRows / sizeof kKindRows[0] == kKindCount;
}
static_assert(rows_in_kind_order(), "one row per kind, in the order of Kind");

// Registers of an operand as bits (D0-D7, A0-A7 as 8-15): the register
// itself for the register modes, the address and index registers of a
// memory operand.
void operand_registers(const Ea& ea, OperandRole role, uint16_t* used, uint16_t* defined) {
    if (role == kRoleNone) return;
    const uint16_t an = (uint16_t)(1u << (8 + ea.reg));
    switch (ea.mode) {
    case kEaDn:
    case kEaAn: {
        uint16_t bit = (uint16_t)(1u << (ea.mode == kEaAn ? 8 + ea.reg : ea.reg));
        if (role == kRoleUse || role == kRoleUseDef || role == kRoleAddress) *used |= bit;
        if (role == kRoleDef || role == kRoleUseDef) *defined |= bit;
        return;
    }
    // The role does not matter for a memory operand: a store through An changes memory but only
    // reads An. A word move from D0 to (A1) uses bits 0 and 9 and defines no register.
    case kEaAi: case kEaAd16: *used |= an; return;
    // The step changes An as well as reading it, even when the operand is only read.
    case kEaAip: case kEaAid: *used |= an; *defined |= an; return;
    case kEaAd8: *used |= an; [[fallthrough]];
    // The top four bits of the extension word are the index register in the same numbering as the
    // mask, address registers from 8: 0x9800 gives 9, which is A1.
    case kEaPc8: *used |= (uint16_t)(1u << (ea.ext >> 12)); return;
    default: return;
    }
}

}  // namespace

const KindInfo& kind_info(Kind kind) { return kKindRows[kind].info; }

// Tells whether a branch target may become part of the same routine. For a target refused here,
// translate makes no edge and decide_exits gives the branch an exit.
bool may_follow_target(const Insn& in) {
    switch (kind_info(in.kind).exit) {
    // A branch to itself is not followed, so the routine is left on each turn and does not spin
    // inside its own code.
    case kExitJump: return in.target != in.pc;
    // DBcc with condition 0 (true) ends its loop before it counts, so its branch is never taken.
    case kExitBranch: return !(in.kind == kDbcc && in.cond == 0);
    default: return false;
    }
}

// Reports a call or jump whose destination is fixed in the instruction. *target is written only
// when the result is true.
bool constant_call_target(const Insn& in, uint32_t* target) {
    if (in.kind == kBsr) {
        *target = in.target;
        return true;
    }
    if (in.kind != kJsr && in.kind != kJmp) return false;
    switch (in.src.mode) {
    case kEaAbsW: case kEaAbsL: case kEaPc16: *target = in.src.value; return true;
    // The remaining modes depend on a register, whose value is not known when the code is planned.
    default: return false;
    }
}

// Starts from the kind's row and corrects it by the fields of this instruction. For
// compute_liveness a read too many only costs a stored flag, while a kill too many loses a flag
// that a later reader needs.
void flag_effect(const Insn& in, unsigned* reads, unsigned* kills) {
    const KindInfo& k = kind_info(in.kind);
    *reads = k.flags_read;
    *kills = k.flags_written;
    switch (in.kind) {
    case kBcc: case kDbcc: case kScc:
        if (in.cond < 2) *reads = 0;  // true and false read nothing
        break;
    case kShift:
        // The rotate passes X through the operand, and with a count of 0 it copies X to C, so X is
        // read whatever the count.
        if (in.sub == kRoxShift) *reads = kFlagX;
        // With a constant count the shifts and the rotate through X thus kill all five flags; the
        // plain rotate never touches X.
        if (in.src.mode == kEaImm && in.sub != kRoShift) *kills |= kFlagX;  // count 1-8: X always set
        break;
    default: break;
    }
}

bool writes_memory(const Insn& in) {
    const EaMode m = in.dst.mode;
    const bool memory = m >= kEaAi && m <= kEaAbsL;
    switch (in.kind) {
    case kMovem:
    // The table's roles are fixed per kind, so the direction of these two comes from `left`.
    case kMovep: return in.left;
    case kLink: return true;
    // The table has one row for the four bit operations, and BTST only reads.
    case kBitOp: return memory && in.sub != kBtst;
    default: {
        // The role separates a store from a read: TST and CMPM name memory in dst but have
        // kRoleUse, while CLR and ADD to memory count as writes.
        const OperandRole role = kind_info(in.kind).dst;
        return memory && (role == kRoleDef || role == kRoleUseDef);
    }
    }
}

// Collects the registers as two masks, D0 to D7 in bits 0-7 and A0 to A7 in bits 8-15. The roles
// from the table are first adjusted for kinds whose direction or operation changes them.
void insn_registers(const Insn& in, uint16_t* used, uint16_t* defined) {
    const KindInfo& k = kind_info(in.kind);
    *used = *defined = 0;
    OperandRole src = k.src, dst = k.dst;
    if (in.kind == kMovep && !in.left) std::swap(src, dst);  // memory to Dx
    // An is only read on the way to USP and only written on the way back; the table's combined
    // role covers both.
    if (in.kind == kMoveUsp) dst = in.left ? kRoleUse : kRoleDef;
    if (in.kind == kBitOp && in.sub == kBtst) dst = kRoleUse;
    if (in.kind == kMovem) {
        // Only the memory operand goes through operand_registers; the transferred registers come
        // from the mask.
        const Ea& ea = in.left ? in.dst : in.src;
        operand_registers(ea, kRoleUse, used, defined);
        // The mask of the predecrement form runs from A7 down to D0.
        uint16_t list = in.imm;
        // Bit i stands for register 15 - i in this form: 0x0001 means A7 and becomes 0x8000, and
        // 0xFFFE (all but A7) becomes 0x7FFF.
        if (in.left && ea.mode == kEaAid) {
            list = 0;
            for (int i = 0; i < 16; i++)
                if ((in.imm >> i) & 1) list |= (uint16_t)(1u << (15 - i));
        }
        // A store reads the listed registers, a load writes them. The address register has been
        // added above and stays in the result even when the list omits it.
        if (in.left) *used |= list; else *defined |= list;
        return;
    }
    operand_registers(in.src, src, used, defined);
    operand_registers(in.dst, dst, used, defined);
    // The push or pop is not among the operands, so A7 (bit 15) is added here as read and changed.
    if (k.uses_stack) {
        *used |= 1u << 15;
        *defined |= 1u << 15;
    }
}

// Sorts out by the interpreter's handler the words that get no operand decoding, then lets the
// decoder of the word's line read the fields through a cursor, and last checks that the whole
// instruction lies in one region.
Insn decode_instruction(uint32_t pc, WordReader read_word) {
    interp_init();  // builds opcode_dispatch and opcode_cycles once
    Insn in;
    in.pc = pc;
    in.op = read_word(pc);
    // The cost is set before the first return, so the kinds that end early carry it too.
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
    // RESET (0x4E70), STOP (0x4E72) and MOVE16 get the kind whose row exits to the interpreter;
    // their extension words are not read here.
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
    // The cursor has passed every word that was read, so the distance is the length: a long move
    // of an immediate to an absolute long address gives 2 + 4 + 4 = 10.
    in.length = (uint8_t)(cur.at - pc);
    // Words past the end of the region the instruction starts in are not
    // part of the image its routine would be fixed from (work RAM or
    // nothing follows): the interpreter runs it, reading them as they are.
    const int region = code_region(pc);
    // next() - 2 is the instruction's last word. An address outside the regions has region 0 and
    // skips the test, so plan_single_instruction can decode anywhere.
    if (region && code_region(in.next() - 2) != region) {
        // A fresh Insn carries over only the address, word, length and cost. The operands are
        // dropped, as they may hold words from beyond the region.
        Insn past;
        past.pc = pc;
        past.op = in.op;
        past.length = in.length;
        past.kind = kPastRegion;
        past.base_cost = in.base_cost;
        return past;
    }
    return in;
}
