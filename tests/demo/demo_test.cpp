// End-to-end tests of the demo ROM set that the build makes: the ROM files
// themselves, halvorn-demo as a process (banner, self-test through
// HV_WATCH, PC trace and watchdog resets, the queue of sound commands,
// golden screenshots, scripted input, --interp against the default mode)
// and in-process runs whose machine state is read after runtime_main
// returns. Each in-process case needs a process of its own (ctest runs
// every case separately). Process runs fix the clock with libfaketime and
// TZ; in-process runs replace the clock's time source. HV_UPDATE_GOLDEN=1
// rewrites the golden pictures.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/cpu_state.h"
#include "core/memory_map.h"
#include "support/process.h"
#include "video/rtc.h"

int demo_program_main(int argc, char** argv);

namespace {

const std::string kRomDir = HALVORN_DEMO_ROM_DIR;
const std::string kBinary = HALVORN_DEMO_BINARY;
const std::string kGoldenDir = HALVORN_SOURCE_DIR "/tests/demo/golden";

// Work-RAM and backup-RAM cells of the demo (docs/demo-rom-set.md).
constexpr uint32_t kSelftestByte = 0x100000;
constexpr uint32_t kBootCountLow = 0xD00007;
constexpr uint32_t kSoundReply = 0x100013;

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string temp_path(const std::string& name) {
    return testing::TempDir() + "demo_" + std::to_string(getpid()) + "_" + name;
}

// The environment of a golden run: a stopped clock at a fixed local time.
std::vector<std::string> fixed_clock_env() {
    std::vector<std::string> env = {"TZ=UTC", "FAKETIME=@2026-01-02 03:04:05 x0", "FAKETIME_DONT_FAKE_MONOTONIC=1",
                                    "LD_PRELOAD=" HALVORN_FAKETIME_LIB};
    const char* asan = getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                  "verify_asan_link_order=0");
    return env;
}

ProcessResult run_demo(std::vector<std::string> args, std::vector<std::string> env = {}, double timeout = 240) {
    args.insert(args.begin(), {kBinary, "--rom-path", kRomDir, "--headless"});
    std::vector<std::string> full_env = fixed_clock_env();
    full_env.insert(full_env.end(), env.begin(), env.end());
    return run_process(args, full_env, timeout);
}

struct Picture {
    std::vector<uint32_t> pixels;  // 0xAARRGGBB
    int width = 0, height = 0;
};

bool read_png(const std::string& path, Picture* out) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_BGRA;  // little-endian 0xAARRGGBB words
    out->width = (int)image.width;
    out->height = (int)image.height;
    out->pixels.assign((size_t)out->width * out->height, 0);
    bool ok = png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// Golden pictures are stored compressed, as colour-mapped PNG files of at
// most 256 colours (the demo's pictures have far fewer).
bool write_small_png(const std::string& path, const Picture& picture) {
    std::vector<uint32_t> colours;
    std::vector<uint8_t> indices(picture.pixels.size());
    for (size_t i = 0; i < picture.pixels.size(); i++) {
        size_t k = 0;
        while (k < colours.size() && colours[k] != picture.pixels[i]) k++;
        if (k == colours.size()) {
            if (colours.size() == 256) return false;
            colours.push_back(picture.pixels[i]);
        }
        indices[i] = (uint8_t)k;
    }
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32)picture.width;
    image.height = (png_uint_32)picture.height;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = (png_uint_32)colours.size();
    std::vector<uint8_t> map;
    for (uint32_t c : colours) map.insert(map.end(), {(uint8_t)(c >> 16), (uint8_t)(c >> 8), (uint8_t)c});
    return png_image_write_to_file(&image, path.c_str(), 0, indices.data(), 0, map.data()) != 0;
}

