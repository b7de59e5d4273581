// Stand-in for the 68000 interpreter until it is built: it executes nothing,
// so an interpreted CPU only idles through its budget.
#include "interp.h"

static uint32_t registers[32];
static bool stopped_state;

void interp_init() {}
void interp_set_cpu_type(int) {}
int32_t interp_execute(int32_t budget) { return budget > 0 ? budget : 1; }
uint32_t interp_get_register(int number) { return number >= 0 && number < 32 ? registers[number] : 0; }
void interp_set_register(int number, uint32_t value) {
    if (number >= 0 && number < 32) registers[number] = value;
}
void interp_set_irq(int) {}
void interp_set_stopped() { stopped_state = true; }
void interp_clear_stopped() { stopped_state = false; }
bool interp_is_stopped() { return stopped_state; }
void interp_end_run() {}
