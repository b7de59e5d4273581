// Link-time fakes of the devices the memory map's slow paths reach.
#include "chip_fakes.h"

#include "video/io_ports.h"
#include "video/lspc.h"

// Each fake appends its call to one shared list, in call order, and reads return fixed values, so
// a test can compare exactly which accesses reached a device; the list grows until a test clears
// it.
std::vector<ChipCall> chip_calls;

uint16_t lspc_read(uint32_t address) {
    chip_calls.push_back({"lspc_read", address, 0});
    return 0x1234;
}
void lspc_write(uint32_t address, uint16_t data) { chip_calls.push_back({"lspc_write", address, data}); }
uint16_t palette_read(uint32_t address) {
    chip_calls.push_back({"palette_read", address, 0});
    return 0xABCD;
}
void palette_write(uint32_t address, uint16_t word) { chip_calls.push_back({"palette_write", address, word}); }
uint8_t io_read_byte(uint32_t address) {
    chip_calls.push_back({"io_read_byte", address, 0});
    return 0x5A;
}
void io_write_byte(uint32_t address, uint8_t value) { chip_calls.push_back({"io_write_byte", address, value}); }
