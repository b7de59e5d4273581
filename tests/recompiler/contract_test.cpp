// The routine contract on the fixture snippets: the entry check on the
// whole PC, the counters with the extras of branches, shifts and MOVEM,
// slice checks on loops only, and the exits of a branch to itself, a word
// without an instruction and a trap. Each snippet that the interpreter runs
// alike is also replayed there (run_both).
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "m68k/interp.h"
#include "native_fixture.h"

namespace {

using Contract = NativeTest;
using ContractDeath = NativeTest;

TEST_F(Contract, LoopWithFarSliceEndRunsThreeTurnsAndFallsThrough) {
    cpu.data_regs[7] = 0xABCD0002;
    cpu.data_regs[6] = 0x5A;
    cpu.addr_regs[4] = 0x100000;
    Outcome o = run_both(fx_loop, guest::fx_loop);
    EXPECT_EQ(o.cycles, 3 * 8 + 2 * 10 + 14);
    EXPECT_EQ(o.instructions, 6);
    EXPECT_EQ(o.cpu.pc, guest::fx_loop_end);
    EXPECT_EQ(o.cpu.data_regs[7], 0xABCDFFFFu);
    EXPECT_EQ(o.cpu.addr_regs[4], 0x100003u);
}

TEST_F(Contract, LoopWithNearSliceEndStopsAtTheLoopHead) {
    cpu.data_regs[7] = 0xABCD0002;
    cpu.addr_regs[4] = 0x100000;
    timeslice_end = cycles + 1;
    Outcome o = run_both(fx_loop, guest::fx_loop);
    EXPECT_EQ(o.cycles, 18);
    EXPECT_EQ(o.instructions, 2);
    EXPECT_EQ(o.cpu.pc, guest::fx_loop);
    EXPECT_EQ(o.cpu.data_regs[7], 0xABCD0001u);
    EXPECT_EQ(o.cpu.addr_regs[4], 0x100001u);
}

// A slice end lowered by a device during the loop is read afresh at the
// next check.
TEST_F(Contract, SliceCheckReadsTheSliceEndAfresh) {
    cpu.data_regs[7] = 100;
    cpu.addr_regs[4] = 0x110000;
    unmap_test_page(0x11);
    bus_hook = [](const BusAccess&) { timeslice_end = cycles; };
    Outcome o = run_native(fx_loop, guest::fx_loop);
    EXPECT_EQ(o.instructions, 2);
    EXPECT_EQ(o.cpu.pc, guest::fx_loop);
    EXPECT_EQ(o.log.size(), 1u);
}

TEST_F(Contract, CountersAreCompleteAtEveryDeviceAccess) {
    cpu.data_regs[7] = 2;
    cpu.addr_regs[4] = 0x110000;
    unmap_test_page(0x11);
    static std::vector<int64_t> seen;
    seen.clear();
    bus_hook = [](const BusAccess&) { seen.push_back(cycles * 100 + instructions); };
    run_native(fx_loop, guest::fx_loop);
    // move 8, dbra taken 10: each move's access sees its own cost added.
    EXPECT_EQ(seen, (std::vector<int64_t>{1008 * 100 + 1, 1026 * 100 + 3, 1044 * 100 + 5}));
}

// At each access the counters hold the instruction's whole cost and count,
// also inside take_exception and before set_sr. The stack page and A0's
// page are behind the device.
struct CallCase {
    const char* name;
    void (*routine)();
    uint32_t pc;
    void (*setup)();
    int64_t cycles;  // added when the accesses are made
};

void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }

class CountersAtCalls : public NativeTest, public ::testing::WithParamInterface<CallCase> {};

std::vector<int64_t> cycles_seen, instructions_seen;

TEST_P(CountersAtCalls, CompleteAtEveryAccess) {
    const CallCase& c = GetParam();
    cpu.addr_regs[0] = kStackTop + 0x100;
    write_test_word(kStackTop + 0x100, 0x2700);
    write_test_long(kStackTop + 2, 0x00012000);
    c.setup();
    unmap_test_page(kStackPage);
    cycles_seen.clear();
    instructions_seen.clear();
    bus_hook = [](const BusAccess&) {
        cycles_seen.push_back(cycles);
        instructions_seen.push_back(instructions);
    };
    const int64_t c0 = cycles;
    Outcome o = run_native(c.routine, c.pc);
    ASSERT_FALSE(o.log.empty());
    for (size_t i = 0; i < cycles_seen.size(); i++) {
        EXPECT_EQ(cycles_seen[i] - c0, c.cycles) << describe({o.log[i]});
        EXPECT_EQ(instructions_seen[i], 1) << describe({o.log[i]});
    }
}

