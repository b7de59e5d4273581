// The 68000 disassembler of the reports: text of one instruction at a guest
// address, built from its own pattern table of formatters. It reads guest
// words through the page tables without side effects (a null page reads
// 0xFFFF) and changes nothing in the machine; not re-entrant.
#pragma once
#include <cstddef>
#include <cstdint>

// Writes the text of the instruction at pc into out (at most out_size bytes,
// always terminated when out_size > 0; a longer text is cut) and returns its
// length in bytes (2 or more); returns 0 and leaves out untouched for a cpu
// type outside 1-9 (1 is the plain 68000).
int dasm68k_disassemble(char* out, size_t out_size, uint32_t pc, int cpu_type);
// The same with guest words from read_word (an image that is not mapped,
// such as the recompiler's), never through the page tables.
int dasm68k_disassemble_words(char* out, size_t out_size, uint32_t pc, int cpu_type,
                              uint16_t (*read_word)(uint32_t address));
