// The I/O ports by (address, inputs) -> byte, the writes and system latches
// against fake callees, and the real-time clock's command sequences, pulse
// and data output against a fixed local time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cpu_state.h"
#include "core/memory_map.h"
#include "core/runtime_main.h"
#include "core/scheduler.h"
#include "video/io_ports.h"
#include "video/rtc.h"

namespace {

// Every call a port makes, as text.
std::vector<std::string> calls;
// The sound callee hands this byte back, so it turns up as the high byte of a word read at
// 0x320000.
uint8_t reply = 0x5A;

// Values are written in decimal, so the command byte 0x12 is expected as "sound_write_command 18".
void note(const char* name, int value) { calls.push_back(std::string(name) + " " + std::to_string(value)); }

// The initializers are positional and must keep the order of the fields in IoCallees. Two entries
// with the same signature could be swapped and still compile; the swap would only show as a wrong
// name in calls.
const IoCallees kFakes = {
    [] { calls.push_back("kick_watchdog"); },
    [](int v) { note("select_vector_source", v); },
    [](int v) { note("set_fix_source", v); },
    [](int v) { note("set_backup_ram_lock", v); },
    [](int v) { note("set_palette_bank", v); },
    [](uint8_t v) { note("sound_write_command", v); },
    [] {
        calls.push_back("sound_read_reply");
        return reply;
    },
    [](int v) { note("sound_select_bios", v); },
};

// Friday 2026-10-09 23:45:17.
bool fixed_time(struct tm* out) {
    // The fields not set below stay 0. tm_mon counts from 0, so 9 is October, and tm_year counts
    // from 1900, so 126 is 2026.
    memset(out, 0, sizeof *out);
    out->tm_sec = 17;
    out->tm_min = 45;
    out->tm_hour = 23;
    out->tm_mday = 9;
    out->tm_wday = 5;
    out->tm_mon = 9;
    out->tm_year = 126;
    return true;
}
// Read from the top: year 26, month A, weekday 5, day 09, hour 23, minute 45, second 17. The month
// is one hexadecimal digit, so October is A and the whole time fits in 48 bits.
constexpr uint64_t kFixedBcd = 0x26A509234517ull;

// Callees, time source, inputs and cycles are global state, so each test starts from the same
// values here and TearDown puts the defaults back for tests outside the fixture.
class IoPorts : public ::testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        io_set_callees(&kFakes);
        // The time source goes in before the reset: the shift tests expect kFixedBcd after command
        // 1 alone, without a command 3 to reload it.
        rtc_set_local_time(fixed_time);
        io_reset(1);
        cycles = 0;
    }
    void TearDown() override {
        // Null selects the built-in behaviour again: port writes reach the runtime and the clock
        // reads the actual local time.
        io_set_callees(nullptr);
        rtc_set_local_time(nullptr);
    }
};

// Builds a state from (byte index, value) pairs by writing into the raw bytes of InputState. Bytes
// not named stay 0, which means not pressed. The index is not checked against the size of the
// structure.
InputState inputs(std::initializer_list<std::pair<int, uint8_t>> bytes) {
    InputState state;
    memset(&state, 0, sizeof state);
    uint8_t* raw = reinterpret_cast<uint8_t*>(&state);
    for (const auto& b : bytes) raw[b.first] = b.second;
    return state;
}

// Byte offsets into InputState, for use with inputs(). The order has to follow the layout of that
// structure, or a case presses a different button than its name says.
enum { P1, P2, START1, START2, SELECT1, SELECT2, COIN1, COIN2, SERVICE, TEST };

struct ReadCase {
    const char* name;
    uint32_t address;
    InputState input;
    uint8_t expected;
};

