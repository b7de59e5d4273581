// What the verify tests and the verify benchmark both build a block from:
// guest words placed big-endian in a P image, the CPU record a block starts
// from, and hand-written native forms of the guest instructions they share,
// in the shape the recompiler emits (cost and count first, then the work).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/cpu_state.h"
#include "core/memory_map.h"

// Stores count words big-endian from address on; the caller maps the image
// afterwards (building the map copies page 0 into the vector page).
inline void place_words(uint8_t* image, uint32_t address, const uint16_t* words, size_t count) {
    for (size_t i = 0; i < count; i++) {
        image[address + 2 * i] = (uint8_t)(words[i] >> 8);
        image[address + 2 * i + 1] = (uint8_t)words[i];
    }
}

// Supervisor state, interrupts masked, both stacks in work RAM, every other
// register and flag 0.
inline void reset_block_cpu(uint32_t pc) {
    memset(&cpu, 0, sizeof cpu);
    cpu.flag_s = 1;
    cpu.int_mask = 7;
    cpu.addr_regs[7] = 0x10F000;
    cpu.other_sp = 0x10E000;
    cpu.pc = pc;
}

// N and Z of a MOVE or TST result, V and C cleared, X kept.
inline void set_logic_flags8(uint8_t v) {
    cpu.flag_n = v >> 7;
    cpu.flag_z = v == 0;
    cpu.flag_v = cpu.flag_c = 0;
}
inline void set_logic_flags16(uint16_t v) {
    cpu.flag_n = v >> 15;
    cpu.flag_z = v == 0;
    cpu.flag_v = cpu.flag_c = 0;
}

// move.w d0,(a0)
inline void native_move_w_d0_to_a0() {
    cycles += 8;
    instructions += 1;
    write_guest_word(cpu.addr_regs[0], (uint16_t)cpu.data_regs[0]);
    set_logic_flags16((uint16_t)cpu.data_regs[0]);
}

// addq.w #1,d0: only the low word changes; it carries and overflows at
// 0xFFFF and 0x7FFF.
inline void native_addq_w_1_d0() {
    cycles += 4;
    instructions += 1;
    uint16_t sum = (uint16_t)(cpu.data_regs[0] + 1);
    cpu.data_regs[0] = (cpu.data_regs[0] & 0xFFFF0000) | sum;
    cpu.flag_x = cpu.flag_c = sum == 0;
    cpu.flag_n = sum >> 15;
    cpu.flag_z = sum == 0;
    cpu.flag_v = sum == 0x8000;
}
