// --verify: every recompiled block is re-run in the interpreter against the
// block's logged bus accesses and the two results are compared; the native
// result always stands.
#pragma once
#include <cstdint>

typedef void (*Routine)();

extern int verify_enabled;
extern int verify_recording;  // the native block runs with all pages null, logged
extern int replay_active;     // the interpreter replays against the log
extern uint64_t verify_blocks;   // blocks checked
extern uint64_t mismatch_count;  // blocks that differed (the first 20 are reported)

void set_verify_mode(int flag);
// Runs the routine recorded, replays it in the interpreter, compares and
// reports a difference on standard error; CpuState and `cycles` are left as
// the routine left them.
void verify_block(Routine routine);
// Appends one access of the recorded block to the native log (kind 0 read,
// 1 write; size 1 or 2 bytes); called by the bus entry points.
void log_bus_access(int kind, int size, uint32_t address, uint32_t value);
// A guest word read without side effects (0xFFFF for an unmapped page): the
// interpreter's instruction fetch during replay, which reads the pages as
// the replayed block began.
uint16_t peek_word(uint32_t address);
// The interpreter's data accesses during replay: a read is answered from
// the native log (0 where the log has no matching entry), a write is
// compared with it; guest memory is never touched.
uint32_t replay_read(uint32_t address, int size);
void replay_write(uint32_t address, int size, uint32_t value);
