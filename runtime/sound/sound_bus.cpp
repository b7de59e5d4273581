// The sound CPU's bus: the Z80's memory map (ROM, four bank windows, 2 KB of
// RAM), its ports (command latch, the YM2610's four ports, bank switches, NMI
// enable, reply latch), the NMI rule, the ROM switch between the system and
// the game's Z80 program, and the lazy lockstep that steps the Z80 until its
// time reaches one third of the 68000's cycles. The YM2610's timers live
// here, not in the chip: absolute deadlines on the Z80's time line, compared
// after every instruction, whose flags drive the Z80's interrupt line.
// Every ROM offset is taken modulo the ROM's length, so no read leaves it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cpu_state.h"
#include "sound_bus.h"
#include "ym_audio.h"
#include "z80.h"

namespace {

constexpr int64_t kStopped = INT64_MAX;
constexpr int kTracedCommands = 400;
constexpr uint32_t kResetBanks[4] = {0xF000, 0xE000, 0xC000, 0x8000};
constexpr uint32_t kWindowSizes[4] = {0x800, 0x1000, 0x2000, 0x4000};
constexpr uint8_t kOpcodeInAN = 0xDB;  // IN A,(n): the bank number is in A, else in B

struct YmRegisterMirror {
    uint8_t address_a;
    uint8_t address_b;
    uint8_t registers_a[256];
    uint8_t registers_b[256];
    uint8_t timer_control;
    uint8_t timer_status;  // bit 0 timer A overflowed, bit 1 timer B
};

Z80Cpu z80;
uint8_t sound_command;
uint8_t sound_reply;
int32_t command_pending;
int32_t nmi_enabled;
int32_t nmi_line;
uint8_t sound_ram[2048];
uint32_t bank_base[4];
int64_t z80_time;
int32_t z80_rom_system = 1;
const uint8_t* cart_sound_rom;
uint64_t cart_sound_rom_size;
const uint8_t* system_sound_rom;
int64_t timer_a_deadline = kStopped;
int64_t timer_b_deadline = kStopped;
int32_t sound_trace;
int64_t command_trace_count;  // 64 bits: a traced run never wraps it
YmRegisterMirror ym_mirror;

// The ROM the Z80 sees now, its length and the bank-offset mask.
const uint8_t* rom;
uint64_t rom_length = 1;
uint32_t rom_mask;
const uint8_t kEmptyRom[1] = {0xFF};

void select_rom() {
    if (z80_rom_system || !cart_sound_rom || cart_sound_rom_size == 0) {
        rom = z80_rom_system ? system_sound_rom : kEmptyRom;
        rom_length = z80_rom_system ? kSystemSoundRomSize : 1;
    } else {
        rom = cart_sound_rom;
        rom_length = cart_sound_rom_size;
    }
    if (!rom) {
        rom = kEmptyRom;
        rom_length = 1;
    }
    rom_mask = (uint32_t)((rom_length - 1) & 0x3FFFF);
}

inline uint8_t rom_byte(uint64_t offset) { return rom[offset < rom_length ? offset : offset % rom_length]; }

uint8_t sound_memory_read(void*, uint16_t a) {
    if (a < 0x8000) return rom_byte(a);
    if (a >= 0xF800) return sound_ram[a & 0x7FF];
    if (a < 0xC000) return rom_byte((a & 0x3FFF) + (bank_base[3] & rom_mask));
    if (a < 0xE000) return rom_byte((a & 0x1FFF) + (bank_base[2] & rom_mask));
    if (a < 0xF000) return rom_byte((a & 0xFFF) + (bank_base[1] & rom_mask));
    return rom_byte((a & 0x7FF) + (bank_base[0] & rom_mask));
}

void sound_memory_write(void*, uint16_t a, uint8_t value) {
    if (a >= 0xF800) sound_ram[a & 0x7FF] = value;
}

int32_t timer_a_period() {
    int32_t ta = ym_mirror.registers_a[0x24] << 2 | (ym_mirror.registers_a[0x25] & 3);
    return (1024 - ta) * 72;
}

int32_t timer_b_period() { return (256 - ym_mirror.registers_a[0x26]) * 1152; }

void timer_control_write(uint8_t v) {
    uint8_t old = ym_mirror.timer_control;
    if ((v & 1) && !(old & 1)) timer_a_deadline = z80_time + timer_a_period();
    if ((v & 2) && !(old & 2)) timer_b_deadline = z80_time + timer_b_period();
    if (!(v & 1)) timer_a_deadline = kStopped;
    if (!(v & 2)) timer_b_deadline = kStopped;
    if (v & 0x10) ym_mirror.timer_status &= (uint8_t)~1;
    if (v & 0x20) ym_mirror.timer_status &= (uint8_t)~2;
    ym_mirror.timer_control = v;
}

uint8_t sound_port_read(Z80Cpu* cpu, uint8_t port) {
    switch (port & 0x0F) {
    case 0:
        command_pending = 0;
        sound_update_nmi();
        return sound_command;
    case 4:
        ym_update_timers();
        return ym_mirror.timer_status;
    case 5:
        ym_update_timers();
        return ym_mirror.registers_a[ym_mirror.address_a];
    case 6:
        ym_update_timers();
        sound_render_to_now();
        return ym_read(2);
    case 7:
        ym_update_timers();
        return 0;
    case 8:
    case 9:
    case 10:
    case 11: {
        uint8_t opcode = sound_memory_read(nullptr, (uint16_t)(cpu->pc - 2));
        uint32_t bank = opcode == kOpcodeInAN ? cpu->a : cpu->b;
        bank_base[port & 3] = bank * kWindowSizes[port & 3];
        return 0;
    }
    default:
        return 0;
    }
}

void sound_port_write(Z80Cpu*, uint8_t port, uint8_t value) {
    switch (port & 0x0F) {
    case 0:
        sound_command = 0;
        break;
    case 4:
    case 5:
    case 6:
    case 7:
        ym_update_timers();
        switch (port & 3) {
        case 0:
            ym_mirror.address_a = value;
            break;
        case 1:
            ym_mirror.registers_a[ym_mirror.address_a] = value;
            if (ym_mirror.address_a == 0x27) timer_control_write(value);
            break;
        case 2:
            ym_mirror.address_b = value;
            break;
        default:
            ym_mirror.registers_b[ym_mirror.address_b] = value;
            break;
        }
        sound_render_to_now();
        ym_write(port & 3, value);
        break;
    case 8:
        nmi_enabled = (port & 0x10) ? 0 : 1;
        sound_update_nmi();
        break;
    case 12:
        sound_reply = value;
        break;
    default:
        break;
    }
}

}  // namespace

