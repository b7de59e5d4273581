// The guest bus of the interpreter's tests: page tables over a 16 MB test
// memory, and behind a null page a recording device that logs every bus
// access in order (and the replay seam's calls, while replay is on).
#pragma once
#include <cstdint>
#include <vector>

struct BusAccess {
    char kind;  // 'r' read, 'w' write, 'p' peek; upper case through the replay seam
    int size;   // 1 or 2 bytes
    uint32_t address;
    uint32_t value;
    bool operator==(const BusAccess& o) const {
        return kind == o.kind && size == o.size && address == o.address && value == o.value;
    }
};

extern uint8_t test_memory[1 << 24];       // guest bytes, big-endian
extern std::vector<BusAccess> bus_log;
// Called after every device access (null pages only), when set.
extern void (*bus_hook)(const BusAccess& access);

// Every page of both tables points into test_memory.
void map_test_memory();
// Both tables of one 64 KB page null, so its accesses reach the device,
// which keeps its bytes in test_memory too.
void unmap_test_page(uint32_t page);
void write_test_word(uint32_t address, uint16_t value);
uint16_t read_test_word(uint32_t address);
