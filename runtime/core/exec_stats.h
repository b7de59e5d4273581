// Where the run spent its time: the uncovered entry points that the miss
// list collects for the recompiler, the profile of the most interpreted start
// points, the end-of-run statistics and the HV_ trace switches.
#pragma once
#include <cstddef>
#include <cstdint>

extern size_t uncovered_count;

// Reads the HV_PC_TRACE, HV_PC_FROM, HV_PC_TO and HV_WATCH settings and
// allocates the uncovered-entry bitmap; called by exec_init.
void exec_stats_init();
void note_uncovered_entry(uint32_t pc);
// Adds steps interpreter steps to the profile entry of start.
void profile_add(uint32_t start, uint64_t steps);
// Called by the dispatcher before every dispatch decision.
void trace_hook();
void print_exec_stats();
// Merges this run's uncovered entry points into the miss list file; 0, or -1
// when the file cannot be written.
int dump_misses(const char* path);
int compare_pc(const void* a, const void* b);
