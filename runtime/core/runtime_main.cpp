// Start-up, the frame loop and shutdown. runtime_main is its steps: load the
// ROM set, check it, start the machine, open the outputs, reset, run the
// frames, shut down; each step depends on the ones before and ends the
// start-up with exit code 1 when it fails. The frame loop drives the machine
// one video frame (264 lines of 768 cycles) at a time with absolute cycle
// bounds, so overruns carry into the next slice and a frame stays exactly
// 202,752 cycles long.
#include "runtime_main.h"

#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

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
#include "replace_file.h"
#include "rom_set.h"
#include "scheduler.h"
#include "verify.h"

static constexpr int kFirstVisibleLine = 16;
static constexpr int kLastVisibleLine = 239;
static constexpr uint64_t kMaxAudioFrames = 4096;

// The most of each file that the machine can reach; the rest of a longer
// file is never read. The fix layer's tile numbers, bank bits included, reach
// 16,384 tiles of 32 bytes; the Z80 reaches M1 offsets below 0x44000 and masks
// its bank offsets with (length - 1) & 0x3FFFF, the same mask for every
// length that is a multiple of 256 KB; the YM2610's sample addresses are 24
// bits wide over the V ROMs one after the other.
static constexpr uint64_t kSystemFixRead = kSystemFixSize;
static constexpr uint64_t kSystemZ80RomRead = kSystemSoundRomSize;
static constexpr uint64_t kL0RomRead = kShrinkTableSize;
static constexpr uint64_t kFixRomRead = 16384 * 32;
static constexpr uint64_t kM1RomRead = 0x80000;
static constexpr uint64_t kAdpcmSpace = 0x1000000;

static const char kNothingToDump[] =
    "warning: everything runs in the interpreter, which notes no entry points; --dump-misses adds nothing to %s\n";
static const char kUnreachedScreenshot[] = "error: frame %" PRId32 " was not reached; %s not written\n";
static const char kChangedRegion[] =
    "warning: %s differs from the ROM files this program was built from; it runs interpreted\n";
static const char* const kRegionNames[kTranslatedRegionCount] = {"the program ROM", "the banked window",
                                                                 "the system ROM"};

static AudioFrame frame_audio[kMaxAudioFrames];

// In the frame loop, the first SIGINT or SIGTERM ends the run at the next
// frame boundary like a quit from the window, so shutdown still writes every
// output. It also starts a deadline: a run that has not ended kStopSeconds
// later is held up by an output that takes nothing (a FIFO or an ffmpeg
// that stopped reading, where a write blocks and the handler cannot tell a
// stalled reader from a slow one), and the process then ends by the signal's
// default action. A second signal ends it at once. Outside the frame loop
// the default action is in force: start-up and shutdown end at once. The
// deadline ends once the outputs are closed: the miss list's merge that
// comes after them may wait its turn for as long as another run holds the
// list, and a signal then gives the merge up.
static constexpr unsigned kStopSeconds = 5;  // far more than a shutdown takes unless it is held up
static volatile sig_atomic_t stop_requested;
static volatile sig_atomic_t stop_signal;

static void end_by_signal(int signal_number) {
    signal(signal_number, SIG_DFL);
    raise(signal_number);  // delivered, with the default action, when the handler returns
}

static void stop_overdue(int) { end_by_signal(stop_signal); }

static void request_stop(int signal_number) {
    if (stop_requested) {
        end_by_signal(signal_number);
        return;
    }
    stop_requested = 1;
    stop_signal = signal_number;
    signal(SIGALRM, stop_overdue);
    alarm(kStopSeconds);
}

static void set_stop_signals(void (*handler)(int)) {
    signal(SIGINT, handler);
    signal(SIGTERM, handler);
}

struct LoadedFile {
    const char* name;
    uint8_t* data;
    uint64_t size;
};

// The ROM images, read at start-up and kept for the whole run (the C image
// only until its tiles are decoded). Nothing frees them at exit.
static struct {
    uint8_t* p_image;
    uint8_t* c_image;
    LoadedFile system_rom, sfix, sm1, lo, s_rom, m1;
    uint8_t* v_images[8];
    uint64_t v_sizes[8];
    int v_count;
} roms;

static LoadedFile load_named(const char* directory, const char* name, uint64_t max_bytes) {
    LoadedFile file = {name, nullptr, 0};
    file.data = load_rom_file(directory, name, max_bytes, &file.size);
    return file;
}

// Every V ROM is tried; false when any of them failed.
static bool load_adpcm_roms(const RunOptions& options, const GameSet* game_set) {
    bool complete = true;
    uint64_t reached = 0;  // bytes of the sample address space the V ROMs before this one fill
    for (int& n = roms.v_count; n < 8 && game_set->v_roms[n]; n++) {
        roms.v_images[n] = load_rom_file(options.rom_path, game_set->v_roms[n], kAdpcmSpace - reached,
                                         &roms.v_sizes[n]);
        if (!roms.v_images[n]) complete = false;
        reached += roms.v_sizes[n];
    }
    return complete;
}

