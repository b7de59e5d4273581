// The --record sink in headless runs: a fake ffmpeg first on PATH records
// the argument vector it was given and every byte piped into it; an ffmpeg
// that is missing or exits early; and once the real ffmpeg, with the result
// checked by ffprobe.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/runtime_main.h"
#include "host/output.h"
#include "sound/ym_audio.h"
#include "support/file_checks.h"

namespace {

// Drives the output sinks with a recording path and checks what reaches the encoder. record_run
// opens the sinks, pushes pictures through output_frame, closes them and hands back the captured
// stderr, while PathFirst and install_fake_ffmpeg put a shell script in ffmpeg's place. What the
// child wrote is read after output_close, so that call has to have waited for the child to finish.
// PATH belongs to the whole process, so a test that changes it puts it back.
constexpr size_t kPixels = 320 * 224;
constexpr size_t kPictureBytes = kPixels * 4;

// The product is cut to 32 bits and the top byte forced to 0xFF, so picture(0)[1] is 0xFF3779B1.
// Different seeds give the tests different pictures, so a lost, repeated or reordered one is
// noticed.
std::vector<uint32_t> picture(int seed) {
    std::vector<uint32_t> p(kPixels);
    for (size_t i = 0; i < kPixels; i++) p[i] = (uint32_t)(i * 2654435761u + seed * 40503u) | 0xFF000000u;
    return p;
}

// Puts dir first on PATH for the test's lifetime.
class PathFirst {
public:
    // The old PATH stays behind dir because the fake scripts themselves need cat and head from it.
    explicit PathFirst(const std::string& dir) : saved(getenv("PATH") ? getenv("PATH") : "") {
        setenv("PATH", (dir + ":" + saved).c_str(), 1);
    }
    ~PathFirst() { setenv("PATH", saved.c_str(), 1); }

private:
    std::string saved;
};

// The execute bit is needed for the script to be started by name through PATH.
void install_fake_ffmpeg(const std::string& bin, const std::string& body) {
    mkdir(bin.c_str(), 0755);
    std::string script = bin + "/ffmpeg";
    write_file(script, "#!/bin/sh\n" + body);
    chmod(script.c_str(), 0755);
}

// Text after the last newline is dropped, which suits the fake's argv file, where each argument
// ends in one.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) lines.push_back(text.substr(at, nl - at));
    return lines;
}

// Runs a headless "run" of frames pictures through the sinks, as the frame
// loop does: a null first frame, then the pictures, then the last once more.
std::string record_run(const std::string& path, const std::vector<std::vector<uint32_t>>& pictures,
                       std::string* stderr_text, int* open_result = nullptr) {
    InputState input = {};
    testing::internal::CaptureStderr();
    int r = output_open("test", 1, 0, 1, path.c_str());
    if (open_result) *open_result = r;
    // After a failed open neither the frames nor output_close are run; the caller learns of it
    // through open_result.
    if (r == 0) {
        output_frame(nullptr, &input);
        for (const auto& p : pictures) EXPECT_TRUE(output_frame(p.data(), &input));
        // The null frame adds nothing to the recording but this repeat does, so 3 pictures arrive
        // as 4. It needs at least one picture in the list.
        output_frame(pictures.back().data(), &input);
        output_close();
    }
    *stderr_text = testing::internal::GetCapturedStderr();
    return path;
}

