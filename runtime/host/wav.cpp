// The WAV writer: 16-bit stereo PCM at 55,555 Hz, a 44-byte header and the
// samples, nothing else. Opening the file at start-up neither empties nor
// writes it, so a start-up that fails after it (ffmpeg, the window) leaves an
// existing file as it was; the file is emptied and given its header with
// data size 0 when the first samples arrive (or at the end of a run without
// any), and the header is rewritten with the final size at the end, so a run
// that never reaches the end leaves a file that says it is empty. Every write and the close are
// checked; after the first failure the file is closed and no more is written.
// The header's sizes are 32-bit, so the samples stop (with one warning) where
// the RIFF size would overflow, about 5.4 hours in, and the file stays valid.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "../sound/ym_audio.h"
#include "output.h"
#include "wav.h"

static constexpr uint32_t kHeaderBytes = 44;
static constexpr uint32_t kBytesPerFrame = 4;
static constexpr uint64_t kChunkFrames = 4096;  // the frame loop hands over at most this many

static constexpr uint32_t kMaxDataBytes = (0xFFFFFFFFu - 36) / kBytesPerFrame * kBytesPerFrame;

static const char kCannotWrite[] = "error: cannot write %s\n";
static const char kTooLong[] = "warning: %s is full at 4 GB; the rest of the sound is left out\n";

static FILE* wav_file;
static char* wav_path;
static uint32_t wav_data_bytes;  // at most kMaxDataBytes
static bool wav_started;  // emptied and given its first header
static bool wav_full;
static bool wav_failed;  // a write failed: the file is incomplete
static uint8_t sample_bytes[kChunkFrames * kBytesPerFrame];

static void put_le16(uint8_t* out, uint32_t value) {
    out[0] = (uint8_t)value;
    out[1] = (uint8_t)(value >> 8);
}

static void put_le32(uint8_t* out, uint32_t value) {
    put_le16(out, value);
    put_le16(out + 2, value >> 16);
}

int wav_write_header(FILE* file, uint32_t data_bytes) {
    uint8_t h[kHeaderBytes];
    memcpy(h + 0, "RIFF", 4);
    put_le32(h + 4, data_bytes + 36);
    memcpy(h + 8, "WAVE", 4);
    memcpy(h + 12, "fmt ", 4);
    put_le32(h + 16, 16);  // format chunk size
    put_le16(h + 20, 1);   // PCM
    put_le16(h + 22, 2);   // channels
    put_le32(h + 24, kAudioRate);
    put_le32(h + 28, kAudioRate * kBytesPerFrame);
    put_le16(h + 32, kBytesPerFrame);
    put_le16(h + 34, 16);  // bits per sample
    memcpy(h + 36, "data", 4);
    put_le32(h + 40, data_bytes);
    return fwrite(h, 1, sizeof h, file) == sizeof h ? 0 : -1;
}

static void drop_file(bool report) {
    if (report) {
        fprintf(stderr, kCannotWrite, wav_path);
        wav_failed = true;
    }
    free(wav_path);
    wav_path = nullptr;
    wav_file = nullptr;
}

int wav_open(const char* path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!file) {
        if (fd >= 0) close(fd);
        fprintf(stderr, kCannotWrite, path);
        return -1;
    }
    wav_file = file;
    wav_path = strdup(path);
    wav_data_bytes = 0;
    wav_started = false;
    wav_full = false;
    wav_failed = false;
    return 0;
}

// Empties the file (a device such as /dev/null is written as it is) and
// writes the header with data size 0; false when that fails.
static bool start_file() {
    wav_started = true;
    struct stat info;
    int fd = fileno(wav_file);
    if (fstat(fd, &info) != 0 || (S_ISREG(info.st_mode) && ftruncate(fd, 0) != 0)) return false;
    return wav_write_header(wav_file, 0) == 0;
}

void wav_append(const AudioFrame* frames, uint64_t count) {
    if (wav_file && !wav_started && !start_file()) {
        fclose(wav_file);
        drop_file(true);
        return;
    }
    while (wav_file && !wav_full && count > 0) {
        uint64_t n = count < kChunkFrames ? count : kChunkFrames;
        uint64_t room = (kMaxDataBytes - wav_data_bytes) / kBytesPerFrame;
        if (n > room) {
            n = room;
            wav_full = true;
            fprintf(stderr, kTooLong, wav_path);
            if (n == 0) return;
        }
        for (uint64_t i = 0; i < n; i++) {
            put_le16(sample_bytes + 4 * i, (uint16_t)frames[i].left);
            put_le16(sample_bytes + 4 * i + 2, (uint16_t)frames[i].right);
        }
        size_t bytes = (size_t)(n * kBytesPerFrame);
        if (fwrite(sample_bytes, 1, bytes, wav_file) != bytes) {
            fclose(wav_file);
            drop_file(true);
            return;
        }
        wav_data_bytes += (uint32_t)bytes;
        frames += n;
        count -= n;
    }
}

int wav_finish() {
    if (wav_file) {
        bool ok = (wav_started || start_file()) && fseek(wav_file, 0, SEEK_SET) == 0 &&
                  wav_write_header(wav_file, wav_data_bytes) == 0;
        if (fclose(wav_file) != 0) ok = false;
        drop_file(!ok);
    }
    return wav_failed ? -1 : 0;
}
