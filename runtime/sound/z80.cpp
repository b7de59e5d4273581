// The Z80 core: reset, step, NMI request, interrupt acceptance and every
// opcode page (main, CB, ED, DD/FD with their CB forms).
//
// Each page is a 256-entry table of handlers built at compile time from one
// template per page, instantiated per opcode, so every handler is straight
// code for exactly one instruction. The T-states come from three tables
// (main, ED, DD/FD) added before the handler runs; handlers add only the
// conditional extras. F is held in the standard bit order.
//
// Opcode layout, shared by all pages (the decoding below names these fields):
//
//     7 6   5 4 3   2 1 0
//     [ x ] [  y  ] [ z ]      y = p << 1 | q
//
//   register r: 0 B  1 C  2 D  3 E  4 H  5 L  6 (HL)  7 A
//   pair rp:    0 BC 1 DE 2 HL 3 SP      (push and pop: 3 AF)
//   condition:  0 NZ 1 Z  2 NC 3 C  4 PO 5 PE 6 P  7 M
//
// The template parameter X names the HL of an instruction: 0 HL, 1 IX, 2 IY.
// Under IX or IY, H and L become the index halves and (HL) becomes (IX+d),
// except that the register beside an (IX+d) operand stays the real H or L.
#include "sound/z80.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <utility>

using Cpu = Z80Cpu;

static constexpr char kUnknownEdMessage[] = "unknown ED opcode: %02X\n";

// The undefined ED opcodes already reported: each value is reported once per
// run, so a program that runs into data cannot flood standard error.
static bool unknown_ed_reported[256];

static constexpr uint8_t kFlagS = 0x80;
static constexpr uint8_t kFlagZ = 0x40;
static constexpr uint8_t kFlagY = 0x20;
static constexpr uint8_t kFlagH = 0x10;
static constexpr uint8_t kFlagX = 0x08;
static constexpr uint8_t kFlagPV = 0x04;
static constexpr uint8_t kFlagN = 0x02;
static constexpr uint8_t kFlagC = 0x01;

// ---------------------------------------------------------------- T-states

// Unprefixed instructions; conditional ones hold their not-taken count, the
// prefixes 0 (their pages add the whole count).
static constexpr uint8_t kMainCycles[256] = {
    //  0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
        4, 10,  7,  6,  4,  4,  7,  4,  4, 11,  7,  6,  4,  4,  7,  4,  // 0x00
        8, 10,  7,  6,  4,  4,  7,  4, 12, 11,  7,  6,  4,  4,  7,  4,  // 0x10
        7, 10, 16,  6,  4,  4,  7,  4,  7, 11, 16,  6,  4,  4,  7,  4,  // 0x20
        7, 10, 13,  6, 11, 11, 10,  4,  7, 11, 13,  6,  4,  4,  7,  4,  // 0x30
        4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 0x40 LD r,r'
        4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 0x50
        4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 0x60
        7,  7,  7,  7,  7,  7,  4,  7,  4,  4,  4,  4,  4,  4,  7,  4,  // 0x70 LD (HL),r; HALT
        4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 0x80 ADD, ADC
        4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 0x90 SUB, SBC
        4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 0xA0 AND, XOR
        4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 0xB0 OR, CP
        5, 10, 10, 10, 10, 11,  7, 11,  5, 10, 10,  0, 10, 17,  7, 11,  // 0xC0
        5, 10, 10, 11, 10, 11,  7, 11,  5,  4, 10, 11, 10,  0,  7, 11,  // 0xD0
        5, 10, 10, 19, 10, 11,  7, 11,  5,  4, 10,  4, 10,  0,  7, 11,  // 0xE0
        5, 10, 10,  4, 10, 11,  7, 11,  5,  6, 10,  4, 10,  0,  7, 11,  // 0xF0
};

// ED page, the two opcode fetches included; 8 for every undefined opcode,
// the single-step count for the block instructions.
static constexpr uint8_t kEdCycles[256] = {
    //  0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
        8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // 0x00
        8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // 0x10
        8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // 0x20
        8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // 0x30
       12, 12, 15, 20,  8, 14,  8,  9, 12, 12, 15, 20,  8, 14,  8,  9,  // 0x40
       12, 12, 15, 20,  8, 14,  8,  9, 12, 12, 15, 20,  8, 14,  8,  9,  // 0x50
       12, 12, 15, 20,  8, 14,  8, 18, 12, 12, 15, 20,  8, 14,  8, 18,  // 0x60 RRD, RLD
       12, 12, 15, 20,  8, 14,  8,  8, 12, 12, 15, 20,  8, 14,  8,  8,  // 0x70
        8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // 0x80
        8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // 0x90
       16, 16, 16, 16,  8,  8,  8,  8, 16, 16, 16, 16,  8,  8,  8,  8,  // 0xA0 LDI .. OUTD
       16, 16, 16, 16,  8,  8,  8,  8, 16, 16, 16, 16,  8,  8,  8,  8,  // 0xB0 LDIR .. OTDR
        8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // 0xC0
        8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // 0xD0
        8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // 0xE0
        8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // 0xF0
};

// DD and FD pages: the whole count of each instruction that uses IX or IY,
// prefix included; 0 for 0xCB (the DD CB forms count themselves); 4 for an
// opcode that ignores the prefix, whose main count is added to it.
static constexpr uint8_t kIndexCycles[256] = {
    //  0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
        4,  4,  4,  4,  4,  4,  4,  4,  4, 15,  4,  4,  4,  4,  4,  4,  // 0x00
        4,  4,  4,  4,  4,  4,  4,  4,  4, 15,  4,  4,  4,  4,  4,  4,  // 0x10
        4, 14, 20, 10,  8,  8, 11,  4,  4, 15, 20, 10,  8,  8, 11,  4,  // 0x20
        4,  4,  4,  4, 23, 23, 19,  4,  4, 15,  4,  4,  4,  4,  4,  4,  // 0x30
        4,  4,  4,  4,  8,  8, 19,  4,  4,  4,  4,  4,  8,  8, 19,  4,  // 0x40
        4,  4,  4,  4,  8,  8, 19,  4,  4,  4,  4,  4,  8,  8, 19,  4,  // 0x50
        8,  8,  8,  8,  8,  8, 19,  8,  8,  8,  8,  8,  8,  8, 19,  8,  // 0x60
       19, 19, 19, 19, 19, 19,  4, 19,  4,  4,  4,  4,  8,  8, 19,  4,  // 0x70
        4,  4,  4,  4,  8,  8, 19,  4,  4,  4,  4,  4,  8,  8, 19,  4,  // 0x80
        4,  4,  4,  4,  8,  8, 19,  4,  4,  4,  4,  4,  8,  8, 19,  4,  // 0x90
        4,  4,  4,  4,  8,  8, 19,  4,  4,  4,  4,  4,  8,  8, 19,  4,  // 0xA0
        4,  4,  4,  4,  8,  8, 19,  4,  4,  4,  4,  4,  8,  8, 19,  4,  // 0xB0
        4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  0,  4,  4,  4,  4,  // 0xC0
        4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  // 0xD0
        4, 14,  4, 23,  4, 15,  4,  4,  4,  8,  4,  4,  4,  4,  4,  4,  // 0xE0
        4,  4,  4,  4,  4,  4,  4,  4,  4, 10,  4,  4,  4,  4,  4,  4,  // 0xF0
};

