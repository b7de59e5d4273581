// The video chip's registers: VRAM access and address folding, the line
// counter, the display-position timer with its three arming causes, VBlank
// and auto-animation, the interrupt acknowledge and the palette RAM.
#include <gtest/gtest.h>

#include "core/memory_map.h"
#include "video_fixture.h"

namespace {

// One register write followed by one read, each at an offset from the chip's base address.
struct RegisterCase {
    const char* name;
    uint32_t write_offset;
    uint16_t data;
    uint32_t read_offset;
    uint16_t expected;
};

TEST_F(VideoChip, RegisterEffectsByOffset) {
    // The modulo is 1 after a reset, so 0x0001 at +4 means that the write in that row did not
    // touch it.
    static const RegisterCase kCases[] = {
        {"address then data reads at +0", 0x0, 0x0123, 0x0, 0x0000},
        {"modulo reads back at +4", 0x4, 0xBEEF, 0x4, 0xBEEF},
        {"modulo mirrors at +C", 0x4, 0x0042, 0xC, 0x0042},
        {"offset E is ignored", 0xE, 0x5555, 0x4, 0x0001},
        {"mode write leaves the modulo", 0x6, 0xFFFF, 0x4, 0x0001},
        {"reload halves leave the modulo", 0x8, 0x1234, 0x4, 0x0001},
    };
    for (const RegisterCase& c : kCases) {
        // Without a fresh reset per row, a modulo left by an earlier row would spoil the rows that
        // expect the default.
        reset_video_chip();
        lspc_write(kLspc + c.write_offset, c.data);
        EXPECT_EQ(c.expected, lspc_read(kLspc + c.read_offset)) << c.name;
    }
}

// Reading leaves the address alone; a data write stores first and then adds the modulo. The final
// write therefore still lands on the word just read.
TEST_F(VideoChip, DataReadsAtEveryMirrorAndDoesNotAdvance) {
    vram[0x0200] = 0xCAFE;
    lspc_write(kLspc + 0, 0x0200);
    for (uint32_t offset : {0x0u, 0x2u, 0x8u, 0xAu}) EXPECT_EQ(0xCAFE, lspc_read(kLspc + offset)) << offset;
    lspc_write(kLspc + 2, 0x1111);  // still at 0x0200
    EXPECT_EQ(0x1111, vram[0x0200]);
}

struct FoldCase {
    const char* name;
    uint16_t address;
    uint16_t modulo;
    uint32_t first_word;   // where the first data write lands
    uint32_t second_word;  // where the next one lands
};

TEST_F(VideoChip, AddressFoldingAndModuloWrap) {
    // Bit 15 of the address picks the area and survives stepping. Below it the address wraps
    // within 15 bits, and in the upper area 11 bits count: 0x9234 becomes 0x8000 | 0x234, or
    // 0x8234. A modulo of 0xFFFF steps back by one, so 0x8000 goes to 0x87FF and not to 0x7FFF.
    static const FoldCase kCases[] = {
        {"plain step", 0x1234, 1, 0x1234, 0x1235},
        {"low half wraps to 0", 0x7FFF, 1, 0x7FFF, 0x0000},
        {"upper area keeps bit 15", 0x87FF, 1, 0x87FF, 0x8000},
        {"upper area folds", 0x9234, 1, 0x8234, 0x8235},
        {"top of the space", 0xFFFF, 1, 0x87FF, 0x8000},
        {"modulo 0x20", 0x7000, 0x20, 0x7000, 0x7020},
        {"negative modulo", 0x0000, 0xFFFF, 0x0000, 0x7FFF},
        {"negative modulo upper", 0x8000, 0xFFFF, 0x8000, 0x87FF},
    };
    for (const FoldCase& c : kCases) {
        reset_video_chip();
        lspc_write(kLspc + 4, c.modulo);
        lspc_write(kLspc + 0, c.address);
        // Two different values, so a step that failed to happen would show as the second
        // overwriting the first.
        lspc_write(kLspc + 2, 0xAAAA);
        lspc_write(kLspc + 2, 0x5555);
        EXPECT_EQ(0xAAAA, vram[c.first_word]) << c.name;
        EXPECT_EQ(0x5555, vram[c.second_word]) << c.name;
    }
}

// A byte written to either half of a register arrives as a word with that byte in both halves, so
// 0x12 sets the modulo to 0x1212. The first data write then steps the address from 0x7070 to
// 0x8282, which wraps to 0x0282.
TEST_F(VideoChip, ByteAccessesReachTheChipAsDoubledWords) {
    bus_write8(kLspc + 5, 0x12);  // modulo
    EXPECT_EQ(0x1212, lspc_read(kLspc + 4));
    bus_write8(kLspc + 0, 0x70);  // address 0x7070
    bus_write8(kLspc + 3, 0xAB);  // data
    EXPECT_EQ(0xABAB, vram[0x7070]);
    bus_write8(kLspc + 2, 0xCD);  // the data register at its even address
    EXPECT_EQ(0xCDCD, vram[(0x7070 + 0x1212) & 0x7FFF]);
    EXPECT_EQ(0x12, bus_read8(kLspc + 4));
    // 0x1212 has equal halves and cannot tell them apart; 0x1234 shows that the even address reads
    // the high byte and the odd one the low byte.
    lspc_write(kLspc + 4, 0x1234);
    EXPECT_EQ(0x12, bus_read8(kLspc + 4));
    EXPECT_EQ(0x34, bus_read8(kLspc + 5));
    EXPECT_EQ(0x1234, bus_read16(kLspc + 4));
}

// A write below 0x8000 must leave the flag alone, and one at 0x8200 must raise it. A reset raises
// it too, since it clears VRAM without going through a write to that area.
TEST_F(VideoChip, WritesToControlWordsMarkThemChanged) {
    sprite_controls_changed = false;
    write_vram(0x7FFF, 1);
    EXPECT_FALSE(sprite_controls_changed);
    write_vram(0x8200, 1);
    EXPECT_TRUE(sprite_controls_changed);
    sprite_controls_changed = false;
    video_reset();
    EXPECT_TRUE(sprite_controls_changed);
}

TEST_F(VideoChip, LineCounter) {
    static const struct {
        int line;
        uint16_t counter;  // bits 15-7
    } kCases[] = {{0, 0x100}, {15, 0x10F}, {16, 0x110}, {255, 0x1FF}, {256, 0xF8}, {263, 0xFF}};
    for (int steps = 0; steps < 13; steps++) lspc_vblank();  // anim_counter 13: low bits 5
    pending_irq = 0;
    frame_start = 7 * 202752;
    for (const auto& c : kCases) {
        // The first and last cycle of a line must give the same count.
        for (int64_t within : {0, 767}) {
            cycles = frame_start + 768 * c.line + within;
            EXPECT_EQ((uint16_t)(c.counter << 7 | 5), lspc_read(kLspc + 6)) << "line " << c.line << " +" << within;
            EXPECT_EQ(lspc_read(kLspc + 6), lspc_read(kLspc + 0xE)) << "mirror, line " << c.line;
        }
    }
    cycles = frame_start + 16 * 768;
    EXPECT_EQ(0x8800 | 5, lspc_read(kLspc + 6));
}

// Mode, reload, then one arming cause; the deadline and the timeslice after.
struct ArmCase {
    const char* name;
    uint16_t mode;
    uint32_t reload;
    int cause;  // 0 reload low write, 1 vblank, 2 reload high write only
    // INT64_MAX means no deadline is set, and for the timeslice that nothing has shortened it.
    int64_t deadline;
    int64_t timeslice;
};

TEST_F(VideoChip, TimerArmingByModeAndCause) {
    const int64_t now = 10000;
    // The period is 2 * (reload + 1) cycles: 999 gives 2000 and 0x10000 gives 0x20002. 0xFFFFFFFF
    // is not a period but means never. Mode 0xD0 leaves out 0x20 and 0xB0 leaves out 0x40, so
    // those rows show that the other control bits do not arm the timer.
    static const ArmCase kCases[] = {
        {"reload write arms with 0x20", 0x20, 0, 0, now + 2, now + 2},
        {"period is twice reload plus two", 0x20, 999, 0, now + 2000, now + 2000},
        {"32-bit reload", 0x20, 0x00010000, 0, now + 0x20002, now + 0x20002},
        {"no 0x20: no arm on the write", 0xD0, 5, 0, INT64_MAX, INT64_MAX},
        {"never reload disarms", 0x20, 0xFFFFFFFF, 0, INT64_MAX, INT64_MAX},
        {"high half alone never arms", 0x20, 0x00050000, 2, INT64_MAX, INT64_MAX},
        {"vblank arms with 0x40", 0x40, 99, 1, now + 200, now + 200},
        {"vblank without 0x40", 0xB0, 99, 1, INT64_MAX, INT64_MAX},
        {"vblank with never reload", 0x40, 0xFFFFFFFF, 1, INT64_MAX, INT64_MAX},
    };
    for (const ArmCase& c : kCases) {
        reset_video_chip();
        cycles = now;
        lspc_write(kLspc + 6, c.mode);
        // The high half goes first because the write of the low half is what arms the timer, using
        // both halves as they stand then.
        lspc_write(kLspc + 8, (uint16_t)(c.reload >> 16));
        if (c.cause == 0) lspc_write(kLspc + 0xA, (uint16_t)c.reload);
        // The mode is dropped to 0 for the low write, because a row such as 0xB0 includes 0x20 and
        // would arm there instead of at VBlank.
        if (c.cause == 1) {
            lspc_write(kLspc + 6, 0);  // the low half goes in without arming
            lspc_write(kLspc + 0xA, (uint16_t)c.reload);
            lspc_write(kLspc + 6, c.mode);
            lspc_vblank();
        }
        EXPECT_EQ(c.deadline, lspc_next_timer_event()) << c.name;
        EXPECT_EQ(c.timeslice, timeslice_end) << c.name;
    }
}

// The timeslice ends at the earliest event. Moving it out to 2002 would run past whatever is due
// at 500.
TEST_F(VideoChip, ArmingOnlyShortensTheTimeslice) {
    timeslice_end = 500;
    lspc_write(kLspc + 6, 0x20);
    lspc_write(kLspc + 0xA, 1000);  // deadline 2002, later than the slice
    EXPECT_EQ(2002, lspc_next_timer_event());
    EXPECT_EQ(500, timeslice_end);
}

// Storing the never value does not stop a timer that is already running. It takes effect at the
// next arming cause, here the VBlank with 0x40 set.
TEST_F(VideoChip, NeverReloadDisarmsARunningTimer) {
    lspc_write(kLspc + 6, 0x60);
    lspc_write(kLspc + 0xA, 10);
    ASSERT_EQ(22, lspc_next_timer_event());
    lspc_write(kLspc + 6, 0x00);
    lspc_write(kLspc + 8, 0xFFFF);
    lspc_write(kLspc + 0xA, 0xFFFF);  // no 0x20: the timer still runs
    EXPECT_EQ(22, lspc_next_timer_event());
    lspc_write(kLspc + 6, 0x40);
    lspc_vblank();
    EXPECT_EQ(INT64_MAX, lspc_next_timer_event());
}

TEST_F(VideoChip, RepeatsCountFromTheOldDeadline) {
    cycles = 1000;
    lspc_write(kLspc + 6, 0xB0);
    lspc_write(kLspc + 0xA, 49);  // period 100
    ASSERT_EQ(1100, lspc_next_timer_event());
    cycles = 1200;  // handled 100 cycles late
    // Opened wide again so that the shortening done by the expiry can be seen.
    timeslice_end = INT64_MAX;
    lspc_timer_expired();
    EXPECT_EQ(2, pending_irq);
    // Counted from the old deadline, 1100 + 100, and not from the late cycle 1200. Lateness thus
    // does not add up, and a deadline equal to the current cycle is valid: the next expiry follows
    // at once and gives 1300.
    EXPECT_EQ(1200, lspc_next_timer_event());
    EXPECT_EQ(1200, timeslice_end);
    lspc_timer_expired();
    EXPECT_EQ(1300, lspc_next_timer_event());
}

// The smallest reload still gives a period of 2 * (0 + 1) cycles, so every expiry moves the
// deadline forward and never leaves it on the same cycle.
TEST_F(VideoChip, ReloadZeroExpiresEveryTwoCycles) {
    cycles = 40;
    lspc_write(kLspc + 6, 0xB0);
    lspc_write(kLspc + 0xA, 0);
    for (int64_t expected = 42; expected <= 50; expected += 2) {
        ASSERT_EQ(expected, lspc_next_timer_event());
        cycles = expected;
        lspc_timer_expired();
    }
}

// 0x10 raises the interrupt and 0x80 repeats, and both are looked at when the timer expires, not
// when it was armed. The period is 2 * 51 = 102, so a repeat is next due at 204.
TEST_F(VideoChip, ExpiryFollowsTheModeAtThatMoment) {
    static const struct {
        const char* name;
        uint16_t mode_at_expiry;
        uint8_t irq;
        int64_t next;
    } kCases[] = {
        {"mode 0: no interrupt, no repeat", 0x00, 0, INT64_MAX},
        {"interrupt only", 0x10, 2, INT64_MAX},
        {"repeat only", 0x80, 0, 204},
        {"interrupt and repeat", 0x90, 2, 204},
    };
    for (const auto& c : kCases) {
        reset_video_chip();
        lspc_write(kLspc + 6, 0xB0);
        lspc_write(kLspc + 0xA, 50);  // period 102
        ASSERT_EQ(102, lspc_next_timer_event());
        lspc_write(kLspc + 6, c.mode_at_expiry);
        cycles = 102;
        lspc_timer_expired();
        EXPECT_EQ(c.irq, pending_irq) << c.name;
        EXPECT_EQ(c.next, lspc_next_timer_event()) << c.name;
    }
}

// The timer starts with period 4, then the reload becomes never while the mode is 0, so the low
// write does not rearm or disarm it. The pending expiry still raises its interrupt, but there is
// no period left to repeat with.
TEST_F(VideoChip, RepeatWithNeverReloadStops) {
    lspc_write(kLspc + 6, 0xB0);
    lspc_write(kLspc + 0xA, 1);
    lspc_write(kLspc + 8, 0xFFFF);
    lspc_write(kLspc + 6, 0x00);
    lspc_write(kLspc + 0xA, 0xFFFF);
    lspc_write(kLspc + 6, 0x90);
    cycles = 4;
    lspc_timer_expired();
    EXPECT_EQ(2, pending_irq);
    EXPECT_EQ(INT64_MAX, lspc_next_timer_event());
}

TEST_F(VideoChip, VblankRaisesLevelOneAndStepsAnimation) {
    // The speed is in the high byte of the mode, and speed n steps once every n + 1 frames. The
    // first VBlank after a reset steps at once, so speed 7 steps on frames 1, 9 and 17. Bit 3
    // stops the stepping but not the interrupt, which every row expects.
    static const struct {
        const char* name;
        uint16_t mode;
        int frames;
        int counter;
    } kCases[] = {
        {"speed 0 steps every frame", 0x0000, 5, 5},
        {"speed 7, 8 frames", 0x0700, 8, 1},
        {"speed 7, 9 frames", 0x0700, 9, 2},
        {"speed 7, 17 frames", 0x0700, 17, 3},
        {"disabled never steps", 0x0008, 9, 0},
        {"counter wraps at 256", 0x0000, 263, 7},
    };
    for (const auto& c : kCases) {
        reset_video_chip();
        lspc_write(kLspc + 6, c.mode);
        for (int i = 0; i < c.frames; i++) lspc_vblank();
        EXPECT_EQ(1, pending_irq) << c.name;
        EXPECT_EQ(c.counter, anim_counter) << c.name;
    }
}

// Turning the animation off keeps the countdown where it was. The two counts left are used up
// after it is turned on again, so the step to 2 comes on the third frame from there.
TEST_F(VideoChip, DisabledAnimationFreezesTheCountdown) {
    lspc_write(kLspc + 6, 0x0300);
    lspc_vblank();  // counter 1, countdown 3
    lspc_vblank();  // countdown 2
    lspc_write(kLspc + 6, 0x0308);
    for (int i = 0; i < 10; i++) lspc_vblank();
    lspc_write(kLspc + 6, 0x0300);
    lspc_vblank();  // 1
    lspc_vblank();  // 0
    EXPECT_EQ(1, anim_counter);
    lspc_vblank();
    EXPECT_EQ(2, anim_counter);
}

TEST_F(VideoChip, Acknowledge) {
    // The acknowledge bits run opposite to the pending bits: data bit 0 clears pending bit 2, bit
    // 1 clears bit 1, and bit 2 clears bit 0. A VBlank, pending as 1, is therefore acknowledged
    // with 4, and the timer, pending as 2, with 2. Bits above the low three do nothing.
    static const struct {
        uint16_t data;
        uint8_t left;
    } kCases[] = {{0x07, 0}, {0x01, 3}, {0x02, 5}, {0x04, 6}, {0x00, 7}, {0xFFF8, 7}, {0x0006, 4}};
    for (const auto& c : kCases) {
        pending_irq = 7;
        lspc_write(kLspc + 0xC, c.data);
        EXPECT_EQ(c.left, pending_irq) << "data " << c.data;
    }
}

// Each channel has four high bits in its nibble and its lowest bit in bits 14 to 12 for red, green
// and blue. Bit 15 darkens: its inverse is a sixth, lowest bit shared by the three channels. The
// six bits scale as v * 255 / 63, rounded down. In 0x0F00 red is 30 * 2 + 1 = 61, giving 246 or
// 0xF6, and the others are 1, giving 4.
TEST(Palette, ColorConversion) {
    static const struct {
        uint16_t word;
        uint32_t bgra;
    } kCases[] = {
        {0x0000, 0xFF040404}, {0x7FFF, 0xFFFFFFFF}, {0x8000, 0xFF000000}, {0xFFFF, 0xFFFAFAFA},
        {0x4F00, 0xFFFF0404}, {0x0F00, 0xFFF60404}, {0x1000, 0xFF04040C}, {0x2000, 0xFF040C04},
        {0x00F0, 0xFF04F604}, {0x800F, 0xFF0000F2}, {0x0123, 0xFF142434},
    };
    for (const auto& c : kCases) EXPECT_EQ(c.bgra, palette_color_to_bgra(c.word)) << std::hex << c.word;
}

// A bank has 4096 words, so 0x401FFE is entry 4095 and addresses repeat every 0x2000 bytes. A
// write also updates the converted color, in the selected bank alone.
TEST_F(VideoChip, PaletteBanksAndMirrors) {
    set_palette_bank(1);
    palette_write(0x401FFE, 0x7FFF);
    EXPECT_EQ(0xFFFFFFFFu, palette_bgra[1][4095]);
    EXPECT_EQ(0x7FFF, palette_read(0x403FFE));  // every 8 KB
    EXPECT_EQ(0x7FFF, palette_read(0x7FFFFE));
    set_palette_bank(0);
    EXPECT_NE(0x7FFF, palette_read(0x401FFE));
    palette_write(0x600002, 0x8000);  // mirror of entry 1
    EXPECT_EQ(0x8000, palette_read(0x400002));
    EXPECT_EQ(0xFF000000u, palette_bgra[0][1]);
    set_palette_bank(3);  // only bit 0 counts
    EXPECT_EQ(1, palette_bank);
    EXPECT_EQ(0x7FFF, palette_read(0x401FFE));
}

// Unlike the chip registers, palette RAM keeps the other half of the word on a byte write. The
// converted color has to follow the merged word, 0xABCD, and not the single byte.
TEST_F(VideoChip, PaletteByteWritesMergeIntoTheWord) {
    palette_write(0x400010, 0x1234);
    bus_write8(0x400010, 0xAB);
    EXPECT_EQ(0xAB34, palette_read(0x400010));
    bus_write8(0x400011, 0xCD);
    EXPECT_EQ(0xABCD, palette_read(0x400010));
    EXPECT_EQ(palette_color_to_bgra(0xABCD), palette_bgra[0][8]);
    EXPECT_EQ(0xCD, bus_read8(0x400011));
}

TEST_F(VideoChip, ResetClearsRegistersButNotPalettes) {
    palette_write(0x400000, 0x0F0F);
    set_palette_bank(1);
    set_fix_source(0);
    write_vram(0x1000, 0x7777);
    lspc_write(kLspc + 4, 5);
    lspc_write(kLspc + 6, 0x20);
    lspc_write(kLspc + 0xA, 3);
    // Makes sure a timer is really running, so that finding none after the reset means something.
    ASSERT_NE(INT64_MAX, lspc_next_timer_event());
    video_reset();
    EXPECT_EQ(0, vram[0x1000]);
    // The modulo goes back to 1, not to 0, so data writes step through VRAM by default.
    EXPECT_EQ(1, lspc_read(kLspc + 4));
    EXPECT_EQ(INT64_MAX, lspc_next_timer_event());
    // Palette contents, the selected bank and the fix source lie outside what this reset clears.
    EXPECT_EQ(1, palette_bank);
    EXPECT_EQ(0, fix_source);
    set_palette_bank(0);
    EXPECT_EQ(0x0F0F, palette_read(0x400000));
    lspc_write(kLspc + 0xA, 3);  // the mode was cleared too
    EXPECT_EQ(INT64_MAX, lspc_next_timer_event());
}

}  // namespace
