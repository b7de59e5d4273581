// The generated output for halvorn's own demo ROM set with an empty entry
// table: no recompiled routines yet, so everything runs in the interpreter.
// The recompiler's output replaces this unit; main only calls runtime_main.
// demo/ builds the ROM files this set names (docs/demo-rom-set.md).
#include "../core/rom_set.h"
#include "../core/runtime_main.h"
#include "entry_table.h"

static const GameSet demo_game_set = {
    "demo",
    "Halvorn Demo",
    0x500000,
    {
        {"hd-p1.p1", 0, 0, 0x100000, 1},
        {"hd-p2.p2", 0, 0x100000, 0x400000, 1},
    },
    0x20000,
    {
        {"hd-c1.c1", "hd-c2.c2"},
    },
    "hd-s1.s1",
    "hd-m1.m1",
    {"hd-v1.v1"},
    0,
    nullptr,
    0,
};

// C++ has no empty arrays: one placeholder row that the count excludes.
static const EntryPoint entry_points[1] = {{0, nullptr}};
static const uint64_t entry_point_count = 0;

int main(int argc, char** argv) {
    return runtime_main(argc, argv, &demo_game_set, entry_points, entry_point_count);
}
