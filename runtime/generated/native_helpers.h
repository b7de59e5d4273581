// The shared helpers of recompiled routines: the 68000's arithmetic and
// flag rules (alu_*, flags_logic*), memory access through the page tables
// with the bus entry points behind a null page (mem_*), and the long stack
// push and pop. A routine calls them or has the same computation inline;
// both forms give the same registers, flags and bus accesses as the
// interpreter's handlers. None keeps state of its own and none touches
// cycles or instructions.
// Arguments and results are 32-bit; an operand narrower than that sits in
// the low bits and the helper ignores the rest. Arguments come source
// first, then destination (value, then count for shifts); the result is
// d op s. Flag bytes are always stored as 0 or 1.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"
#include "core/memory_map.h"

// ---- add, subtract, compare

inline uint32_t alu_add8(uint32_t s, uint32_t d) {
    s &= 0xFF;
    d &= 0xFF;
    uint32_t sum = d + s, r = sum & 0xFF;
    cpu.flag_x = cpu.flag_c = (uint8_t)(sum >> 8);
    cpu.flag_n = (uint8_t)(r >> 7);
    cpu.flag_z = r == 0;
    cpu.flag_v = (uint8_t)(((s ^ r) & (d ^ r)) >> 7);
    return r;
}
inline uint32_t alu_add16(uint32_t s, uint32_t d) {
    s &= 0xFFFF;
    d &= 0xFFFF;
    uint32_t sum = d + s, r = sum & 0xFFFF;
    cpu.flag_x = cpu.flag_c = (uint8_t)(sum >> 16);
    cpu.flag_n = (uint8_t)(r >> 15);
    cpu.flag_z = r == 0;
    cpu.flag_v = (uint8_t)(((s ^ r) & (d ^ r)) >> 15);
    return r;
}
inline uint32_t alu_add32(uint32_t s, uint32_t d) {
    uint32_t r = d + s;
    cpu.flag_x = cpu.flag_c = r < d;
    cpu.flag_n = (uint8_t)(r >> 31);
    cpu.flag_z = r == 0;
    cpu.flag_v = (uint8_t)(((s ^ r) & (d ^ r)) >> 31);
    return r;
}

inline uint32_t alu_sub8(uint32_t s, uint32_t d) {
    s &= 0xFF;
    d &= 0xFF;
    uint32_t r = (d - s) & 0xFF;
    cpu.flag_x = cpu.flag_c = s > d;
    cpu.flag_n = (uint8_t)(r >> 7);
    cpu.flag_z = s == d;
    cpu.flag_v = (uint8_t)((((s ^ d) & (r ^ d)) >> 7) & 1);
    return r;
}
inline uint32_t alu_sub16(uint32_t s, uint32_t d) {
    s &= 0xFFFF;
    d &= 0xFFFF;
    uint32_t r = (d - s) & 0xFFFF;
    cpu.flag_x = cpu.flag_c = s > d;
    cpu.flag_n = (uint8_t)(r >> 15);
    cpu.flag_z = s == d;
    cpu.flag_v = (uint8_t)((((s ^ d) & (r ^ d)) >> 15) & 1);
    return r;
}
inline uint32_t alu_sub32(uint32_t s, uint32_t d) {
    uint32_t r = d - s;
    cpu.flag_x = cpu.flag_c = s > d;
    cpu.flag_n = (uint8_t)(r >> 31);
    cpu.flag_z = s == d;
    cpu.flag_v = (uint8_t)(((s ^ d) & (r ^ d)) >> 31);
    return r;
}

// The flags of d - s without X; nothing is written back.
inline void alu_cmp8(uint32_t s, uint32_t d) {
    s &= 0xFF;
    d &= 0xFF;
    uint32_t r = (d - s) & 0xFF;
    cpu.flag_c = s > d;
    cpu.flag_n = (uint8_t)(r >> 7);
    cpu.flag_z = s == d;
    cpu.flag_v = (uint8_t)((((s ^ d) & (r ^ d)) >> 7) & 1);
}
inline void alu_cmp16(uint32_t s, uint32_t d) {
    s &= 0xFFFF;
    d &= 0xFFFF;
    uint32_t r = (d - s) & 0xFFFF;
    cpu.flag_c = s > d;
    cpu.flag_n = (uint8_t)(r >> 15);
    cpu.flag_z = s == d;
    cpu.flag_v = (uint8_t)((((s ^ d) & (r ^ d)) >> 15) & 1);
}
inline void alu_cmp32(uint32_t s, uint32_t d) {
    uint32_t r = d - s;
    cpu.flag_c = s > d;
    cpu.flag_n = (uint8_t)(r >> 31);
    cpu.flag_z = s == d;
    cpu.flag_v = (uint8_t)(((s ^ d) & (r ^ d)) >> 31);
}

