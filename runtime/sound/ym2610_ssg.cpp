// The YM2610's SSG: three square-wave tone generators, a 17-bit noise
// generator, the tone/noise mixer and per-channel fixed or envelope volume,
// with the 32-step envelope and all its shapes. Everything counts in SSG
// ticks of 32 chip clocks (250 kHz at 8 MHz): a tone toggles every period
// ticks (125,000 / period Hz), the noise shifts every 2 x period ticks and the
// envelope moves one of its 32 steps every period ticks. The output is the
// unipolar sum of the three channels sampled at the end of the frame.
#include <cmath>

#include "ym2610.h"

namespace {

constexpr uint32_t kTickClocks = 32;
constexpr int32_t kSsgMax = 8191;  // one channel at full volume

// 1.5 dB per step; step 0 is silent. Fixed volume v uses step 2v + 1.
int32_t volume_table[32];

void build_volume_table() {
    volume_table[0] = 0;
    for (int i = 1; i < 32; i++) volume_table[i] = (int32_t)std::lround(kSsgMax * std::pow(10.0, -(31 - i) * 1.5 / 20.0));
}

[[maybe_unused]] const bool table_built = (build_volume_table(), true);

}  // namespace

void Ym2610::write_ssg(uint8_t a, uint8_t v) {
    if (a == 0x0D) {
        // A shape write restarts the envelope.
        env_pos = 0;
        env_up = (v >> 2) & 1;
        env_holding = 0;
        env_count = 0;
    }
}

int32_t Ym2610::ssg_tick_run(uint32_t clocks) {
    const uint8_t* r = regs[0];
    ssg_clock += clocks;
    while (ssg_clock >= kTickClocks) {
        ssg_clock -= kTickClocks;
        for (int i = 0; i < 3; i++) {
            uint32_t period = r[2 * i] | (r[2 * i + 1] & 15) << 8;
            if (period == 0) period = 1;
            if (++ssg[i].count >= period) {
                ssg[i].count = 0;
                ssg[i].output ^= 1;
            }
        }
        uint32_t noise_period = r[6] & 31;
        if (noise_period == 0) noise_period = 1;
        if (++noise_count >= 2 * noise_period) {
            noise_count = 0;
            uint32_t bit = (noise_lfsr ^ (noise_lfsr >> 3)) & 1;
            noise_lfsr = (noise_lfsr >> 1) | (bit << 16);
        }
        if (!env_holding) {
            uint32_t env_period = r[11] | r[12] << 8;
            if (env_period == 0) env_period = 1;
            if (++env_count >= env_period) {
                env_count = 0;
                if (++env_pos == 32) {
                    uint8_t shape = r[13];
                    if (!(shape & 8)) {
                        env_up = 0;  // shapes 0-7 end silent
                        env_pos = 31;
                        env_holding = 1;
                    } else if (shape & 1) {
                        // Hold at the ramp's last level, inverted by the alternate bit.
                        env_up ^= (shape >> 1) & 1;
                        env_pos = 31;
                        env_holding = 1;
                    } else {
                        env_up ^= (shape >> 1) & 1;
                        env_pos = 0;
                    }
                }
            }
        }
    }
    int32_t env_level = env_up ? env_pos : 31 - env_pos;
    uint8_t mixer = r[7];
    int32_t sum = 0;
    for (int i = 0; i < 3; i++) {
        uint8_t vol = r[8 + i];
        int level = (vol & 0x10) ? env_level : (vol & 15) ? (vol & 15) * 2 + 1 : 0;
        uint32_t tone = ssg[i].output | ((mixer >> i) & 1);
        uint32_t noise = (noise_lfsr & 1) | ((mixer >> (i + 3)) & 1);
        if (tone & noise) sum += volume_table[level];
    }
    return sum;
}
