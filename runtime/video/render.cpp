// The per-line renderer. A sprite's chained position, size and shrink do not
// depend on the line, so they are resolved once from the control words into
// a compact list of the sprites with a nonzero size, again only after the
// guest has written a control word; each line then walks that list in sprite
// order, counting the sprites that cross it (the 97th ends the pass, whether
// the earlier ones were on screen or not), and draws from the pre-decoded
// tiles. Colour index 0 is transparent everywhere.
#include "render.h"

#include <cstddef>

#include "lspc.h"
#include "tiles.h"

uint32_t framebuffer[kScreenWidth * kScreenHeight];

static constexpr int kSpriteCount = 381;
static constexpr int kSpritesPerLine = 96;
static constexpr uint32_t kShrinkWords = 0x8000;
static constexpr uint32_t kVerticalWords = 0x8200;
static constexpr uint32_t kHorizontalWords = 0x8400;
static constexpr uint32_t kFixMap = 0x7000;
static constexpr uint32_t kFixBankWords = 0x7500;
static constexpr uint32_t kSystemFixTiles = 4096;

// Source columns drawn at each horizontal shrink value, left to right; row n
// draws n + 1 columns and each row adds one column to the row before it.
static constexpr const char* kShrinkPattern[16] = {
    "0000000010000000", "0000100010000000", "0000100010001000", "0010100010001000",
    "0010100010001010", "0010101010001010", "0010101010101010", "1010101010101010",
    "1010101011101010", "1011101011101010", "1011101011101011", "1011101111101011",
    "1011101111101111", "1111101111101111", "1111101111111111", "1111111111111111",
};

struct ShrinkColumns {
    uint8_t count[16];
    uint8_t column[16][16];
};

static constexpr ShrinkColumns build_shrink_columns() {
    ShrinkColumns table = {};
    for (int n = 0; n < 16; n++)
        for (int k = 0; k < 16; k++)
            if (kShrinkPattern[n][k] == '1') table.column[n][table.count[n]++] = (uint8_t)k;
    return table;
}

static constexpr ShrinkColumns shrink_columns = build_shrink_columns();

// One sprite with its chain resolved.
struct PlacedSprite {
    uint16_t number;  // selects the tile map at number * 64
    uint16_t y;       // 0-511; line offset = (line + y) & 0x1FF
    uint16_t x;       // 0-511
    uint16_t height;  // 16 lines per tile, at most 32 tiles
    uint8_t size;     // tiles, 1-63
    uint8_t shrink_v;
    uint8_t shrink_h;
};

static PlacedSprite placed[kSpriteCount];
static int placed_count;

static void place_sprites() {
    unsigned x = 0, y = 0, size = 0, shrink_v = 0, previous_h = 0;
    placed_count = 0;
    for (int j = 0; j < kSpriteCount; j++) {
        uint16_t shrink = vram[kShrinkWords + j];
        uint16_t vertical = vram[kVerticalWords + j];
        unsigned shrink_h = (shrink >> 8) & 0xF;
        if (vertical & 0x40) {
            x = (x + previous_h + 1) & 0x1FF;  // sticky: right of the previous sprite, chain's Y and size
        } else {
            x = vram[kHorizontalWords + j] >> 7;
            y = vertical >> 7;
            size = vertical & 0x3F;
            shrink_v = shrink & 0xFF;
        }
        previous_h = shrink_h;
        if (size == 0) continue;
        PlacedSprite& p = placed[placed_count++];
        p.number = (uint16_t)j;
        p.y = (uint16_t)y;
        p.x = (uint16_t)x;
        p.height = (uint16_t)(16 * (size < 32 ? size : 32));
        p.size = (uint8_t)size;
        p.shrink_v = (uint8_t)shrink_v;
        p.shrink_h = (uint8_t)shrink_h;
    }
}

static inline void put_pixel(uint32_t* pixel, uint8_t index, const uint32_t* palette) {
    uint32_t colour = palette[index];
    *pixel = index ? colour : *pixel;
}

// Draws one row of a sprite tile at x (0-319 or 497-511) with the columns
// of the sprite's horizontal shrink.
static void draw_sprite_row(uint32_t* row, unsigned x, const uint8_t* src, const uint32_t* palette,
                            unsigned shrink_h, bool flip) {
    if (shrink_h == 15 && x + 16 <= kScreenWidth) {
        uint32_t* out = row + x;
        if (flip)
            for (int k = 0; k < 16; k++) put_pixel(out + k, src[15 - k], palette);
        else
            for (int k = 0; k < 16; k++) put_pixel(out + k, src[k], palette);
        return;
    }
    const uint8_t* columns = shrink_columns.column[shrink_h];
    unsigned flip_mask = flip ? 15 : 0;
    for (int i = 0; i < shrink_columns.count[shrink_h]; i++) {
        if (x < (unsigned)kScreenWidth) put_pixel(row + x, src[columns[i] ^ flip_mask], palette);
        x = (x + 1) & 0x1FF;
    }
}