// The DD/FD table with the main count folded into the opcodes that ignore
// the prefix (no instruction that uses IX or IY takes 4), so a prefixed
// instruction is timed by one lookup.
static constexpr std::array<uint8_t, 256> fold_index_cycles() {
    std::array<uint8_t, 256> folded{};
    for (int op = 0; op < 256; ++op) {
        folded[op] = static_cast<uint8_t>(kIndexCycles[op] == 4 ? 4 + kMainCycles[op] : kIndexCycles[op]);
    }
    return folded;
}
static constexpr std::array<uint8_t, 256> kIndexFoldedCycles = fold_index_cycles();

static constexpr uint32_t kTakenJr = 5;       // JR cc and DJNZ
static constexpr uint32_t kTakenCall = 7;     // CALL cc
static constexpr uint32_t kTakenRet = 6;      // RET cc
static constexpr uint32_t kBlockRepeat = 5;   // LDIR, CPIR, INIR, OTIR and their decrementing forms
static constexpr uint32_t kCbBase = 8;        // CB page, register forms
static constexpr uint32_t kCbBitMemory = 4;   // BIT b,(HL) beyond the base
static constexpr uint32_t kCbMemory = 7;      // other (HL) forms beyond the base
static constexpr uint32_t kIndexCbBit = 20;   // DD CB d op / FD CB d op, BIT
static constexpr uint32_t kIndexCbOther = 23; // DD CB d op / FD CB d op, the others
static constexpr uint32_t kNmiCycles = 11;
static constexpr uint32_t kIm0Cycles = 11;    // plus the executed bus byte
static constexpr uint32_t kIm1Cycles = 13;
static constexpr uint32_t kIm2Cycles = 19;

// ------------------------------------------------------- basic machinery

// The counter is signed in the record but wraps modulo 2^32 by definition.
static inline void spend(Cpu* cpu, uint32_t t) {
    cpu->t_states = static_cast<int32_t>(static_cast<uint32_t>(cpu->t_states) + t);
}

static inline void advance_r(Cpu* cpu) {
    cpu->r = static_cast<uint8_t>((cpu->r & 0x80) | ((cpu->r + 1) & 0x7F));
}

static inline uint8_t read8(Cpu* cpu, uint16_t address) { return cpu->read_mem(cpu->user, address); }

static inline void write8(Cpu* cpu, uint16_t address, uint8_t value) {
    cpu->write_mem(cpu->user, address, value);
}

static inline uint16_t read16(Cpu* cpu, uint16_t address) {
    uint8_t low = read8(cpu, address);
    uint8_t high = read8(cpu, static_cast<uint16_t>(address + 1));
    return static_cast<uint16_t>(high << 8 | low);
}

static inline void write16(Cpu* cpu, uint16_t address, uint16_t value) {
    write8(cpu, address, static_cast<uint8_t>(value));
    write8(cpu, static_cast<uint16_t>(address + 1), static_cast<uint8_t>(value >> 8));
}

static inline uint8_t fetch8(Cpu* cpu) {
    uint16_t pc = cpu->pc;
    cpu->pc = static_cast<uint16_t>(pc + 1);
    return read8(cpu, pc);
}

static inline uint16_t fetch16(Cpu* cpu) {
    uint8_t low = fetch8(cpu);
    uint8_t high = fetch8(cpu);
    return static_cast<uint16_t>(high << 8 | low);
}

// The low byte goes to SP - 2 first, then the high byte to SP - 1.
static inline void push16(Cpu* cpu, uint16_t value) {
    uint16_t sp = static_cast<uint16_t>(cpu->sp - 2);
    write8(cpu, sp, static_cast<uint8_t>(value));
    write8(cpu, static_cast<uint16_t>(sp + 1), static_cast<uint8_t>(value >> 8));
    cpu->sp = sp;
}

static inline uint16_t pop16(Cpu* cpu) {
    uint16_t value = read8(cpu, cpu->sp);
    value = static_cast<uint16_t>(value | read8(cpu, static_cast<uint16_t>(cpu->sp + 1)) << 8);
    cpu->sp = static_cast<uint16_t>(cpu->sp + 2);
    return value;
}

static inline uint16_t pair(uint8_t high, uint8_t low) { return static_cast<uint16_t>(high << 8 | low); }

static inline void split(uint16_t value, uint8_t& high, uint8_t& low) {
    high = static_cast<uint8_t>(value >> 8);
    low = static_cast<uint8_t>(value);
}

// ------------------------------------------------------------ registers

template <int X>
static inline uint16_t get_hl(const Cpu* cpu) {
    if constexpr (X == 0) return pair(cpu->h, cpu->l);
    else if constexpr (X == 1) return cpu->ix;
    else return cpu->iy;
}

template <int X>
static inline void set_hl(Cpu* cpu, uint16_t value) {
    if constexpr (X == 0) split(value, cpu->h, cpu->l);
    else if constexpr (X == 1) cpu->ix = value;
    else cpu->iy = value;
}

// Pair P of the rp column; with AF true, code 3 is AF instead of SP.
template <int P, int X, bool AF = false>
static inline uint16_t get_rp(const Cpu* cpu) {
    if constexpr (P == 0) return pair(cpu->b, cpu->c);
    else if constexpr (P == 1) return pair(cpu->d, cpu->e);
    else if constexpr (P == 2) return get_hl<X>(cpu);
    else if constexpr (AF) return pair(cpu->a, cpu->f);
    else return cpu->sp;
}

