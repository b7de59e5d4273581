// Scene tests of the line renderer on tiny fixtures. The fixture writes the
// decoded tiles and the converted palette directly: colour index c of
// palette p shows as 0xFF000000 | p << 8 | c, so every expected pixel names
// the palette (the tile-map slot, below) and the colour (the tile column or
// row) it came from. Index 0 never shows: the backdrop is palette 255's
// colour 15.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "video/render.h"
#include "video/tiles.h"
#include "video_fixture.h"

namespace {

constexpr uint32_t kColumnsTile = 1;  // column k has colour k (column 0 transparent)
constexpr uint32_t kRowsTile = 2;     // row r has colour r (row 0 transparent)
constexpr uint32_t kSolidTile = 3;    // colour 9 everywhere
// The base is a multiple of 8, so auto-animation can replace the low three bits of the number and
// stay within these eight tiles. Colours start at 1 because a tile of colour 0 could not be told
// from the backdrop.
constexpr uint32_t kAnimBase = 48;    // tiles 48-55: colour 1-8 everywhere
constexpr int kSpriteSetTiles = 64;   // mask 63

// The index takes the low four bits and the palette the eight above them, so colour(255, 15) is
// 0xFF000FFF and matches palette entry 255 * 16 + 15 = 4095.
constexpr uint32_t colour(uint32_t palette, uint32_t index) { return 0xFF000000u | palette << 8 | index; }
constexpr uint32_t kBackdrop = colour(255, 15);

typedef std::vector<uint32_t> Row;

// A decoded tile takes 256 bytes, one per pixel, in rows of 16. The pointer leads into the current
// sprite_tiles, so take it only between video_init and video_shutdown; neither tile, row nor x is
// checked against its range.
uint8_t* sprite_pixel(uint32_t tile, int row, int x) { return sprite_tiles + tile * 256 + row * 16 + x; }

// Both banks receive the same values, so a test that must tell them apart changes an entry itself.
// Call this after video_init, which resets both converted banks.
void fill_palettes() {
    for (int bank = 0; bank < 2; bank++)
        for (uint32_t i = 0; i < 4096; i++) palette_bgra[bank][i] = colour(i >> 4, i & 15);
}

// Starts the video code with blank images and then draws the fixture tiles straight into the
// decoded set, so the scene tests do not depend on the bit-plane format. The 64 blank sprite tiles
// give the tile mask 63. If the ASSERT fails during SetUp, googletest skips the test body.
void init_video(uint64_t fix_size, uint32_t bank_type) {
    std::vector<uint8_t> sprites(kSpriteSetTiles * 128, 0), fix(fix_size, 0), system_fix(0x20000, 0);
    std::vector<uint8_t> lo(65536);
    // Entry shrink * 256 + u holds u for every shrink value. With u = 0x35 the lookup gives slot
    // 3, row 5, which is the unshrunk picture.
    for (int i = 0; i < 65536; i++) lo[i] = (uint8_t)i;  // every shrink row reads slot u >> 4, row u & 15
    ASSERT_EQ(0, video_init(sprites.data(), sprites.size(), fix.data(), fix_size, system_fix.data(), lo.data(),
                            bank_type));
    // This has to follow video_init, which supplies the buffer that sprite_pixel points into.
    for (int r = 0; r < 16; r++)
        for (int x = 0; x < 16; x++) {
            *sprite_pixel(kColumnsTile, r, x) = (uint8_t)x;
            *sprite_pixel(kRowsTile, r, x) = (uint8_t)r;
            *sprite_pixel(kSolidTile, r, x) = 9;
            for (int i = 0; i < 8; i++) *sprite_pixel(kAnimBase + i, r, x) = (uint8_t)(i + 1);
        }
    fill_palettes();
}

class Renderer : public ::testing::Test {
protected:
    void SetUp() override {
        reset_video_chip();
        init_video(256, 0);
    }
    // A test that needs other images calls video_shutdown itself and then initialises again; this
    // call releases whichever set is current at the end.
    void TearDown() override { video_shutdown(); }
};

// Packs the three control words of sprite j. set_sprite(0, 40, 496, 1) writes 0x0FFF, 0xF801 and
// 0x1400. X and Y are 9-bit values in bits 7-15, and size has bits 0-5, so a size above 63 would
// spill into the sticky bit 0x40.
void set_sprite(int j, unsigned x, unsigned y, unsigned size, unsigned hs = 15, unsigned vs = 255,
                bool sticky = false) {
    write_vram((uint16_t)(0x8000 + j), (uint16_t)(hs << 8 | vs));
    write_vram((uint16_t)(0x8200 + j), (uint16_t)(y << 7 | (sticky ? 0x40 : 0) | size));
    write_vram((uint16_t)(0x8400 + j), (uint16_t)(x << 7));
}

// A sprite owns 64 words, two per slot: slot 2 of sprite 1 is words 68 and 69. Only the low 16
// bits of the tile fit in the first word. In the attribute, the high byte is the palette, bits 4-7
// are tile bits 16-19, bits 2-3 select animation, bit 1 flips vertically and bit 0 horizontally.
void set_slot(int j, int v, uint32_t tile, uint16_t attribute) {
    write_vram((uint16_t)(j * 64 + 2 * v), (uint16_t)tile);
    write_vram((uint16_t)(j * 64 + 2 * v + 1), attribute);
}

// Every slot v of sprite j shows the rows tile in palette v + 1.
void slots_name_themselves(int j) {
    // A drawn pixel then reveals both lookups: palette 22 with colour 3 means slot 21, tile row 3.
    // Row 0 of the tile is transparent, so it shows nothing.
    for (int v = 0; v < 32; v++) set_slot(j, v, kRowsTile, (uint16_t)((v + 1) << 8));
}

// Tests count lines as the sprite hardware does, with 16 as the top of the picture, while
// render_line counts from 0 there. The row starts as zeros, which no colour() value equals, so a
// pixel left unwritten shows up as a difference.
Row render(int line) {
    Row row(kScreenWidth, 0);
    render_line(line - 16, row.data());
    return row;
}

Row backdrop_row() { return Row(kScreenWidth, kBackdrop); }

// Compares a whole row and names the first pixel that differs.
void expect_row(const Row& expected, const Row& actual, const char* name) {
    // Stops at the first difference, since one shifted sprite would otherwise report many pixels.
    // The failure is not fatal, so the remaining cases of a table still run.
    for (int x = 0; x < kScreenWidth; x++)
        if (expected[x] != actual[x]) {
            // std::hex comes after x is printed, so the position is decimal and both colours are
            // hexadecimal.
            ADD_FAILURE() << name << ": pixel " << x << " is " << std::hex << actual[x] << ", expected " << expected[x];
            return;
        }
}

TEST_F(Renderer, EmptySceneIsTheBackdropOfTheCurrentBank) {
    expect_row(backdrop_row(), render(16), "bank 0");
    // The two banks are equal until here; changing the backdrop entry in bank 1 alone makes the
    // switch visible.
    palette_bgra[1][4095] = 0xFF123456;
    set_palette_bank(1);
    expect_row(Row(kScreenWidth, 0xFF123456), render(100), "bank 1");
}

TEST_F(Renderer, SpriteLinesByYAndSize) {
    static const struct {
        const char* name;
        unsigned y, size;
        int line;
        int tile_row;  // -1: not drawn
    } kCases[] = {
        {"Y 496 top on line 16", 496, 1, 16, 0},  {"Y 496 row 5", 496, 1, 21, 5},
        {"Y 496 last row", 496, 1, 31, 15},       {"Y 496 past the bottom", 496, 1, 32, -1},
        {"Y 0 covers lines 0-15", 0, 1, 16, -1},  {"Y 500 wraps to line 12", 500, 2, 16, 4},
        {"size 2 second tile", 496, 2, 40, 8},    {"size 32 crosses line 239", 100, 32, 239, (239 + 100) & 15},
        {"size 0 draws nothing", 496, 0, 16, -1}, {"size 63 crosses like 32", 7, 63, 200, (200 + 7) & 15},
    };
    for (const auto& c : kCases) {
        reset_video_chip();
        set_sprite(0, 40, c.y, c.size);
        slots_name_themselves(0);
        Row expected = backdrop_row();
        // Both -1 (not drawn) and 0 (the transparent row) leave the plain backdrop as the expected
        // picture.
        if (c.tile_row > 0) {
            unsigned offset = (c.line + c.y) & 0x1FF;
            uint32_t palette = (offset & 0xFF) / 16 + 1;
            if (offset >= 256) palette = 32 - (255 - (offset & 0xFF)) / 16;
            for (int x = 40; x < 56; x++) expected[x] = colour(palette, c.tile_row);
        }
        expect_row(expected, render(c.line), c.name);
    }
}

// Source columns of each horizontal shrink value.
const char* const kShrinkColumns[16] = {
    "0000000010000000", "0000100010000000", "0000100010001000", "0010100010001000",
    "0010100010001010", "0010101010001010", "0010101010101010", "1010101010101010",
    "1010101011101010", "1011101011101010", "1011101011101011", "1011101111101011",
    "1011101111101111", "1111101111101111", "1111101111111111", "1111111111111111",
};

// Runs every shrink value both ways. Shrink hs keeps hs + 1 of the 16 columns, and the kept ones
// are packed together from X 100 with no gaps.
TEST_F(Renderer, HorizontalShrinkAndFlip) {
    for (int hs = 0; hs < 16; hs++)
        for (int flip = 0; flip < 2; flip++) {
            reset_video_chip();
            set_sprite(0, 100, 496, 1, hs);
            set_slot(0, 0, kColumnsTile, (uint16_t)(0x0300 | flip));
            Row expected = backdrop_row();
            int x = 100;
            for (int k = 0; k < 16; k++) {
                if (kShrinkColumns[hs][k] != '1') continue;
                // The shrink pattern is applied to the output position k and the flip only changes
                // which column is read there. At shrink 0 only k = 8 is kept, so the flipped
                // sprite shows column 7, not 8.
                int source = flip ? 15 - k : k;
                if (source) expected[x] = colour(3, source);
                // x moves on even when the source is the transparent column 0, because such a
                // column still takes up a screen position.
                x++;
            }
            std::string name = "hs " + std::to_string(hs) + (flip ? " flipped" : "");
            expect_row(expected, render(20), name.c_str());
        }
}

// Writes out a few results as plain numbers, so that the shrink rules do not rest on
// kShrinkColumns alone.
TEST_F(Renderer, HandComputedShrinkRows) {
    set_sprite(0, 10, 496, 1, 0);   // column 8 only
    set_sprite(1, 20, 496, 1, 1);   // columns 4 and 8
    set_sprite(2, 30, 496, 1, 7);   // even columns
    set_sprite(3, 50, 496, 1, 0);   // flipped: column 7
    set_slot(0, 0, kColumnsTile, 0x0100);
    set_slot(1, 0, kColumnsTile, 0x0100);
    set_slot(2, 0, kColumnsTile, 0x0100);
    set_slot(3, 0, kColumnsTile, 0x0101);
    Row expected = backdrop_row();
    expected[10] = colour(1, 8);
    expected[20] = colour(1, 4);
    expected[21] = colour(1, 8);
    for (int i = 1; i < 8; i++) expected[30 + i] = colour(1, 2 * i);  // column 0 is transparent
    expected[50] = colour(1, 7);
    expect_row(expected, render(16), "shrink 0, 1, 7 and flipped 0");
}

// Column c lands at (X + c) & 511 and is visible below 320. At X 500, columns 0-11 fall on 500-511
// and column 12 wraps to pixel 0, so four columns remain. X 496 ends exactly at 511 and shows
// nothing.
TEST_F(Renderer, HorizontalPositionsAndWrap) {
    static const struct {
        const char* name;
        unsigned x;
        int first_pixel;   // where source column `first_column` lands
        int first_column;
        int columns;       // how many land on screen
    } kCases[] = {
        {"X 500 enters at the left", 500, 0, 12, 4},
        {"X 497 shows its last column", 497, 0, 15, 1},
        {"X 511", 511, 0, 1, 15},
        {"X 304 touches the right edge", 304, 304, 0, 16},
        {"X 310 is cut at 320", 310, 310, 0, 10},
        {"X 320 is off screen", 320, 0, 0, 0},
        {"X 496 is off screen", 496, 0, 0, 0},
    };
    for (const auto& c : kCases) {
        reset_video_chip();
        set_sprite(0, c.x, 496, 1);
        set_slot(0, 0, kColumnsTile, 0x0500);
        Row expected = backdrop_row();
        for (int i = 0; i < c.columns; i++)
            if (c.first_column + i) expected[c.first_pixel + i] = colour(5, c.first_column + i);
        expect_row(expected, render(16), c.name);
    }
}

TEST_F(Renderer, ShrunkSpriteWrapsAtTheLeftEdge) {
    set_sprite(0, 510, 496, 1, 7);  // even columns: 0 at 510, 2 at 511, 4 at 0, ...
    set_slot(0, 0, kColumnsTile, 0x0500);
    Row expected = backdrop_row();
    // The first two kept columns, 0 and 2, stay off screen at 510 and 511, so the loop starts at i
    // = 2: column 4 on pixel 0, up to column 14 on pixel 5.
    for (int i = 2; i < 8; i++) expected[i - 2] = colour(5, 2 * i);
    expect_row(expected, render(16), "shrink 7 at X 510");
}

TEST_F(Renderer, StickyChains) {
    set_sprite(10, 100, 496, 2, 15, 255);
    set_sprite(11, 7, 300, 9, 15, 0, true);   // own Y, size and vertical shrink are ignored
    set_sprite(12, 7, 300, 9, 15, 0, true);
    set_sprite(20, 50, 496, 2, 0);           // one pixel wide
    set_sprite(21, 0, 0, 0, 15, 0, true);    // starts one pixel to its right
    for (int j : {10, 11, 12}) set_slot(j, 1, kSolidTile, (uint16_t)(j << 8));
    for (int j : {20, 21}) set_slot(j, 1, kColumnsTile, (uint16_t)(j << 8));
    // A shrink row 0 that would show if a chained sprite used its own value.
    for (int u = 0; u < 256; u++) l0_table[u] = 0x00;
    // The table was edited directly and not through write_vram, so the flag is raised by hand. The
    // zero bytes would pick slot 0 instead of slot 1 for a chained sprite that used its own shrink
    // of 0.
    sprite_controls_changed = true;
    Row expected = backdrop_row();
    for (int i = 0; i < 16; i++) {
        expected[100 + i] = colour(10, 9);
        expected[116 + i] = colour(11, 9);
        expected[132 + i] = colour(12, 9);
        expected[51 + i] = i ? colour(21, i) : kBackdrop;
    }
    expected[50] = colour(20, 8);
    expect_row(expected, render(16 + 16), "line 32: second tiles of the chain");
    expect_row(backdrop_row(), render(48), "line 48: the chain's size 2 has ended");
}

// The step to the next sprite is the drawn width, shrink + 1, not a fixed 16: 100 + 4 = 104, then
// 104 + 2 = 106.
TEST_F(Renderer, StickyChainAdvancesByEachSpritesOwnShrink) {
    set_sprite(0, 100, 496, 1, 3);           // 4 columns: 2, 4, 8, 12
    set_sprite(1, 0, 0, 0, 1, 0, true);      // at 104: columns 4, 8
    set_sprite(2, 0, 0, 0, 15, 0, true);     // at 106
    for (int j = 0; j < 3; j++) set_slot(j, 0, kColumnsTile, (uint16_t)((j + 1) << 8));
    Row expected = backdrop_row();
    const int first[4] = {2, 4, 8, 12};
    for (int i = 0; i < 4; i++) expected[100 + i] = colour(1, first[i]);
    expected[104] = colour(2, 4);
    expected[105] = colour(2, 8);
    for (int i = 1; i < 16; i++) expected[106 + i] = colour(3, i);
    expect_row(expected, render(16), "chain of shrinks 3, 1, 15");
}

TEST_F(Renderer, StickyXWrapsAt512) {
    set_sprite(0, 490, 496, 1);
    set_sprite(1, 0, 0, 0, 15, 0, true);  // 506
    set_sprite(2, 0, 0, 0, 15, 0, true);  // 522 & 511 = 10
    for (int j = 0; j < 3; j++) set_slot(j, 0, kColumnsTile, (uint16_t)((j + 1) << 8));
    Row expected = backdrop_row();
    // Sprite 1 starts at 506, so its columns 0-5 fill 506-511 and column 6 is the first one on
    // screen, at pixel 0.
    for (int i = 6; i < 16; i++) expected[i - 6] = colour(2, i);
    for (int i = 0; i < 16; i++) expected[10 + i] = i ? colour(3, i) : kBackdrop;
    expect_row(expected, render(16), "chain across X 511");
}

TEST_F(Renderer, SizeZeroChainDrawsNothingAndIsNotCounted) {
    set_sprite(0, 200, 496, 0, 3);
    set_sprite(1, 0, 0, 5, 15, 0, true);  // inherits size 0
    set_slot(0, 0, kSolidTile, 0x0100);
    set_slot(1, 0, kSolidTile, 0x0100);
    // These 96 sprites fill the per-line limit exactly. Had even one of the two size-0 sprites
    // been counted, pixel 95 would be missing.
    for (int j = 2; j < 2 + 96; j++) {
        set_sprite(j, (unsigned)(j - 2), 496, 1, 0);
        set_slot(j, 0, kColumnsTile, 0x0200);
    }
    Row expected = backdrop_row();
    for (int x = 0; x < 96; x++) expected[x] = colour(2, 8);
    expect_row(expected, render(16), "96 sprites after a size-0 chain");
}

TEST_F(Renderer, PerLineLimitCountsOffScreenSprites) {
    for (int j = 0; j < 5; j++) set_sprite(j, 0, 496, 0);  // size 0: never counted
    for (int j = 5; j < 15; j++) set_sprite(j, 400, 496, 1);  // lines 16-31, off screen
    for (int j = 15; j < 115; j++) {
        set_sprite(j, (unsigned)(j - 15), 496, 4, 0);  // lines 16-79, one pixel each at X 0-99
        set_slot(j, 0, kColumnsTile, 0x0200);
        set_slot(j, 1, kColumnsTile, 0x0200);
    }
    // The fix map is stored by column: 0x7000 + 32 * column + row. This tile shows that the fix
    // layer is still drawn on a line where the sprites have reached their limit.
    write_vram(0x7000 + 32 * 39 + 2, 0x1007);  // a fix tile over the right edge on lines 16-23
    for (int x = 0; x < 8; x++) fix_tiles_system[7 * 64 + x] = 4;
    Row expected = backdrop_row();
    for (int x = 0; x < 86; x++) expected[x] = colour(2, 8);
    for (int x = 312; x < 320; x++) expected[x] = colour(1, 4);
    expect_row(expected, render(16), "10 off screen + 86 drawn");
    expected = backdrop_row();
    for (int x = 0; x < 96; x++) expected[x] = colour(2, 8);
    expect_row(expected, render(40), "96 drawn where the off-screen ones end");
}

TEST_F(Renderer, LaterSpritesCoverEarlierOnesExceptWhereTransparent) {
    set_sprite(0, 100, 496, 1);
    set_sprite(1, 100, 496, 1);
    set_slot(0, 0, kSolidTile, 0x0100);
    set_slot(1, 0, kColumnsTile, 0x0200);
    Row expected = backdrop_row();
    expected[100] = colour(1, 9);
    for (int i = 1; i < 16; i++) expected[100 + i] = colour(2, i);
    expect_row(expected, render(16), "columns tile over the solid tile");
}

TEST_F(Renderer, VerticalFlip) {
    set_sprite(0, 0, 496, 1);
    set_sprite(1, 20, 496, 1);
    set_slot(0, 0, kRowsTile, 0x0100);
    set_slot(1, 0, kRowsTile, 0x0102);
    Row expected = backdrop_row();
    for (int i = 0; i < 16; i++) {
        expected[i] = colour(1, 3);
        expected[20 + i] = colour(1, 12);
    }
    expect_row(expected, render(19), "row 3 and its flip");
}

// A synthetic shrink table: the lookup byte picks the tile slot (palette)
// and the tile row (colour); the lower half and the repeats mirror it.
TEST_F(Renderer, VerticalShrinkThroughTheL0Table) {
    // Up to size 32, offsets 256-511 look up u = 255 - (offset & 255) and mirror the result to
    // slot 31 - s, row 15 - r. Above 32 the picture repeats every 2 * (shrink + 1) lines, with the
    // second part mirrored. For shrink 3 and offset 13: 13 mod 8 = 5, u = 7 - 5 = 2, byte 0x21
    // means slot 2, row 1, and the mirror gives slot 29, row 14.
    static const struct {
        const char* name;
        unsigned size, shrink;
        unsigned offset;          // line offset (line + Y) & 0x1FF
        uint8_t lookup_at_u;      // index u into the shrink row
        uint8_t lookup;           // the byte placed there
        unsigned slot, row;       // what is drawn
    } kCases[] = {
        {"upper half", 32, 100, 0, 0, 0x35, 3, 5},
        {"upper half, other line", 32, 100, 200, 200, 0x9C, 9, 12},
        {"lower half mirrors u", 32, 100, 511, 0, 0x35, 28, 10},
        {"lower half first line", 32, 100, 256, 255, 0x12, 30, 13},
        {"size 33, shrink 255 is size 32", 33, 255, 300, 211, 0xD3, 18, 12},
        {"size 33, shrink 127 mirrors above 127", 33, 127, 130, 125, 0x47, 27, 8},
        {"size 33, shrink 127, lower half back up", 33, 127, 300, 44, 0x9C, 9, 12},
        {"size 40, shrink 3 repeats every 8", 40, 3, 10, 2, 0x21, 2, 1},
        {"size 40, shrink 3 mirrored copy", 40, 3, 13, 2, 0x21, 29, 14},
        {"size 2 shrunk", 2, 50, 20, 20, 0x01, 0, 1},
    };
    for (const auto& c : kCases) {
        reset_video_chip();
        l0_table[c.shrink * 256 + c.lookup_at_u] = c.lookup;
        unsigned line = 100;
        set_sprite(0, 60, (c.offset - line) & 0x1FF, c.size, 15, c.shrink);
        slots_name_themselves(0);
        Row expected = backdrop_row();
        for (int x = 60; x < 76; x++) expected[x] = c.row ? colour(c.slot + 1, c.row) : kBackdrop;
        expect_row(expected, render((int)line), c.name);
        // Puts the entry back to its unshrunk value, so each case runs with a single changed byte.
        l0_table[c.shrink * 256 + c.lookup_at_u] = c.lookup_at_u;
    }
}

TEST_F(Renderer, AutoAnimation) {
    static const struct {
        const char* name;
        uint16_t attribute;
        uint32_t colour_index;  // tile 48 + n shows colour n + 1
    } kCases[] = {
        {"no animation: 0x1230", 0x0000, 1},
        {"8 tiles: 0x1235", 0x0008, 6},
        {"4 tiles: 0x1231", 0x0004, 2},
        {"both bits act as 8 tiles", 0x000C, 6},
    };
    // The count 13 is binary 1101. Its low three bits give 5 and its low two give 1, so the
    // 8-tile, 4-tile and still cases end on three different tiles.
    for (int i = 0; i < 13; i++) lspc_vblank();
    ASSERT_EQ(13, anim_counter);
    for (const auto& c : kCases) {
        set_sprite(0, 0, 496, 1);
        set_slot(0, 0, 0x1230, (uint16_t)(0x0400 | c.attribute));  // 0x1230 & 63 = 48
        Row expected = backdrop_row();
        for (int x = 0; x < 16; x++) expected[x] = colour(4, c.colour_index);
        expect_row(expected, render(16), c.name);
    }
}

TEST_F(Renderer, TileNumbersWrapAtTheSetSize) {
    set_sprite(0, 0, 496, 1);
    set_slot(0, 0, kSpriteSetTiles + kColumnsTile, 0x01F0);  // bits 16-19 and 64 vanish under mask 63
    Row expected = backdrop_row();
    for (int x = 1; x < 16; x++) expected[x] = colour(1, x);
    expect_row(expected, render(16), "tile 0xF0041 draws tile 1");
}

// Bits 16-19 matter only in a set large enough not to mask them off. An image of 0x30001 tiles is
// rounded up to 0x40000, giving mask 0x3FFFF, and attribute 0x0130 supplies palette 1 and tile
// bits 3 << 16.
TEST_F(Renderer, AttributeSuppliesTileBits16To19) {
    video_shutdown();
    std::vector<uint8_t> image((0x30000 + 1) * 128, 0), fix(32, 0), system_fix(0x20000, 0), lo(65536);
    for (int i = 0; i < 65536; i++) lo[i] = (uint8_t)i;
    image[0x30000 * 128 + 64] = 0xFF;  // tile 0x30000: row 0, columns 0-7 colour 1
    ASSERT_EQ(0, video_init(image.data(), image.size(), fix.data(), 32, system_fix.data(), lo.data(), 0));
    ASSERT_EQ(0x3FFFFu, sprite_tile_mask);
    // The second video_init has reset the converted colours, so the test palette must be written
    // again.
    fill_palettes();
    set_sprite(0, 0, 496, 1);
    set_slot(0, 0, 0x0000, 0x0130);
    Row expected = backdrop_row();
    for (int x = 0; x < 8; x++) expected[x] = colour(1, 1);
    expect_row(expected, render(16), "tile 0x30000");
}

// A fix map word holds the palette in its top four bits and the tile in the low twelve. Colours
// run from x + y + 1, and column 7 of the tile is left transparent, so the sprite behind it shows
// at pixel 31.
TEST_F(Renderer, FixLayerFromSystemTiles) {
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) fix_tiles_system[5 * 64 + y * 8 + x] = (uint8_t)(x < 7 ? x + y + 1 : 0);
    write_vram(0x7000 + 32 * 3 + 2, 0x2005);    // column 3, row 2: lines 16-23
    write_vram(0x7000 + 32 * 39 + 29, 0xF005);  // column 39, row 29: lines 232-239
    set_sprite(0, 20, 496, 1);
    set_slot(0, 0, kSolidTile, 0x0100);
    Row expected = backdrop_row();
    for (int x = 20; x < 36; x++) expected[x] = colour(1, 9);
    for (int x = 0; x < 7; x++) expected[24 + x] = colour(2, x + 3);  // line 18: tile row 2
    expect_row(expected, render(18), "system tile 5 over a sprite");
    expected = backdrop_row();
    for (int x = 0; x < 7; x++) expected[312 + x] = colour(15, x + 8);
    expect_row(expected, render(239), "last column, last row");
}

