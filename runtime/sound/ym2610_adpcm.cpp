// The YM2610's ADPCM units. ADPCM-A: six channels of 4-bit ADPCM, one nibble
// each every 432 chip clocks (18.5 kHz at 8 MHz), start and end in 256-byte
// units, levels of 0.75 dB steps (channel level 0-31 plus total level 0-63),
// pan, key on and dump. ADPCM-B: one delta-T channel that takes a nibble
// whenever its 16-bit position, advanced by delta-N every FM sample,
// overflows, with repeat, an 8-bit level and pan. Every sample byte comes
// from the interface's external read (class 1 for ADPCM-A, 2 for ADPCM-B).
// A sample ends after the last nibble of its end byte: the channel falls
// silent and its end flag rises unless the flag is masked.
#include <cmath>

#include "ym2610.h"

namespace {

constexpr uint32_t kAddressMask = 0xFFFFFF;
constexpr int kMaxAttenuation = 94;  // 63 + 31 steps of 0.75 dB

// 1024 x 2^(-i / 8): i steps of 0.75 dB.
int32_t level_table[kMaxAttenuation + 1];

void build_level_table() {
    for (int i = 0; i <= kMaxAttenuation; i++) level_table[i] = (int32_t)std::lround(1024.0 * std::exp2(-i / 8.0));
}

[[maybe_unused]] const bool table_built = (build_level_table(), true);

}  // namespace

void Ym2610::update_adpcm_a_volume(int index) {
    YmAdpcmAChannel& c = adpcm_a[index];
    c.volume = level_table[(63 - adpcm_a_total) + (31 - c.level)];
}

void Ym2610::write_adpcm_a(uint8_t a, uint8_t v) {
    const uint8_t* r = regs[1];
    if (a == 0x00) {
        for (int i = 0; i < 6; i++) {
            if (!((v >> i) & 1)) continue;
            YmAdpcmAChannel& c = adpcm_a[i];
            if (v & 0x80) {
                c.playing = 0;
                c.out = 0;
                continue;
            }
            c.start = (uint32_t)(r[0x10 + i] | r[0x18 + i] << 8) << 8;
            c.end = (uint32_t)(r[0x20 + i] | r[0x28 + i] << 8) << 8 | 0xFF;
            c.nibble = c.start << 1;
            c.decoder = kAdpcmAStart;
            c.out = 0;
            c.playing = 1;
        }
    } else if (a == 0x01) {
        adpcm_a_total = v & 0x3F;
        for (int i = 0; i < 6; i++) update_adpcm_a_volume(i);
    } else if (a >= 0x08 && a <= 0x0D) {
        YmAdpcmAChannel& c = adpcm_a[a - 0x08];
        c.pan = v >> 6;
        c.level = v & 31;
        update_adpcm_a_volume(a - 0x08);
    }
}

// The six channels summed by pan, after every change of their outputs.
void Ym2610::adpcm_a_mix() {
    int32_t l = 0, r = 0;
    for (const YmAdpcmAChannel& c : adpcm_a) {
        if (c.pan & 2) l += c.out;
        if (c.pan & 1) r += c.out;
    }
    adpcm_a_left = l;
    adpcm_a_right = r;
}

void Ym2610::adpcm_a_tick() {
    for (int i = 0; i < 6; i++) {
        YmAdpcmAChannel& c = adpcm_a[i];
        if (!c.playing) continue;
        uint32_t byte = c.nibble >> 1;
        if (byte == ((c.end + 1) & kAddressMask)) {
            c.playing = 0;
            c.out = 0;
            if (!(flag_mask & (1u << i))) flags |= (uint8_t)(1u << i);
            continue;
        }
        uint32_t nibble;
        if (!(c.nibble & 1)) {
            c.data = intf->external_read(kYmAccessAdpcmA, byte);
            nibble = c.data >> 4;
        } else {
            nibble = c.data & 15;
        }
        c.nibble = (c.nibble + 1) & (kAddressMask << 1 | 1);
        c.out = (adpcm_a_decode(&c.decoder, nibble) * c.volume) >> 8;
    }
    adpcm_a_mix();
}

void Ym2610::write_adpcm_b(uint8_t a, uint8_t v) {
    const uint8_t* r = regs[0];
    YmAdpcmB& b = adpcm_b;
    if (a == 0x10) {
        if ((v & 1) || !(v & 0x80)) {
            b.playing = 0;
            b.out = 0;
            return;
        }
        b.start = (uint32_t)(r[0x12] | r[0x13] << 8) << 8;
        b.end = (uint32_t)(r[0x14] | r[0x15] << 8) << 8 | 0xFF;
        b.repeat = (v >> 4) & 1;
        b.nibble = b.start << 1;
        b.position = 0;
        b.decoder = kAdpcmBStart;
        b.out = 0;
        b.playing = 1;
    }
}

void Ym2610::adpcm_b_tick() {
    YmAdpcmB& b = adpcm_b;
    const uint8_t* r = regs[0];
    b.position += (uint32_t)(r[0x19] | r[0x1A] << 8);
    if (b.position < 0x10000) return;
    b.position &= 0xFFFF;
    if ((b.nibble >> 1) == ((b.end + 1) & kAddressMask)) {
        if (!b.repeat) {
            b.playing = 0;
            b.out = 0;
            if (!(flag_mask & 0x80)) flags |= 0x80;
            return;
        }
        b.nibble = b.start << 1;
        b.decoder = kAdpcmBStart;
    }
    uint32_t nibble;
    if (!(b.nibble & 1)) {
        b.data = intf->external_read(kYmAccessAdpcmB, b.nibble >> 1);
        nibble = b.data >> 4;
    } else {
        nibble = b.data & 15;
    }
    b.nibble = (b.nibble + 1) & (kAddressMask << 1 | 1);
    b.out = (adpcm_b_decode(&b.decoder, nibble) * r[0x1B]) >> 9;
}
