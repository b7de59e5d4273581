// The halvorn program as a process against fixture ROM directories: the
// start-up messages and exit codes, the ROM checks, the frame loop's outputs
// and what they leave of the files they replace, outputs that name one file,
// FIFOs and pipes as outputs, and the end of a run by a signal or with its
// standard error closed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/file_checks.h"

namespace {

const std::string kUsage =
    "usage: " HALVORN_BINARY " [options]\n"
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

const char kMissing[] = "error: missing ROM files; see docs/running.md for the expected set\n";
const char kBanner[] = "[halvorn] fenrik: 0 recompiled entry points, interpreter only\n";

std::string temp_dir(const std::string& name) {
    std::string path = testing::TempDir() + "startup_" + std::to_string(getpid()) + "_" + name;
    mkdir(path.c_str(), 0755);
    return path;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

// A system ROM whose reset vectors point at a branch to itself at
// 0xC00400, stored word-swapped as on disk.
std::vector<uint8_t> system_rom(size_t size) {
    std::vector<uint8_t> rom(size);
    const uint8_t words[] = {0x00, 0x10, 0xF3, 0x00, 0x00, 0xC0, 0x04, 0x00};  // SSP 0x10F300, PC 0xC00400
    for (int i = 0; i < 8; i++) rom[i ^ 1] = words[i];
    if (size > 0x401) {
        rom[0x400] = 0xFE;  // 0x60FE, BRA.S to itself
        rom[0x401] = 0x60;
    }
    return rom;
}

struct GameDir {
    std::string games, bios;
};

// The fenrik set's game files, small wherever the loaders allow.
const struct {
    const char* name;
    size_t size;
} kGameFiles[] = {
    {"917-p1.p1", 0x100000}, {"917-p2.ep1", 0x400000}, {"917-c1.c1", 256}, {"917-c2.c2", 256},
    {"917-c3.c3", 256},      {"917-c4.c4", 256},       {"917-c5.c5", 256}, {"917-c6.c6", 256},
    {"917-s1.s1", 4096},     {"917-m1.m1", 65536},     {"917-v1.v1", 4096}, {"917-v2.v2", 4096},
    {"917-v3.v3", 4096},
};

// The game's and the system's files in one directory.
const GameDir& fixture() {
    static GameDir dir;
    if (!dir.games.empty()) return dir;
    dir.games = temp_dir("games");
    dir.bios = dir.games;
    for (const auto& file : kGameFiles) write_file(dir.games + "/" + file.name, std::vector<uint8_t>(file.size));
    write_file(dir.games + "/sp-s2.sp1", system_rom(131072));
    write_file(dir.games + "/sfix.sfix", std::vector<uint8_t>(131072));
    write_file(dir.games + "/sm1.sm1", std::vector<uint8_t>(131072));
    write_file(dir.games + "/000-lo.lo", std::vector<uint8_t>(65536));
    return dir;
}

// A game directory like the fixture's without one of its files.
std::string games_without(const std::string& name, const std::string& left_out) {
    std::string dir = temp_dir(name);
    for (const auto& file : kGameFiles)
        if (left_out != file.name) symlink((fixture().games + "/" + file.name).c_str(), (dir + "/" + file.name).c_str());
    return dir;
}

// A system directory like the fixture's with one file replaced.
std::string bios_variant(const std::string& name, const std::string& replaced, std::vector<uint8_t> bytes) {
    std::string dir = temp_dir(name);
    const char* files[] = {"sp-s2.sp1", "sfix.sfix", "sm1.sm1", "000-lo.lo"};
    for (const char* f : files) {
        std::ifstream in(fixture().bios + "/" + f, std::ios::binary);
        std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        write_file(dir + "/" + f, replaced == f ? bytes : data);
    }
    return dir;
}

ProcessResult halvorn(std::vector<std::string> args, double timeout = 60) {
    args.insert(args.begin(), HALVORN_BINARY);
    return run_process(args, {}, timeout);
}

TEST(Startup, HelpPrintsTheUsageByteForByte) {
    for (const char* flag : {"--help", "-h"}) {
        ProcessResult r = halvorn({"--headless", flag});
        EXPECT_EQ(0, r.exit_code) << flag;
        EXPECT_EQ(kUsage, r.err) << flag;
    }
}

TEST(Startup, UsageErrorsExitWithTwo) {
    const std::vector<std::string> cases[] = {{"--bogus"},           {"--rom-path"},
                                              {"--screenshot", "x.png"}, {"--scale", "0"},
                                              {"--frames", "abc"},       {"--screenshot", "x:a.png"},
                                              {"--frames", "-5"},        {"--screenshot", "-1:a.png"}};
    for (const auto& args : cases) {
        ProcessResult r = halvorn(args);
        EXPECT_EQ(2, r.exit_code) << args[0] << " " << args.back();
        EXPECT_EQ(kUsage, r.err) << args[0] << " " << args.back();
    }
    // The 65th screenshot: its reason comes first.
    std::vector<std::string> args = {"--headless"};
    for (int i = 0; i < 65; i++) args.insert(args.end(), {"--screenshot", std::to_string(i) + ":s.png"});
    ProcessResult r = halvorn(args);
    EXPECT_EQ(2, r.exit_code);
    EXPECT_EQ("error: at most 64 --screenshot options can be given\n" + kUsage, r.err);
}

TEST(Startup, EmptyDirectoryListsEveryMissingFile) {
    std::string empty = temp_dir("empty");
    ProcessResult r = halvorn({"--rom-path", empty, "--headless"});
    EXPECT_EQ(1, r.exit_code);
    std::string expected;
    for (const char* name : {"917-p1.p1", "917-p2.ep1", "sp-s2.sp1", "sfix.sfix", "sm1.sm1", "000-lo.lo",
                             "917-c1.c1", "917-c2.c2", "917-c3.c3", "917-c4.c4", "917-c5.c5", "917-c6.c6",
                             "917-s1.s1", "917-m1.m1", "917-v1.v1", "917-v2.v2", "917-v3.v3"})
        expected += "error: cannot open " + empty + "/" + name + "\n";
    EXPECT_EQ(expected + kMissing, r.err);
}

TEST(Startup, SystemRomMustHold128KB) {
    const GameDir& dir = fixture();
    std::string short_bios = bios_variant("short_bios", "sp-s2.sp1", system_rom(131071));
    ProcessResult r = halvorn({"--rom-path", dir.games, "--bios-path", short_bios, "--headless", "--frames", "1"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ("error: sp-s2.sp1 is not a 128 KB system ROM\n", r.err);
    r = halvorn({"--rom-path", dir.games, "--headless", "--frames", "1"});
    EXPECT_EQ(0, r.exit_code) << r.err;
    EXPECT_EQ(0u, r.err.find(kBanner)) << r.err;
    std::string long_bios = bios_variant("long_bios", "sp-s2.sp1", system_rom(262144));
    r = halvorn({"--rom-path", dir.games, "--bios-path", long_bios, "--headless", "--frames", "1"});
    EXPECT_EQ(0, r.exit_code) << r.err;
}

TEST(Startup, FilesShorterThanTheirUseAreRefused) {
    const GameDir& dir = fixture();
    struct {
        const char* file;
        std::vector<uint8_t> bytes;
        const char* line;
    } cases[] = {
        {"sfix.sfix", std::vector<uint8_t>(131071), "error: sfix.sfix is shorter than 131072 bytes\n"},
        {"sm1.sm1", std::vector<uint8_t>(1000), "error: sm1.sm1 is shorter than 131072 bytes\n"},
        {"000-lo.lo", std::vector<uint8_t>(65535), "error: 000-lo.lo is shorter than 65536 bytes\n"},
    };
    for (auto& c : cases) {
        std::string bios = bios_variant(std::string("short_") + c.file, c.file, c.bytes);
        ProcessResult r = halvorn({"--rom-path", dir.games, "--bios-path", bios, "--headless", "--frames", "1"});
        EXPECT_EQ(1, r.exit_code) << c.file;
        EXPECT_EQ(std::string(c.line) + kMissing, r.err) << c.file;
    }
}

TEST(Startup, EmptyZ80ProgramIsRefused) {
    std::string games = games_without("empty_m1", "917-m1.m1");
    write_file(games + "/917-m1.m1", {});
    ProcessResult r = halvorn({"--rom-path", games, "--bios-path", fixture().bios, "--headless", "--frames", "1"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ(std::string("error: 917-m1.m1 is empty\n") + kMissing, r.err);
}

TEST(Startup, DirectoryWhereARomFileBelongsIsAnOpenFailure) {
    std::string bios = bios_variant("dir_bios", "", {});
    unlink((bios + "/sfix.sfix").c_str());
    mkdir((bios + "/sfix.sfix").c_str(), 0755);
    ProcessResult r = halvorn({"--rom-path", fixture().games, "--bios-path", bios, "--headless", "--frames", "1"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ("error: cannot open " + bios + "/sfix.sfix\n" + kMissing, r.err);
}

// A FIFO without a writer would block an ordinary open for ever.
TEST(Startup, FifoWhereARomFileBelongsIsAnOpenFailure) {
    std::string bios = bios_variant("fifo_bios", "", {});
    unlink((bios + "/sfix.sfix").c_str());
    ASSERT_EQ(0, mkfifo((bios + "/sfix.sfix").c_str(), 0644));
    ProcessResult r =
        halvorn({"--rom-path", fixture().games, "--bios-path", bios, "--headless", "--frames", "1"}, 10);
    ASSERT_FALSE(r.timed_out) << "the start-up blocked on the FIFO";
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ("error: cannot open " + bios + "/sfix.sfix\n" + kMissing, r.err);
}

// Every file but the sprite pairs (whose sizes must fit the sprite image) a
// terabyte long and sparse: only the bytes the machine uses are read.
TEST(Startup, HugeRomFilesAreReadOnlyAsFarAsTheyAreUsed) {
    std::string dir = temp_dir("huge");
    for (const auto& file : kGameFiles) {
        std::string path = dir + "/" + file.name;
        write_file(path, std::vector<uint8_t>(std::min<size_t>(file.size, 4096)));
        bool sprite = std::string(file.name).find("-c") != std::string::npos;
        off_t size = sprite ? (off_t)file.size : (off_t)1 << 40;
        ASSERT_EQ(0, truncate(path.c_str(), size)) << file.name;
    }
    for (const char* name : {"sp-s2.sp1", "sfix.sfix", "sm1.sm1", "000-lo.lo"}) {
        std::string path = dir + "/" + name;
        write_file(path, name == std::string("sp-s2.sp1") ? system_rom(131072) : std::vector<uint8_t>(4096));
        ASSERT_EQ(0, truncate(path.c_str(), (off_t)1 << 40)) << name;
    }
    ProcessResult r = halvorn({"--rom-path", dir, "--headless", "--frames", "2"}, 60);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(0, r.exit_code) << r.err;
    EXPECT_EQ(0u, r.err.find(kBanner)) << r.err;
}

TEST(Startup, BiosOptionNamesTheSystemRom) {
    std::string bios = bios_variant("named_bios", "", {});
    rename((bios + "/sp-s2.sp1").c_str(), (bios + "/other.bin").c_str());
    ProcessResult r = halvorn({"--rom-path", fixture().games, "--bios-path", bios, "--bios", "other.bin",
                               "--headless", "--frames", "1"});
    EXPECT_EQ(0, r.exit_code) << r.err;
}

TEST(Startup, MissingAdpcmRomEndsWithTheMissingSetLine) {
    std::string games = games_without("no_v2", "917-v2.v2");
    ProcessResult r = halvorn({"--rom-path", games, "--bios-path", fixture().bios, "--headless", "--frames", "1"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ("error: cannot open " + games + "/917-v2.v2\n" + kMissing, r.err);
}

// Each sprite ROM at fault is named before the missing-set line.
TEST(Startup, SpritePairsThatCannotBeCombinedNameTheirFiles) {
    struct {
        const char* name;
        std::vector<std::pair<const char*, size_t>> files;
        std::string lines;
    } cases[] = {
        {"pair_unequal", {{"917-c4.c4", 512}}, "error: 917-c3.c3 and 917-c4.c4 differ in size (256 and 512 bytes)\n"},
        {"pair_empty", {{"917-c1.c1", 0}}, "error: 917-c1.c1 is empty\n"},
        {"pair_oversize", {{"917-c5.c5", 0x2000000}, {"917-c6.c6", 0x2000000}},
         "error: 917-c5.c5 and 917-c6.c6 do not fit into the sprite ROM image of 50331648 bytes\n"},
    };
    for (const auto& c : cases) {
        std::string games = games_without(c.name, "");
        for (const auto& file : c.files) {
            std::string path = games + "/" + file.first;
            unlink(path.c_str());
            write_file(path, {});
            ASSERT_EQ(0, truncate(path.c_str(), (off_t)file.second)) << c.name;
        }
        ProcessResult r = halvorn({"--rom-path", games, "--bios-path", fixture().bios, "--headless", "--frames", "1"});
        EXPECT_EQ(1, r.exit_code) << c.name;
        EXPECT_EQ(c.lines + kMissing, r.err) << c.name;
    }
}

TEST(Startup, ZeroFramesStillShutsDown) {
    ProcessResult r = halvorn({"--rom-path", fixture().games, "--headless", "--frames", "0"});
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(0u, r.err.find(kBanner)) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("[exec] native blocks 0, native instructions 0, interpreted instructions 0 "
                                            "(0.00% native), 0 uncovered entry points\n"))
        << r.err;
}

TEST(Startup, InputScriptErrorsEndTheStartUp) {
    std::string dir = temp_dir("scripts");
    write_file(dir + "/bad.txt", {'1', '0', ' ', 'S', 'T', 'A', 'R', 'T', '\n'});
    ProcessResult r = halvorn({"--rom-path", fixture().games, "--headless", "--input", dir + "/bad.txt"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ(dir + "/bad.txt:1: unknown button 'START'\n", r.err);
    r = halvorn({"--rom-path", fixture().games, "--headless", "--input", dir + "/none.txt"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ("error: cannot open " + dir + "/none.txt\n", r.err);
}

// The run goes on after the failed screenshot and ends with exit code 1.
TEST(Startup, InputThatIsNoScriptEndsTheStartUp) {
    std::string dir = temp_dir("input_kinds");
    struct {
        std::string input;
        std::string err;
    } cases[] = {
        {dir, "error: cannot open " + dir + "\n"},
        {"/dev/zero", "/dev/zero:1: line too long\n"},  // one line without end
    };
    for (const auto& c : cases) {
        ProcessResult r = halvorn({"--rom-path", fixture().games, "--headless", "--input", c.input}, 30);
        ASSERT_FALSE(r.timed_out) << c.input;
        EXPECT_EQ(1, r.exit_code) << c.input;
        EXPECT_EQ(c.err, r.err);
    }
}

// A directory holding an "ffmpeg" that empties the file it is asked to write
// and then reads its input, as the real one does, and writes its process id
// to ffmpeg.pid; a PATH entry for it.
std::string fake_ffmpeg(const std::string& name, const char* body) {
    std::string dir = temp_dir(name);
    std::string script = dir + "/ffmpeg";
    std::string text = std::string("#!/bin/sh\necho $$ > ") + dir + "/ffmpeg.pid\n" + body;
    write_file(script, std::vector<uint8_t>(text.begin(), text.end()));
    chmod(script.c_str(), 0755);
    return dir;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A start-up that fails at an output leaves the other outputs' files as they
// were: the WAV file is checked before ffmpeg starts, and ffmpeg failing to
// start does not empty the WAV file.
TEST(Startup, OutputsThatFailAtStartUpDestroyNoFile) {
    std::string dir = temp_dir("keep");
    std::string bin =
        fake_ffmpeg("fake_ffmpeg", "for last; do :; done\n: > \"${last#file:}\"\nexec cat > /dev/null\n");
    std::string video = dir + "/ok.mp4", sound = dir + "/ok.wav";
    write_file(video, {'k', 'e', 'e', 'p'});
    write_file(sound, {'k', 'e', 'e', 'p'});
    std::string path_with_fake = "PATH=" + bin + ":/usr/bin:/bin";
    ProcessResult r = run_process({HALVORN_BINARY, "--rom-path", fixture().games, "--headless", "--frames", "1",
                                   "--record", video, "--wav", "/nonexistent/x.wav"},
                                  {path_with_fake}, 30);
    EXPECT_EQ(1, r.exit_code) << r.err;
    EXPECT_EQ("error: cannot write /nonexistent/x.wav: No such file or directory\n", r.err);
    EXPECT_EQ("keep", read_text(video));
    std::string empty_bin = temp_dir("no_ffmpeg");
    r = run_process({HALVORN_BINARY, "--rom-path", fixture().games, "--headless", "--frames", "1", "--record", video,
                     "--wav", sound},
                    {"PATH=" + empty_bin}, 30);
    EXPECT_EQ(1, r.exit_code) << r.err;
    EXPECT_EQ("error: cannot start ffmpeg for --record\n", r.err);
    EXPECT_EQ("keep", read_text(sound));
    // The check the fake makes: with both outputs good it does empty the file.
    r = run_process({HALVORN_BINARY, "--rom-path", fixture().games, "--headless", "--frames", "1", "--record", video,
                     "--wav", sound},
                    {path_with_fake}, 30);
    EXPECT_EQ(0, r.exit_code) << r.err;
    EXPECT_EQ("", read_text(video));
    EXPECT_EQ(0u, read_text(sound).find("RIFF"));
}

// A screenshot that cannot be written, or of a frame the run never reaches,
// is reported and makes the run end with exit code 1; the run goes on after
// a failed one.
TEST(Startup, ScreenshotsNotWrittenAreReportedAndTheRunEndsWithOne) {
    std::string dir = temp_dir("shots");
    ProcessResult r = halvorn({"--rom-path", fixture().games, "--headless", "--frames", "3", "--screenshot",
                               "1:/nonexistent/dir/a.png", "--screenshot", "2:" + dir + "/b.png", "--screenshot",
                               "9:" + dir + "/never.png", "--screenshot", "3:" + dir + "/next.png"});
    EXPECT_EQ(1, r.exit_code);
    size_t failed = r.err.find("error: cannot write /nonexistent/dir/a.png: No such file or directory\n");
    EXPECT_NE(std::string::npos, failed) << r.err;
    EXPECT_LT(failed, r.err.find("[halvorn] frame 2 -> " + dir + "/b.png\n")) << r.err;
    size_t unreached = r.err.find("error: frame 9 was not reached; " + dir + "/never.png not written\n"
                                  "error: frame 3 was not reached; " + dir + "/next.png not written\n");
    EXPECT_NE(std::string::npos, unreached) << r.err;
    EXPECT_LT(unreached, r.err.find("[exec]")) << r.err;
    struct stat st;
    EXPECT_EQ(0, stat((dir + "/b.png").c_str(), &st));
    EXPECT_NE(0, stat((dir + "/never.png").c_str(), &st));

    r = halvorn({"--rom-path", fixture().games, "--headless", "--frames", "3", "--screenshot", "2:" + dir + "/c.png"});
    EXPECT_EQ(0, r.exit_code) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("error")) << r.err;
}

TEST(Startup, OutputThatCannotBeWrittenEndsWithOne) {
    std::string dir = temp_dir("outputs");
    ProcessResult r = halvorn({"--rom-path", fixture().games, "--headless", "--frames", "2", "--dump-misses",
                               dir + "/no/such/dir/misses.txt"});
    EXPECT_EQ(1, r.exit_code) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("error: cannot write " + dir + "/no/such/dir/misses.txt: No such file or directory\n")) << r.err;
    r = halvorn({"--rom-path", fixture().games, "--headless", "--frames", "2", "--wav", "/dev/full"});
    EXPECT_EQ(1, r.exit_code) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("error: cannot write /dev/full: No space left on device\n")) << r.err;
    r = halvorn({"--rom-path", fixture().games, "--headless", "--frames", "2", "--wav", dir + "/ok.wav"});
    EXPECT_EQ(0, r.exit_code) << r.err;
}

// The fixture's program never kicks the watchdog, so the machine resets
// every eight frames; the audio still covers the machine's time exactly:
// 400 frames of 202,752 cycles are 27,033,600 Z80 cycles, 375,466 frames.
TEST(Startup, AudioCoversTheRunAcrossWatchdogResets) {
    std::string wav = temp_dir("reset_audio") + "/run.wav";
    ProcessResult r = halvorn({"--rom-path", fixture().games, "--headless", "--frames", "400", "--wav", wav});
    EXPECT_EQ(0, r.exit_code) << r.err;
    EXPECT_EQ(44u + 375466u * 4, read_text(wav).size());
}

// With SIGTERM the run also asks for a screenshot of a frame after the
// stop, which the shutdown reports.
TEST(Startup, SignalEndsAHeadlessRunWithItsShutdown) {
    const std::string late_shot = temp_dir("late_shot") + "/late.png";
    for (int sig : {SIGTERM, SIGINT}) {
        std::vector<std::string> args = {HALVORN_BINARY, "--rom-path", fixture().games, "--headless"};
        if (sig == SIGTERM) args.insert(args.end(), {"--screenshot", "2000000000:" + late_shot});
        RunningProcess p = start_process(args);
        // Wait for the banner: the frame loop is running.
        for (int i = 0; i < 3000; i++) {
            std::ifstream err(p.err_path);
            std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
            if (text.find("[halvorn]") != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(p.pid, sig);
        ProcessResult r = wait_process(p, 30);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(sig == SIGTERM ? 1 : 0, r.exit_code) << sig << r.err;
        EXPECT_NE(std::string::npos, r.err.find("[exec]")) << r.err;
        if (sig == SIGTERM) {
            EXPECT_NE(std::string::npos,
                      r.err.find("error: frame 2000000000 was not reached; " + late_shot + " not written\n"))
                << r.err;
        }
    }
}

// Waits until the child's standard error holds text; false after 30 s.
bool wait_for_err(const RunningProcess& p, const std::string& text) {
    for (int i = 0; i < 3000; i++) {
        if (read_text(p.err_path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Here the frame loop is stuck writing to an ffmpeg that never reads: the
// first signal cannot end the run at a frame boundary, the second ends the
// process at once.
TEST(Startup, SecondSignalEndsTheProcessAtOnce) {
    std::string bin = fake_ffmpeg("stuck_ffmpeg", "exec sleep 60\n");
    std::string video = temp_dir("stuck") + "/stuck.mp4";
    RunningProcess p = start_process({HALVORN_BINARY, "--rom-path", fixture().games, "--headless", "--record", video},
                                     {"PATH=" + bin + ":/usr/bin:/bin"});
    ASSERT_TRUE(wait_for_err(p, "[halvorn]"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(p.pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(p.pid, SIGINT);
    ProcessResult r = wait_process(p, 10);
    std::string pid = read_text(bin + "/ffmpeg.pid");
    if (!pid.empty()) kill((pid_t)std::stoi(pid), SIGKILL);
    EXPECT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(SIGINT, r.signal) << r.err;
}

// Before the frame loop (here: opening a script FIFO that no one writes) a
// signal ends the process at once.
TEST(Startup, SignalOutsideTheFrameLoopEndsTheProcessAtOnce) {
    std::string fifo = temp_dir("script_fifo") + "/script";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    RunningProcess p = start_process({HALVORN_BINARY, "--rom-path", fixture().games, "--headless", "--input", fifo});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(p.pid, SIGTERM);
    ProcessResult r = wait_process(p, 10);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(SIGTERM, r.signal) << r.err;
}

// A miss list in lower case, which a rewrite turns into upper case; over
// 32 KB, so that a write under a 32 KB file size limit fails.
std::string lower_case_misses() {
    std::string text;
    char line[16];
    for (int i = 0; i < 6000; i++) {
        snprintf(line, sizeof line, "%06x\n", 0x0A0000 + 2 * i);
        text += line;
    }
    return text;
}

// Runs halvorn with files larger than limit bytes refused to it (a write
// past the limit fails as on a full disk).
ProcessResult halvorn_with_file_limit(std::vector<std::string> args, rlim_t limit) {
    FileSizeLimit under(limit);  // inherited by the child
    return halvorn(std::move(args));
}

// Every output a run replaces (the miss list, a screenshot, the WAV file)
// changes only when a whole new file takes its place: a symbolic link at its
// name stays and its target is replaced, the file keeps its mode, names
// beside it (a link planted at FILE.tmp) are never written through, and a
// write that fails leaves the old file and nothing else. A miss list that is
// some other file is left whole, and a start-up that fails creates no file.
TEST(Startup, OutputsReplaceTheirFilesOnlyWhenWhole) {
    const std::string misses = lower_case_misses();
    struct Output {
        const char* name;
        std::function<std::vector<std::string>(const std::string&)> option;
        std::string old_text;   // the file before the run
        std::string new_start;  // how the replaced file begins
    } outputs[] = {
        {"miss list", [](const std::string& p) { return std::vector<std::string>{"--dump-misses", p}; }, misses,
         "0A0000\n0A0002\n"},
        {"screenshot", [](const std::string& p) { return std::vector<std::string>{"--screenshot", "1:" + p}; },
         "old picture", "\x89PNG"},
        {"WAV file", [](const std::string& p) { return std::vector<std::string>{"--wav", p}; }, "old sound", "RIFF"},
    };
    enum Scenario { kLinked, kModeAndPlantedName, kFailedWrite };
    for (const Output& output : outputs) {
        for (Scenario scenario : {kLinked, kModeAndPlantedName, kFailedWrite}) {
            std::string dir = temp_dir(std::string("replace_") + output.name + std::to_string(scenario));
            std::string target = dir + "/out", path = target;
            write_file(target, std::vector<uint8_t>(output.old_text.begin(), output.old_text.end()));
            std::set<std::string> names = {"out"};
            if (scenario == kLinked) {
                ASSERT_EQ(0, symlink("out", (dir + "/link").c_str()));
                path = dir + "/link";
                names.insert("link");
            }
            if (scenario == kModeAndPlantedName) {
                chmod(target.c_str(), 0604);
                write_file(dir + "/victim", {'v'});
                ASSERT_EQ(0, symlink("victim", (target + ".tmp").c_str()));
                names.insert({"victim", "out.tmp"});
            }
            std::vector<std::string> args = {"--rom-path", fixture().games, "--headless", "--frames", "20"};
            for (const std::string& a : output.option(path)) args.push_back(a);
            ProcessResult r = scenario == kFailedWrite ? halvorn_with_file_limit(args, 32768) : halvorn(args);
            SCOPED_TRACE(std::string(output.name) + " scenario " + std::to_string(scenario) + ": " + r.err);
            std::string now = read_text(target);
            if (scenario == kFailedWrite) {
                EXPECT_EQ(1, r.exit_code);
                EXPECT_NE(std::string::npos, r.err.find("error: cannot write " + path + ": File too large\n"));
                EXPECT_EQ(output.old_text, now);
            } else {
                EXPECT_EQ(0, r.exit_code);
                EXPECT_EQ(0u, now.find(output.new_start));
            }
            EXPECT_EQ(names, names_in(dir));
            if (scenario == kLinked) {
                EXPECT_TRUE(is_link(path));
            }
            if (scenario == kModeAndPlantedName) {
                EXPECT_EQ(0604u, mode_of(target));
                EXPECT_EQ("v", read_text(dir + "/victim"));
                EXPECT_TRUE(is_link(target + ".tmp"));
            }
        }
    }

    // ffmpeg cannot be started: no WAV file appears.
    std::string dir = temp_dir("failed_start");
    ProcessResult r = run_process({HALVORN_BINARY, "--rom-path", fixture().games, "--headless", "--frames", "1", "--record",
                     dir + "/x.mp4", "--wav", dir + "/new.wav"},
                    {"PATH=" + temp_dir("no_ffmpeg")}, 30);
    EXPECT_EQ(1, r.exit_code) << r.err;
    EXPECT_EQ("error: cannot start ffmpeg for --record\n", r.err);
    EXPECT_EQ(std::set<std::string>(), names_in(dir));
}

// Two outputs that reach one file, or an output that is the input script,
// are a usage error naming both, before anything is read or written: each
// would destroy what the other wrote (the miss list would be a WAV file) or
// reads.
TEST(Startup, OutputsNamingOneFileAreAUsageError) {
    std::string dir = temp_dir("one_file");
    const std::string list = dir + "/list.txt", shot = dir + "/x", script = dir + "/script.txt";
    write_file(list, {'0', '0', 'A', 'B', 'C', '0', '\n'});
    write_file(shot, {'o', 'l', 'd'});
    write_file(script, {'6', '0', ' ', 'c', 'o', 'i', 'n', '\n'});
    symlink("x", (dir + "/link").c_str());
    const std::set<std::string> names = {"list.txt", "x", "script.txt", "link"};
    struct {
        const char* name;
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {"WAV over the miss list", {"--wav", list, "--dump-misses", list}, "--wav " + list + " and --dump-misses " + list},
        {"screenshot and WAV", {"--screenshot", "1:" + shot, "--wav", shot},
         "--wav " + shot + " and --screenshot 1:" + shot},
        {"through a link", {"--wav", dir + "/link", "--screenshot", "2:" + shot},
         "--wav " + dir + "/link and --screenshot 2:" + shot},
        {"another spelling", {"--record", dir + "/./x", "--dump-misses", shot},
         "--record " + dir + "/./x and --dump-misses " + shot},
        {"two screenshots", {"--screenshot", "1:" + dir + "/new.png", "--screenshot", "2:" + dir + "//new.png"},
         "--screenshot 1:" + dir + "/new.png and --screenshot 2:" + dir + "//new.png"},
        {"script as the miss list", {"--input", script, "--dump-misses", script},
         "--input " + script + " and --dump-misses " + script},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--rom-path", fixture().games, "--headless", "--frames", "3"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProcessResult r = halvorn(args);
        EXPECT_EQ(2, r.exit_code) << c.name;
        EXPECT_EQ("error: " + c.error + " name the same file\n" + kUsage, r.err) << c.name;
    }
    EXPECT_EQ("00ABC0\n", read_text(list));
    EXPECT_EQ("old", read_text(shot));
    EXPECT_EQ("60 coin\n", read_text(script));
    EXPECT_EQ(names, names_in(dir));
}

bool is_fifo(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// An output into a FIFO that no process reads fails at once with its reason
// instead of waiting for a reader: the WAV file and the recording end the
// start-up, a screenshot is reported and the run goes on.
TEST(Startup, FifoWithoutAReaderFailsAtOnce) {
    std::string fifo = temp_dir("lonely_fifo") + "/fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    const std::string error = "error: cannot write " + fifo + ": no process reads it\n";
    struct {
        std::vector<std::string> option;
        int exit_code;
        std::string err;  // the whole of standard error, or empty for "holds the line and goes on"
    } cases[] = {
        {{"--wav", fifo}, 1, error},
        {{"--record", fifo}, 1, error},
        {{"--screenshot", "1:" + fifo}, 1, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--rom-path", fixture().games, "--headless", "--frames", "3"};
        args.insert(args.end(), c.option.begin(), c.option.end());
        ProcessResult r = halvorn(args, 30);
        ASSERT_FALSE(r.timed_out) << c.option[0] << " waited for a reader";
        EXPECT_EQ(c.exit_code, r.exit_code) << c.option[0] << ": " << r.err;
        if (!c.err.empty()) {
            EXPECT_EQ(c.err, r.err) << c.option[0];
        } else {
            EXPECT_NE(std::string::npos, r.err.find(error)) << r.err;
            EXPECT_NE(std::string::npos, r.err.find("[exec]")) << r.err;
        }
        EXPECT_TRUE(is_fifo(fifo)) << c.option[0];
    }
}

// A FIFO made at path with both ends open, as a pipe's: a run that opens
// path finds a reader, and the reader does not see the end of the stream
// before the run has opened it. False on failure.
bool open_fifo(const std::string& path, int fds[2]) {
    if (mkfifo(path.c_str(), 0644) != 0) return false;
    fds[0] = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fds[0] < 0) return false;
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) & ~O_NONBLOCK);
    fds[1] = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return fds[1] >= 0;
}

// --wav into a FIFO, or into a pipe as /dev/stdout, streams the sound to sox,
// which reads every sample of the run (the same as a WAV file of the same run
// holds), and the run ends with exit code 0.
TEST(Startup, WavIntoAFifoOrAPipeStreamsToTheEnd) {
    if (access("/usr/bin/sox", X_OK) != 0) GTEST_SKIP() << "sox is not installed";
    std::string dir = temp_dir("wav_stream");
    std::string plain = dir + "/plain.wav";
    ProcessResult r = halvorn({"--rom-path", fixture().games, "--headless", "--frames", "30", "--wav", plain});
    ASSERT_EQ(0, r.exit_code) << r.err;
    std::string samples = read_text(plain).substr(44);
    ASSERT_GT(samples.size(), 100000u);  // more than a pipe holds: the run writes while sox reads
    for (bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "FIFO" : "pipe");
        std::string out = dir + (fifo ? "/fifo.raw" : "/pipe.raw"), target = dir + "/fifo";
        int fds[2] = {-1, -1};
        ASSERT_TRUE(fifo ? open_fifo(target, fds) : pipe2(fds, O_CLOEXEC) == 0);
        RunningProcess sox = start_forked([&] {
            dup2(fds[0], 0);
            execl("/usr/bin/sox", "sox", "-t", "wav", "-", "-t", "raw", out.c_str(), (char*)nullptr);
            return 127;
        });
        close(fds[0]);
        RunningProcess run = start_forked([&] {
            if (!fifo) dup2(fds[1], 1);
            execl(HALVORN_BINARY, HALVORN_BINARY, "--rom-path", fixture().games.c_str(), "--headless", "--frames",
                  "30", "--wav", fifo ? target.c_str() : "/dev/stdout", (char*)nullptr);
            return 127;
        });
        EXPECT_TRUE(wait_for_err(run, "[halvorn]"));  // the output is open
        close(fds[1]);
        r = wait_process(run, 30);
        ProcessResult read = wait_process(sox, 30);
        EXPECT_EQ(0, r.exit_code) << r.err;
        EXPECT_EQ(0, read.exit_code) << read.err;
        EXPECT_TRUE(read_text(out) == samples) << read_text(out).size() << " of " << samples.size() << " bytes read";
    }
}

// The run is held up writing to a FIFO whose reader reads nothing: one
// SIGTERM still ends it (by the signal, a few seconds later).
TEST(Startup, OneSignalEndsARunHeldUpByAFifo) {
    std::string fifo = temp_dir("stalled_fifo") + "/fifo";
    int fds[2];
    ASSERT_TRUE(open_fifo(fifo, fds));
    RunningProcess p = start_process({HALVORN_BINARY, "--rom-path", fixture().games, "--headless", "--wav", fifo});
    ASSERT_TRUE(wait_for_err(p, "[halvorn]"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(p.pid, SIGTERM);
    ProcessResult r = wait_process(p, 30);
    close(fds[0]);
    close(fds[1]);
    EXPECT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(SIGTERM, r.signal) << r.err;
    EXPECT_TRUE(is_fifo(fifo));
}

// The data size that the header of a WAV file's text gives.
uint32_t wav_data_size(const std::string& wav) {
    return (uint8_t)wav[40] | (uint8_t)wav[41] << 8 | (uint8_t)wav[42] << 16 | (uint32_t)(uint8_t)wav[43] << 24;
}

// A run stopped by one signal while another run holds the miss list's lock
// closes its recording and its WAV file first, then waits its turn, for
// longer than a stop's deadline, and merges: it ends with exit code 0 and
// every output whole. A second signal while it waits gives the merge up at
// once, and the other outputs are whole already.
TEST(Startup, AStoppedRunWaitsItsTurnToMergeWithEveryOutputWritten) {
    std::string bin = fake_ffmpeg("copying_ffmpeg", "for last; do :; done\nexec cat > \"${last#file:}\"\n");
    for (bool second_signal : {false, true}) {
        SCOPED_TRACE(second_signal ? "second signal" : "lock released");
        std::string dir = temp_dir(second_signal ? "merge_given_up" : "merge_waits");
        const std::string list = dir + "/list.txt", lock = list + ".lock", sound = dir + "/run.wav",
                          video = dir + "/run.mkv";
        write_file(list, {'0', '0', 'a', 'b', 'c', '0', '\n'});
        int held = open(lock.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(held, 0);
        ASSERT_EQ(0, flock(held, LOCK_EX));
        RunningProcess p = start_process({HALVORN_BINARY, "--rom-path", fixture().games, "--headless", "--wav", sound,
                                          "--record", video, "--dump-misses", list},
                                         {"PATH=" + bin + ":/usr/bin:/bin"});
        ASSERT_TRUE(wait_for_err(p, "[halvorn]"));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(p.pid, SIGINT);
        EXPECT_TRUE(wait_for_err(p, "[exec] waiting for another run to finish merging into " + list +
                                        "; Ctrl+C gives up the merge\n"));
        std::string wav = read_text(sound);  // in place before the merge waits
        ASSERT_GT(wav.size(), 44u);
        EXPECT_EQ(wav.size() - 44, wav_data_size(wav));
        std::string recording = read_text(video);
        EXPECT_GT(recording.size(), 0u);
        EXPECT_EQ(0u, recording.size() % (320 * 224 * 4));
        if (second_signal) {
            kill(p.pid, SIGINT);
        } else {
            std::this_thread::sleep_for(std::chrono::seconds(6));  // past the 5-second deadline of a stop
            EXPECT_EQ(0, kill(p.pid, 0)) << "the run ended while it waited";
        }
        close(held);
        ProcessResult r = wait_process(p, 30);
        EXPECT_FALSE(r.timed_out);
        if (second_signal) {
            EXPECT_EQ(SIGINT, r.signal) << r.err;
            EXPECT_EQ("00abc0\n", read_text(list));
        } else {
            EXPECT_EQ(0, r.exit_code) << r.err;
            EXPECT_NE(std::string::npos, r.err.find("[exec] 0 new entry points; " + list + " now lists 1\n")) << r.err;
            EXPECT_EQ("00ABC0\n", read_text(list));
        }
        EXPECT_EQ(wav, read_text(sound));
        EXPECT_EQ((std::set<std::string>{"list.txt", "list.txt.lock", "run.wav", "run.mkv"}), names_in(dir));
    }
}

// A miss list given as /dev/stdout on a pipe is no regular file whatever the
// link's text says ("pipe:[N]"), and no lock is tried beside it.
TEST(Startup, AMissListOnAPipeIsNotARegularFile) {
    int fds[2];
    ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
    RunningProcess p = start_forked([&] {
        dup2(fds[1], 1);
        execl(HALVORN_BINARY, HALVORN_BINARY, "--rom-path", fixture().games.c_str(), "--headless", "--frames", "2",
              "--dump-misses", "/dev/stdout", (char*)nullptr);
        return 127;
    });
    close(fds[1]);
    ProcessResult r = wait_process(p, 30);
    close(fds[0]);
    EXPECT_EQ(1, r.exit_code) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("\nerror: /dev/stdout is not a regular file; not written\n")) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("cannot write")) << r.err;
}

// Outputs whose names are as long as a directory allows (255 bytes) are
// written, though their temporary files and the miss list's lock add to the
// name, and nothing is left beside them.
TEST(Startup, OutputsOfTheLongestNameAreWritten) {
    std::string dir = temp_dir("long_names");
    const std::string sound = std::string(251, 'w') + ".wav", shot = std::string(251, 's') + ".png",
                      list = std::string(251, 'm') + ".txt";
    write_file(dir + "/" + list, {'0', '0', 'a', 'b', 'c', '0', '\n'});
    ProcessResult r = halvorn({"--rom-path", fixture().games, "--headless", "--frames", "3", "--wav", dir + "/" + sound,
                               "--screenshot", "2:" + dir + "/" + shot, "--dump-misses", dir + "/" + list});
    EXPECT_EQ(0, r.exit_code) << r.err;
    EXPECT_EQ(0u, read_text(dir + "/" + sound).find("RIFF"));
    EXPECT_EQ(0u, read_text(dir + "/" + shot).find("\x89PNG"));
    EXPECT_EQ("00ABC0\n", read_text(dir + "/" + list));
    EXPECT_EQ((std::set<std::string>{sound, shot, list}), names_in(dir));
}

// A run that interprets everything notes no entry points: --dump-misses says
// so instead of writing an unchanged list silently.
TEST(Startup, DumpMissesInAnInterpretedRunSaysItAddsNothing) {
    std::string list = temp_dir("interp_misses") + "/misses.txt";
    ProcessResult r = halvorn({"--rom-path", fixture().games, "--headless", "--frames", "2", "--dump-misses", list});
    EXPECT_EQ(0, r.exit_code) << r.err;
    EXPECT_EQ(std::string(kBanner) +
                  "warning: everything runs in the interpreter, which notes no entry points; --dump-misses adds "
                  "nothing to " + list + "\n",
              r.err.substr(0, r.err.find("[exec]")));
}

// Standard error is a pipe whose reader has left (as with "2>&1 | head -1"):
// every diagnostic write fails, and the run still ends normally with every
// output written.
TEST(Startup, ClosedStandardErrorStopsNothing) {
    std::string dir = temp_dir("closed_stderr");
    std::string list = dir + "/misses.txt", sound = dir + "/out.wav";
    write_file(list, {'0', '0', 'a', 'b', 'c', '0', '\n'});
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    close(fds[0]);
    RunningProcess p = start_forked([&] {
        dup2(fds[1], 2);  // over the error file start_forked gives the child
        execl(HALVORN_BINARY, HALVORN_BINARY, "--rom-path", fixture().games.c_str(), "--headless", "--frames", "5",
              "--wav", sound.c_str(), "--dump-misses", list.c_str(), (char*)nullptr);
        return 127;
    });
    close(fds[1]);
    ProcessResult r = wait_process(p, 30);
    EXPECT_TRUE(r.exit_code == 0) << (r.signal ? "ended by signal " + std::to_string(r.signal) : "exit code");
    std::string wav = read_text(sound);
    ASSERT_GE(wav.size(), 44u);
    uint32_t data_size = wav_data_size(wav);
    EXPECT_EQ(wav.size() - 44, data_size);
    EXPECT_GT(data_size, 0u);
    EXPECT_EQ("00ABC0\n", read_text(list));
}

}  // namespace