// Compares a screenshot with its golden picture pixel by pixel, or makes it
// the golden picture under HV_UPDATE_GOLDEN.
void expect_golden(const std::string& shot, const std::string& golden_name) {
    std::string golden = kGoldenDir + "/" + golden_name;
    Picture got, want;
    ASSERT_TRUE(read_png(shot, &got)) << shot;
    if (getenv("HV_UPDATE_GOLDEN")) {
        ASSERT_TRUE(write_small_png(golden, got)) << golden;
    }
    ASSERT_TRUE(read_png(golden, &want)) << golden;
    ASSERT_EQ(got.width, 320);
    ASSERT_EQ(got.height, 224);
    ASSERT_EQ(want.width, got.width);
    ASSERT_EQ(want.height, got.height);
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < got.pixels.size(); i++)
        if (got.pixels[i] != want.pixels[i] && differing++ == 0) first = i;
    EXPECT_EQ(differing, 0u) << golden_name << ": first difference at x=" << first % 320 << " y=" << first / 320;
}

bool same_pictures(const std::string& a, const std::string& b) {
    Picture x, y;
    return read_png(a, &x) && read_png(b, &y) && x.pixels == y.pixels;
}

// The reset PC from the system ROM's vectors (stored word-swapped).
uint32_t system_reset_pc() {
    std::vector<uint8_t> rom = read_file(kRomDir + "/sp-s2.sp1");
    if (rom.size() < 8) return 0;
    return (uint32_t)rom[5] << 24 | (uint32_t)rom[4] << 16 | (uint32_t)rom[7] << 8 | rom[6];
}

// ---- the ROM files ---------------------------------------------------------

TEST(DemoRoms, EveryFileHasItsSize) {
    struct Row {
        const char* name;
        size_t size;
    };
    const Row rows[] = {
        {"sp-s2.sp1", 0x20000}, {"sfix.sfix", 0x20000}, {"sm1.sm1", 0x20000},  {"000-lo.lo", 0x10000},
        {"hd-p1.p1", 0x100000}, {"hd-p2.p2", 0x400000}, {"hd-c1.c1", 0x10000}, {"hd-c2.c2", 0x10000},
        {"hd-s1.s1", 0x20000},  {"hd-m1.m1", 0x20000},  {"hd-v1.v1", 0x10000},
    };
    for (const Row& row : rows) EXPECT_EQ(read_file(kRomDir + "/" + row.name).size(), row.size) << row.name;
}

TEST(DemoRoms, SystemRomAndCartridgeHeaderAreWordSwapped) {
    std::vector<uint8_t> sys = read_file(kRomDir + "/sp-s2.sp1");
    ASSERT_GE(sys.size(), 8u);
    // Reset stack pointer 0x0010F300 and a reset PC inside the system ROM.
    EXPECT_EQ(std::vector<uint8_t>(sys.begin(), sys.begin() + 4), (std::vector<uint8_t>{0x10, 0x00, 0x00, 0xF3}));
    EXPECT_EQ(system_reset_pc() >> 17, 0xC00000u >> 17);
    std::vector<uint8_t> p1 = read_file(kRomDir + "/hd-p1.p1");
    ASSERT_GE(p1.size(), 0x110u);
    std::string magic;
    for (int i = 0; i < 8; i++) magic += (char)p1[0x100 + (i ^ 1)];
    EXPECT_EQ(magic, std::string("HALVORN\0", 8));
    // Each P2 bank starts with its mark and number.
    std::vector<uint8_t> p2 = read_file(kRomDir + "/hd-p2.p2");
    ASSERT_EQ(p2.size(), 0x400000u);
    for (int bank = 0; bank < 4; bank++) {
        const uint8_t* b = &p2[bank * 0x100000];
        EXPECT_EQ(std::string({(char)b[1], (char)b[0], (char)b[3], (char)b[2]}), "BANK") << bank;
        EXPECT_EQ(b[5] << 8 | b[4], bank) << bank;
        EXPECT_EQ(b[7] << 8 | b[6], 0) << bank;
    }
}