const CallCase kCalls[] = {
    {"Trap", fx_trap15, guest::fx_trap15, [] {}, 4},
    {"UnclaimedWord", fx_unclaimed, guest::fx_unclaimed, [] {}, 0},
    {"Trapv", fx_trapv, guest::fx_trapv, [] { cpu.flag_v = 1; }, 4},
    {"Chk", fx_chk, guest::fx_chk, [] { cpu.data_regs[1] = 0x8000; }, 10},
    {"DivideByZero", fx_divu_zero, guest::fx_divu_zero, [] { cpu.data_regs[1] = 0; }, 140},
    {"JsrIndexed", fx_jsr_index, guest::fx_jsr_index, [] {}, 22},
    {"Bsr", fx_bsr, guest::fx_bsr, [] {}, 18},
    {"Rts", fx_rts, guest::fx_rts, [] {}, 16},
    {"Rte", fx_rte, guest::fx_rte, [] {}, 20},
    {"MoveToSrFromMemory", fx_move_to_sr_ai, guest::fx_move_to_sr_ai, [] {}, 16},
    {"MovemLongPush", fx_movem_l_push, guest::fx_movem_l_push, [] {}, 8 + 3 * 8},
    {"MoveLongPush", fx_move_l_push, guest::fx_move_l_push, [] {}, 12},
};

INSTANTIATE_TEST_SUITE_P(Recompiled, CountersAtCalls, ::testing::ValuesIn(kCalls), CaseName());

TEST_F(Contract, BraToItselfExitsWithoutASliceCheck) {
    Outcome o = run_both(fx_bra_self, guest::fx_bra_self);
    EXPECT_EQ(o.cycles, 10);
    EXPECT_EQ(o.instructions, 1);
    EXPECT_EQ(o.cpu.pc, guest::fx_bra_self);
}

// Only data decoded as code branches to an odd address: never followed,
// the routine exits with the odd PC for the dispatcher to interpret.
TEST_F(Contract, BranchToAnOddTargetExitsWithIt) {
    Outcome o = run_both(fx_bra_odd, guest::fx_bra_odd);
    EXPECT_EQ(o.cpu.pc, guest::fx_bra_odd + 3);
    EXPECT_EQ(o.cycles, 10);
    EXPECT_EQ(o.instructions, 1);
}

TEST_F(Contract, UnclaimedWordRaisesVectorFourAtItsOwnAddress) {
    const uint16_t word = read_test_word(guest::fx_unclaimed);
    bool claimed = false;
    for (const OpcodePattern* p = opcode_patterns; p->handler; p++) claimed |= (word & p->mask) == p->match;
    ASSERT_FALSE(claimed) << std::hex << word;
    Outcome o = run_both(fx_unclaimed, guest::fx_unclaimed);
    EXPECT_EQ(o.cycles, 0 + 34);
    EXPECT_EQ(o.instructions, 1);
    EXPECT_EQ(o.cpu.pc, vector_target(4));
    EXPECT_EQ(o.cpu.addr_regs[7], kStackTop - 6);
    EXPECT_EQ(read_test_long(kStackTop - 4), guest::fx_unclaimed);
}

TEST_F(Contract, Trap15CostsFourThenRaisesVector47WithTheNextAddress) {
    cpu.flag_z = 1;
    Outcome o = run_both(fx_trap15, guest::fx_trap15);
    EXPECT_EQ(o.cycles, 4 + 34);
    EXPECT_EQ(o.instructions, 1);
    EXPECT_EQ(o.cpu.pc, vector_target(47));
    EXPECT_EQ(read_test_long(kStackTop - 4), guest::fx_trap15 + 2);
    EXPECT_EQ(read_test_word(kStackTop - 6), 0x2704);
}

TEST_F(Contract, RegisterShiftChargesTwoPerCountModulo64) {
    struct Case {
        uint32_t count, cycles, result;
    } cases[] = {{0x41, 6 + 2, 0x0001468A}, {0, 6, 0x00012345}, {3, 6 + 6, 0x00011A28}, {0x3F, 6 + 126, 0x00010000}};
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(c.count);
        cpu.data_regs[0] = c.count;
        cpu.data_regs[2] = 0x00012345;
        Outcome o = run_both(fx_asl, guest::fx_asl);
        EXPECT_EQ(o.cycles, (int64_t)c.cycles);
        EXPECT_EQ(o.instructions, 1);
        EXPECT_EQ(o.cpu.data_regs[2], c.result);
        EXPECT_EQ(o.cpu.pc, guest::fx_asl_end);
    }
}

