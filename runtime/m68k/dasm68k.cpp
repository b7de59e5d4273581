// Stand-in for the disassembler until it is built: every word is data.
#include "dasm68k.h"

#include <cstdio>

#include "../core/memory_map.h"

int dasm68k_disassemble(char* out, size_t out_size, uint32_t pc, int cpu_type) {
    if (cpu_type < 1 || cpu_type > 9) return 0;
    uint32_t a = pc & 0xFFFFFE;
    uint8_t* page = read_pages[a >> 16];
    unsigned word = page ? (unsigned)(page[a & 0xFFFF] << 8 | page[(a & 0xFFFF) + 1]) : 0xFFFF;
    snprintf(out, out_size, "dc.w    $%04x; ILLEGAL", word);
    return 2;
}
