/* The cartridge's CPU self-test: one CRC-32 digest of every result, the
 * same on the 68000 and on the host that built the ROM, so the host's value
 * is the one the cartridge must reproduce. */
#ifndef HV_DEMO_SELFTEST_H
#define HV_DEMO_SELFTEST_H
#include <stdint.h>

uint32_t selftest_run(void);

#endif
