// The video chip's register side and the palette RAM. VRAM is reached only
// through the address, data and modulo registers; the display-position timer
// keeps an absolute deadline in cycles, armed by a reload write, by VBlank or
// by its own expiry (then counted from the old deadline, so a late expiry
// keeps the period's phase), and every arming pulls the running timeslice in
// so the scheduler fires it on time. Palette words are converted to host
// colours as they are written, so the renderer only indexes.
#include "lspc.h"

#include <cstring>

#include "../core/cpu_state.h"
#include "../core/dispatcher.h"
#include "../core/scheduler.h"

uint16_t vram[65536];
bool sprite_controls_changed = true;
uint8_t anim_counter;
uint32_t palette_bgra[2][4096];
int palette_bank;
int fix_source = 1;

static uint16_t palette_ram[2][4096];

static uint16_t vram_address;
static uint16_t vram_modulo = 1;
static uint8_t anim_speed;
static uint8_t anim_countdown;
static uint8_t anim_disable;
static uint8_t timer_mode;
static uint32_t timer_reload;
static int64_t next_timer_event = INT64_MAX;

static constexpr uint32_t kTimerNever = 0xFFFFFFFF;

enum : uint8_t {
    kTimerIrq = 0x10,          // raise level 2 on expiry
    kTimerArmOnReload = 0x20,  // arm when the reload's low half is written
    kTimerArmOnVblank = 0x40,  // arm at every vertical blank
    kTimerRepeat = 0x80,       // arm again on expiry
};

static uint16_t vram_index(uint16_t address) {
    return address & 0x8000 ? (uint16_t)(0x8000 | (address & 0x7FF)) : address;
}

static int64_t timer_period() { return 2 * (int64_t)timer_reload + 2; }

static void arm_timer(int64_t start) {
    if (timer_reload == kTimerNever) {
        next_timer_event = INT64_MAX;
        return;
    }
    next_timer_event = start + timer_period();
    shorten_timeslice(next_timer_event);
}

static uint16_t line_counter() {
    int64_t line = (cycles - frame_start) / kCyclesPerLine;
    int64_t counter = line + 256 < 512 ? line + 256 : line - 8;
    return (uint16_t)(((uint64_t)counter << 7) | (anim_counter & 7));
}

uint16_t lspc_read(uint32_t address) {
    switch (address & 6) {
    case 0:
    case 2: return vram[vram_index(vram_address)];
    case 4: return vram_modulo;
    default: return line_counter();
    }
}

static void write_vram_data(uint16_t data) {
    uint16_t index = vram_index(vram_address);
    vram[index] = data;
    if (index & 0x8000) sprite_controls_changed = true;
    vram_address = (uint16_t)(((vram_address + vram_modulo) & 0x7FFF) | (vram_address & 0x8000));
}

static void acknowledge(uint16_t data) {
    uint8_t clear = 0;
    if (data & 1) clear |= 4;
    if (data & 2) clear |= 2;
    if (data & 4) clear |= 1;
    pending_irq &= (uint8_t)~clear;
    sync_interpreter_irq();
}

void lspc_write(uint32_t address, uint16_t data) {
    switch (address & 0xE) {
    case 0x0: vram_address = data; break;
    case 0x2: write_vram_data(data); break;
    case 0x4: vram_modulo = data; break;
    case 0x6:
        anim_speed = (uint8_t)(data >> 8);
        anim_disable = (data >> 3) & 1;
        timer_mode = data & 0xF0;
        break;
    case 0x8: timer_reload = (uint32_t)data << 16 | (timer_reload & 0xFFFF); break;
    case 0xA:
        timer_reload = (timer_reload & 0xFFFF0000) | data;
        if (timer_mode & kTimerArmOnReload) arm_timer(cycles);
        break;
    case 0xC: acknowledge(data); break;
    default: break;
    }
}

int64_t lspc_next_timer_event() { return next_timer_event; }

void lspc_timer_expired() {
    int64_t deadline = next_timer_event;
    next_timer_event = INT64_MAX;
    if (timer_mode & kTimerIrq) pending_irq |= 2;
    if ((timer_mode & kTimerRepeat) && timer_reload != kTimerNever) arm_timer(deadline);
}

void lspc_vblank() {
    pending_irq |= 1;
    if (!anim_disable) {
        if (anim_countdown) {
            anim_countdown--;
        } else {
            anim_countdown = anim_speed;
            anim_counter++;
        }
    }
    if (timer_mode & kTimerArmOnVblank) arm_timer(cycles);
}

void video_reset() {
    memset(vram, 0, sizeof vram);
    sprite_controls_changed = true;
    vram_address = 0;
    vram_modulo = 1;
    anim_speed = 0;
    anim_countdown = 0;
    anim_disable = 0;
    anim_counter = 0;
    timer_mode = 0;
    timer_reload = 0;
    next_timer_event = INT64_MAX;
}

uint32_t palette_color_to_bgra(uint16_t word) {
    uint32_t not_dark = (word >> 15) ^ 1;
    uint32_t r5 = ((word >> 8) & 0xF) << 1 | ((word >> 14) & 1);
    uint32_t g5 = ((word >> 4) & 0xF) << 1 | ((word >> 13) & 1);
    uint32_t b5 = (word & 0xF) << 1 | ((word >> 12) & 1);
    uint32_t r8 = (r5 << 1 | not_dark) * 255 / 63;
    uint32_t g8 = (g5 << 1 | not_dark) * 255 / 63;
    uint32_t b8 = (b5 << 1 | not_dark) * 255 / 63;
    return 0xFF000000u | r8 << 16 | g8 << 8 | b8;
}

void palette_reset_colors() {
    uint32_t black = palette_color_to_bgra(0x0000);
    for (int bank = 0; bank < 2; bank++)
        for (int i = 0; i < 4096; i++) palette_bgra[bank][i] = black;
}

// Palette RAM repeats every 8 KB through 0x400000-0x7FFFFF.
static uint32_t palette_index(uint32_t address) { return (address >> 1) & 0xFFF; }

uint16_t palette_read(uint32_t address) { return palette_ram[palette_bank][palette_index(address)]; }

void palette_write(uint32_t address, uint16_t word) {
    uint32_t i = palette_index(address);
    palette_ram[palette_bank][i] = word;
    palette_bgra[palette_bank][i] = palette_color_to_bgra(word);
}

void set_palette_bank(int value) { palette_bank = value & 1; }

void set_fix_source(int value) { fix_source = value; }