// The two samples fill exactly the 256-byte units the cartridge's Z80
// program plays (ADPCM-A 0x0000-0x0012, ADPCM-B 0x0080-0x0095): data in the
// first and the last unit of each, zero everywhere else.
TEST(DemoRoms, VRomHoldsTheSamplesInTheUnitsTheZ80Plays) {
    std::vector<uint8_t> v1 = read_file(kRomDir + "/hd-v1.v1");
    ASSERT_EQ(v1.size(), 0x10000u);
    const size_t samples[][2] = {{0x00, 0x12}, {0x80, 0x95}};
    auto unit_used = [&](size_t unit) {
        for (size_t i = unit * 256; i < unit * 256 + 256; i++)
            if (v1[i]) return true;
        return false;
    };
    for (const auto& s : samples) {
        EXPECT_TRUE(unit_used(s[0])) << s[0];
        EXPECT_TRUE(unit_used(s[1])) << s[1];
    }
    size_t outside = 0;
    for (size_t unit = 0; unit < 256; unit++) {
        bool inside = false;
        for (const auto& s : samples) inside |= unit >= s[0] && unit <= s[1];
        if (!inside && unit_used(unit)) outside++;
    }
    EXPECT_EQ(outside, 0u) << "units used outside the samples";
}

// halvorn-demo runs the routines generated from the set at build time: the
// start-up line counts their entry points and the run is native.
TEST(DemoRoms, LoadsAndPrintsTheBanner) {
    ProcessResult r = run_demo({"--frames", "2"});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    unsigned long entries = 0;
    size_t at = r.err.find("[halvorn] demo: ");
    ASSERT_NE(at, std::string::npos) << r.err;
    ASSERT_EQ(sscanf(r.err.c_str() + at, "[halvorn] demo: %lu recompiled entry points\n", &entries), 1) << r.err;
    EXPECT_GT(entries, 100u);
    EXPECT_EQ(r.err.find("interpreter only"), std::string::npos) << r.err;
    unsigned long long blocks = 0, native = 0;
    at = r.err.find("[exec] native blocks ");
    ASSERT_NE(at, std::string::npos) << r.err;
    ASSERT_EQ(sscanf(r.err.c_str() + at, "[exec] native blocks %llu, native instructions %llu", &blocks, &native), 2);
    EXPECT_GT(native, 10000u) << r.err;
}

// ---- runs that need the interpreter ----------------------------------------

