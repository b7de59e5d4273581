// The routines that native_vectors_gen translated, one per outside vector,
// in file and test order.
#pragma once
#include <cstdint>

struct VectorRoutine {
    const char* file;   // the vector file's name
    int index;          // the test's place in its file
    uint16_t opcode;    // the first prefetch word the routine was translated from
    uint32_t pc;        // the instruction's address (the start PC - 4)
    void (*routine)();
};

extern const VectorRoutine vector_routines[];
extern const int vector_routine_count;
extern const int vector_routines_per_file;  // as the build was configured (0: all)
