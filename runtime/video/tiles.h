// Decoding of the sprite and fix tiles at start-up, and their release.
#pragma once
#include <cstdint>

// Decodes the tile sets; 0 when ready, -1 after an "error: " line.
int video_init(const uint8_t* sprite_image, uint64_t sprite_image_size, const uint8_t* fix_rom,
               uint64_t fix_rom_size, const uint8_t* system_fix_rom, const uint8_t* lo_rom,
               uint32_t fix_bank_type);
int video_shutdown();
