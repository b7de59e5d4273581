// The run loop's accounting, the interrupt input, the register interface,
// exception entry, and the order of bus accesses that the outside vectors
// cannot show: page 5 (0x050000-0x05FFFF) is a null page whose recording
// device logs every access; code and stacks elsewhere run from memory.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/cpu_state.h"
#include "core/verify.h"
#include "fake_bus.h"
#include "m68k/interp.h"

namespace {

constexpr uint32_t kCode = 0x1000;
constexpr uint32_t kDevice = 0x050000;

class Interp : public ::testing::Test {
protected:
    void SetUp() override {
        interp_init();
        interp_set_cpu_type(1);
        memset(test_memory, 0, 0x100000);
        memset(test_memory + kDevice, 0, 0x10000);
        map_test_memory();
        unmap_test_page(kDevice >> 16);
        bus_log.clear();
        bus_hook = nullptr;
        replay_active = 0;
        // Every vector points at its own handler address 0x2000 + 4 * vector.
        for (uint32_t v = 0; v < 256; v++) write_long(v * 4, 0x2000 + 4 * v);
        interp_set_irq(0);
        interp_set_register(kInterpRegSr, 0x2700);
        for (int r = 0; r < 15; r++) interp_set_register(r, 0);
        interp_set_register(kInterpRegA7, 0x8000);
        interp_set_register(kInterpRegUsp, 0x7000);
        interp_set_register(kInterpRegPc, kCode);
        interp_clear_stopped();
    }
    static void write_long(uint32_t a, uint32_t v) {
        write_test_word(a, (uint16_t)(v >> 16));
        write_test_word(a + 2, (uint16_t)v);
    }
    static uint32_t read_long(uint32_t a) { return (uint32_t)read_test_word(a) << 16 | read_test_word(a + 2); }
    static void code(std::initializer_list<uint16_t> words, uint32_t at = kCode) {
        for (uint16_t w : words) {
            write_test_word(at, w);
            at += 2;
        }
    }
    static uint32_t reg(int n) { return interp_get_register(n); }
    static void set(int n, uint32_t v) { interp_set_register(n, v); }
};

// ---- run loop

TEST_F(Interp, BudgetOfOneRunsOneInstruction) {
    code({0x4E71, 0x4E71});
    EXPECT_EQ(interp_execute(1), 4);
    EXPECT_EQ(reg(kInterpRegPc), kCode + 2);
}

TEST_F(Interp, ZeroAndNegativeBudgetsStillRunOneInstruction) {
    code({0x4E71, 0x4E71, 0x4E71});
    EXPECT_EQ(interp_execute(0), 4);
    EXPECT_EQ(interp_execute(-5), 4);
    EXPECT_EQ(reg(kInterpRegPc), kCode + 4);
}

TEST_F(Interp, RunEndsOnceTheBudgetIsSpentAndReportsTheOverrun) {
    code({0x4E71, 0x4E71, 0x4E71, 0x4E71});
    EXPECT_EQ(interp_execute(10), 12);
    EXPECT_EQ(reg(kInterpRegPc), kCode + 6);
}

TEST_F(Interp, ZeroCostInstructionLetsTheNextOneRun) {
    set(kInterpRegA0, 0x3000);
    set(kInterpRegA0 + 1, 0x3100);
    code({0xF620, 0x1000, 0x4E71});  // MOVE16 (A0)+,(A1)+ then NOP
    EXPECT_EQ(interp_execute(1), 4);
    EXPECT_EQ(reg(kInterpRegPc), kCode + 6);
    EXPECT_EQ(reg(kInterpRegA0), 0x3010u);
    EXPECT_EQ(reg(kInterpRegA0 + 1), 0x3110u);
}

TEST_F(Interp, EndRunDuringTheLastInstructionMatchesANaturalEnd) {
    // NOP (4), MOVE.W D0,(A0) to the device (8), NOP.
    code({0x4E71, 0x3080, 0x4E71});
    set(kInterpRegA0, kDevice);
    bus_hook = [](const BusAccess&) { interp_end_run(); };
    int32_t early = interp_execute(1000);
    uint32_t early_pc = reg(kInterpRegPc);
    bus_hook = nullptr;
    set(kInterpRegPc, kCode);
    EXPECT_EQ(interp_execute(12), 12);
    EXPECT_EQ(early, 12);
    EXPECT_EQ(early_pc, kCode + 4);
}

// The machine clock at each device access counts every instruction begun,
// the current one's base cost (and MOVEM's per-register cost) included, as
// generated code adds them before the access; on return it has advanced by
// the run's result. One long run and single steps see the same times.
TEST_F(Interp, ClockAtEachBusAccessCountsTheInstructionInProgress) {
    code({0x4E71,                          // nop                      4
          0x33C0, 0x0005, 0x0000,          // move.w d0,$050000.l     16: write at +20
          0x3239, 0x0005, 0x0002,          // move.w $050002.l,d1     16: read at +36
          0x48B9, 0x0003, 0x0005, 0x0010,  // movem.w d0-d1,$050010.l 16 + 2 x 4: writes at +60
          0x4E71});
    static std::vector<int64_t> seen;
    bus_hook = [](const BusAccess&) { seen.push_back(cycles); };
    const std::vector<int64_t> expected = {1020, 1036, 1060, 1060};
    struct Case {
        const char* name;
        int32_t budget;  // per call; calls go on until the MOVEM has run
    };
    for (Case c : {Case{"one run", 60}, Case{"single steps", 1}}) {
        seen.clear();
        set(kInterpRegPc, kCode);
        cycles = 1000;
        int64_t total = 0;
        while (reg(kInterpRegPc) < kCode + 22) {
            int64_t before = cycles;
            int32_t used = interp_execute(c.budget);
            EXPECT_EQ(cycles, before + used) << c.name;
            total += used;
        }
        EXPECT_EQ(seen, expected) << c.name;
        EXPECT_EQ(total, 60) << c.name;
    }
    bus_hook = nullptr;
}

TEST_F(Interp, BranchToItselfSpendsTheBudget) {
    code({0x60FE});
    struct Case {
        int32_t budget, result;
    };
    for (Case c : {Case{25, 30}, Case{30, 40}, Case{1, 10}}) {
        set(kInterpRegPc, kCode);
        EXPECT_EQ(interp_execute(c.budget), c.result) << "budget " << c.budget;
        EXPECT_EQ(reg(kInterpRegPc), kCode);
    }
    code({0x4ED0});  // JMP (A0) to itself
    set(kInterpRegA0, kCode);
    set(kInterpRegPc, kCode);
    EXPECT_EQ(interp_execute(100), 104);
}

TEST_F(Interp, StopWithoutAnInterruptConsumesEveryBudget) {
    code({0x4E72, 0x2000, 0x4E71});
    EXPECT_EQ(interp_execute(100), 100);
    EXPECT_TRUE(interp_is_stopped());
    EXPECT_EQ(reg(kInterpRegSr), 0x2000u);
    EXPECT_EQ(interp_execute(50), 50);
    EXPECT_EQ(reg(kInterpRegPc), kCode + 4);
    // An interrupt above the mask wakes it: 44 cycles, then the handler runs.
    code({0x4E71, 0x4E71}, 0x2000 + 4 * 27);
    interp_set_irq(3);
    EXPECT_EQ(interp_execute(1), 48);
    EXPECT_FALSE(interp_is_stopped());
    EXPECT_EQ(reg(kInterpRegPc), 0x2000u + 4 * 27 + 2);
    EXPECT_EQ(read_long(reg(kInterpRegA7) + 2), kCode + 4);  // frame: the word after STOP
}

TEST_F(Interp, StopWithAPendingInterruptTakesItAtOnce) {
    code({0x4E72, 0x2000});
    // Mask 7 keeps level 3 out at the start; STOP lowers it to 0.
    interp_set_irq(3);
    EXPECT_EQ(interp_execute(100), 100);
    EXPECT_FALSE(interp_is_stopped());
    EXPECT_EQ(reg(kInterpRegPc), 0x2000u + 4 * 27);
    EXPECT_EQ(reg(kInterpRegSr) & 0x0700, 0x0300u);
}

TEST_F(Interp, ResetCostsItsCyclesAndChangesNothing) {
    code({0x4E70});
    set(kInterpRegD0, 0x12345678);
    EXPECT_EQ(interp_execute(1), 132);
    EXPECT_EQ(reg(kInterpRegD0), 0x12345678u);
    EXPECT_EQ(reg(kInterpRegSr), 0x2700u);
    // In user state it is a privilege violation.
    set(kInterpRegSr, 0x0000);
    set(kInterpRegPc, kCode);
    EXPECT_EQ(interp_execute(1), 34);
    EXPECT_EQ(reg(kInterpRegPc), 0x2000u + 4 * 8);
}

// ---- interrupts and exceptions

TEST_F(Interp, InterruptAboveTheMaskIsTakenAtTheStartOfARun) {
    code({0x4E71});
    code({0x4E71}, 0x2000 + 4 * 26);
    set(kInterpRegSr, 0x2100);
    interp_set_irq(2);
    EXPECT_EQ(interp_execute(1), 48);
    EXPECT_EQ(reg(kInterpRegSr), 0x2200u);
    EXPECT_EQ(read_test_word(0x8000 - 6), 0x2100);  // the SR from before, with the old mask
    EXPECT_EQ(read_long(0x8000 - 4), kCode);
    // The acknowledge dropped the input: the next run takes nothing.
    set(kInterpRegSr, 0x2000);
    set(kInterpRegPc, kCode);
    EXPECT_EQ(interp_execute(1), 4);
}

TEST_F(Interp, InterruptAtTheMaskIsNotTaken) {
    code({0x4E71});
    set(kInterpRegSr, 0x2200);
    interp_set_irq(2);
    EXPECT_EQ(interp_execute(1), 4);
    EXPECT_EQ(reg(kInterpRegPc), kCode + 2);
}

TEST_F(Interp, ZeroAutovectorFallsBackToTheUninitialisedVector) {
    code({0x4E71});
    write_long(0x64, 0);  // level 1
    code({0x4E71}, 0x2000 + 4 * 15);
    set(kInterpRegSr, 0x2000);
    interp_set_irq(1);
    interp_execute(1);
    EXPECT_EQ(reg(kInterpRegPc), 0x2000u + 4 * 15 + 2);
}

TEST_F(Interp, LevelSevenIsLatchedOnceOnTheChange) {
    code({0x4E71, 0x4E71, 0x4E71});
    code({0x4E71, 0x4E71}, 0x2000 + 4 * 31);
    interp_set_irq(3);
    interp_set_irq(7);
    interp_set_irq(7);  // no second latch
    EXPECT_EQ(interp_execute(1), 48);  // mask 7, taken through the latch
    EXPECT_EQ(reg(kInterpRegPc), 0x2000u + 4 * 31 + 2);
    set(kInterpRegPc, kCode);
    EXPECT_EQ(interp_execute(1), 4);  // one latch, one interrupt
    set(kInterpRegPc, kCode);
    interp_set_irq(0);
    interp_set_irq(7);  // 0 then 7 latches again
    EXPECT_EQ(interp_execute(1), 48);
}

TEST_F(Interp, IllegalInstructionInUserState) {
    code({0x4AFC});
    set(kInterpRegSr, 0x0000);
    set(kInterpRegA7, 0x10000);  // user stack
    set(kInterpRegIsp, 0x8000);
    EXPECT_EQ(interp_execute(1), 34);
    EXPECT_EQ(reg(kInterpRegA7), 0x8000u - 6);
    EXPECT_EQ(reg(kInterpRegUsp), 0x10000u);
    EXPECT_EQ(read_test_word(0x8000 - 6), 0x0000);
    EXPECT_EQ(read_long(0x8000 - 4), kCode);
    EXPECT_EQ(reg(kInterpRegPc), 0x2000u + 4 * 4);
}

TEST_F(Interp, ExceptionVectorsAndCosts) {
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        uint32_t vector, frame_pc;
        int32_t cycles;
    };
    const Case cases[] = {
        {"line A", {0xA123}, 10, kCode, 34},
        {"line F", {0xF000}, 11, kCode, 34},
        {"line F after MOVE16", {0xF628}, 11, kCode, 34},
        {"MOVEC", {0x4E7A, 0x0000}, 4, kCode, 34},
        {"RTD", {0x4E74, 0x0000}, 4, kCode, 34},
        {"TRAP #15", {0x4E4F}, 47, kCode + 2, 34},
        {"DIVU by zero", {0x80C1}, 5, kCode + 2, 38},
        {"CHK out of bounds", {0x4181}, 6, kCode + 2, 40},
        {"privileged MOVE to SR with extension", {0x46FC, 0x2700}, 8, kCode, 34},
    };
    for (const Case& c : cases) {
        SetUp();
        set(kInterpRegSr, 0x0000);
        set(kInterpRegA7, 0x7000);
        set(kInterpRegIsp, 0x8000);
        set(kInterpRegD0, 0xFFFF);  // CHK: -1 is below 0
        uint32_t at = kCode;
        for (uint16_t w : c.words) {
            write_test_word(at, w);
            at += 2;
        }
        EXPECT_EQ(interp_execute(1), c.cycles) << c.name;
        EXPECT_EQ(reg(kInterpRegPc), 0x2000 + 4 * c.vector) << c.name;
        EXPECT_EQ(read_long(0x8000 - 4), c.frame_pc) << c.name;
    }
}