// ---- extended and decimal: Z is only ever cleared, so a chain of them
// tests the whole multi-word value

inline uint32_t alu_addx16(uint32_t s, uint32_t d) {
    s &= 0xFFFF;
    d &= 0xFFFF;
    uint32_t sum = d + s + cpu.flag_x, r = sum & 0xFFFF;
    cpu.flag_x = cpu.flag_c = (uint8_t)(sum >> 16);
    cpu.flag_n = (uint8_t)(r >> 15);
    cpu.flag_z &= r == 0;
    cpu.flag_v = (uint8_t)(((s ^ r) & (d ^ r)) >> 15);
    return r;
}
inline uint32_t alu_addx32(uint32_t s, uint32_t d) {
    uint64_t sum = (uint64_t)d + s + cpu.flag_x;
    uint32_t r = (uint32_t)sum;
    cpu.flag_x = cpu.flag_c = (uint8_t)(sum >> 32);
    cpu.flag_n = (uint8_t)(r >> 31);
    cpu.flag_z &= r == 0;
    cpu.flag_v = (uint8_t)(((s ^ r) & (d ^ r)) >> 31);
    return r;
}

inline uint32_t alu_subx8(uint32_t s, uint32_t d) {
    s &= 0xFF;
    d &= 0xFF;
    uint32_t sx = s + cpu.flag_x, r = (d - sx) & 0xFF;
    cpu.flag_x = cpu.flag_c = sx > d;
    cpu.flag_n = (uint8_t)(r >> 7);
    cpu.flag_z &= r == 0;
    cpu.flag_v = (uint8_t)((((s ^ d) & (r ^ d)) >> 7) & 1);
    return r;
}
inline uint32_t alu_subx16(uint32_t s, uint32_t d) {
    s &= 0xFFFF;
    d &= 0xFFFF;
    uint32_t sx = s + cpu.flag_x, r = (d - sx) & 0xFFFF;
    cpu.flag_x = cpu.flag_c = sx > d;
    cpu.flag_n = (uint8_t)(r >> 15);
    cpu.flag_z &= r == 0;
    cpu.flag_v = (uint8_t)((((s ^ d) & (r ^ d)) >> 15) & 1);
    return r;
}

// N and V are undefined on the chip; here N is bit 7 of the result and V
// bit 7 of (result AND NOT the low-digit sum), as in the interpreter.
inline uint32_t alu_abcd(uint32_t s, uint32_t d) {
    s &= 0xFF;
    d &= 0xFF;
    uint32_t lo = (s & 0xF) + (d & 0xF) + cpu.flag_x;
    uint32_t sum = s + d + cpu.flag_x + (lo > 9 ? 6 : 0);
    uint32_t carry = sum > 0x99;
    uint32_t r = (sum - (carry ? 0xA0 : 0)) & 0xFF;
    cpu.flag_x = cpu.flag_c = (uint8_t)carry;
    cpu.flag_n = (uint8_t)(r >> 7);
    cpu.flag_z &= r == 0;
    cpu.flag_v = (uint8_t)(((r & ~lo) >> 7) & 1);
    return r;
}
// A negative low-digit difference wraps above 9 as an unsigned number and
// is adjusted like any digit over 9; a negative total sets the borrow.
inline uint32_t alu_sbcd(uint32_t s, uint32_t d) {
    s &= 0xFF;
    d &= 0xFF;
    uint32_t lo = (d & 0xF) - (s & 0xF) - cpu.flag_x;
    uint32_t t = (d & 0xF0) - (s & 0xF0) + (lo > 9 ? lo - 6 : lo);
    uint32_t borrow = t > 0x99;
    uint32_t r = (t + (borrow ? 0xA0 : 0)) & 0xFF;
    cpu.flag_x = cpu.flag_c = (uint8_t)borrow;
    cpu.flag_n = (uint8_t)(r >> 7);
    cpu.flag_z &= r == 0;
    cpu.flag_v = (uint8_t)(((r & ~lo) >> 7) & 1);
    return r;
}

// ---- one operand

