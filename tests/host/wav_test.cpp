// The WAV sink through the output sinks of a headless run: the header bytes
// against their table, the size, what sox reads back, a file that was never
// finished, --mute, an existing file that is kept until a whole new one
// replaces it, writes that fail, and streams into a FIFO or a pipe.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "host/output.h"
#include "sound/ym_audio.h"
#include "support/file_checks.h"

namespace {

uint32_t le32(const std::string& s, size_t at) {
    return (uint32_t)(uint8_t)s[at] | (uint32_t)(uint8_t)s[at + 1] << 8 | (uint32_t)(uint8_t)s[at + 2] << 16 |
           (uint32_t)(uint8_t)s[at + 3] << 24;
}

std::vector<AudioFrame> tone(size_t n) {
    std::vector<AudioFrame> frames(n);
    for (size_t i = 0; i < n; i++) {
        frames[i].left = (int16_t)(i * 37 - 30000);
        frames[i].right = (int16_t)-(int16_t)(i * 11);
    }
    return frames;
}

// Writes frames in batches of at most 4,096, as the frame loop does.
void feed(const std::vector<AudioFrame>& frames) {
    for (size_t at = 0; at < frames.size(); at += 4096)
        output_audio(frames.data() + at, std::min<size_t>(4096, frames.size() - at));
}

struct HeaderField {
    const char* name;
    size_t offset, size;
    uint32_t value;  // for the four-letter fields: the letters as little-endian bytes
};

uint32_t letters(const char* s) { return le32(std::string(s, 4), 0); }

class WavTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = make_temp_dir();
        path = dir + "/out.wav";
        ASSERT_EQ(output_open("test", 1, 0, 1, nullptr), 0);
    }
    std::string dir, path;
};

TEST_F(WavTest, HeaderAndSamplesMatchTheFormat) {
    const uint32_t n = 10000;
    ASSERT_EQ(wav_open(path.c_str()), 0);
    std::vector<AudioFrame> frames = tone(n);
    feed(frames);
    EXPECT_EQ(0, output_close());

    std::string file = read_file(path);
    ASSERT_EQ(file.size(), 44u + 4u * n);
    const HeaderField fields[] = {
        {"RIFF", 0, 4, letters("RIFF")},   {"RIFF size", 4, 4, 4 * n + 36}, {"WAVE", 8, 4, letters("WAVE")},
        {"fmt ", 12, 4, letters("fmt ")},  {"fmt size", 16, 4, 16},         {"PCM", 20, 2, 1},
        {"channels", 22, 2, 2},            {"rate", 24, 4, 55555},          {"byte rate", 28, 4, 222220},
        {"block align", 32, 2, 4},         {"bits", 34, 2, 16},             {"data", 36, 4, letters("data")},
        {"data size", 40, 4, 4 * n},
    };
    for (const HeaderField& f : fields) {
        uint32_t v = f.size == 4 ? le32(file, f.offset) : le32(file + "\0\0", f.offset) & 0xFFFF;
        EXPECT_EQ(v, f.value) << f.name;
    }
    for (uint32_t i = 0; i < n; i++) {
        uint32_t sample = le32(file, 44 + 4 * i);
        ASSERT_EQ(sample, (uint16_t)frames[i].left | (uint32_t)(uint16_t)frames[i].right << 16) << "frame " << i;
    }

    if (!have_program("sox")) GTEST_SKIP() << "sox is not installed";
    ChildResult info = run_child({"soxi", "-c", path});
    EXPECT_EQ(info.out, "2\n");
    info = run_child({"soxi", "-r", path});
    EXPECT_EQ(info.out, "55555\n");
    info = run_child({"soxi", "-s", path});
    EXPECT_EQ(info.out, std::to_string(n) + "\n");
    ChildResult raw = run_child({"sox", path, "-t", "raw", "-e", "signed", "-b", "16", "-L", "-"});
    ASSERT_TRUE(WIFEXITED(raw.status) && WEXITSTATUS(raw.status) == 0) << raw.err;
    EXPECT_TRUE(raw.out == file.substr(44)) << "sox reads other samples than were written";
}

