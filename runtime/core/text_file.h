// Reading the program's text files (the input script, the miss list) line by
// line. A line is capped at 64 KB, so a file without line ends (a device
// such as /dev/zero, a binary file) stops at its first line instead of
// growing one line until memory runs out.
#pragma once
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

constexpr size_t kMaxLineBytes = 65536;

// The message for a line over the cap, with the file's path and the line's
// number (from 1, a uint64_t: a file of empty lines can pass any 32-bit count).
constexpr char kLineTooLong[] = "%s:%" PRIu64 ": line too long\n";

// Reads the next line into line, without its "\n": 1 when a line was read,
// 0 at the end of the file, -1 when the line is longer than kMaxLineBytes.
int read_text_line(FILE* file, std::string* line);

// What a line of a miss list holds, one rule for every reader of the list.
// Blanks are spaces, tabs and "\r" (a list saved with "\r\n" line ends).
// No address: nothing but blanks, or a comment ("#" after optional blanks).
// An address: optional leading blanks, an optional "0x" prefix and
// hexadecimal digits whose value fits in 32 bits, followed by nothing, by
// blanks, or by blanks and a "#" comment. Anything else (a number over 32
// bits, text after the number, another file's line) is other.
enum MissLineKind { kMissLineNone, kMissLineAddress, kMissLineOther };
// The line's kind; for an address line its value in *address.
MissLineKind parse_miss_line(const std::string& line, uint32_t* address);
