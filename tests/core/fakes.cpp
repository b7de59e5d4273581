// Link-time fakes for the modules the execution core calls.
#include "fakes.h"

#include <cstdio>

#include "core/cpu_state.h"
#include "core/runtime_main.h"
#include "m68k/dasm68k.h"
#include "m68k/interp.h"
#include "sound/sound_bus.h"
#include "video/io_ports.h"
#include "video/lspc.h"

// Replaces the video, sound, I/O and interpreter modules at link time with functions that share
// this one object. A test sets return values and hooks in it, runs the core, then reads back the
// call log, the budgets and the registers. The interpreter fakes also advance the core's cycle
// count, since the core relies on them to move time forward. Several of the fakes do nothing and
// leave no record.
Fakes fakes;

// Assigning a fresh object restores the default values and drops the hooks along with the log, so
// nothing carries over between tests.
void reset_fakes() { fakes = Fakes(); }

std::vector<std::string> fake_call_names() {
    std::vector<std::string> names;
    for (const FakeCall& c : fakes.calls) names.push_back(c.what);
    return names;
}

static void record(const char* what, uint32_t address = 0, uint32_t value = 0) {
    fakes.calls.push_back({what, address, value});
}

uint16_t lspc_read(uint32_t address) {
    record("lspc_read", address);
    return fakes.lspc_value;
}
void lspc_write(uint32_t address, uint16_t data) { record("lspc_write", address, data); }
int64_t lspc_next_timer_event() { return fakes.timer_event; }
void lspc_timer_expired() {
    record("lspc_timer_expired");
    // Without a hook the timer is switched off, so the same event does not stay due. With one,
    // timer_event remains whatever the hook leaves there.
    if (fakes.on_timer_expired)
        fakes.on_timer_expired();
    else
        fakes.timer_event = INT64_MAX;
}
void lspc_vblank() { record("lspc_vblank"); }
void video_reset() { record("video_reset"); }
uint16_t palette_read(uint32_t address) {
    record("palette_read", address);
    return fakes.palette_value;
}
void palette_write(uint32_t address, uint16_t word) { record("palette_write", address, word); }
void set_palette_bank(int value) { record("set_palette_bank", 0, (uint32_t)value); }
void set_fix_source(int value) { record("set_fix_source", 0, (uint32_t)value); }

uint8_t io_read_byte(uint32_t address) {
    record("io_read_byte", address);
    // Different values for even and odd addresses let a test tell which half of a word a byte came
    // from.
    return address & 1 ? fakes.io_value_odd : fakes.io_value_even;
}
void io_write_byte(uint32_t address, uint8_t value) { record("io_write_byte", address, value); }
void io_reset(int) {}
void io_set_inputs(const InputState*) {}

int sound_init(const uint8_t*, uint64_t, const uint8_t*, const uint8_t* const*, const uint64_t*, int) { return 0; }
void sound_reset() { record("sound_reset"); }
void sound_select_bios(int b) { record("sound_select_bios", 0, (uint32_t)b); }
void sound_write_command(uint8_t) {}
uint8_t sound_read_reply() { return 0; }
void sound_catch_up() {}

int dasm68k_disassemble(char* out, size_t out_size, uint32_t, int) {
    snprintf(out, out_size, "nop");
    return 2;
}

void interp_init() { record("interp_init"); }
void interp_set_cpu_type(int model) { record("interp_set_cpu_type", 0, (uint32_t)model); }
// Runs at least one step, even for a budget of 0, and may overshoot: a budget of 10 with 4-cycle
// steps uses 12. The clock moves only after the loop, so a hook sees the time at which the call
// began. A hook that returns 0 without stopping the CPU would never use up the budget.
// interp_end_run does not cut the loop short; it is only counted.
int32_t interp_execute(int32_t budget) {
    fakes.interp_budgets.push_back(budget);
    int32_t used = 0;
    do {
        used += fakes.interp_step ? fakes.interp_step() : 4;
    } while (used < budget && !fakes.interp_stopped);
    cycles += used;  // the interpreter keeps the clock
    return used;
}
// Steps as the interpreter does, each step recorded as a budget of 1, and
// applies the real test after each.
uint64_t interp_step_until(const InterpStepWatch& watch) {
    uint64_t steps = 0;
    // The end is read through the pointer before each step, so a slice shortened by a hook takes
    // effect at once. If the CPU is already stopped, no step runs and the result is 0.
    while (cycles < *watch.end && !fakes.interp_stopped) {
        // Saved before the hook runs, because the hook moves the PC and the watch test needs both
        // the old and the new one.
        uint32_t previous = fakes.interp_regs[kInterpRegPc];
        fakes.interp_budgets.push_back(1);
        cycles += fakes.interp_step ? fakes.interp_step() : 4;
        steps++;
        if (interp_step_ends(watch, previous, fakes.interp_regs[kInterpRegPc])) break;
    }
    return steps;
}
uint32_t interp_get_register(int number) { return number >= 0 && number < 32 ? fakes.interp_regs[number] : 0; }
void interp_set_register(int number, uint32_t value) {
    record("interp_set_register", (uint32_t)number, value);
    // A number outside 0-31 is still recorded but stores nothing; reading such a number gives 0.
    if (number >= 0 && number < 32) fakes.interp_regs[number] = value;
}
void interp_set_irq(int level) {
    record("interp_set_irq", 0, (uint32_t)level);
    fakes.interp_irq = level;
}
void interp_set_stopped() { fakes.interp_stopped = true; }
void interp_clear_stopped() { fakes.interp_stopped = false; }
bool interp_is_stopped() { return fakes.interp_stopped; }
void interp_end_run() { fakes.interp_end_runs++; }
