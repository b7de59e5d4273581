// The two ADPCM decoders of the YM2610, one nibble at a time, shared by the
// chip and by the sample encoder (which must predict the chip exactly).
// ADPCM-A: a 12-bit accumulator that wraps, with the 49 step sizes and the
// index moves -1, -1, -1, -1, 2, 5, 7, 9 by magnitude. ADPCM-B (delta-T): a
// 16-bit accumulator that saturates and a step size scaled by
// 57, 57, 57, 57, 77, 102, 128, 153 / 64 by magnitude, kept in 127 .. 24576.
// Both take the high nibble of a byte first; bit 3 of a nibble is the sign.
#pragma once
#include <cstdint>

struct AdpcmAState {
    int32_t acc;         // -2048 .. 2047
    int32_t step_index;  // 0 .. 48
};

struct AdpcmBState {
    int32_t acc;         // -32768 .. 32767
    int32_t delta;       // 127 .. 24576
};

constexpr int16_t kAdpcmASteps[49] = {
    16,  17,  19,  21,  23,  25,  28,  31,  34,  37,  41,  45,   50,   55,   60,   66,   73,
    80,  88,  97,  107, 118, 130, 143, 157, 173, 190, 209, 230,  253,  279,  307,  337,  371,
    408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};
constexpr int8_t kAdpcmAIndexMove[8] = {-1, -1, -1, -1, 2, 5, 7, 9};
constexpr int16_t kAdpcmBScale[8] = {57, 57, 57, 57, 77, 102, 128, 153};

constexpr AdpcmAState kAdpcmAStart = {0, 0};
constexpr AdpcmBState kAdpcmBStart = {0, 127};

// Decodes one nibble; returns the new accumulator.
inline int32_t adpcm_a_decode(AdpcmAState* s, uint32_t nibble) {
    int32_t magnitude = nibble & 7;
    int32_t diff = ((2 * magnitude + 1) * kAdpcmASteps[s->step_index]) >> 3;
    int32_t acc = s->acc + ((nibble & 8) ? -diff : diff);
    acc &= 0xFFF;
    s->acc = (acc & 0x800) ? acc - 0x1000 : acc;
    int32_t index = s->step_index + kAdpcmAIndexMove[magnitude];
    s->step_index = index < 0 ? 0 : index > 48 ? 48 : index;
    return s->acc;
}

inline int32_t adpcm_b_decode(AdpcmBState* s, uint32_t nibble) {
    int32_t magnitude = nibble & 7;
    int32_t diff = ((2 * magnitude + 1) * s->delta) >> 3;
    int32_t acc = s->acc + ((nibble & 8) ? -diff : diff);
    s->acc = acc < -32768 ? -32768 : acc > 32767 ? 32767 : acc;
    int32_t delta = (s->delta * kAdpcmBScale[magnitude]) >> 6;
    s->delta = delta < 127 ? 127 : delta > 24576 ? 24576 : delta;
    return s->acc;
}
