// The runtime's entry point, which the generated main calls, and the input
// record that the host front end and the input script fill each frame.
#pragma once
#include <cstdint>

struct GameSet;
struct EntryPoint;

// Active high. Byte 0 player 1 and byte 1 player 2 hold the stick and
// buttons as bits (bit 0 up, 1 down, 2 left, 3 right, 4 A, 5 B, 6 C, 7 D);
// the others are 0 or nonzero.
struct InputState {
    uint8_t p1;
    uint8_t p2;
    uint8_t start1;
    uint8_t start2;
    uint8_t select1;
    uint8_t select2;
    uint8_t coin1;
    uint8_t coin2;
    uint8_t service;
    uint8_t test;
};
static_assert(sizeof(InputState) == 10, "InputState is the 10-byte input record");

// 0 after a normal end, 1 when start-up fails after option parsing, 2 for an
// option error.
int runtime_main(int argc, char** argv, const GameSet* game_set, const EntryPoint* entry_points,
                 uint64_t entry_point_count);
