// The per-line renderer. A sprite's chained position, size and shrink do not
// depend on the line, so they are resolved once from the control words into
// a compact list of the sprites with a nonzero size, again only after the
// guest has written a control word; each line then walks that list in sprite
// order, counting the sprites that cross it (the 97th ends the pass, whether
// the earlier ones were on screen or not). Both passes draw palette entries
// (palette x 16 + colour index, 12 bits) into one line of 16-bit entries,
// which the end of the line turns into colours with one lookup per pixel;
// a line is drawn at once, so this shows exactly what direct colour writes
// would. Colour index 0 is transparent everywhere.
#include "render.h"

#include <cstddef>
#include <cstring>

// SSE2 is part of every x86-64; defining HV_RENDER_SCALAR builds the plain
// loops instead, which draw the same pixels.
#if (defined(__x86_64__) || defined(_M_X64)) && !defined(HV_RENDER_SCALAR)
#include <emmintrin.h>
#define HV_RENDER_SSE2 1
#endif
#if defined(_MSC_VER)
#include <intrin.h>
#endif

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

// One sprite with its chain resolved. Its Y and height sit in separate
// arrays, padded with never-crossing entries to a multiple of 8, so the
// crossing test runs on eight sprites at once.
struct PlacedSprite {
    uint16_t number;  // selects the tile map at number * 64
    uint16_t x;       // 0-511
    uint8_t size;     // tiles, 1-63
    uint8_t shrink_v;
    uint8_t shrink_h;
};

static constexpr int kPlacedCapacity = (kSpriteCount + 7) & ~7;

static PlacedSprite placed[kPlacedCapacity];
static uint16_t placed_y[kPlacedCapacity];       // 0-511; line offset = (line + y) & 0x1FF
static uint16_t placed_height[kPlacedCapacity];  // 16 lines per tile, at most 32 tiles; 0 for padding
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
        int i = placed_count++;
        placed[i].number = (uint16_t)j;
        placed[i].x = (uint16_t)x;
        placed[i].size = (uint8_t)size;
        placed[i].shrink_v = (uint8_t)shrink_v;
        placed[i].shrink_h = (uint8_t)shrink_h;
        placed_y[i] = (uint16_t)y;
        placed_height[i] = (uint16_t)(16 * (size < 32 ? size : 32));
    }
    for (int i = placed_count; i < kPlacedCapacity; i++) placed_height[i] = 0;
}

static inline int lowest_bit(unsigned bits) {
#if defined(_MSC_VER) && !defined(__clang__)
    unsigned long index;
    _BitScanForward(&index, bits);
    return (int)index;
#else
    return __builtin_ctz(bits);
#endif
}

// Bit k set when placed sprite first + k crosses the line.
static inline unsigned crossing_bits8(int first, unsigned line) {
#if HV_RENDER_SSE2
    __m128i y = _mm_loadu_si128((const __m128i*)(placed_y + first));
    __m128i height = _mm_loadu_si128((const __m128i*)(placed_height + first));
    __m128i offset = _mm_and_si128(_mm_add_epi16(y, _mm_set1_epi16((short)line)), _mm_set1_epi16(0x1FF));
    // offset < height exactly when height - offset does not saturate to 0.
    __m128i outside = _mm_cmpeq_epi16(_mm_subs_epu16(height, offset), _mm_setzero_si128());
    return ((unsigned)_mm_movemask_epi8(_mm_packs_epi16(outside, outside)) & 0xFF) ^ 0xFF;
#else
    unsigned bits = 0;
    for (int k = 0; k < 8; k++)
        bits |= (unsigned)(((line + placed_y[first + k]) & 0x1FF) < placed_height[first + k]) << k;
    return bits;
#endif
}

static constexpr uint16_t kBackdropEntry = 4095;

static inline void put_entry(uint16_t* out, uint8_t index, uint16_t palette_base) {
    if (index) *out = (uint16_t)(palette_base | index);
}

#if HV_RENDER_SSE2
static inline __m128i select16(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Eight colour indices (as 16-bit lanes) over eight entries: the opaque
// ones take palette_base | index, the transparent ones keep what is there.
static inline void put8_sse2(uint16_t* out, __m128i indices, __m128i palette_base) {
    __m128i transparent = _mm_cmpeq_epi16(indices, _mm_setzero_si128());
    __m128i under = _mm_loadu_si128((const __m128i*)out);
    __m128i drawn = _mm_or_si128(indices, palette_base);
    _mm_storeu_si128((__m128i*)out, select16(transparent, under, drawn));
}

static inline __m128i reverse16(__m128i v) {
    v = _mm_shuffle_epi32(v, 0x1B);
    v = _mm_shufflelo_epi16(v, 0xB1);
    return _mm_shufflehi_epi16(v, 0xB1);
}
#endif

// Sixteen unshrunk columns, all on screen. Rows without an opaque pixel
// are common (sprite edges, empty tiles) and cost one test. The flip is a
// branch: a line meets the same sprites in the same order as the line
// before, so it is well predicted.
static inline void put16(uint16_t* out, const uint8_t* src, uint16_t palette_base, bool flip) {
#if HV_RENDER_SSE2
    __m128i bytes = _mm_loadu_si128((const __m128i*)src);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())) == 0xFFFF) return;
    __m128i left = _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
    __m128i right = _mm_unpackhi_epi8(bytes, _mm_setzero_si128());
    __m128i base = _mm_set1_epi16((short)palette_base);
    if (flip) {
        put8_sse2(out, reverse16(right), base);
        put8_sse2(out + 8, reverse16(left), base);
    } else {
        put8_sse2(out, left, base);
        put8_sse2(out + 8, right, base);
    }