TEST_F(IoPorts, ReadsByAddressAndInputs) {
    // Inputs are active low: pressed bits 0x81 read as 0x7E. In status A the coins and service
    // pull down bits 0 to 2, turning 0x3F into 0x38, while bits 7 and 6 come from the clock and
    // are 0 at cycle 0. Start and select share the low four bits of status B.
    const ReadCase kCases[] = {
        {"P1 idle", 0x300000, inputs({}), 0xFF},
        {"P1 up and D", 0x300000, inputs({{P1, 0x81}}), 0x7E},
        {"P1 mirror", 0x31FFFE, inputs({{P1, 0x10}}), 0xEF},
        {"DIP switches off", 0x300001, inputs({{TEST, 1}}), 0xFF},
        {"test idle", 0x300081, inputs({}), 0xBF},
        {"test held", 0x300081, inputs({{TEST, 1}}), 0x3F},
        {"test mirror", 0x310F81, inputs({{TEST, 1}}), 0x3F},
        {"P2 left", 0x340000, inputs({{P2, 0x04}}), 0xFB},
        {"P2 odd", 0x340001, inputs({{P2, 0xFF}}), 0xFF},
        {"status A idle", 0x320001, inputs({}), 0x3F},
        {"status A coins and service", 0x320001, inputs({{COIN1, 1}, {COIN2, 1}, {SERVICE, 1}}), 0x38},
        {"status A coin 2", 0x33FFFF, inputs({{COIN2, 1}}), 0x3D},
        {"status B idle", 0x380000, inputs({}), 0xFF},
        {"status B start 2, select 1", 0x380000, inputs({{START2, 1}, {SELECT1, 1}}), 0xF9},
        {"status B all", 0x39FFFE, inputs({{START1, 1}, {START2, 1}, {SELECT1, 1}, {SELECT2, 1}}), 0xF0},
        {"status B odd", 0x380001, inputs({{START1, 1}}), 0xFF},
        {"latch area", 0x3A0001, inputs({}), 0xFF},
        {"unmapped 0x360000", 0x360000, inputs({{P1, 0xFF}}), 0xFF},
        {"unmapped 0x3E0001", 0x3E0001, inputs({}), 0xFF},
    };
    for (const ReadCase& c : kCases) {
        io_set_inputs(&c.input);
        EXPECT_EQ(c.expected, io_read_byte(c.address)) << c.name;
    }
    // None of these reads may reach a callee. The even status A address is left out because it
    // fetches the sound reply; the word read test covers it.
    EXPECT_TRUE(calls.empty());
}

TEST_F(IoPorts, StatusBWithoutMvsFlag) {
    // The argument of the reset shows up as bit 7 of status B: 0xFF after io_reset(1), 0x7F after
    // io_reset(0).
    io_reset(0);
    EXPECT_EQ(0x7F, io_read_byte(0x380000));
}

TEST_F(IoPorts, WordReadsThroughTheBus) {
    InputState state = inputs({{P1, 0x01}});
    io_set_inputs(&state);
    // The even address supplies the high byte: 0xFE is P1 with bit 0 pressed, and 0xFF is the DIP
    // switch byte at 0x300001.
    EXPECT_EQ(0xFEFF, bus_read16(0x300000));
    // High byte from the sound callee, low byte from status A. Exactly one call is expected, so a
    // word read must not fetch the reply twice.
    EXPECT_EQ(0x5A3F, bus_read16(0x320000));
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("sound_read_reply", calls[0]);
}

TEST_F(IoPorts, ResetClearsTheInputs) {
    InputState state = inputs({{P1, 0xFF}, {COIN1, 1}});
    io_set_inputs(&state);
    // No new inputs are given after this, so the idle values below can only come from the reset
    // itself.
    io_reset(1);
    EXPECT_EQ(0xFF, io_read_byte(0x300000));
    EXPECT_EQ(0x3F, io_read_byte(0x320001));
}

struct WriteCase {
    const char* name;
    uint32_t address;
    uint8_t value;
    // Several calls are joined by "|" in the order they were made, so the order is checked as
    // well.
    const char* call;  // null: no call
};