// Every load is attempted, whatever the result of the ones before, so each
// missing file gets its own line; then the missing-files line if any failed.
static bool load_rom_set(const RunOptions& options, const GameSet* game_set) {
    roms.p_image = load_rom_layout(options.rom_path, game_set);
    roms.system_rom = load_named(options.bios_path, options.bios_file, kSystemRomSize);
    roms.sfix = load_named(options.bios_path, "sfix.sfix", kSystemFixRead);
    roms.sm1 = load_named(options.bios_path, "sm1.sm1", kSystemZ80RomRead);
    roms.lo = load_named(options.bios_path, "000-lo.lo", kL0RomRead);
    roms.c_image = load_interleaved_roms(options.rom_path, game_set);
    roms.s_rom = load_named(options.rom_path, game_set->s_rom, kFixRomRead);
    roms.m1 = load_named(options.rom_path, game_set->m1_rom, kM1RomRead);
    bool adpcm_complete = load_adpcm_roms(options, game_set);
    if (!roms.p_image || !roms.system_rom.data || !roms.sfix.data || !roms.sm1.data || !roms.lo.data ||
        !roms.c_image || !roms.s_rom.data || !roms.m1.data || !adpcm_complete) {
        fputs(kMissingRoms, stderr);
        return false;
    }
    return true;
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

static bool check_rom_set(const RunOptions& options, const GameSet* game_set) {
    if (!system_rom_fits(options.bios_file, roms.system_rom.size)) return false;
    bool sizes_ok = long_enough(roms.sfix, kSystemFixSize);
    sizes_ok &= long_enough(roms.sm1, kSystemSoundRomSize);
    sizes_ok &= long_enough(roms.lo, kShrinkTableSize);
    sizes_ok &= long_enough(roms.m1, 1);
    if (game_set->p_image_size < kMinProgramImageSize) {
        fprintf(stderr, "error: the program ROM image of %s is shorter than %" PRIu64 " bytes\n", game_set->short_name,
                kMinProgramImageSize);
        sizes_ok = false;
    }
    if (!sizes_ok) fputs(kMissingRoms, stderr);
    return sizes_ok;
}

// "the program ROM (a.p1, b.p2)": the region and the files its bytes come
// from, the layout rows that fill its part of the P image or the system ROM.
static void name_region(char* out, size_t size, TranslatedRegion region, const TranslatedImage& image,
                        const RunOptions& options, const GameSet* game_set) {
    int n = snprintf(out, size, "%s (", kRegionNames[region]);
    const char* separator = "";
    if (region == kSystemRomRegion) {
        n += snprintf(out + n, size - (size_t)n, "%s", options.bios_file);
    } else {
        for (const RomLayoutEntry& row : game_set->p_layout) {
            if (!row.file) break;
            if (row.dest_offset >= image.p_offset + image.size || row.dest_offset + row.length <= image.p_offset)
                continue;
            if ((size_t)n < size) n += snprintf(out + n, size - (size_t)n, "%s%s", separator, row.file);
            separator = ", ";
        }
    }
    if ((size_t)n < size) snprintf(out + n, size - (size_t)n, ")");
}

// A region whose routines were translated from other bytes than the loaded
// images hold (other ROM files, another --bios) gets one warning and loses
// its routines, so it runs interpreted and gives the interpreter's results.
static void drop_changed_regions(const RunOptions& options, const GameSet* game_set) {
    for (int r = 0; r < kTranslatedRegionCount; r++) {
        TranslatedRegion region = (TranslatedRegion)r;
        TranslatedImage image = translated_image(region);
        uint64_t recorded = game_set->translated_digests[region];
        if (!recorded || image_digest(image.bytes, image.size) == recorded) continue;
        char name[kRomPathMax];
        name_region(name, sizeof name, region, image, options, game_set);
        fprintf(stderr, kChangedRegion, name);
        exec_drop_routines(region);
    }
}

// Memory map, I/O, video (which decodes the tiles, after which the C image
// goes), sound, the dispatcher with the interpreter and verify mode.
static bool start_machine(const RunOptions& options, const GameSet* game_set, const EntryPoint* entry_points,
                          uint64_t entry_point_count, bool interp_only_mode) {
    byteswap16(roms.system_rom.data, kSystemRomSize);  // the rest of a longer file is never used
    MachineConfig config = {roms.p_image,           game_set->p_image_size,
                            roms.system_rom.data,   1,
                            game_set->bank_switch, game_set->bank_register_address};
    setup_memory_map(&config);
    io_reset(1);
    if (video_init(roms.c_image, game_set->c_image_size, roms.s_rom.data, roms.s_rom.size, roms.sfix.data,
                   roms.lo.data, game_set->fix_bank_type) != 0)
        return false;
    free(roms.c_image);
    roms.c_image = nullptr;
    sound_init(roms.m1.data, roms.m1.size, roms.sm1.data, roms.v_images, roms.v_sizes, roms.v_count);
    exec_init(entry_points, entry_point_count, interp_only_mode);
    if (!interp_only_mode) drop_changed_regions(options, game_set);
    set_verify_mode(options.verify);
    return true;
}

// Every output that can fail is open before ffmpeg starts (output_open
// starts it last), since ffmpeg empties the recording's file: a start-up
// that fails here leaves every existing file as it was, and the WAV file
// begun aside is given up, so it creates none either.
static bool open_outputs(const RunOptions& options, const GameSet* game_set) {
    if (options.wav_path && wav_open(options.wav_path) != 0) return false;
    if (output_open(game_set->title, options.scale, options.fullscreen, options.headless, options.record_path) != 0) {
        wav_discard();
        return false;
    }
    if (options.mute) output_set_mute();
    return true;
}

// Writes the screenshots asked for frame j; false when one could not be
// written (the run goes on).
static bool take_screenshots(const RunOptions& options, int64_t j) {
    bool written = true;
    for (int i = 0; i < options.screenshot_count; i++) {
        const ScreenshotRequest& shot = options.screenshots[i];
        if (shot.frame != j) continue;
        errno = 0;
        if (png_write_rgb(shot.path, framebuffer, kScreenWidth, kScreenHeight) != 0) {
            report_cannot_write(shot.path, errno);
            written = false;
        } else {
            fprintf(stderr, "[halvorn] frame %" PRId64 " -> %s\n", j, shot.path);
        }
    }
    return written;
}

// One video frame: 264 lines, VBlank 574 cycles into line 240, then audio.
static void run_frame() {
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
}

// Until --frames is reached, the user quits or a signal asks to stop. False
// when a screenshot could not be written; *frames_run is the number of
// frames run to their end.
static bool run_frames(const RunOptions& options, int64_t* frames_run) {
    bool screenshots_written = true;
    set_stop_signals(request_stop);
    int64_t j = 0;
    for (; options.frames < 0 || j < options.frames; j++) {
        InputState input;
        memset(&input, 0, sizeof input);
        if (!output_frame(j == 0 ? nullptr : framebuffer, &input) || stop_requested) break;
        apply_input_script(j, &input);
        io_set_inputs(&input);
        run_frame();
        screenshots_written &= take_screenshots(options, j);
    }
    set_stop_signals(SIG_DFL);
    *frames_run = j;
    return screenshots_written;
}

// A screenshot of a frame the run ended before (past --frames, or a quit
// or a signal first) was asked for and not written; false when there is one.
static bool report_unreached_screenshots(const RunOptions& options, int64_t frames_run) {
    bool all_reached = true;
    for (int i = 0; i < options.screenshot_count; i++) {
        const ScreenshotRequest& shot = options.screenshots[i];
        if (shot.frame < frames_run) continue;
        fprintf(stderr, kUnreachedScreenshot, shot.frame, shot.path);
        all_reached = false;
    }
    return all_reached;
}

// The last picture once more, the statistics, the outputs, the miss list.
// The recording and the WAV file are closed before the merge, which may
// wait for another run's, so that a run given up while it waits still has
// them. A screenshot, miss list, recording or WAV file that could not be
// written is lost output: the run does not end as a success.
static int shut_down(const RunOptions& options, bool screenshots_written, int64_t frames_run) {
    InputState input;
    memset(&input, 0, sizeof input);
    output_frame(framebuffer, &input);
    if (!report_unreached_screenshots(options, frames_run)) screenshots_written = false;
    print_exec_stats();
    int exit_code = screenshots_written ? 0 : 1;
    if (output_close() != 0) exit_code = 1;
    alarm(0);  // a stop's deadline is met: nothing left can be held up by a reader
    if (options.dump_misses_path && dump_misses(options.dump_misses_path) != 0) exit_code = 1;
    video_shutdown();
    return exit_code;
}

int runtime_main(int argc, char** argv, const GameSet* game_set, const EntryPoint* entry_points,
                 uint64_t entry_point_count) {
    install_crash_handler();
    // A standard error that is closed (a reader such as "head -1" that has
    // left) turns the diagnostics into failed writes, which nothing needs:
    // the run and its shutdown go on and still write every output.
    signal(SIGPIPE, SIG_IGN);
    RunOptions options;
    if (parse_options(argc, argv, &options) != 0) return 2;
    if (options.input_path && load_input_script(options.input_path) != 0) return 1;
    if (!load_rom_set(options, game_set) || !check_rom_set(options, game_set)) return 1;
    bool interp_only_mode = options.interp || entry_point_count == 0;
    if (!start_machine(options, game_set, entry_points, entry_point_count, interp_only_mode)) return 1;
    if (!open_outputs(options, game_set)) return 1;
    fprintf(stderr, "[halvorn] %s: %zu recompiled entry points%s\n", game_set->short_name,
            (size_t)entry_point_count, interp_only_mode ? ", interpreter only" : "");
    if (interp_only_mode && options.dump_misses_path)
        fprintf(stderr, kNothingToDump, options.dump_misses_path);
    reset_machine(true);
    int64_t frames_run = 0;
    bool screenshots_written = run_frames(options, &frames_run);
    return shut_down(options, screenshots_written, frames_run);
}
