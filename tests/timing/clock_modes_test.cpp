// One guest sequence on the whole machine (memory map, video chip, I/O
// ports, sound CPU, scheduler, dispatcher) under each way of running guest
// code: --interp slices, single interpreter steps, and a hand-written
// native routine that adds each instruction's cost before its access as
// generated code does. The sequence arms the video chip's timer, reads the
// line counter, polls the Z80's reply within one slice (which the timer's
// expiry splits) and kicks the watchdog; every mode must arm the same
// deadlines and read the same values.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/cpu_state.h"
#include "core/dispatcher.h"
#include "core/memory_map.h"
#include "core/scheduler.h"
#include "generated/entry_table.h"
#include "m68k/interp.h"
#include "sound/sound_bus.h"
#include "video/io_ports.h"
#include "video/lspc.h"

namespace {

// 000400  move.w  #$0030,$3c0006.l    timer: arm on a reload write, level 2 on expiry
// 000408  move.w  #$0000,$3c0008.l
// 000410  move.w  #$01ff,$3c000a.l    arms the timer 1,024 cycles ahead: it ends the
//                                     slice during the poll and raises level 2 (masked)
// 000418  move.w  $3c0006.l,d0        line counter
// 00041E  moveq   #0,d3
// 000420  addq.w  #1,d3               poll: d3 counts the reads
// 000422  move.b  $320000.l,d1        reply latch (the Z80 catches up first)
// 000428  cmpi.b  #$42,d1
// 00042C  bne.s   $000420
// 00042E  move.w  $3c0006.l,d2        line counter
// 000434  move.b  #$00,$300001.l      watchdog kick
// 00043C  move.w  #$7fff,$3c000a.l    arms the timer again: 65,536 cycles ahead
// 000444  jmp     $100000.l           work RAM: stop #$2700
const uint16_t kProgram[] = {0x33FC, 0x0030, 0x003C, 0x0006, 0x33FC, 0x0000, 0x003C, 0x0008, 0x33FC, 0x01FF,
                             0x003C, 0x000A, 0x3039, 0x003C, 0x0006, 0x7600, 0x5243, 0x1239, 0x0032, 0x0000,
                             0x0C01, 0x0042, 0x66F2, 0x3439, 0x003C, 0x0006, 0x13FC, 0x0000, 0x0030, 0x0001,
                             0x33FC, 0x7FFF, 0x003C, 0x000A, 0x4EF9, 0x0010, 0x0000};
constexpr uint32_t kStart = 0x000400;
constexpr uint32_t kPoll = 0x000420;
constexpr uint32_t kStop = 0x100000;

// Z80: di; ld b,120; djnz $; ld a,$42; out ($0c),a; halt. The OUT that
// writes the reply begins 4 + 7 + 119 x 13 + 8 + 7 = 1,573 T-states after
// the sound side's reset.
constexpr int kDelayLoops = 120;
const uint8_t kZ80Program[] = {0xF3, 0x06, kDelayLoops, 0x10, 0xFE, 0x3E, 0x42, 0xD3, 0x0C, 0x76};
constexpr int64_t kZ80ReplyAt = 4 + 7 + (kDelayLoops - 1) * 13 + 8 + 7;

// Line 100 of frame 3, 362 cycles into the line.
constexpr int64_t kFrameStart = 3 * 202752;
constexpr int64_t kStartCycle = kFrameStart + 100 * 768 + 362;
constexpr int64_t kRunTo = kStartCycle + 12 * 768;

// The native routine: each instruction's base cost, from the same cost
// table the interpreter uses, and its count come before its first access.
void charge(uint16_t opcode) {
    cycles += opcode_cycles[kCycleColumn68000][opcode];
    instructions += 1;
}

void set_low_word(uint32_t& reg, uint16_t value) { reg = (reg & 0xFFFF0000) | value; }
void set_low_byte(uint32_t& reg, uint8_t value) { reg = (reg & 0xFFFFFF00) | value; }

void routine_000400() {
    uint32_t* d = cpu.data_regs;
    switch (cpu.pc) {
    case kStart: goto L_000400;
    case kPoll: goto L_000420;
    default: fatal_bad_entry(cpu.pc);
    }
L_000400:
    charge(0x33FC);
    bus_write16(0x3C0006, 0x0030);
    charge(0x33FC);
    bus_write16(0x3C0008, 0x0000);
    charge(0x33FC);
    bus_write16(0x3C000A, 0x01FF);
    charge(0x3039);
    set_low_word(d[0], bus_read16(0x3C0006));
    charge(0x7600);
    d[3] = 0;
L_000420:
    charge(0x5243);
    set_low_word(d[3], (uint16_t)(d[3] + 1));
    charge(0x1239);
    set_low_byte(d[1], bus_read8(0x320000));
    charge(0x0C01);
    charge(0x66F2);
    if ((d[1] & 0xFF) != 0x42) {
        if (cycles >= timeslice_end) {  // the loop's slice check
            cpu.pc = kPoll;
            return;
        }
        goto L_000420;
    }
    cycles -= 2;  // Bcc.B not taken
    charge(0x3439);
    set_low_word(d[2], bus_read16(0x3C0006));
    charge(0x13FC);
    bus_write8(0x300001, 0x00);
    charge(0x33FC);
    bus_write16(0x3C000A, 0x7FFF);
    charge(0x4EF9);
    cpu.pc = kStop;
}

void never_called() { FAIL() << "routine outside the sequence called"; }

const EntryPoint kNative[] = {{kStart, routine_000400}, {kPoll, routine_000400}};
const EntryPoint kElsewhere[] = {{0x000800, never_called}};  // routines exist, none for the sequence

struct Outcome {
    uint32_t d0, d1, d2, d3;
    int64_t timer_deadline, watchdog_deadline, end_cycle;
    uint8_t pending;
    bool operator==(const Outcome& o) const {
        return d0 == o.d0 && d1 == o.d1 && d2 == o.d2 && d3 == o.d3 && timer_deadline == o.timer_deadline &&
               watchdog_deadline == o.watchdog_deadline && end_cycle == o.end_cycle && pending == o.pending;
    }
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << "d0=" << std::hex << o.d0 << " d1=" << o.d1 << " d2=" << o.d2 << std::dec << " d3=" << o.d3
               << " timer=" << o.timer_deadline << " watchdog=" << o.watchdog_deadline << " end=" << o.end_cycle
               << " pending=" << (int)o.pending;
}

// The ROMs live for the whole test program: the memory map and the sound
// side keep pointers into them.
std::vector<uint8_t> p_image(0x100000);
std::vector<uint8_t> system_rom(0x20000);
std::vector<uint8_t> z80_rom(0x20000);
std::vector<uint8_t> v_rom(0x1000);

void put_word(uint8_t* at, uint16_t value) {
    at[0] = (uint8_t)(value >> 8);
    at[1] = (uint8_t)value;
}

Outcome run_sequence(const EntryPoint* entries, uint64_t count, bool interp_only_mode) {
    uint32_t at = kStart;
    for (uint16_t w : kProgram) {
        put_word(&p_image[at], w);
        at += 2;
    }
    memcpy(z80_rom.data(), kZ80Program, sizeof kZ80Program);
    MachineConfig config = {p_image.data(), p_image.size(), system_rom.data(), 1, nullptr, 0};
    setup_memory_map(&config);
    memset(work_ram, 0, sizeof work_ram);
    put_word(work_ram, 0x4E72);  // stop #$2700
    put_word(work_ram + 2, 0x2700);
    io_set_callees(nullptr);
    io_reset(1);
    video_reset();
    exec_init(entries, count, interp_only_mode);

    cycles = kStartCycle;
    frame_start = kFrameStart;
    instructions = 0;
    const uint8_t* v[1] = {v_rom.data()};
    const uint64_t v_sizes[1] = {v_rom.size()};
    sound_init(z80_rom.data(), z80_rom.size(), z80_rom.data(), v, v_sizes, 1);  // Z80 time from cycles / 3
    memset(&cpu, 0, sizeof cpu);
    cpu.flag_s = 1;
    cpu.int_mask = 7;
    cpu.addr_regs[7] = 0x10F000;
    cpu.pc = kStart;
    pending_irq = 0;
    watchdog_deadline = kRunTo + 1;

    run_until(kRunTo);
    EXPECT_EQ(kStop + 4, cpu.pc);
    EXPECT_TRUE(cpu.stopped);
    Outcome o = {cpu.data_regs[0], cpu.data_regs[1], cpu.data_regs[2], cpu.data_regs[3],
                 lspc_next_timer_event(), watchdog_deadline, cycles, pending_irq};
    exec_shutdown();
    return o;
}

TEST(ClockModes, InterpSlicesSingleStepsAndNativeCodeArmAndReadTheSame) {
    struct Mode {
        const char* name;
        const EntryPoint* entries;
        uint64_t count;
        bool interp_only;
    };
    const Mode modes[] = {
        {"--interp slices", nullptr, 0, true},
        {"single steps", kElsewhere, 1, false},
        {"native routine", kNative, 2, false},
    };

    // What the sequence must see, counted by hand from the 68000's costs:
    // the reload is written after three 20-cycle moves, the first line
    // counter read after 16 more; each poll takes 38 cycles and reads 20
    // cycles into its turn; the reply is there once the Z80, run to
    // cycles / 3, has executed its OUT.
    const int64_t reload_at = kStartCycle + 60;
    const int64_t first_read_at = reload_at + 16;
    const int64_t z80_reply = kStartCycle / 3 + kZ80ReplyAt;  // the OUT runs once the Z80 is due past it
    uint32_t polls = 1;
    while ((first_read_at + 4 + 20 + 38 * (int64_t)(polls - 1)) / 3 <= z80_reply) polls++;
    const int64_t last_poll_at = first_read_at + 4 + 20 + 38 * (int64_t)(polls - 1);
    const int64_t second_read_at = last_poll_at + 8 + 8 + 16;  // cmpi, bne.s not taken, move.w
    const int64_t kick_at = second_read_at + 20;
    const int64_t rearm_at = kick_at + 20;
    auto counter = [](int64_t at) { return (uint32_t)(((at - kFrameStart) / 768 + 256) << 7); };
    const Outcome expected = {counter(first_read_at), 0x42, counter(second_read_at), polls,
                              rearm_at + 2 * 0x7FFF + 2, kick_at + 1622015, kRunTo, 2};
    ASSERT_GT(polls, 10u) << "the reply must come within the slice, not at its first poll";
    ASSERT_LT(reload_at + 2 * 0x01FF + 2, last_poll_at) << "the first timer must expire during the poll";
    ASSERT_NE(expected.d0, expected.d2) << "the poll must cross a line";

    for (const Mode& m : modes) {
        uint64_t blocks = native_blocks;
        Outcome got = run_sequence(m.entries, m.count, m.interp_only);
        EXPECT_EQ(expected, got) << m.name;
        // The routine returns at the poll's slice check once the timer is due
        // and is entered again at the poll.
        if (m.entries == kNative) {
            EXPECT_EQ(2u, native_blocks - blocks);
        }
    }
}

}  // namespace
