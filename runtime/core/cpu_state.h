// The guest 68000's register record and the global counters that time the
// machine, plus the CPU-level runtime calls that generated code makes:
// exception entry, whole-SR writes, the bad-entry abort and the reset.
// SR is never stored: it is composed from the flag bytes where needed.
#pragma once
#include <cstdint>

struct CpuState {
    uint32_t data_regs[8];  // D0-D7
    uint32_t addr_regs[8];  // A0-A7; A7 is the active stack pointer
    uint32_t other_sp;      // the inactive stack pointer (SSP in user state, USP in supervisor state)
    uint32_t pc;            // where the next routine call or interpreter step begins
    uint8_t flag_x, flag_n, flag_z, flag_v, flag_c;  // condition codes, each 0 or 1
    uint8_t flag_s;         // supervisor state
    uint8_t flag_t;         // trace bit: kept in SR, never raises a trace exception
    uint8_t int_mask;       // interrupt priority mask 0-7
    uint8_t stopped;        // STOP executed, waiting for an interrupt
};

extern CpuState cpu;
extern int64_t cycles;          // 68000 cycles since power-on; never rewound
extern int64_t instructions;    // guest instructions run by recompiled routines
extern int64_t timeslice_end;   // cycle at which native code returns to the dispatcher
extern uint8_t pending_irq;     // bit 0 level 1 (VBlank), bit 1 level 2 (timer), bit 2 level 3 (reset)
extern uint64_t reset_count;    // cpu_reset calls (power-on and watchdog)

// The machine's time base: a video line is 768 cycles, a frame 264 lines.
constexpr int64_t kCyclesPerLine = 768;
constexpr int kLinesPerFrame = 264;
constexpr int64_t kCyclesPerFrame = kCyclesPerLine * kLinesPerFrame;  // 202,752

// T<<15 | S<<13 | mask<<8 | X<<4 | N<<3 | Z<<2 | V<<1 | C
inline uint16_t compose_sr(const CpuState& s) {
    return (uint16_t)(s.flag_t << 15 | s.flag_s << 13 | (s.int_mask & 7) << 8 | s.flag_x << 4 | s.flag_n << 3 |
                      s.flag_z << 2 | s.flag_v << 1 | s.flag_c);
}
inline uint16_t compose_sr() { return compose_sr(cpu); }

// Exception entry: supervisor state, trace off, a 6-byte frame (PC, SR) on the
// supervisor stack, PC from the vector; costs a flat 34 cycles.
void take_exception(int vector, uint32_t return_pc);
// Whole-SR write; swaps A7 and other_sp when S changes. Takes no interrupt.
void set_sr(uint16_t value);
// The SR's fields into the flag bytes, S and the mask, without the stack
// swap: for a caller that sets both stack pointers itself.
void set_sr_fields(uint16_t value);
// A routine was entered at a PC it does not contain: message and abort.
[[noreturn]] void fatal_bad_entry(uint32_t pc);
// 68000 reset: registers cleared, supervisor state, mask 7, SSP and PC from
// the vectors at guest 0 and 4.
void cpu_reset();
