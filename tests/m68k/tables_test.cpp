// The dispatch and cycle tables against an independent decoder of all
// 65,536 instruction words written from the 68000's encoding and cycle
// tables: every word must reach the handler of its instruction form (one
// handler per form, one form per handler, except the three LEA/MOVEA pairs)
// with its 68000 base cost, and the pattern table must have its row counts
// per mask class.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "m68k/interp.h"

namespace {

// The key is what the handler comparison works on: words with equal keys must share a handler, and
// words with different keys must not. The cycles are compared only for kind 'h'.
struct Form {
    std::string key;  // instruction form; empty: illegal
    int cycles;
    char kind;        // 'h' handler, 'i' illegal, 'a' line A, 'f' line F, 'm' MOVE16
};

Form illegal() { return {"", 0, 'i'}; }
Form form(const std::string& key, int cycles) { return {key, cycles, 'h'}; }

// Mode index: 0 Dn, 1 An, 2 (An), 3 (An)+, 4 -(An), 5 (d16,An), 6 (d8,An,Xn),
// 7 (xxx).W, 8 (xxx).L, 9 (d16,PC), 10 (d8,PC,Xn), 11 #imm; -1 none.
int mode_of(int mode, int reg) {
    // Mode 7 has no register operand, so its register field picks the mode instead: register 4
    // gives index 11, the immediate. Registers 5 to 7 encode nothing and give -1, which callers
    // must test before using the result as an index.
    if (mode < 7) return mode;
    return reg <= 4 ? 7 + reg : -1;
}
int src_mode(uint32_t w) { return mode_of((w >> 3) & 7, w & 7); }

// These strings become part of the keys. "(An)", "W" and "L" must stay as they are, because
// decode_move spells out "LEA (An)", "LEA W" and "LEA L" by hand to match the keys that ea_form
// builds for LEA.
const char* kModeNames[12] = {"Dn", "An", "(An)", "(An)+", "-(An)", "d16", "d8", "W", "L", "pc16", "pc8", "imm"};

// A byte access through (A7)+ or -(A7) is its own form.
std::string mode_key(int m, int reg, bool byte) {
    std::string k = kModeNames[m];
    // The 68000 moves A7 by 2 rather than 1 on a byte access to keep the stack pointer even, so
    // the step differs from that of the other address registers.
    if (byte && (m == 3 || m == 4) && reg == 7) k += "A7";
    return k;
}

// Each of these four predicates is also false for -1, so a word with an unused mode 7 encoding
// fails them without a separate test.
bool data(int m) { return m >= 0 && m != 1; }
// Leaves out An as well as the PC-relative and immediate modes, 9 to 11, which cannot be written.
bool alterable_data(int m) { return m == 0 || (m >= 2 && m <= 8); }
bool alterable_memory(int m) { return m >= 2 && m <= 8; }
// Control modes name a memory address without changing a register, so (An)+ and -(An) are out, as
// is the immediate.
bool control(int m) { return m == 2 || (m >= 5 && m <= 10); }

// 68000 cycles by mode, "0" where the form lacks the mode.
using Row = int[12];
//                       Dn  An (An) (An)+ -(An) d16 d8  W   L  pc16 pc8 imm
const Row kEaDnBW     = {4,  4,  8,  8,  10, 12, 14, 12, 16, 12, 14, 10};
const Row kEaDnL      = {6,  6,  14, 14, 16, 18, 20, 18, 22, 18, 20, 16};
// The CMP rows match the ea,Dn rows above except for the immediate, 8 against 10 here and 14
// against 16 for long, so they cannot be merged.
const Row kCmpBW      = {4,  4,  8,  8,  10, 12, 14, 12, 16, 12, 14, 8};
const Row kCmpL       = {6,  6,  14, 14, 16, 18, 20, 18, 22, 18, 20, 14};
const Row kAddaW      = {8,  8,  12, 12, 14, 16, 18, 16, 20, 16, 18, 14};
const Row kCmpaW      = {6,  6,  10, 10, 12, 14, 16, 14, 18, 14, 16, 10};
const Row kDnEaBW     = {0,  0,  12, 12, 14, 16, 18, 16, 20, 0,  0,  0};
const Row kDnEaL      = {0,  0,  20, 20, 22, 24, 26, 24, 28, 0,  0,  0};
const Row kImmBW      = {8,  0,  16, 16, 18, 20, 22, 20, 24, 0,  0,  0};
const Row kImmL       = {16, 0,  28, 28, 30, 32, 34, 32, 36, 0,  0,  0};
// Differs from kImmL only in the Dn column, 14 instead of 16.
const Row kAndiL      = {14, 0,  28, 28, 30, 32, 34, 32, 36, 0,  0,  0};
// CMPI writes no result back, so its memory forms cost less than those of the other immediates: 12
// against 16 for (An).
const Row kCmpiBW     = {8,  0,  12, 12, 14, 16, 18, 16, 20, 0,  0,  0};
const Row kCmpiL      = {14, 0,  20, 20, 22, 24, 26, 24, 28, 0,  0,  0};
const Row kQuickBW    = {4,  4,  12, 12, 14, 16, 18, 16, 20, 0,  0,  0};
const Row kQuickL     = {8,  8,  20, 20, 22, 24, 26, 24, 28, 0,  0,  0};
const Row kEorL       = {8,  0,  20, 20, 22, 24, 26, 24, 28, 0,  0,  0};
const Row kUnaryBW    = {4,  0,  12, 12, 14, 16, 18, 16, 20, 0,  0,  0};
const Row kUnaryL     = {6,  0,  20, 20, 22, 24, 26, 24, 28, 0,  0,  0};
const Row kNbcd       = {6,  0,  12, 12, 14, 16, 18, 16, 20, 0,  0,  0};
const Row kTstBW      = {4,  0,  8,  8,  10, 12, 14, 12, 16, 0,  0,  0};
const Row kTstL       = {4,  0,  12, 12, 14, 16, 18, 16, 20, 0,  0,  0};
const Row kFromSr     = {6,  0,  12, 12, 14, 16, 18, 16, 20, 0,  0,  0};
const Row kToSr       = {12, 0,  16, 16, 18, 20, 22, 20, 24, 20, 22, 16};
const Row kLea        = {0,  0,  4,  0,  0,  8,  12, 8,  12, 8,  12, 0};
const Row kPea        = {0,  0,  12, 0,  0,  16, 20, 16, 20, 16, 20, 0};
// Base cost only: the 68000 adds time for each register moved, which depends on the mask word
// after the opcode. The zeros here and in kMovemToReg are the only check on the mode, since
// decode_line4 passes allowed as true. They admit -(An) but not (An)+ for stores, and the reverse
// for loads.
const Row kMovemToMem = {0,  0,  8,  0,  8,  12, 14, 12, 16, 0,  0,  0};
const Row kMovemToReg = {0,  0,  12, 12, 0,  16, 18, 16, 20, 16, 18, 0};
// Serves both MULU and MULS. 38 is the fixed part, to which the 68000 adds 2 cycles for each
// counted bit of the source operand.
const Row kMul        = {38, 0,  42, 42, 44, 46, 48, 46, 50, 46, 48, 42};
const Row kDivu       = {140, 0, 144, 144, 146, 148, 150, 148, 152, 148, 150, 144};
const Row kDivs       = {158, 0, 162, 162, 164, 166, 168, 166, 170, 166, 168, 162};
const Row kShiftMem   = {0,  0,  12, 12, 14, 16, 18, 16, 20, 0,  0,  0};
const Row kBtstReg    = {6,  0,  8,  8,  10, 12, 14, 12, 16, 12, 14, 8};
const Row kBtstImm    = {10, 0,  12, 12, 14, 16, 18, 16, 20, 16, 18, 0};
const Row kBchgReg    = {8,  0,  12, 12, 14, 16, 18, 16, 20, 0,  0,  0};
const Row kBclrReg    = {10, 0,  12, 12, 14, 16, 18, 16, 20, 0,  0,  0};
const Row kBchgImm    = {12, 0,  16, 16, 18, 20, 22, 20, 24, 0,  0,  0};
const Row kBclrImm    = {14, 0,  16, 16, 18, 20, 22, 20, 24, 0,  0,  0};
// The Dn entry is replaced in decode_line5, but it must not be zero, or ea_form would reject Scc
// Dn as illegal before that happens.
const Row kSccMem     = {4,  0,  12, 12, 14, 16, 18, 16, 20, 0,  0,  0};
const Row kTas        = {4,  0,  18, 18, 20, 22, 24, 22, 26, 0,  0,  0};
const Row kJmp        = {0,  0,  8,  0,  0,  10, 14, 10, 12, 10, 14, 0};
const Row kJsr        = {0,  0,  16, 0,  0,  18, 22, 18, 20, 18, 22, 0};
const Row kChk        = {10, 0,  14, 14, 16, 18, 20, 18, 22, 18, 20, 14};

// MOVE: rows by source class, columns by destination mode.
const int kMoveBW[7][9] = {{4, 4, 8, 8, 8, 12, 14, 12, 16},      {4, 4, 8, 8, 8, 12, 14, 12, 16},
                           {8, 8, 12, 12, 12, 16, 18, 16, 20},   {10, 10, 14, 14, 14, 18, 20, 18, 22},
                           {12, 12, 16, 16, 16, 20, 22, 20, 24}, {14, 14, 18, 18, 18, 22, 24, 22, 26},
                           {16, 16, 20, 20, 20, 24, 26, 24, 28}};
// As in kMoveBW, a -(An) destination costs the same as (An), whereas a -(An) source costs 2 more.
// The nine columns stop at (xxx).L, the last mode that can be written.
const int kMoveL[7][9] = {{4, 4, 12, 12, 12, 16, 18, 16, 20},    {4, 4, 12, 12, 12, 16, 18, 16, 20},
                          {12, 12, 20, 20, 20, 24, 26, 24, 28},  {14, 14, 22, 22, 22, 26, 28, 26, 30},
                          {16, 16, 24, 24, 24, 28, 30, 28, 32},  {18, 18, 26, 26, 26, 30, 32, 30, 34},
                          {20, 20, 28, 28, 28, 32, 34, 32, 36}};
// Groups the twelve source modes into seven rows of equal fetch time. For example, an immediate is
// index 11 and falls in class 2 with (An), so MOVE.W #imm,Dn costs kMoveBW[2][0], which is 8.
const int kMoveSourceClass[12] = {0, 1, 2, 2, 3, 4, 5, 4, 6, 4, 5, 2};

// Indexed by the usual size field, which can also hold 3, so callers rule out 3 before indexing.
const char* kSizes[3] = {"B", "W", "L"};

// One form of an instruction with an effective address in bits 0-5.
Form ea_form(const std::string& name, uint32_t w, bool allowed, const Row& cycles, bool byte) {
    int m = src_mode(w);
    // The sign test must come first because m indexes the row. A zero in the row means the form
    // does not exist, so a legal form needs a nonzero cost even when the predicate already admits
    // its mode.
    if (m < 0 || !allowed || cycles[m] == 0) return illegal();
    return form(name + " " + mode_key(m, w & 7, byte), cycles[m]);
}

Form decode_line0(uint32_t w) {
    // These six words have the immediate mode as their destination, which alterable_data refuses,
    // so the general path below would call them illegal. They must be picked out first.
    switch (w) {
    case 0x003C: return form("ORI CCR", 20);
    case 0x007C: return form("ORI SR", 20);
    case 0x023C: return form("ANDI CCR", 20);
    case 0x027C: return form("ANDI SR", 20);
    case 0x0A3C: return form("EORI CCR", 20);
    case 0x0A7C: return form("EORI SR", 20);
    }
    int m = src_mode(w);
    if (w & 0x100) {
        // An is not a valid operand for the bit instructions, and MOVEP takes over that encoding.
        // Bits 6 and 7 hold size and direction, so each value is its own form, with the long
        // transfers at 24 cycles.
        if (((w >> 3) & 7) == 1) {
            static const int c[4] = {16, 24, 16, 24};
            return form("MOVEP " + std::to_string((w >> 6) & 3), c[(w >> 6) & 3]);
        }
        switch ((w >> 6) & 3) {
        // The byte flag is true because bit instructions access memory as bytes, which makes (A7)+
        // and -(A7) separate forms. A Dn operand is 32 bits wide, but the flag has no effect
        // there.
        case 0: return ea_form("BTST Dn", w, data(m), kBtstReg, true);
        case 1: return ea_form("BCHG Dn", w, alterable_data(m), kBchgReg, true);
        case 2: return ea_form("BCLR Dn", w, alterable_data(m), kBclrReg, true);
        default: return ea_form("BSET Dn", w, alterable_data(m), kBchgReg, true);
        }
    }
    int size = (w >> 6) & 3;
    int op = (w >> 9) & 7;
    if (op == 4) {
        switch (size) {
        // An immediate operand is refused here although BTST Dn,#imm above accepts one.
        case 0: return ea_form("BTST #", w, data(m) && m != 11, kBtstImm, true);
        case 1: return ea_form("BCHG #", w, alterable_data(m), kBchgImm, true);
        case 2: return ea_form("BCLR #", w, alterable_data(m), kBclrImm, true);
        default: return ea_form("BSET #", w, alterable_data(m), kBchgImm, true);
        }
    }
    // Besides rejecting unused encodings, this keeps size within kSizes and op within the seven
    // names. The empty name at index 4 is not reached, since op 4 has returned by now.
    if (size == 3 || op == 7) return illegal();
    static const char* names[7] = {"ORI", "ANDI", "SUBI", "ADDI", "", "EORI", "CMPI"};
    std::string name = std::string(names[op]) + "." + kSizes[size];
    const Row* row;
    if (op == 6)
        row = size == 2 ? &kCmpiL : &kCmpiBW;
    else if (op == 1)
        row = size == 2 ? &kAndiL : &kImmBW;
    else
        row = size == 2 ? &kImmL : &kImmBW;
    return ea_form(name, w, alterable_data(m), *row, size == 0);
}

Form decode_move(uint32_t w) {
    static const int sizes[4] = {0, 0, 2, 1};  // line 1 byte, 2 long, 3 word
    int size = sizes[w >> 12];
    int s = src_mode(w);
    // MOVE stores its destination with the fields swapped, register in bits 9-11 and mode in bits
    // 6-8. Thus 0x2040 has destination mode 1, register 0, and decodes as MOVEA.L Dn.
    int d = mode_of((w >> 6) & 7, (w >> 9) & 7);
    // PC-relative and immediate destinations cannot be written, and the MOVE tables have no
    // columns for them.
    if (s < 0 || d < 0 || d > 8) return illegal();
    if (size == 0 && (s == 1 || d == 1)) return illegal();
    int cycles = (size == 2 ? kMoveL : kMoveBW)[kMoveSourceClass[s]][d];
    std::string src = mode_key(s, w & 7, size == 0), dst = mode_key(d, (w >> 9) & 7, size == 0);
    if (d == 1) {  // MOVEA; three forms share the LEA handlers
        // Each shared pair has the same effect: copying An equals taking the address (An), a long
        // immediate equals an absolute long address, and a word immediate is sign-extended like an
        // absolute word address. The costs agree too, 4, 12 and 8 in both kLea and the MOVE
        // tables.
        if (size == 2 && s == 1) return form("LEA (An)", cycles);
        if (size == 2 && s == 11) return form("LEA L", cycles);
        if (size == 1 && s == 11) return form("LEA W", cycles);
        return form(std::string("MOVEA.") + kSizes[size] + " " + src, cycles);
    }
    return form(std::string("MOVE.") + kSizes[size] + " " + src + "," + dst, cycles);
}

Form decode_line4(uint32_t w) {
    int m = src_mode(w);
    switch (w) {
    case 0x4AFC: return illegal();
    case 0x4E70: return form("RESET", 0);
    case 0x4E71: return form("NOP", 4);
    case 0x4E72: return form("STOP", 4);
    case 0x4E73: return form("RTE", 20);
    case 0x4E75: return form("RTS", 16);
    case 0x4E76: return form("TRAPV", 4);
    case 0x4E77: return form("RTR", 20);
    }
    if ((w & 0xFFF0) == 0x4E40) return form("TRAP", 4);
    switch (w & 0xFFF8) {
    // A7 gets its own form because the frame register is then the very stack pointer that LINK and
    // UNLK also adjust.
    case 0x4E50: return form((w & 7) == 7 ? "LINK A7" : "LINK", 16);
    case 0x4E58: return form((w & 7) == 7 ? "UNLK A7" : "UNLK", 12);
    case 0x4E60: return form("MOVE to USP", 4);
    case 0x4E68: return form("MOVE from USP", 4);
    // SWAP and the two EXT forms occupy the Dn mode of PEA and MOVEM, so they must be matched
    // before the wider masks below, which would return illegal for them.
    case 0x4840: return form("SWAP", 4);
    case 0x4880: return form("EXT.W", 4);
    case 0x48C0: return form("EXT.L", 4);
    }
    switch (w & 0xFFC0) {
    case 0x4E80: return ea_form("JSR", w, control(m), kJsr, false);
    case 0x4EC0: return ea_form("JMP", w, control(m), kJmp, false);
    case 0x4840: return ea_form("PEA", w, control(m), kPea, false);
    case 0x40C0: return ea_form("MOVE from SR", w, alterable_data(m), kFromSr, false);
    case 0x44C0: return ea_form("MOVE to CCR", w, data(m), kToSr, false);
    case 0x46C0: return ea_form("MOVE to SR", w, data(m), kToSr, false);
    case 0x4AC0: return ea_form("TAS", w, alterable_data(m), kTas, true);
    case 0x4800: return ea_form("NBCD", w, alterable_data(m), kNbcd, true);
    }
    // The mask leaves bit 10, the direction, and bit 6, the size, free, so one test covers all
    // four MOVEM groups.
    if ((w & 0xFB80) == 0x4880) {
        std::string name = std::string(w & 0x400 ? "MOVEM to reg." : "MOVEM to mem.") + (w & 0x40 ? "L" : "W");
        return ea_form(name, w, true, w & 0x400 ? kMovemToReg : kMovemToMem, false);
    }
    if ((w & 0xF1C0) == 0x41C0) {
        Form f = ea_form("LEA", w, control(m), kLea, false);
        if (m == 7) f.key = "LEA W";
        if (m == 8) f.key = "LEA L";
        return f;
    }
    if ((w & 0xF1C0) == 0x4180) return ea_form("CHK", w, data(m), kChk, false);
    int size = (w >> 6) & 3;
    if (size == 3) return illegal();
    std::string sz = kSizes[size];
    switch (w & 0xFF00) {
    case 0x4000: return ea_form("NEGX." + sz, w, alterable_data(m), size == 2 ? kUnaryL : kUnaryBW, size == 0);
    case 0x4200: {
        // The values equal kUnaryBW because the 68000 reads the operand of CLR before it writes
        // the zero.
        static const Row clr_bw = {4, 0, 12, 12, 14, 16, 18, 16, 20, 0, 0, 0};
        return ea_form("CLR." + sz, w, alterable_data(m), size == 2 ? kUnaryL : clr_bw, size == 0);
    }
    case 0x4400: return ea_form("NEG." + sz, w, alterable_data(m), size == 2 ? kUnaryL : kUnaryBW, size == 0);
    case 0x4600: return ea_form("NOT." + sz, w, alterable_data(m), size == 2 ? kUnaryL : kUnaryBW, size == 0);
    case 0x4A00: return ea_form("TST." + sz, w, alterable_data(m), size == 2 ? kTstL : kTstBW, size == 0);
    }
    return illegal();
}

Form decode_line5(uint32_t w) {
    int m = src_mode(w);
    int size = (w >> 6) & 3;
    std::string cond = std::to_string((w >> 8) & 15);
    if (size == 3) {
        // Scc cannot target An, so that mode encodes DBcc. The condition number is in the key,
        // which makes each of the 16 conditions a form of its own.
        if (((w >> 3) & 7) == 1) return form("DBcc " + cond, 12);
        Form f = ea_form("Scc " + cond, w, alterable_data(m), kSccMem, true);
        // Condition 0 is always true, so its Dn cost is fixed at 6. The others keep the base of 4
        // for a false condition: 0x50C0 gives 6 and 0x57C0 gives 4.
        if (f.kind == 'h' && m == 0) f.cycles = ((w >> 8) & 15) == 0 ? 6 : 4;
        return f;
    }
    std::string name = std::string(w & 0x100 ? "SUBQ." : "ADDQ.") + kSizes[size];
    if (m == 1) {
        if (size == 0) return illegal();
        // The key has no size because an operation on An affects all 32 bits, so word and long
        // share one form. Their costs may still differ: ADDQ.W takes 4 and ADDQ.L 8.
        return form(std::string(w & 0x100 ? "SUBQ" : "ADDQ") + " An", size == 1 && !(w & 0x100) ? 4 : 8);
    }
    return ea_form(name, w, alterable_data(m), size == 2 ? kQuickL : kQuickBW, size == 0);
}

Form decode_line6(uint32_t w) {
    int cond = (w >> 8) & 15;
    std::string name = cond == 0 ? "BRA" : cond == 1 ? "BSR" : "Bcc " + std::to_string(cond);
    // A zero low byte means that a 16-bit displacement follows. Any other value, 0xFF included, is
    // a byte displacement on the 68000.
    return form(name + ((w & 0xFF) ? ".B" : ".W"), cond == 1 ? 18 : 10);
}

// Lines 8, 9, B, C, D: the register operand in bits 9-11, opmode in 6-8.
Form decode_dyadic(uint32_t w) {
    int line = w >> 12, opmode = (w >> 6) & 7, m = src_mode(w), mode = (w >> 3) & 7;
    int size = opmode & 3;
    bool byte = size == 0;
    std::string sz = size < 3 ? kSizes[size] : "";
    static const char* names[16] = {"", "", "", "", "", "", "", "", "OR", "SUB", "", "CMP", "AND", "ADD", "", ""};
    std::string name = names[line];
    bool additive = line == 9 || line == 0xD;
    // Address-register forms and the multiplies and divides.
    if (opmode == 3 || opmode == 7) {
        const char* l = opmode == 7 ? "L" : "W";
        // A source for an address register may use every valid mode, An and immediate included, so
        // only -1 is refused.
        if (additive) return ea_form(name + "A." + l, w, m >= 0, opmode == 7 ? kEaDnL : kAddaW, false);
        if (line == 0xB) return ea_form(std::string("CMPA.") + l, w, m >= 0, opmode == 7 ? kCmpL : kCmpaW, false);
        if (line == 0xC) return ea_form(opmode == 7 ? "MULS" : "MULU", w, data(m), kMul, false);
        return ea_form(opmode == 7 ? "DIVS" : "DIVU", w, data(m), opmode == 7 ? kDivs : kDivu, false);
    }
    if (opmode < 3) {  // ea,Dn
        // AND and OR take no An source. ADD, SUB and CMP do, but not for bytes, as An has no byte
        // access.
        bool ok = line == 8 || line == 0xC ? data(m) : (m >= 0 && !(byte && m == 1));
        const Row* row = line == 0xB ? (size == 2 ? &kCmpL : &kCmpBW) : (size == 2 ? &kEaDnL : &kEaDnBW);
        return ea_form(name + "." + sz + " ea,Dn", w, ok, *row, byte);
    }
    // opmode 4-6
    if (line == 0xB) {
        if (mode == 1) {
            static const int c[3] = {12, 12, 20};
            // Both operands of CMPM are postincremented, so either may be A7 and each case is a
            // separate form. The word 0xBF0F has A7 on both sides and gives "CMPM.B y7 x7".
            std::string a7 = byte ? std::string((w & 7) == 7 ? " y7" : "") + (((w >> 9) & 7) == 7 ? " x7" : "") : "";
            return form("CMPM." + sz + a7, c[size]);
        }
        return ea_form("EOR." + sz, w, alterable_data(m), size == 2 ? kEorL : kUnaryBW, byte);
    }
    // With Dn as the source, a register destination would be redundant, so modes 0 and 1 encode
    // ADDX, SUBX, ABCD, SBCD and EXG instead.
    if (mode <= 1) {
        std::string a7 = byte && mode == 1 ? std::string((w & 7) == 7 ? " y7" : "") + (((w >> 9) & 7) == 7 ? " x7" : "")
                                           : "";
        if (additive) {
            static const int reg[3] = {4, 4, 8}, mem[3] = {18, 18, 30};
            return form(name + "X." + sz + (mode ? " mem" : " reg") + a7, mode ? mem[size] : reg[size]);
        }
        if (size == 0) return form((line == 8 ? "SBCD" : "ABCD") + std::string(mode ? " mem" : " reg") + a7, mode ? 18 : 6);
        if (line == 0xC && size == 1) return form(mode ? "EXG A,A" : "EXG D,D", 6);
        if (line == 0xC && size == 2 && mode == 1) return form("EXG D,A", 6);
        return illegal();
    }
    return ea_form(name + "." + sz + " Dn,ea", w, alterable_memory(m), size == 2 ? kDnEaL : kDnEaBW, byte);
}

Form decode_lineE(uint32_t w) {
    static const char* kinds[4] = {"AS", "LS", "ROX", "RO"};
    const char* dir = (w & 0x100) ? "L" : "R";
    int size = (w >> 6) & 3;
    if (size == 3) {
        // Memory shifts leave bit 11 clear. They name the kind in bits 9-10, not in bits 3-4 as
        // the register forms do, since the low six bits hold the address.
        if (w & 0x800) return illegal();
        return ea_form(std::string(kinds[(w >> 9) & 3]) + dir + " mem", w, alterable_memory(src_mode(w)), kShiftMem,
                       false);
    }
    std::string name = std::string(kinds[(w >> 3) & 3]) + dir + "." + kSizes[size] + ((w & 0x20) ? " reg" : " imm");
    // Base cost only; the 68000 adds 2 cycles for each position shifted.
    return form(name, size == 2 ? 8 : 6);
}

Form decode(uint32_t w) {
    switch (w >> 12) {
    case 0x0: return decode_line0(w);
    case 0x1: case 0x2: case 0x3: return decode_move(w);
    case 0x4: return decode_line4(w);
    case 0x5: return decode_line5(w);
    case 0x6: return decode_line6(w);
    case 0x7: return (w & 0x100) ? illegal() : form("MOVEQ", 4);
    case 0xA: return {"", 0, 'a'};
    case 0xE: return decode_lineE(w);
    // The eight words 0xF620 to 0xF627 have a handler of their own even though the suite selects
    // the 68000, which leaves 4,088 words for line F.
    case 0xF: return (w & 0xFFF8) == 0xF620 ? Form{"MOVE16", 0, 'm'} : Form{"", 0, 'f'};
    default: return decode_dyadic(w);
    }
}

class Tables : public ::testing::Test {
protected:
    // One setup serves the whole suite because the tests only read the tables.
    static void SetUpTestSuite() {
        interp_init();
        interp_set_cpu_type(1);
    }
};

TEST_F(Tables, EveryWordReachesItsFormWithItsCost) {
    // The two maps together prove a one-to-one match: handler_of catches one form reaching two
    // handlers, and form_of catches one handler serving two forms.
    std::map<std::string, InterpHandler> handler_of;
    std::map<InterpHandler, std::string> form_of;
    int failures = 0;
    for (uint32_t w = 0; w < 65536; w++) {
        Form f = decode(w);
        InterpHandler h = opcode_dispatch[w];
        InterpHandler expected = f.kind == 'i' ? interp_op_illegal
                               : f.kind == 'a' ? interp_op_line_a
                               : f.kind == 'f' ? interp_op_line_f
                               : f.kind == 'm' ? interp_op_move16 : nullptr;
        bool ok = true;
        if (expected) {
            ok = h == expected;
        } else {
            ok = h != interp_op_illegal && h != interp_op_line_a && h != interp_op_line_f;
            // The maps only compare words with each other, so this ties one form to a handler
            // known by name.
            if (f.key == "NOP") ok = ok && h == noop;
            // emplace keeps an existing entry and returns it, so the first word of a form records
            // the pair and later words are checked against it. 0x2048, MOVEA.L A0,A0, records "LEA
            // (An)", and 0x41D0, LEA (A0),A0, must then find the same handler.
            auto a = handler_of.emplace(f.key, h);
            auto b = form_of.emplace(h, f.key);
            if (a.first->second != h || b.first->second != f.key) ok = false;
            if ((int)opcode_cycles[kCycleColumn68000][w] != f.cycles) ok = false;
        }
        if (f.kind == 'm' && opcode_cycles[kCycleColumn68000][w] != 0) ok = false;
        // The increment happens for every failing word, so the final count is complete while only
        // the first 20 are printed.
        if (!ok && failures++ < 20)
            ADD_FAILURE() << std::hex << "word 0x" << w << " form '" << f.key << "' kind " << f.kind << " cycles "
                          << std::dec << f.cycles << " table " << (int)opcode_cycles[0][w];
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(handler_of.size(), form_of.size());
}

TEST_F(Tables, WordsSplitByHandlerClass) {
    int handlers = 0, illegal_words = 0, line_a = 0, line_f = 0, move16 = 0;
    for (uint32_t w = 0; w < 65536; w++) {
        InterpHandler h = opcode_dispatch[w];
        if (h == interp_op_illegal) illegal_words++;
        else if (h == interp_op_line_a) line_a++;
        else if (h == interp_op_line_f) line_f++;
        else if (h == interp_op_move16) move16++;
        else handlers++;
    }
    // This figure includes NOP. The five counts add up to 65,536, so a word that changes class
    // upsets two of them.
    EXPECT_EQ(handlers, 45815);
    EXPECT_EQ(illegal_words, 11529);
    EXPECT_EQ(line_a, 4096);
    EXPECT_EQ(line_f, 4088);
    EXPECT_EQ(move16, 8);
    EXPECT_EQ(opcode_dispatch[0x4E71], noop);
    EXPECT_EQ(opcode_dispatch[0x4AFC], interp_op_illegal);
}

TEST_F(Tables, PatternRowsGroupedByMaskClass) {
    struct Class {
        uint32_t mask;
        int rows;
    };
    // The leading rows of assorted masks, then one class per mask.
    const uint32_t leading[7] = {0xF000, 0xF000, 0xF100, 0xF180, 0xF1C0, 0xF1C0, 0xFE00};
    const Class classes[] = {{0xFF00, 18}, {0xF1F8, 533}, {0xFFF0, 2}, {0xF1FF, 343}, {0xFFF8, 593}, {0xFFFF, 471}};
    // The index runs on through the leading rows and the classes, so each class must be one
    // unbroken block in the listed order. A stray row ends its block early and throws off the
    // later counts. The expected total is 1,967 rows.
    int i = 0;
    for (; i < 7; i++) EXPECT_EQ(opcode_patterns[i].mask, leading[i]) << "row " << i;
    EXPECT_EQ(opcode_patterns[0].handler, interp_op_line_a);
    EXPECT_EQ(opcode_patterns[1].handler, interp_op_line_f);
    for (const Class& c : classes) {
        int n = 0;
        while (i < kOpcodePatternCount && opcode_patterns[i].mask == c.mask) {
            i++;
            n++;
        }
        EXPECT_EQ(n, c.rows) << std::hex << "mask 0x" << c.mask;
    }
    EXPECT_EQ(i, kOpcodePatternCount);
    // The array holds one row more than the count, an end marker with a null handler and a zero
    // mask.
    EXPECT_EQ(opcode_patterns[kOpcodePatternCount].handler, nullptr);
    EXPECT_EQ(opcode_patterns[kOpcodePatternCount].mask, 0u);
    int illegal_rows = 0, line_f_rows = 0, line_a_rows = 0;
    for (int r = 0; r < kOpcodePatternCount; r++) {
        illegal_rows += opcode_patterns[r].handler == interp_op_illegal;
        line_f_rows += opcode_patterns[r].handler == interp_op_line_f;
        line_a_rows += opcode_patterns[r].handler == interp_op_line_a;
    }
    EXPECT_EQ(illegal_rows, 257);
    EXPECT_EQ(line_f_rows, 10);
    EXPECT_EQ(line_a_rows, 1);
}

// Word and handler counts of each family, by the words' forms.
TEST_F(Tables, FamilyWordCounts) {
    struct Family {
        const char* name;
        std::set<std::string> prefixes;
        int words, handlers;
    };
    // The dots in prefixes such as "ORI." keep "ORI CCR" and "ORI SR" out of the logic family. The
    // word counts add up to 49,910: the 45,815 handler words less NOP, plus the 4,096 of line A.
    const Family families[] = {
        {"data movement", {"MOVE.", "MOVEA", "MOVEQ", "MOVEM", "MOVEP", "LEA", "PEA", "EXG", "SWAP", "EXT", "CLR",
                           "TST", "LINK", "UNLK", "MOVE to", "MOVE from"}, 13126, 484},
        {"add, subtract, compare", {"ADD", "SUB", "CMP"}, 13210, 385},
        {"logic", {"AND.", "OR.", "EOR.", "ANDI.", "ORI.", "EORI.", "NOT"}, 6360, 246},
        {"negate, decimal, multiply, divide", {"NEG", "NBCD", "ABCD", "SBCD", "MUL", "DIV"}, 2302, 116},
        {"shifts", {"AS", "LS", "ROX", "RO"}, 3408, 104},
        {"bits, Scc, TAS", {"BTST", "BCHG", "BCLR", "BSET", "Scc", "TAS"}, 2676, 255},
        {"program control", {"B", "DBcc", "JMP", "JSR", "RTS", "RTR", "RTE", "TRAP", "CHK", "STOP", "RESET",
                             "ORI CCR", "ORI SR", "ANDI CCR", "ANDI SR", "EORI CCR", "EORI SR"}, 8828, 87},
    };
    // The longest matching prefix decides, so "BTST" is not a branch.
    int counts[7] = {};
    std::set<InterpHandler> handlers[7];
    int line_a = 0;
    for (uint32_t w = 0; w < 65536; w++) {
        Form f = decode(w);
        if (f.kind == 'a') line_a++;
        // NOP belongs to no family and would fail the assertion below.
        if (f.kind != 'h' || f.key == "NOP") continue;
        size_t best = 0;
        int family = -1;
        for (int k = 0; k < 7; k++)
            for (const std::string& p : families[k].prefixes)
                if (f.key.compare(0, p.size(), p) == 0 && p.size() > best) {
                    best = p.size();
                    family = k;
                }
        // This has to stop the test, since a family of -1 would index before the start of counts.
        ASSERT_GE(family, 0) << f.key;
        counts[family]++;
        // A set counts a handler once however many words reach it, so the shared LEA and MOVEA
        // handlers are not counted twice.
        handlers[family].insert(opcode_dispatch[w]);
    }
    counts[6] += line_a;  // line A counts with program control, and its handler
    for (int k = 0; k < 7; k++) {
        EXPECT_EQ(counts[k], families[k].words) << families[k].name;
        // The comparison k == 6 adds 1 for the line A handler, which the loop above skipped and so
        // never put in the set.
        EXPECT_EQ((int)handlers[k].size() + (k == 6), families[k].handlers) << families[k].name;
    }
}

}  // namespace
