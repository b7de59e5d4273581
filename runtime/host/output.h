// The output sinks: the window (unless headless), the ffmpeg recording, the
// WAV file and the PNG screenshots. The frame loop hands every frame's
// picture and audio here and never needs to know which sinks exist.
#pragma once
#include <cstdint>
#include <cstdio>

struct InputState;
struct AudioFrame;

// Opens the window unless headless, then starts ffmpeg when record_path is
// given: ffmpeg empties the file it writes, so it comes after every output
// that can fail (the WAV file is opened before this). 0, or -1 after an
// "error: " line.
int output_open(const char* title, int scale, int fullscreen, int headless, const char* record_path);
// frame is the framebuffer or null; false means the user asked to quit.
bool output_frame(const uint32_t* frame, InputState* input);
// count AudioFrames to the WAV file and, unless headless or muted, the SDL
// audio queue.
void output_audio(const AudioFrame* frames, uint64_t count);
// Stops the SDL audio feed only; the WAV file still receives everything.
void output_set_mute();
// Ends the recording (waiting for ffmpeg), finishes the WAV header, closes
// the window. -1 when the recording or the WAV file failed at any point of
// the run (its error line was printed then), else 0.
int output_close();

// Starts the WAV file aside (a temporary file beside path) so that nothing
// at path changes until the run ends: wav_finish puts it in place, wav_discard
// gives it up. 0, or -1 after "error: cannot write PATH: REASON". A write
// that fails later prints the same line once and the file is given up.
int wav_open(const char* path);
// Gives up the WAV file opened by wav_open (a start-up that fails after it):
// nothing is written or left at its path.
void wav_discard();
// The 44 header bytes for data_bytes of samples at the file's position; 0 or
// -1 when the write fails.
int wav_write_header(FILE* file, uint32_t data_bytes);

// A width x height picture of 0xAARRGGBB pixels as an RGB PNG, written
// aside and renamed over path when whole. 0, or -1 with errno set and
// without a message when the file cannot be created or written (an existing
// file is then as it was); the caller reports it with report_cannot_write.
int png_write_rgb(const char* path, const uint32_t* pixels, int width, int height);
// One chunk: length, type, data (may be null when length is 0), CRC-32. 0 or
// -1 when a write fails.
int png_write_chunk(FILE* file, const char* type, const uint8_t* data, uint32_t length);
// The CRC-32 (reflected, polynomial 0xEDB88320) after length more bytes;
// start with 0, and chain calls to cover a concatenation.
uint32_t png_crc32(uint32_t crc, const uint8_t* data, uint64_t length);
