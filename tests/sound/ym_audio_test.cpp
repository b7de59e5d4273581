// The YM2610 glue: the mix rows, the sample ring's wrap, drop and fetch
// rules, the V ROMs laid end to end behind adpcm_rom_read, and the "[audio]"
// trace lines (status every 60th video frame, commands, ROM switches).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/cpu_state.h"
#include "sound/sound_bus.h"
#include "sound/ym2610.h"
#include "sound/ym_audio.h"

namespace {

// These buffers sit at namespace scope, so the pointers that boot passes to sound_init stay valid
// across all the tests.
std::vector<uint8_t> system_rom(0x20000, 0);  // all NOPs: the Z80 just runs the clock
std::vector<uint8_t> cart_rom(0x10000, 0);

// The clock goes back to zero before sound_init, and no V ROMs are passed. Tests that count ring
// frames call drain afterwards rather than assume that the ring starts empty.
void boot() {
    sound_select_bios(1);
    cycles = 0;
    sound_init(cart_rom.data(), cart_rom.size(), system_rom.data(), nullptr, nullptr, 0);
}

struct Ring {
    uint64_t read_pos, fill;
    int64_t generated;
};

Ring ring() {
    Ring r;
    sound_ring_view(&r.read_pos, &r.fill, &r.generated);
    return r;
}

// Runs the machine on by n audio frames and renders them without fetching.
void produce(uint64_t n) {
    // One audio frame lasts 72 Z80 cycles, which is 216 units of cycles at three per Z80 cycle;
    // produce(5000) moves the clock on by 1,080,000.
    cycles += (int64_t)n * 216;
    sound_catch_up();
    sound_render_to_now();
}

void drain() {
    // Static storage keeps a buffer as large as the whole ring off the stack.
    static AudioFrame sink[kSampleRingFrames];
    // The clock stands still here, so the fetches run dry and return 0. After that read_pos is
    // also the position of the next frame written.
    while (sound_fetch_samples(sink, kSampleRingFrames)) {
    }
}

TEST(YmAudio, MixRows) {
    struct Row {
        int32_t o0, o1, o2;
        int16_t left, right;
    } rows[] = {
        {40000, -40000, 0, 32767, -32768},
        {100, 0, 100, 182, 84},
        {-101, 101, 0, -98, 98},   // truncation toward zero on both sides
        {0, 0, -1, 0, 0},
        {30000, 0, 10000, 32767, 8400},
        {-33000, 33000, 0, -32340, 32340},
    };
    // The rows fit weights of 0.98 for o0 and o1 and 0.84 for o2, which goes to both sides: 100
    // and 100 give 98 + 84 = 182 on the left. 30000 with 10000 would be 37,800 and clamps to
    // 32767.
    for (const Row& r : rows) {
        AudioFrame f = ym_mix(r.o0, r.o1, r.o2);
        EXPECT_EQ(f.left, r.left) << r.o0 << "," << r.o1 << "," << r.o2;
        EXPECT_EQ(f.right, r.right) << r.o0 << "," << r.o1 << "," << r.o2;
    }
}

TEST(YmAudio, RingFetchRules) {
    boot();
    drain();
    AudioFrame out[4096];
    EXPECT_EQ(sound_fetch_samples(out, 4096), 0u);
    produce(5000);
    EXPECT_EQ(ring().fill, 5000u);
    EXPECT_EQ(sound_fetch_samples(out, 4096), 4096u);
    EXPECT_EQ(ring().fill, 904u);
    // Asking for more than the ring holds gives a short count, here 5000 - 4096 = 904.
    EXPECT_EQ(sound_fetch_samples(out, 4096), 904u);
    EXPECT_EQ(ring().fill, 0u);
}

TEST(YmAudio, RingOverflowKeepsTheNewestFrames) {
    boot();
    drain();
    // drain empties the ring but does not rewind it, so the checks below are relative to this
    // snapshot.
    Ring before = ring();
    produce(20000);
    Ring after = ring();
    EXPECT_EQ(after.fill, kSampleRingFrames);
    EXPECT_EQ(after.generated - before.generated, 20000);
    // 3,616 of the oldest were dropped: reading starts past them.
    EXPECT_EQ(after.read_pos, (before.read_pos + 20000 - kSampleRingFrames) % kSampleRingFrames);
}

TEST(YmAudio, RingRunsSplitAtTheWrap) {
    boot();
    drain();
    Ring r = ring();
    uint64_t w = (r.read_pos + r.fill) % kSampleRingFrames;
    // Brings the write position to slot 16380. Adding the ring size keeps the result right when w
    // is already past it: w = 16382 asks for 16,382 frames.
    produce((16380 - w + kSampleRingFrames) % kSampleRingFrames);
    drain();
    EXPECT_EQ(ring().read_pos, 16380u);
    // Ten frames fill slots 16380 to 16383 and then 0 to 5, so one fetch must join both runs and
    // leave read_pos at 6.
    produce(10);
    EXPECT_EQ(ring().fill, 10u);
    AudioFrame out[16];
    EXPECT_EQ(sound_fetch_samples(out, 16), 10u);
    EXPECT_EQ(ring().read_pos, 6u);
}

TEST(YmAudio, FramesAreDueEvery72Z80Cycles) {
    boot();
    drain();
    cycles = 3 * 72 * 1000 + 5;
    sound_catch_up();
    sound_render_to_now();
    Ring r = ring();
    // Taken from the Z80's own time, so the test need not assume that the Z80 stops exactly at the
    // requested cycle.
    int64_t expected = sound_z80_time() / 72;
    EXPECT_EQ(r.generated, expected);
    EXPECT_GE(r.generated, 1000);
}

TEST(YmAudio, VRomsLaidEndToEnd) {
    std::vector<uint8_t> a(0x400000, 0), b(0x400000, 0), c(0x200000, 0);
    a[0] = 0x11;
    a[0x3FFFFF] = 0x12;
    b[0] = 0x21;
    b[0x100000] = 0x22;
    c[0x1FFFFF] = 0x31;
    const uint8_t* images[3] = {a.data(), b.data(), c.data()};
    const uint64_t sizes[3] = {a.size(), b.size(), c.size()};
    ym_create(images, sizes, 3);
    // The images start at 0, 0x400000 and 0x800000 and end at 0xA00000, so 0x9FFFFF is c's last
    // byte. Classes 1 and 2 see the same joined data; other classes and addresses past the end
    // read 0.
    struct Row {
        uint32_t access_class, address;
        uint8_t value;
    } rows[] = {
        {1, 0x000000, 0x11}, {2, 0x3FFFFF, 0x12}, {1, 0x400000, 0x21}, {2, 0x500000, 0x22},
        {1, 0x9FFFFF, 0x31}, {1, 0xA00000, 0x00}, {2, 0xFFFFFF, 0x00}, {0, 0x000000, 0x00},
        {3, 0x000000, 0x00},
    };
    for (const Row& r : rows) EXPECT_EQ(adpcm_rom_read(r.access_class, r.address), r.value) << std::hex << r.address;
    ym_create(nullptr, nullptr, 0);
    EXPECT_EQ(adpcm_rom_read(1, 0), 0);
}

TEST(YmAudio, WritesReachTheChip) {
    boot();
    // SSG tone A at full volume through the wrappers: the frames are not silent.
    ym_write(0, 0x00);
    ym_write(1, 0x40);
    ym_write(0, 0x08);
    ym_write(1, 0x0F);
    ym_write(0, 0x07);
    // Mixer bits are active low: 0x3E clears only bit 0, which enables tone A alone.
    ym_write(1, 0x3E);
    EXPECT_EQ(ym_read(2), 0);
    AudioFrame f[200];
    ym_generate(f, 200);
    int high = 0, low = 0;
    for (const AudioFrame& x : f) {
        if (x.left > 3000) high++;
        if (x.left == 0) low++;
        // The SSG output is mixed equally into both sides.
        EXPECT_EQ(x.left, x.right);
    }
    EXPECT_GT(high, 50);
    EXPECT_GT(low, 50);
}

TEST(YmAudio, TraceLines) {
    setenv("HV_AUDIO_TRACE", "1", 1);
    testing::internal::CaptureStderr();
    boot();
    AudioFrame out[4096];
    for (int64_t f = 0; f <= 121; f++) {
        // The extra 1000 cycles place the clock inside video frame f. The second fetch in the same
        // frame must not repeat the status line.
        cycles = f * 202752 + 1000;
        sound_fetch_samples(out, 4096);
        sound_fetch_samples(out, 4096);
    }
    sound_write_command(0x5A);
    // boot has already selected the BIOS, so switching to the cart first makes both directions
    // appear, still in frame 121.
    sound_select_bios(0);
    sound_select_bios(1);
    std::string text = testing::internal::GetCapturedStderr();
    unsetenv("HV_AUDIO_TRACE");
    // Booting again without the variable comes before the checks, so later tests do not start from
    // the traced setup.
    boot();
    EXPECT_NE(text.find("[audio] select BIOS frame 121\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[audio] f=0 pc="), std::string::npos) << text;
    EXPECT_NE(text.find("[audio] f=60 pc="), std::string::npos) << text;
    EXPECT_NE(text.find("[audio] f=120 pc="), std::string::npos) << text;
    EXPECT_EQ(text.find("[audio] f=61 "), std::string::npos) << text;
    // The second search starts one character past the first match, so finding nothing means the
    // line was printed once.
    EXPECT_EQ(text.find("[audio] f=60 ", text.find("[audio] f=60 ") + 1), std::string::npos) << text;
    EXPECT_NE(text.find(" bios=1 banks=0F000/0E000/0C000/08000 cmd="), std::string::npos) << text;
    EXPECT_NE(text.find("[audio] cmd 5A frame 121 bios=1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[audio] select cart frame 121\n"), std::string::npos) << text;
}

}  // namespace