template <int P, int X, bool AF = false>
static inline void set_rp(Cpu* cpu, uint16_t value) {
    if constexpr (P == 0) split(value, cpu->b, cpu->c);
    else if constexpr (P == 1) split(value, cpu->d, cpu->e);
    else if constexpr (P == 2) set_hl<X>(cpu, value);
    else if constexpr (AF) split(value, cpu->a, cpu->f);
    else cpu->sp = value;
}

// Register R (never 6, the memory operand); under IX or IY, 4 and 5 are the
// index halves.
template <int X, int R>
static inline uint8_t get_r(const Cpu* cpu) {
    static_assert(R != 6, "the memory operand is not a register");
    if constexpr (R == 0) return cpu->b;
    else if constexpr (R == 1) return cpu->c;
    else if constexpr (R == 2) return cpu->d;
    else if constexpr (R == 3) return cpu->e;
    else if constexpr (R == 4) return static_cast<uint8_t>(get_hl<X>(cpu) >> 8);
    else if constexpr (R == 5) return static_cast<uint8_t>(get_hl<X>(cpu));
    else return cpu->a;
}

template <int X, int R>
static inline void set_r(Cpu* cpu, uint8_t value) {
    static_assert(R != 6, "the memory operand is not a register");
    if constexpr (R == 0) cpu->b = value;
    else if constexpr (R == 1) cpu->c = value;
    else if constexpr (R == 2) cpu->d = value;
    else if constexpr (R == 3) cpu->e = value;
    else if constexpr (R == 4) set_hl<X>(cpu, static_cast<uint16_t>(value << 8 | (get_hl<X>(cpu) & 0xFF)));
    else if constexpr (R == 5) set_hl<X>(cpu, static_cast<uint16_t>((get_hl<X>(cpu) & 0xFF00) | value));
    else cpu->a = value;
}

// The address of the (HL) operand: HL itself, or IX/IY plus the signed
// displacement byte that follows the opcode, which also goes into WZ.
template <int X>
static inline uint16_t memory_operand(Cpu* cpu) {
    if constexpr (X == 0) {
        return get_hl<0>(cpu);
    } else {
        int8_t displacement = static_cast<int8_t>(fetch8(cpu));
        uint16_t address = static_cast<uint16_t>(get_hl<X>(cpu) + displacement);
        cpu->wz = address;
        return address;
    }
}

template <int Y>
static inline bool condition(const Cpu* cpu) {
    constexpr uint8_t kTested[4] = {kFlagZ, kFlagC, kFlagPV, kFlagS};
    bool set = (cpu->f & kTested[Y >> 1]) != 0;
    return (Y & 1) ? set : !set;
}

// ---------------------------------------------------------------- flags

static inline uint8_t sz53(uint8_t v) {
    return static_cast<uint8_t>((v & (kFlagS | kFlagY | kFlagX)) | (v ? 0 : kFlagZ));
}

// P/V set for even parity; 0x6996 holds the parity of each 4-bit value.
static inline uint8_t parity(uint8_t v) {
    unsigned folded = (v ^ (v >> 4)) & 0x0F;
    return ((0x6996u >> folded) & 1) ? 0 : kFlagPV;
}

static inline uint8_t sz53p(uint8_t v) { return static_cast<uint8_t>(sz53(v) | parity(v)); }

static inline void add_a(Cpu* cpu, uint8_t v, unsigned carry) {
    unsigned a = cpu->a;
    unsigned r = a + v + carry;
    uint8_t r8 = static_cast<uint8_t>(r);
    cpu->f = static_cast<uint8_t>(sz53(r8) | ((a ^ v ^ r) & kFlagH) | (((a ^ ~v) & (a ^ r) & 0x80) >> 5) |
                                  ((r >> 8) & kFlagC));
    cpu->a = r8;
}

// H, P/V, N and C of a - v - carry = r.
static inline uint8_t sub_flags(unsigned a, unsigned v, unsigned r) {
    return static_cast<uint8_t>(kFlagN | ((a ^ v ^ r) & kFlagH) | (((a ^ v) & (a ^ r) & 0x80) >> 5) |
                                ((r >> 8) & kFlagC));
}

static inline void sub_a(Cpu* cpu, uint8_t v, unsigned carry) {
    unsigned a = cpu->a;
    unsigned r = a - v - carry;
    uint8_t r8 = static_cast<uint8_t>(r);
    cpu->f = static_cast<uint8_t>(sz53(r8) | sub_flags(a, v, r));
    cpu->a = r8;
}

// CP: as SUB without storing, X and Y from the operand.
static inline void compare_a(Cpu* cpu, uint8_t v) {
    unsigned a = cpu->a;
    unsigned r = a - v;
    uint8_t r8 = static_cast<uint8_t>(r);
    cpu->f = static_cast<uint8_t>((r8 & kFlagS) | (r8 ? 0 : kFlagZ) | (v & (kFlagY | kFlagX)) | sub_flags(a, v, r));
}

// The eight accumulator operations of the ALU column: ADD ADC SUB SBC AND XOR OR CP.
template <int Y>
static inline void alu(Cpu* cpu, uint8_t v) {
    if constexpr (Y == 0) add_a(cpu, v, 0);
    else if constexpr (Y == 1) add_a(cpu, v, cpu->f & kFlagC);
    else if constexpr (Y == 2) sub_a(cpu, v, 0);
    else if constexpr (Y == 3) sub_a(cpu, v, cpu->f & kFlagC);
    else if constexpr (Y == 4) {
        cpu->a &= v;
        cpu->f = static_cast<uint8_t>(sz53p(cpu->a) | kFlagH);
    } else if constexpr (Y == 5) {
        cpu->a ^= v;
        cpu->f = sz53p(cpu->a);
    } else if constexpr (Y == 6) {
        cpu->a |= v;
        cpu->f = sz53p(cpu->a);
    } else {
        compare_a(cpu, v);
    }
}

static inline uint8_t inc8(Cpu* cpu, uint8_t v) {
    uint8_t r = static_cast<uint8_t>(v + 1);
    cpu->f = static_cast<uint8_t>((cpu->f & kFlagC) | sz53(r) | ((r & 0x0F) == 0 ? kFlagH : 0) |
                                  (r == 0x80 ? kFlagPV : 0));
    return r;
}

