// The video chip's registers: VRAM access, the line counter, the
// display-position timer and VBlank interrupts with their acknowledge,
// auto-animation, and the palette RAM in two banks.
#pragma once
#include <cstdint>

uint16_t lspc_read(uint32_t address);
void lspc_write(uint32_t address, uint16_t data);
// Cycle of the next timer expiry; INT64_MAX when the timer is off.
int64_t lspc_next_timer_event();
void lspc_timer_expired();
void lspc_vblank();
void video_reset();
uint16_t palette_read(uint32_t address);
void palette_write(uint32_t address, uint16_t word);
void set_palette_bank(int value);
void set_fix_source(int value);
