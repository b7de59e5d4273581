// The interpreter's register record and what every handler shares: the
// flag words and their SR form, the condition table, exception entry and
// the SR write. Flags are raw result words: X and C live in bit 8, N and V
// in bit 7, and Z is set exactly when cc_not_z is 0; other bits are
// leftovers that nothing reads.
#pragma once
#include <cstdint>

#include "interp.h"

struct InterpCpu {
    uint32_t model_bit;
    uint32_t regs[16];          // D0-D7, A0-A7; A7 is the active stack pointer
    uint32_t prev_pc;           // the instruction being executed
    uint32_t pc;                // the next word to fetch
    uint32_t stack_slots[7];    // inactive stack pointers: 0 user, 4 interrupt, 6 master
    uint32_t vbr;
    uint32_t sfc, dfc;
    uint32_t cacr, caar;
    uint32_t ir;
    uint32_t sr_t1, sr_t0;      // 0 or 0x8000, 0 or 0x4000
    uint32_t sr_s, sr_m;        // 0 or 4, 0 or 2
    uint32_t cc_x, cc_n, cc_not_z, cc_v, cc_c;
    uint32_t int_mask_bits;     // mask << 8
    uint32_t irq_input;         // level << 8
    uint32_t stop_state;        // bit 0 while stopped
    uint32_t prefetch_addr, prefetch_data;
    uint32_t address_mask;
    uint32_t sr_write_mask;
    int32_t extra_bcc_b_not_taken, extra_bcc_w_not_taken;
    int32_t extra_dbcc_loop, extra_dbcc_exit;
    int32_t extra_scc_set_reg;
    int32_t movem_w_shift, movem_l_shift;
    int32_t shift_bit_shift;
    int32_t extra_reset;
    uint32_t nmi_latch;
    const uint8_t* cycle_table;
    const uint8_t* exception_cycle_table;
    int32_t remaining;          // cycles left in the run; 0 or less ends it
    uint32_t single_step;       // 1 while interp_step_until runs: each instruction is
                                // charged as a run of its own with a budget of 1
};

extern InterpCpu interp_cpu;

// The way to the bus for an access whose page is null. `cycles` is first set
// to the time of the instruction in progress: the run's start plus every
// cycle charged so far, this instruction's base cost and known extras
// included, which is what generated code shows at the same access.
uint8_t interp_bus_read8(uint32_t address);
uint16_t interp_bus_read16(uint32_t address);
void interp_bus_write8(uint32_t address, uint8_t value);
void interp_bus_write16(uint32_t address, uint16_t value);

static inline uint32_t& interp_d(uint32_t n) { return interp_cpu.regs[n]; }
static inline uint32_t& interp_a(uint32_t n) { return interp_cpu.regs[8 + n]; }
static inline uint32_t interp_ry() { return interp_cpu.ir & 7; }
static inline uint32_t interp_rx() { return (interp_cpu.ir >> 9) & 7; }

static inline uint32_t interp_compose_sr() {
    const InterpCpu& c = interp_cpu;
    return c.sr_t1 | c.sr_t0 | (c.sr_s | c.sr_m) << 11 | c.int_mask_bits | (c.cc_x & 0x100) >> 4 |
           (c.cc_n & 0x80) >> 4 | (c.cc_not_z ? 0 : 4) | (c.cc_v & 0x80) >> 6 | (c.cc_c & 0x100) >> 8;
}
static inline uint32_t interp_compose_ccr() { return interp_compose_sr() & 0x1F; }
// Sets X, N, Z, V and C from bits 4-0 of v.
static inline void interp_set_ccr(uint32_t v) {
    InterpCpu& c = interp_cpu;
    c.cc_x = (v & 0x10) << 4;
    c.cc_n = (v & 8) << 4;
    c.cc_not_z = (v & 4) ? 0 : 1;
    c.cc_v = (v & 2) << 6;
    c.cc_c = (v & 1) << 8;
}
// The stack slot of the current state: 0 user, 4 supervisor, 6 master.
static inline uint32_t interp_stack_slot() {
    return interp_cpu.sr_s ? (interp_cpu.sr_s | interp_cpu.sr_m) : 0;
}

// The sixteen conditions of Bcc, DBcc and Scc, numbered as in bits 8-11.
template <int Cond>
static inline bool interp_condition() {
    const InterpCpu& c = interp_cpu;
    const bool cf = c.cc_c & 0x100, zf = c.cc_not_z == 0, nf = c.cc_n & 0x80, vf = c.cc_v & 0x80;
    switch (Cond) {
    case 0: return true;
    case 1: return false;
    case 2: return !cf && !zf;
    case 3: return cf || zf;
    case 4: return !cf;
    case 5: return cf;
    case 6: return !zf;
    case 7: return zf;
    case 8: return !vf;
    case 9: return vf;
    case 10: return !nf;
    case 11: return nf;
    case 12: return nf == vf;
    case 13: return nf != vf;
    case 14: return nf == vf && !zf;
    default: return nf != vf || zf;
    }
}

// Exception entry. The raise functions charge the vector's cost in place
// of the instruction's base cost.
uint32_t interp_enter_exception();
void interp_push_frame(uint32_t pc, uint32_t sr, uint32_t vector);
void interp_raise_illegal();
void interp_raise_line_a();
void interp_raise_line_f();
void interp_raise_privilege();
void interp_raise_trap(uint32_t vector);  // frame holds the next instruction's address
void interp_take_interrupt(uint32_t level);
// SR write with the stack swap; the caller follows it with
// interp_check_interrupts.
void interp_load_sr(uint32_t value);
void interp_check_interrupts();