TEST(Recording, FakeFfmpegGetsTheArgumentsAndEveryPictureAndNoShell) {
    std::string dir = make_temp_dir();
    std::string work = dir + "/work";
    mkdir(work.c_str(), 0755);
    install_fake_ffmpeg(dir + "/bin", "printf '%s\\n' \"$@\" > \"" + dir + "/argv\"\ncat > \"" + dir + "/input\"\n");
    PathFirst path_first(dir + "/bin");

    struct NameCase {
        const char* name;
        std::string given, passed;
    };
    // If a shell expanded this name, touch would leave pwned or pwned2 in work; the check after
    // the loop expects that directory to be empty.
    const std::string hostile = "a'b\"c $(touch " + work + "/pwned) `touch " + work + "/pwned2`; x.mp4";
    // Each name reaches ffmpeg as a plain file name: not an option, not one
    // of its other protocols.
    const NameCase cases[] = {
        {"plain", work + "/run.mp4", "file:" + work + "/run.mp4"},
        {"quotes and substitutions", work + "/" + hostile, "file:" + work + "/" + hostile},
        {"leading dash", "-y.mp4", "file:-y.mp4"},
        {"a protocol of ffmpeg's", "pipe:1", "file:pipe:1"},
        {"a network address", "tcp://127.0.0.1:9/x.mp4", "file:tcp://127.0.0.1:9/x.mp4"},
    };
    std::vector<std::vector<uint32_t>> pictures = {picture(1), picture(2), picture(3)};
    for (const NameCase& c : cases) {
        std::string err;
        record_run(c.given, pictures, &err);
        EXPECT_EQ(err, "") << c.name;
        // "$@" leaves out the program name, so the list starts at the first option. The pixel
        // format is bgra because a 0xAARRGGBB word lies in little-endian memory as B, G, R, A.
        std::vector<std::string> expected = {"-loglevel", "error",    "-y",      "-f",         "rawvideo",
                                             "-pix_fmt",  "bgra",     "-s",      "320x224",    "-r",
                                             "59.185606", "-i",       "-",       "-vf",        "scale=640:448:flags=neighbor",
                                             "-c:v",      "libx264",  "-pix_fmt", "yuv420p",   "-crf",
                                             "18",        c.passed};
        EXPECT_EQ(lines_of(read_file(dir + "/argv")), expected) << c.name;
        std::string input = read_file(dir + "/input");
        // 4 * 286,720 = 1,146,880 bytes. This has to be an ASSERT, as compare throws when its
        // start lies past the end of a short input.
        ASSERT_EQ(input.size(), 4 * kPictureBytes) << c.name;
        for (size_t k = 0; k < 4; k++) {
            const auto& p = pictures[k < 3 ? k : 2];
            EXPECT_TRUE(input.compare(k * kPictureBytes, kPictureBytes, std::string((const char*)p.data(), kPictureBytes)) ==
                        0)
                << c.name << " picture " << k;
        }
    }
    EXPECT_EQ(names_in(work), std::set<std::string>()) << "a file name ran as a command";
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"argv", "bin", "input", "work"}));
}

// PATH is replaced outright here: PathFirst would keep the old directories, and an installed
// ffmpeg would be found there. It is restored before the checks.
TEST(Recording, MissingFfmpegFailsTheOpen) {
    std::string dir = make_temp_dir();
    std::string saved = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", dir.c_str(), 1);  // an empty directory: no ffmpeg anywhere
    std::string err;
    int r = 0;
    record_run(dir + "/x.mp4", {picture(0)}, &err, &r);
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(err, "error: cannot start ffmpeg for --record\n");
}

TEST(Recording, FfmpegThatExitsEarlyStopsTheRecordingOnly) {
    std::string dir = make_temp_dir();
    // The script takes 1,000 bytes of a 286,720-byte picture and exits, so later writes hit a
    // closed pipe. A SIGPIPE with its default action would end the test program here.
    install_fake_ffmpeg(dir + "/bin", "head -c 1000 > /dev/null\nexit 1\n");
    PathFirst path_first(dir + "/bin");
    std::string wav = dir + "/out.wav";

    InputState input = {};
    testing::internal::CaptureStderr();
    ASSERT_EQ(output_open("test", 1, 0, 1, (dir + "/x.mp4").c_str()), 0);
    ASSERT_EQ(wav_open(wav.c_str()), 0);
    std::vector<uint32_t> p = picture(5);
    // At the WAV rate of 55,555 frames a second and 59.185606 pictures a second, one picture lasts
    // about 938.7 audio frames, so 939 is roughly one picture's sound.
    std::vector<AudioFrame> audio(939, AudioFrame{1, -1});
    for (int j = 0; j < 20; j++) {
        // Must stay true after ffmpeg has gone: a lost recording does not end the run. The failure
        // shows up as one message for all 20 pictures and as the -1 from output_close.
        EXPECT_TRUE(output_frame(p.data(), &input));
        output_audio(audio.data(), audio.size());
    }
    EXPECT_EQ(-1, output_close());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "error: ffmpeg failed during --record; the recording stops here\n");
    // The sound goes on to the end: 44 header bytes plus 20 * 939 frames of 4 bytes, 75,164 in
    // all.
    EXPECT_EQ(read_file(wav).size(), 44u + 20u * 939u * 4u);
}

TEST(Recording, RealFfmpegWritesH264At640x448) {
    if (!have_program("ffmpeg") || !have_program("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
    std::string dir = make_temp_dir();
    std::string path = dir + "/run.mp4";
    std::vector<std::vector<uint32_t>> pictures;
    // 29 pictures and the repeated last one make the 30 frames that ffprobe counts by decoding;
    // 640x448 is twice 320x224.
    for (int k = 0; k < 29; k++) pictures.push_back(picture(k));
    std::string err;
    record_run(path, pictures, &err);
    EXPECT_EQ(err, "");
    ChildResult probe = run_child({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                   "stream=codec_name,width,height,nb_read_frames", "-of", "default=noprint_wrappers=1",
                                   path},
                                  {}, 60);
    ASSERT_TRUE(WIFEXITED(probe.status) && WEXITSTATUS(probe.status) == 0) << probe.err;
    EXPECT_EQ(probe.out, "codec_name=h264\nwidth=640\nheight=448\nnb_read_frames=30\n");
}

}  // namespace