TEST(DemoRun, SelfTestPassesInterpreted) {
    char watch[32];
    snprintf(watch, sizeof watch, "HV_WATCH=%X", kSelftestByte);
    ProcessResult r = run_demo({"--frames", "300"}, {watch});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("$100000: 00 -> 01\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("$100000: 00 -> 02\n"), std::string::npos) << r.err;
}

// Button D stops the watchdog kicks: the machine resets within eight
// frames, the system ROM boots again and counts the boot in backup RAM.
TEST(DemoRun, WatchdogResetCountsTheBoot) {
    std::string script = temp_path("watchdog.txt");
    std::ofstream(script) << "100 d\n";
    char watch[32];
    snprintf(watch, sizeof watch, "HV_WATCH=%X", kBootCountLow);
    ProcessResult r = run_demo({"--frames", "160", "--input", script}, {"HV_PC_TRACE=all", watch});
    unlink(script.c_str());
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    char first[96];
    snprintf(first, sizeof first, "[pc] f=0 pc=$%06X sr=$2700 resets=1\n", system_reset_pc());
    EXPECT_EQ(r.err.find(first), r.err.find("[pc] ")) << r.err.substr(0, 400);
    EXPECT_NE(r.err.find("$D00007: 00 -> 01\n"), std::string::npos) << r.err.substr(0, 2000);
    EXPECT_NE(r.err.find("$D00007: 01 -> 02\n"), std::string::npos) << r.err.substr(0, 2000);
    size_t reset_line = r.err.find("resets=2\n");
    ASSERT_NE(reset_line, std::string::npos);
    // The second reset comes at most eight frames after the last kick.
    size_t frame_at = r.err.rfind("[pc] f=", reset_line);
    int frame = atoi(r.err.c_str() + frame_at + 7);
    EXPECT_GE(frame, 100);
    EXPECT_LE(frame, 110);
    EXPECT_EQ(r.err.find("resets=3\n"), std::string::npos);
}

// Player 2's A, B and C pressed in one frame queue three sound commands
// (FM note, ADPCM-A, ADPCM-B) that go out one per frame, and A's release a
// fourth: the Z80's replies (c XOR 0xFF) follow in that order, frame by frame.
TEST(DemoRun, SoundCommandsOfOneFrameGoOutInTurn) {
    std::string script = temp_path("sound_queue.txt");
    std::ofstream(script) << "100 p2a+p2b+p2c\n";
    char watch[32];
    snprintf(watch, sizeof watch, "HV_WATCH=%X", kSoundReply);
    ProcessResult r = run_demo({"--frames", "120", "--input", script}, {watch});
    unlink(script.c_str());
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const char* steps[] = {"$100013: FE -> BF\n", "$100013: BF -> AF\n", "$100013: AF -> 9F\n",
                           "$100013: 9F -> BE\n"};
    int frames[4];
    for (int i = 0; i < 4; i++) {
        size_t at = r.err.find(steps[i]);
        ASSERT_NE(at, std::string::npos) << steps[i] << r.err;
        size_t line = r.err.rfind("[watch] f=", at);
        ASSERT_NE(line, std::string::npos);
        frames[i] = atoi(r.err.c_str() + line + 10);
    }
    // The press lasts six frames; the release's command waits for none.
    EXPECT_EQ(frames[1], frames[0] + 1);
    EXPECT_EQ(frames[2], frames[0] + 2);
    EXPECT_EQ(frames[3], frames[0] + 6);
}

// A cartridge without our header stays in the system ROM, which keeps
// kicking the watchdog from VBlank: no second reset in 40 frames.
TEST(DemoRun, WithoutHeaderTheSystemRomWaits) {
    std::string dir = temp_path("noheader");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    const char* files[] = {"sp-s2.sp1", "sfix.sfix", "sm1.sm1", "000-lo.lo", "hd-p2.p2",
                           "hd-c1.c1",  "hd-c2.c2",  "hd-s1.s1", "hd-m1.m1",  "hd-v1.v1"};
    for (const char* f : files) ASSERT_EQ(symlink((kRomDir + "/" + f).c_str(), (dir + "/" + f).c_str()), 0) << f;
    std::vector<uint8_t> blank(0x100000, 0);
    std::ofstream(dir + "/hd-p1.p1", std::ios::binary).write((const char*)blank.data(), (std::streamsize)blank.size());
    std::vector<std::string> args = {kBinary, "--rom-path", dir, "--headless", "--frames", "40"};
    ProcessResult r = run_process(args, {"HV_PC_TRACE=all"}, 120);
    for (const char* f : files) unlink((dir + "/" + f).c_str());
    unlink((dir + "/hd-p1.p1").c_str());
    rmdir(dir.c_str());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("resets=2"), std::string::npos);
    size_t last = r.err.rfind("[pc] f=39 pc=$");
    ASSERT_NE(last, std::string::npos) << r.err;
    EXPECT_EQ(r.err.compare(last + 14, 2, "C0"), 0) << r.err.substr(last, 60);
}

// ---- pictures ----------------------------------------------------------------

TEST(DemoPictures, HeadlessRunMatchesGoldenPictures) {
    std::vector<std::string> shots = {temp_path("f8.png"), temp_path("f120.png"), temp_path("f599.png")};
    ProcessResult r = run_demo({"--frames", "600", "--screenshot", "8:" + shots[0], "--screenshot",
                                "120:" + shots[1], "--screenshot", "599:" + shots[2]});
    ASSERT_FALSE(r.timed_out);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("[halvorn] frame 599 -> " + shots[2] + "\n"), std::string::npos) << r.err;
    expect_golden(shots[0], "boot-frame8.png");
    expect_golden(shots[1], "demo-frame120.png");
    expect_golden(shots[2], "demo-frame599.png");
    for (const std::string& s : shots) unlink(s.c_str());
}

