// Stand-in for the video chip, the tiles, the renderer and the I/O ports
// until they are built: registers read as open bus, nothing is drawn and no
// timer ever fires.
#include <cstdint>

#include "io_ports.h"
#include "lspc.h"
#include "render.h"
#include "tiles.h"

uint32_t framebuffer[kScreenWidth * kScreenHeight];

uint16_t lspc_read(uint32_t) { return 0xFFFF; }
void lspc_write(uint32_t, uint16_t) {}
int64_t lspc_next_timer_event() { return INT64_MAX; }
void lspc_timer_expired() {}
void lspc_vblank() {}
void video_reset() {}
uint16_t palette_read(uint32_t) { return 0; }
void palette_write(uint32_t, uint16_t) {}
void set_palette_bank(int) {}
void set_fix_source(int) {}
int video_init(const uint8_t*, uint64_t, const uint8_t*, uint64_t, const uint8_t*, const uint8_t*, uint32_t) {
    return 0;
}
int video_shutdown() { return 0; }
void render_line(int, uint32_t*) {}
uint8_t io_read_byte(uint32_t) { return 0xFF; }
void io_write_byte(uint32_t, uint8_t) {}
void io_reset(int) {}
void io_set_inputs(const InputState*) {}
