// The YM2610 glue: neogeo_ym, the board's side of the chip (it answers the
// chip's sample reads from the V ROMs and leaves the timers, IRQ and busy to
// the sound bus), the ym_ wrappers over the one instance, the mix of the
// chip's outputs into AudioFrames and the SampleRing between the emulation
// and the frame loop. Frames are generated lazily up to the Z80's time, in
// runs that never wrap the ring; an overflowing ring drops its oldest frames.
#include <cstdio>

#include "core/cpu_state.h"
#include "sound_bus.h"
#include "ym2610.h"
#include "ym_audio.h"

namespace {

constexpr uint8_t kFmChannelMask = 0x36;  // the YM2610 has channels 1, 2, 4 and 5
constexpr uint8_t kOutputRateMode = 2;    // one frame per 144 chip clocks
constexpr int kMaxVRoms = 8;

class neogeo_ym : public YmInterface {
public:
    neogeo_ym() : chip(*this, kFmChannelMask) {}
    // Timers, busy and the IRQ line belong to the sound bus.
    void set_timer(uint32_t, int32_t) override {}
    void set_busy_end(uint32_t) override {}
    bool is_busy() override { return false; }
    void update_irq(bool) override {}
    uint8_t external_read(uint32_t access_class, uint32_t address) override {
        return adpcm_rom_read(access_class, address);
    }
    void external_write(uint32_t, uint32_t, uint8_t) override {}

    Ym2610 chip;
    const uint8_t* v_roms[kMaxVRoms];
    uint64_t v_rom_sizes[kMaxVRoms];
    int32_t v_rom_count;
};

neogeo_ym* ym_instance;

struct SampleRing {
    AudioFrame frames[kSampleRingFrames];
    uint64_t read_pos;
    uint64_t fill;
    int64_t generated;
    int64_t last_traced_frame;
};

SampleRing ring = {{}, 0, 0, 0, -1};

}  // namespace

void ym_create(const uint8_t* const* v_images, const uint64_t* v_sizes, int count) {
    if (!ym_instance) {
        ym_instance = new neogeo_ym();
        for (int i = 0; i < kMaxVRoms; i++) {
            ym_instance->v_roms[i] = nullptr;
            ym_instance->v_rom_sizes[i] = 0;
        }
        ym_instance->v_rom_count = 0;
    }
    int n = count < 0 ? 0 : count > kMaxVRoms ? kMaxVRoms : count;
    ym_instance->v_rom_count = n;
    for (int i = 0; i < n; i++) {
        ym_instance->v_roms[i] = v_images[i];
        ym_instance->v_rom_sizes[i] = v_sizes[i];
    }
    ym_instance->chip.set_output_rate_mode(kOutputRateMode);
    ym_instance->chip.update_clocks();
    ym_instance->chip.reset();
}

void ym_reset() {
    if (ym_instance) ym_instance->chip.reset();
}

uint8_t ym_read(uint32_t offset) { return ym_instance ? ym_instance->chip.read(offset) : 0; }

void ym_write(uint32_t offset, uint8_t value) {
    if (ym_instance) ym_instance->chip.write(offset, value);
}

uint8_t adpcm_rom_read(uint32_t access_class, uint32_t address) {
    if ((access_class != kYmAccessAdpcmA && access_class != kYmAccessAdpcmB) || !ym_instance) return 0;
    uint64_t offset = address;
    for (int i = 0; i < ym_instance->v_rom_count; i++) {
        if (offset < ym_instance->v_rom_sizes[i]) return ym_instance->v_roms[i][offset];
        offset -= ym_instance->v_rom_sizes[i];
    }
    return 0;
}

AudioFrame ym_mix(int32_t left, int32_t right, int32_t ssg) {
    int32_t l = (left * 98 + ssg * 84) / 100;
    int32_t r = (right * 98 + ssg * 84) / 100;
    l = l < -32768 ? -32768 : l > 32767 ? 32767 : l;
    r = r < -32768 ? -32768 : r > 32767 ? 32767 : r;
    return AudioFrame{(int16_t)l, (int16_t)r};
}

void ym_generate(AudioFrame* out, uint64_t n) {
    if (!ym_instance) {
        for (uint64_t i = 0; i < n; i++) out[i] = AudioFrame{0, 0};
        return;
    }
    Ym2610& chip = ym_instance->chip;
    for (uint64_t i = 0; i < n; i++) {
        int32_t o[3];
        chip.generate(o);
        out[i] = ym_mix(o[0], o[1], o[2]);
    }
}

void sound_render_to_now() { sound_render_until(sound_z80_time() / kZ80CyclesPerAudioFrame); }

void sound_render_until(int64_t target) {
    while (ring.generated < target) {
        uint64_t w = (ring.read_pos + ring.fill) & (kSampleRingFrames - 1);
        uint64_t n = kSampleRingFrames - w;
        if ((uint64_t)(target - ring.generated) < n) n = (uint64_t)(target - ring.generated);
        ym_generate(&ring.frames[w], n);
        ring.generated += (int64_t)n;
        ring.fill += n;
        if (ring.fill > kSampleRingFrames) {
            ring.read_pos = (ring.read_pos + ring.fill) & (kSampleRingFrames - 1);
            ring.fill = kSampleRingFrames;
        }
    }
}

void sound_ring_rebase(int64_t generated) { ring.generated = generated; }

void sound_ring_view(uint64_t* read_pos, uint64_t* fill, int64_t* generated) {
    *read_pos = ring.read_pos;
    *fill = ring.fill;
    *generated = ring.generated;
}

uint64_t sound_fetch_samples(AudioFrame* frames, uint64_t maximum) {
    sound_catch_up();
    sound_render_to_now();
    SoundBusView v;
    sound_view(&v);
    if (v.trace) {
        int64_t f = cycles / kCyclesPerFrame;
        if (f != ring.last_traced_frame && f % 60 == 0) {
            ring.last_traced_frame = f;
            fprintf(stderr, "[audio] f=%lld pc=%04X bios=%d banks=%05X/%05X/%05X/%05X cmd=%02X rpy=%02X ring=%zu n=%lld\n",
                    (long long)f, v.pc, v.rom_system, v.bank_base[0], v.bank_base[1], v.bank_base[2], v.bank_base[3],
                    v.command, v.reply, (size_t)ring.fill, (long long)ring.generated);
        }
    }
    uint64_t n = ring.fill < maximum ? ring.fill : maximum;
    for (uint64_t i = 0; i < n; i++) frames[i] = ring.frames[(ring.read_pos + i) & (kSampleRingFrames - 1)];
    ring.read_pos = (ring.read_pos + n) & (kSampleRingFrames - 1);
    ring.fill -= n;
    return n;
}