// Right held for 40 frames moves the ball, B flips it, C switches the
// palette bank, A sends a sound command and A with start still held shows
// in the input record: the picture differs from the unscripted one and
// matches its own golden picture.
TEST(DemoPictures, ScriptedButtonsChangeThePicture) {
    std::string script = temp_path("buttons.txt");
    std::ofstream(script) << "# move, flip, palette bank, sound\n150-189 right\n160 b\n170 c\n195-200 a+start\n";
    std::string plain = temp_path("plain.png"), pressed = temp_path("pressed.png");
    ProcessResult a = run_demo({"--frames", "201", "--screenshot", "200:" + plain});
    ProcessResult b = run_demo({"--frames", "201", "--screenshot", "200:" + pressed, "--input", script});
    unlink(script.c_str());
    ASSERT_EQ(a.exit_code, 0) << a.err;
    ASSERT_EQ(b.exit_code, 0) << b.err;
    EXPECT_FALSE(same_pictures(plain, pressed));
    expect_golden(pressed, "demo-buttons-frame200.png");
    unlink(plain.c_str());
    unlink(pressed.c_str());
}

TEST(DemoPictures, InterpModeGivesTheSamePictures) {
    std::string normal = temp_path("normal.png"), interp = temp_path("interp.png");
    ProcessResult a = run_demo({"--frames", "181", "--screenshot", "180:" + normal});
    ProcessResult b = run_demo({"--frames", "181", "--screenshot", "180:" + interp, "--interp"});
    ASSERT_EQ(a.exit_code, 0) << a.err;
    ASSERT_EQ(b.exit_code, 0) << b.err;
    EXPECT_TRUE(same_pictures(normal, interp));
    unlink(normal.c_str());
    unlink(interp.c_str());
}

// ---- native code over whole runs ---------------------------------------------

// The counts of the "[verify]" and "[exec]" lines of a run.
struct RunCounts {
    unsigned long long verified = 0, mismatches = 0, native = 0, interpreted = 0, uncovered = 0;
};

RunCounts run_counts(const std::string& err) {
    RunCounts c;
    size_t at = err.find("[verify] ");
    if (at != std::string::npos) sscanf(err.c_str() + at, "[verify] %llu blocks checked, %llu mismatches", &c.verified,
                                        &c.mismatches);
    at = err.find("[exec] native blocks ");
    if (at != std::string::npos)
        sscanf(err.c_str() + at,
               "[exec] native blocks %*u, native instructions %llu, interpreted instructions %llu (%*f%% native), "
               "%llu uncovered",
               &c.native, &c.interpreted, &c.uncovered);
    return c;
}

std::string every_control_script() { return std::string(HALVORN_SOURCE_DIR) + "/demo/scripts/every-control.txt"; }

// 3,000 frames idle and 3,000 frames pressing every control (moves, all
// buttons of both players, the watchdog stop and the reset it causes, the
// palette bank): every native block agrees with the interpreter, and the
// native, verified and interpreted runs end on the same picture.
TEST(DemoNative, VerifiedRunsMatchTheInterpreterAndGiveTheSamePictures) {
    for (bool scripted : {false, true}) {
        SCOPED_TRACE(scripted ? "scripted" : "idle");
        std::vector<std::string> base = {"--frames", "3000"};
        if (scripted) base.insert(base.end(), {"--input", every_control_script()});
        std::string shots[3] = {temp_path("native.png"), temp_path("verify.png"), temp_path("interp.png")};
        const char* modes[3] = {nullptr, "--verify", "--interp"};
        ProcessResult runs[3];
        for (int m = 0; m < 3; m++) {
            std::vector<std::string> args = base;
            args.insert(args.end(), {"--screenshot", "2999:" + shots[m]});
            if (modes[m]) args.push_back(modes[m]);
            runs[m] = run_demo(args, {}, 900);
            ASSERT_FALSE(runs[m].timed_out);
            ASSERT_EQ(runs[m].exit_code, 0) << runs[m].err;
        }
        RunCounts v = run_counts(runs[1].err);
        EXPECT_EQ(v.mismatches, 0u) << runs[1].err;
        EXPECT_GT(v.verified, 100000u) << runs[1].err;
        EXPECT_NE(runs[1].err.find("[verify] " + std::to_string(v.verified) + " blocks checked, 0 mismatches\n"),
                  std::string::npos)
            << runs[1].err;
        EXPECT_TRUE(same_pictures(shots[0], shots[1]));
        EXPECT_TRUE(same_pictures(shots[0], shots[2]));
        for (const std::string& s : shots) unlink(s.c_str());
    }
}

