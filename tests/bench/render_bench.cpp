// Whole frames through render_line: a worst case (more than the per-line
// limit of unshrunk 16-pixel sprites crossing every line, a full fix layer)
// and a typical scene (about 40 sprites per line: a chained background of
// tall sprites plus smaller ones, half the fix layer). items_per_second is
// frames per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "video/lspc.h"
#include "video/render.h"
#include "video/tiles.h"

namespace {

uint32_t seed = 12345;
uint32_t next_random() {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
}

void write_vram(uint16_t address, uint16_t word) {
    lspc_write(0x3C0000, address);
    lspc_write(0x3C0002, word);
}

// Random colour index: transparent with the given chance in 256.
uint8_t random_index(uint32_t transparent) { return next_random() % 256 < transparent ? 0 : (uint8_t)(1 + next_random() % 15); }

// Sprite image of 1,024 tiles from one-byte-per-pixel tiles: the planes are
// built so that decoding gives back the pixels.
void encode_sprite_tile(const uint8_t* pixels, uint8_t* tile) {
    for (int r = 0; r < 16; r++)
        for (int x = 0; x < 16; x++) {
            uint8_t* planes = tile + (x < 8 ? 64 : 0) + 4 * r;
            int bit = x & 7, p = pixels[16 * r + x];
            planes[0] |= (uint8_t)((p & 1) << bit);
            planes[2] |= (uint8_t)((p >> 1 & 1) << bit);
            planes[1] |= (uint8_t)((p >> 2 & 1) << bit);
            planes[3] |= (uint8_t)((p >> 3 & 1) << bit);
        }
}

// Tiles 0-511 mixed (a quarter of the pixels transparent), 512-767 solid,
// 768-1023 sparse (three quarters transparent). Fix tiles: a quarter
// transparent, tile 0 empty. An L0 table shrinking by s + 1 / 256.
void set_up_video() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    std::vector<uint8_t> sprites(16384 * 128, 0), fix(0x20000), system_fix(0x20000, 0), lo(65536);
    for (int t = 0; t < 16384; t++) {
        uint8_t pixels[256];
        uint32_t transparent = t % 1024 < 512 ? 64 : t % 1024 < 768 ? 0 : 192;
        for (uint8_t& p : pixels) p = random_index(transparent);
        encode_sprite_tile(pixels, &sprites[t * 128]);
    }
    for (int i = 32; i < 0x20000; i++) system_fix[i] = (uint8_t)(random_index(64) | random_index(64) << 4);
    for (int s = 0; s < 256; s++)
        for (int u = 0; u < 256; u++) lo[s * 256 + u] = (uint8_t)(u * (s + 1) / 256);
    video_init(sprites.data(), sprites.size(), fix.data(), fix.size(), system_fix.data(), lo.data(), 0);
    for (uint32_t i = 0; i < 4096; i++) palette_write(0x400000 + 2 * i, (uint16_t)next_random());
}

void set_sprite(int j, unsigned x, unsigned y, unsigned size, unsigned hs, bool sticky, uint32_t tiles = 16384) {
    write_vram((uint16_t)(0x8000 + j), (uint16_t)(hs << 8 | 0xFF));
    write_vram((uint16_t)(0x8200 + j), (uint16_t)(y << 7 | (sticky ? 0x40 : 0) | size));
    write_vram((uint16_t)(0x8400 + j), (uint16_t)(x << 7));
    for (int v = 0; v < 32; v++) {
        write_vram((uint16_t)(j * 64 + 2 * v), (uint16_t)(next_random() % tiles));
        write_vram((uint16_t)(j * 64 + 2 * v + 1), (uint16_t)((next_random() & 0xFF00) | (next_random() & 3)));
    }
}

void fill_fix(int every) {
    for (int c = 0; c < 40; c++)
        for (int r = 0; r < 32; r++) {
            uint16_t tile = (c + r) % every == 0 ? (uint16_t)(1 + next_random() % 4095) : 0;
            write_vram((uint16_t)(0x7000 + 32 * c + r), (uint16_t)((next_random() & 0xF000) | tile));
        }
}

void render_frames(benchmark::State& state) {
    for (auto _ : state) {
        for (int row = 0; row < kScreenHeight; row++) render_line(row, framebuffer + row * kScreenWidth);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_WorstCaseFrame(benchmark::State& state) {
    set_up_video();
    video_reset();
    set_fix_source(1);
    // 120 sprites of 32 tiles cross every line; the pass stops at the 97th.
    // All of them use the mixed tiles.
    for (int j = 0; j < 120; j++) set_sprite(j, (unsigned)(j * 37) % 305, 0, 32, 15, false, 512);
    fill_fix(1);
    render_frames(state);
}

void BM_TypicalFrame(benchmark::State& state) {
    set_up_video();
    video_reset();
    set_fix_source(1);
    // A background of 21 chained 32-tile sprites over the whole width...
    set_sprite(0, 0, 0, 32, 15, false);
    for (int j = 1; j < 21; j++) set_sprite(j, 0, 0, 0, 15, true);
    // ...and 150 sprites of 2 tiles scattered over the lines (about 20 per
    // line), some shrunk, some flipped, some at the right edge.
    for (int j = 21; j < 171; j++)
        set_sprite(j, next_random() % 330, (unsigned)(496 + (j * 31) % 240) & 0x1FF, 2,
                   j % 5 == 0 ? next_random() % 16 : 15, false);
    fill_fix(2);
    render_frames(state);
}

BENCHMARK(BM_WorstCaseFrame);
BENCHMARK(BM_TypicalFrame);

}  // namespace
