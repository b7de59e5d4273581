// The sound CPU's side of the machine: the Z80 with its memory map and bank
// windows, the command and reply latches, the ROM switch and the lockstep
// catch-up to the 68000's clock.
#pragma once
#include <cstdint>

int sound_init(const uint8_t* m1_image, uint64_t m1_size, const uint8_t* sm1_image,
               const uint8_t* const* v_images, const uint64_t* v_sizes, int v_count);
void sound_reset();
void sound_select_bios(int b);
void sound_write_command(uint8_t value);
uint8_t sound_read_reply();
void sound_catch_up();
