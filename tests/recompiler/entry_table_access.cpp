// The generated main unit of the coverage output, compiled with its main
// renamed and runtime_main replaced by a function that keeps the table it
// is handed, so the tests see the entry table as the program would.
#include <cstdint>

#include "core/runtime_main.h"
#include "generated/entry_table.h"
#include "native_fixture.h"

const EntryPoint* coverage_entry_points;
uint64_t coverage_entry_point_count;

static int keep_entry_table(int, char**, const GameSet*, const EntryPoint* table, uint64_t count) {
    coverage_entry_points = table;
    coverage_entry_point_count = count;
    return 0;
}

#define runtime_main keep_entry_table
#define main coverage_program_main
#include "entry_table.cpp"
#undef main
#undef runtime_main

void load_coverage_table() { coverage_program_main(0, nullptr); }
