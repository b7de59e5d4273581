// The long bus entry points over the word accesses, for the test builds that
// link the recording bus (tests/m68k/fake_bus.cpp) in place of the memory
// map: the runtime code they link (cpu_reset) reads longs through these.
#include "core/memory_map.h"

uint32_t bus_read32(uint32_t address) {
    uint32_t high = read_guest_word(address);
    return high << 16 | read_guest_word(address + 2);
}

void bus_write32(uint32_t address, uint32_t value) {
    write_guest_word(address, (uint16_t)(value >> 16));
    write_guest_word(address + 2, (uint16_t)value);
}
