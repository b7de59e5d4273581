// The interpreter's memory interface and effective-address paths. Every
// access goes through the page tables first and the bus entry points for a
// null page; while verify replays a block, fetches read memory without side
// effects and data accesses are answered from the block's access log.
// A null page reaches the bus through interp_bus_*, which first set `cycles`
// to the time of the instruction in progress.
// Word addresses lose bit 0 and bits 24-31; a long is two word accesses,
// high word first, each with its own page lookup. (An)+ and -(An) store
// the register before the access; a byte through A7 steps it by 2.
#pragma once
#include <cstdint>

#include "core/memory_map.h"
#include "core/verify.h"
#include "interp_cpu.h"

// ---- memory interface

static inline __attribute__((always_inline)) uint32_t interp_fetch16(uint32_t address) {
    if (__builtin_expect(replay_active, 0)) return peek_word(address & 0xFFFFFE);
    return read_guest_word<interp_bus_read16>(address);
}
static inline __attribute__((always_inline)) uint32_t interp_fetch32(uint32_t address) {
    uint32_t high = interp_fetch16(address);
    return high << 16 | interp_fetch16((address + 2) & 0xFFFFFE);
}
static inline __attribute__((always_inline)) uint32_t interp_read8(uint32_t address) {
    if (__builtin_expect(replay_active, 0)) return replay_read(address & 0xFFFFFF, 1) & 0xFF;
    return read_guest_byte<interp_bus_read8>(address);
}
static inline __attribute__((always_inline)) uint32_t interp_read16(uint32_t address) {
    if (__builtin_expect(replay_active, 0)) return replay_read(address & 0xFFFFFE, 2) & 0xFFFF;
    return read_guest_word<interp_bus_read16>(address);
}
static inline __attribute__((always_inline)) uint32_t interp_read32(uint32_t address) {
    uint32_t high = interp_read16(address);
    return high << 16 | interp_read16((address + 2) & 0xFFFFFE);
}
static inline __attribute__((always_inline)) void interp_write8(uint32_t address, uint32_t value) {
    if (__builtin_expect(replay_active, 0))
        replay_write(address & 0xFFFFFF, 1, value & 0xFF);
    else
        write_guest_byte<interp_bus_write8>(address, (uint8_t)value);
}
static inline __attribute__((always_inline)) void interp_write16(uint32_t address, uint32_t value) {
    if (__builtin_expect(replay_active, 0))
        replay_write(address & 0xFFFFFE, 2, value & 0xFFFF);
    else
        write_guest_word<interp_bus_write16>(address, (uint16_t)value);
}
static inline __attribute__((always_inline)) void interp_write32(uint32_t address, uint32_t value) {
    interp_write16(address, value >> 16);
    interp_write16((address + 2) & 0xFFFFFE, value & 0xFFFF);
}

// ---- operand sizes: 1 byte, 2 word, 4 long

template <int S>
static inline uint32_t interp_size_mask() {
    return S == 1 ? 0xFFu : S == 2 ? 0xFFFFu : 0xFFFFFFFFu;
}
template <int S>
static inline uint32_t interp_sign_bit() {
    return S == 1 ? 0x80u : S == 2 ? 0x8000u : 0x80000000u;
}
template <int S>
static inline uint32_t interp_read(uint32_t address) {
    return S == 1 ? interp_read8(address) : S == 2 ? interp_read16(address) : interp_read32(address);
}
template <int S>
static inline void interp_write(uint32_t address, uint32_t value) {
    if (S == 1)
        interp_write8(address, value);
    else if (S == 2)
        interp_write16(address, value);
    else
        interp_write32(address, value);
}
// A byte or word result into Dn keeps the register's other bits.
template <int S>
static inline void interp_set_dreg(uint32_t n, uint32_t value) {
    uint32_t m = interp_size_mask<S>();
    interp_cpu.regs[n] = (interp_cpu.regs[n] & ~m) | (value & m);
}

