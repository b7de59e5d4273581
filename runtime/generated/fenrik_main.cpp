// The generated output for the fenrik game set with an empty entry table:
// no recompiled routines yet, so everything runs in the interpreter. The
// recompiler's output replaces this unit; main only calls runtime_main.
#include "../core/rom_set.h"
#include "../core/runtime_main.h"
#include "entry_table.h"

static const GameSet fenrik_game_set = {
    "fenrik",
    "Fenrik Rally",
    0x500000,
    {
        {"917-p1.p1", 0, 0, 0x100000, 1},
        {"917-p2.ep1", 0, 0x100000, 0x400000, 1},
    },
    0x3000000,
    {
        {"917-c1.c1", "917-c2.c2"},
        {"917-c3.c3", "917-c4.c4"},
        {"917-c5.c5", "917-c6.c6"},
    },
    "917-s1.s1",
    "917-m1.m1",
    {"917-v1.v1", "917-v2.v2", "917-v3.v3"},
    0,
    nullptr,
    0,
};

// C++ has no empty arrays: one placeholder row that the count excludes.
static const EntryPoint entry_points[1] = {{0, nullptr}};
static const uint64_t entry_point_count = 0;

int main(int argc, char** argv) {
    return runtime_main(argc, argv, &fenrik_game_set, entry_points, entry_point_count);
}
