// Stand-in for the miss list, the profile and the traces until they are
// built: nothing is recorded, the statistics line is printed, and the miss
// list cannot be written.
#include "exec_stats.h"

#include <cstdio>
#include <cstdlib>

#include "dispatcher.h"

size_t uncovered_count;

void exec_stats_init() {}
void note_uncovered_entry(uint32_t) {}
void profile_add(uint32_t, uint64_t) {}
void trace_hook() {}

void print_exec_stats() {
    uint64_t total = native_instructions + interpreted_instructions;
    double share = total ? 100.0 * (double)native_instructions / (double)total : 0.0;
    fprintf(stderr,
            "[exec] native blocks %llu, native instructions %llu, interpreted instructions %llu (%.2f%% native), "
            "%zu uncovered entry points\n",
            (unsigned long long)native_blocks, (unsigned long long)native_instructions,
            (unsigned long long)interpreted_instructions, share, uncovered_count);
}

int dump_misses(const char* path) {
    fprintf(stderr, "error: cannot write %s\n", path);
    return -1;
}

int compare_pc(const void* a, const void* b) {
    uint32_t x = *(const uint32_t*)a, y = *(const uint32_t*)b;
    return x < y ? -1 : x > y ? 1 : 0;
}