// ---- register interface

TEST_F(Interp, RegisterInterface) {
    set(kInterpRegA7, 0x8000);
    set(kInterpRegUsp, 0x7000);
    set(kInterpRegSr, 0x0000);  // S cleared: A7 stays as it was
    EXPECT_EQ(reg(kInterpRegA7), 0x8000u);
    EXPECT_EQ(reg(kInterpRegUsp), 0x8000u);  // user state: USP is A7
    EXPECT_EQ(reg(kInterpRegSr), 0x0000u);
    set(kInterpRegSr, 0xFFFF);  // T0, M and the unimplemented bits stay clear
    EXPECT_EQ(reg(kInterpRegSr), 0xA71Fu);
    EXPECT_EQ(reg(kInterpRegCpuType), 1u);
    interp_set_cpu_type(11);
    EXPECT_EQ(reg(kInterpRegCpuType), 1u);
    EXPECT_EQ(reg(32), 0u);
    set(32, 5);
    set(kInterpRegIr, 0x12345);
    EXPECT_EQ(reg(kInterpRegIr), 0x2345u);
    set(kInterpRegSfc, 0xFF);
    EXPECT_EQ(reg(kInterpRegSfc), 7u);
    EXPECT_EQ(reg(kInterpRegPrefetchAddr), 0u);
}

