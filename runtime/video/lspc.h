// The video chip's registers: VRAM access, the line counter, the
// display-position timer and VBlank interrupts with their acknowledge,
// auto-animation, and the palette RAM in two banks. The state the line
// renderer reads is shared below; only lspc.cpp writes it.
#pragma once
#include <cstdint>

// Video RAM. Words 0x0000-0x7FFF and 0x8000-0x87FF are reachable; guest
// addresses with bit 15 set fold onto 0x8000 | (address & 0x7FF).
extern uint16_t vram[65536];
// Set by every write to the sprite control words (0x8000 and up) and by
// video_reset; the renderer clears it when it has taken the new values.
extern bool sprite_controls_changed;
// Auto-animation counter; the renderer uses its low 3 bits.
extern uint8_t anim_counter;
// Palette words converted to 0xAARRGGBB, per bank; entry 4095 is the backdrop.
extern uint32_t palette_bgra[2][4096];
extern int palette_bank;  // 0 or 1: the bank seen by the guest and the renderer
extern int fix_source;    // nonzero: the fix layer draws the system fix tiles

uint16_t lspc_read(uint32_t address);
void lspc_write(uint32_t address, uint16_t data);
// Cycle of the next timer expiry; INT64_MAX when the timer is off.
int64_t lspc_next_timer_event();
// The scheduler calls this once cycles has reached the deadline.
void lspc_timer_expired();
// The frame loop calls lspc_vblank once per frame, kVblankDelay cycles into
// line kVblankLine: level 1, animation, timer re-arm.
constexpr int kVblankLine = 240;
constexpr int64_t kVblankDelay = 574;
void lspc_vblank();
// Clears VRAM and the registers; the palettes, the bank and the fix source stay.
void video_reset();
uint16_t palette_read(uint32_t address);
void palette_write(uint32_t address, uint16_t word);
// A palette word (dark bit, per-channel LSBs, 4-bit channels) as 0xAARRGGBB.
uint32_t palette_color_to_bgra(uint16_t word);
// Both banks of converted colours to the conversion of 0x0000; the words stay.
void palette_reset_colors();
void set_palette_bank(int value);
void set_fix_source(int value);
