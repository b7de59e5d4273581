/* Runs the self-test on the build host and writes the digest the
 * cartridge must reproduce, as an assembly source defining the symbol
 * selftest_expected. Usage: selftest_host OUT.S */
#include <stdio.h>

#include "selftest.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fputs("usage: selftest_host OUT.S\n", stderr);
        return 2;
    }
    FILE* out = fopen(argv[1], "w");
    if (!out) {
        fprintf(stderr, "selftest_host: cannot create %s\n", argv[1]);
        return 1;
    }
    fprintf(out,
            "| The self-test digest computed on the build host.\n"
            "        .section .rodata\n"
            "        .balign 2\n"
            "        .globl  selftest_expected\n"
            "selftest_expected:\n"
            "        .long   0x%08X\n",
            (unsigned)selftest_run());
    return fclose(out) == 0 ? 0 : 1;
}