// The file is written aside: until the end of the run nothing is at its
// path, and an output given up (a start-up that fails later) leaves nothing.
TEST_F(WavTest, UnfinishedFileIsNotInPlaceAndMuteStillWrites) {
    output_set_mute();
    ASSERT_EQ(wav_open(path.c_str()), 0);
    feed(tone(20000));  // 80,000 bytes: well past the stream's buffer
    EXPECT_EQ(read_file(path), "");
    output_close();
    std::string file = read_file(path);
    EXPECT_EQ(file.size(), 44u + 80000u);
    EXPECT_EQ(le32(file, 40), 80000u);
    unlink(path.c_str());

    ASSERT_EQ(output_open("test", 1, 0, 1, nullptr), 0);
    ASSERT_EQ(wav_open(path.c_str()), 0);
    wav_discard();
    EXPECT_EQ(0, output_close());
    EXPECT_EQ(names_in(dir), std::set<std::string>());
}

TEST_F(WavTest, EmptyRunLeavesOnlyTheHeader) {
    ASSERT_EQ(wav_open(path.c_str()), 0);
    output_close();
    std::string file = read_file(path);
    ASSERT_EQ(file.size(), 44u);
    EXPECT_EQ(le32(file, 4), 36u);
    EXPECT_EQ(le32(file, 40), 0u);
}

// An existing file stays as it is while the run goes on (a start-up can
// still fail, a write can still fail); the finished file replaces it.
TEST_F(WavTest, AnExistingFileIsReplacedOnlyAtTheEnd) {
    std::string old(100, 'k');
    write_file(path, old);
    ASSERT_EQ(wav_open(path.c_str()), 0);
    EXPECT_EQ(read_file(path), old);
    feed(tone(10));
    EXPECT_EQ(read_file(path), old);
    output_close();
    std::string file = read_file(path);
    ASSERT_EQ(file.size(), 44u + 40u);
    EXPECT_EQ(le32(file, 40), 40u);
}

// A file that cannot be created is refused at the open with the system's
// reason, and nothing is left beside it.
TEST_F(WavTest, FailuresPrintOneLineEach) {
    ASSERT_EQ(mkdir((dir + "/taken").c_str(), 0755), 0);
    ASSERT_EQ(symlink("loop", (dir + "/loop").c_str()), 0);
    const struct {
        const char* name;
        std::string path;
        const char* reason;
    } refused[] = {
        {"a missing directory", dir + "/no/such.wav", "No such file or directory"},
        {"a directory", dir + "/taken", "Is a directory"},
        {"a symbolic link loop", dir + "/loop", "Too many levels of symbolic links"},
    };
    for (const auto& c : refused) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(wav_open(c.path.c_str()), -1) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: cannot write " + c.path + ": " + c.reason + "\n")
            << c.name;
    }
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"loop", "taken"}));
    EXPECT_EQ(names_in(dir + "/taken"), std::set<std::string>());

    // /dev/full takes the header into the stream's buffer and refuses it at
    // the first flush: one line, then nothing more is written.
    ASSERT_EQ(wav_open("/dev/full"), 0);
    testing::internal::CaptureStderr();
    feed(tone(40000));
    feed(tone(40000));
    EXPECT_EQ(-1, output_close());  // the run does not end as a success
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: cannot write /dev/full: No space left on device\n");
    ASSERT_EQ(output_open("test", 1, 0, 1, nullptr), 0);
    ASSERT_EQ(wav_open(path.c_str()), 0);
    EXPECT_EQ(0, output_close());  // a later file starts clean
}