static inline uint8_t dec8(Cpu* cpu, uint8_t v) {
    uint8_t r = static_cast<uint8_t>(v - 1);
    cpu->f = static_cast<uint8_t>((cpu->f & kFlagC) | kFlagN | sz53(r) | ((v & 0x0F) == 0 ? kFlagH : 0) |
                                  (r == 0x7F ? kFlagPV : 0));
    return r;
}

// CB rotates and shifts by kind: RLC RRC RL RR SLA SRA SLL SRL.
static inline uint8_t shift(Cpu* cpu, int kind, uint8_t v) {
    unsigned carry_in = cpu->f & kFlagC;
    unsigned r;
    unsigned carry_out;
    switch (kind) {
    case 0: r = (v << 1) | (v >> 7); carry_out = v >> 7; break;
    case 1: r = (v >> 1) | (v << 7); carry_out = v & 1; break;
    case 2: r = (v << 1) | carry_in; carry_out = v >> 7; break;
    case 3: r = (v >> 1) | (carry_in << 7); carry_out = v & 1; break;
    case 4: r = v << 1; carry_out = v >> 7; break;
    case 5: r = (v >> 1) | (v & 0x80); carry_out = v & 1; break;
    case 6: r = (v << 1) | 1; carry_out = v >> 7; break;
    default: r = v >> 1; carry_out = v & 1; break;
    }
    uint8_t r8 = static_cast<uint8_t>(r);
    cpu->f = static_cast<uint8_t>(sz53p(r8) | carry_out);
    return r8;
}

// BIT b: X and Y come from `xy`, which is the register itself, WZ's high
// byte for (HL) or the address's high byte for (IX+d).
static inline void bit_test(Cpu* cpu, int bit, uint8_t v, uint8_t xy) {
    unsigned tested = v & (1u << bit);
    cpu->f = static_cast<uint8_t>((cpu->f & kFlagC) | kFlagH | (xy & (kFlagY | kFlagX)) | (tested & kFlagS) |
                                  (tested ? 0 : kFlagZ | kFlagPV));
}

// One CB operation of kind x (1 BIT, 2 RES, 3 SET, 0 the shifts) on v;
// returns the byte to write back (BIT returns v unchanged).
static inline uint8_t cb_operate(Cpu* cpu, int x, int y, uint8_t v, uint8_t xy) {
    switch (x) {
    case 0: return shift(cpu, y, v);
    case 1: bit_test(cpu, y, v, xy); return v;
    case 2: return static_cast<uint8_t>(v & ~(1u << y));
    default: return static_cast<uint8_t>(v | (1u << y));
    }
}

template <int X>
static inline void add16(Cpu* cpu, uint16_t v) {
    unsigned hl = get_hl<X>(cpu);
    unsigned r = hl + v;
    cpu->wz = static_cast<uint16_t>(hl + 1);
    cpu->f = static_cast<uint8_t>((cpu->f & (kFlagS | kFlagZ | kFlagPV)) | ((r >> 8) & (kFlagY | kFlagX)) |
                                  (((hl ^ v ^ r) >> 8) & kFlagH) | ((r >> 16) & kFlagC));
    set_hl<X>(cpu, static_cast<uint16_t>(r));
}

static inline void adc16(Cpu* cpu, uint16_t v) {
    unsigned hl = get_hl<0>(cpu);
    unsigned r = hl + v + (cpu->f & kFlagC);
    uint16_t r16 = static_cast<uint16_t>(r);
    cpu->wz = static_cast<uint16_t>(hl + 1);
    cpu->f = static_cast<uint8_t>(((r >> 8) & (kFlagS | kFlagY | kFlagX)) | (r16 ? 0 : kFlagZ) |
                                  (((hl ^ v ^ r) >> 8) & kFlagH) | (((hl ^ ~v) & (hl ^ r) & 0x8000) >> 13) |
                                  ((r >> 16) & kFlagC));
    set_hl<0>(cpu, r16);
}

static inline void sbc16(Cpu* cpu, uint16_t v) {
    unsigned hl = get_hl<0>(cpu);
    unsigned r = hl - v - (cpu->f & kFlagC);
    uint16_t r16 = static_cast<uint16_t>(r);
    cpu->wz = static_cast<uint16_t>(hl + 1);
    cpu->f = static_cast<uint8_t>(kFlagN | ((r >> 8) & (kFlagS | kFlagY | kFlagX)) | (r16 ? 0 : kFlagZ) |
                                  (((hl ^ v ^ r) >> 8) & kFlagH) | (((hl ^ v) & (hl ^ r) & 0x8000) >> 13) |
                                  ((r >> 16) & kFlagC));
    set_hl<0>(cpu, r16);
}

// The accumulator group of column z = 7: RLCA RRCA RLA RRA DAA CPL SCF CCF.
template <int Y>
static inline void accumulator_op(Cpu* cpu) {
    uint8_t a = cpu->a;
    uint8_t kept = cpu->f & (kFlagS | kFlagZ | kFlagPV);
    if constexpr (Y <= 3) {
        unsigned carry_in = cpu->f & kFlagC;
        unsigned r;
        unsigned carry_out;
        if constexpr (Y == 0) { r = (a << 1) | (a >> 7); carry_out = a >> 7; }
        else if constexpr (Y == 1) { r = (a >> 1) | (a << 7); carry_out = a & 1; }
        else if constexpr (Y == 2) { r = (a << 1) | carry_in; carry_out = a >> 7; }
        else { r = (a >> 1) | (carry_in << 7); carry_out = a & 1; }
        cpu->a = static_cast<uint8_t>(r);
        cpu->f = static_cast<uint8_t>(kept | (cpu->a & (kFlagY | kFlagX)) | carry_out);
    } else if constexpr (Y == 4) {
        // DAA: 0x06 for the low digit, 0x60 for the high one, subtracted after
        // a subtraction (N set) and added otherwise.
        unsigned correction = 0;
        uint8_t carry = cpu->f & kFlagC;
        bool subtract = (cpu->f & kFlagN) != 0;
        if ((a & 0x0F) > 9 || (cpu->f & kFlagH)) correction |= 0x06;
        if (a > 0x99 || carry) {
            correction |= 0x60;
            carry = kFlagC;
        }
        bool half = subtract ? ((cpu->f & kFlagH) && (a & 0x0F) < 6) : (a & 0x0F) > 9;
        uint8_t r = static_cast<uint8_t>(subtract ? a - correction : a + correction);
        cpu->a = r;
        cpu->f = static_cast<uint8_t>(sz53p(r) | (half ? kFlagH : 0) | (cpu->f & kFlagN) | carry);
    } else if constexpr (Y == 5) {
        cpu->a = static_cast<uint8_t>(~a);
        cpu->f = static_cast<uint8_t>((cpu->f & (kFlagS | kFlagZ | kFlagPV | kFlagC)) | kFlagH | kFlagN |
                                      (cpu->a & (kFlagY | kFlagX)));
    } else if constexpr (Y == 6) {
        cpu->f = static_cast<uint8_t>(kept | (a & (kFlagY | kFlagX)) | kFlagC);
    } else {
        uint8_t old_carry = cpu->f & kFlagC;
        cpu->f = static_cast<uint8_t>(kept | (a & (kFlagY | kFlagX)) | (old_carry ? kFlagH : 0) | (old_carry ^ kFlagC));
    }
}

