// Stand-in for --verify until it is built: blocks run unchecked and the
// replay hooks read memory plainly.
#include "verify.h"

#include "memory_map.h"

int verify_enabled;
int verify_recording;
int replay_active;
uint64_t verify_blocks;
uint64_t mismatch_count;

void set_verify_mode(int flag) { verify_enabled = flag; }
void verify_block(Routine routine) { routine(); }
void log_bus_access(int, int, uint32_t, uint32_t) {}

uint16_t peek_word(uint32_t address) {
    uint32_t a = address & 0xFFFFFE;
    uint8_t* const* table = verify_recording ? shadow_read_pages : read_pages;
    const uint8_t* page = table[a >> 16];
    if (!page) return 0xFFFF;
    return (uint16_t)(page[a & 0xFFFF] << 8 | page[(a & 0xFFFF) + 1]);
}

uint32_t replay_read(uint32_t address, int size) {
    return size == 1 ? read_guest_byte(address) : read_guest_word(address);
}

void replay_write(uint32_t address, int size, uint32_t value) {
    if (size == 1)
        write_guest_byte(address, (uint8_t)value);
    else
        write_guest_word(address, (uint16_t)value);
}
