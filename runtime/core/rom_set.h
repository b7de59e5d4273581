// The game-set description and the loaders that turn ROM files into the
// images the machine uses: the program ROM image built from a layout table,
// the sprite ROM image built by interleaving file pairs, a whole-file loader
// and the 16-bit byte swap. Images are heap blocks owned by the caller.
#pragma once
#include <cstddef>
#include <cstdint>

struct RomLayoutEntry {
    const char* file;      // null ends the layout
    uint32_t source_offset;
    uint32_t dest_offset;
    uint32_t length;
    uint32_t byte_swap;    // nonzero: swap the bytes of every 16-bit word copied
};

struct BankSwitchTable {
    const uint32_t* bank_offsets;  // byte offsets into the banked part of the P image
    uint32_t count;
    uint8_t select_bits[6];        // bit numbers of the written value, most significant first
};

struct RomPair {
    const char* first;   // null ends the list
    const char* second;
};

// The guest regions that routines are translated for: the program ROM
// (0x000000-0x0FFFFF), the banked window with its first bank selected
// (0x200000-0x2FFFFF) and the system ROM (0xC00000-0xC1FFFF).
enum TranslatedRegion { kProgramRomRegion, kBankedWindowRegion, kSystemRomRegion, kTranslatedRegionCount };

struct GameSet {
    const char* short_name;
    const char* title;
    uint32_t p_image_size;
    RomLayoutEntry p_layout[8];
    uint32_t c_image_size;
    RomPair c_pairs[8];
    const char* s_rom;
    const char* m1_rom;
    const char* v_roms[8];           // the first null ends the list
    uint32_t fix_bank_type;          // 0: no fix-layer bank switching
    const BankSwitchTable* bank_switch;
    uint32_t bank_register_address;  // 0: any address in 0x2FFFF0-0x2FFFFF
    // image_digest of the bytes the routines of each region were translated
    // from, by TranslatedRegion; 0: not recorded, not checked.
    uint64_t translated_digests[kTranslatedRegionCount];
};

constexpr size_t kRomPathMax = 1024;

// The line that ends a load of ROM files after a file is missing or unfit
// (after the lines that name the files).
extern const char kMissingRoms[];

// The file's first bytes, at most max_bytes of them (the whole file when it
// is shorter), as a heap block, their count through out_size; null after
// "error: cannot open %s" (also for anything but a regular file, or a path
// that does not fit), or silently on a short read or a failed allocation.
uint8_t* load_rom_file(const char* directory, const char* name, uint64_t max_bytes, uint64_t* out_size);
// The P image of the set's size, or null. Only the layout rows' ranges are
// read. Every row is tried: each file that cannot be opened or is too short
// for its row gets its line before the null.
uint8_t* load_rom_layout(const char* directory, const GameSet* game_set);
// The C image of the set's size, or null. Every pair is tried: each file
// that cannot be opened, each empty file beside a non-empty one, each pair
// of unequal sizes and each pair that does not fit into the room left gets
// its "error: FILE ..." line before the null.
uint8_t* load_interleaved_roms(const char* directory, const GameSet* game_set);
void byteswap16(uint8_t* buffer, uint64_t length);
// A fast 64-bit digest of the bytes (not cryptographic: it tells a changed
// ROM image from the one a program was built from).
uint64_t image_digest(const uint8_t* bytes, uint64_t size);
// Whether a system ROM file of this size holds the 128 KB the machine maps;
// false after "error: NAME is not a 128 KB system ROM".
bool system_rom_fits(const char* name, uint64_t size);
