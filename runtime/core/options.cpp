// Command-line parsing. Options are compared whole (no abbreviations, no "="
// forms); an option that takes a value takes the next argument unchanged.
// Text fields point into argv. Numbers are read as leading decimal numbers
// into 64 bits and clamped, so a huge value cannot wrap into a small one.
#include "options.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char kUsage[] =
    "usage: %s [options]\n"
    "  --rom-path DIR        game ROM files (default: roms)\n"
    "  --bios-path DIR       system ROM files (default: the ROM path)\n"
    "  --bios FILE           system ROM (default: sp-s2.sp1, MVS Asia/Europe)\n"
    "  --headless            no window; run as fast as possible\n"
    "  --record FILE.mp4     pipe frames to ffmpeg\n"
    "  --frames N            stop after N frames\n"
    "  --screenshot N:FILE   save frame N as PNG (repeatable)\n"
    "  --input FILE          scripted input (see docs/running.md)\n"
    "  --interp              run everything in the interpreter\n"
    "  --verify              re-run every recompiled block in the interpreter and compare\n"
    "  --dump-misses FILE    write interpreted entry points for the recompiler\n"
    "  --scale N             window scale (default 3)\n"
    "  --fullscreen          fullscreen, 4:3 letterboxed\n"
    "  --wav FILE            write the audio to a WAV file\n"
    "  --mute                no sound from the window\n";

void print_usage(const char* program_name) { fprintf(stderr, kUsage, program_name); }

// The leading decimal number of text (0 when there is none), clamped to the
// 32-bit range.
static int32_t leading_number(const char* text) {
    long long value = strtoll(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return (int32_t)value;
}

// The largest scale at which 320 and 224 times the scale still fit an int.
static constexpr int32_t kMaxScale = INT_MAX / 320;

int parse_options(int argc, char** argv, RunOptions* options) {
    memset(options, 0, sizeof *options);
    options->scale = 3;
    options->rom_path = "roms";
    options->frames = -1;
    options->bios_file = "sp-s2.sp1";
    const char* program = argc > 0 ? argv[0] : "halvorn";
    struct TextOption {
        const char* name;
        const char** field;
    } text_options[] = {
        {"--rom-path", &options->rom_path},       {"--bios-path", &options->bios_path},
        {"--bios", &options->bios_file},          {"--record", &options->record_path},
        {"--input", &options->input_path},        {"--dump-misses", &options->dump_misses_path},
        {"--wav", &options->wav_path},
    };
    struct SwitchOption {
        const char* name;
        int32_t* field;
    } switch_options[] = {
        {"--headless", &options->headless}, {"--interp", &options->interp},
        {"--verify", &options->verify},     {"--fullscreen", &options->fullscreen},
        {"--mute", &options->mute},
    };
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (!strcmp(arg, "--help") || !strcmp(arg, "-h")) {
            print_usage(program);
            exit(0);
        }
        bool matched = false;
        for (const SwitchOption& option : switch_options)
            if (!strcmp(arg, option.name)) {
                *option.field = 1;
                matched = true;
            }
        if (matched) continue;
        bool takes_value = !strcmp(arg, "--frames") || !strcmp(arg, "--scale") || !strcmp(arg, "--screenshot");
        for (const TextOption& option : text_options)
            if (!strcmp(arg, option.name)) takes_value = true;
        if (!takes_value || i + 1 >= argc) {
            print_usage(program);
            return -1;
        }
        const char* value = argv[++i];
        if (!strcmp(arg, "--frames")) {
            options->frames = leading_number(value);
        } else if (!strcmp(arg, "--scale")) {
            int32_t scale = leading_number(value);
            if (scale < 1 || scale > kMaxScale) {
                print_usage(program);
                return -1;
            }
            options->scale = scale;
        } else if (!strcmp(arg, "--screenshot")) {
            const char* colon = strchr(value, ':');
            if (!colon || options->screenshot_count >= kMaxScreenshots) {
                print_usage(program);
                return -1;
            }
            ScreenshotRequest& request = options->screenshots[options->screenshot_count++];
            request.frame = leading_number(value);
            request.path = colon + 1;
        } else {
            for (const TextOption& option : text_options)
                if (!strcmp(arg, option.name)) *option.field = value;
        }
    }
    if (!options->bios_path) options->bios_path = options->rom_path;
    return 0;
}
