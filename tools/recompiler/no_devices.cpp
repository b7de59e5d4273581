// The chips' registers as the recompiler links them: never. The tool links
// the bus, which the interpreter's handlers reach (their table tells it
// which words are instructions), but it runs no guest code: it reads the
// ROM images through peek_word and the page tables, which never reach a
// register. These stand for the video chip's and the I/O ports' entry
// points, so the tool links neither chip (nor the sound behind the ports)
// and a change to them does not rebuild it. Reaching one is a fault of the
// tool.
#include <cstdio>
#include <cstdlib>

#include "video/io_ports.h"
#include "video/lspc.h"

[[noreturn]] static void no_device(const char* entry, uint32_t address) {
    fprintf(stderr, "fatal: the recompiler reached %s at $%06X, which it does not link\n", entry,
            address & 0xFFFFFF);
    abort();
}

uint8_t io_read_byte(uint32_t address) { no_device("the I/O ports", address); }
void io_write_byte(uint32_t address, uint8_t) { no_device("the I/O ports", address); }
uint16_t lspc_read(uint32_t address) { no_device("the video chip", address); }
void lspc_write(uint32_t address, uint16_t) { no_device("the video chip", address); }
uint16_t palette_read(uint32_t address) { no_device("the palette", address); }
void palette_write(uint32_t address, uint16_t) { no_device("the palette", address); }