// The fixture's 256 bytes of cart fix data make 8 tiles. A map word naming a tile beyond them
// draws nothing and leaves the sprite visible.
TEST_F(Renderer, FixLayerFromCartTiles) {
    for (int t = 1; t < 8; t++)  // tile 0, which the rest of the map shows, stays empty
        for (int i = 0; i < 64; i++) fix_tiles_cart[t * 64 + i] = (uint8_t)(t + 1);
    set_fix_source(0);
    write_vram(0x7000 + 32 * 0 + 4, 0x1003);   // tile 3: colour 4
    write_vram(0x7000 + 32 * 1 + 4, 0x1008);   // tile 8: past the count of 8
    write_vram(0x7000 + 32 * 2 + 4, 0x1FFF);
    set_sprite(0, 8, 496, 4);
    set_slot(0, 1, kSolidTile, 0x0100);
    Row expected = backdrop_row();
    for (int x = 0; x < 8; x++) expected[x] = colour(1, 4);
    for (int x = 8; x < 24; x++) expected[x] = colour(1, 9);  // the sprite shows through columns 1 and 2
    expect_row(expected, render(35), "cart tiles");
}

void set_cart_fix_tile(uint32_t tile, uint8_t index) {
    for (int i = 0; i < 64; i++) fix_tiles_cart[tile * 64 + i] = index;
}

