// Command-line parsing. Options are compared whole (no abbreviations, no "="
// forms); an option that takes a value takes the next argument unchanged.
// Text fields point into argv. A number is an optional sign and decimal
// digits and nothing else (anything else is a usage error); it is read into
// 64 bits and clamped, so a huge value cannot wrap into a small one. A frame
// count or a screenshot's frame below 0 is a usage error: no frame has a
// negative number, and a run without --frames has no limit already.
// Two outputs that name one file (another spelling, a symbolic link or a
// hard link of it), or an output that names the input script, are a usage
// error too: each would destroy what the other wrote or reads.
#include "options.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "replace_file.h"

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

static const char kTooManyScreenshots[] = "error: at most %d --screenshot options can be given\n";
static const char kSameFile[] = "error: %s and %s name the same file\n";

void print_usage(const char* program_name) { fprintf(stderr, kUsage, program_name); }

// The decimal number that fills text[0, length), clamped to the 32-bit
// range; false when that text is not a number.
static bool read_number(const char* text, size_t length, int32_t* out) {
    size_t i = length > 0 && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (i == length) return false;
    for (size_t k = i; k < length; k++)
        if (text[k] < '0' || text[k] > '9') return false;
    long long value = 0;
    for (size_t k = i; k < length; k++) {
        value = value * 10 + (text[k] - '0');
        if (value > (long long)INT32_MAX + 1) value = (long long)INT32_MAX + 1;  // saturate, keep reading
    }
    if (text[0] == '-') value = -value;
    *out = value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : (int32_t)value;
    return true;
}

// The largest scale at which 320 and 224 times the scale still fit an int.
static constexpr int32_t kMaxScale = INT_MAX / 320;

// A file named on the command line, as the option that names it ("--wav
// x.wav", "--screenshot 5:x.png") and the file it reaches: an existing file
// by its device and inode, a file still to be made by its directory's real
// path and its name, each after any symbolic link at the name is followed.
// Character devices are left out: many outputs can share /dev/null.
enum FileKind { kDevice, kExistingFile, kFileToMake };

struct NamedFile {
    std::string option;
    FileKind kind;
    dev_t device;
    ino_t inode;
    std::string place;
};

static NamedFile named_file(const char* option, const std::string& value, const char* path) {
    NamedFile file = {std::string(option) + " " + value, kFileToMake, 0, 0, path};
    struct stat info;
    if (stat(path, &info) == 0) {
        file.kind = S_ISCHR(info.st_mode) ? kDevice : kExistingFile;
        file.device = info.st_dev;
        file.inode = info.st_ino;
        return file;
    }
    char* target = follow_links(path);
    if (!target) return file;
    std::string whole = target, directory, name;
    free(target);
    split_path(whole, &directory, &name);
    if (char* real = realpath(directory.c_str(), nullptr)) {
        file.place = std::string(real) + "/" + name;
        free(real);
    } else {
        file.place = whole;
    }
    return file;
}

static bool same_file(const NamedFile& a, const NamedFile& b) {
    if (a.kind != b.kind || a.kind == kDevice) return false;
    return a.kind == kExistingFile ? a.device == b.device && a.inode == b.inode : a.place == b.place;
}

// False after the error line when two of the files the run writes, or one of
// them and the input script, are one file.
static bool outputs_apart(const RunOptions* options) {
    NamedFile files[kMaxScreenshots + 4];
    int count = 0;
    const struct {
        const char* option;
        const char* path;
    } single[] = {{"--input", options->input_path},
                  {"--record", options->record_path},
                  {"--wav", options->wav_path},
                  {"--dump-misses", options->dump_misses_path}};
    for (const auto& named : single)
        if (named.path) files[count++] = named_file(named.option, named.path, named.path);
    for (int i = 0; i < options->screenshot_count; i++) {
        const ScreenshotRequest& shot = options->screenshots[i];
        files[count++] = named_file("--screenshot", std::to_string(shot.frame) + ":" + shot.path, shot.path);
    }
    for (int i = 0; i < count; i++)
        for (int j = i + 1; j < count; j++)
            if (same_file(files[i], files[j])) {
                fprintf(stderr, kSameFile, files[i].option.c_str(), files[j].option.c_str());
                return false;
            }
    return true;
}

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
        bool good = true;
        if (!strcmp(arg, "--frames")) {
            good = read_number(value, strlen(value), &options->frames) && options->frames >= 0;
        } else if (!strcmp(arg, "--scale")) {
            int32_t scale = 0;
            good = read_number(value, strlen(value), &scale) && scale >= 1 && scale <= kMaxScale;
            if (good) options->scale = scale;
        } else if (!strcmp(arg, "--screenshot")) {
            if (options->screenshot_count == kMaxScreenshots) {
                fprintf(stderr, kTooManyScreenshots, kMaxScreenshots);
                print_usage(program);
                return -1;
            }
            const char* colon = strchr(value, ':');
            int32_t frame = 0;
            good = colon && read_number(value, (size_t)(colon - value), &frame) && frame >= 0;
            if (good) options->screenshots[options->screenshot_count++] = {frame, colon + 1};
        } else {
            for (const TextOption& option : text_options)
                if (!strcmp(arg, option.name)) *option.field = value;
        }
        if (!good) {
            print_usage(program);
            return -1;
        }
    }
    if (!options->bios_path) options->bios_path = options->rom_path;
    if (!outputs_apart(options)) {
        print_usage(program);
        return -1;
    }
    return 0;
}