// ---- flags

template <int S>
static inline void interp_flags_nz(uint32_t r) {
    interp_cpu.cc_n = S == 1 ? r : S == 2 ? r >> 8 : r >> 24;
    interp_cpu.cc_not_z = r & interp_size_mask<S>();
}
template <int S>
static inline void interp_flags_logic(uint32_t r) {
    interp_flags_nz<S>(r);
    interp_cpu.cc_v = 0;
    interp_cpu.cc_c = 0;
}
// d + s (+ x) with X N Z V C; returns the raw sum. Z is sticky when Extend.
template <int S, bool Extend = false>
static inline uint32_t interp_add_flags(uint32_t s, uint32_t d, uint32_t x = 0) {
    InterpCpu& c = interp_cpu;
    uint32_t r = d + s + x;
    if (S == 4) {
        c.cc_n = r >> 24;
        c.cc_v = ((s ^ r) & (d ^ r)) >> 24;
        c.cc_x = c.cc_c = ((s & d) | (~r & (s | d))) >> 23;
    } else {
        const int shift = S == 1 ? 0 : 8;
        c.cc_n = c.cc_x = c.cc_c = r >> shift;
        c.cc_v = ((s ^ r) & (d ^ r)) >> shift;
    }
    if (Extend)
        c.cc_not_z |= r & interp_size_mask<S>();
    else
        c.cc_not_z = r & interp_size_mask<S>();
    return r;
}
// d - s (- x) with N Z V C, and X unless Compare. Z is sticky when Extend.
template <int S, bool Compare = false, bool Extend = false>
static inline uint32_t interp_sub_flags(uint32_t s, uint32_t d, uint32_t x = 0) {
    InterpCpu& c = interp_cpu;
    uint32_t r = d - s - x;
    uint32_t carry;
    if (S == 4) {
        c.cc_n = r >> 24;
        c.cc_v = ((s ^ d) & (r ^ d)) >> 24;
        carry = (((s | r) & ~d) | (s & r)) >> 23;
    } else {
        const int shift = S == 1 ? 0 : 8;
        c.cc_n = carry = r >> shift;
        c.cc_v = ((s ^ d) & (r ^ d)) >> shift;
    }
    c.cc_c = carry;
    if (!Compare) c.cc_x = carry;
    if (Extend)
        c.cc_not_z |= r & interp_size_mask<S>();
    else
        c.cc_not_z = r & interp_size_mask<S>();
    return r;
}
static inline uint32_t interp_x_bit() { return (interp_cpu.cc_x >> 8) & 1; }

// ---- instruction stream

static inline uint32_t interp_fetch_word() {
    uint32_t a = interp_cpu.pc;
    interp_cpu.pc = a + 2;
    return interp_fetch16(a & interp_cpu.address_mask);
}
static inline uint32_t interp_fetch_long() {
    uint32_t a = interp_cpu.pc;
    interp_cpu.pc = a + 4;
    return interp_fetch32(a & interp_cpu.address_mask);
}
// Base + index + 8-bit displacement of a brief extension word; bits 8-10
// (scale and full format on later models) are ignored.
static inline uint32_t interp_index_address(uint32_t base, uint32_t ext) {
    uint32_t index = interp_cpu.regs[ext >> 12];
    if (!(ext & 0x800)) index = (uint32_t)(int32_t)(int16_t)index;
    return base + index + (uint32_t)(int32_t)(int8_t)ext;
}

// ---- addressing modes

// Mode numbers of the handler templates and their effective-address fields.
enum InterpMode {
    kModeDn, kModeAn, kModeAi, kModeAip, kModeAid, kModeAd16, kModeAd8,
    kModeAbsW, kModeAbsL, kModePc16, kModePc8, kModeImm,
    kModeAip7, kModeAid7,   // (A7)+ and -(A7) of the byte forms
    kModeCount
};