inline uint32_t alu_neg32(uint32_t v) {
    uint32_t r = 0u - v;
    cpu.flag_x = cpu.flag_c = v != 0;
    cpu.flag_n = (uint8_t)(r >> 31);
    cpu.flag_z = r == 0;
    cpu.flag_v = (uint8_t)((v & r) >> 31);
    return r;
}

// N and Z of v, V and C cleared, X kept: MOVE, TST, the logic operations.
inline uint32_t flags_logic8(uint32_t v) {
    cpu.flag_n = (uint8_t)((v >> 7) & 1);
    cpu.flag_z = (v & 0xFF) == 0;
    cpu.flag_v = cpu.flag_c = 0;
    return v;
}
inline uint32_t flags_logic16(uint32_t v) {
    cpu.flag_n = (uint8_t)((v >> 15) & 1);
    cpu.flag_z = (v & 0xFFFF) == 0;
    cpu.flag_v = cpu.flag_c = 0;
    return v;
}
inline uint32_t flags_logic32(uint32_t v) {
    cpu.flag_n = (uint8_t)(v >> 31);
    cpu.flag_z = v == 0;
    cpu.flag_v = cpu.flag_c = 0;
    return v;
}

// ---- shifts and rotates (value, count)
// The count is taken AND 63, as from a register. A count of 0 returns the
// value, clears C (copies X into C for the rotates through X) and keeps X.
// The left shifts and the right logical shifts run on 64 bits, so a count
// up to 63 needs no range test: the bit shifted out last lands on bit w
// (left) or, after a pre-shift by 1, on bit 0 (right), and is 0 once the
// count passes the width.

// V: the sign changed at some step, that is the top n + 1 bits of v are
// not all equal; from n = w on, any set bit has been through the sign.
inline uint32_t alu_asl16(uint32_t v, uint32_t n) {
    v &= 0xFFFF;
    n &= 63;
    uint64_t t = (uint64_t)v << n;
    uint32_t r = (uint32_t)t & 0xFFFF;
    uint8_t c = (uint8_t)((t >> 16) & 1);
    uint32_t top = n < 16 ? (0xFFFFu << (15 - n)) & 0xFFFF : 0xFFFF;
    uint32_t bits = v & top;
    cpu.flag_c = c;
    cpu.flag_x = n ? c : cpu.flag_x;
    cpu.flag_v = n == 0 ? 0 : n < 16 ? bits != 0 && bits != top : v != 0;
    cpu.flag_n = (uint8_t)(r >> 15);
    cpu.flag_z = r == 0;
    return r;
}
inline uint32_t alu_asl32(uint32_t v, uint32_t n) {
    n &= 63;
    uint64_t t = (uint64_t)v << n;
    uint32_t r = (uint32_t)t;
    uint8_t c = (uint8_t)((t >> 32) & 1);
    uint32_t top = n < 32 ? 0xFFFFFFFFu << (31 - n) : 0xFFFFFFFFu;
    uint32_t bits = v & top;
    cpu.flag_c = c;
    cpu.flag_x = n ? c : cpu.flag_x;
    cpu.flag_v = n == 0 ? 0 : n < 32 ? bits != 0 && bits != top : v != 0;
    cpu.flag_n = (uint8_t)(r >> 31);
    cpu.flag_z = r == 0;
    return r;
}

// The sign-extended value shifted by at most 63 keeps copies of the sign,
// so a count at or beyond the width gives the sign fill and the sign as C.
inline uint32_t alu_asr8(uint32_t v, uint32_t n) {
    n &= 63;
    int64_t sv = (int8_t)(uint8_t)v;
    uint32_t r = (uint32_t)(sv >> n) & 0xFF;
    uint8_t c = n ? (uint8_t)((sv >> (n - 1)) & 1) : 0;
    cpu.flag_c = c;
    cpu.flag_x = n ? c : cpu.flag_x;
    cpu.flag_v = 0;
    cpu.flag_n = (uint8_t)(r >> 7);
    cpu.flag_z = r == 0;
    return r;
}
inline uint32_t alu_asr16(uint32_t v, uint32_t n) {
    n &= 63;
    int64_t sv = (int16_t)(uint16_t)v;
    uint32_t r = (uint32_t)(sv >> n) & 0xFFFF;
    uint8_t c = n ? (uint8_t)((sv >> (n - 1)) & 1) : 0;
    cpu.flag_c = c;
    cpu.flag_x = n ? c : cpu.flag_x;
    cpu.flag_v = 0;
    cpu.flag_n = (uint8_t)(r >> 15);
    cpu.flag_z = r == 0;
    return r;
}
inline uint32_t alu_asr32(uint32_t v, uint32_t n) {
    n &= 63;
    int64_t sv = (int32_t)v;
    uint32_t r = (uint32_t)(sv >> n);
    uint8_t c = n ? (uint8_t)((sv >> (n - 1)) & 1) : 0;
    cpu.flag_c = c;
    cpu.flag_x = n ? c : cpu.flag_x;
    cpu.flag_v = 0;
    cpu.flag_n = (uint8_t)(r >> 31);
    cpu.flag_z = r == 0;
    return r;
}