TEST_F(Interp, SrWriteSwapsTheStackPointers) {
    code({0x46FC, 0x0000, 0x46FC, 0x2000});  // MOVE #0,SR in supervisor state; then in user state
    interp_execute(1);
    EXPECT_EQ(reg(kInterpRegA7), 0x7000u);
    EXPECT_EQ(reg(kInterpRegIsp), 0x8000u);
    EXPECT_EQ(interp_execute(1), 34);  // privileged now
    EXPECT_EQ(reg(kInterpRegA7), 0x8000u - 6);
}

TEST_F(Interp, SrWriteThatLowersTheMaskTakesAPendingInterrupt) {
    code({0x027C, 0xF8FF, 0x4E71});  // ANDI #0xF8FF,SR
    interp_set_irq(4);
    EXPECT_EQ(interp_execute(1), 20 + 44);
    EXPECT_EQ(reg(kInterpRegPc), 0x2000u + 4 * 28);
    EXPECT_EQ(read_long(0x8000 - 4), kCode + 4);       // the next instruction
    EXPECT_EQ(read_test_word(0x8000 - 6), 0x2000);     // the SR just written
}

TEST_F(Interp, RteToUserStateTakesAPendingInterruptFirst) {
    // RTE's frame: SR 0x0100 (user state, mask 1) and the return address 0x3000.
    write_test_word(0x8000, 0x0100);
    write_long(0x8002, 0x3000);
    code({0x4E73});
    code({0x4E71}, 0x3000);
    interp_set_irq(2);  // mask 7 keeps it out at the start of the run
    EXPECT_EQ(interp_execute(1), 20 + 44);
    EXPECT_EQ(reg(kInterpRegPc), 0x2000u + 4 * 26);
    EXPECT_EQ(reg(kInterpRegSr), 0x2200u);
    EXPECT_EQ(reg(kInterpRegUsp), 0x7000u);
    EXPECT_EQ(reg(kInterpRegA7), 0x8000u);              // the new frame where RTE's was
    EXPECT_EQ(read_test_word(0x8000), 0x0100);          // the SR RTE loaded
    EXPECT_EQ(read_long(0x8002), 0x3000u);              // and its return address
}

