// The Z80 sound CPU core: an interpreter of the Zilog Z80 that runs one
// instruction per z80_step. It knows nothing of the machine around it: every
// memory and port access goes through the four callbacks of its record, and
// its owner drives the maskable interrupt line, requests NMIs and measures
// time by the T-states the core adds to t_states.
#pragma once
#include <cstdint>

struct Z80Cpu {
    // Memory callbacks: every opcode, operand, data, stack and vector access.
    // They receive `user` unchanged; addresses wrap at 16 bits.
    uint8_t (*read_mem)(void* user, uint16_t address);
    void (*write_mem)(void* user, uint16_t address, uint8_t value);
    // Port callbacks: the low 8 bits of the port address only (n for
    // IN A,(n) and OUT (n),A, register C for every other I/O instruction).
    uint8_t (*read_port)(Z80Cpu* cpu, uint8_t port);
    void (*write_port)(Z80Cpu* cpu, uint8_t port, uint8_t value);
    void* user;
    // T-states since reset; wraps modulo 2^32, so owners take differences.
    int32_t t_states;
    uint16_t pc, sp, ix, iy;
    uint16_t wz;  // the internal address latch (MEMPTR)
    uint8_t a, b, c, d, e, h, l;
    uint8_t a_alt, b_alt, c_alt, d_alt, e_alt, h_alt, l_alt;
    uint8_t f_alt;  // alternate flags, standard bit order
    uint8_t i;      // interrupt vector base
    uint8_t r;      // refresh counter: bits 0-6 count, bit 7 set only by LD R,A
    uint8_t f;      // flags, standard bit order: S Z Y H X P/V N C from bit 7
    uint8_t ei_delay;        // countdown started by EI
    uint8_t interrupt_mode;  // 0, 1 or 2
    uint8_t bus_byte;        // data bus byte on an interrupt acknowledge (IM 0, IM 2)
    uint8_t lines;           // kZ80Iff1 | kZ80Iff2 | kZ80Halted | kZ80IntLine | kZ80NmiPending
};

// Bits of Z80Cpu::lines.
constexpr uint8_t kZ80Iff1 = 0x01;
constexpr uint8_t kZ80Iff2 = 0x02;
constexpr uint8_t kZ80Halted = 0x04;
constexpr uint8_t kZ80IntLine = 0x08;     // maskable interrupt input; the owner sets it before each step
constexpr uint8_t kZ80NmiPending = 0x10;  // set by z80_nmi, cleared when the NMI is taken

// Power-on state: registers as after reset, callbacks and user cleared (the
// owner installs them again before the next step).
void z80_reset(Z80Cpu* cpu);
// Runs one instruction (or one 4-T-state idle cycle while halted), then takes
// a pending NMI or maskable interrupt; adds every T-state spent to t_states.
// An undefined ED opcode prints "unknown ED opcode: %02X" the first time its
// value runs in the process and acts as an 8-T-state no-operation.
void z80_step(Z80Cpu* cpu);
// Latches an NMI request; it is taken at the end of the next z80_step.
void z80_nmi(Z80Cpu* cpu);
