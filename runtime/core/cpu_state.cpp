// The guest CPU record and counters, and the CPU-level events that native
// routines and the runtime raise: exception entry, SR writes, the bad-entry
// abort and the 68000 reset. Stacked words lose bit 0 of their address: no
// address error exists.
#include "cpu_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "memory_map.h"

CpuState cpu;
int64_t cycles;
int64_t instructions;
int64_t timeslice_end;
uint8_t pending_irq;
uint64_t reset_count;

static constexpr int kExceptionCycles = 34;

void take_exception(int vector, uint32_t return_pc) {
    uint16_t old_sr = compose_sr();
    uint32_t sp;
    if (!cpu.flag_s) {
        sp = cpu.other_sp;
        cpu.other_sp = cpu.addr_regs[7];  // the user stack pointer is put away
        cpu.flag_s = 1;
    } else {
        sp = cpu.addr_regs[7];
    }
    cpu.flag_t = 0;
    cpu.addr_regs[7] = sp - 4;
    write_guest_word(sp - 4, (uint16_t)(return_pc >> 16));
    write_guest_word(sp - 2, (uint16_t)return_pc);
    cpu.addr_regs[7] = sp - 6;
    write_guest_word(sp - 6, old_sr);
    uint32_t vector_address = (uint32_t)vector * 4;
    uint32_t high = read_guest_word(vector_address);
    cpu.pc = high << 16 | read_guest_word(vector_address | 2);
    cycles += kExceptionCycles;
}

void set_sr(uint16_t value) {
    uint8_t s = value >> 13 & 1;
    if (s != cpu.flag_s) {
        uint32_t sp = cpu.addr_regs[7];
        cpu.addr_regs[7] = cpu.other_sp;
        cpu.other_sp = sp;
    }
    set_sr_fields(value);
}

void set_sr_fields(uint16_t value) {
    cpu.flag_t = value >> 15 & 1;
    cpu.flag_s = value >> 13 & 1;
    cpu.int_mask = value >> 8 & 7;
    cpu.flag_x = value >> 4 & 1;
    cpu.flag_n = value >> 3 & 1;
    cpu.flag_z = value >> 2 & 1;
    cpu.flag_v = value >> 1 & 1;
    cpu.flag_c = value & 1;
}

void fatal_bad_entry(uint32_t pc) {
    fprintf(stderr, "fatal: recompiled routine entered at $%06X, which it does not contain\n", pc);
    abort();
}

void cpu_reset() {
    reset_count += 1;
    memset(&cpu, 0, sizeof cpu);
    cpu.flag_s = 1;
    cpu.int_mask = 7;
    cpu.addr_regs[7] = bus_read32(0);
    cpu.pc = bus_read32(4);
}