TEST_F(Interp, JsrToItselfDoesNotEndTheRun) {
    code({0x4E90});  // JSR (A0) with A0 its own address
    set(kInterpRegA0, kCode);
    EXPECT_EQ(interp_execute(40), 48);  // three calls of 16 cycles
    EXPECT_EQ(reg(kInterpRegA7), 0x8000u - 12);
}

// ---- step-by-step runs

// What a step run watches in these cases: a routine at kStopAt, the note
// map and the notes made.
constexpr uint32_t kStopAt = 0x1100;
constexpr uint32_t kMapEnd = 0x10000;
void (*step_stops[kMapEnd / 2])();
uint8_t step_seen[kMapEnd / 16];
std::vector<uint32_t> step_notes;
void stop_routine() {}
bool stops_above_map(uint32_t) { return false; }
void note_step_target(uint32_t pc) {
    step_notes.push_back(pc);
    if (pc < kMapEnd) step_seen[pc >> 4] |= (uint8_t)(1u << ((pc >> 1) & 7));
}

struct StepState {
    uint32_t regs[16], pc, sr;
    int64_t clock;
    bool stopped;
    uint64_t steps;
    std::vector<uint32_t> notes;
    bool operator==(const StepState& o) const {
        return !memcmp(regs, o.regs, sizeof regs) && pc == o.pc && sr == o.sr && clock == o.clock &&
               stopped == o.stopped && steps == o.steps && notes == o.notes;
    }
};