// Each bank word covers six columns with two bits apiece, the leftmost column in bits 11-10, and
// the bits are stored inverted: 11 is bank 0, 10 is bank 1, 00 is bank 3. The bank goes above the
// 12-bit tile number, so tile 1 in bank 1 is 0x1001.
TEST_F(Renderer, FixBanking) {
    video_shutdown();
    init_video(0x40000, 1);  // 8,192 tiles: banked
    ASSERT_EQ(1, fix_banking);
    set_fix_source(0);
    for (uint32_t bank = 0; bank < 2; bank++) set_cart_fix_tile(bank << 12 | 1, (uint8_t)(bank + 1));
    for (int c = 0; c < 40; c++)
        for (int r = 0; r < 32; r++) write_vram((uint16_t)(0x7000 + 32 * c + r), 0x1001);
    // Row 4 (lines 32-39) takes its banks from the words of row 3.
    write_vram(0x7500 + 32 * 0 + 3, 0x0FFF);  // bank 0 for columns 0-5
    write_vram(0x7500 + 32 * 1 + 3, 0x0FAF);  // 11 11 10 10 11 11: columns 8-9 bank 1
    write_vram(0x7500 + 32 * 6 + 3, 0x0000);  // bank 3 for columns 36-39 (tile 0x3001 is empty)
    Row expected = backdrop_row();
    for (int c = 0; c < 36; c++) {
        uint8_t index = c == 8 || c == 9 ? 2 : 1;
        if (c >= 12) index = 0;  // groups 2-5 read 0x0000 too: bank 3
        for (int x = 0; x < 8; x++)
            if (index) expected[8 * c + x] = colour(1, index);
    }
    expect_row(expected, render(32), "banks from the row above");

    // Row 0 takes its banks from row 31.
    write_vram(0x7500 + 32 * 0 + 31, 0x0BFF);  // column 0: bits 11-10 = 10: bank 1
    std::vector<uint16_t> entries(kScreenWidth, 4095);
    render_fix_line(3, entries.data());
    for (int x = 0; x < 8; x++) EXPECT_EQ(0x12, entries[x]) << x;
    EXPECT_EQ(0x11, entries[8]);     // column 1: bits 9-8 = 11: bank 0
    EXPECT_EQ(4095, entries[48]);    // group 1's word of row 31 is 0: bank 3

    set_fix_source(1);  // the system tiles are never banked
    for (int x = 0; x < 8; x++) fix_tiles_system[1 * 64 + 8 * 0 + x] = 7;
    expected = backdrop_row();
    for (int x = 0; x < 320; x++) expected[x] = colour(1, 7);
    expect_row(expected, render(32), "system tiles ignore the banks");
}

