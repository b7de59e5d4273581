// The sound CPU's bus, driven the way the machine drives it: small Z80
// programs (hand-assembled below) in the system or the game's Z80 ROM,
// commands through sound_write_command, replies through sound_read_reply and
// the 68000's `cycles` advanced by hand. Covers the echo, the NMI rule, bank
// switching in both IN forms, timer control and deadlines, the interrupt
// line, the timer interrupt rate, the ROM-switch rebase, the catch-up bound,
// the memory map's RAM and ROM writes, and an ADPCM-A sample played to its
// end flag by a Z80 program.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/cpu_state.h"
#include "sound/sound_bus.h"
#include "sound/ym_audio.h"
#include "sound/z80.h"

namespace {

// The ROMs live for the whole test program: the bus keeps pointers to them.
std::vector<uint8_t> system_rom(0x20000);
std::vector<uint8_t> cart_rom(0x10000);
std::vector<uint8_t> v_rom(0x10000);

void put(std::vector<uint8_t>& rom, uint32_t address, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) rom[address++] = b;
}

// A Z80 program in the system ROM (and the cart ROM of the given size),
// started at 68000 cycle `start`.
void boot(uint64_t cart_size = 0x10000, int64_t start = 0) {
    cart_rom.resize(cart_size);
    sound_select_bios(1);
    cycles = start;
    const uint8_t* v[1] = {v_rom.data()};
    const uint64_t sizes[1] = {v_rom.size()};
    sound_init(cart_rom.data(), cart_rom.size(), system_rom.data(), v, sizes, 1);
    // Frames of earlier runs stay in the ring; no test wants them.
    static AudioFrame old[4096];
    while (sound_fetch_samples(old, 4096)) {
    }
}

void clear_roms() {
    std::fill(system_rom.begin(), system_rom.end(), 0);
    std::fill(cart_rom.begin(), cart_rom.end(), 0);
}

// Runs the Z80 to Z80 time t (relative to the last reset's base).
int64_t base_time() {
    SoundBusView v;
    sound_view(&v);
    return v.z80_time;
}

SoundBusView view() {
    SoundBusView v;
    sound_view(&v);
    return v;
}

void advance(int64_t z80_cycles) {
    cycles += 3 * z80_cycles;
    sound_catch_up();
}

// NMI handlers at 0x0066.
void nmi_echo(std::vector<uint8_t>& rom) {
    put(rom, 0x66, {0xF5, 0xDB, 0x00, 0xD3, 0x0C, 0xF1, 0xED, 0x45});  // PUSH AF; IN A,(0); OUT (0Ch),A; POP AF; RETN
}
void nmi_count(std::vector<uint8_t>& rom) {
    // LD A,(F800h); INC A; LD (F800h),A; OUT (0Ch),A; RETN (the command stays pending)
    put(rom, 0x66, {0x3A, 0x00, 0xF8, 0x3C, 0x32, 0x00, 0xF8, 0xD3, 0x0C, 0xED, 0x45});
}

TEST(SoundBus, EchoesCommands) {
    clear_roms();
    put(system_rom, 0, {0xF3, 0x31, 0x00, 0x00, 0xD3, 0x08, 0x18, 0xFE});  // DI; LD SP,0; OUT (08h),A; JR $
    nmi_echo(system_rom);
    boot();
    advance(100);
    for (uint8_t c : {0x42, 0x07, 0xFF, 0x00, 0x99}) {
        sound_write_command(c);
        advance(200);
        EXPECT_EQ(sound_read_reply(), c);
        EXPECT_EQ(view().command_pending, 0);
    }
}

TEST(SoundBus, TwoCommandsBeforeTheReadGiveOneNmi) {
    clear_roms();
    put(system_rom, 0, {0x31, 0x00, 0x00, 0xD3, 0x08, 0x18, 0xFE});
    nmi_count(system_rom);
    boot();
    advance(100);
    sound_write_command(1);
    advance(500);
    sound_write_command(2);
    advance(500);
    EXPECT_EQ(sound_read_reply(), 1);
    EXPECT_EQ(view().command, 2);
    EXPECT_EQ(view().nmi_line, 1);
}