// The effective address of a memory mode (register n), with the (An)+ and
// -(An) update stored first. Masked unless PC-relative or Masked is false
// (LEA and PEA keep the full 32-bit sum).
template <int M, int S, bool Masked = true>
static inline uint32_t interp_ea_address(uint32_t n) {
    InterpCpu& c = interp_cpu;
    const uint32_t mask = Masked ? c.address_mask : 0xFFFFFFFFu;
    switch (M) {
    case kModeAi: return c.regs[8 + n] & mask;
    case kModeAip: {
        uint32_t a = c.regs[8 + n];
        c.regs[8 + n] = a + S;
        return a & mask;
    }
    case kModeAip7: {
        uint32_t a = c.regs[15];
        c.regs[15] = a + (S == 1 ? 2 : S);
        return a & mask;
    }
    case kModeAid: {
        uint32_t a = c.regs[8 + n] - S;
        c.regs[8 + n] = a;
        return a & mask;
    }
    case kModeAid7: {
        uint32_t a = c.regs[15] - (S == 1 ? 2 : S);
        c.regs[15] = a;
        return a & mask;
    }
    case kModeAd16: {
        uint32_t base = c.regs[8 + n];
        return (base + (uint32_t)(int32_t)(int16_t)interp_fetch_word()) & mask;
    }
    case kModeAd8: {
        uint32_t base = c.regs[8 + n];
        return interp_index_address(base, interp_fetch_word()) & mask;
    }
    case kModeAbsW: return (uint32_t)(int32_t)(int16_t)interp_fetch_word() & mask;
    case kModeAbsL: return interp_fetch_long() & mask;
    case kModePc16: {
        uint32_t base = c.pc;
        return base + (uint32_t)(int32_t)(int16_t)interp_fetch_word();
    }
    case kModePc8: {
        uint32_t base = c.pc;
        return interp_index_address(base, interp_fetch_word());
    }
    default: return c.pc;  // register and immediate modes have no address
    }
}

// Reads an operand of size S in mode M (register n), zero-extended.
template <int S, int M>
static inline uint32_t interp_read_ea(uint32_t n) {
    InterpCpu& c = interp_cpu;
    if (M == kModeDn) return c.regs[n] & interp_size_mask<S>();
    if (M == kModeAn) return c.regs[8 + n] & interp_size_mask<S>();
    if (M == kModeImm) return S == 4 ? interp_fetch_long() : interp_fetch_word() & interp_size_mask<S>();
    return interp_read<S>(interp_ea_address<M, S>(n));
}

// The whole (d8,An,Xn) read of a source operand, An = ir & 7.
static inline uint32_t interp_read_indexed8() { return interp_read_ea<1, kModeAd8>(interp_ry()); }
static inline uint32_t interp_read_indexed16() { return interp_read_ea<2, kModeAd8>(interp_ry()); }
static inline uint32_t interp_read_indexed32() { return interp_read_ea<4, kModeAd8>(interp_ry()); }

// Writes an operand without reading it first (MOVE, CLR, Scc and the like).
template <int S, int M>
static inline void interp_write_ea(uint32_t n, uint32_t value) {
    if (M == kModeDn)
        interp_set_dreg<S>(n, value);
    else if (M == kModeAn)
        interp_cpu.regs[8 + n] = value;
    else
        interp_write<S>(interp_ea_address<M, S>(n), value);
}

// Read-modify-write of an operand: one read and one write at the same
// address. op(value) returns the result to store.
template <int S, int M, class Op>
static inline void interp_modify_ea(uint32_t n, Op op) {
    if (M == kModeDn) {
        interp_set_dreg<S>(n, op(interp_cpu.regs[n] & interp_size_mask<S>()));
    } else {
        uint32_t a = interp_ea_address<M, S>(n);
        interp_write<S>(a, op(interp_read<S>(a)));
    }
}