static void draw_sprite(const PlacedSprite& sprite, unsigned offset, uint32_t* row) {
    unsigned lower = (offset >> 8) & 1;
    unsigned u = offset & 0xFF;
    if (lower) u = 255 - u;  // the lower 256 lines mirror the upper ones
    unsigned s = sprite.shrink_v;
    if (sprite.size > 32) {
        // A shrunk tall sprite repeats every 2s + 2 lines, every second copy mirrored.
        u %= 2 * s + 2;
        if (u > s) {
            lower ^= 1;
            u = 2 * s + 1 - u;
        }
    }
    unsigned lookup = l0_table[s * 256 + u];
    unsigned slot = lookup >> 4;
    unsigned tile_row = lookup & 0xF;
    if (lower) {
        slot = 31 - slot;
        tile_row = 15 - tile_row;
    }
    const uint16_t* map = vram + sprite.number * 64 + 2 * slot;
    uint16_t attribute = map[1];
    uint32_t tile = map[0] | (uint32_t)(attribute & 0xF0) << 12;
    if (attribute & 8)
        tile = (tile & ~7u) | (anim_counter & 7);
    else if (attribute & 4)
        tile = (tile & ~3u) | (anim_counter & 3);
    if (attribute & 2) tile_row = 15 - tile_row;
    const uint8_t* src = sprite_tiles + (size_t)(tile & sprite_tile_mask) * 256 + tile_row * 16;
    const uint32_t* palette = palette_bgra[palette_bank] + (attribute >> 8) * 16;
    draw_sprite_row(row, sprite.x, src, palette, sprite.shrink_h, attribute & 1);
}

void render_sprite_line(int line, uint32_t* row_pixels) {
    if (sprite_controls_changed) {
        place_sprites();
        sprite_controls_changed = false;
    }
    int crossing = 0;
    for (int i = 0; i < placed_count; i++) {
        const PlacedSprite& sprite = placed[i];
        unsigned offset = (unsigned)(line + sprite.y) & 0x1FF;
        if (offset >= sprite.height) continue;
        if (++crossing > kSpritesPerLine) break;
        if (sprite.x >= kScreenWidth && sprite.x <= 496) continue;  // off screen, but counted
        draw_sprite(sprite, offset, row_pixels);
    }
}

void render_fix_line(int line, uint32_t* row_pixels) {
    unsigned r = (unsigned)line >> 3;
    unsigned y = (unsigned)line & 7;
    const uint8_t* tiles = fix_source ? fix_tiles_system : fix_tiles_cart;
    uint64_t count = fix_source ? kSystemFixTiles : fix_tile_count;
    bool banked = !fix_source && fix_banking && fix_bank_type == 1;
    const uint32_t* colours = palette_bgra[palette_bank];
    for (unsigned c = 0; c < 40; c++) {
        uint16_t w = vram[kFixMap + 32 * c + r];
        uint32_t tile = w & 0xFFF;
        if (banked) {
            // The bank word sits in the row above; each column of a group of
            // six takes two inverted bits, column 0 the highest pair.
            uint16_t bank_word = vram[kFixBankWords + 32 * (c / 6) + ((r - 1) & 31)];
            tile |= (~(bank_word >> (10 - 2 * (c % 6))) & 3u) << 12;
        }
        if (tile >= count) continue;
        const uint8_t* src = tiles + (size_t)tile * 64 + y * 8;
        const uint32_t* palette = colours + (w >> 12) * 16;
        uint32_t* out = row_pixels + 8 * c;
        for (int k = 0; k < 8; k++) put_pixel(out + k, src[k], palette);
    }
}

void render_line(int row, uint32_t* row_pixels) {
    uint32_t backdrop = palette_bgra[palette_bank][4095];
    for (int x = 0; x < kScreenWidth; x++) row_pixels[x] = backdrop;
    int line = row + 16;
    if (sprite_tiles) render_sprite_line(line, row_pixels);
    if (fix_tiles_system && fix_tiles_cart) render_fix_line(line, row_pixels);
}
