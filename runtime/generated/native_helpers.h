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
// Each rule is written once, in native_rules, over the operand width and a
// store mask (the flags it writes; a routine leaves out the flags that no
// later instruction reads); a named helper is its rule at one size with
// every flag stored.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"
#include "core/memory_map.h"

// ---- the rules, once each, at the width W of the operation
// Every named helper below is one of these at its width; the inline forms
// in routines follow the same rule for the sizes that have no helper. The
// rules are always inlined, so a named helper holds its whole rule: where
// the compiler keeps a helper out of line, the program has one copy of
// that helper, as it would had the helper been written out.

namespace native_rules {

// Store masks: the flags a rule writes (the recompiler's flag bits).
constexpr unsigned kStoreC = 1, kStoreV = 2, kStoreZ = 4, kStoreN = 8, kStoreX = 16, kStoreAll = 31;

// The host types of a guest width: its unsigned and signed operand and a
// type wide enough for the carry out of the top bit or for X above it.
template <int W> struct Width;
template <> struct Width<8> {
    typedef uint8_t Unsigned;
    typedef int8_t Signed;
    typedef uint32_t Wide;
    static constexpr uint32_t mask = 0xFF;
};
template <> struct Width<16> {
    typedef uint16_t Unsigned;
    typedef int16_t Signed;
    typedef uint32_t Wide;
    static constexpr uint32_t mask = 0xFFFF;
};
template <> struct Width<32> {
    typedef uint32_t Unsigned;
    typedef int32_t Signed;
    typedef uint64_t Wide;
    static constexpr uint32_t mask = 0xFFFFFFFF;
};

template <int W>
inline __attribute__((always_inline)) uint8_t top(uint32_t v) {
    return (uint8_t)((v >> (W - 1)) & 1);
}

// N and Z of a result. Extend: Z is only ever cleared, so a chain of
// ADDX or SUBX tests the whole multi-word value.
template <int W, bool Extend, unsigned Live = kStoreAll>
inline __attribute__((always_inline)) void set_nz(uint32_t r) {
    if constexpr ((Live & kStoreN) != 0) cpu.flag_n = top<W>(r);
    if constexpr ((Live & kStoreZ) == 0)
        return;
    else if constexpr (Extend)
        cpu.flag_z &= r == 0;
    else
        cpu.flag_z = (r & Width<W>::mask) == 0;
}

// Stores a flag when the mask holds it.
template <unsigned Live, unsigned Flag>
inline __attribute__((always_inline)) void store(uint8_t& flag, uint8_t value) {
    if constexpr ((Live & Flag) != 0) flag = value;
}

// r = d + s (+ X when Extend); C = X = the carry out of the top bit.
template <int W, bool Extend, unsigned Live = kStoreAll>
inline __attribute__((always_inline)) uint32_t add(uint32_t s, uint32_t d) {
    typedef typename Width<W>::Wide Wide;
    s &= Width<W>::mask;
    d &= Width<W>::mask;
    Wide sum = (Wide)d + s + (Extend ? cpu.flag_x : 0);
    uint32_t r = (uint32_t)sum & Width<W>::mask;
    // The carry is bit W of the wide sum; a long without X has it as r < d,
    // which the host reads off its own carry flag.
    const uint8_t carry = W == 32 && !Extend ? (uint8_t)(r < d) : (uint8_t)(sum >> W);
    store<Live, kStoreX>(cpu.flag_x, carry);
    store<Live, kStoreC>(cpu.flag_c, carry);
    set_nz<W, Extend, Live>(r);
    store<Live, kStoreV>(cpu.flag_v, top<W>((s ^ r) & (d ^ r)));
    return r;
}

// r = d - s (- X when Extend); C = the borrow, s (+ X) > d, summed in the
// wide type so that it cannot overflow. WritesX: false for CMP, which
// leaves X.
template <int W, bool Extend, bool WritesX, unsigned Live = kStoreAll>
inline __attribute__((always_inline)) uint32_t sub(uint32_t s, uint32_t d) {
    typedef typename Width<W>::Wide Wide;
    s &= Width<W>::mask;
    d &= Width<W>::mask;
    Wide sx = (Wide)s + (Extend ? cpu.flag_x : 0);
    uint32_t r = (uint32_t)(d - sx) & Width<W>::mask;
    uint8_t borrow = sx > d;
    store<Live, kStoreC>(cpu.flag_c, borrow);
    if constexpr (WritesX) store<Live, kStoreX>(cpu.flag_x, borrow);
    set_nz<W, Extend, Live>(r);
    store<Live, kStoreV>(cpu.flag_v, top<W>((s ^ d) & (r ^ d)));
    return r;
}

// NEG and NEGX: 0 - v (- X).
template <int W, bool Extend, unsigned Live = kStoreAll>
inline __attribute__((always_inline)) uint32_t neg(uint32_t v) {
    return sub<W, Extend, true, Live>(v, 0);
}

// N and Z of v, V and C cleared, X kept: MOVE, TST, the logic operations.
template <int W, unsigned Live = kStoreAll>
inline __attribute__((always_inline)) uint32_t logic(uint32_t v) {
    set_nz<W, false, Live>(v);
    store<Live, kStoreV>(cpu.flag_v, 0);
    store<Live, kStoreC>(cpu.flag_c, 0);
    return v;
}

// Shifts (value, count). The count is taken AND 63, as from a register. A
// count of 0 returns the value, clears C and keeps X. The left shifts and
// the right logical shifts run on 64 bits, so a count up to 63 needs no
// range test: the bit shifted out last lands on bit W (left) or, after a
// pre-shift by 1, on bit 0 (right), and is 0 once the count passes W.

// A shift's result r with its flags: c the bit shifted out last, v the
// overflow, n the count.
template <int W, unsigned Live>
inline __attribute__((always_inline)) uint32_t shifted(uint32_t r, uint8_t c, uint8_t v, uint32_t n) {
    store<Live, kStoreC>(cpu.flag_c, c);
    store<Live, kStoreX>(cpu.flag_x, n ? c : cpu.flag_x);
    store<Live, kStoreV>(cpu.flag_v, v);
    set_nz<W, false, Live>(r);
    return r;
}

// LSL, and ASL when Arith: V is set when the sign changed at some step,
// that is the top n + 1 bits of v are not all equal; from n = W on, any
// set bit has been through the sign.
template <int W, bool Arith, unsigned Live = kStoreAll>
inline __attribute__((always_inline)) uint32_t shift_left(uint32_t v, uint32_t n) {
    const uint32_t mask = Width<W>::mask;
    v &= mask;
    n &= 63;
    uint64_t t = (uint64_t)v << n;
    uint32_t r = (uint32_t)t & mask;
    uint8_t c = (uint8_t)((t >> W) & 1);
    if constexpr (!Arith) {
        return shifted<W, Live>(r, c, 0, n);
    } else {
        // Written out rather than through shifted: with C and X stored
        // first the compiler keeps the overflow test to two branches.
        store<Live, kStoreC>(cpu.flag_c, c);
        store<Live, kStoreX>(cpu.flag_x, n ? c : cpu.flag_x);
        if constexpr ((Live & kStoreV) != 0) {
            uint32_t sign_run = n < W ? (mask << (W - 1 - n)) & mask : mask;
            uint32_t bits = v & sign_run;
            cpu.flag_v = n == 0 ? 0 : n < W ? bits != 0 && bits != sign_run : v != 0;
        }
        set_nz<W, false, Live>(r);
        return r;
    }
}

// ASR: the sign-extended value shifted by at most 63 keeps copies of the
// sign, so a count at or beyond W gives the sign fill and the sign as C.
template <int W, unsigned Live = kStoreAll>
inline __attribute__((always_inline)) uint32_t shift_right_arith(uint32_t v, uint32_t n) {
    n &= 63;
    int64_t sv = (typename Width<W>::Signed)(typename Width<W>::Unsigned)v;
    uint8_t c = n ? (uint8_t)((sv >> (n - 1)) & 1) : 0;
    return shifted<W, Live>((uint32_t)(sv >> n) & Width<W>::mask, c, 0, n);
}

// LSR.
template <int W, unsigned Live = kStoreAll>
inline __attribute__((always_inline)) uint32_t shift_right_logic(uint32_t v, uint32_t n) {
    n &= 63;
    uint64_t t = (uint64_t)(v & Width<W>::mask) << 1 >> n;
    return shifted<W, Live>((uint32_t)(t >> 1), (uint8_t)(t & 1), 0, n);
}

// ROL and ROR: by the count modulo W; X is never changed. C is the bit
// that came round last, or 0 for a count of 0 (a multiple of W still sets
// it). The turn back by W - k is masked to the width, so a turn by 0 shifts
// by nothing at every width.
template <int W, bool Left, unsigned Live = kStoreAll>
inline __attribute__((always_inline)) uint32_t rotate(uint32_t v, uint32_t n) {
    v &= Width<W>::mask;
    n &= 63;
    uint32_t k = n & (W - 1), back = (W - k) & (W - 1);
    uint32_t r = (Left ? (v << k) | (v >> back) : (v >> k) | (v << back)) & Width<W>::mask;
    store<Live, kStoreC>(cpu.flag_c, n ? (Left ? (uint8_t)(r & 1) : top<W>(r)) : 0);
    store<Live, kStoreV>(cpu.flag_v, 0);
    set_nz<W, false, Live>(r);
    return r;
}

// ROXL and ROXR: X sits above the operand and the (W + 1)-bit value turns
// by the count modulo W + 1. A turn by 0 leaves X:v as it is (the far
// shift pushes every bit out of the mask), so X is kept and copied into C.
template <int W, bool Left, unsigned Live = kStoreAll>
inline __attribute__((always_inline)) uint32_t rotate_x(uint32_t v, uint32_t n) {
    typedef typename Width<W>::Wide Wide;
    const Wide mask_x = (Wide)Width<W>::mask << 1 | 1;
    uint32_t k = (n & 63) % (W + 1);
    Wide t = (Wide)cpu.flag_x << W | (v & Width<W>::mask);
    Wide turned = (Left ? (t << k) | (t >> (W + 1 - k)) : (t >> k) | (t << (W + 1 - k))) & mask_x;
    uint32_t r = (uint32_t)turned & Width<W>::mask;
    store<Live, kStoreX>(cpu.flag_x, (uint8_t)(turned >> W));
    store<Live, kStoreC>(cpu.flag_c, (uint8_t)(turned >> W));
    store<Live, kStoreV>(cpu.flag_v, 0);
    set_nz<W, false, Live>(r);
    return r;
}

// ABCD and SBCD. N and V are undefined on the chip; here N is bit 7 of the
// result and V bit 7 of (result AND NOT the low-digit sum or difference),
// as in the interpreter. A negative low-digit difference wraps above 9 as
// an unsigned number and is adjusted like any digit over 9; a negative
// total sets the borrow.
template <bool Subtract, unsigned Live = kStoreAll>
inline __attribute__((always_inline)) uint32_t decimal(uint32_t s, uint32_t d) {
    s &= 0xFF;
    d &= 0xFF;
    uint32_t lo, r;
    uint8_t carry;
    if constexpr (!Subtract) {
        lo = (s & 0xF) + (d & 0xF) + cpu.flag_x;
        uint32_t sum = s + d + cpu.flag_x + (lo > 9 ? 6 : 0);
        carry = sum > 0x99;
        r = (sum - (carry ? 0xA0 : 0)) & 0xFF;
    } else {
        lo = (d & 0xF) - (s & 0xF) - cpu.flag_x;
        uint32_t t = (d & 0xF0) - (s & 0xF0) + (lo > 9 ? lo - 6 : lo);
        carry = t > 0x99;
        r = (t + (carry ? 0xA0 : 0)) & 0xFF;
    }
    store<Live, kStoreX>(cpu.flag_x, carry);
    store<Live, kStoreC>(cpu.flag_c, carry);
    set_nz<8, true, Live>(r);
    store<Live, kStoreV>(cpu.flag_v, top<8>(r & ~lo));
    return r;
}

}  // namespace native_rules

