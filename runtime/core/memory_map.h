// The 68000's 24-bit address space: two tables of 256 page pointers (64 KB
// pages, guest bytes in big-endian order) that every access indexes first, and
// the bus entry points that a null page sends the access to. Also the bank
// switching of the window at 0x200000, the page-0 vector switch and the
// backup RAM write lock.
#pragma once
#include <cstdint>

#include "rom_set.h"

constexpr uint64_t kSystemRomSize = 0x20000;     // the system ROM's 128 KB, mirrored through 0xC00000-0xCFFFFF
constexpr uint64_t kMinProgramImageSize = 0x10000;  // page 0, whose vectors the map copies
// Page 0's first 128 bytes (vectors 0-31) are the system ROM's while
// vector_source is 1, the game's otherwise.
constexpr uint32_t kSystemVectorsEnd = 0x80;

struct MachineConfig {
    uint8_t* p_image;                     // program ROM image (first 1 MB fixed, the rest banked)
    uint64_t p_image_size;
    uint8_t* system_rom;                  // kSystemRomSize bytes in 68000 byte order
    int32_t backup_ram_present;
    const BankSwitchTable* bank_switch;   // null: the value's low three bits pick a 1 MB bank
    uint32_t bank_register_address;       // 0: any address in 0x2FFFF0-0x2FFFFF
};

extern uint8_t* read_pages[256];
extern uint8_t* write_pages[256];
extern uint8_t* shadow_read_pages[256];   // the real tables while verify records a block
extern uint8_t* shadow_write_pages[256];
extern uint8_t work_ram[65536];
extern uint8_t backup_ram[65536];
extern uint32_t bank_offset;              // selected bank within the banked part of the P image
extern int vector_source;                 // 1: page 0 shows the system ROM's vectors
extern int backup_ram_locked;

// Whether pc (its 24 bits) lies in the vector page while that shows the
// system ROM's vectors: bytes there are not the game's, which its routines
// were translated from.
inline bool system_vectors_shown(uint32_t pc) { return (pc & 0xFFFFFF) < kSystemVectorsEnd && vector_source; }

// Bus entry points: 24-bit addresses, even for words (callers mask them).
uint8_t bus_read8(uint32_t address);
uint16_t bus_read16(uint32_t address);
void bus_write8(uint32_t address, uint8_t value);
void bus_write16(uint32_t address, uint16_t value);
// Two word accesses, high word first, each through the page tables.
uint32_t bus_read32(uint32_t address);
void bus_write32(uint32_t address, uint32_t value);

// Slow paths: video chip, palette, I/O ports, bank register, open bus.
uint8_t bus_slow_read8(uint32_t address);
uint16_t bus_slow_read16(uint32_t address);
void bus_slow_write8(uint32_t address, uint8_t value);
void bus_slow_write16(uint32_t address, uint16_t value);

void setup_memory_map(const MachineConfig* config);
void reset_memory_map();
void select_vector_source(int value);
void set_backup_ram_lock(int value);
void write_bank_register(uint32_t address, uint32_t value);
void map_banked_rom();

// The bytes a region shows as the recompiler translates it (the program
// ROM with the game's own page 0, the window at bank offset 0), which
// repeat through the region where it is larger; p_offset is their place in
// the P image (0 for the system ROM).
struct TranslatedImage {
    const uint8_t* bytes;
    uint64_t size;
    uint64_t p_offset;
};
TranslatedImage translated_image(TranslatedRegion region);

// One guest access through the page tables, the bus entry point for a null
// page. Word addresses lose bit 0, every address bits 24-31. The last
// template argument replaces the bus entry point for a caller that must do
// something first (the interpreter brings `cycles` up to date).
template <uint8_t (*BusRead8)(uint32_t) = bus_read8>
inline uint8_t read_guest_byte(uint32_t address) {
    uint32_t a = address & 0xFFFFFF;
    const uint8_t* page = read_pages[a >> 16];
    return page ? page[a & 0xFFFF] : BusRead8(a);
}
template <uint16_t (*BusRead16)(uint32_t) = bus_read16>
inline uint16_t read_guest_word(uint32_t address) {
    uint32_t a = address & 0xFFFFFE;
    const uint8_t* page = read_pages[a >> 16];
    if (!page) return BusRead16(a);
    const uint8_t* p = page + (a & 0xFFFF);
    return (uint16_t)(p[0] << 8 | p[1]);
}
template <void (*BusWrite8)(uint32_t, uint8_t) = bus_write8>
inline void write_guest_byte(uint32_t address, uint8_t value) {
    uint32_t a = address & 0xFFFFFF;
    uint8_t* page = write_pages[a >> 16];
    if (page)
        page[a & 0xFFFF] = value;
    else
        BusWrite8(a, value);
}
template <void (*BusWrite16)(uint32_t, uint16_t) = bus_write16>
inline void write_guest_word(uint32_t address, uint16_t value) {
    uint32_t a = address & 0xFFFFFE;
    uint8_t* page = write_pages[a >> 16];
    if (!page) {
        BusWrite16(a, value);
        return;
    }
    uint8_t* p = page + (a & 0xFFFF);
    p[0] = (uint8_t)(value >> 8);
    p[1] = (uint8_t)value;
}