TEST(SoundBus, DisableThenEnableRequestsTheNmiAgain) {
    clear_roms();
    put(system_rom, 0, {
        0x31, 0x00, 0x00,        // LD SP,0
        0xD3, 0x08,              // OUT (08h),A: enable, the pending command raises the NMI
        0xD3, 0x18,              // OUT (18h),A: disable, the line drops
        0x01, 0x10, 0x00,        // LD BC,16
        0x0B, 0x78, 0xB1,        // DEC BC; LD A,B; OR C
        0x20, 0xFB,              // JR NZ,-5
        0xD3, 0x08,              // OUT (08h),A: enable again, the command is still unread
        0x18, 0xFE,              // JR $
    });
    nmi_count(system_rom);
    boot();
    sound_write_command(0x33);
    advance(2000);
    EXPECT_EQ(sound_read_reply(), 2);
}

TEST(SoundBus, OutToPortZeroClearsTheLatchButNotThePendingFlag) {
    clear_roms();
    put(system_rom, 0, {0x31, 0x00, 0x00, 0xD3, 0x00, 0xD3, 0x08, 0x18, 0xFE});  // LD SP,0; OUT (0),A; OUT (08h),A
    put(system_rom, 0x66, {0xDB, 0x00, 0x3C, 0xD3, 0x0C, 0xED, 0x45});  // IN A,(0); INC A; OUT (0Ch),A; RETN
    boot();
    sound_write_command(0x55);
    advance(500);
    EXPECT_EQ(sound_read_reply(), 1);  // the handler ran and read a cleared latch
    EXPECT_EQ(view().command_pending, 0);
}

// Fills a ROM so that nearly every offset has its own byte.
uint8_t pattern(uint32_t o) { return (uint8_t)(o * 7 + (o >> 8) * 13 + (o >> 16) * 29 + 1); }

TEST(SoundBus, BankSwitchingInBothInFormsAndEveryWindow) {
    struct Row {
        const char* name;
        int window;        // 0 F000, 1 E000, 2 C000, 3 8000
        uint8_t bank;
        bool in_a;         // IN A,(n) (bank in A) or IN L,(C) (bank in B)
        uint64_t cart;     // 0: the system ROM
        uint8_t port_high; // extra bits in the port number, ignored by the decoder
    } rows[] = {
        {"F000 bank 3 IN A", 0, 3, true, 0, 0x00},
        {"E000 bank 5 IN A", 1, 5, true, 0, 0x00},
        {"C000 bank 9 IN r,(C)", 2, 9, false, 0, 0x00},
        {"8000 bank 0x12 IN r,(C), system ROM", 3, 0x12, false, 0, 0x00},
        {"8000 bank 0x12 IN r,(C), 512 KB", 3, 0x12, false, 0x80000, 0x00},
        {"8000 bank 0x1F wraps the mask, 256 KB", 3, 0x1F, true, 0x40000, 0x10},
        {"8000 bank 8 past a 132 KB ROM's end", 3, 8, false, 0x21000, 0x00},
        {"C000 bank 0xFF, 192 KB", 2, 0xFF, true, 0x30000, 0x20},
        {"F000 bank 0x7F, 128 KB cart", 0, 0x7F, false, 0x20000, 0x00},
    };
    static const uint32_t kWindowStart[4] = {0xF000, 0xE000, 0xC000, 0x8000};
    static const uint32_t kWindowSize[4] = {0x800, 0x1000, 0x2000, 0x4000};
    for (const Row& r : rows) {
        clear_roms();
        std::vector<uint8_t>& rom = r.cart ? cart_rom : system_rom;
        if (r.cart) cart_rom.resize(r.cart);
        uint64_t length = r.cart ? r.cart : 0x20000;
        for (uint32_t o = 0; o < length; o++) rom[o] = pattern(o);
        uint8_t port = (uint8_t)(0x08 + r.window + r.port_high);
        uint32_t address = kWindowStart[r.window] + 0x123 % kWindowSize[r.window] + kWindowSize[r.window] - 0x200;
        uint8_t lo = address & 0xFF, hi = address >> 8;
        if (r.in_a)
            put(rom, 0, {0x3E, r.bank, 0xDB, port, 0x3A, lo, hi, 0xD3, 0x0C, 0x18, 0xFE});
        else
            put(rom, 0, {0x06, r.bank, 0x0E, port, 0xED, 0x68, 0x3A, lo, hi, 0xD3, 0x0C, 0x18, 0xFE});
        boot(r.cart ? r.cart : 0x10000);
        if (r.cart) sound_select_bios(0);
        advance(200);
        uint32_t mask = (uint32_t)((length - 1) & 0x3FFFF);
        uint32_t base = r.bank * kWindowSize[r.window];
        EXPECT_EQ(view().bank_base[r.window], base) << r.name;
        uint64_t offset = ((address - kWindowStart[r.window]) + (base & mask)) % length;
        EXPECT_EQ(sound_read_reply(), rom[offset]) << r.name << " offset " << std::hex << offset;
        // The program itself keeps running from offset 0 of the same ROM.
        EXPECT_EQ(view().rom_system, r.cart ? 0 : 1) << r.name;
    }
    cart_rom.resize(0x10000);
    // Example from the machine: B = 0x12 on the 128 KB system ROM shows 0x8000.
    uint32_t m = 0x1FFFF & 0x3FFFF;
    EXPECT_EQ(0x48000u & m, 0x8000u);
}