// ---- the list of the named helpers
// Every helper this file defines, once: the enum NativeHelper has an id per
// row and native_helper_name gives its name, so the recompiler writes a
// call by naming the id (native_helper_name(NativeHelper::mem_read8)) and a
// helper's callers are found by its name. The check at the end of the file
// holds each row to a function defined here. The recompiler calls an
// arithmetic or flag helper where every flag it stores is live; for any
// other size, or with dead flags, a routine calls the rule of native_rules
// with its store mask.
#define NATIVE_HELPER_LIST(H)                                                                          \
    H(alu_add8)      H(alu_add16)      H(alu_add32)                                                    \
    H(alu_sub8)      H(alu_sub16)      H(alu_sub32)                                                    \
    H(alu_cmp8)      H(alu_cmp16)      H(alu_cmp32)                                                    \
    H(alu_addx16)    H(alu_addx32)                                                                     \
    H(alu_subx8)     H(alu_subx16)                                                                     \
    H(alu_abcd)      H(alu_sbcd)                                                                       \
    H(alu_neg32)                                                                                       \
    H(flags_logic8)  H(flags_logic16)  H(flags_logic32)                                                \
    H(alu_asl16)     H(alu_asl32)                                                                      \
    H(alu_asr8)      H(alu_asr16)      H(alu_asr32)                                                    \
    H(alu_lsl8)      H(alu_lsl16)      H(alu_lsl32)                                                    \
    H(alu_lsr16)     H(alu_lsr32)                                                                      \
    H(alu_rol16)     H(alu_ror16)                                                                      \
    H(alu_roxl32)    H(alu_roxr8)      H(alu_roxr16)                                                   \
    H(alu_divs16)                                                                                      \
    H(mem_read8)     H(mem_read16)     H(mem_read32)                                                   \
    H(mem_write8)    H(mem_write16)    H(mem_write32)                                                  \
    H(push32)        H(pop32)

