// The long bus entry points over the recording bus's word accesses, for the
// runtime code these tests link without the memory map (cpu_reset).
#include "core/memory_map.h"

uint32_t bus_read32(uint32_t address) {
    uint32_t high = read_guest_word(address);
    return high << 16 | read_guest_word(address + 2);
}

void bus_write32(uint32_t address, uint32_t value) {
    write_guest_word(address, (uint16_t)(value >> 16));
    write_guest_word(address + 2, (uint16_t)value);
}
