// The scheduler: the CPU runs in slices that end at the earliest of the
// target cycle, the video chip's timer and the watchdog deadline; the timer
// and the watchdog reset are handled between slices. A slice may overrun its
// bound a little; the overrun stays in cycles and the next bound is still the
// same absolute cycle.
#include "scheduler.h"

#include "../sound/sound_bus.h"
#include "../video/lspc.h"
#include "cpu_state.h"
#include "dispatcher.h"
#include "memory_map.h"
#include "../m68k/interp.h"

int64_t watchdog_deadline;
int64_t frame_start;

static int64_t min64(int64_t a, int64_t b) { return a < b ? a : b; }

void reset_machine(bool power_on) {
    if (power_on) {
        cycles = 0;
        frame_start = 0;
    }
    reset_memory_map();
    video_reset();
    set_palette_bank(0);
    set_fix_source(1);       // system fix ROM
    sound_select_bios(1);    // system Z80 ROM
    sound_reset();
    cpu_reset();
    watchdog_deadline = cycles + kWatchdogPeriod;
    pending_irq = 4;         // only the level-3 reset interrupt pending
}

void run_until(int64_t target) {
    while (cycles < target) {
        int64_t limit = min64(target, min64(lspc_next_timer_event(), watchdog_deadline));
        if (limit > cycles) run_cpu(limit);
        // Asked again: the guest may have re-armed the timer meanwhile.
        if (cycles >= lspc_next_timer_event()) lspc_timer_expired();
        if (cycles >= watchdog_deadline) reset_machine(false);
    }
}

void shorten_timeslice(int64_t cycle) {
    if (cycle >= timeslice_end) return;
    timeslice_end = cycle;
    if (interp_active) interp_end_run();
}

void kick_watchdog() { watchdog_deadline = cycles + kWatchdogPeriod; }
