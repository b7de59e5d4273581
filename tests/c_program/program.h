/* The fixture program's work, in portable C: built for the cartridge by
 * the m68k gcc at -O2 and for the build host, which computes the digest
 * the cartridge must reproduce. The three asm_ routines are hand-written
 * 68000 code in the cartridge (routines.S) and C models of it on the host
 * (routines_host.c). */
#ifndef HV_FIXTURE_PROGRAM_H
#define HV_FIXTURE_PROGRAM_H
#include <stdint.h>

/* The digest of every round of the program's work. */
uint32_t program_digest(void);

/* A PC-relative table of word offsets, indexed by k & 7. */
uint32_t asm_word_table(uint32_t k);
/* A table of long code pointers, indexed by k & 7. */
uint32_t asm_long_table(uint32_t k);
/* Three turns of a loop of 1,100 instructions and a DBRA. */
uint32_t asm_long_loop(uint32_t seed);

#endif