// ------------------------------------------------------------- the pages

using Handler = void (*)(Cpu*);

template <int X, int OP>
static void main_op(Cpu* cpu);
template <int OP>
static void cb_op(Cpu* cpu);
template <int OP>
static void ed_op(Cpu* cpu);

template <int X, std::size_t... I>
static constexpr std::array<Handler, 256> main_page(std::index_sequence<I...>) {
    return {{&main_op<X, static_cast<int>(I)>...}};
}
template <std::size_t... I>
static constexpr std::array<Handler, 256> cb_page(std::index_sequence<I...>) {
    return {{&cb_op<static_cast<int>(I)>...}};
}
template <std::size_t... I>
static constexpr std::array<Handler, 256> ed_page(std::index_sequence<I...>) {
    return {{&ed_op<static_cast<int>(I)>...}};
}

static constexpr std::array<Handler, 256> kMainPage = main_page<0>(std::make_index_sequence<256>());
static constexpr std::array<Handler, 256> kIxPage = main_page<1>(std::make_index_sequence<256>());
static constexpr std::array<Handler, 256> kIyPage = main_page<2>(std::make_index_sequence<256>());
static constexpr std::array<Handler, 256> kCbPage = cb_page(std::make_index_sequence<256>());
static constexpr std::array<Handler, 256> kEdPage = ed_page(std::make_index_sequence<256>());

// One unprefixed opcode whose fetch (and R advance) is done: time, then run.
static inline void execute_main(Cpu* cpu, uint8_t op) {
    spend(cpu, kMainCycles[op]);
    kMainPage[op](cpu);
}

// After DD or FD: the next byte is an opcode fetch; further prefixes each
// cost 4 T-states and the last one decides between IX and IY. A chain of
// prefixes is one step however long it is (a loop, so it takes no stack).
static void execute_indexed(Cpu* cpu, uint8_t prefix) {
    for (;;) {
        uint8_t op = fetch8(cpu);
        advance_r(cpu);
        spend(cpu, kIndexFoldedCycles[op]);
        if (op == 0xDD || op == 0xFD) {
            prefix = op;
            continue;
        }
        (prefix == 0xDD ? kIxPage : kIyPage)[op](cpu);
        return;
    }
}

// DD CB d op / FD CB d op: neither the displacement nor the operation byte
// counts as an opcode fetch. The shifts, RES and SET write the result back
// and, unless the register field is 6, copy it into that (real) register.
template <int X>
static void execute_index_cb(Cpu* cpu) {
    uint16_t address = memory_operand<X>(cpu);
    uint8_t op = fetch8(cpu);
    int x = op >> 6;
    int y = (op >> 3) & 7;
    int z = op & 7;
    uint8_t v = read8(cpu, address);
    uint8_t r = cb_operate(cpu, x, y, v, static_cast<uint8_t>(address >> 8));
    if (x == 1) {
        spend(cpu, kIndexCbBit);
        return;
    }
    spend(cpu, kIndexCbOther);
    write8(cpu, address, r);
    switch (z) {
    case 0: cpu->b = r; break;
    case 1: cpu->c = r; break;
    case 2: cpu->d = r; break;
    case 3: cpu->e = r; break;
    case 4: cpu->h = r; break;
    case 5: cpu->l = r; break;
    case 7: cpu->a = r; break;
    default: break;
    }
}

