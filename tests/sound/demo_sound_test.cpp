// The demo ROM set's sound. In process: the demo cartridge's own Z80 program
// (hd-m1.m1 from the build) on the V ROM hd-v1.v1, driven through the
// latches, plays each of its sounds (SSG tone, FM note, ADPCM-A and ADPCM-B
// samples) at its pitch and stops it on command. As a process: halvorn-demo
// run headless with --wav and a button script that plays the four sounds in
// turn; the file must be a 44-byte header plus 4 bytes per frame, silent
// between the sounds and at each sound's pitch where it plays. Both skip
// when the build has not made the demo.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/cpu_state.h"
#include "sound/sound_bus.h"
#include "sound/ym_audio.h"
#include "support/process.h"
#include "ym_fixture.h"

namespace {

constexpr double kAudioFramesPerVideoFrame = 938.7;
constexpr int64_t kCyclesPerVideoFrame = 202752;

std::string build_dir() {
    std::string b = HALVORN_BINARY;
    return b.substr(0, b.rfind('/'));
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// |DFT of v at hz| by the Goertzel recurrence, the mean taken out.
double magnitude_at(const std::vector<int32_t>& v, double mean, double hz) {
    double w = 2 * M_PI * hz / kFrameRate, k = 2 * std::cos(w), s1 = 0, s2 = 0;
    for (int32_t x : v) {
        double s0 = (x - mean) + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(s1 * s1 + s2 * s2 - k * s1 * s2);
}

// The strongest frequency of v between 50 and 4,000 Hz: a 4 Hz scan, then
// 0.05 Hz steps around its best.
double main_frequency(const std::vector<int32_t>& v) {
    double mean = 0;
    for (int32_t x : v) mean += x;
    mean /= v.size();
    auto best_in = [&](double from, double to, double step) {
        double best = from, best_m = -1;
        for (double f = from; f <= to; f += step) {
            double m = magnitude_at(v, mean, f);
            if (m > best_m) {
                best_m = m;
                best = f;
            }
        }
        return best;
    };
    double coarse = best_in(50, 4000, 4);
    return best_in(coarse - 4, coarse + 4, 0.05);
}

// One sound of the cartridge's Z80 program: the command that starts it, the
// one that stops it, its pitch and the level it reaches in its first frames.
struct DemoSoundCase {
    const char* name;
    uint8_t start, stop;
    double hz;
    int32_t min_peak;
};

const DemoSoundCase kSounds[] = {
    {"SSG tone", 0x20, 0x30, 125000.0 / 478, 2000},      // period 478 at 2 MHz / 16
    {"FM note", 0x40, 0x41, 440.0, 2000},                // block 4, F-number 1038
    {"ADPCM-A sample", 0x50, 0x30, 440.0, 1000},         // 440 Hz recorded at 18,519 Hz
    {"ADPCM-B sample", 0x60, 0x61, 660.0, 1000},         // 660 Hz at 22,050 Hz
};

// The left output over [from, to) in video frames of a run's samples.
std::vector<int32_t> span(const std::vector<int32_t>& left, double from, double to) {
    size_t a = std::min(left.size(), (size_t)(from * kAudioFramesPerVideoFrame));
    size_t b = std::min(left.size(), (size_t)(to * kAudioFramesPerVideoFrame));
    return std::vector<int32_t>(left.begin() + a, left.begin() + b);
}

// A sound must be there at its pitch, by both the spectrum and the count of
// zero crossings.
void expect_sound(const DemoSoundCase& c, const std::vector<int32_t>& v) {
    ASSERT_FALSE(v.empty()) << c.name;
    EXPECT_GT(peak(v), c.min_peak) << c.name;
    EXPECT_NEAR(main_frequency(v), c.hz, 2.0) << c.name;
    EXPECT_NEAR(frequency(v), c.hz, 1.5) << c.name;
}

// The sound side on the demo's Z80 program and V ROM, run video frame by
// video frame on the 68000's clock.
class DemoSoundBoard {
public:
    bool load() {
        m1 = read_file(build_dir() + "/demo-roms/hd-m1.m1");
        sm1 = read_file(build_dir() + "/demo-roms/sm1.sm1");
        v1 = read_file(build_dir() + "/demo-roms/hd-v1.v1");
        if (m1.empty() || sm1.size() < 0x20000 || v1.empty()) return false;
        const uint8_t* v_images[1] = {v1.data()};
        uint64_t v_sizes[1] = {v1.size()};
        sound_select_bios(1);
        cycles = 0;
        sound_init(m1.data(), m1.size(), sm1.data(), v_images, v_sizes, 1);
        sound_select_bios(0);
        return true;
    }
    ~DemoSoundBoard() { sound_select_bios(1); }
    // The left output of the next n video frames.
    std::vector<int32_t> run(int n) {
        static AudioFrame audio[4096];
        std::vector<int32_t> left;
        for (int frame = 0; frame < n; frame++) {
            cycles += kCyclesPerVideoFrame;
            uint64_t got = sound_fetch_samples(audio, 4096);
            for (uint64_t i = 0; i < got; i++) left.push_back(audio[i].left);
        }
        return left;
    }
    // Sends a command, then runs a frame and checks the program's reply.
    void command(uint8_t c) {
        sound_write_command(c);
        run(1);
        EXPECT_EQ(sound_read_reply(), (uint8_t)(c ^ 0xFF)) << "command " << (int)c;
    }

private:
    std::vector<uint8_t> m1, sm1, v1;
};

TEST(DemoSound, CartridgeZ80ProgramPlaysAndStopsEachSound) {
    DemoSoundBoard board;
    if (!board.load()) GTEST_SKIP() << "demo ROM set not built";
    board.run(5);
    EXPECT_EQ(peak(board.run(40)), 0) << "before any command";
    for (const DemoSoundCase& c : kSounds) {
        board.command(c.start);
        // The samples decay from the start, so their first frames are taken.
        expect_sound(c, board.run(10));
        board.command(c.stop);
        board.run(3);
        EXPECT_LT(peak(board.run(20)), 100) << c.name << " after command " << (int)c.stop;
    }
}

TEST(DemoSound, WavHoldsEachNoteTheDemoPlays) {
    std::string dir = build_dir();
    if (access((dir + "/halvorn-demo").c_str(), X_OK) != 0 || read_file(dir + "/demo-roms/hd-m1.m1").empty())
        GTEST_SKIP() << "demo not built";
    std::string wav = "/tmp/hv_demo_sound_" + std::to_string(getpid()) + ".wav";
    std::string script = "/tmp/hv_demo_sound_" + std::to_string(getpid()) + ".txt";
    // Player 1's A plays the tone, player 2's A holds the FM note, B and C
    // play the two samples, D silences the tone.
    std::ofstream(script) << "120 a\n200 p2d\n240-299 p2a\n360 p2b\n440 p2c\n";
    const int frames = 520;
    ProcessResult r = run_process({dir + "/halvorn-demo", "--rom-path", dir + "/demo-roms", "--bios-path",
                                   dir + "/demo-roms", "--headless", "--frames", std::to_string(frames), "--wav", wav,
                                   "--input", script},
                                  {}, 300);
    std::vector<uint8_t> d = read_file(wav);
    remove(wav.c_str());
    remove(script.c_str());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_GT(d.size(), 44u);
    ASSERT_EQ((d.size() - 44) % 4, 0u);
    size_t count = (d.size() - 44) / 4;
    EXPECT_NEAR((double)count, frames * kAudioFramesPerVideoFrame, 2 * kAudioFramesPerVideoFrame);
    std::vector<int32_t> left(count);
    for (size_t i = 0; i < count; i++) left[i] = (int16_t)(d[44 + 4 * i] | d[45 + 4 * i] << 8);

    // Where each sound plays (video frames, after the press) and the quiet
    // stretches before, between and after them.
    const double plays[][2] = {{130, 195}, {250, 295}, {362, 372}, {442, 452}};
    const double quiet[][2] = {{20, 110}, {210, 235}, {310, 355}, {400, 435}, {480, 515}};
    for (int i = 0; i < 4; i++) expect_sound(kSounds[i], span(left, plays[i][0], plays[i][1]));
    for (const auto& q : quiet) EXPECT_LT(peak(span(left, q[0], q[1])), 100) << "frames " << q[0] << "-" << q[1];
}

}  // namespace
