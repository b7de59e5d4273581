/* The host's models of routines.S, for the digest the build computes. */
#include "program.h"

/* Two lookups choose a case by the low three bits of k, some of them computing from the whole of
   k, and the third routine folds a seed through a nested loop. None keeps state, so equal
   arguments give equal results. */
uint32_t asm_word_table(uint32_t k) {
    switch (k & 7) {
    case 0: return 11;
    case 1: return 0x1234;
    case 2: return (uint32_t)-3;
    case 3: return ~k;
    case 4: return k + k;
    case 5: return 0x55AA;
    case 6: return k << 16 | k >> 16;
    default: return 77;
    }
}

uint32_t asm_long_table(uint32_t k) {
    switch (k & 7) {
    case 0: return 0x100;
    case 1: return 0x2000;
    case 2: return k >> 1;
    case 3: return 0x30003;
    case 4: return 4 + 1;
    case 5: return 50 + 1;
    case 6: return 0x666 + 1;
    default: return (uint32_t)-7 + 1;
    }
}

uint32_t asm_long_loop(uint32_t seed) {
    uint32_t d0 = seed;
    /* d1 takes 2, 1 and 0, then wraps to 0xFFFFFFFF, which ends the loop: three turns, as a DBRA
       counts through zero. */
    for (uint32_t d1 = 2; d1 != 0xFFFFFFFFu; d1--)
        for (int i = 0; i < 550; i++) d0 = (d0 + 3) ^ (d1 & 0xFFFF);
    return d0;
}