#define NATIVE_HELPER_ID(name) name,
#define NATIVE_HELPER_NAME(name) #name,
enum class NativeHelper : uint8_t {
    NATIVE_HELPER_LIST(NATIVE_HELPER_ID)
    none,  // past the list: an operation or size that has no helper
};
inline constexpr const char* kNativeHelperNames[(int)NativeHelper::none] = {NATIVE_HELPER_LIST(NATIVE_HELPER_NAME)};
#undef NATIVE_HELPER_NAME
#undef NATIVE_HELPER_ID

// The name a routine calls the helper by; id is one of the list's.
constexpr const char* native_helper_name(NativeHelper id) { return kNativeHelperNames[(int)id]; }

// ---- add, subtract, compare (s, d): the result is d op s

inline uint32_t alu_add8(uint32_t s, uint32_t d) { return native_rules::add<8, false>(s, d); }
inline uint32_t alu_add16(uint32_t s, uint32_t d) { return native_rules::add<16, false>(s, d); }
inline uint32_t alu_add32(uint32_t s, uint32_t d) { return native_rules::add<32, false>(s, d); }

inline uint32_t alu_sub8(uint32_t s, uint32_t d) { return native_rules::sub<8, false, true>(s, d); }
inline uint32_t alu_sub16(uint32_t s, uint32_t d) { return native_rules::sub<16, false, true>(s, d); }
inline uint32_t alu_sub32(uint32_t s, uint32_t d) { return native_rules::sub<32, false, true>(s, d); }

