// The demo ROM set's sound. In process: the demo cartridge's own Z80 program
// (hd-m1.m1 from the build) driven through the latches plays its first tone
// (an SSG square wave at period 478, 261.5 Hz) into the audio frames. As a
// process: halvorn-demo run headless with --wav and button A pressed; the
// file must be a 44-byte header plus 4 bytes per frame, silent before the
// press and sounding at the note's pitch after it. Both skip when the build
// has not made the demo.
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

std::string build_dir() {
    std::string b = HALVORN_BINARY;
    return b.substr(0, b.rfind('/'));
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(DemoSound, CartridgeZ80ProgramPlaysItsTone) {
    std::vector<uint8_t> m1 = read_file(build_dir() + "/demo-roms/hd-m1.m1");
    std::vector<uint8_t> sm1 = read_file(build_dir() + "/demo-roms/sm1.sm1");
    if (m1.empty() || sm1.size() < 0x20000) GTEST_SKIP() << "demo ROM set not built";
    sound_select_bios(1);
    cycles = 0;
    sound_init(m1.data(), m1.size(), sm1.data(), nullptr, nullptr, 0);
    sound_select_bios(0);
    static AudioFrame audio[4096];
    std::vector<int32_t> left;
    for (int frame = 0; frame < 200; frame++) {
        cycles += 202752;
        if (frame == 50) sound_write_command(0x20);
        if (frame == 52) {
            EXPECT_EQ(sound_read_reply(), 0xDF);
        }
        uint64_t n = sound_fetch_samples(audio, 4096);
        for (uint64_t i = 0; i < n; i++) left.push_back(audio[i].left);
    }
    sound_select_bios(1);
    std::vector<int32_t> before(left.begin() + 1000, left.begin() + 45000);
    std::vector<int32_t> after(left.begin() + 60000, left.end());
    EXPECT_EQ(peak(before), 0);
    EXPECT_GT(peak(after), 2000);
    EXPECT_NEAR(frequency(after), 125000.0 / 478, 1.0);
}

TEST(DemoSound, WavHoldsTheNoteTheDemoPlays) {
    std::string dir = build_dir();
    if (access((dir + "/halvorn-demo").c_str(), X_OK) != 0 || read_file(dir + "/demo-roms/hd-m1.m1").empty())
        GTEST_SKIP() << "demo not built";
    std::string wav = "/tmp/hv_demo_sound_" + std::to_string(getpid()) + ".wav";
    std::string script = "/tmp/hv_demo_sound_" + std::to_string(getpid()) + ".txt";
    {
        std::ofstream s(script);
        s << "120 a\n";
    }
    ProcessResult r = run_process({dir + "/halvorn-demo", "--rom-path", dir + "/demo-roms", "--bios-path",
                                   dir + "/demo-roms", "--headless", "--frames", "300", "--wav", wav, "--input",
                                   script},
                                  {}, 300);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<uint8_t> d = read_file(wav);
    remove(wav.c_str());
    remove(script.c_str());
    ASSERT_GT(d.size(), 44u);
    ASSERT_EQ((d.size() - 44) % 4, 0u);
    size_t frames = (d.size() - 44) / 4;
    std::vector<int32_t> left(frames);
    for (size_t i = 0; i < frames; i++) left[i] = (int16_t)(d[44 + 4 * i] | d[45 + 4 * i] << 8);
    // Video frame f starts near audio frame f x 938.7.
    auto span = [&](double from, double to) {
        size_t a = (size_t)(from * 938.7), b = std::min(frames, (size_t)(to * 938.7));
        return std::vector<int32_t>(left.begin() + a, left.begin() + b);
    };
    std::vector<int32_t> before = span(20, 110), after = span(140, 260);
    EXPECT_LT(peak(before), 100);
    EXPECT_GT(peak(after), 2000);
    EXPECT_NEAR(frequency(after), 125000.0 / 478, 3.0);
}

}  // namespace
