// Start-up, the frame loop and shutdown. Start-up runs in a fixed order, each
// step depending on the ones before; the frame loop drives the machine one
// video frame (264 lines of 768 cycles) at a time with absolute cycle
// bounds, so overruns carry into the next slice and a frame stays exactly
// 202,752 cycles long.
#include "runtime_main.h"

#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../host/crash_report.h"
#include "../host/output.h"
#include "../sound/sound_bus.h"
#include "../sound/ym_audio.h"
#include "../video/io_ports.h"
#include "../video/lspc.h"
#include "../video/render.h"
#include "../video/tiles.h"
#include "cpu_state.h"
#include "dispatcher.h"
#include "exec_stats.h"
#include "input_script.h"
#include "memory_map.h"
#include "options.h"
#include "rom_set.h"
#include "scheduler.h"
#include "verify.h"

static constexpr int kFirstVisibleLine = 16;
static constexpr int kLastVisibleLine = 239;
static constexpr uint64_t kMaxAudioFrames = 4096;

static const char kMissingRoms[] = "error: missing ROM files; see docs/running.md for the expected set\n";

static AudioFrame frame_audio[kMaxAudioFrames];

// SIGINT and SIGTERM end the run at the next frame boundary like a quit
// from the window, so shutdown still writes every output.
static volatile sig_atomic_t stop_requested;

static void request_stop(int) { stop_requested = 1; }

struct LoadedFile {
    const char* name;
    uint8_t* data;
    uint64_t size;
};

// The ROM images, read whole at start-up and kept for the whole run (the C
// image only until its tiles are decoded). Nothing frees them at exit.
static struct {
    uint8_t* p_image;
    uint8_t* c_image;
    LoadedFile system_rom, sfix, sm1, lo, s_rom, m1;
    uint8_t* v_images[8];
    uint64_t v_sizes[8];
} roms;

static LoadedFile load_named(const char* directory, const char* name) {
    LoadedFile file = {name, nullptr, 0};
    file.data = load_rom_file(directory, name, &file.size);
    return file;
}

// A file too short for what the machine reads of it is refused here, so no
// later access can run past its end.
static bool long_enough(const LoadedFile& file, uint64_t minimum) {
    if (file.size >= minimum) return true;
    if (file.size == 0)
        fprintf(stderr, "error: %s is empty\n", file.name);
    else
        fprintf(stderr, "error: %s is shorter than %" PRIu64 " bytes\n", file.name, minimum);
    return false;
}

