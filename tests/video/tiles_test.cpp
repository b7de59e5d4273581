// Decoding of sprite and fix tiles from their bit planes, the power-of-two
// sprite set, and video_init's set-up and failure path.
#include <gtest/gtest.h>

#include <vector>

#include "video/lspc.h"
#include "video/tiles.h"

namespace {

// One lit bit in an otherwise blank tile, and the single pixel it must produce.
struct SpriteBitCase {
    const char* name;
    int byte;  // offset in the 128-byte tile
    uint8_t value;
    int row, column, colour;
};

// The first 64 bytes hold columns 8-15 and the last 64 columns 0-7, with four bytes per row. Bytes
// 0-3 of a row feed planes 0, 2, 1 and 3, and bit n is column n. For example, byte 64 + 4 * 5 + 2
// = 86 with bit 4 set gives row 5, column 4, colour 2.
TEST(SpriteTiles, OneBitPerPlaneAndColumnHalf) {
    static const SpriteBitCase kCases[] = {
        {"b0 bit 0: plane 0, left half", 64, 0x01, 0, 0, 1},
        {"b2 bit 0: plane 1", 66, 0x01, 0, 0, 2},
        {"b1 bit 0: plane 2", 65, 0x01, 0, 0, 4},
        {"b3 bit 7: plane 3, column 7", 67, 0x80, 0, 7, 8},
        {"b0 in the right half", 0, 0x01, 0, 8, 1},
        {"b3 bit 7 in the right half", 3, 0x80, 0, 15, 8},
        {"row 5, b2 bit 4", 64 + 4 * 5 + 2, 0x10, 5, 4, 2},
        {"row 15, right half, b1 bit 6", 4 * 15 + 1, 0x40, 15, 14, 4},
    };
    for (const SpriteBitCase& c : kCases) {
        std::vector<uint8_t> image(128, 0);
        image[c.byte] = c.value;
        decode_sprite_tiles(image.data(), image.size());
        ASSERT_NE(nullptr, sprite_tiles);
        // All 256 pixels are compared, so a bit that also lands in a second place is caught.
        for (int r = 0; r < 16; r++)
            for (int x = 0; x < 16; x++)
                EXPECT_EQ(r == c.row && x == c.column ? c.colour : 0, sprite_tiles[16 * r + x])
                    << c.name << " at row " << r << " column " << x;
    }
    video_shutdown();
}

TEST(SpriteTiles, SecondTileAndAllPlanes) {
    std::vector<uint8_t> image(256, 0);
    for (int i = 64; i < 68; i++) image[128 + i] = 0xFF;  // tile 1, row 0, columns 0-7 all colour 15
    decode_sprite_tiles(image.data(), image.size());
    for (int x = 0; x < 16; x++) EXPECT_EQ(x < 8 ? 15 : 0, sprite_tiles[256 + x]) << x;
    for (int x = 0; x < 256; x++) EXPECT_EQ(0, sprite_tiles[x]) << x;
    video_shutdown();
}

// The mask is the set size minus one, where the size is the smallest power of two that holds the
// whole tiles, and at least 1. 1025 tiles need 2048, so the mask is 2047; 100 bytes hold no whole
// tile and still give a set of one blank tile.
TEST(SpriteTiles, SetSizeIsAPowerOfTwo) {
    static const struct {
        uint64_t bytes;
        uint32_t mask;
    } kCases[] = {
        {1000 * 128, 1023}, {1000 * 128 + 50, 1023}, {1024 * 128, 1023}, {1025 * 128, 2047},
        {128, 0},           {100, 0},                {0, 0},             {3 * 128, 3},
    };
    for (const auto& c : kCases) {
        std::vector<uint8_t> image(c.bytes, 0xFF);
        EXPECT_EQ(c.mask, decode_sprite_tiles(image.data(), c.bytes)) << c.bytes;
        EXPECT_EQ(c.mask, sprite_tile_mask) << c.bytes;
        ASSERT_NE(nullptr, sprite_tiles);
        uint64_t whole = c.bytes / 128;
        // Tiles added to reach the power of two must be blank, and a trailing partial tile counts
        // as blank too, although the image is filled with 0xFF.
        for (uint64_t t = 0; t <= c.mask; t++)
            EXPECT_EQ(t < whole ? 15 : 0, sprite_tiles[t * 256 + 255]) << c.bytes << " tile " << t;
    }
    video_shutdown();
}

// A fix tile takes 32 bytes in four column pairs of eight rows: bytes 16-23 are columns 0-1, 24-31
// columns 2-3, 0-7 columns 4-5 and 8-15 columns 6-7. The low nibble is the left pixel, so 0x21
// gives 1 and then 2.
TEST(FixTiles, TwoPixelsPerByteLowNibbleFirst) {
    std::vector<uint8_t> image(64, 0);
    image[16] = 0x21;
    image[24] = 0x43;
    image[0 + 3] = 0x65;   // row 3, columns 4-5
    image[8 + 7] = 0x87;   // row 7, columns 6-7
    image[32 + 16] = 0xF9;  // tile 1, row 0, columns 0-1
    uint8_t* tiles = decode_fix_tiles(image.data(), image.size());
    ASSERT_NE(nullptr, tiles);
    const uint8_t row0[8] = {1, 2, 3, 4, 0, 0, 0, 0};
    for (int x = 0; x < 8; x++) EXPECT_EQ(row0[x], tiles[x]) << x;
    EXPECT_EQ(5, tiles[8 * 3 + 4]);
    EXPECT_EQ(6, tiles[8 * 3 + 5]);
    EXPECT_EQ(7, tiles[8 * 7 + 6]);
    EXPECT_EQ(8, tiles[8 * 7 + 7]);
    EXPECT_EQ(9, tiles[64 + 0]);
    EXPECT_EQ(15, tiles[64 + 1]);
    int set = 0;
    for (int i = 0; i < 128; i++) set += tiles[i] != 0;
    // Five bytes with two non-zero nibbles each make ten pixels; a higher count would mean that a
    // pixel was written twice.
    EXPECT_EQ(10, set);
    free(tiles);
}

// The smallest set of images the tests pass to video_init: one blank sprite tile, 4096 system fix
// tiles and a full shrink table. Each test has its own copy to change.
struct InitImages {
    std::vector<uint8_t> sprites = std::vector<uint8_t>(128, 0);
    std::vector<uint8_t> system_fix = std::vector<uint8_t>(0x20000, 0);
    std::vector<uint8_t> lo = std::vector<uint8_t>(65536, 0);
};

// 0x20000 bytes are exactly 4096 tiles, which a 12-bit tile number can reach, so banking stays
// off. One more tile, 0x20020 bytes, turns it on if the type is not 0.
TEST(VideoInit, FixBankingNeedsATypeAndMoreThan4096Tiles) {
    static const struct {
        uint64_t fix_size;
        uint32_t type;
        int banking;
    } kCases[] = {{0x20000, 1, 0}, {0x40000, 1, 1}, {0x40000, 0, 0}, {0x20020, 2, 1}, {0, 1, 0}};
    InitImages images;
    for (const auto& c : kCases) {
        // The extra byte keeps data() from being null when the size is 0.
        std::vector<uint8_t> fix(c.fix_size + 1, 0);
        ASSERT_EQ(0, video_init(images.sprites.data(), 128, fix.data(), c.fix_size, images.system_fix.data(),
                                images.lo.data(), c.type));
        EXPECT_EQ(c.banking, fix_banking) << c.fix_size << " type " << c.type;
        EXPECT_EQ((int32_t)c.type, fix_bank_type);
        EXPECT_EQ(c.fix_size / 32, fix_tile_count);
        EXPECT_NE(nullptr, fix_tiles_cart);
        EXPECT_NE(nullptr, fix_tiles_system);
    }
    video_shutdown();
}

// Loading resets the converted colours to 0xFF040404 in both banks but leaves the palette word
// written before it readable.
TEST(VideoInit, CopiesL0AndResetsConvertedColoursOnly) {
    InitImages images;
    for (int i = 0; i < 65536; i++) images.lo[i] = (uint8_t)(i * 7 + 3);
    images.system_fix[0x20000 - 32 + 8 + 7] = 0x50;  // the last tile's last row, column 7
    set_palette_bank(0);
    palette_write(0x400020, 0x7FFF);
    ASSERT_EQ(0, video_init(images.sprites.data(), 128, images.sprites.data(), 64, images.system_fix.data(),
                            images.lo.data(), 0));
    for (int i = 0; i < 65536; i++) ASSERT_EQ(images.lo[i], l0_table[i]) << i;
    for (int bank = 0; bank < 2; bank++)
        for (int i = 0; i < 4096; i++) ASSERT_EQ(0xFF040404u, palette_bgra[bank][i]) << bank << " " << i;
    EXPECT_EQ(0x7FFF, palette_read(0x400020));
    EXPECT_EQ(5, fix_tiles_system[4095 * 64 + 63]);
    EXPECT_EQ(2u, fix_tile_count);
    // Palette memory survives video_init, so the word is cleared here to keep it from reaching
    // later tests.
    palette_write(0x400020, 0);
    EXPECT_EQ(0, video_shutdown());
    EXPECT_EQ(nullptr, sprite_tiles);
    EXPECT_EQ(nullptr, fix_tiles_cart);
    EXPECT_EQ(nullptr, fix_tiles_system);
}

// 2^63 bytes divided by 128 are 2^56 tiles, and at 256 bytes each the set would need 2^64 bytes,
// one more than a 64-bit size can express. The failure must leave a null pointer and a zero mask.
TEST(VideoInit, UnallocatableSpriteSetEndsWithAnErrorLine) {
    InitImages images;
    testing::internal::CaptureStderr();
    // 2^56 tiles of 256 bytes cannot exist; nothing of the image is read.
    int result = video_init(images.sprites.data(), 1ull << 63, images.sprites.data(), 32, images.system_fix.data(),
                            images.lo.data(), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(-1, result);
    EXPECT_EQ(nullptr, sprite_tiles);
    EXPECT_EQ(0u, sprite_tile_mask);
    EXPECT_EQ("error: not enough memory for 72057594037927936 sprite tiles\n", err);
    video_shutdown();
}

}  // namespace
