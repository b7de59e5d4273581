// The harness of the recompiler tests: the fixture images in the fake bus's
// test memory, the guest CPU set to a known state, one routine run on it
// (and the same instructions replayed by the interpreter from the same
// state), and what came out of each: registers, flags, counters and every
// access that reached the recording device.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/cpu_state.h"
#include "fake_bus.h"
#include "fixtures.h"
#include "generated/entry_table.h"

// The generated coverage output's table, game-set record aside.
extern const EntryPoint* coverage_entry_points;
extern uint64_t coverage_entry_point_count;
// Reads the whole entry table out of the generated main.
void load_coverage_table();
// The routine of the coverage table's row for pc (the table loaded first).
Routine coverage_routine(uint32_t pc);

// PCs the dispatcher noted as uncovered (its statistics hook), in order.
extern std::vector<uint32_t> uncovered_entries;

constexpr uint32_t kStackTop = 0x10F000;   // A7 at the start: the supervisor stack
constexpr uint32_t kStackPage = 0x10;
constexpr uint32_t kUserStack = 0x10E000;  // other_sp at the start

struct Outcome {
    CpuState cpu;
    int64_t cycles;        // added by the run
    int64_t instructions;  // added by the run
    std::vector<BusAccess> log;
};

class NativeTest : public ::testing::Test {
protected:
    // Test memory: the three images at their bases, every page mapped, the
    // guest in supervisor state with mask 7, A7 = kStackTop, other_sp =
    // kUserStack, counters at a start of 1000 cycles, the slice end far
    // away.
    void SetUp() override;
    // Runs the routine entered at pc from the current state.
    Outcome run_native(void (*routine)(), uint32_t pc);
    // Runs the routine, then restores the memory and CPU it started from
    // and replays as many interpreter steps as the routine counted; expects
    // the same registers, flags, PC (bits 0-23), S, mask and device
    // accesses. Returns the native outcome, memory left as after the
    // routine.
    Outcome run_both(void (*routine)(), uint32_t pc);
};

void write_test_long(uint32_t address, uint32_t value);
uint32_t read_test_long(uint32_t address);

// "w2 $10EFFC=1234 ..." for a failure message.
std::string describe(const std::vector<BusAccess>& log);
// Names the rows of a parameterised table by their name field.
struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};
// Vector v's handler address in the program image.
uint32_t vector_target(int v);