template <int X, int OP>
static void main_op(Cpu* cpu) {
    constexpr int x = OP >> 6;
    constexpr int y = (OP >> 3) & 7;
    constexpr int z = OP & 7;
    constexpr int p = y >> 1;
    constexpr int q = y & 1;

    if constexpr (x == 0) {
        if constexpr (z == 0) {
            if constexpr (y == 0) {
                // NOP
            } else if constexpr (y == 1) {  // EX AF,AF'
                std::swap(cpu->a, cpu->a_alt);
                std::swap(cpu->f, cpu->f_alt);
            } else if constexpr (y == 2) {  // DJNZ e
                int8_t e = static_cast<int8_t>(fetch8(cpu));
                cpu->b = static_cast<uint8_t>(cpu->b - 1);
                if (cpu->b != 0) {
                    cpu->pc = static_cast<uint16_t>(cpu->pc + e);
                    cpu->wz = cpu->pc;
                    spend(cpu, kTakenJr);
                }
            } else if constexpr (y == 3) {  // JR e (WZ unchanged)
                int8_t e = static_cast<int8_t>(fetch8(cpu));
                cpu->pc = static_cast<uint16_t>(cpu->pc + e);
            } else {  // JR cc,e
                int8_t e = static_cast<int8_t>(fetch8(cpu));
                if (condition<y - 4>(cpu)) {
                    cpu->pc = static_cast<uint16_t>(cpu->pc + e);
                    cpu->wz = cpu->pc;
                    spend(cpu, kTakenJr);
                }
            }
        } else if constexpr (z == 1) {
            if constexpr (q == 0) set_rp<p, X>(cpu, fetch16(cpu));  // LD rp,nn
            else add16<X>(cpu, get_rp<p, X>(cpu));                  // ADD HL,rp
        } else if constexpr (z == 2) {
            if constexpr (p <= 1) {  // LD (BC),A / LD (DE),A / LD A,(BC) / LD A,(DE)
                uint16_t address = get_rp<p, 0>(cpu);
                if constexpr (q == 0) {
                    write8(cpu, address, cpu->a);
                    cpu->wz = static_cast<uint16_t>(cpu->a << 8 | ((address + 1) & 0xFF));
                } else {
                    cpu->a = read8(cpu, address);
                    cpu->wz = static_cast<uint16_t>(address + 1);
                }
            } else if constexpr (p == 2) {  // LD (nn),HL / LD HL,(nn); the index forms keep WZ
                uint16_t address = fetch16(cpu);
                if constexpr (q == 0) write16(cpu, address, get_hl<X>(cpu));
                else set_hl<X>(cpu, read16(cpu, address));
                if constexpr (X == 0) cpu->wz = static_cast<uint16_t>(address + 1);
            } else {  // LD (nn),A / LD A,(nn)
                uint16_t address = fetch16(cpu);
                if constexpr (q == 0) {
                    write8(cpu, address, cpu->a);
                    cpu->wz = static_cast<uint16_t>(cpu->a << 8 | ((address + 1) & 0xFF));
                } else {
                    cpu->a = read8(cpu, address);
                    cpu->wz = static_cast<uint16_t>(address + 1);
                }
            }
        } else if constexpr (z == 3) {  // INC rp / DEC rp
            set_rp<p, X>(cpu, static_cast<uint16_t>(get_rp<p, X>(cpu) + (q == 0 ? 1 : -1)));
        } else if constexpr (z == 4 || z == 5) {  // INC r / DEC r
            if constexpr (y == 6) {
                uint16_t address = memory_operand<X>(cpu);
                uint8_t v = read8(cpu, address);
                write8(cpu, address, z == 4 ? inc8(cpu, v) : dec8(cpu, v));
            } else {
                uint8_t v = get_r<X, y>(cpu);
                set_r<X, y>(cpu, z == 4 ? inc8(cpu, v) : dec8(cpu, v));
            }
        } else if constexpr (z == 6) {  // LD r,n; for (IX+d) the displacement comes first
            if constexpr (y == 6) {
                uint16_t address = memory_operand<X>(cpu);
                write8(cpu, address, fetch8(cpu));
            } else {
                set_r<X, y>(cpu, fetch8(cpu));
            }
        } else {
            accumulator_op<y>(cpu);
        }
    } else if constexpr (x == 1) {
        if constexpr (y == 6 && z == 6) {  // HALT: PC already points past it
            cpu->lines |= kZ80Halted;
        } else if constexpr (y == 6) {  // LD (HL),r with the real H and L
            uint16_t address = memory_operand<X>(cpu);
            write8(cpu, address, get_r<0, z>(cpu));
        } else if constexpr (z == 6) {  // LD r,(HL) into the real H and L
            uint16_t address = memory_operand<X>(cpu);
            set_r<0, y>(cpu, read8(cpu, address));
        } else {
            set_r<X, y>(cpu, get_r<X, z>(cpu));
        }
    } else if constexpr (x == 2) {
        if constexpr (z == 6) alu<y>(cpu, read8(cpu, memory_operand<X>(cpu)));
        else alu<y>(cpu, get_r<X, z>(cpu));
    } else {
        if constexpr (z == 0) {  // RET cc
            if (condition<y>(cpu)) {
                cpu->pc = pop16(cpu);
                cpu->wz = cpu->pc;
                spend(cpu, kTakenRet);
            }
        } else if constexpr (z == 1) {
            if constexpr (q == 0) {  // POP rp2
                set_rp<p, X, true>(cpu, pop16(cpu));
            } else if constexpr (p == 0) {  // RET
                cpu->pc = pop16(cpu);
                cpu->wz = cpu->pc;
            } else if constexpr (p == 1) {  // EXX
                std::swap(cpu->b, cpu->b_alt);
                std::swap(cpu->c, cpu->c_alt);
                std::swap(cpu->d, cpu->d_alt);
                std::swap(cpu->e, cpu->e_alt);
                std::swap(cpu->h, cpu->h_alt);
                std::swap(cpu->l, cpu->l_alt);
            } else if constexpr (p == 2) {  // JP (HL); JP (IX) also loads WZ
                cpu->pc = get_hl<X>(cpu);
                if constexpr (X != 0) cpu->wz = cpu->pc;
            } else {  // LD SP,HL
                cpu->sp = get_hl<X>(cpu);
            }
        } else if constexpr (z == 2) {  // JP cc,nn
            uint16_t target = fetch16(cpu);
            cpu->wz = target;
            if (condition<y>(cpu)) cpu->pc = target;
        } else if constexpr (z == 3) {
            if constexpr (y == 0) {  // JP nn
                cpu->pc = fetch16(cpu);
                cpu->wz = cpu->pc;
            } else if constexpr (y == 1) {  // CB prefix, or DD CB d op under IX and IY
                if constexpr (X == 0) {
                    uint8_t op = fetch8(cpu);
                    advance_r(cpu);
                    spend(cpu, kCbBase);
                    kCbPage[op](cpu);
                } else {
                    execute_index_cb<X>(cpu);
                }
            } else if constexpr (y == 2) {  // OUT (n),A
                uint8_t port = fetch8(cpu);
                cpu->write_port(cpu, port, cpu->a);
                cpu->wz = static_cast<uint16_t>(cpu->a << 8 | (port + 1));
            } else if constexpr (y == 3) {  // IN A,(n)
                uint8_t port = fetch8(cpu);
                uint8_t value = cpu->read_port(cpu, port);
                cpu->wz = static_cast<uint16_t>(cpu->a << 8 | (value + 1));
                cpu->a = value;
            } else if constexpr (y == 4) {  // EX (SP),HL
                uint16_t value = read16(cpu, cpu->sp);
                write16(cpu, cpu->sp, get_hl<X>(cpu));
                set_hl<X>(cpu, value);
                cpu->wz = value;
            } else if constexpr (y == 5) {  // EX DE,HL, never the index registers
                std::swap(cpu->d, cpu->h);
                std::swap(cpu->e, cpu->l);
            } else if constexpr (y == 6) {  // DI
                cpu->lines &= static_cast<uint8_t>(~(kZ80Iff1 | kZ80Iff2));
            } else {  // EI: interrupts enabled after the next instruction
                cpu->ei_delay = 1;
            }
        } else if constexpr (z == 4) {  // CALL cc,nn
            uint16_t target = fetch16(cpu);
            cpu->wz = target;
            if (condition<y>(cpu)) {
                push16(cpu, cpu->pc);
                cpu->pc = target;
                spend(cpu, kTakenCall);
            }
        } else if constexpr (z == 5) {
            if constexpr (q == 0) {  // PUSH rp2
                push16(cpu, get_rp<p, X, true>(cpu));
            } else if constexpr (p == 0) {  // CALL nn
                uint16_t target = fetch16(cpu);
                push16(cpu, cpu->pc);
                cpu->pc = target;
                cpu->wz = target;
            } else if constexpr (p == 2) {  // ED prefix: the index prefix has no effect on it
                uint8_t op = fetch8(cpu);
                advance_r(cpu);
                spend(cpu, kEdCycles[op]);
                kEdPage[op](cpu);
            } else {  // DD or FD prefix
                execute_indexed(cpu, static_cast<uint8_t>(OP));
            }
        } else if constexpr (z == 6) {  // ALU A,n
            alu<y>(cpu, fetch8(cpu));
        } else {  // RST p
            push16(cpu, cpu->pc);
            cpu->pc = static_cast<uint16_t>(OP & 0x38);
            cpu->wz = cpu->pc;
        }
    }
}

