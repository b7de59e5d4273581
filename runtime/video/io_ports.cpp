// The MVS I/O area as the 68000 sees it, by 128 KB region: inputs (active
// low to the guest), the DIP and test byte, the status bytes with the coin,
// service, start and select switches, the clock's pulse and data bits and
// the system-type bit, the sound latches, the watchdog kick, the clock's
// control port and the system latches. Unmapped reads give 0xFF and
// unmapped writes are dropped. The inputs change only once per frame.
#include "io_ports.h"

#include <cstring>

#include "../core/cpu_state.h"
#include "../core/memory_map.h"
#include "../core/runtime_main.h"
#include "../core/scheduler.h"
#include "../sound/sound_bus.h"
#include "lspc.h"
#include "rtc.h"

static InputState input_latches;
static int mvs_flag;

static const IoCallees kRuntimeCallees = {
    kick_watchdog,    select_vector_source, set_fix_source,        set_backup_ram_lock,
    set_palette_bank, sound_write_command,  sound_read_reply,      sound_select_bios,
};

static const IoCallees* callees = &kRuntimeCallees;

void io_set_callees(const IoCallees* table) { callees = table ? table : &kRuntimeCallees; }

enum : uint32_t {
    kPlayer1Region = 0x300000,  // player 1, DIP switches and test; watchdog kick
    kSoundRegion = 0x320000,    // sound command and reply latches, status A
    kPlayer2Region = 0x340000,
    kStatusBRegion = 0x380000,  // status B; clock control
    kLatchRegion = 0x3A0000,    // system latches
};

static uint8_t status_a() {
    uint8_t value = 0x3F;
    if (input_latches.coin1) value &= ~1;
    if (input_latches.coin2) value &= ~2;
    if (input_latches.service) value &= ~4;
    return (uint8_t)(value | rtc_status_bits(cycles));
}

static uint8_t status_b() {
    uint8_t value = 0x7F;
    if (input_latches.start1) value &= ~1;
    if (input_latches.select1) value &= ~2;
    if (input_latches.start2) value &= ~4;
    if (input_latches.select2) value &= ~8;
    return (uint8_t)(mvs_flag ? value | 0x80 : value);
}

uint8_t io_read_byte(uint32_t address) {
    bool odd = address & 1;
    switch (address & 0xFE0000) {
    case kPlayer1Region:
        if (!odd) return (uint8_t)~input_latches.p1;
        if (address & 0x80) return input_latches.test ? 0x3F : 0xBF;
        return 0xFF;  // every DIP switch off
    case kSoundRegion: return odd ? status_a() : callees->sound_read_reply();
    case kPlayer2Region: return odd ? 0xFF : (uint8_t)~input_latches.p2;
    case kStatusBRegion: return odd ? 0xFF : status_b();
    default: return 0xFF;
    }
}

// Latch (address >> 1) & 7 takes 1 when address bit 4 is clear, 0 when set.
static void write_system_latch(uint32_t address) {
    int b = (address & 0x10) ? 0 : 1;
    switch ((address >> 1) & 7) {
    case 1: callees->select_vector_source(b); break;
    case 5:
        callees->set_fix_source(b);
        callees->sound_select_bios(b);
        break;
    case 6: callees->set_backup_ram_lock(b); break;
    case 7: callees->set_palette_bank(b); break;
    default: break;
    }
}

void io_write_byte(uint32_t address, uint8_t value) {
    bool odd = address & 1;
    switch (address & 0xFE0000) {
    case kPlayer1Region:
        if (odd) callees->kick_watchdog();
        break;
    case kSoundRegion:
        if (!odd) callees->sound_write_command(value);
        break;
    case kStatusBRegion:
        if ((address & 0x7F) == 0x51) rtc_control_write(value);
        break;
    case kLatchRegion:
        if (odd) write_system_latch(address);
        break;
    default: break;
    }
}

void io_set_inputs(const InputState* input) { memcpy(&input_latches, input, sizeof input_latches); }

void io_reset(int system_type) {
    mvs_flag = system_type;
    memset(&input_latches, 0, sizeof input_latches);
    rtc_reset();
}