// The flags of d - s without X; nothing is written back.
inline void alu_cmp8(uint32_t s, uint32_t d) { native_rules::sub<8, false, false>(s, d); }
inline void alu_cmp16(uint32_t s, uint32_t d) { native_rules::sub<16, false, false>(s, d); }
inline void alu_cmp32(uint32_t s, uint32_t d) { native_rules::sub<32, false, false>(s, d); }

// ---- extended and decimal: Z is only ever cleared, so a chain of them
// tests the whole multi-word value

inline uint32_t alu_addx16(uint32_t s, uint32_t d) { return native_rules::add<16, true>(s, d); }
inline uint32_t alu_addx32(uint32_t s, uint32_t d) { return native_rules::add<32, true>(s, d); }

inline uint32_t alu_subx8(uint32_t s, uint32_t d) { return native_rules::sub<8, true, true>(s, d); }
inline uint32_t alu_subx16(uint32_t s, uint32_t d) { return native_rules::sub<16, true, true>(s, d); }

inline uint32_t alu_abcd(uint32_t s, uint32_t d) { return native_rules::decimal<false>(s, d); }
inline uint32_t alu_sbcd(uint32_t s, uint32_t d) { return native_rules::decimal<true>(s, d); }

// ---- one operand

// NEG is 0 - v: C = X = (v is not 0), V = top of (v AND r).
inline uint32_t alu_neg32(uint32_t v) { return native_rules::neg<32, false>(v); }