inline uint32_t alu_lsl8(uint32_t v, uint32_t n) {
    n &= 63;
    uint64_t t = (uint64_t)(v & 0xFF) << n;
    uint32_t r = (uint32_t)t & 0xFF;
    uint8_t c = (uint8_t)((t >> 8) & 1);
    cpu.flag_c = c;
    cpu.flag_x = n ? c : cpu.flag_x;
    cpu.flag_v = 0;
    cpu.flag_n = (uint8_t)(r >> 7);
    cpu.flag_z = r == 0;
    return r;
}
inline uint32_t alu_lsl16(uint32_t v, uint32_t n) {
    n &= 63;
    uint64_t t = (uint64_t)(v & 0xFFFF) << n;
    uint32_t r = (uint32_t)t & 0xFFFF;
    uint8_t c = (uint8_t)((t >> 16) & 1);
    cpu.flag_c = c;
    cpu.flag_x = n ? c : cpu.flag_x;
    cpu.flag_v = 0;
    cpu.flag_n = (uint8_t)(r >> 15);
    cpu.flag_z = r == 0;
    return r;
}
inline uint32_t alu_lsl32(uint32_t v, uint32_t n) {
    n &= 63;
    uint64_t t = (uint64_t)v << n;
    uint32_t r = (uint32_t)t;
    uint8_t c = (uint8_t)((t >> 32) & 1);
    cpu.flag_c = c;
    cpu.flag_x = n ? c : cpu.flag_x;
    cpu.flag_v = 0;
    cpu.flag_n = (uint8_t)(r >> 31);
    cpu.flag_z = r == 0;
    return r;
}

inline uint32_t alu_lsr16(uint32_t v, uint32_t n) {
    n &= 63;
    uint64_t t = (uint64_t)(v & 0xFFFF) << 1 >> n;
    uint32_t r = (uint32_t)(t >> 1);
    uint8_t c = (uint8_t)(t & 1);
    cpu.flag_c = c;
    cpu.flag_x = n ? c : cpu.flag_x;
    cpu.flag_v = 0;
    cpu.flag_n = (uint8_t)(r >> 15);
    cpu.flag_z = r == 0;
    return r;
}
inline uint32_t alu_lsr32(uint32_t v, uint32_t n) {
    n &= 63;
    uint64_t t = (uint64_t)v << 1 >> n;
    uint32_t r = (uint32_t)(t >> 1);
    uint8_t c = (uint8_t)(t & 1);
    cpu.flag_c = c;
    cpu.flag_x = n ? c : cpu.flag_x;
    cpu.flag_v = 0;
    cpu.flag_n = (uint8_t)(r >> 31);
    cpu.flag_z = r == 0;
    return r;
}

// Rotates by the count modulo 16; X is never changed. C is the bit that
// came round last, or 0 for a count of 0 (a multiple of 16 still sets it).
inline uint32_t alu_rol16(uint32_t v, uint32_t n) {
    v &= 0xFFFF;
    n &= 63;
    uint32_t k = n & 15;
    uint32_t r = ((v << k) | (v >> (16 - k))) & 0xFFFF;
    cpu.flag_c = n ? (uint8_t)(r & 1) : 0;
    cpu.flag_v = 0;
    cpu.flag_n = (uint8_t)(r >> 15);
    cpu.flag_z = r == 0;
    return r;
}
inline uint32_t alu_ror16(uint32_t v, uint32_t n) {
    v &= 0xFFFF;
    n &= 63;
    uint32_t k = n & 15;
    uint32_t r = ((v >> k) | (v << (16 - k))) & 0xFFFF;
    cpu.flag_c = n ? (uint8_t)(r >> 15) : 0;
    cpu.flag_v = 0;
    cpu.flag_n = (uint8_t)(r >> 15);
    cpu.flag_z = r == 0;
    return r;
}

