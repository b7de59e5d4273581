// The real-time clock. Commands go in least significant bit first on CLK's
// rising edges and take effect on STB's rising edge; under command 1 each
// CLK edge also shifts the time register, whose bit 0 is the data output.
// The register is never written back to a clock: command 3 reloads it from
// the host's local time. The time pulse is a square wave whose phase follows
// the absolute cycle count.
#include "rtc.h"

static int rtc_clk;
static int rtc_stb;
static uint8_t rtc_command_shift;
static uint8_t rtc_command;
static uint64_t rtc_register;
static int64_t rtc_pulse_half = 93750;

static constexpr int64_t kCyclesPerSecond = 12000000;
static constexpr uint8_t kCommandShiftOut = 1;
static constexpr uint8_t kCommandLoadTime = 3;

static bool host_local_time(struct tm* out) {
    time_t now = time(nullptr);
#ifdef _WIN32
    return localtime_s(out, &now) == 0;
#else
    return localtime_r(&now, out) != nullptr;
#endif
}

static RtcLocalTime local_time = host_local_time;

void rtc_set_local_time(RtcLocalTime source) { local_time = source ? source : host_local_time; }

static uint64_t bcd(int value) { return (uint64_t)((value / 10) << 4 | value % 10); }

uint64_t rtc_current_time_bcd() {
    struct tm t = {};
    if (!local_time(&t)) return 0;
    return bcd(t.tm_sec) | bcd(t.tm_min) << 8 | bcd(t.tm_hour) << 16 | bcd(t.tm_mday) << 24 |
           (uint64_t)(t.tm_wday & 0xF) << 32 | (uint64_t)((t.tm_mon + 1) & 0xF) << 36 | bcd(t.tm_year % 100) << 40;
}

void rtc_reset() {
    rtc_clk = 0;
    rtc_stb = 0;
    rtc_command_shift = 0;
    rtc_command = 0;
    rtc_pulse_half = kCyclesPerSecond / 64 / 2;
    rtc_register = rtc_current_time_bcd();
}

// Commands 4-7 pick a pulse of 64, 256, 2,048 or 4,096 Hz, 8-11 one of 1,
// 10, 30 or 60 seconds; the others only record the command.
static void take_command(uint8_t command) {
    static const int64_t kPulseHz[4] = {64, 256, 2048, 4096};
    static const int64_t kPulseSeconds[4] = {1, 10, 30, 60};
    rtc_command = command;
    if (command == kCommandLoadTime)
        rtc_register = rtc_current_time_bcd();
    else if (command >= 4 && command <= 7)
        rtc_pulse_half = kCyclesPerSecond / kPulseHz[command - 4] / 2;
    else if (command >= 8 && command <= 11)
        rtc_pulse_half = kPulseSeconds[command - 8] * (kCyclesPerSecond / 2);
}

void rtc_control_write(uint8_t value) {
    int data = value & 1;
    int clk = (value >> 1) & 1;
    int stb = (value >> 2) & 1;
    if (clk && !rtc_clk) {
        rtc_command_shift = (uint8_t)((data << 3) | (rtc_command_shift >> 1));
        if (rtc_command == kCommandShiftOut) rtc_register = (rtc_register >> 1) | (uint64_t)data << 47;
    }
    if (stb && !rtc_stb) take_command(rtc_command_shift & 0xF);
    rtc_clk = clk;
    rtc_stb = stb;
}

uint8_t rtc_status_bits(int64_t now) {
    unsigned pulse = (unsigned)((now / rtc_pulse_half) & 1);
    unsigned data = rtc_command == kCommandShiftOut ? (unsigned)(rtc_register & 1)
                                                    : (unsigned)((now / (kCyclesPerSecond / 2)) & 1);
    return (uint8_t)(pulse << 6 | data << 7);
}
