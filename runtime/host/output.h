// The output sinks: the window (unless headless), the ffmpeg recording, the
// WAV file and the PNG screenshots.
#pragma once
#include <cstdint>
#include <cstdio>

struct InputState;
struct AudioFrame;

// 0, or -1 after an "error: " line.
int output_open(const char* title, int scale, int fullscreen, int headless, const char* record_path);
// frame is the framebuffer or null; false means the user asked to quit.
bool output_frame(const uint32_t* frame, InputState* input);
void output_audio(const AudioFrame* frames, uint64_t count);
void output_set_mute();
void output_close();
// 0, or -1 after an "error: " line.
int wav_open(const char* path);
// 0, or -1 when the file cannot be written.
int png_write_rgb(const char* path, const uint32_t* pixels, int width, int height);
