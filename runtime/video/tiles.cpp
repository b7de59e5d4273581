// Start-up decoding of the bit-planar sprite (C) and fix (S) tiles into one
// byte per pixel, the private copy of the L0 vertical-shrink table and the
// fix-banking flags. The sprite set is rounded up to a power of two of
// zero-filled tiles, so any tile number is bounded by one AND and tiles past
// the ROM's end draw nothing.
#include "tiles.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lspc.h"

uint8_t* sprite_tiles;
uint32_t sprite_tile_mask;
uint8_t* fix_tiles_cart;
uint64_t fix_tile_count;
uint8_t* fix_tiles_system;
int32_t fix_bank_type;
int32_t fix_banking;
uint8_t l0_table[kShrinkTableSize];

static constexpr uint64_t kSpriteTileBytes = 128;  // in the C image
static constexpr uint64_t kFixTileBytes = 32;      // in the S ROM
static constexpr char kNoMemory[] = "error: not enough memory for %" PRIu64 " %s tiles\n";

// One row half of a sprite tile: column c takes bit c of each of the four
// plane bytes, b0 as colour bit 0, b2 as bit 1, b1 as bit 2, b3 as bit 3.
static void decode_sprite_half(const uint8_t* planes, uint8_t* out) {
    for (int c = 0; c < 8; c++)
        out[c] = (uint8_t)((planes[0] >> c & 1) | (planes[2] >> c & 1) << 1 | (planes[1] >> c & 1) << 2 |
                           (planes[3] >> c & 1) << 3);
}

// Zero-filled array of count * unit bytes; null when the product overflows
// or the memory is not there.
static uint8_t* alloc_tiles(uint64_t count, uint64_t unit) {
    if (count > SIZE_MAX / unit) return nullptr;
    return (uint8_t*)calloc(count ? (size_t)count : 1, (size_t)unit);
}

// The smallest power of two not below the image's whole tiles, at least 1.
static uint64_t sprite_set_size(uint64_t image_size) {
    uint64_t n = 1;
    while (n < image_size / kSpriteTileBytes) n <<= 1;
    return n;
}

uint32_t decode_sprite_tiles(const uint8_t* image, uint64_t size) {
    uint64_t tiles = size / kSpriteTileBytes;
    uint64_t n = sprite_set_size(size);
    free(sprite_tiles);
    sprite_tiles = alloc_tiles(n, 256);
    if (!sprite_tiles) {
        sprite_tile_mask = 0;
        return 0;
    }
    for (uint64_t i = 0; i < tiles; i++) {
        const uint8_t* tile = image + i * kSpriteTileBytes;
        uint8_t* out = sprite_tiles + i * 256;
        for (int r = 0; r < 16; r++) {
            decode_sprite_half(tile + 64 + 4 * r, out + 16 * r);
            decode_sprite_half(tile + 4 * r, out + 16 * r + 8);
        }
    }
    sprite_tile_mask = (uint32_t)(n - 1);
    return sprite_tile_mask;
}

uint8_t* decode_fix_tiles(const uint8_t* image, uint64_t size) {
    // Two pixels per byte, low nibble on the left; the four byte columns
    // of a row lie 8 bytes apart in the order 16, 24, 0, 8.
    static const int kColumnPairOffset[4] = {16, 24, 0, 8};
    uint64_t tiles = size / kFixTileBytes;
    uint8_t* out = alloc_tiles(tiles, 64);
    if (!out) return nullptr;
    for (uint64_t i = 0; i < tiles; i++) {
        const uint8_t* tile = image + i * kFixTileBytes;
        uint8_t* pixels = out + i * 64;
        for (int r = 0; r < 8; r++)
            for (int pair = 0; pair < 4; pair++) {
                uint8_t b = tile[kColumnPairOffset[pair] + r];
                pixels[8 * r + 2 * pair] = b & 0xF;
                pixels[8 * r + 2 * pair + 1] = b >> 4;
            }
    }
    return out;
}

int video_init(const uint8_t* sprite_image, uint64_t sprite_image_size, const uint8_t* fix_rom,
               uint64_t fix_rom_size, const uint8_t* system_fix_rom, const uint8_t* lo_rom,
               uint32_t bank_type) {
    video_shutdown();
    decode_sprite_tiles(sprite_image, sprite_image_size);
    if (!sprite_tiles) {
        fprintf(stderr, kNoMemory, sprite_set_size(sprite_image_size), "sprite");
        return -1;
    }
    fix_tiles_cart = decode_fix_tiles(fix_rom, fix_rom_size);
    fix_tile_count = fix_rom_size / kFixTileBytes;
    fix_tiles_system = decode_fix_tiles(system_fix_rom, kSystemFixSize);
    if (!fix_tiles_cart || !fix_tiles_system) {
        fprintf(stderr, kNoMemory, fix_tiles_cart ? kSystemFixSize / kFixTileBytes : fix_tile_count, "fix");
        video_shutdown();
        return -1;
    }
    fix_bank_type = (int32_t)bank_type;
    fix_banking = bank_type != 0 && fix_rom_size > kSystemFixSize;
    memcpy(l0_table, lo_rom, sizeof l0_table);
    palette_reset_colors();
    return 0;
}

int video_shutdown() {
    free(sprite_tiles);
    free(fix_tiles_cart);
    free(fix_tiles_system);
    sprite_tiles = nullptr;
    fix_tiles_cart = nullptr;
    fix_tiles_system = nullptr;
    return 0;
}
