// The run-until-cycle scheduler: runs the CPU to a target cycle in slices
// bounded by the video chip's timer and the watchdog, handling both between
// slices. Every bound is an absolute cycle number.
#pragma once
#include <cstdint>

#include "cpu_state.h"

extern int64_t watchdog_deadline;  // cycles + 1,622,015 after every kick and reset
extern int64_t frame_start;        // cycle at which the current video frame began

constexpr int64_t kWatchdogPeriod = 8 * kCyclesPerFrame - 1;  // eight frames less one cycle: 1,622,015

void run_until(int64_t target);
// Pulls timeslice_end forward to cycle when that is earlier (ends the
// interpreter's run when it holds the CPU).
void shorten_timeslice(int64_t cycle);
void kick_watchdog();
// The machine reset shared by power-on and the watchdog; power-on also clears
// cycles and frame_start.
void reset_machine(bool power_on);