TEST_F(Contract, MovemLongChargesEightPerRegister) {
    for (int r = 0; r < 8; r++) cpu.data_regs[r] = 0x01010101u * (uint32_t)r;
    cpu.addr_regs[4] = 0x100200;
    cpu.addr_regs[5] = 0xA5A5A5A5;
    Outcome o = run_both(fx_movem_cost, guest::fx_movem_cost);
    EXPECT_EQ(o.cycles, 8 + 8 * 6);
    EXPECT_EQ(o.instructions, 1);
    EXPECT_EQ(o.cpu.pc, guest::fx_movem_cost_end);
}

TEST_F(Contract, BneWordBackwardChecksTheSliceOnlyWhenTaken) {
    struct Case {
        uint8_t z;
        int64_t cycles;
        uint32_t pc;
    } cases[] = {{1, 4 + 12, guest::fx_bne_back_end}, {0, 4 + 10, guest::fx_bne_back}};
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(c.z);
        cpu.flag_z = c.z;
        timeslice_end = cycles + 1;
        Outcome o = run_both(fx_bne_back, guest::fx_bne_back);
        EXPECT_EQ(o.cycles, c.cycles);
        EXPECT_EQ(o.instructions, 2);
        EXPECT_EQ(o.cpu.pc, c.pc);
    }
}

// A forward branch has no slice check, taken or not, however near the end.
TEST_F(Contract, ForwardBranchRunsOnPastTheSliceEnd) {
    struct Case {
        uint8_t z;
        int64_t cycles, instructions;
    } cases[] = {{1, 10 + 4, 2}, {0, 8 + 4 + 4, 3}};
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(c.z);
        cpu.flag_z = c.z;
        timeslice_end = cycles;
        Outcome o = run_both(fx_beq_forward, guest::fx_beq_forward);
        EXPECT_EQ(o.cycles, c.cycles);
        EXPECT_EQ(o.instructions, c.instructions);
        EXPECT_EQ(o.cpu.pc, guest::fx_beq_forward_end);
    }
}

TEST_F(Contract, BeqToItselfIsALoopWithASliceCheckPerTurn) {
    cpu.flag_z = 1;
    timeslice_end = cycles + 35;
    Outcome o = run_both(fx_beq_self, guest::fx_beq_self);
    EXPECT_EQ(o.cycles, 40);
    EXPECT_EQ(o.instructions, 4);
    EXPECT_EQ(o.cpu.pc, guest::fx_beq_self);

    SetUp();
    cpu.flag_z = 0;
    o = run_both(fx_beq_self, guest::fx_beq_self);
    EXPECT_EQ(o.cycles, 8);
    EXPECT_EQ(o.instructions, 1);
    EXPECT_EQ(o.cpu.pc, guest::fx_beq_self_end);
}

// Reports the counters and the registers a routine may have touched when
// the bad-entry abort arrives, then lets the abort end the process.
void report_state_on_abort(int) {
    char line[160];
    int n = snprintf(line, sizeof line, "\nstate: cycles %lld instructions %lld d7 %08X a4 %08X\n", (long long)cycles,
                     (long long)instructions, cpu.data_regs[7], cpu.addr_regs[4]);
    if (n > 0) (void)!write(2, line, (size_t)n);
    signal(SIGABRT, SIG_DFL);
    raise(SIGABRT);
}

// The entry check compares all 32 bits of the PC before anything runs.
TEST_F(ContractDeath, EnteredAtAPcThatIsNoEntryPointAbortsBeforeAnyChange) {
    cpu.data_regs[7] = 2;
    cpu.addr_regs[4] = 0x100000;
    for (uint32_t pc : {guest::fx_loop + 2, guest::fx_loop + 0x1000000}) {
        char message[160];
        snprintf(message, sizeof message,
                 "fatal: recompiled routine entered at \\$%06X, which it does not contain\n.*"
                 "state: cycles 1000 instructions 0 d7 00000002 a4 00100000",
                 pc);
        EXPECT_EXIT(
            {
                signal(SIGABRT, report_state_on_abort);
                cpu.pc = pc;
                fx_loop();
            },
            ::testing::KilledBySignal(SIGABRT), message);
    }
}

// A routine of several entry points checks them with a switch on all 32
// bits in the same way.
TEST_F(ContractDeath, RoutineWithCasesEnteredBetweenThemAborts) {
    const Routine routine = coverage_routine(guest::cov_start);
    for (uint32_t pc : {guest::cov_start + 2, guest::cov_loop + 0x1000000, guest::cov_return_jsr | 0x80000000}) {
        char message[128];
        snprintf(message, sizeof message, "fatal: recompiled routine entered at \\$%06X, which it does not contain",
                 pc);
        EXPECT_DEATH(
            {
                cpu.pc = pc;
                routine();
            },
            message);
    }
}

}  // namespace
