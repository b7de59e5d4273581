// The output sinks: the one place the frame loop hands over a frame's
// picture and audio. The picture goes to the recording when one runs and to
// the window unless headless; the audio to the WAV file when one is open and
// to the SDL queue unless headless or muted. A headless run without
// --record or --wav does nothing here beyond two tests per frame.
#include "output.h"

#include "host.h"
#include "recording.h"
#include "wav.h"

static int headless;
static int muted;

int output_open(const char* title, int scale, int fullscreen, int headless_run, const char* record_path) {
    headless = headless_run;
    muted = 0;
    if (!headless && host_open(title, scale, fullscreen) != 0) return -1;
    return record_path ? record_start(record_path) : 0;
}

// The picture is recorded before the events are polled, so the frame
// during which the user quits is still in the recording.
bool output_frame(const uint32_t* frame, InputState* input) {
    if (frame) record_frame(frame);
    return headless ? true : host_frame(frame, input);
}

void output_audio(const AudioFrame* frames, uint64_t count) {
    wav_append(frames, count);
    if (!headless && !muted) host_queue_audio(frames, count);
}

void output_set_mute() { muted = 1; }

int output_close() {
    int recorded = record_stop();
    int written = wav_finish();
    if (!headless) host_shutdown();
    return recorded == 0 && written == 0 ? 0 : -1;
}
