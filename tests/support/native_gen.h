// The common ground of the build-time generators that translate test
// programs into routines (tests/native, tests/recompiler): a flat 16 MB
// guest image the planner and the disassembly comments read, and the
// writer of the generated files.
#pragma once
#include <cstdint>
#include <string>

// The guest memory the generators plan from, mapped by gen_image_init.
extern uint8_t gen_image[1 << 24];

// The interpreter's tables for a 68000.
void gen_image_init();
// The big-endian word at an even address (the low bit and bits 24-31 are
// dropped), as the planner's word reader.
uint16_t read_image(uint32_t address);
void put_word(uint32_t address, uint16_t value);

// The head of a unit of generated routines: NOTE (one comment line) and the
// includes the routines need.
std::string routine_unit_head(const std::string& note);
// Writes TEXT to PATH whole; false if the file cannot be written.
bool write_file(const std::string& path, const std::string& text);