// With bank type 1 the zero word would send column 5 to bank 3. Type 2 ignores it and draws tile
// 0x0FFF as named in the map.
TEST_F(Renderer, OtherBankTypesDrawUnbanked) {
    video_shutdown();
    init_video(0x40000, 2);
    set_fix_source(0);
    set_cart_fix_tile(0x0FFF, 3);
    write_vram(0x7000 + 32 * 5 + 2, 0x1FFF);
    write_vram(0x7500 + 32 * 0 + 1, 0x0000);
    Row expected = backdrop_row();
    for (int x = 40; x < 48; x++) expected[x] = colour(1, 3);
    expect_row(expected, render(16), "type 2");
}

TEST_F(Renderer, ControlWordChangesShowOnTheNextLine) {
    set_sprite(0, 0, 496, 2);
    set_slot(0, 0, kSolidTile, 0x0100);
    set_slot(0, 1, kSolidTile, 0x0100);
    Row expected = backdrop_row();
    for (int x = 0; x < 16; x++) expected[x] = colour(1, 9);
    expect_row(expected, render(16), "at X 0");
    write_vram(0x8400, 200 << 7);
    expected = backdrop_row();
    for (int x = 200; x < 216; x++) expected[x] = colour(1, 9);
    expect_row(expected, render(17), "moved to X 200");
}

}  // namespace