template <int OP>
static void cb_op(Cpu* cpu) {
    constexpr int x = OP >> 6;
    constexpr int y = (OP >> 3) & 7;
    constexpr int z = OP & 7;
    if constexpr (z == 6) {
        uint16_t address = get_hl<0>(cpu);
        uint8_t v = read8(cpu, address);
        uint8_t r = cb_operate(cpu, x, y, v, static_cast<uint8_t>(cpu->wz >> 8));
        if constexpr (x == 1) {
            spend(cpu, kCbBitMemory);
        } else {
            spend(cpu, kCbMemory);
            write8(cpu, address, r);
        }
    } else {
        uint8_t v = get_r<0, z>(cpu);
        uint8_t r = cb_operate(cpu, x, y, v, v);
        if constexpr (x != 1) set_r<0, z>(cpu, r);
    }
}

// Block instructions: Y 4 the single step up, 5 down, 6 and 7 the repeating
// forms; Z 0 LD, 1 CP, 2 IN, 3 OUT.
template <int Y, int Z>
static inline void block_op(Cpu* cpu) {
    constexpr int kStep = (Y & 1) ? -1 : 1;
    constexpr bool kRepeat = Y >= 6;
    uint16_t hl = get_hl<0>(cpu);
    if constexpr (Z == 0) {  // LDI, LDD, LDIR, LDDR
        uint8_t v = read8(cpu, hl);
        uint16_t de = get_rp<1, 0>(cpu);
        write8(cpu, de, v);
        set_hl<0>(cpu, static_cast<uint16_t>(hl + kStep));
        set_rp<1, 0>(cpu, static_cast<uint16_t>(de + kStep));
        uint16_t bc = static_cast<uint16_t>(get_rp<0, 0>(cpu) - 1);
        set_rp<0, 0>(cpu, bc);
        unsigned n = cpu->a + v;
        cpu->f = static_cast<uint8_t>((cpu->f & (kFlagS | kFlagZ | kFlagC)) | (n & kFlagX) | ((n << 4) & kFlagY) |
                                      (bc ? kFlagPV : 0));
        if (kRepeat && bc != 0) {
            cpu->pc = static_cast<uint16_t>(cpu->pc - 2);
            cpu->wz = static_cast<uint16_t>(cpu->pc + 1);
            spend(cpu, kBlockRepeat);
        }
    } else if constexpr (Z == 1) {  // CPI, CPD, CPIR, CPDR
        uint8_t v = read8(cpu, hl);
        unsigned a = cpu->a;
        unsigned r = a - v;
        uint8_t r8 = static_cast<uint8_t>(r);
        uint8_t half = static_cast<uint8_t>((a ^ v ^ r) & kFlagH);
        unsigned n = r8 - (half ? 1 : 0);
        set_hl<0>(cpu, static_cast<uint16_t>(hl + kStep));
        uint16_t bc = static_cast<uint16_t>(get_rp<0, 0>(cpu) - 1);
        set_rp<0, 0>(cpu, bc);
        cpu->wz = static_cast<uint16_t>(cpu->wz + kStep);
        cpu->f = static_cast<uint8_t>((cpu->f & kFlagC) | kFlagN | (r8 & kFlagS) | (r8 ? 0 : kFlagZ) | half |
                                      (n & kFlagX) | ((n << 4) & kFlagY) | (bc ? kFlagPV : 0));
        if constexpr (kRepeat) {
            if (bc != 0 && r8 != 0) {
                cpu->pc = static_cast<uint16_t>(cpu->pc - 2);
                if constexpr (kStep > 0) cpu->wz = static_cast<uint16_t>(cpu->pc + 1);
                spend(cpu, kBlockRepeat);
            } else {
                cpu->wz = static_cast<uint16_t>(cpu->wz + 1);
            }
        }
    } else {  // INI, IND, INIR, INDR; OUTI, OUTD, OTIR, OTDR
        if constexpr (Z == 2) {
            uint8_t v = cpu->read_port(cpu, cpu->c);
            write8(cpu, hl, v);
        } else {
            uint8_t v = read8(cpu, hl);
            cpu->write_port(cpu, cpu->c, v);
        }
        cpu->b = static_cast<uint8_t>(cpu->b - 1);
        set_hl<0>(cpu, static_cast<uint16_t>(hl + kStep));
        cpu->wz = static_cast<uint16_t>(get_rp<0, 0>(cpu) + (kStep > 0 ? 1 : -2));
        cpu->f = static_cast<uint8_t>((cpu->f & ~kFlagZ) | kFlagN | (cpu->b ? 0 : kFlagZ));
        if (kRepeat && cpu->b != 0) {
            cpu->pc = static_cast<uint16_t>(cpu->pc - 2);
            spend(cpu, kBlockRepeat);
        }
    }
}

