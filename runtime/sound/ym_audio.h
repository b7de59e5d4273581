// The YM2610 glue and the audio frames it produces for the outputs: the chip
// behind the ym_ wrappers, the V ROMs it reads its samples from, the mix of
// its three outputs into stereo frames and the ring that carries them to the
// frame loop. One frame is due every 72 Z80 cycles (about 55,555 Hz).
#pragma once
#include <cstdint>

struct AudioFrame {
    int16_t left;
    int16_t right;
};

constexpr int kAudioRate = 55555;
constexpr int64_t kZ80CyclesPerAudioFrame = 72;
constexpr uint64_t kSampleRingFrames = 16384;

// Creates the chip on the first call; every call takes the V ROMs anew (at
// most 8), sets output-rate mode 2 and resets the chip.
void ym_create(const uint8_t* const* v_images, const uint64_t* v_sizes, int count);
void ym_reset();
// Offset 2 gives the ADPCM end flags; 0 without a chip.
uint8_t ym_read(uint32_t offset);
// Offset 0/1: address/data of the first register pair, 2/3 of the second.
void ym_write(uint32_t offset, uint8_t value);
// Generates n frames of the chip, mixed into stereo.
void ym_generate(AudioFrame* out, uint64_t n);
// A byte of the V ROMs laid end to end, for access class 1 (ADPCM-A) or 2
// (ADPCM-B); 0 past their end and for any other class.
uint8_t adpcm_rom_read(uint32_t access_class, uint32_t address);

// The mix of the chip's outputs: (fm x 98 + ssg x 84) / 100 per side, clamped.
AudioFrame ym_mix(int32_t left, int32_t right, int32_t ssg);

// Generates the frames due up to z80_time / 72 into the ring.
void sound_render_to_now();
// Generates frames into the ring until `target` frames have been generated
// on the audio time line; nothing when that many already were.
void sound_render_until(int64_t target);
// Sets the count of generated frames (sound_init does, to the start of the
// audio time line).
void sound_ring_rebase(int64_t generated);
// The ring's read position, fill and generated-frame count.
void sound_ring_view(uint64_t* read_pos, uint64_t* fill, int64_t* generated);
// Catch-up, rendering, the status trace, then moves up to maximum frames from
// the ring into frames; returns the count.
uint64_t sound_fetch_samples(AudioFrame* frames, uint64_t maximum);