TEST(SoundBus, ResetWindowsAndTheRam) {
    clear_roms();
    for (uint32_t o = 0; o < 0x20000; o++) system_rom[o] = pattern(o);
    // LD A,(9000h); LD (F800h),A; LD (9000h),A (dropped); LD A,(FFFFh) ... then report both
    put(system_rom, 0, {
        0x3E, 0x5A, 0x32, 0x00, 0x90,  // LD A,5Ah; LD (9000h),A: dropped
        0x32, 0xFF, 0xFF,              // LD (FFFFh),A: RAM 0x7FF
        0x3A, 0x00, 0x90,              // LD A,(9000h): ROM offset 0x9000
        0xD3, 0x0C,                    // OUT (0Ch),A
        0x18, 0xFE,
    });
    boot();
    advance(200);
    EXPECT_EQ(sound_read_reply(), pattern(0x9000));
    SoundBusView v = view();
    EXPECT_EQ(v.bank_base[0], 0xF000u);
    EXPECT_EQ(v.bank_base[1], 0xE000u);
    EXPECT_EQ(v.bank_base[2], 0xC000u);
    EXPECT_EQ(v.bank_base[3], 0x8000u);
    // RAM at 0xFFFF holds the byte; read it back with a second program.
    put(system_rom, 0x10, {0x3A, 0xFF, 0xFF, 0xD3, 0x0C, 0x18, 0xFE});
    put(system_rom, 0x0D, {0x18, 0x01});  // JR +1 to 0x10
    boot();
    advance(200);
    EXPECT_EQ(sound_read_reply(), 0x5A);
}

// A program that writes (register, value) pairs to the first port pair, 36
// T-states each (the data OUT starts 25 into its group), then loops.
void register_program(std::vector<uint8_t>& rom, const std::vector<std::pair<uint8_t, uint8_t>>& writes) {
    uint32_t a = 0;
    for (auto [reg, value] : writes) {
        put(rom, a, {0x3E, reg, 0xD3, 0x04, 0x3E, value, 0xD3, 0x05});
        a += 8;
    }
    put(rom, a, {0x18, 0xFE});
}

constexpr int64_t kStopped = INT64_MAX;

