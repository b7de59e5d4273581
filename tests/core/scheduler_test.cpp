// The scheduler: slices bounded by the target, the fake video timer and the
// watchdog, and the resets they cause.
#include <gtest/gtest.h>

#include <cstring>

#include "core/cpu_state.h"
#include "core/dispatcher.h"
#include "core/scheduler.h"
#include "generated/entry_table.h"
#include "machine_fixture.h"

namespace {

// A guest CPU that burns 10 cycles per routine call at PC 0x1000.
void spin_routine() {
    cycles += 10;
    instructions += 1;
}

const EntryPoint kSpin[] = {{0x001000, spin_routine}};

struct SchedulerFixture : ::testing::Test {
    MachineFixture machine;
    void SetUp() override {
        machine.set_reset_vectors(0x10F300, 0x001000);
        exec_init(kSpin, 1, false);
        reset_machine(true);
        pending_irq = 0;
        cpu.int_mask = 7;
        fakes.calls.clear();
    }
};

TEST_F(SchedulerFixture, TargetAtOrBelowCyclesDoesNothing) {
    cycles = 500;
    fakes.timer_event = 100;  // overdue, but not even the timer is tested
    run_until(500);
    run_until(20);
    EXPECT_EQ(500, cycles);
    EXPECT_TRUE(fakes.calls.empty());
}

TEST_F(SchedulerFixture, RunsToTheTargetInSlices) {
    run_until(1005);
    EXPECT_GE(cycles, 1005);
    EXPECT_LT(cycles, 1015);  // one routine call of overrun at most
}

TEST_F(SchedulerFixture, TimerDueNowFiresWithoutRunningTheCpu) {
    cycles = 300;
    fakes.timer_event = 300;
    uint64_t blocks = native_blocks;
    run_until(301);
    ASSERT_GE(fakes.calls.size(), 1u);
    EXPECT_EQ("lspc_timer_expired", fakes.calls[0].what);
    EXPECT_GT(native_blocks, blocks);  // and then the CPU runs to the target
}

TEST_F(SchedulerFixture, SliceEndsAtTheTimer) {
    fakes.timer_event = 200;
    int64_t fired_at = -1;
    fakes.on_timer_expired = [&] {
        fired_at = cycles;
        fakes.timer_event = INT64_MAX;
    };
    run_until(1000);
    EXPECT_GE(fired_at, 200);
    EXPECT_LT(fired_at, 210);
}

TEST_F(SchedulerFixture, WatchdogResetsAMachineThatStopsKicking) {
    uint64_t resets = reset_count;
    int64_t deadline = watchdog_deadline;
    EXPECT_EQ(kWatchdogPeriod, deadline);
    pending_irq = 3;
    run_until(deadline + 5);
    EXPECT_EQ(resets + 1, reset_count);
    EXPECT_EQ(4, pending_irq);  // pending VBlank and timer requests are dropped
    EXPECT_GE(watchdog_deadline, deadline + kWatchdogPeriod);
    EXPECT_LT(watchdog_deadline, deadline + kWatchdogPeriod + 10);
    std::vector<std::string> expected = {"video_reset", "set_palette_bank", "set_fix_source",
                                         "sound_select_bios", "sound_reset"};
    EXPECT_EQ(expected, fake_call_names());
}

TEST_F(SchedulerFixture, KickedWatchdogNeverResets) {
    uint64_t resets = reset_count;
    for (int i = 0; i < 20; i++) {
        run_until(cycles + kWatchdogPeriod / 2);
        kick_watchdog();
        EXPECT_EQ(cycles + kWatchdogPeriod, watchdog_deadline);
    }
    EXPECT_EQ(resets, reset_count);
}

TEST_F(SchedulerFixture, ShortenTimesliceOnlyLowers) {
    timeslice_end = 1000;
    shorten_timeslice(2000);
    EXPECT_EQ(1000, timeslice_end);
    cycles = 500;
    shorten_timeslice(100);  // already past: run_cpu then returns at once
    EXPECT_EQ(100, timeslice_end);
    EXPECT_EQ(0, fakes.interp_end_runs);
    interp_active = 1;
    shorten_timeslice(50);
    interp_active = 0;
    EXPECT_EQ(1, fakes.interp_end_runs);
}

TEST_F(SchedulerFixture, PowerOnClearsTheClockAndTheWatchdogDoesNot) {
    cycles = 12345;
    frame_start = 202752;
    reset_machine(false);
    EXPECT_EQ(12345, cycles);
    EXPECT_EQ(202752, frame_start);
    EXPECT_EQ(12345 + kWatchdogPeriod, watchdog_deadline);
    reset_machine(true);
    EXPECT_EQ(0, cycles);
    EXPECT_EQ(0, frame_start);
    EXPECT_EQ(kWatchdogPeriod, watchdog_deadline);
    EXPECT_EQ(4, pending_irq);
    EXPECT_EQ(0x001000u, cpu.pc);
}

}  // namespace