template <int OP>
static void ed_op(Cpu* cpu) {
    constexpr int x = OP >> 6;
    constexpr int y = (OP >> 3) & 7;
    constexpr int z = OP & 7;
    constexpr int p = y >> 1;
    constexpr int q = y & 1;
    constexpr bool kUndefined = (x != 1 && !(x == 2 && z <= 3 && y >= 4)) ||
                                OP == 0x4E || OP == 0x6E || OP == 0x77 || OP == 0x7F;

    if constexpr (kUndefined) {
        if (!unknown_ed_reported[OP]) {
            unknown_ed_reported[OP] = true;
            std::fprintf(stderr, kUnknownEdMessage, static_cast<unsigned>(OP));
        }
    } else if constexpr (x == 2) {
        block_op<y, z>(cpu);
    } else if constexpr (z == 0) {  // IN r,(C); y = 6 is IN F,(C), which keeps the value nowhere
        uint8_t v = cpu->read_port(cpu, cpu->c);
        if constexpr (y != 6) set_r<0, y>(cpu, v);
        cpu->f = static_cast<uint8_t>((cpu->f & (kFlagC | kFlagY | kFlagX)) | (v & kFlagS) | (v ? 0 : kFlagZ) |
                                      parity(v));
    } else if constexpr (z == 1) {  // OUT (C),r; y = 6 writes 0
        uint8_t v = 0;
        if constexpr (y != 6) v = get_r<0, y>(cpu);
        cpu->write_port(cpu, cpu->c, v);
    } else if constexpr (z == 2) {
        if constexpr (q == 0) sbc16(cpu, get_rp<p, 0>(cpu));
        else adc16(cpu, get_rp<p, 0>(cpu));
    } else if constexpr (z == 3) {  // LD (nn),rp / LD rp,(nn)
        uint16_t address = fetch16(cpu);
        if constexpr (q == 0) write16(cpu, address, get_rp<p, 0>(cpu));
        else set_rp<p, 0>(cpu, read16(cpu, address));
        cpu->wz = static_cast<uint16_t>(address + 1);
    } else if constexpr (z == 4) {  // NEG
        uint8_t v = cpu->a;
        cpu->a = 0;
        sub_a(cpu, v, 0);
    } else if constexpr (z == 5) {  // RETI (0x4D) returns only; RETN also restores IFF1
        if constexpr (y != 1) {
            cpu->lines = static_cast<uint8_t>((cpu->lines & ~kZ80Iff1) | ((cpu->lines & kZ80Iff2) ? kZ80Iff1 : 0));
        }
        cpu->pc = pop16(cpu);
        cpu->wz = cpu->pc;
    } else if constexpr (z == 6) {  // IM 0 (0x46, 0x66), IM 1 (0x56, 0x76), IM 2 (0x5E, 0x7E)
        cpu->interrupt_mode = static_cast<uint8_t>((y & 3) == 0 ? 0 : (y & 3) - 1);
    } else if constexpr (y == 0) {
        cpu->i = cpu->a;
    } else if constexpr (y == 1) {
        cpu->r = cpu->a;
    } else if constexpr (y == 2 || y == 3) {  // LD A,I / LD A,R
        uint8_t v = y == 2 ? cpu->i : cpu->r;
        cpu->a = v;
        cpu->f = static_cast<uint8_t>((cpu->f & (kFlagC | kFlagY | kFlagX)) | (v & kFlagS) | (v ? 0 : kFlagZ) |
                                      ((cpu->lines & kZ80Iff2) ? kFlagPV : 0));
    } else {  // RRD (y = 4) / RLD (y = 5): the digits rotate through A's low nibble
        uint16_t hl = get_hl<0>(cpu);
        uint8_t m = read8(cpu, hl);
        uint8_t a = cpu->a;
        uint8_t stored;
        if constexpr (y == 4) {
            stored = static_cast<uint8_t>((a << 4) | (m >> 4));
            cpu->a = static_cast<uint8_t>((a & 0xF0) | (m & 0x0F));
        } else {
            stored = static_cast<uint8_t>((m << 4) | (a & 0x0F));
            cpu->a = static_cast<uint8_t>((a & 0xF0) | (m >> 4));
        }
        write8(cpu, hl, stored);
        cpu->wz = static_cast<uint16_t>(hl + 1);
        cpu->f = static_cast<uint8_t>((cpu->f & kFlagC) | sz53p(cpu->a));
    }
}

// ------------------------------------------------------------ interrupts

static void take_interrupt(Cpu* cpu) {
    uint8_t lines = cpu->lines;
    if (lines & kZ80NmiPending) {
        cpu->lines = static_cast<uint8_t>(lines & ~(kZ80NmiPending | kZ80Iff1 | kZ80Halted));
        spend(cpu, kNmiCycles);
        advance_r(cpu);
        push16(cpu, cpu->pc);
        cpu->pc = 0x0066;
        cpu->wz = cpu->pc;
        return;
    }
    if ((lines & (kZ80Iff1 | kZ80IntLine)) != (kZ80Iff1 | kZ80IntLine)) return;
    cpu->lines = static_cast<uint8_t>(lines & ~(kZ80Iff1 | kZ80Iff2 | kZ80Halted | kZ80IntLine));
    advance_r(cpu);
    switch (cpu->interrupt_mode) {
    case 0:  // the device's byte runs as an opcode
        spend(cpu, kIm0Cycles);
        advance_r(cpu);
        execute_main(cpu, cpu->bus_byte);
        break;
    case 1:
        spend(cpu, kIm1Cycles);
        push16(cpu, cpu->pc);
        cpu->pc = 0x0038;
        cpu->wz = cpu->pc;
        break;
    default: {
        spend(cpu, kIm2Cycles);
        uint16_t vector = read16(cpu, static_cast<uint16_t>(cpu->i << 8 | cpu->bus_byte));
        push16(cpu, cpu->pc);
        cpu->pc = vector;
        cpu->wz = vector;
        break;
    }
    }
}

// ---------------------------------------------------------- entry points

void z80_reset(Z80Cpu* cpu) {
    uint8_t kept_lines = cpu->lines & 0xE0;
    *cpu = Z80Cpu{};
    cpu->sp = 0xFFFF;
    cpu->a = 0xFF;
    cpu->f = 0xFF;
    cpu->lines = kept_lines;
}

void z80_step(Z80Cpu* cpu) {
    uint8_t op = (cpu->lines & kZ80Halted) ? 0x00 : fetch8(cpu);
    advance_r(cpu);
    execute_main(cpu, op);

    // EI's delay: no interrupt is considered after EI itself.
    if (cpu->ei_delay) {
        if (--cpu->ei_delay == 0) cpu->lines |= kZ80Iff1 | kZ80Iff2;
        return;
    }
    if (cpu->lines & (kZ80NmiPending | kZ80IntLine)) take_interrupt(cpu);
}

void z80_nmi(Z80Cpu* cpu) { cpu->lines |= kZ80NmiPending; }