// interp_step_until against the loop it stands for: interp_execute(1) calls
// with the same test after each, from the same start.
TEST_F(Interp, StepRunMatchesSingleInstructionRuns) {
    struct Case {
        const char* name;
        std::vector<uint16_t> words;  // at kCode
        int irq;                      // input level at the start
        uint32_t sr;
        int64_t budget;               // the run ends at cycles + budget
        bool raise_on_write = false;  // a write to the device raises the input to 3
    };
    const Case cases[] = {
        {"straight code into a routine", {0x7001, 0x5281, 0x4E71, 0x6000, 0x00FA}, 0, 0x2700, 1000},
        {"counted loop, notes the head once", {0x7203, 0x5280, 0x51C9, 0xFFFC, 0x4EF9, 0x0000, 0x1100}, 0, 0x2700, 1000},
        {"the end comes first", {0x5280, 0x60FC}, 0, 0x2700, 95},
        {"branch to itself", {0x60FE}, 0, 0x2700, 95},
        {"jump to itself", {0x4ED0}, 0, 0x2700, 95},
        {"STOP without an interrupt", {0x4E72, 0x2000, 0x4E71}, 0, 0x2700, 1000},
        {"STOP that lets a pending interrupt in", {0x4E72, 0x2000, 0x4E71}, 3, 0x2700, 1000},
        {"interrupt pending at the start", {0x4E71, 0x4E71}, 2, 0x2100, 200},
        {"SR write that lets it in", {0x46FC, 0x2000, 0x4E71}, 1, 0x2700, 200},
        {"input raised by a write", {0x33C0, 0x0005, 0x0000, 0x4E71, 0x4E71}, 0, 0x2000, 200, true},
    };
    for (const Case& k : cases) {
        StepState result[2];
        for (int engine = 0; engine < 2; engine++) {
            SetUp();
            for (size_t i = 0; i < k.words.size(); i++) write_test_word(kCode + 2 * (uint32_t)i, k.words[i]);
            code({0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x60FE}, 0x2000 + 4 * 25);  // levels 1 to 3: nops, then
            code({0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x60FE}, 0x2000 + 4 * 26);  // a loop on itself
            code({0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x60FE}, 0x2000 + 4 * 27);
            set(kInterpRegA0, kCode);
            set(kInterpRegSr, k.sr);
            if (k.raise_on_write)
                bus_hook = [](const BusAccess& a) {
                    if (a.kind == 'w') interp_set_irq(3);
                };
            interp_set_irq(k.irq);
            memset(step_stops, 0, sizeof step_stops);
            memset(step_seen, 0, sizeof step_seen);
            step_stops[kStopAt >> 1] = stop_routine;
            step_notes.clear();
            cycles = 1000;
            int64_t end = cycles + k.budget;
            InterpStepWatch watch = {0, kMapEnd, step_stops, step_seen, stops_above_map, note_step_target, &end};
            uint64_t steps = 0;
            if (engine == 0) {
                steps = interp_step_until(watch);
            } else {
                while (cycles < end && !interp_is_stopped()) {
                    uint32_t previous = reg(kInterpRegPc);
                    interp_execute(1);
                    steps++;
                    if (interp_step_ends(watch, previous, reg(kInterpRegPc))) break;
                }
            }
            StepState& r = result[engine];
            for (int i = 0; i < 16; i++) r.regs[i] = reg(i);
            r.pc = reg(kInterpRegPc);
            r.sr = reg(kInterpRegSr);
            r.clock = cycles;
            r.stopped = interp_is_stopped();
            r.steps = steps;
            r.notes = step_notes;
        }
        EXPECT_TRUE(result[0] == result[1]) << k.name << ": pc " << std::hex << result[0].pc << "/" << result[1].pc
                                            << std::dec << ", cycles " << result[0].clock << "/" << result[1].clock
                                            << ", steps " << result[0].steps << "/" << result[1].steps << ", notes "
                                            << result[0].notes.size() << "/" << result[1].notes.size();
    }
}

