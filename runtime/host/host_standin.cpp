// Stand-in for the window, the output sinks and the crash report until they
// are built: a headless run works; anything that needs a real sink fails.
#include <cstdio>

#include "crash_report.h"
#include "output.h"

int output_open(const char*, int, int, int headless, const char* record_path) {
    if (record_path) {
        fprintf(stderr, "error: cannot start ffmpeg for --record\n");
        return -1;
    }
    if (!headless) {
        fprintf(stderr, "error: cannot open the window\n");
        return -1;
    }
    return 0;
}
bool output_frame(const uint32_t*, InputState*) { return true; }
void output_audio(const AudioFrame*, uint64_t) {}
void output_set_mute() {}
void output_close() {}
int wav_open(const char* path) {
    fprintf(stderr, "error: cannot write %s\n", path);
    return -1;
}
int png_write_rgb(const char*, const uint32_t*, int, int) { return -1; }
void install_crash_handler() {}
