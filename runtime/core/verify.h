// --verify: every recompiled block is re-run in the interpreter against the
// block's logged bus accesses and the two results are compared.
#pragma once
#include <cstdint>

typedef void (*Routine)();

extern int verify_enabled;
extern int verify_recording;  // the native block runs with all pages null, logged
extern int replay_active;     // the interpreter replays against the log
extern uint64_t verify_blocks;
extern uint64_t mismatch_count;

void set_verify_mode(int flag);
// Runs the routine recorded, replays it in the interpreter and compares.
void verify_block(Routine routine);
// Appends one access of the running native block to the log.
void log_bus_access(int kind, int size, uint32_t address, uint32_t value);
// A guest word read without side effects (0xFFFF for an unmapped page).
uint16_t peek_word(uint32_t address);
uint32_t replay_read(uint32_t address, int size);
void replay_write(uint32_t address, int size, uint32_t value);
