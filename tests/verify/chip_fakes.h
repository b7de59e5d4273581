// Fakes of the devices behind the bus for the verify tests: every access
// that reaches the video chip, the palette or the I/O ports is recorded.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ChipCall {
    std::string what;  // "lspc_write", "io_read_byte" ...
    uint32_t address;
    uint32_t value;
    bool operator==(const ChipCall& o) const { return what == o.what && address == o.address && value == o.value; }
};

extern std::vector<ChipCall> chip_calls;