#else
    for (int k = 0; k < 16; k++) put_entry(out + k, src[flip ? 15 - k : k], palette_base);
#endif
}

static inline void put8(uint16_t* out, const uint8_t* src, uint16_t palette_base) {
    uint64_t row;
    memcpy(&row, src, 8);
    if (!row) return;
#if HV_RENDER_SSE2
    __m128i indices = _mm_unpacklo_epi8(_mm_cvtsi64_si128((long long)row), _mm_setzero_si128());
    put8_sse2(out, indices, _mm_set1_epi16((short)palette_base));
#else
    for (int k = 0; k < 8; k++) put_entry(out + k, src[k], palette_base);
#endif
}

// Draws one row of a sprite tile at x (0-319 or 497-511) with the columns
// of the sprite's horizontal shrink; X advances only on drawn columns.
static void draw_sprite_row(uint16_t* line, unsigned x, const uint8_t* src, uint16_t palette_base,
                            unsigned shrink_h, bool flip) {
    if (shrink_h == 15 && x + 16 <= kScreenWidth) {
        put16(line + x, src, palette_base, flip);
        return;
    }
    const uint8_t* columns = shrink_columns.column[shrink_h];
    unsigned flip_mask = flip ? 15 : 0;
    for (int i = 0; i < shrink_columns.count[shrink_h]; i++) {
        if (x < (unsigned)kScreenWidth) put_entry(line + x, src[columns[i] ^ flip_mask], palette_base);
        x = (x + 1) & 0x1FF;
    }
}

// One sprite's part of a line: the tile row to draw and how.
struct SpriteRow {
    const uint8_t* src;
    uint16_t x;
    uint16_t palette_base;
    uint8_t shrink_h;
    uint8_t flip;
};

// Picks the tile row of a sprite for a line offset: the L0 lookup, the
// mirrored lower half, the tile map, auto-animation and the flips.
static SpriteRow sprite_row(const PlacedSprite& sprite, unsigned offset) {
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
    SpriteRow row;
    row.src = sprite_tiles + (size_t)(tile & sprite_tile_mask) * 256 + tile_row * 16;
    row.x = sprite.x;
    row.palette_base = (uint16_t)((attribute >> 8) * 16);
    row.shrink_h = sprite.shrink_h;
    row.flip = attribute & 1;
    return row;
}

void render_sprite_line(int line, uint16_t* entries) {
    if (sprite_controls_changed) {
        place_sprites();
        sprite_controls_changed = false;
    }
    int counted = 0;
    for (int first = 0; first < placed_count; first += 8) {
        for (unsigned bits = crossing_bits8(first, (unsigned)line); bits; bits &= bits - 1) {
            if (++counted > kSpritesPerLine) return;
            int i = first + lowest_bit(bits);
            const PlacedSprite& sprite = placed[i];
            if (sprite.x >= kScreenWidth && sprite.x <= 496) continue;  // off screen, but counted
            SpriteRow row = sprite_row(sprite, (unsigned)(line + placed_y[i]) & 0x1FF);
            draw_sprite_row(entries, row.x, row.src, row.palette_base, row.shrink_h, row.flip);
        }
    }
}

void render_fix_line(int line, uint16_t* entries) {
    unsigned r = (unsigned)line >> 3;
    unsigned y = (unsigned)line & 7;
    const uint8_t* tiles = fix_source ? fix_tiles_system : fix_tiles_cart;
    uint64_t count = fix_source ? kSystemFixTiles : fix_tile_count;
    bool banked = !fix_source && fix_banking && fix_bank_type == 1;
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
        put8(entries + 8 * c, tiles + (size_t)tile * 64 + y * 8, (uint16_t)((w >> 12) * 16));
    }
}

void render_line(int row, uint32_t* row_pixels) {
    uint16_t entries[kScreenWidth];
    for (int x = 0; x < kScreenWidth; x++) entries[x] = kBackdropEntry;
    int line = row + 16;
    if (sprite_tiles) render_sprite_line(line, entries);
    if (fix_tiles_system && fix_tiles_cart) render_fix_line(line, entries);
    // One lookup per pixel is the whole cost of this loop; four pixels go
    // out in one store.
    const uint32_t* colours = palette_bgra[palette_bank];
#if HV_RENDER_SSE2
    for (int x = 0; x < kScreenWidth; x += 4) {
        __m128i four = _mm_setr_epi32((int)colours[entries[x]], (int)colours[entries[x + 1]],
                                      (int)colours[entries[x + 2]], (int)colours[entries[x + 3]]);
        _mm_storeu_si128((__m128i*)(row_pixels + x), four);
    }
#else
    for (int x = 0; x < kScreenWidth; x++) row_pixels[x] = colours[entries[x]];
#endif
}