TEST(SoundBus, TimerControlSequences) {
    // Arm A with 0x01, then 0x05: the second write does not re-arm.
    clear_roms();
    register_program(system_rom, {{0x24, 0xFF}, {0x25, 0x03}, {0x27, 0x01}, {0x27, 0x05}});
    boot();
    int64_t t0 = base_time();
    advance(36 * 2 + 30);  // just past the first 0x27 write
    int64_t armed = t0 + 36 * 2 + 25;
    SoundBusView v = view();
    EXPECT_EQ(v.timer_a_deadline, armed + 72);
    EXPECT_EQ(v.timer_b_deadline, kStopped);
    EXPECT_EQ(v.timer_status, 0);  // flag not enabled yet
    advance(36 + 10);
    v = view();
    EXPECT_EQ((v.timer_a_deadline - armed) % 72, 0);
    EXPECT_GT(v.timer_a_deadline, v.z80_time);
    EXPECT_LE(v.timer_a_deadline, v.z80_time + 72);
    advance(200);
    EXPECT_EQ(view().timer_status, 1);

    // 0x15 clears the flag and keeps the old deadline; 0x00 stops both
    // without clearing flags.
    clear_roms();
    register_program(system_rom, {{0x24, 0x00}, {0x25, 0x00}, {0x26, 0xFF}, {0x27, 0x0F}});
    boot();
    t0 = base_time();
    advance(36 * 4 + 10);
    int64_t armed_b = t0 + 36 * 3 + 25;
    EXPECT_EQ(view().timer_a_deadline, armed_b + 73728);
    EXPECT_EQ(view().timer_b_deadline, armed_b + 1152);
    advance(1200);
    EXPECT_EQ(view().timer_status, 2);

    // Timer B (period 1,152) armed with its flag at T = 61 overflows at 1,213;
    // 34 filler writes later, at T = 1,321, comes the value under test.
    for (uint8_t last : {0x2A, 0x00}) {
        clear_roms();
        std::vector<std::pair<uint8_t, uint8_t>> writes = {{0x26, 0xFF}, {0x27, 0x0A}};
        for (int k = 0; k < 34; k++) writes.push_back({0x00, 0x00});
        writes.push_back({0x27, last});
        register_program(system_rom, writes);
        boot();
        advance(36 * 36 + 20);  // up to the write under test
        EXPECT_EQ(view().timer_status, 2);
        int64_t deadline = view().timer_b_deadline;
        EXPECT_EQ(deadline, 61 + 2 * 1152);
        advance(36);
        v = view();
        if (last == 0x2A) {
            EXPECT_EQ(v.timer_status, 0);  // flag cleared, timer running on its old deadline
            EXPECT_EQ(v.timer_b_deadline, deadline);
        } else {
            EXPECT_EQ(v.timer_status, 2);  // flags stay, both timers stop
            EXPECT_EQ(v.timer_a_deadline, kStopped);
            EXPECT_EQ(v.timer_b_deadline, kStopped);
        }
        EXPECT_EQ(v.timer_control, last);
    }
}

TEST(SoundBus, InterruptLineFollowsTheTimerFlags) {
    clear_roms();
    // DI; timer A at 1023 with its flag: the flag and the line stay up.
    put(system_rom, 0, {0xF3});
    uint32_t a = 1;
    for (auto [reg, value] : {std::pair<uint8_t, uint8_t>{0x24, 0xFF}, {0x25, 0x03}, {0x27, 0x05}}) {
        put(system_rom, a, {0x3E, reg, 0xD3, 0x04, 0x3E, value, 0xD3, 0x05});
        a += 8;
    }
    put(system_rom, a, {0x18, 0xFE});
    boot();
    advance(400);
    SoundBusView v = view();
    EXPECT_EQ(v.timer_status, 1);
    EXPECT_TRUE(v.z80->lines & kZ80IntLine);
    // Clearing the flag through register 0x27 bit 4 drops the line before
    // the next step; with only the reset bit written the timer stops too.
    put(system_rom, a, {0x3E, 0x27, 0xD3, 0x04, 0x3E, 0x10, 0xD3, 0x05, 0x18, 0xFE});
    boot();
    advance(400);
    v = view();
    EXPECT_EQ(v.timer_status, 0);
    EXPECT_FALSE(v.z80->lines & kZ80IntLine);
}

TEST(SoundBus, TimerInterruptsCountElapsedTime) {
    clear_roms();
    put(system_rom, 0, {
        0xF3, 0x31, 0x00, 0x00, 0xED, 0x56,  // DI; LD SP,0; IM 1
        0x3E, 0x26, 0xD3, 0x04, 0x3E, 0xC0, 0xD3, 0x05,  // TB = 0xC0: 73,728 cycles
        0x3E, 0x27, 0xD3, 0x04, 0x3E, 0x0A, 0xD3, 0x05,  // load B, enable its flag
        0xFB, 0x18, 0xFE,                    // EI; JR $
    });
    put(system_rom, 0x38, {
        0xF5, 0x3E, 0x27, 0xD3, 0x04, 0x3E, 0x2A, 0xD3, 0x05,  // PUSH AF; reset B's flag, keep it running
        0x3A, 0x00, 0xF8, 0x3C, 0x32, 0x00, 0xF8, 0xD3, 0x0C,  // count in RAM, reply it
        0xF1, 0xFB, 0xED, 0x4D,                                // POP AF; EI; RETI
    });
    boot();
    int64_t elapsed = 0;
    for (int frame = 0; frame < 60; frame++) {
        advance(202752 / 3);
        elapsed += 202752 / 3;
    }
    int expected = (int)(elapsed / 73728);
    int count = sound_read_reply();
    EXPECT_GE(count, expected - 1);
    EXPECT_LE(count, expected + 1);
}