// The build's round trip through the miss list leaves the scripted run at
// least 99% native, and the entry points it still interprets are the banked
// window's while another bank is selected, which only the interpreter runs.
TEST(DemoNative, ScriptedRunIsNativeAfterTheMissListRound) {
    std::string misses = temp_path("misses.txt");
    unlink(misses.c_str());
    ProcessResult r = run_demo({"--frames", "3000", "--input", every_control_script(), "--dump-misses", misses}, {}, 900);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    RunCounts c = run_counts(r.err);
    ASSERT_GT(c.native, 0u) << r.err;
    EXPECT_GE((double)c.native / (double)(c.native + c.interpreted), 0.99) << r.err;
    std::ifstream in(misses);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        unsigned long pc = strtoul(line.c_str(), nullptr, 16);
        count++;
        EXPECT_TRUE(pc >= 0x200000 && pc < 0x300000) << line;
    }
    EXPECT_EQ((unsigned long long)count, c.uncovered);
    unlink(misses.c_str());
}

// ---- in-process runs ---------------------------------------------------------

bool fixed_local_time(struct tm* out) {
    memset(out, 0, sizeof *out);
    out->tm_year = 126;
    out->tm_mon = 0;
    out->tm_mday = 2;
    out->tm_hour = 3;
    out->tm_min = 4;
    out->tm_sec = 5;
    out->tm_wday = 5;
    return true;
}

// Runs halvorn-demo's own main in this process; false when this process
// has already run the machine once.
bool run_in_process(std::vector<std::string> args) {
    static bool used;
    if (used) return false;
    used = true;
    rtc_set_local_time(fixed_local_time);
    args.insert(args.begin(), {kBinary, "--rom-path", kRomDir, "--headless"});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    EXPECT_EQ(demo_program_main((int)args.size(), argv.data()), 0);
    return true;
}

uint32_t work_long(uint32_t address) {
    const uint8_t* p = &work_ram[address & 0xFFFF];
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

TEST(DemoInProcess, SelfTestAndBanksPass) {
    if (!run_in_process({"--frames", "300"})) GTEST_SKIP() << "needs a process of its own";
    EXPECT_EQ(work_ram[0x0000], 1) << std::hex << "digest " << work_long(0x100004) << " expected "
                                   << work_long(0x100008);
    EXPECT_EQ(work_long(0x100004), work_long(0x100008));
    EXPECT_EQ(work_ram[0x0012], 0x0F) << "P2 banks answering";
    EXPECT_EQ(work_ram[0x0011], 1) << "watchdog kicks on";
    EXPECT_EQ(work_ram[0x0013], 0xFE) << "the cartridge's Z80 answered the ping 0x01";
    uint32_t frames = work_long(0x10000C);
    EXPECT_GE(frames, 270u);
    EXPECT_LE(frames, 300u);
    EXPECT_EQ(reset_count, 1u);
    EXPECT_EQ(backup_ram[7], 1);
}

TEST(DemoInProcess, StoppedWatchdogResetsAndCountsBoots) {
    std::string script = temp_path("stop.txt");
    std::ofstream(script) << "60 d\n";
    if (!run_in_process({"--frames", "200", "--input", script})) GTEST_SKIP() << "needs a process of its own";
    unlink(script.c_str());
    EXPECT_EQ(reset_count, 2u);
    EXPECT_EQ(backup_ram[0] << 24 | backup_ram[1] << 16 | backup_ram[2] << 8 | backup_ram[3], 0x48564252);
    EXPECT_EQ(backup_ram[7], 2);
    EXPECT_EQ(work_ram[0x0011], 1) << "the cartridge kicks again after the reset";
    EXPECT_EQ(work_ram[0x0000], 1) << "the self-test ran again and passed";
}

}  // namespace
