// The table-driven 68000 interpreter: its own register record, dispatch and
// cycle tables built from one pattern table, the run loop, the register
// interface by number and the interrupt input.
#pragma once
#include <cstdint>

// Register numbers of interp_get_register / interp_set_register.
enum {
    kInterpRegD0 = 0,
    kInterpRegA0 = 8,
    kInterpRegA7 = 15,
    kInterpRegPc = 16,
    kInterpRegSr = 17,
    kInterpRegUsp = 19,
    kInterpRegIsp = 20,
};

void interp_init();
void interp_set_cpu_type(int model);
// Runs whole instructions until the budget is spent (at least one unless
// stopped); returns the cycles used.
int32_t interp_execute(int32_t budget);
uint32_t interp_get_register(int number);
void interp_set_register(int number, uint32_t value);
void interp_set_irq(int level);
void interp_set_stopped();
void interp_clear_stopped();
bool interp_is_stopped();
// Ends the current run after the instruction in progress.
void interp_end_run();