TEST(SoundBus, CatchUpStopsWithinOneInstructionOfTheTarget) {
    clear_roms();
    put(system_rom, 0, {
        0x31, 0x00, 0x00, 0xD3, 0x08,        // LD SP,0; OUT (08h),A
        0xDD, 0x21, 0x34, 0x12,              // LD IX,1234h
        0xDD, 0x34, 0x05,                    // INC (IX+5): 23 T-states
        0xE3,                                // EX (SP),HL: 19
        0x00,                                // NOP
        0x18, 0xF6,                          // JR back to the INC
    });
    nmi_echo(system_rom);
    boot(0x10000, 7);
    uint32_t seed = 1;
    for (int i = 0; i < 3000; i++) {
        seed = seed * 1103515245 + 12345;
        cycles += (seed >> 16) % 400;
        if (i % 97 == 0) sound_write_command((uint8_t)i);
        sound_catch_up();
        int64_t d = view().z80_time - cycles / 3;
        ASSERT_GE(d, 0) << i;
        ASSERT_LT(d, 23 + 11) << i;  // an instruction, plus an NMI taken after it
    }
}

TEST(SoundBus, RomSwitchRebasesTheZ80Time) {
    clear_roms();
    put(system_rom, 0, {0x18, 0xFE});
    put(cart_rom, 0, {0x3E, 0xC4, 0xD3, 0x0C, 0x18, 0xFE});  // LD A,C4h; OUT (0Ch),A
    boot(0x10000, 0);
    sound_write_command(0x12);
    cycles = 3000000;
    sound_select_bios(0);
    SoundBusView v = view();
    EXPECT_EQ(v.z80_time, 1000000);
    EXPECT_EQ(v.rom_system, 0);
    EXPECT_EQ(v.command, 0x12);  // the latches survive
    uint64_t read_pos, fill;
    int64_t generated;
    sound_ring_view(&read_pos, &fill, &generated);
    EXPECT_EQ(generated, 13888);
    advance(100);
    EXPECT_EQ(sound_read_reply(), 0xC4);
    sound_select_bios(0);  // no change: nothing happens
    EXPECT_GT(view().z80_time, 1000000);
}

TEST(SoundBus, FmNoteWrittenByTheZ80SoundsAtItsPitch) {
    // Channel 1 as one sine: algorithm 7, operator 4 alone at full level,
    // fnum 1038 in block 4 (440 Hz), keyed on with all four operators.
    std::vector<std::pair<uint8_t, uint8_t>> writes = {{0x22, 0x00}};
    for (uint8_t op : {0x00, 0x04, 0x08, 0x0C}) {
        uint8_t r = (uint8_t)(0x01 + op);
        writes.insert(writes.end(), {{(uint8_t)(0x30 + r), 0x01}, {(uint8_t)(0x40 + r), op == 0x0C ? 0x00 : 0x7F},
                                     {(uint8_t)(0x50 + r), 0x1F}, {(uint8_t)(0x60 + r), 0x00},
                                     {(uint8_t)(0x70 + r), 0x00}, {(uint8_t)(0x80 + r), 0x0F},
                                     {(uint8_t)(0x90 + r), 0x00}});
    }
    writes.insert(writes.end(), {{0xB1, 0x07}, {0xB5, 0xC0}, {0xA5, 0x24}, {0xA1, 0x0E}, {0x28, 0xF1}});
    clear_roms();
    register_program(system_rom, writes);
    boot();
    static AudioFrame audio[4096];
    std::vector<int32_t> left, right;
    for (int frame = 0; frame < 30; frame++) {
        cycles += 202752;
        uint64_t n = sound_fetch_samples(audio, 4096);
        for (uint64_t i = 0; i < n; i++) {
            left.push_back(audio[i].left);
            right.push_back(audio[i].right);
        }
    }
    std::vector<int32_t> tail(left.begin() + 1000, left.end());
    int crossings = 0;
    for (size_t i = 1; i < tail.size(); i++) crossings += tail[i - 1] < 0 && tail[i] >= 0;
    double hz = crossings * (4000000.0 / 72) / tail.size();
    EXPECT_NEAR(hz, 440.0, 2.0);
    int32_t loudest = 0;
    for (int32_t x : tail) loudest = std::max(loudest, std::abs(x));
    EXPECT_EQ(loudest, 8191 * 98 / 100);
    EXPECT_EQ(left, right);
}

