// The I/O ports: player inputs, coin and service switches, status bytes, the
// watchdog kick, the sound latches, the system latches and the clock.
#pragma once
#include <cstdint>

struct InputState;

uint8_t io_read_byte(uint32_t address);
void io_write_byte(uint32_t address, uint8_t value);
// system_type 1 selects the MVS.
void io_reset(int system_type);
void io_set_inputs(const InputState* input);
