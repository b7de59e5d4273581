// Shows a test picture through the output sinks in a real window, for the
// window tests: window_probe SCALE FULLSCREEN PNG FRAMES. It writes the
// picture as a PNG, prints "ready" once the window has shown it for a few
// frames, one "input ..." line whenever the input record changes, and
// "shutdown" after output_close; it ends on Escape, a closed window or after
// FRAMES frames (0: no limit), and then prints the frames and seconds run.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/runtime_main.h"
#include "host/output.h"
#include "video/render.h"

static uint32_t picture[kScreenWidth * kScreenHeight];

static const char kTitle[] = "halvorn window probe";

static double now_seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

int main(int argc, char** argv) {
    if (argc < 5) return 2;
    int scale = atoi(argv[1]), fullscreen = atoi(argv[2]);
    long frame_limit = atol(argv[4]);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    for (int y = 0; y < kScreenHeight; y++)
        for (int x = 0; x < kScreenWidth; x++)
            picture[y * kScreenWidth + x] =
                0xFF000000u | (uint32_t)(x * 7 & 0xFF) << 16 | (uint32_t)(y * 3 & 0xFF) << 8 | (uint32_t)((x + y) & 0xFF);
    if (png_write_rgb(argv[3], picture, kScreenWidth, kScreenHeight) != 0) return 1;
    if (output_open(kTitle, scale, fullscreen, 0, nullptr) != 0) return 1;

    InputState last;
    memset(&last, 0, sizeof last);
    double start = now_seconds();
    long j = 0;
    for (; frame_limit == 0 || j < frame_limit; j++) {
        InputState input;
        memset(&input, 0, sizeof input);
        if (!output_frame(j == 0 ? nullptr : picture, &input)) break;
        if (j == 10) printf("ready\n");
        if (memcmp(&input, &last, sizeof input) != 0) {
            printf("input p1=%02x p2=%02x start1=%d start2=%d select1=%d coin1=%d coin2=%d service=%d test=%d\n",
                   input.p1, input.p2, input.start1, input.start2, input.select1, input.coin1, input.coin2,
                   input.service, input.test);
            last = input;
        }
    }
    double seconds = now_seconds() - start;
    InputState cleared;
    memset(&cleared, 0, sizeof cleared);
    output_frame(picture, &cleared);
    output_close();
    printf("shutdown after %ld frames in %.3f s\n", j, seconds);
    return 0;
}