TEST_F(IoPorts, WritesAndSystemLatches) {
    // For the latches, address bits 1 to 3 pick the latch and bit 4 its state, clear meaning 1 and
    // set meaning 0. 0x3A000F is latch 7 with bit 4 clear, hence bank 1, and 0x3A001F gives bank
    // 0. Bit 5 and the higher bits within the area are ignored, which makes the mirrors, and the
    // data byte plays no part.
    static const WriteCase kCases[] = {
        {"watchdog kick", 0x300001, 0x00, "kick_watchdog"},
        {"watchdog kick, any value", 0x31FFFF, 0xA5, "kick_watchdog"},
        {"even P1 address", 0x300000, 0x00, nullptr},
        {"sound command", 0x320000, 0x12, "sound_write_command 18"},
        {"odd sound address", 0x320001, 0x34, nullptr},
        {"system vectors", 0x3A0003, 0, "select_vector_source 1"},
        {"game vectors", 0x3A0013, 0, "select_vector_source 0"},
        {"system fix and Z80 ROM", 0x3A000B, 0, "set_fix_source 1|sound_select_bios 1"},
        {"game fix and Z80 ROM", 0x3A001B, 0, "set_fix_source 0|sound_select_bios 0"},
        {"backup RAM locked", 0x3A000D, 0, "set_backup_ram_lock 1"},
        {"backup RAM writable", 0x3A001D, 0, "set_backup_ram_lock 0"},
        {"palette bank 1", 0x3A000F, 0, "set_palette_bank 1"},
        {"palette bank 0", 0x3A001F, 0, "set_palette_bank 0"},
        {"palette bank 1 mirror", 0x3A002F, 0, "set_palette_bank 1"},
        {"palette bank 0 mirror", 0x3A003F, 0, "set_palette_bank 0"},
        {"far mirror", 0x3BFF0F, 0, "set_palette_bank 1"},
        {"latch 0", 0x3A0001, 0, nullptr},
        {"latch 2", 0x3A0015, 0, nullptr},
        {"latch 3", 0x3A0007, 0, nullptr},
        {"latch 4", 0x3A0019, 0, nullptr},
        {"even latch address", 0x3A000E, 0, nullptr},
        {"P2 area", 0x340001, 0, nullptr},
        {"unmapped", 0x3E0001, 0, nullptr},
    };
    for (const WriteCase& c : kCases) {
        calls.clear();
        io_write_byte(c.address, c.value);
        std::string joined;
        for (const std::string& call : calls) joined += (joined.empty() ? "" : "|") + call;
        // A null call compares as the empty string, so such a row fails if the write reaches any
        // callee.
        EXPECT_EQ(c.call ? c.call : "", joined) << c.name;
    }
}

TEST_F(IoPorts, WordWriteSendsTheHighByteAsTheCommand) {
    // The high byte 0x12 lands on the even address and becomes the command, 18 in decimal. The low
    // byte 0x34 belongs to the odd address, which makes no call.
    bus_write16(0x320000, 0x1234);
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("sound_write_command 18", calls[0]);
}

// Runs without the fixture, on the real callees. Each latch is driven to 0 and then to 1, so the
// checks do not depend on the state it started in.
TEST(IoPortsRuntime, LatchesReachTheRuntime) {
    io_set_callees(nullptr);
    io_write_byte(0x3A0013, 0);
    EXPECT_EQ(0, vector_source);
    io_write_byte(0x3A0003, 0);
    EXPECT_EQ(1, vector_source);
    io_write_byte(0x3A001D, 0);
    EXPECT_EQ(0, backup_ram_locked);
    io_write_byte(0x3A000D, 0);
    EXPECT_EQ(1, backup_ram_locked);
    cycles = 5000;
    io_write_byte(0x300001, 0);
    // A kick sets the deadline relative to the current cycle, not to the previous deadline.
    EXPECT_EQ(5000 + 1622015, watchdog_deadline);
    // No fixture cleans up after this test, so the shared cycle counter is put back by hand.
    cycles = 0;
}

