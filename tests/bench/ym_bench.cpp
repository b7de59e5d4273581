// Speed of the sound side: ym_generate with every unit of the YM2610 busy
// (four FM channels with the LFO, three SSG tones with noise and the
// envelope, six ADPCM-A channels and ADPCM-B), reported as output frames per
// second (real time is 55,556); and one video frame's whole sound work, the
// Z80's catch-up (a program that writes the chip on every timer interrupt)
// plus the generation and the fetch of its ~939 frames.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/cpu_state.h"
#include "sound/sound_bus.h"
#include "sound/ym_audio.h"

namespace {

std::vector<uint8_t> v_rom(0x100000);

void reg(int pair, uint8_t address, uint8_t value) {
    ym_write(pair * 2, address);
    ym_write(pair * 2 + 1, value);
}

void all_busy() {
    uint32_t seed = 7;
    for (uint8_t& b : v_rom) {
        seed = seed * 1103515245 + 12345;
        b = (uint8_t)(seed >> 16);
    }
    const uint8_t* images[1] = {v_rom.data()};
    const uint64_t sizes[1] = {v_rom.size()};
    ym_create(images, sizes, 1);
    reg(0, 0x22, 0x08 | 5);
    for (int ch : {1, 2, 4, 5}) {
        int pair = ch / 3, cin = ch % 3;
        for (int op = 0; op < 4; op++) {
            int base = cin + op * 4;
            reg(pair, 0x30 + base, 0x11 + op);
            reg(pair, 0x40 + base, op == 3 ? 0 : 20);
            reg(pair, 0x50 + base, 0x1F);
            reg(pair, 0x60 + base, 0x85);
            reg(pair, 0x70 + base, 0x00);
            reg(pair, 0x80 + base, 0x2F);
        }
        reg(pair, 0xB0 + cin, 0x38 | (ch & 7));
        reg(pair, 0xB4 + cin, 0xF7);
        reg(pair, 0xA4 + cin, 0x22);
        reg(pair, 0xA0 + cin, 0x69);
        reg(0, 0x28, 0xF0 | (pair * 4 + cin));
    }
    for (int i = 0; i < 3; i++) {
        reg(0, 2 * i, 0x80 + i * 16);
        reg(0, 2 * i + 1, 0);
        reg(0, 8 + i, i == 2 ? 0x10 : 0x0F);
    }
    reg(0, 6, 5);
    reg(0, 7, 0x30);
    reg(0, 11, 40);
    reg(0, 13, 0x0E);
    reg(1, 0x01, 0x3F);
    for (int i = 0; i < 6; i++) {
        reg(1, 0x08 + i, 0xDF);
        reg(1, 0x10 + i, (uint8_t)(i * 0x20));
        reg(1, 0x18 + i, 0);
        reg(1, 0x20 + i, 0xFF);
        reg(1, 0x28 + i, 0x0F);
    }
    reg(1, 0x00, 0x3F);
    reg(0, 0x11, 0xC0);
    reg(0, 0x12, 0);
    reg(0, 0x13, 0);
    reg(0, 0x14, 0xFF);
    reg(0, 0x15, 0x0F);
    reg(0, 0x19, 0x00);
    reg(0, 0x1A, 0xC0);
    reg(0, 0x1B, 0xFF);
    reg(0, 0x10, 0x90);
}

void BM_YmGenerateAllBusy(benchmark::State& state) {
    all_busy();
    AudioFrame frames[1024];
    for (auto _ : state) {
        ym_generate(frames, 1024);
        benchmark::DoNotOptimize(frames[1023]);
    }
    state.SetItemsProcessed(state.iterations() * 1024);
    state.counters["x_real_time"] =
        benchmark::Counter((double)state.iterations() * 1024 / 55555.6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_YmGenerateAllBusy);

// The Z80 program: timer B interrupts (about 190 a second) that write a
// key-off/key-on pair and a new F-number; a busy main loop in between.
std::vector<uint8_t> system_rom(0x20000, 0);
std::vector<uint8_t> cart_rom(0x10000, 0);

void put(uint32_t a, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) system_rom[a++] = b;
}

void BM_SoundFrame(benchmark::State& state) {
    all_busy();
    put(0, {0xF3, 0x31, 0x00, 0x00, 0xED, 0x56,
            0x3E, 0x26, 0xD3, 0x04, 0x3E, 0xEC, 0xD3, 0x05,   // TB: 20 x 1,152 cycles
            0x3E, 0x27, 0xD3, 0x04, 0x3E, 0x0A, 0xD3, 0x05,
            0xFB,
            0x21, 0x00, 0xF8, 0x34, 0x23, 0x7E, 0x18, 0xFA});  // LD HL,F800h; INC (HL); INC HL; LD A,(HL); JR
    put(0x38, {0xF5, 0x3E, 0x28, 0xD3, 0x04, 0x3E, 0x01, 0xD3, 0x05,  // key off channel 1
               0x3E, 0xA1, 0xD3, 0x04, 0x3A, 0x00, 0xF8, 0xD3, 0x05,  // F-number low from RAM
               0x3E, 0x28, 0xD3, 0x04, 0x3E, 0xF1, 0xD3, 0x05,        // key on
               0x3E, 0x27, 0xD3, 0x04, 0x3E, 0x2A, 0xD3, 0x05,        // acknowledge timer B
               0xF1, 0xFB, 0xED, 0x4D});
    sound_select_bios(1);
    cycles = 0;
    const uint8_t* images[1] = {v_rom.data()};
    const uint64_t sizes[1] = {v_rom.size()};
    sound_init(cart_rom.data(), cart_rom.size(), system_rom.data(), images, sizes, 1);
    all_busy();
    static AudioFrame out[4096];
    for (auto _ : state) {
        cycles += 202752;
        sound_catch_up();
        benchmark::DoNotOptimize(sound_fetch_samples(out, 4096));
    }
    state.counters["frames_per_s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoundFrame);

}  // namespace
