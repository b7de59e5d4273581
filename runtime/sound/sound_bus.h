// The sound CPU's side of the machine: the Z80 with its memory map and bank
// windows, the command and reply latches, the ROM switch and the lockstep
// catch-up to the 68000's clock, and the YM2610's timers and interrupt line,
// kept as absolute deadlines in Z80 cycles.
#pragma once
#include <cstdint>

struct Z80Cpu;

// The system Z80 ROM is read as this many bytes.
constexpr uint64_t kSystemSoundRomSize = 0x20000;

// Stores the ROMs (the M1 image must not be empty; the system sound ROM is
// read as kSystemSoundRomSize bytes), creates the YM2610 on the V ROMs and resets the
// sound side. Returns 0.
int sound_init(const uint8_t* m1_image, uint64_t m1_size, const uint8_t* sm1_image,
               const uint8_t* const* v_images, const uint64_t* v_sizes, int v_count);
// Resets the Z80, its RAM, banks, NMI state, timers and the chip, and
// re-bases the Z80's time to cycles / 3; the latches survive.
void sound_reset();
// 1 selects the system Z80 ROM, 0 the game's; a change resets the sound side.
void sound_select_bios(int b);
// The 68000's write to the command latch: catch-up, latch, NMI rule.
void sound_write_command(uint8_t value);
// The 68000's read of the reply latch, after the catch-up.
uint8_t sound_read_reply();
// Runs the Z80 until its time reaches cycles / 3 (at most one instruction past).
void sound_catch_up();
// Requests the NMI on the rising edge of (NMI enabled AND command pending).
void sound_update_nmi();
// Fires the YM2610 timers whose deadlines z80_time has reached.
void ym_update_timers();

// Z80 cycles on the 68000's time line: cycles / 3 at the last reset plus
// every cycle the Z80 has run since.
int64_t sound_z80_time();

// A copy of the sound side's state, for the status trace and for tests.
struct SoundBusView {
    int64_t z80_time;
    int64_t timer_a_deadline, timer_b_deadline;  // INT64_MAX: stopped
    uint32_t bank_base[4];                        // windows at 0xF000, 0xE000, 0xC000, 0x8000
    uint16_t pc;
    uint8_t command, reply;
    uint8_t timer_control, timer_status;
    uint8_t address_a, address_b;
    int32_t command_pending, nmi_enabled, nmi_line;
    int32_t rom_system, trace;
    const Z80Cpu* z80;
};
void sound_view(SoundBusView* view);
