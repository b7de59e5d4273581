// The output sinks' cost per emulated frame in a headless run: nothing
// requested (the path the frame loop takes on every frame of a plain
// headless run), and with a WAV file, whose cost is the samples it writes.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/runtime_main.h"
#include "host/output.h"
#include "sound/ym_audio.h"

static uint32_t picture[320 * 224];
static std::vector<AudioFrame> audio(939);

static void run_frames(benchmark::State& state) {
    InputState input;
    for (auto _ : state) {
        memset(&input, 0, sizeof input);
        benchmark::DoNotOptimize(output_frame(picture, &input));
        output_audio(audio.data(), audio.size());
        benchmark::ClobberMemory();
    }
}

static void BM_HeadlessNoOutputs(benchmark::State& state) {
    output_open("bench", 1, 0, 1, nullptr);
    run_frames(state);
    output_close();
}
BENCHMARK(BM_HeadlessNoOutputs);

static void BM_HeadlessWav(benchmark::State& state) {
    char path[] = "/tmp/hv_output_bench_XXXXXX";
    int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    output_open("bench", 1, 0, 1, nullptr);
    wav_open(path);
    run_frames(state);
    output_close();
    remove(path);
}
BENCHMARK(BM_HeadlessWav);
