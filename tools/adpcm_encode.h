// The ADPCM encoders for the YM2610's two sample formats, used by the
// adpcm_encode tool to turn 16-bit PCM into V-ROM data. Each encoder runs
// the chip's own decoder (runtime/sound/adpcm_codec.h) beside it and picks,
// for every input sample, the nibble whose decoded value lands closest, so
// the chip reproduces exactly what the encoder predicted. Output bytes hold
// the first nibble in the high half. ADPCM-A data is padded to whole
// 256-byte units (the chip's address unit) with nibbles that hold the level.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sound/adpcm_codec.h"

// The nibble whose decode from state s lands nearest target; s advances.
template <typename State, typename Decode>
inline uint32_t adpcm_best_nibble(State* s, int32_t target, Decode decode) {
    uint32_t best = 0;
    int32_t best_error = INT32_MAX;
    State best_state = *s;
    for (uint32_t n = 0; n < 16; n++) {
        State t = *s;
        int32_t error = std::abs(decode(&t, n) - target);
        if (error < best_error) {
            best_error = error;
            best = n;
            best_state = t;
        }
    }
    *s = best_state;
    return best;
}

inline void adpcm_put_nibble(std::vector<uint8_t>& out, size_t index, uint32_t nibble) {
    if (index % 2 == 0) out.push_back((uint8_t)(nibble << 4));
    else out.back() |= (uint8_t)nibble;
}

// Encodes count samples, the decoder's accumulator following pcm >> shift,
// then pads with nibbles that hold the last level to a whole 256-byte unit.
template <typename State, typename Decode>
inline std::vector<uint8_t> adpcm_encode(const int16_t* pcm, size_t count, State s, Decode decode, int shift) {
    std::vector<uint8_t> out;
    size_t i = 0;
    for (; i < count; i++) adpcm_put_nibble(out, i, adpcm_best_nibble(&s, pcm[i] >> shift, decode));
    int32_t hold = s.acc;
    while (i % 2 != 0 || out.size() % 256 != 0 || out.empty()) {
        adpcm_put_nibble(out, i, adpcm_best_nibble(&s, hold, decode));
        i++;
    }
    return out;
}

// ADPCM-A: the 12-bit accumulator follows the top 12 bits of the input.
inline std::vector<uint8_t> adpcm_a_encode(const int16_t* pcm, size_t count) {
    return adpcm_encode(pcm, count, kAdpcmAStart, adpcm_a_decode, 4);
}

// ADPCM-B: the 16-bit accumulator follows the input itself.
inline std::vector<uint8_t> adpcm_b_encode(const int16_t* pcm, size_t count) {
    return adpcm_encode(pcm, count, kAdpcmBStart, adpcm_b_decode, 0);
}

// ADPCM-B's delta-N register for a sample rate in Hz (the chip's FM rate,
// 8 MHz / 144, is delta-N 65,536).
inline uint32_t adpcm_b_delta_n(double rate) {
    double d = rate * 65536.0 / (8000000.0 / 144.0) + 0.5;
    return d < 1 ? 1 : d > 65535 ? 65535 : (uint32_t)d;
}