void sound_update_nmi() {
    if (nmi_enabled && command_pending) {
        if (!nmi_line) z80_nmi(&z80);
        nmi_line = 1;
    } else {
        nmi_line = 0;
    }
}

void ym_update_timers() {
    while (timer_a_deadline <= z80_time) {
        if (ym_mirror.timer_control & 4) ym_mirror.timer_status |= 1;
        timer_a_deadline += timer_a_period();
    }
    while (timer_b_deadline <= z80_time) {
        if (ym_mirror.timer_control & 8) ym_mirror.timer_status |= 2;
        timer_b_deadline += timer_b_period();
    }
}

int sound_init(const uint8_t* m1_image, uint64_t m1_size, const uint8_t* sm1_image,
               const uint8_t* const* v_images, const uint64_t* v_sizes, int v_count) {
    sound_trace = getenv("HV_AUDIO_TRACE") != nullptr;
    ym_create(v_images, v_sizes, v_count);
    cart_sound_rom = m1_image;
    cart_sound_rom_size = m1_size;
    system_sound_rom = sm1_image;
    sound_command = sound_reply = 0;
    sound_ring_rebase(cycles / 3 / kZ80CyclesPerAudioFrame);  // the audio time line starts here
    sound_reset();
    return 0;
}

void sound_reset() {
    // The audio time line runs on through a reset. The frames due up to the
    // reset moment are the chip's sound before it: rendering them first
    // leaves no gap, whether the Z80 has caught up or not. Frames already
    // rendered past that moment (the Z80 runs up to one instruction ahead)
    // stay counted, so no frame's time is rendered twice: over a run the
    // frames number the Z80 cycles / 72, resets included.
    int64_t base = cycles / 3;
    sound_render_until(base / kZ80CyclesPerAudioFrame);
    z80_reset(&z80);
    z80.read_mem = sound_memory_read;
    z80.write_mem = sound_memory_write;
    z80.read_port = sound_port_read;
    z80.write_port = sound_port_write;
    select_rom();
    memset(sound_ram, 0, sizeof sound_ram);
    memcpy(bank_base, kResetBanks, sizeof bank_base);
    nmi_enabled = command_pending = nmi_line = 0;
    memset(&ym_mirror, 0, sizeof ym_mirror);
    z80.t_states = 0;
    timer_a_deadline = timer_b_deadline = kStopped;
    z80_time = base;
    ym_reset();
}

void sound_select_bios(int b) {
    if (b == z80_rom_system) return;
    sound_catch_up();
    if (sound_trace)
        fprintf(stderr, "[audio] select %s frame %lld\n", b == 1 ? "BIOS" : "cart",
                (long long)(cycles / kCyclesPerFrame));
    z80_rom_system = b;
    sound_reset();
}

void sound_write_command(uint8_t value) {
    sound_catch_up();
    command_pending = 1;
    sound_command = value;
    sound_update_nmi();
    if (sound_trace && ++command_trace_count <= kTracedCommands)
        fprintf(stderr, "[audio] cmd %02X frame %lld bios=%d\n", value, (long long)(cycles / kCyclesPerFrame),
                z80_rom_system);
}

uint8_t sound_read_reply() {
    sound_catch_up();
    return sound_reply;
}

void sound_catch_up() {
    int64_t target = cycles / 3;
    if (z80_time >= target) return;
    do {
        z80.lines = (uint8_t)((z80.lines & ~kZ80IntLine) | ((ym_mirror.timer_status & 3) ? kZ80IntLine : 0));
        uint32_t before = (uint32_t)z80.t_states;
        z80_step(&z80);
        z80_time += (uint32_t)z80.t_states - before;
        if (timer_a_deadline <= z80_time || timer_b_deadline <= z80_time) ym_update_timers();
    } while (z80_time < target);
}

int64_t sound_z80_time() { return z80_time; }

void sound_view(SoundBusView* v) {
    v->z80_time = z80_time;
    v->timer_a_deadline = timer_a_deadline;
    v->timer_b_deadline = timer_b_deadline;
    memcpy(v->bank_base, bank_base, sizeof bank_base);
    v->pc = z80.pc;
    v->command = sound_command;
    v->reply = sound_reply;
    v->timer_control = ym_mirror.timer_control;
    v->timer_status = ym_mirror.timer_status;
    v->address_a = ym_mirror.address_a;
    v->address_b = ym_mirror.address_b;
    v->command_pending = command_pending;
    v->nmi_enabled = nmi_enabled;
    v->nmi_line = nmi_line;
    v->rom_system = z80_rom_system;
    v->trace = sound_trace;
    v->z80 = &z80;
}
