// The --record sink. ffmpeg is started from an argument vector, never through
// a shell, and the name is passed as "file:NAME", so ffmpeg takes it as a
// plain file name: neither as an option (a leading "-") nor as another of its
// protocols ("pipe:1", "tcp://..."). Pictures go
// to its standard input as raw 320 x 224 BGRA at 59.185606 frames per second;
// it scales them to 640 x 448 by nearest neighbour and encodes H.264. SIGPIPE
// is ignored, so an ffmpeg that exits turns into a failed write: the
// recording stops with one "error: " line and the run goes on. A FIFO as
// the file is checked for a reader before ffmpeg starts, since ffmpeg's own
// open would wait for one for ever.
#include "recording.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../core/replace_file.h"
#include "../video/render.h"

extern char** environ;

static constexpr int kOutputWidth = 640;
static constexpr int kOutputHeight = 448;

static const char kFileProtocol[] = "file:";
static const char kCannotStart[] = "error: cannot start ffmpeg for --record\n";
static const char kFfmpegFailed[] = "error: ffmpeg failed during --record; the recording stops here\n";

static int record_fd = -1;
static pid_t record_pid = -1;
static bool failure_reported;
static int fifo_fd = -1;  // the FIFO ffmpeg writes, held open until ffmpeg has finished

// True when path is no FIFO, or a FIFO that a process reads: then it is held
// open (without waiting) until ffmpeg has finished, so a reader that sees no
// writer between this open and ffmpeg's own does not take that for the end.
// False after the error line when no process reads it.
static bool reader_present(const char* path) {
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISFIFO(info.st_mode)) return true;
    fifo_fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fifo_fd >= 0) return true;
    report_cannot_write(path, errno);
    return false;
}

static void release_fifo() {
    if (fifo_fd >= 0) close(fifo_fd);
    fifo_fd = -1;
}

// Waits for ffmpeg; true when it exited with status 0.
static bool reap_ffmpeg() {
    int status = 0;
    pid_t r;
    do r = waitpid(record_pid, &status, 0);
    while (r < 0 && errno == EINTR);
    record_pid = -1;
    release_fifo();
    return r > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int record_start(const char* path) {
    if (!reader_present(path)) return -1;
    char size_in[32], scale[64];
    snprintf(size_in, sizeof size_in, "%dx%d", kScreenWidth, kScreenHeight);
    snprintf(scale, sizeof scale, "scale=%d:%d:flags=neighbor", kOutputWidth, kOutputHeight);
    size_t output_size = sizeof kFileProtocol + strlen(path);
    char* output = (char*)malloc(output_size);
    if (!output) {
        release_fifo();
        fputs(kCannotStart, stderr);
        return -1;
    }
    snprintf(output, output_size, "%s%s", kFileProtocol, path);
    const char* argv[] = {"ffmpeg", "-loglevel", "error", "-y",      "-f",          "rawvideo", "-pix_fmt",
                          "bgra",   "-s",        size_in, "-r",      "59.185606",   "-i",       "-",
                          "-vf",    scale,       "-c:v",  "libx264", "-pix_fmt",    "yuv420p",  "-crf",
                          "18",     output,      nullptr};

    signal(SIGPIPE, SIG_IGN);
    int fds[2];
    int spawn_error = -1;
    if (pipe2(fds, O_CLOEXEC) == 0) {
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
        posix_spawnattr_init(&attributes);
        // ffmpeg gets the default SIGPIPE back, and its own process group so
        // that Ctrl+C reaches only us: the run then ends normally and closes
        // the pipe, and ffmpeg finishes the file.
        sigset_t default_signals;
        sigemptyset(&default_signals);
        sigaddset(&default_signals, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &default_signals);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
        spawn_error = posix_spawnp(&record_pid, "ffmpeg", &actions, &attributes, (char* const*)argv, environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[0]);
        if (spawn_error == 0)
            record_fd = fds[1];
        else
            close(fds[1]);
    }
    free(output);
    if (spawn_error != 0) {
        record_pid = -1;
        release_fifo();
        fputs(kCannotStart, stderr);
        return -1;
    }
    failure_reported = false;
    return 0;
}

static void report_failure() {
    if (failure_reported) return;
    failure_reported = true;
    fputs(kFfmpegFailed, stderr);
}

void record_frame(const uint32_t* pixels) {
    if (record_fd < 0) return;
    const uint8_t* p = (const uint8_t*)pixels;
    size_t left = sizeof(uint32_t) * kScreenWidth * kScreenHeight;
    while (left > 0) {
        ssize_t n = write(record_fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(record_fd);
            record_fd = -1;
            reap_ffmpeg();
            report_failure();
            return;
        }
        p += n;
        left -= (size_t)n;
    }
}

int record_stop() {
    if (record_fd >= 0) {
        close(record_fd);
        record_fd = -1;
        if (!reap_ffmpeg()) report_failure();
    }
    return failure_reported ? -1 : 0;
}