// ---- bus order on the recording device

TEST_F(Interp, ByteStepsThroughA7AreTwo) {
    code({0x101F, 0x1F00, 0x1F19});  // MOVE.B (A7)+,D0; MOVE.B D0,-(A7); MOVE.B (A1)+,-(A7)
    set(kInterpRegA0 + 1, 0x3000);
    interp_execute(1);
    EXPECT_EQ(reg(kInterpRegA7), 0x8002u);
    interp_execute(1);
    EXPECT_EQ(reg(kInterpRegA7), 0x8000u);
    interp_execute(1);
    EXPECT_EQ(reg(kInterpRegA7), 0x7FFEu);
    EXPECT_EQ(reg(kInterpRegA0 + 1), 0x3001u);
}

TEST_F(Interp, LongWritesToPredecrementGoLowWordFirst) {
    set(kInterpRegD0, 0x11112222);
    set(kInterpRegD0 + 1, 0x33334444);
    set(kInterpRegA0, kDevice + 0x100);
    code({0x2100});  // MOVE.L D0,-(A0)
    interp_execute(1);
    std::vector<BusAccess> want = {{'w', 2, kDevice + 0xFE, 0x2222}, {'w', 2, kDevice + 0xFC, 0x1111}};
    EXPECT_EQ(bus_log, want);
    bus_log.clear();
    code({0x48E0, 0xC000}, kCode + 2);  // MOVEM.L D0/D1,-(A0)
    interp_execute(1);
    want = {{'w', 2, kDevice + 0xFA, 0x4444}, {'w', 2, kDevice + 0xF8, 0x3333},
            {'w', 2, kDevice + 0xF6, 0x2222}, {'w', 2, kDevice + 0xF4, 0x1111}};
    EXPECT_EQ(bus_log, want);
    EXPECT_EQ(reg(kInterpRegA0), kDevice + 0xF4);
    bus_log.clear();
    code({0x2280}, kCode + 6);  // MOVE.L D0,(A1): high word first
    set(kInterpRegA0 + 1, kDevice + 0x200);
    interp_execute(1);
    want = {{'w', 2, kDevice + 0x200, 0x1111}, {'w', 2, kDevice + 0x202, 0x2222}};
    EXPECT_EQ(bus_log, want);
}

TEST_F(Interp, ReadModifyWriteReadsOnceAndWritesOnce) {
    struct Case {
        const char* name;
        uint16_t word;
        std::vector<BusAccess> want;
    };
    const uint32_t a = kDevice + 0x40;
    const Case cases[] = {
        {"ADD.W D0,(A0)", 0xD150, {{'r', 2, a, 0x0102}, {'w', 2, a, 0x0103}}},
        {"NOT.B (A0)", 0x4610, {{'r', 1, a, 0x01}, {'w', 1, a, 0xFE}}},
        {"TAS (A0)", 0x4AD0, {{'r', 1, a, 0x01}, {'w', 1, a, 0x81}}},
        {"BSET D0,(A0)", 0x01D0, {{'r', 1, a, 0x01}, {'w', 1, a, 0x03}}},
        {"ASL (A0)", 0xE1D0, {{'r', 2, a, 0x0102}, {'w', 2, a, 0x0204}}},
        {"CLR.W (A0)", 0x4250, {{'w', 2, a, 0x0000}}},
        {"SEQ (A0)", 0x57D0, {{'w', 1, a, 0x00}}},
        {"ST (A0)", 0x50D0, {{'w', 1, a, 0xFF}}},
        {"MOVE.W D0,(A0)", 0x3080, {{'w', 2, a, 0x0001}}},
        {"MOVE from SR to (A0)", 0x40D0, {{'w', 2, a, 0x2700}}},
    };
    for (const Case& c : cases) {
        SetUp();
        write_test_word(a, 0x0102);
        set(kInterpRegD0, 1);
        set(kInterpRegA0, a);
        code({c.word});
        interp_execute(1);
        EXPECT_EQ(bus_log, c.want) << c.name;
    }
}

