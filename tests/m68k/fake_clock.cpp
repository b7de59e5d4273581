// The machine clock that an interpreter run advances, for the tests that
// link the recording bus without the runtime's CPU state module.
#include <cstdint>

int64_t cycles;
