// The entry table that links guest PCs to recompiled routines. A routine
// takes no arguments and works on CpuState and the counters.
#pragma once
#include <cstdint>

typedef void (*Routine)();

struct EntryPoint {
    uint32_t pc;       // a guest PC at which the routine may be entered
    Routine routine;   // the routine that accepts this PC
};
