// The line renderer: sprites and the fix layer of one video line into one
// row of the 320 x 224 framebuffer (0xAARRGGBB pixels). It reads the video
// chip's state and the decoded tiles and writes only the row it is given.
#pragma once
#include <cstdint>

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 224;

extern uint32_t framebuffer[kScreenWidth * kScreenHeight];

// Renders video line row + 16 into the row: backdrop, sprites, fix layer.
void render_line(int row, uint32_t* row_pixels);
// The two passes draw palette entries (palette x 16 + colour index) into
// the 320 entries of a line; render_line fills the line with the backdrop
// entry 4095 first and looks the entries up in the current bank after.
// The sprite pass of a video line (0-511): at most 96 sprites crossing it.
void render_sprite_line(int line, uint16_t* entries);
// The fix-layer pass of a video line (0-255).
void render_fix_line(int line, uint16_t* entries);
