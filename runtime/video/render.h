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
// The sprite pass of a video line (0-511): at most 96 sprites crossing it.
void render_sprite_line(int line, uint32_t* row_pixels);
// The fix-layer pass of a video line (0-255).
void render_fix_line(int line, uint32_t* row_pixels);
