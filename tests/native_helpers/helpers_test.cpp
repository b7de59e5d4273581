// The shared helpers of generated code: their edge cases as tables, every
// ALU helper against the interpreter's handler for the same instruction on
// data registers (random operands, fixed seed; result and all five flags),
// and the memory and stack helpers on page tables with null pages behind a
// recording bus (every access in order, with its masked address).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "fake_bus.h"
#include "generated/native_helpers.h"
#include "m68k/interp.h"

// The guest CPU record and instruction counter that the runtime's core
// would own; the recording bus keeps the clock.
CpuState cpu;
int64_t instructions;

namespace {

// The flags at their CCR bit positions, so a table row can OR them together: X | Z | C is 0x15.
// The tables write both the flags going in and the flags expected out this way.
constexpr uint32_t X = 0x10, N = 8, Z = 4, V = 2, C = 1;

// Unpacks the five CCR bits into the separate flag bytes, each exactly 0 or 1 as get_ccr demands.
// For 0x15 it sets X, Z and C and clears N and V. Bits above 4 are dropped.
void set_ccr(uint32_t ccr) {
    cpu.flag_x = (ccr >> 4) & 1;
    cpu.flag_n = (ccr >> 3) & 1;
    cpu.flag_z = (ccr >> 2) & 1;
    cpu.flag_v = (ccr >> 1) & 1;
    cpu.flag_c = ccr & 1;
}
// The flags as CCR bits; a flag byte other than 0 or 1 reads as 0xFF.
uint32_t get_ccr() {
    // The order here is the CCR's from bit 4 down to bit 0. The loop shifts earlier flags up as it
    // adds the next, so swapping two entries would swap their bits in the result.
    const uint8_t f[5] = {cpu.flag_x, cpu.flag_n, cpu.flag_z, cpu.flag_v, cpu.flag_c};
    uint32_t ccr = 0;
    for (uint8_t b : f) {
        // No expected value goes above 0x1F, so 0xFF can match none of them. A helper that stores
        // some other non-zero value for "set" therefore fails, even where its truth value would be
        // right.
        if (b > 1) return 0xFF;
        ccr = ccr << 1 | b;
    }
    return ccr;
}

// Puts a byte result into a whole register as a byte instruction does: the upper 24 bits stay and
// stray bits above the result's low byte are dropped. merge8(0x12345678, 0x1FF) gives 0x123456FF.
// This lets the interpreter test compare all 32 bits of D1.
uint32_t merge8(uint32_t reg, uint32_t r) { return (reg & ~0xFFu) | (r & 0xFF); }
uint32_t merge16(uint32_t reg, uint32_t r) { return (reg & ~0xFFFFu) | (r & 0xFFFF); }

// ---- edge cases

// a, b: source and destination, or value and count; the helper's result
// is compared at the operation's width.
typedef uint32_t (*Helper)(uint32_t a, uint32_t b);

// One helper call with the flags before and after it. Many rows start with flags set that the
// operation must clear, or clear that it must set, so a helper that forgets to store one of them
// does not pass by luck.
struct EdgeCase {
    const char* name;
    Helper helper;
    // The operation's width, 8, 16 or 32. The test masks the returned value to it, so bits a
    // helper leaves above its width are not judged here.
    int bits;
    uint32_t a, b;
    uint32_t ccr_in;
    uint32_t result;
    uint32_t ccr_out;
};

// The compares in this shape return the destination; the one-operand
// helpers ignore b.
uint32_t cmp8(uint32_t s, uint32_t d) { alu_cmp8(s, d); return d; }
// A compare has no result of its own, so the result column of these rows is simply b cut to the
// width, and what the row really tests is the flags.
uint32_t cmp16(uint32_t s, uint32_t d) { alu_cmp16(s, d); return d; }
uint32_t cmp32(uint32_t s, uint32_t d) { alu_cmp32(s, d); return d; }
// This and the three below only adapt one-operand helpers to the two-operand Helper type. The
// logic ones also pass on the value the flags were taken from, so the result column checks that
// too.
uint32_t neg32(uint32_t v, uint32_t) { return alu_neg32(v); }
uint32_t logic8(uint32_t v, uint32_t) { return flags_logic8(v); }
uint32_t logic16(uint32_t v, uint32_t) { return flags_logic16(v); }
uint32_t logic32(uint32_t v, uint32_t) { return flags_logic32(v); }

// Shift counts work modulo 64, not modulo the width, so 16, 17, 32 and 33 are real counts while 64
// acts as 0. ROXL.L turns 33 bits, the value and X: 2 with X set, rotated left by 32, is the same
// as right by 1, so X enters bit 31, the old bit 0 becomes X, and the result is 0x80000001 with X
// clear. The ADDX, SUBX, ABCD and SBCD rows come with Z set and clear, because a zero result keeps
// Z and a non-zero one clears it.
const EdgeCase kEdgeCases[] = {
    // name                          helper     bits  a  b  CCR in  result  CCR out
    {"add8 0xFF + 1 carries to 0", alu_add8, 8, 1, 0xFF, 0, 0x00, X | Z | C},
    {"add8 0x7F + 1 overflows", alu_add8, 8, 1, 0x7F, X | C, 0x80, N | V},
    {"add16 uses only the low words", alu_add16, 16, 0xFFFF0001, 0x1234FFFF, 0, 0x0000, X | Z | C},
    {"add32 1 + 0x7FFFFFFF", alu_add32, 32, 1, 0x7FFFFFFF, X | Z | C, 0x80000000, N | V},
    {"sub8 0 - 1 borrows", alu_sub8, 8, 1, 0, 0, 0xFF, X | N | C},
    {"sub16 0 - 1", alu_sub16, 16, 1, 0, Z | V, 0xFFFF, X | N | C},
    {"sub32 0x80000000 - 1 overflows", alu_sub32, 32, 1, 0x80000000, 0, 0x7FFFFFFF, V},
    {"cmp8 equal bytes", cmp8, 8, 0x1234, 0x34, N | C, 0x34, Z},
    {"cmp16 0 - 1 keeps X clear", cmp16, 16, 1, 0, Z, 0, N | C},
    {"cmp16 0 - 1 keeps X set", cmp16, 16, 1, 0, X | Z, 0, X | N | C},
    {"cmp32 equal longs keep X", cmp32, 32, 0x89ABCDEF, 0x89ABCDEF, X | C, 0x89ABCDEF, X | Z},
    {"addx16 0 + 0 keeps Z set", alu_addx16, 16, 0, 0, Z | C, 0, Z},
    {"addx16 0 + 0 keeps Z clear", alu_addx16, 16, 0, 0, C, 0, 0},
    {"addx16 adds X", alu_addx16, 16, 0x7FFF, 0, X | Z, 0x8000, N | V},
    {"addx32 carry out of the full sum", alu_addx32, 32, 0xFFFFFFFF, 0, X | Z, 0, X | Z | C},
    {"addx32 non-zero clears Z", alu_addx32, 32, 1, 1, Z, 2, 0},
    {"subx8 0 - 0xFF - X borrows, Z kept", alu_subx8, 8, 0xFF, 0, X | Z, 0x00, X | Z | C},
    {"subx16 0 - 0xFFFF - X", alu_subx16, 16, 0xFFFF, 0, X, 0x0000, X | C},
    {"subx16 0 - 0xFFFF - X, Z kept", alu_subx16, 16, 0xFFFF, 0, X | Z, 0x0000, X | Z | C},
    {"abcd 0x09 + 0x01", alu_abcd, 8, 0x09, 0x01, Z | C, 0x10, 0},
    {"abcd 0x45 + 0x55 to 0, Z kept", alu_abcd, 8, 0x45, 0x55, Z, 0x00, X | Z | C},
    {"abcd 0x99 + 0x99 + X", alu_abcd, 8, 0x99, 0x99, X | Z, 0x99, X | N | V | C},
    {"sbcd 0x10 - 0x01", alu_sbcd, 8, 0x01, 0x10, Z, 0x09, 0},
    {"sbcd 0x00 - 0x01 borrows", alu_sbcd, 8, 0x01, 0x00, 0, 0x99, X | N | C},
    {"neg32 0", neg32, 32, 0, 0, X | N | C, 0, Z},
    {"neg32 0x80000000", neg32, 32, 0x80000000, 0, 0, 0x80000000, X | N | V | C},
    {"neg32 1", neg32, 32, 1, 0, Z, 0xFFFFFFFF, X | N | C},
    {"logic8 looks at the low byte only", logic8, 8, 0x100, 0, X | N | V | C, 0x00, X | Z},
    {"logic8 sign", logic8, 8, 0x80, 0, Z, 0x80, N},
    {"logic16 sign", logic16, 16, 0x18000, 0, V | C, 0x8000, N},
    {"logic32 zero", logic32, 32, 0, 0, X | N | V | C, 0, X | Z},
    {"asl16 0x00FF by 8", alu_asl16, 16, 0x00FF, 8, X, 0xFF00, N | V},
    {"asl16 0xFFFF by 1", alu_asl16, 16, 0xFFFF, 1, V, 0xFFFE, X | N | C},
    {"asl16 0x4000 by 1", alu_asl16, 16, 0x4000, 1, X | C, 0x8000, N | V},
    {"asl16 by 64 is by 0", alu_asl16, 16, 0x8001, 64, X | V | C, 0x8001, X | N},
    {"asl16 1 by 16", alu_asl16, 16, 1, 16, 0, 0, X | Z | V | C},
    {"asl16 1 by 17", alu_asl16, 16, 1, 17, X | C, 0, Z | V},
    {"asl32 1 by 32", alu_asl32, 32, 1, 32, 0, 0, X | Z | V | C},
    {"asl32 0xC0000000 by 1 keeps the sign", alu_asl32, 32, 0xC0000000, 1, 0, 0x80000000, X | N | C},
    {"asl32 0 by 40", alu_asl32, 32, 0, 40, X | C, 0, Z},
    {"asr8 0x80 by 8", alu_asr8, 8, 0x80, 8, 0, 0xFF, X | N | C},
    {"asr8 0x40 by 63", alu_asr8, 8, 0x40, 63, X | C, 0x00, Z},
    {"asr16 0x8000 by 20", alu_asr16, 16, 0x8000, 20, V, 0xFFFF, X | N | C},
    {"asr16 0x0003 by 1", alu_asr16, 16, 0x0003, 1, 0, 0x0001, X | C},
    {"asr32 0x80000000 by 31", alu_asr32, 32, 0x80000000, 31, 0, 0xFFFFFFFF, N},
    {"asr32 by 0 clears C, keeps X", alu_asr32, 32, 5, 0, X | C, 5, X},
    {"lsl8 0x81 by 1", alu_lsl8, 8, 0x81, 1, 0, 0x02, X | C},
    {"lsl8 0x01 by 8", alu_lsl8, 8, 0x01, 8, 0, 0x00, X | Z | C},
    {"lsl16 0x0001 by 16", alu_lsl16, 16, 0x0001, 16, 0, 0, X | Z | C},
    {"lsl16 0xFFFF by 17", alu_lsl16, 16, 0xFFFF, 17, X | C, 0, Z},
    {"lsl32 0x80000001 by 32", alu_lsl32, 32, 0x80000001, 32, 0, 0, X | Z | C},
    {"lsl32 by 0", alu_lsl32, 32, 0x80000000, 0, X | C, 0x80000000, X | N},
    {"lsr16 0x8000 by 16", alu_lsr16, 16, 0x8000, 16, 0, 0, X | Z | C},
    {"lsr16 0xFFFF by 17", alu_lsr16, 16, 0xFFFF, 17, X | C, 0, Z},
    {"lsr32 0x10 by 5", alu_lsr32, 32, 0x10, 5, 0, 0, X | Z | C},
    {"lsr32 0x80000000 by 32", alu_lsr32, 32, 0x80000000, 32, 0, 0, X | Z | C},
    {"lsr32 0x80000000 by 33", alu_lsr32, 32, 0x80000000, 33, X, 0, Z},
    {"rol16 0x8001 by 16", alu_rol16, 16, 0x8001, 16, 0, 0x8001, N | C},
    {"rol16 keeps X", alu_rol16, 16, 0x8001, 1, X, 0x0003, X | C},
    {"rol16 by 0", alu_rol16, 16, 0x8001, 0, C, 0x8001, N},
    {"ror16 0x8001 by 0", alu_ror16, 16, 0x8001, 0, X | C, 0x8001, X | N},
    {"ror16 0x0001 by 1", alu_ror16, 16, 0x0001, 1, 0, 0x8000, N | C},
    {"ror16 0x0001 by 32", alu_ror16, 16, 0x0001, 32, 0, 0x0001, 0},
    {"roxl32 0x80000000 by 1 with X", alu_roxl32, 32, 0x80000000, 1, X, 0x00000001, X | C},
    {"roxl32 by 33 copies X into C", alu_roxl32, 32, 0x1234, 33, X, 0x1234, X | C},
    {"roxl32 by 0 clears C without X", alu_roxl32, 32, 0x1234, 0, C, 0x1234, 0},
    {"roxl32 by 32", alu_roxl32, 32, 0x00000002, 32, X, 0x80000001, N},
    {"roxr8 0x01 by 2 with X", alu_roxr8, 8, 0x01, 2, X, 0xC0, N},
    {"roxr8 by 9", alu_roxr8, 8, 0x5A, 9, X, 0x5A, X | C},
    {"roxr16 0x0001 by 1", alu_roxr16, 16, 0x0001, 1, 0, 0x0000, X | Z | C},
    {"roxr16 by 17 copies X", alu_roxr16, 16, 0x1234, 17, X, 0x1234, X | C},
    {"roxr16 by 17 without X", alu_roxr16, 16, 0x1234, 17, C, 0x1234, 0},
};

// Runs the rows one after another. None depends on the one before, since the flags are loaded
// afresh and the operands come as plain arguments.
TEST(NativeHelpers, EdgeCases) {
    for (const EdgeCase& e : kEdgeCases) {
        set_ccr(e.ccr_in);
        // Width 32 needs its own branch because shifting a 32-bit value by 32 is undefined in C++.
        // For 8 the other branch gives 0xFF.
        uint32_t mask = e.bits == 32 ? 0xFFFFFFFFu : (1u << e.bits) - 1;
        uint32_t r = e.helper(e.a, e.b) & mask;
        EXPECT_EQ(r, e.result) << e.name;
        EXPECT_EQ(get_ccr(), e.ccr_out) << e.name;
    }
}

// Division has its own table because alu_divs16 changes the destination through a pointer and
// returns whether it divided at all, which the Helper type cannot express.
struct DivideCase {
    const char* name;
    uint32_t divisor;
    uint32_t dest_in;
    uint32_t ccr_in;
    bool done;  // false: zero divisor
    // The remainder is in the high word and the quotient in the low word: 100 by 3 is 33 remainder
    // 1, so 0x00010021. After an overflow or a zero divisor it equals dest_in.
    uint32_t dest_out;
    uint32_t ccr_out;
};

// The remainder takes the dividend's sign: -7 by 2 is -3 remainder -1, 0xFFFFFFFD, while 7 by -2
// is -3 remainder 1, 0x0001FFFD. The quotient must fit 16 signed bits, so 32768 by -1 passes and
// by 1 overflows, which sets V but still returns true. 0x80000000 by -1 needs a row because the
// same division on a 32-bit int is undefined in C++; the expected answer is 0 with Z.
const DivideCase kDivideCases[] = {
    {"by zero changes nothing", 0, 100, X | N | Z | V | C, false, 100, X | N | Z | V | C},
    {"by zero in the low word", 0xFFFF0000, 100, 0, false, 100, 0},
    {"0x80000000 by -1 gives 0", 0xFFFF, 0x80000000, X | N | V | C, true, 0, X | Z},
    {"100 by 3", 3, 100, X | N | Z | V | C, true, 0x00010021, X},
    {"the divisor's high word is ignored", 0x12340003, 100, 0, true, 0x00010021, 0},
    {"0x20000 by 2 overflows", 2, 0x00020000, N | Z | C, true, 0x00020000, N | Z | V | C},
    {"-7 by 2", 2, 0xFFFFFFF9, Z, true, 0xFFFFFFFD, N},
    {"7 by -2", 0xFFFE, 7, 0, true, 0x0001FFFD, N},
    {"0 by 5", 5, 0, N | V | C, true, 0, Z},
    {"32768 by -1 fits as -32768", 0xFFFF, 0x8000, 0, true, 0x00008000, N},
    {"32768 by 1 overflows", 1, 0x8000, 0, true, 0x8000, V},
};

TEST(NativeHelpers, SignedDivide) {
    for (const DivideCase& e : kDivideCases) {
        set_ccr(e.ccr_in);
        // A copy, because the helper writes through the pointer and the table is const.
        uint32_t dest = e.dest_in;
        EXPECT_EQ(alu_divs16(e.divisor, &dest), e.done) << e.name;
        EXPECT_EQ(dest, e.dest_out) << e.name;
        EXPECT_EQ(get_ccr(), e.ccr_out) << e.name;
    }
}

// ---- against the interpreter

// The instruction works on D0 (source or count) and D1 (destination or
// the value); the helper row returns the D1 it leaves.
struct InterpRow {
    const char* name;
    uint16_t opcode;
    // Gets both registers whole and must return all 32 bits of D1. Byte and word rows therefore go
    // through merge8 or merge16, and compares and tests return d1 untouched.
    uint32_t (*native)(uint32_t d0, uint32_t d1);
};

// The opcode and the helper call in a row must describe the same instruction. Arithmetic helpers
// take the source first, so they get (d0, d1); shifts and rotates take the value first, so they
// get (d1, d0). The count is passed as the full D0, which leaves reducing it modulo 64 to the
// helper.
const InterpRow kInterpRows[] = {
    {"ADD.B D0,D1",   0xD200, [](uint32_t d0, uint32_t d1) { return merge8(d1, alu_add8(d0, d1)); }},
    {"ADD.W D0,D1",   0xD240, [](uint32_t d0, uint32_t d1) { return merge16(d1, alu_add16(d0, d1)); }},
    {"ADD.L D0,D1",   0xD280, [](uint32_t d0, uint32_t d1) { return alu_add32(d0, d1); }},
    {"SUB.B D0,D1",   0x9200, [](uint32_t d0, uint32_t d1) { return merge8(d1, alu_sub8(d0, d1)); }},
    {"SUB.W D0,D1",   0x9240, [](uint32_t d0, uint32_t d1) { return merge16(d1, alu_sub16(d0, d1)); }},
    {"SUB.L D0,D1",   0x9280, [](uint32_t d0, uint32_t d1) { return alu_sub32(d0, d1); }},
    {"CMP.B D0,D1",   0xB200, [](uint32_t d0, uint32_t d1) { alu_cmp8(d0, d1); return d1; }},
    {"CMP.W D0,D1",   0xB240, [](uint32_t d0, uint32_t d1) { alu_cmp16(d0, d1); return d1; }},
    {"CMP.L D0,D1",   0xB280, [](uint32_t d0, uint32_t d1) { alu_cmp32(d0, d1); return d1; }},
    {"ADDX.W D0,D1",  0xD340, [](uint32_t d0, uint32_t d1) { return merge16(d1, alu_addx16(d0, d1)); }},
    {"ADDX.L D0,D1",  0xD380, [](uint32_t d0, uint32_t d1) { return alu_addx32(d0, d1); }},
    {"SUBX.B D0,D1",  0x9300, [](uint32_t d0, uint32_t d1) { return merge8(d1, alu_subx8(d0, d1)); }},
    {"SUBX.W D0,D1",  0x9340, [](uint32_t d0, uint32_t d1) { return merge16(d1, alu_subx16(d0, d1)); }},
    {"ABCD D0,D1",    0xC300, [](uint32_t d0, uint32_t d1) { return merge8(d1, alu_abcd(d0, d1)); }},
    {"SBCD D0,D1",    0x8300, [](uint32_t d0, uint32_t d1) { return merge8(d1, alu_sbcd(d0, d1)); }},
    {"NEG.L D1",      0x4481, [](uint32_t, uint32_t d1) { return alu_neg32(d1); }},
    {"TST.B D1",      0x4A01, [](uint32_t, uint32_t d1) { flags_logic8(d1); return d1; }},
    {"TST.W D1",      0x4A41, [](uint32_t, uint32_t d1) { flags_logic16(d1); return d1; }},
    {"TST.L D1",      0x4A81, [](uint32_t, uint32_t d1) { flags_logic32(d1); return d1; }},
    {"ASL.W D0,D1",   0xE161, [](uint32_t d0, uint32_t d1) { return merge16(d1, alu_asl16(d1, d0)); }},
    {"ASL.L D0,D1",   0xE1A1, [](uint32_t d0, uint32_t d1) { return alu_asl32(d1, d0); }},
    {"ASR.B D0,D1",   0xE021, [](uint32_t d0, uint32_t d1) { return merge8(d1, alu_asr8(d1, d0)); }},
    {"ASR.W D0,D1",   0xE061, [](uint32_t d0, uint32_t d1) { return merge16(d1, alu_asr16(d1, d0)); }},
    {"ASR.L D0,D1",   0xE0A1, [](uint32_t d0, uint32_t d1) { return alu_asr32(d1, d0); }},
    {"LSL.B D0,D1",   0xE129, [](uint32_t d0, uint32_t d1) { return merge8(d1, alu_lsl8(d1, d0)); }},
    {"LSL.W D0,D1",   0xE169, [](uint32_t d0, uint32_t d1) { return merge16(d1, alu_lsl16(d1, d0)); }},
    {"LSL.L D0,D1",   0xE1A9, [](uint32_t d0, uint32_t d1) { return alu_lsl32(d1, d0); }},
    {"LSR.W D0,D1",   0xE069, [](uint32_t d0, uint32_t d1) { return merge16(d1, alu_lsr16(d1, d0)); }},
    {"LSR.L D0,D1",   0xE0A9, [](uint32_t d0, uint32_t d1) { return alu_lsr32(d1, d0); }},
    {"ROL.W D0,D1",   0xE179, [](uint32_t d0, uint32_t d1) { return merge16(d1, alu_rol16(d1, d0)); }},
    {"ROR.W D0,D1",   0xE079, [](uint32_t d0, uint32_t d1) { return merge16(d1, alu_ror16(d1, d0)); }},
    {"ROXL.L D0,D1",  0xE1B1, [](uint32_t d0, uint32_t d1) { return alu_roxl32(d1, d0); }},
    {"ROXR.B D0,D1",  0xE031, [](uint32_t d0, uint32_t d1) { return merge8(d1, alu_roxr8(d1, d0)); }},
    {"ROXR.W D0,D1",  0xE071, [](uint32_t d0, uint32_t d1) { return merge16(d1, alu_roxr16(d1, d0)); }},
    {"DIVS.W D0,D1",  0x83C0, [](uint32_t d0, uint32_t d1) {
         // The returned flag has no counterpart in the interpreter's registers, so it is checked
         // inside the row. Only the low word of D0 is the divisor: 0xFFFF0000 counts as zero.
         uint32_t d = d1;
         EXPECT_EQ(alu_divs16(d0, &d), (d0 & 0xFFFF) != 0) << "DIVS.W zero divisor result";
         return d;
     }},
};

// Operands of every magnitude and sign, the values at the edges of the
// three widths, and plain random words.
uint32_t random_operand(std::mt19937& rng) {
    // Besides sign and carry edges the list holds BCD digits such as 0x09 and 0x99, and 0x20, 0x21
    // and 0x40, which as shift counts are the long width, the ROXL.L period and the first count
    // that wraps to 0.
    static const uint32_t kEdges[] = {0,          1,          2,          0x09,       0x10,       0x7F,
                                      0x80,       0x99,       0xFF,       0x100,      0x7FFF,     0x8000,
                                      0xFFFF,     0x10000,    0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFF80,
                                      0xFFFF8000, 0x00000020, 0x00000021, 0x00000040};
    // Plain random words are nearly always large, so two of the four branches shift by 0 to 31
    // bits to get short values as well. The negated branch turns 5 into 0xFFFFFFFB, which gives
    // small negative numbers and sensible signed divisions.
    switch (rng() % 4) {
    case 0: return kEdges[rng() % (sizeof kEdges / sizeof kEdges[0])];
    case 1: return (uint32_t)rng() >> (rng() % 32);
    case 2: return 0u - ((uint32_t)rng() >> (rng() % 32));
    default: return (uint32_t)rng();
    }
}

// Each row runs up to 10000 random cases: the same D0, D1 and CCR go to the interpreter and to the
// helper, then D1 and the five flags must match.
TEST(NativeHelpers, EqualTheInterpreter) {
    interp_init();
    interp_set_cpu_type(1);
    map_test_memory();
    // Covers the vectors, the instruction at 0x1000 and the stack below 0x9000, so a zero divide
    // in the interpreter finds a known vector and room for its frame.
    memset(test_memory, 0, 0x10000);
    // A fixed seed and a generator defined by the standard make a failure repeatable. The rows
    // share the sequence, so one that stops early changes the operands of the rows after it.
    std::mt19937 rng(0x68000);
    for (const InterpRow& row : kInterpRows) {
        write_test_word(0x1000, row.opcode);
        int failures = 0;
        // Five failures end the row, since one wrong helper could otherwise print thousands of
        // lines. The other rows still run.
        for (int i = 0; i < 10000 && failures < 5; i++) {
            uint32_t d0 = random_operand(rng), d1 = random_operand(rng), ccr = rng() & 0x1F;
            interp_set_irq(0);
            interp_clear_stopped();
            // Supervisor state with interrupt mask 7, plus the random flags. SR comes before A7
            // because the S bit decides which stack pointer A7 names.
            interp_set_register(kInterpRegSr, 0x2700 | ccr);
            // A7 and PC are set again in each round because a DIVS.W by zero pushes an exception
            // frame and leaves the PC at the handler.
            interp_set_register(kInterpRegA7, 0x9000);
            interp_set_register(0, d0);
            interp_set_register(1, d1);
            interp_set_register(kInterpRegPc, 0x1000);
            interp_execute(1);
            uint32_t want = interp_get_register(1), want_ccr = interp_get_register(kInterpRegSr) & 0x1F;

            // The helper must start from the interpreter's flags, as ADDX, SUBX, ABCD, SBCD, ROXL
            // and ROXR read X and several instructions leave a flag as it was.
            set_ccr(ccr);
            // The two initializers run from left to right, so get_ccr sees the flags after the
            // helper has stored them.
            uint32_t got = row.native(d0, d1), got_ccr = get_ccr();
            if (got != want || got_ccr != want_ccr) {
                failures++;
                ADD_FAILURE() << row.name << std::hex << " D0=" << d0 << " D1=" << d1 << " CCR=" << ccr
                              << ": interpreter D1=" << want << " CCR=" << want_ccr << ", helper D1=" << got
                              << " CCR=" << got_ccr;
            }
        }
    }
}

// ---- memory and stack

struct Mem {
    // The word's high byte is the byte at the even address: {0x345678, 0x00A5} puts 0xA5 at
    // 0x345679.
    uint32_t address;
    uint16_t word;
};

// One call to a memory or stack helper under a chosen page table, with the bus accesses, A7 and
// memory it must leave.
struct MemoryCase {
    const char* name;
    // Page numbers are address bits 16 to 23, so 0x34 stands for 0x340000 to 0x34FFFF. Accesses to
    // these pages go to the bus and are logged; the other pages are reached directly and leave no
    // log entry.
    std::vector<uint32_t> null_pages;
    // Rows that do not use the stack give 0 here and in a7_out, which also checks that they leave
    // A7 alone.
    uint32_t a7_in;
    std::vector<Mem> mem_in;
    uint32_t (*run)();  // returns what was read, 0 for writes
    uint32_t result;
    // In the order they must happen, with the address already cut to 24 bits and, for words, made
    // even. An empty list means that nothing may reach the bus.
    std::vector<BusAccess> accesses;
    uint32_t a7_out;
    std::vector<Mem> mem_out;
};

// A long is two word accesses, and each half looks up its own page. At 0x10FFFE with only page
// 0x11 null, the high word comes straight from memory and the log shows just the read at 0x110000.
// The second address wraps too: 0xFFFFFE + 2 becomes 0. For the stack, push32 from 0x01000002
// lowers A7 to 0x00FFFFFE and then writes at 0xFFFFFE and 0.
const MemoryCase kMemoryCases[] = {
    {"read8 drops bits 24-31", {0x34}, 0, {{0x345678, 0x00A5}}, [] { return mem_read8(0x12345679); }, 0xA5,
     {{'r', 1, 0x345679, 0xA5}}, 0, {}},
    {"write8 keeps bit 0", {0x30}, 0, {}, [] { mem_write8(0xFF300001, 0x1C3); return 0u; }, 0,
     {{'w', 1, 0x300001, 0xC3}}, 0, {{0x300000, 0x00C3}}},
    {"read16 drops bit 0", {0x30}, 0, {{0x300002, 0xBEEF}}, [] { return mem_read16(0xAB300003); }, 0xBEEF,
     {{'r', 2, 0x300002, 0xBEEF}}, 0, {}},
    {"write16 at 0x300001 writes 0x300000", {0x30}, 0, {}, [] { mem_write16(0x00300001, 0x1234ABCD); return 0u; },
     0, {{'w', 2, 0x300000, 0xABCD}}, 0, {{0x300000, 0xABCD}}},
    {"read32 at 0xFFFFFE wraps to 0", {0xFF, 0x00}, 0, {{0xFFFFFE, 0x1234}, {0x000000, 0x5678}},
     [] { return mem_read32(0x00FFFFFE); }, 0x12345678, {{'r', 2, 0xFFFFFE, 0x1234}, {'r', 2, 0x000000, 0x5678}},
     0, {}},
    {"read32 at an odd address", {0x30}, 0, {{0x300000, 0x1111}, {0x300002, 0x2222}},
     [] { return mem_read32(0x01300001); }, 0x11112222, {{'r', 2, 0x300000, 0x1111}, {'r', 2, 0x300002, 0x2222}},
     0, {}},
    {"read32 across a page edge, low half null", {0x11}, 0, {{0x10FFFE, 0xAAAA}, {0x110000, 0xBBBB}},
     [] { return mem_read32(0x0010FFFE); }, 0xAAAABBBB, {{'r', 2, 0x110000, 0xBBBB}}, 0, {}},
    {"read32 across a page edge, high half null", {0x10}, 0, {{0x10FFFE, 0xAAAA}, {0x110000, 0xBBBB}},
     [] { return mem_read32(0x0010FFFE); }, 0xAAAABBBB, {{'r', 2, 0x10FFFE, 0xAAAA}}, 0, {}},
    {"write32 high word first", {0x30}, 0, {}, [] { mem_write32(0x00300010, 0x11223344); return 0u; }, 0,
     {{'w', 2, 0x300010, 0x1122}, {'w', 2, 0x300012, 0x3344}}, 0, {{0x300010, 0x1122}, {0x300012, 0x3344}}},
    {"write32 at 0xFFFFFF wraps to 0", {0xFF, 0x00}, 0, {},
     [] { mem_write32(0x00FFFFFF, 0xCAFEBABE); return 0u; }, 0,
     {{'w', 2, 0xFFFFFE, 0xCAFE}, {'w', 2, 0x000000, 0xBABE}}, 0, {{0xFFFFFE, 0xCAFE}, {0x000000, 0xBABE}}},
    {"write32 across a page edge, high half null", {0x10}, 0, {},
     [] { mem_write32(0x0010FFFE, 0x55667788); return 0u; }, 0, {{'w', 2, 0x10FFFE, 0x5566}}, 0,
     {{0x10FFFE, 0x5566}, {0x110000, 0x7788}}},
    {"mapped pages are big-endian host memory", {}, 0, {{0x200000, 0x1234}, {0x200002, 0x5678}},
     [] { return mem_read32(0x00200000) ^ mem_read16(0x00200002) ^ mem_read8(0x00200001); },
     0x12345678 ^ 0x5678 ^ 0x34, {}, 0, {}},
    {"mapped writes", {}, 0, {},
     [] {
         // The odd word address 0x200005 falls back to 0x200004, so 0x0102 replaces nothing of the
         // long before it. The byte write drops address bits 24 to 31 and keeps the low byte of
         // 0x0303, which lands in the high half of the word at 0x200006: 0x0300.
         mem_write32(0x00200000, 0x89ABCDEF);
         mem_write16(0x00200005, 0x0102);
         mem_write8(0x01200006, 0x0303);
         return 0u;
     },
     0, {}, 0, {{0x200000, 0x89AB}, {0x200002, 0xCDEF}, {0x200004, 0x0102}, {0x200006, 0x0300}}},
    {"push32 lowers A7, then high word first", {0x10}, 0x0010F000, {},
     [] { push32(0x11223344); return 0u; }, 0, {{'w', 2, 0x10EFFC, 0x1122}, {'w', 2, 0x10EFFE, 0x3344}},
     0x0010EFFC, {{0x10EFFC, 0x1122}, {0x10EFFE, 0x3344}}},
    {"push32 masks the stack address", {0xFF, 0x00}, 0x01000002, {}, [] { push32(0xAABBCCDD); return 0u; }, 0,
     {{'w', 2, 0xFFFFFE, 0xAABB}, {'w', 2, 0x000000, 0xCCDD}}, 0x00FFFFFE, {}},
    {"pop32 reads, then raises A7", {0x10, 0x11}, 0x0010FFFC, {{0x10FFFC, 0xDEAD}, {0x10FFFE, 0xBEEF}},
     [] { return pop32(); }, 0xDEADBEEF, {{'r', 2, 0x10FFFC, 0xDEAD}, {'r', 2, 0x10FFFE, 0xBEEF}}, 0x00110000, {}},
};

TEST(NativeHelpers, MemoryAccesses) {
    for (const MemoryCase& m : kMemoryCases) {
        // The rows reach from address 0 to the last word of the 24-bit space, so the whole memory
        // is cleared; otherwise a word from an earlier row could satisfy mem_out.
        memset(test_memory, 0, sizeof test_memory);
        // Mapping everything first brings back the pages the previous row made null; only then are
        // this row's pages taken out.
        map_test_memory();
        for (uint32_t page : m.null_pages) unmap_test_page(page);
        // Words for null pages are stored as well, since the recording bus answers reads from this
        // same memory.
        for (const Mem& w : m.mem_in) write_test_word(w.address, w.word);
        // Cleared after the setup and just before the call, so the log holds the helper's own
        // accesses.
        bus_log.clear();
        cpu.addr_regs[7] = m.a7_in;
        EXPECT_EQ(m.run(), m.result) << m.name;
        EXPECT_EQ(bus_log.size(), m.accesses.size()) << m.name;
        // A wrong count above does not stop the test, so the loop is bounded by both sizes and
        // still shows which accesses differ.
        for (size_t i = 0; i < bus_log.size() && i < m.accesses.size(); i++) {
            const BusAccess& got = bus_log[i];
            const BusAccess& want = m.accesses[i];
            EXPECT_TRUE(got == want) << m.name << " access " << i << std::hex << ": got " << got.kind << got.size
                                     << " " << got.address << " " << got.value << ", want " << want.kind
                                     << want.size << " " << want.address << " " << want.value;
        }
        EXPECT_EQ(cpu.addr_regs[7], m.a7_out) << m.name;
        for (const Mem& w : m.mem_out)
            EXPECT_EQ(read_test_word(w.address), w.word) << m.name << std::hex << " at " << w.address;
    }
}

// The helpers leave the counters and the registers they do not name alone.
TEST(NativeHelpers, TouchNoCounters) {
    // Undoes any null pages an earlier test left behind.
    map_test_memory();
    // Neither counter starts at 0, so a helper that resets one is caught as well as one that adds
    // to it.
    cycles = 1234;
    instructions = 56;
    // Fills every byte, so each data register reads 0x5A5A5A5A and a change to any part of one
    // shows.
    memset(cpu.data_regs, 0x5A, sizeof cpu.data_regs);
    cpu.addr_regs[7] = 0x8000;
    set_ccr(X);
    alu_add32(1, 2);
    alu_roxl32(1, 3);
    uint32_t d = 100;
    alu_divs16(3, &d);
    // The zero divisor takes the path that returns false, which must leave the counters alone too.
    // The quotient goes to the local d, never to a data register.
    alu_divs16(0, &d);
    // push32 lowers A7 by 4 and the pop32 on the next line raises it again, which is why A7 must
    // end at 0x8000. The value that travels between them does not matter.
    push32(mem_read32(0x1000));
    mem_write8(0x2000, pop32());
    EXPECT_EQ(cycles, 1234);
    EXPECT_EQ(instructions, 56);
    for (uint32_t r : cpu.data_regs) EXPECT_EQ(r, 0x5A5A5A5Au);
    EXPECT_EQ(cpu.addr_regs[7], 0x8000u);
}

}  // namespace
