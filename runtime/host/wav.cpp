// The WAV writer: 16-bit stereo PCM at 55,555 Hz, a 44-byte header and the
// samples, nothing else. The file is written aside from the start of the
// run (a temporary file beside its path, with a header of data size 0) and
// put in place at the end with the header rewritten with the final size, so
// an existing file changes only when a whole new one replaces it: a start-up
// that fails, a write that fails (a full disk) or a crash leaves it as it
// was. A device such as /dev/null is written directly. Every write and the
// close are checked; after the first failure the file is given up and no
// more is written. The header's sizes are 32-bit, so the samples stop (with
// one warning) where the RIFF size would overflow, about 5.4 hours in, and
// the file stays valid. A target that cannot be rewritten (a pipe, a FIFO,
// a device) is streamed: its header, written once at the start, gives both
// sizes as 0xFFFFFFFF, which readers of a stream (sox, ffmpeg) take as
// "to the end of the stream", and nothing is rewritten at the end.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "../core/replace_file.h"
#include "../sound/ym_audio.h"
#include "output.h"
#include "wav.h"

static constexpr uint32_t kHeaderBytes = 44;
static constexpr uint32_t kBytesPerFrame = 4;
static constexpr uint64_t kChunkFrames = 4096;  // the frame loop hands over at most this many

static constexpr uint32_t kMaxDataBytes = (0xFFFFFFFFu - 36) / kBytesPerFrame * kBytesPerFrame;
static constexpr uint32_t kStreamSize = 0xFFFFFFFFu;  // the RIFF and data sizes of a stream

static const char kTooLong[] = "warning: %s is full at 4 GB; the rest of the sound is left out\n";

static ReplaceFile wav_output;
static char* wav_path;
static uint32_t wav_data_bytes;  // at most kMaxDataBytes
static bool wav_full;
static bool wav_failed;  // a write failed: the file was given up
static uint8_t sample_bytes[kChunkFrames * kBytesPerFrame];

static void put_le16(uint8_t* out, uint32_t value) {
    out[0] = (uint8_t)value;
    out[1] = (uint8_t)(value >> 8);
}

static void put_le32(uint8_t* out, uint32_t value) {
    put_le16(out, value);
    put_le16(out + 2, value >> 16);
}

static int write_header(FILE* file, uint32_t riff_bytes, uint32_t data_bytes) {
    uint8_t h[kHeaderBytes];
    memcpy(h + 0, "RIFF", 4);
    put_le32(h + 4, riff_bytes);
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

int wav_write_header(FILE* file, uint32_t data_bytes) { return write_header(file, data_bytes + 36, data_bytes); }

// Written directly, with no temporary file to rename (a pipe, a FIFO, a
// device): the header is never rewritten.
static bool streamed() { return !wav_output.temporary; }

// Closes the file: in place when committed, else given up; a failure is
// reported once.
static void close_file(bool commit) {
    if (replace_finish(&wav_output, commit) != 0) {
        report_cannot_write(wav_path, errno);
        wav_failed = true;
    }
    free(wav_path);
    wav_path = nullptr;
}

void wav_discard() {
    if (!wav_output.stream) return;
    replace_discard(&wav_output);
    free(wav_path);
    wav_path = nullptr;
}

int wav_open(const char* path) {
    if (replace_open(&wav_output, path) == 0) {
        wav_path = strdup(path);
        wav_data_bytes = 0;
        wav_full = false;
        wav_failed = false;
        int header = streamed() ? write_header(wav_output.stream, kStreamSize, kStreamSize)
                                  : wav_write_header(wav_output.stream, 0);
        if (wav_path && header == 0) return 0;
        if (!wav_path) errno = ENOMEM;
        wav_discard();
    }
    report_cannot_write(path, errno);
    return -1;
}

void wav_append(const AudioFrame* frames, uint64_t count) {
    while (wav_output.stream && !wav_full && count > 0) {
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
        if (fwrite(sample_bytes, 1, bytes, wav_output.stream) != bytes) {
            close_file(false);
            return;
        }
        wav_data_bytes += (uint32_t)bytes;
        frames += n;
        count -= n;
    }
}

int wav_finish() {
    if (FILE* file = wav_output.stream)
        close_file(streamed() || (fseek(file, 0, SEEK_SET) == 0 && wav_write_header(file, wav_data_bytes) == 0));
    return wav_failed ? -1 : 0;
}
