// Decoding of the sprite and fix tiles at start-up, and their release. The
// decoded sets hold one byte per pixel (colour index 0-15, 0 transparent) so
// the renderer never touches bit planes; they are shared below for it.
#pragma once
#include <cstdint>

// Sprite tile t at t * 256, row r at + 16r, pixel x at + x. The count is a
// power of two; tiles past the ROM's end are all 0.
extern uint8_t* sprite_tiles;
extern uint32_t sprite_tile_mask;  // tile count - 1; every tile number is ANDed with it
// Fix tile t at t * 64, row r at + 8r, pixel x at + x.
extern uint8_t* fix_tiles_cart;
extern uint64_t fix_tile_count;     // game fix tiles: the S ROM size / 32
extern uint8_t* fix_tiles_system;   // 4,096 tiles of the system fix ROM
extern int32_t fix_bank_type;
extern int32_t fix_banking;         // 1: bank type nonzero and the S ROM above 128 KB
// Vertical shrink lookup: row s (shrink value) of 256 bytes, one per line
// of a sprite's upper half; high nibble tile slot, low nibble tile row.
constexpr uint64_t kShrinkTableSize = 65536;  // the L0 ROM's bytes that are used
extern uint8_t l0_table[kShrinkTableSize];

constexpr uint64_t kSystemFixSize = 0x20000;  // 4,096 tiles of 32 bytes
// Decodes the tile sets, copies the L0 table and resets the converted
// palettes. 0 when ready, -1 after an "error: " line when a tile set cannot
// be allocated. The system fix ROM must hold kSystemFixSize bytes, the L0
// ROM kShrinkTableSize.
int video_init(const uint8_t* sprite_image, uint64_t sprite_image_size, const uint8_t* fix_rom,
               uint64_t fix_rom_size, const uint8_t* system_fix_rom, const uint8_t* lo_rom,
               uint32_t fix_bank_type);
// Frees the three tile sets; always 0.
int video_shutdown();
// Builds sprite_tiles from an interleaved C image (128 bytes per tile);
// returns the mask, or 0 with sprite_tiles null when it cannot be allocated.
uint32_t decode_sprite_tiles(const uint8_t* image, uint64_t size);
// Decodes size / 32 fix tiles (32 bytes each) into a new array the caller
// frees; null when it cannot be allocated.
uint8_t* decode_fix_tiles(const uint8_t* image, uint64_t size);
