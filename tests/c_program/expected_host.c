/* Computes the fixture program's digest on the build host and writes it
 * as an assembly source defining program_expected, the value the
 * cartridge must reproduce. Usage: expected_host OUT.S */
#include <stdio.h>

#include "program.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fputs("usage: expected_host OUT.S\n", stderr);
        return 2;
    }
    FILE* out = fopen(argv[1], "w");
    if (!out) {
        fprintf(stderr, "expected_host: cannot create %s\n", argv[1]);
        return 1;
    }
    fprintf(out,
            "| The fixture program's digest computed on the build host.\n"
            "        .section .rodata\n"
            "        .balign 2\n"
            "        .globl  program_expected\n"
            "program_expected:\n"
            "        .long   0x%08X\n",
            (unsigned)program_digest());
    return fclose(out) == 0 ? 0 : 1;
}
