// The command line: the system's only configuration.
#pragma once
#include <cstdint>

struct ScreenshotRequest {
    int32_t frame;
    const char* path;
};

constexpr int kMaxScreenshots = 64;

struct RunOptions {
    const char* rom_path;
    const char* bios_path;
    const char* record_path;
    const char* input_path;
    const char* dump_misses_path;
    const char* bios_file;
    const char* wav_path;
    int32_t headless;
    int32_t interp;
    int32_t verify;
    int32_t scale;
    int32_t mute;
    int32_t fullscreen;
    int32_t frames;  // -1 when not given: no limit (--frames takes 0 or more)
    ScreenshotRequest screenshots[kMaxScreenshots];
    int32_t screenshot_count;
};

// 0 when the command line is good; -1 after printing the usage text.
// --help and -h print the usage text and exit with code 0.
int parse_options(int argc, char** argv, RunOptions* options);
void print_usage(const char* program_name);