int runtime_main(int argc, char** argv, const GameSet* game_set, const EntryPoint* entry_points,
                 uint64_t entry_point_count) {
    install_crash_handler();
    signal(SIGINT, request_stop);
    signal(SIGTERM, request_stop);
    RunOptions options;
    if (parse_options(argc, argv, &options) != 0) return 2;
    if (options.input_path && load_input_script(options.input_path) != 0) return 1;

    // Every load is attempted, so each missing file gets its own line.
    uint64_t p_size = game_set->p_image_size;
    roms.p_image = load_rom_layout(options.rom_path, game_set);
    roms.system_rom = load_named(options.bios_path, options.bios_file);
    roms.sfix = load_named(options.bios_path, "sfix.sfix");
    roms.sm1 = load_named(options.bios_path, "sm1.sm1");
    roms.lo = load_named(options.bios_path, "000-lo.lo");
    roms.c_image = load_interleaved_roms(options.rom_path, game_set);
    roms.s_rom = load_named(options.rom_path, game_set->s_rom);
    roms.m1 = load_named(options.rom_path, game_set->m1_rom);
    const LoadedFile &system_rom = roms.system_rom, &sfix = roms.sfix, &sm1 = roms.sm1, &lo = roms.lo,
                     &s_rom = roms.s_rom, &m1 = roms.m1;
    if (!roms.p_image || !system_rom.data || !sfix.data || !sm1.data || !lo.data || !roms.c_image ||
        !s_rom.data || !m1.data) {
        fputs(kMissingRoms, stderr);
        return 1;
    }
    if (system_rom.size < kSystemRomSize) {
        fprintf(stderr, "error: %s is not a 128 KB system ROM\n", options.bios_file);
        return 1;
    }
    bool sizes_ok = long_enough(sfix, kSystemFixSize);
    sizes_ok &= long_enough(sm1, kSystemSoundRomSize);
    sizes_ok &= long_enough(lo, kShrinkTableSize);
    sizes_ok &= long_enough(m1, 1);
    if (p_size < kMinProgramImageSize) {
        fprintf(stderr, "error: the program ROM image of %s is shorter than %" PRIu64 " bytes\n", game_set->short_name,
                kMinProgramImageSize);
        sizes_ok = false;
    }
    if (!sizes_ok) {
        fputs(kMissingRoms, stderr);
        return 1;
    }
    byteswap16(system_rom.data, kSystemRomSize);

    int v_count = 0;
    for (; v_count < 8 && game_set->v_roms[v_count]; v_count++) {
        roms.v_images[v_count] = load_rom_file(options.rom_path, game_set->v_roms[v_count], &roms.v_sizes[v_count]);
        if (!roms.v_images[v_count]) return 1;
    }

    MachineConfig config = {roms.p_image, p_size, system_rom.data, 1, game_set->bank_switch,
                            game_set->bank_register_address};
    setup_memory_map(&config);
    io_reset(1);
    if (video_init(roms.c_image, game_set->c_image_size, s_rom.data, s_rom.size, sfix.data, lo.data,
                   game_set->fix_bank_type) != 0)
        return 1;
    free(roms.c_image);
    roms.c_image = nullptr;
    sound_init(m1.data, m1.size, sm1.data, roms.v_images, roms.v_sizes, v_count);
    bool interp_only_mode = options.interp || entry_point_count == 0;
    exec_init(entry_points, entry_point_count, interp_only_mode);
    set_verify_mode(options.verify);
    if (output_open(game_set->title, options.scale, options.fullscreen, options.headless, options.record_path) != 0)
        return 1;
    if (options.mute) output_set_mute();
    if (options.wav_path && wav_open(options.wav_path) != 0) return 1;
    fprintf(stderr, "[halvorn] %s: %zu recompiled entry points%s\n", game_set->short_name,
            (size_t)entry_point_count, interp_only_mode ? ", interpreter only" : "");

    reset_machine(true);

    for (int64_t j = 0; options.frames < 0 || j < options.frames; j++) {
        InputState input;
        memset(&input, 0, sizeof input);
        if (!output_frame(j == 0 ? nullptr : framebuffer, &input) || stop_requested) break;
        apply_input_script(j, &input);
        io_set_inputs(&input);
        int64_t f = frame_start;
        for (int k = 0; k < kLinesPerFrame; k++) {
            run_until(f + kCyclesPerLine * k);
            if (k >= kFirstVisibleLine && k <= kLastVisibleLine) {
                int row = k - kFirstVisibleLine;
                render_line(row, framebuffer + row * kScreenWidth);
            }
            if (k == kVblankLine) {
                run_until(f + kCyclesPerLine * kVblankLine + kVblankDelay);
                lspc_vblank();
            }
        }
        // Line 263 runs with frame_start still at this frame, so the line
        // counter reads 263 there.
        run_until(f + kCyclesPerFrame);
        frame_start = f + kCyclesPerFrame;
        sound_catch_up();
        uint64_t n = sound_fetch_samples(frame_audio, kMaxAudioFrames);
        output_audio(frame_audio, n);
        for (int i = 0; i < options.screenshot_count; i++) {
            const ScreenshotRequest& shot = options.screenshots[i];
            if (shot.frame != j) continue;
            if (png_write_rgb(shot.path, framebuffer, kScreenWidth, kScreenHeight) != 0)
                fprintf(stderr, "error: cannot write %s\n", shot.path);
            else
                fprintf(stderr, "[halvorn] frame %" PRId64 " -> %s\n", j, shot.path);
        }
    }

    InputState input;
    memset(&input, 0, sizeof input);
    output_frame(framebuffer, &input);
    print_exec_stats();
    // A miss list, recording or WAV file that could not be written is lost
    // output: the run does not end as a success.
    int exit_code = 0;
    if (options.dump_misses_path && dump_misses(options.dump_misses_path) != 0) exit_code = 1;
    if (output_close() != 0) exit_code = 1;
    video_shutdown();
    return exit_code;
}