TEST_F(Interp, ExceptionFrameAndVectorOrder) {
    // Stack and vector table on the device.
    set(kInterpRegA7, kDevice + 0x1000);
    set(kInterpRegVbr, kDevice);
    write_test_word(kDevice + 0x10, 0x0000);
    write_test_word(kDevice + 0x12, 0x3000);
    code({0x4AFC});
    interp_execute(1);
    const uint32_t sp = kDevice + 0x1000;
    std::vector<BusAccess> want = {{'w', 2, sp - 4, 0x0000}, {'w', 2, sp - 2, kCode},
                                   {'w', 2, sp - 6, 0x2700}, {'r', 2, kDevice + 0x10, 0x0000},
                                   {'r', 2, kDevice + 0x12, 0x3000}};
    EXPECT_EQ(bus_log, want);
    EXPECT_EQ(reg(kInterpRegPc), 0x3000u);
    // An interrupt reads its vector before it pushes the frame.
    SetUp();
    set(kInterpRegA7, kDevice + 0x1000);
    set(kInterpRegVbr, kDevice);
    set(kInterpRegSr, 0x2000);
    write_test_word(kDevice + 0x6C, 0x0000);
    write_test_word(kDevice + 0x6E, 0x3000);
    code({0x4E71}, 0x3000);
    interp_set_irq(3);
    interp_execute(1);
    want = {{'r', 2, kDevice + 0x6C, 0x0000}, {'r', 2, kDevice + 0x6E, 0x3000}, {'w', 2, sp - 4, 0x0000},
            {'w', 2, sp - 2, kCode},          {'w', 2, sp - 6, 0x2000}};
    EXPECT_EQ(bus_log, want);
}

TEST_F(Interp, LongAccessTakesEachHalfFromItsOwnPage) {
    set(kInterpRegA0, kDevice - 2);
    write_test_word(kDevice - 2, 0xAAAA);
    write_test_word(kDevice, 0xBBBB);
    code({0x2010});  // MOVE.L (A0),D0
    interp_execute(1);
    EXPECT_EQ(reg(kInterpRegD0), 0xAAAABBBBu);
    std::vector<BusAccess> want = {{'r', 2, kDevice, 0xBBBB}};
    EXPECT_EQ(bus_log, want);
}

TEST_F(Interp, OddWordAddressesAreForcedEven) {
    set(kInterpRegA0, kDevice + 0x21);
    code({0x3010});  // MOVE.W (A0),D0
    write_test_word(kDevice + 0x20, 0x1234);
    interp_execute(1);
    EXPECT_EQ(reg(kInterpRegD0), 0x1234u);
    EXPECT_EQ(bus_log[0].address, kDevice + 0x20);
}

TEST_F(Interp, ReplayAnswersDataFromTheSeamAndWritesNothing) {
    code({0x3210, 0x3081});  // MOVE.W (A0),D1; MOVE.W D1,(A0)
    set(kInterpRegA0, 0x4000);
    write_test_word(0x4000, 0x5678);
    replay_active = 1;
    interp_execute(1);
    interp_execute(1);
    replay_active = 0;
    std::vector<BusAccess> want = {{'P', 2, kCode, 0x3210},     {'R', 2, 0x4000, 0x5678},
                                   {'P', 2, kCode + 2, 0x3081}, {'W', 2, 0x4000, 0x5678}};
    EXPECT_EQ(bus_log, want);
    EXPECT_EQ(reg(kInterpRegD0 + 1), 0x5678u);
    EXPECT_EQ(read_test_word(0x4000), 0x5678);
}

TEST_F(Interp, ReplayWriteLeavesMemoryAlone) {
    code({0x30BC, 0x1111});  // MOVE.W #0x1111,(A0)
    set(kInterpRegA0, 0x4000);
    write_test_word(0x4000, 0x2222);
    replay_active = 1;
    interp_execute(1);
    replay_active = 0;
    EXPECT_EQ(read_test_word(0x4000), 0x2222);
    EXPECT_EQ(bus_log.back(), (BusAccess{'W', 2, 0x4000, 0x1111}));
}

}  // namespace
