// The serial real-time clock (a uPD4990A as the MVS wires it): a 4-bit
// command shifted in by CLK and taken by STB, a 48-bit time register loaded
// from the host's local time, and a time-pulse output of selectable rate.
#pragma once
#include <cstdint>
#include <ctime>

// Fills the broken-down local time of now; false when the host has none.
typedef bool (*RtcLocalTime)(struct tm* out);

// Clears the command state, selects the 64 Hz pulse and loads the time.
void rtc_reset();
// A write of the control port: bit 0 DATA, bit 1 CLK, bit 2 STB.
void rtc_control_write(uint8_t value);
// Bit 6 (time pulse) and bit 7 (data output) of status A at cycle now.
uint8_t rtc_status_bits(int64_t now);
// The local time from bit 0 up: second, minute, hour, day (8 bits BCD
// each), weekday (4 bits, 0 Sunday), month (4 bits, 1-12 binary), year
// modulo 100 (8 bits BCD). All 0 when the host has no local time.
uint64_t rtc_current_time_bcd();
// Replaces the host's local time (tests); null restores it.
void rtc_set_local_time(RtcLocalTime source);
