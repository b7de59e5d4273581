/* The cartridge's CPU self-test: one digest of every result, the same on
 * the 68000 and on the host that built the ROM. */
#ifndef HV_DEMO_SELFTEST_H
#define HV_DEMO_SELFTEST_H
#include <stdint.h>

uint32_t selftest_run(void);

#endif
