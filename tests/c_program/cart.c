/* The fixture cartridge's main: once per frame it runs the program's work
 * and compares the digest with the one the build host computed, leaving
 * the result in the demo's self-test cells (docs/demo-rom-set.md): the
 * byte at WRAM_SELFTEST is 1 for a pass and 2 for a fail. */
#include "hw.h"
#include "program.h"

extern const uint32_t program_expected;

#define WRAM8(a) (*(volatile uint8_t*)(a))
#define WRAM32(a) (*(volatile uint32_t*)(a))

int main(void) {
    for (;;) {
        while (!WRAM8(WRAM_VBLANK)) {
        }
        WRAM8(WRAM_VBLANK) = 0;
        uint32_t got = program_digest();
        WRAM32(WRAM_SELFTEST_GOT) = got;
        WRAM32(WRAM_SELFTEST_WANT) = program_expected;
        WRAM8(WRAM_SELFTEST) = got == program_expected ? 1 : 2;
    }
}
