// The 68000 disassembler of the reports: text of one instruction at a guest
// address, built from its own pattern table of formatters.
#pragma once
#include <cstddef>
#include <cstdint>

// Writes the text of the instruction at pc into out (at most out_size bytes,
// always terminated) and returns its length in bytes (2 or more); returns 0
// and leaves out untouched for a cpu type outside 1-9.
int dasm68k_disassemble(char* out, size_t out_size, uint32_t pc, int cpu_type);
