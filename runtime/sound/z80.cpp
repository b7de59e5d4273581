// The Z80 core's entry points: reset, step and NMI request. The instruction
// pages are being filled in; until then a step runs every opcode as a NOP.
#include "sound/z80.h"

void z80_reset(Z80Cpu* cpu) {
    uint8_t kept_lines = cpu->lines & 0xE0;
    *cpu = Z80Cpu{};
    cpu->sp = 0xFFFF;
    cpu->a = 0xFF;
    cpu->f = 0xFF;
    cpu->lines = kept_lines;
}

void z80_step(Z80Cpu* cpu) {
    if (!(cpu->lines & kZ80Halted)) {
        cpu->read_mem(cpu->user, cpu->pc);
        cpu->pc = static_cast<uint16_t>(cpu->pc + 1);
    }
    cpu->r = static_cast<uint8_t>((cpu->r & 0x80) | ((cpu->r + 1) & 0x7F));
    cpu->t_states = static_cast<int32_t>(static_cast<uint32_t>(cpu->t_states) + 4u);
}

void z80_nmi(Z80Cpu* cpu) { cpu->lines |= kZ80NmiPending; }
