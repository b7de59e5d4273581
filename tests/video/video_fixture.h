// Shared set-up for the video tests: a clean chip and clock counters, and
// VRAM writes through the chip's own address and data registers.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "core/cpu_state.h"
#include "core/dispatcher.h"
#include "core/scheduler.h"
#include "video/lspc.h"

constexpr uint32_t kLspc = 0x3C0000;

inline void write_vram(uint16_t address, uint16_t word) {
    lspc_write(kLspc + 0, address);
    lspc_write(kLspc + 2, word);
}

inline void reset_video_chip() {
    video_reset();
    set_palette_bank(0);
    set_fix_source(1);
    cycles = 0;
    frame_start = 0;
    pending_irq = 0;
    timeslice_end = INT64_MAX;
    interp_active = 0;
}

class VideoChip : public ::testing::Test {
protected:
    void SetUp() override { reset_video_chip(); }
};
