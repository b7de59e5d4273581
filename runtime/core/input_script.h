// Scripted input: timed button presses read at start-up and OR-ed into each
// frame's input record on top of the live inputs.
#pragma once
#include <cstddef>
#include <cstdint>

struct InputState;

struct ScriptedInput {
    int32_t first_frame;
    int32_t last_frame;
    uint8_t input[12];  // bytes 0-9 are OR-ed into InputState bytes 0-9
};

extern ScriptedInput* script_rows;
extern size_t script_row_count;

// 0 when the script was read; -1 after printing a message.
int load_input_script(const char* path);
// ORs every row covering frame into the input (byte 5 is never touched).
void apply_input_script(int64_t frame, InputState* input);
// Drops the loaded rows (tests).
void clear_input_script();
