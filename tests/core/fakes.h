// Fakes of the modules around the execution core: every call into the video
// chip, the palette, the I/O ports, the sound glue and the interpreter is
// recorded, and their results are set by the test.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct FakeCall {
    std::string what;  // "lspc_read", "io_write_byte", "video_reset" ...
    uint32_t address;
    uint32_t value;
    bool operator==(const FakeCall& o) const { return what == o.what && address == o.address && value == o.value; }
};

struct Fakes {
    std::vector<FakeCall> calls;
    uint16_t lspc_value = 0x1234;
    uint16_t palette_value = 0xABCD;
    uint8_t io_value_even = 0x5A;
    uint8_t io_value_odd = 0xA5;
    int64_t timer_event = INT64_MAX;           // lspc_next_timer_event
    std::function<void()> on_timer_expired;    // default: turns the timer off
    // Interpreter: each interp_execute call runs step() once per instruction
    // until its budget is spent; step returns the instruction's cycles.
    uint32_t interp_regs[32] = {};
    bool interp_stopped = false;
    int interp_irq = 0;
    std::vector<int32_t> interp_budgets;
    std::function<int32_t()> interp_step;
    int interp_end_runs = 0;
};

extern Fakes fakes;
void reset_fakes();
std::vector<std::string> fake_call_names();