// Clock control writes: DATA bit 0, CLK bit 1, STB bit 2.
void clock_bit(int data) {
    // DATA is set up while CLK is low, the second write raises CLK and shifts the bit in, and the
    // third lowers CLK so the next call has a rising edge again. data must be 0 or 1, as higher
    // bits would drive CLK or STB.
    io_write_byte(0x380051, (uint8_t)data);
    io_write_byte(0x380051, (uint8_t)(data | 2));
    io_write_byte(0x380051, (uint8_t)data);
}

// Sends the four command bits lowest first; the rising STB then takes them, and STB drops again so
// the next command has an edge. Command 6 goes out as 0, 1, 1, 0. While command 1 is in force
// these clocks also shift the time register.
void clock_command(int command) {
    for (int i = 0; i < 4; i++) clock_bit((command >> i) & 1);
    io_write_byte(0x380051, 4);
    io_write_byte(0x380051, 0);
}

// Status A carries the clock's data output in bit 7 and its pulse in bit 6.
int data_out() { return io_read_byte(0x320001) >> 7; }
int pulse_out() { return (io_read_byte(0x320001) >> 6) & 1; }

TEST(Rtc, LocalTimeInBcd) {
    rtc_set_local_time(fixed_time);
    EXPECT_EQ(kFixedBcd, rtc_current_time_bcd());
    // A time source that reports failure yields 0 instead of a partly filled time.
    rtc_set_local_time([](struct tm*) { return false; });
    EXPECT_EQ(0u, rtc_current_time_bcd());
    rtc_set_local_time(nullptr);
    // The actual time cannot be known here, so only its shape is checked: 48 bits at most, with a
    // month digit from 1 to 12.
    uint64_t now = rtc_current_time_bcd();
    EXPECT_EQ(0u, now >> 48);
    EXPECT_LE((now >> 36) & 0xF, 12u);
    EXPECT_GE((now >> 36) & 0xF, 1u);
}

TEST_F(IoPorts, ShiftOutTheTimeLeastSignificantBitFirst) {
    clock_command(1);  // bits 1, 0, 0, 0
    uint64_t seen = 0;
    for (int i = 0; i < 48; i++) {
        // Bit 0 is already on the output once command 1 is taken, so each bit is read before the
        // clock that moves the next one down.
        seen |= (uint64_t)data_out() << i;
        clock_bit(0);
    }
    EXPECT_EQ(kFixedBcd, seen);
    EXPECT_EQ(0, data_out());  // zeros came in behind
}

TEST_F(IoPorts, ShiftedInBitsStayUntilCommandThree) {
    clock_command(1);
    // The first bit clocked in has moved down to bit 0 after 48 shifts, so the output shows the 1
    // sent at i == 0.
    for (int i = 0; i < 48; i++) clock_bit(i == 47 || i == 0);  // 48 bits in: bit 47 and bit 0 set
    EXPECT_EQ(1, data_out());
    clock_command(3);  // 1, 1, 0, 0: reload from the local time
    clock_command(1);
    // The seconds byte 0x17 has bits 0 and 1 set, so both reads after the reload expect 1.
    EXPECT_EQ((int)(kFixedBcd & 1), data_out());
    clock_bit(0);
    EXPECT_EQ((int)((kFixedBcd >> 1) & 1), data_out());
}

TEST_F(IoPorts, DataOutIsOneHertzUnlessShifting) {
    // One second is 12000000 cycles; the output is low for the first half and high for the second.
    static const struct {
        int64_t cycle;
        int bit;
    } kCases[] = {{0, 0}, {5999999, 0}, {6000000, 1}, {11999999, 1}, {12000000, 0}, {18000000, 1}};
    for (const auto& c : kCases) {
        cycles = c.cycle;
        EXPECT_EQ(c.bit, data_out()) << c.cycle;
    }
}

