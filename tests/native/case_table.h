// The cases that native_differential_gen drew and translated: per case the
// pattern row it stands for (or a sequence of instructions ending in a
// JMP), the address and words, and the start registers and SR.
#pragma once
#include <cstdint>

struct DifferentialCase {
    const char* row;         // "mask/match" of the pattern row, or "sequence"
    bool sequence;           // several instructions, translated as game code is
    uint32_t pc;
    uint16_t words[24];      // the instructions and the words after them
    uint32_t regs[16];       // D0-D7, A0-A7 (A7 the active stack pointer)
    uint32_t other_sp;
    uint16_t sr;
    void (*routine)();
};

extern const DifferentialCase differential_cases[];
extern const int differential_case_count;
