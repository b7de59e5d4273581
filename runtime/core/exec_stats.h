// Where the run spent its time: the uncovered entry points that the miss
// list collects for the recompiler, the profile of the most interpreted start
// points, the end-of-run statistics and the HV_ trace switches.
#pragma once
#include <cstddef>
#include <cstdint>

extern size_t uncovered_count;  // entries of this run's list (at most 65,536)

// Reads the HV_PC_TRACE, HV_PC_FROM, HV_PC_TO and HV_WATCH settings (and the
// watched byte), allocates or clears the uncovered-entry bitmap and empties
// the list and the profile; called by exec_init.
void exec_stats_init();
// Notes a PC where interpretation began or jumped, once per routine slot;
// PCs without a slot are not noted.
void note_uncovered_entry(uint32_t pc);
// The uncovered-entry bitmap, one bit per routine slot by slot number (bit
// n & 7 of byte n >> 3), for the interpreter's inline test before it calls
// note_uncovered_entry; valid after exec_stats_init.
const uint8_t* uncovered_bits();
// Adds steps interpreter steps to the profile entry of start.
void profile_add(uint32_t start, uint64_t steps);
// Set when a trace switch is on; the dispatcher calls trace_hook only then.
extern bool trace_active;
// Called by the dispatcher before every dispatch decision while a switch
// is on: the [watch], [hop] and [pc] lines.
void trace_hook();
// The [verify] line under --verify, the [profile] lines when HV_PROFILE is
// set, the [exec] line, and a warning when the list of uncovered entry
// points was full.
void print_exec_stats();
// Merges this run's uncovered entry points into the miss list file through a
// temporary file renamed over it, under a lock beside the list that another
// run merging into it waits for ("[exec] waiting for another run to finish
// merging into <path>", once); 0, or -1 after printing "error: cannot write
// <path>: <reason>", "error: <path> is not a regular file; not written",
// "error: <path> is not a miss list; not written" or "error: <path>:<line>:
// line too long; <path> not written" (the old file is then left as it was).
int dump_misses(const char* path);
// qsort order of guest addresses: unsigned 32-bit comparison.
int compare_pc(const void* a, const void* b);