// A FIFO that no process reads is refused at once (an open that waited for
// a reader would hang the run) and stays a FIFO.
TEST_F(WavTest, FifoWithoutAReaderIsRefusedAtOnce) {
    std::string fifo = dir + "/fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    testing::internal::CaptureStderr();
    EXPECT_EQ(wav_open(fifo.c_str()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: cannot write " + fifo + ": no process reads it\n");
    struct stat info;
    EXPECT_TRUE(stat(fifo.c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
    EXPECT_EQ(names_in(dir), std::set<std::string>{"fifo"});
    EXPECT_EQ(0, output_close());
}

// Into a FIFO or a pipe the sound is streamed: the header cannot be
// rewritten at the end, so it gives both sizes as 0xFFFFFFFF from the start,
// and sox and ffmpeg read every sample to the end of the stream. The frames
// are more than a pipe holds, so the sink writes while the reader reads.
TEST_F(WavTest, PipeAndFifoAreStreamedToTheEnd) {
    signal(SIGPIPE, SIG_IGN);  // a reader that fails shows as a failed write, not as the test's death
    const uint32_t n = 50000;
    std::vector<AudioFrame> frames = tone(n);
    std::string samples;
    for (const AudioFrame& f : frames)
        for (int16_t v : {f.left, f.right}) samples += {(char)(uint8_t)v, (char)(uint8_t)((uint16_t)v >> 8)};
    std::string header(44, '\0');
    {
        std::string plain = dir + "/plain.wav";
        ASSERT_EQ(wav_open(plain.c_str()), 0);
        output_close();
        header = read_file(plain);
        for (size_t at : {4, 40}) header.replace(at, 4, "\xFF\xFF\xFF\xFF");
        ASSERT_EQ(output_open("test", 1, 0, 1, nullptr), 0);
    }
    const std::string out = dir + "/read";
    const struct {
        const char* name;
        StreamKind kind;
        std::vector<std::string> reader;  // reads standard input, writes what it read into out
        bool raw;                         // out holds the stream itself, header and all
    } cases[] = {
        {"FIFO to cat", kFifo, {"sh", "-c", "cat > " + out}, true},
        {"pipe to cat", kPipe, {"sh", "-c", "cat > " + out}, true},
        {"FIFO to sox", kFifo, {"sox", "-t", "wav", "-", "-t", "raw", "-e", "signed", "-b", "16", "-L", out}, false},
        {"pipe to ffmpeg", kPipe, {"ffmpeg", "-loglevel", "error", "-f", "wav", "-i", "pipe:0", "-f", "s16le", "-y", out},
         false},
        {"FIFO to ffmpeg", kFifo, {"ffmpeg", "-loglevel", "error", "-f", "wav", "-i", "pipe:0", "-f", "s16le", "-y", out},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reader[0] != "sh" && !have_program(c.reader[0].c_str())) continue;
        std::string path = dir + "/stream";
        unlink(path.c_str());
        unlink(out.c_str());
        StreamTarget target = make_stream_target(path, c.kind);
        ASSERT_GE(target.read_fd, 0);
        Child reader;
        ASSERT_TRUE(start_child(&reader, c.reader, {}, target.read_fd));
        close(target.read_fd);
        ASSERT_EQ(wav_open(path.c_str()), 0);
        if (target.write_fd >= 0) close(target.write_fd);
        feed(frames);
        EXPECT_EQ(0, output_close());
        int status = finish_child(&reader, 30);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << reader.err;
        std::string got = read_file(out);
        EXPECT_TRUE(got == (c.raw ? header + samples : samples)) << got.size() << " bytes read";
        ASSERT_EQ(output_open("test", 1, 0, 1, nullptr), 0);
    }
}

// 4 GB of samples into /dev/null: the last frame that fits in the 32-bit
// sizes is written, then one warning, then nothing.
TEST_F(WavTest, SamplesStopWhereTheHeaderSizesWouldOverflow) {
    ASSERT_EQ(wav_open("/dev/null"), 0);
    std::vector<AudioFrame> batch(4096);
    const uint64_t fitting = (0xFFFFFFFFull - 36) / 4;  // frames
    testing::internal::CaptureStderr();
    for (uint64_t fed = 0; fed < fitting + 8192; fed += batch.size()) output_audio(batch.data(), batch.size());
    output_close();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "warning: /dev/null is full at 4 GB; the rest of the sound is left out\n");
}

}  // namespace
