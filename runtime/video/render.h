// The line renderer: sprites and the fix layer of one video line into one
// row of the 320 x 224 framebuffer (0xAARRGGBB pixels).
#pragma once
#include <cstdint>

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 224;

extern uint32_t framebuffer[kScreenWidth * kScreenHeight];

// Renders video line row + 16 into the row.
void render_line(int row, uint32_t* row_pixels);