TEST(SoundBus, RomSwitchLeavesNoGapInTheAudio) {
    clear_roms();
    put(system_rom, 0, {0x18, 0xFE});
    put(cart_rom, 0, {0x18, 0xFE});
    boot();
    static AudioFrame audio[4096];
    uint64_t total = 0;
    for (int frame = 0; frame < 20; frame++) {
        cycles += 202752;
        if (frame == 10) {
            cycles -= 100000;  // the switch comes in the middle of a video frame
            sound_select_bios(0);
            cycles += 100000;
        }
        total += sound_fetch_samples(audio, 4096);
    }
    EXPECT_EQ(total, (uint64_t)(20 * 202752 / 3 / 72));
}

// Resets of every kind, at random points of the frames: the watchdog's in
// the middle of a frame (the Z80 not caught up), one right after the frame's
// fetch (the Z80 a part of an instruction ahead, its frames rendered), and
// ROM switches both ways (caught up first). The frames fetched over the run
// are exactly the Z80 cycles / 72: no gap, no frame's time twice.
TEST(SoundBus, ResetsKeepTheAudioFrameCountExact) {
    clear_roms();
    for (std::vector<uint8_t>* rom : {&system_rom, &cart_rom})
        put(*rom, 0, {
            0x31, 0x00, 0x00,                    // LD SP,0
            0xDD, 0x21, 0x34, 0x12,              // LD IX,1234h
            0xDD, 0x34, 0x05,                    // INC (IX+5): 23 T-states
            0xE3,                                // EX (SP),HL: 19
            0x18, 0xFA,                          // JR back to the INC
        });
    boot(0x10000, 0);
    static AudioFrame audio[4096];
    uint64_t total = 0;
    int resets = 0;
    uint32_t seed = 7;
    for (int frame = 0; frame < 400; frame++) {
        seed = seed * 1103515245 + 12345;
        int64_t part = (seed >> 8) % 202752;
        int kind = (seed >> 4) % 5;
        cycles += part;
        if (kind == 1) {
            sound_select_bios(1);
            sound_reset();
            resets++;
        }
        if (kind == 2) sound_select_bios(view().rom_system ? 0 : 1);
        cycles += 202752 - part;
        total += sound_fetch_samples(audio, 4096);
        if (kind == 3) {
            sound_reset();
            resets++;
        }
    }
    EXPECT_GT(resets, 100);
    EXPECT_EQ(total, (uint64_t)(view().z80_time / 72));
    EXPECT_EQ(total, (uint64_t)(400 * 202752 / 3 / 72));
}

TEST(SoundBus, AdpcmASamplePlayedByTheZ80RaisesItsFlagOnTime) {
    clear_roms();
    std::fill(v_rom.begin(), v_rom.end(), 0);
    for (int i = 0; i < 256; i++) v_rom[0x1000 + i] = (uint8_t)(i & 1 ? 0x77 : 0x88);
    uint32_t a = 0;
    for (auto [reg, value] : {std::pair<uint8_t, uint8_t>{0x01, 0x3F}, {0x08, 0xDF}, {0x10, 0x10}, {0x18, 0x00},
                              {0x20, 0x10}, {0x28, 0x00}, {0x00, 0x01}}) {
        put(system_rom, a, {0x3E, reg, 0xD3, 0x06, 0x3E, value, 0xD3, 0x07});  // second port pair
        a += 8;
    }
    // Key on at T = 7 x 36 - 11; then poll port 6 until bit 0, reply 99h.
    put(system_rom, a, {0xDB, 0x06, 0xE6, 0x01, 0x28, 0xFA, 0x3E, 0x99, 0xD3, 0x0C, 0x18, 0xFE});
    boot();
    int64_t key_on = base_time() + 7 * 36 - 11;
    int64_t flag_frame = -1;
    std::vector<AudioFrame> audio(4096);
    int32_t loudest = 0;
    for (int64_t t = 0; t < 3000 * 72; t += 72) {
        advance(72);
        if (flag_frame < 0 && sound_read_reply() == 0x99) flag_frame = (view().z80_time - key_on) / 72;
        uint64_t n = sound_fetch_samples(audio.data(), audio.size());
        for (uint64_t i = 0; i < n; i++) loudest = std::max(loudest, std::abs((int32_t)audio[i].left));
    }
    // 512 nibbles, one every three frames, and the end on the next tick.
    EXPECT_GE(flag_frame, 1536);
    EXPECT_LE(flag_frame, 1542);
    EXPECT_GT(loudest, 100);
}

}  // namespace
