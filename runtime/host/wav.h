// The WAV sink as the output sinks drive it: samples appended each frame and
// the header finished at shutdown. wav_open and wav_write_header are in
// output.h.
#pragma once
#include <cstdint>

struct AudioFrame;

// Appends count frames when a WAV file is open; a failed write prints
// "error: cannot write PATH: REASON" once and gives the file up (the path
// keeps what it held).
void wav_append(const AudioFrame* frames, uint64_t count);
// Rewrites the header with the final data size, closes the file and puts it
// in place (when one is open); a failure prints "error: cannot write PATH:
// REASON". -1 when any write of the file failed during the run, else 0.
int wav_finish();