// Through X: X sits above the operand and the (w + 1)-bit value turns by
// the count modulo w + 1. A turn by 0 leaves X:v as it is (the far shift
// pushes every bit out of the mask), so X is kept and copied into C.
inline uint32_t alu_roxl32(uint32_t v, uint32_t n) {
    uint32_t k = (n & 63) % 33;
    uint64_t t = (uint64_t)cpu.flag_x << 32 | v;
    uint64_t turned = ((t << k) | (t >> (33 - k))) & 0x1FFFFFFFFull;
    uint32_t r = (uint32_t)turned;
    cpu.flag_x = cpu.flag_c = (uint8_t)(turned >> 32);
    cpu.flag_v = 0;
    cpu.flag_n = (uint8_t)(r >> 31);
    cpu.flag_z = r == 0;
    return r;
}
inline uint32_t alu_roxr8(uint32_t v, uint32_t n) {
    uint32_t k = (n & 63) % 9;
    uint32_t t = (uint32_t)cpu.flag_x << 8 | (v & 0xFF);
    uint32_t turned = ((t >> k) | (t << (9 - k))) & 0x1FF;
    uint32_t r = turned & 0xFF;
    cpu.flag_x = cpu.flag_c = (uint8_t)(turned >> 8);
    cpu.flag_v = 0;
    cpu.flag_n = (uint8_t)(r >> 7);
    cpu.flag_z = r == 0;
    return r;
}
inline uint32_t alu_roxr16(uint32_t v, uint32_t n) {
    uint32_t k = (n & 63) % 17;
    uint32_t t = (uint32_t)cpu.flag_x << 16 | (v & 0xFFFF);
    uint32_t turned = ((t >> k) | (t << (17 - k))) & 0x1FFFF;
    uint32_t r = turned & 0xFFFF;
    cpu.flag_x = cpu.flag_c = (uint8_t)(turned >> 16);
    cpu.flag_v = 0;
    cpu.flag_n = (uint8_t)(r >> 15);
    cpu.flag_z = r == 0;
    return r;
}

// ---- divide

// DIVS.W: divisor in the low 16 bits (signed), *dest the data register.
// Returns false for a zero divisor and changes nothing; the caller raises
// vector 5. The pair 0x80000000 / -1, whose quotient the host division
// cannot form, is tested before dividing and gives 0. On overflow only V
// is set. X never changes.
inline bool alu_divs16(uint32_t divisor, uint32_t* dest) {
    int32_t s = (int16_t)(uint16_t)divisor;
    if (s == 0) return false;
    uint32_t d = *dest;
    if (d == 0x80000000u && s == -1) {
        *dest = 0;
        cpu.flag_n = 0;
        cpu.flag_z = 1;
        cpu.flag_v = cpu.flag_c = 0;
        return true;
    }
    int32_t q = (int32_t)d / s, m = (int32_t)d % s;
    if (q < -32768 || q > 32767) {
        cpu.flag_v = 1;
        return true;
    }
    *dest = (uint32_t)m << 16 | ((uint32_t)q & 0xFFFF);
    cpu.flag_n = (uint8_t)(((uint32_t)q >> 15) & 1);
    cpu.flag_z = q == 0;
    cpu.flag_v = cpu.flag_c = 0;
    return true;
}

// ---- memory and stack
// A byte address loses bits 24-31, a word address bit 0 as well. A long is
// two word accesses, high word first, each with its own page lookup, so
// either half may go to the bus while the other reaches host memory.

inline uint32_t mem_read8(uint32_t address) { return read_guest_byte(address); }
inline uint32_t mem_read16(uint32_t address) { return read_guest_word(address); }
inline uint32_t mem_read32(uint32_t address) {
    uint32_t high = read_guest_word(address);
    return high << 16 | read_guest_word(address + 2);
}
inline void mem_write8(uint32_t address, uint32_t value) { write_guest_byte(address, (uint8_t)value); }
inline void mem_write16(uint32_t address, uint32_t value) { write_guest_word(address, (uint16_t)value); }
inline void mem_write32(uint32_t address, uint32_t value) {
    write_guest_word(address, (uint16_t)(value >> 16));
    write_guest_word(address + 2, (uint16_t)value);
}

// A7 is lowered before the write and raised after the read.
inline void push32(uint32_t value) {
    cpu.addr_regs[7] -= 4;
    mem_write32(cpu.addr_regs[7], value);
}
inline uint32_t pop32() {
    uint32_t v = mem_read32(cpu.addr_regs[7]);
    cpu.addr_regs[7] += 4;
    return v;
}
