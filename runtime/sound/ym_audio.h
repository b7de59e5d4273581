// The YM2610 glue and the audio frames it produces for the outputs.
#pragma once
#include <cstdint>

struct AudioFrame {
    int16_t left;
    int16_t right;
};

constexpr int kAudioRate = 55555;

// Moves up to maximum frames from the ring into frames; returns the count.
uint64_t sound_fetch_samples(AudioFrame* frames, uint64_t maximum);
