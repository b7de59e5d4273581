// The I/O ports: player inputs, coin and service switches, status bytes, the
// watchdog kick, the sound latches, the system latches and the clock. The
// ports work on bytes; the bus splits word accesses into two.
#pragma once
#include <cstdint>

struct InputState;

uint8_t io_read_byte(uint32_t address);
void io_write_byte(uint32_t address, uint8_t value);
// system_type 1 selects the MVS. Clears the inputs and resets the clock,
// loading it with the host's local time.
void io_reset(int system_type);
// Latches the frame's inputs; every read until the next call sees them.
void io_set_inputs(const InputState* input);

// The other modules the ports drive. Tests install fakes; the default table
// holds the runtime's own functions.
struct IoCallees {
    void (*kick_watchdog)();
    void (*select_vector_source)(int value);
    void (*set_fix_source)(int value);
    void (*set_backup_ram_lock)(int value);
    void (*set_palette_bank)(int value);
    void (*sound_write_command)(uint8_t value);
    uint8_t (*sound_read_reply)();
    void (*sound_select_bios)(int b);
};
// Null restores the default table. The table must outlive its use.
void io_set_callees(const IoCallees* callees);