inline uint32_t flags_logic8(uint32_t v) { return native_rules::logic<8>(v); }
inline uint32_t flags_logic16(uint32_t v) { return native_rules::logic<16>(v); }
inline uint32_t flags_logic32(uint32_t v) { return native_rules::logic<32>(v); }

// ---- shifts and rotates (value, count)

inline uint32_t alu_asl16(uint32_t v, uint32_t n) { return native_rules::shift_left<16, true>(v, n); }
inline uint32_t alu_asl32(uint32_t v, uint32_t n) { return native_rules::shift_left<32, true>(v, n); }

inline uint32_t alu_asr8(uint32_t v, uint32_t n) { return native_rules::shift_right_arith<8>(v, n); }
inline uint32_t alu_asr16(uint32_t v, uint32_t n) { return native_rules::shift_right_arith<16>(v, n); }
inline uint32_t alu_asr32(uint32_t v, uint32_t n) { return native_rules::shift_right_arith<32>(v, n); }

inline uint32_t alu_lsl8(uint32_t v, uint32_t n) { return native_rules::shift_left<8, false>(v, n); }
inline uint32_t alu_lsl16(uint32_t v, uint32_t n) { return native_rules::shift_left<16, false>(v, n); }
inline uint32_t alu_lsl32(uint32_t v, uint32_t n) { return native_rules::shift_left<32, false>(v, n); }

inline uint32_t alu_lsr16(uint32_t v, uint32_t n) { return native_rules::shift_right_logic<16>(v, n); }
inline uint32_t alu_lsr32(uint32_t v, uint32_t n) { return native_rules::shift_right_logic<32>(v, n); }

inline uint32_t alu_rol16(uint32_t v, uint32_t n) { return native_rules::rotate<16, true>(v, n); }
inline uint32_t alu_ror16(uint32_t v, uint32_t n) { return native_rules::rotate<16, false>(v, n); }

inline uint32_t alu_roxl32(uint32_t v, uint32_t n) { return native_rules::rotate_x<32, true>(v, n); }
inline uint32_t alu_roxr8(uint32_t v, uint32_t n) { return native_rules::rotate_x<8, false>(v, n); }
inline uint32_t alu_roxr16(uint32_t v, uint32_t n) { return native_rules::rotate_x<16, false>(v, n); }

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
// A long inside one mapped page takes one lookup: the second would find the
// same page, since a host-memory access cannot change the tables. Across a
// page edge or on a null page the two words go their own ways.
inline uint32_t mem_read32(uint32_t address) {
    const uint32_t a = address & 0xFFFFFE;
    const uint8_t* page = read_pages[a >> 16];
    if (page && (a & 0xFFFF) != 0xFFFE) {
        const uint8_t* p = page + (a & 0xFFFF);
        return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
    }
    uint32_t high = read_guest_word(address);
    return high << 16 | read_guest_word(address + 2);
}
inline void mem_write8(uint32_t address, uint32_t value) { write_guest_byte(address, (uint8_t)value); }
inline void mem_write16(uint32_t address, uint32_t value) { write_guest_word(address, (uint16_t)value); }
inline void mem_write32(uint32_t address, uint32_t value) {
    const uint32_t a = address & 0xFFFFFE;
    uint8_t* page = write_pages[a >> 16];
    if (page && (a & 0xFFFF) != 0xFFFE) {
        uint8_t* p = page + (a & 0xFFFF);
        p[0] = (uint8_t)(value >> 24);
        p[1] = (uint8_t)(value >> 16);
        p[2] = (uint8_t)(value >> 8);
        p[3] = (uint8_t)value;
        return;
    }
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

// Every row of the list names a helper defined above.
#define NATIVE_HELPER_DEFINED(name) static_assert(sizeof(&name) != 0, #name " is listed but not defined");
NATIVE_HELPER_LIST(NATIVE_HELPER_DEFINED)
#undef NATIVE_HELPER_DEFINED
#undef NATIVE_HELPER_LIST