// The default pulse flips every 93750 cycles, which is 64 Hz. At cycle 6000000 it has flipped 64
// times and is low again, while the 1 Hz wave has just gone high: 0x80 | 0x3F is 0xBF.
TEST_F(IoPorts, StatusAFollowsThePulse) {
    static const struct {
        int64_t cycle;
        uint8_t status;
    } kCases[] = {{0, 0x3F}, {93749, 0x3F}, {93750, 0x7F}, {187499, 0x7F}, {187500, 0x3F}, {6000000, 0xBF}};
    for (const auto& c : kCases) {
        cycles = c.cycle;
        EXPECT_EQ(c.status, io_read_byte(0x320001)) << c.cycle;
    }
}

// Half periods are rounded down: 256 Hz for command 5 would need 23437.5 cycles and gets 23437.
// Commands 8 to 11 have periods of 1, 10, 30 and 60 seconds. The phase counts from cycle 0 and not
// from the moment of the command, so moving cycles back between rows is fine.
TEST_F(IoPorts, PulseRatesByCommand) {
    static const struct {
        int command;
        int64_t half;
    } kCases[] = {{4, 93750},      {5, 23437},      {6, 2929},        {7, 1464},
                  {8, 6000000},    {9, 60000000},   {10, 180000000}, {11, 360000000}};
    for (const auto& c : kCases) {
        clock_command(c.command);
        cycles = c.half - 1;
        EXPECT_EQ(0, pulse_out()) << c.command;
        cycles = c.half;
        EXPECT_EQ(1, pulse_out()) << c.command;
        cycles = 2 * c.half;
        EXPECT_EQ(0, pulse_out()) << c.command;
    }
    // Commands 0, 2 and 12-15 keep the rate.
    for (int command : {0, 2, 12, 15}) {
        clock_command(command);
        // Command 11 was the last to set a rate, and its wave first goes high at this cycle. At
        // the default rate it would read 0 here, since 360000000 / 93750 is 3840, an even number
        // of flips.
        cycles = 360000000;
        EXPECT_EQ(1, pulse_out()) << command;
    }
}

TEST_F(IoPorts, EdgesAreTakenOnlyOnce) {
    // CLK held at 1 over two writes shifts once: 1, 0, 0 by clean pulses,
    // then the last 0 with CLK held; a second shift would push the 1 out
    // and make the command 0.
    clock_bit(1);
    clock_bit(0);
    clock_bit(0);
    io_write_byte(0x380051, 0);
    io_write_byte(0x380051, 2);
    io_write_byte(0x380051, 2);
    io_write_byte(0x380051, 0);
    io_write_byte(0x380051, 4);
    io_write_byte(0x380051, 4);  // STB held: taken once
    io_write_byte(0x380051, 0);
    cycles = 0;  // the 1 Hz wave reads 0 here, the register's bit 0 is 1
    EXPECT_EQ((int)(kFixedBcd & 1), data_out());
    clock_bit(0);  // under command 1 this shifts the register
    EXPECT_EQ((int)((kFixedBcd >> 1) & 1), data_out());
    // STB held across a new command: the held level takes nothing.
    io_write_byte(0x380051, 4);
    for (int i = 0; i < 4; i++) {
        io_write_byte(0x380051, 4 | ((0x6 >> i) & 1));
        io_write_byte(0x380051, 6 | ((0x6 >> i) & 1));
        io_write_byte(0x380051, 4 | ((0x6 >> i) & 1));
    }
    cycles = 2929;
    EXPECT_EQ(0, pulse_out());  // still 64 Hz
}

TEST_F(IoPorts, ClockStateSurvivesOnlyUntilIoReset) {
    clock_command(6);
    io_reset(1);
    // At this cycle command 6 would read 0, as 93750 / 2929 gives 32 whole flips. Reading 1 shows
    // that the reset went back to 64 Hz.
    cycles = 93750;
    EXPECT_EQ(1, pulse_out());
}

}  // namespace
