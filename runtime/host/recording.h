// The --record sink: raw BGRA pictures piped into an ffmpeg process that
// encodes them to H.264.
#pragma once
#include <cstdint>

// Starts ffmpeg writing path. 0, or -1 after "error: cannot start ffmpeg for
// --record", or after "error: cannot write PATH: no process reads it" for a
// FIFO without a reader.
int record_start(const char* path);
// One 320 x 224 picture as it lies in memory (286,720 bytes); nothing when
// no recording runs. If ffmpeg has gone, one "error: " line says so and the
// recording ends.
void record_frame(const uint32_t* pixels);
// Closes the pipe and waits for ffmpeg to finish the file. -1 when the
// recording failed at any point of the run, else 0.
int record_stop();
