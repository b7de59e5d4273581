// The recording bus and replay seam of the interpreter's tests; see
// fake_bus.h. It stands in for the memory map and verify's replay.
#include "fake_bus.h"

#include "core/memory_map.h"
#include "core/verify.h"

// Covers the whole 24-bit address space, so an address masked with 0xFFFFFF is always a valid
// index.
uint8_t test_memory[1 << 24];
std::vector<BusAccess> bus_log;
void (*bus_hook)(const BusAccess& access);

// Logs before calling the hook, so the hook finds its own access at the end of bus_log.
static void record(const BusAccess& a) {
    bus_log.push_back(a);
    if (bus_hook) bus_hook(a);
}

uint8_t* read_pages[256];
uint8_t* write_pages[256];
int replay_active;

void map_test_memory() {
    for (int p = 0; p < 256; p++) read_pages[p] = write_pages[p] = test_memory + p * 65536;
}

void unmap_test_page(uint32_t page) { read_pages[page & 0xFF] = write_pages[page & 0xFF] = nullptr; }

// Bit 0 and bits 24-31 are dropped: a write to 0x1001 fills 0x1000 and 0x1001, high byte first.
void write_test_word(uint32_t address, uint16_t value) {
    test_memory[address & 0xFFFFFE] = (uint8_t)(value >> 8);
    test_memory[(address & 0xFFFFFE) + 1] = (uint8_t)value;
}

uint16_t read_test_word(uint32_t address) {
    return (uint16_t)(test_memory[address & 0xFFFFFE] << 8 | test_memory[(address & 0xFFFFFE) + 1]);
}

uint8_t bus_read8(uint32_t address) {
    uint8_t v = test_memory[address & 0xFFFFFF];
    record({'r', 1, address, v});
    return v;
}
uint16_t bus_read16(uint32_t address) {
    uint16_t v = read_test_word(address);
    record({'r', 2, address, v});
    return v;
}
// The hook runs before the store and still sees the old byte in test_memory; the read functions
// fetch their value before the hook runs.
void bus_write8(uint32_t address, uint8_t value) {
    record({'w', 1, address, value});
    test_memory[address & 0xFFFFFF] = value;
}
void bus_write16(uint32_t address, uint16_t value) {
    record({'w', 2, address, value});
    write_test_word(address, value);
}

// Like the replay functions below, goes straight to the log and bypasses bus_hook.
uint16_t peek_word(uint32_t address) {
    bus_log.push_back({'P', 2, address, read_test_word(address)});
    return read_test_word(address);
}
uint32_t replay_read(uint32_t address, int size) {
    uint32_t v = size == 1 ? test_memory[address & 0xFFFFFF] : read_test_word(address);
    bus_log.push_back({'R', size, address, v});
    return v;
}
// Only logs; test_memory keeps its old value.
void replay_write(uint32_t address, int size, uint32_t value) {
    bus_log.push_back({'W', size, address, value});
}
