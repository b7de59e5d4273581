// Jumps and calls through every addressing mode, the SR and CCR writes,
// MOVE from SR, and the instructions that raise exceptions or are left to
// the interpreter: each row's cost, exit PC and stack traffic, and the same
// instructions replayed in the interpreter.
#include "m68k/interp.h"
#include "native_fixture.h"

namespace {

// One row: the routine is entered at pc and must leave at target with cycles charged. pushed does
// double duty: a nonzero value is the return address a call must stack, and 0 selects the checks
// for a jump, which may move neither A7 nor leave a bus access.
struct JumpCase {
    const char* name;
    void (*routine)();
    uint32_t pc;
    uint32_t target;
    int64_t cycles;
    uint32_t pushed;  // the return address, 0 for a jump
};

// gtest finds this by argument-dependent lookup and reports a failing row by its name instead of a
// dump of its bytes, so it has to stay in the namespace of JumpCase.
void PrintTo(const JumpCase& c, std::ostream* os) { *os << c.name; }

class Jumps : public NativeTest, public ::testing::WithParamInterface<JumpCase> {};

// A1 = 0x12000 and D1 = 2 for the register modes.
TEST_P(Jumps, CostTargetAndPush) {
    const JumpCase& c = GetParam();
    cpu.addr_regs[1] = 0x12000;
    // The set upper word tells the index size apart: as a word the index is 2, which fits the
    // 0x12004 of the indexed rows, while as a long it would be -0xFFFE and land 0x10000 lower.
    cpu.data_regs[1] = 0xFFFF0002;
    // Unmapping the stack page sends the pushes to the recording device; on a mapped page they
    // would leave no log entry.
    unmap_test_page(kStackPage);
    Outcome o = run_both(c.routine, c.pc);
    EXPECT_EQ(o.cpu.pc, c.target);
    EXPECT_EQ(o.cycles, c.cycles);
    EXPECT_EQ(o.instructions, 1);
    if (c.pushed) {
        EXPECT_EQ(o.cpu.addr_regs[7], kStackTop - 4);
        // The push is two word writes, upper half first: a return address of 0x00012345 would log
        // 0x0001 at kStackTop - 4, then 0x2345 at kStackTop - 2.
        EXPECT_EQ(describe(o.log),
                  describe({{'w', 2, kStackTop - 4, c.pushed >> 16}, {'w', 2, kStackTop - 2, c.pushed & 0xFFFF}}));
    } else {
        EXPECT_EQ(o.cpu.addr_regs[7], kStackTop);
        EXPECT_TRUE(o.log.empty()) << describe(o.log);
    }
}

// Shared target of the PC-relative rows and BSR; the PC-indexed rows land at T + 2 because D1 adds
// its 2.
const uint32_t T = guest::at_jump_target;

// A JSR row costs 8 more than the JMP row of the same mode, which is the push's two word writes: 8
// against 16 for (A1), 14 against 22 for the indexed modes.
const JumpCase kJumps[] = {
    {"JmpAddressRegister", fx_jmp_ai, guest::fx_jmp_ai, 0x12000, 8, 0},
    {"JmpDisplacement", fx_jmp_d16, guest::fx_jmp_d16, 0x12004, 10, 0},
    {"JmpIndexed", fx_jmp_idx, guest::fx_jmp_idx, 0x12004, 14, 0},
    {"JmpAbsoluteShort", fx_jmp_absw, guest::fx_jmp_absw, 0x1000, 10, 0},
    {"JmpAbsoluteLong", fx_jmp_absl, guest::fx_jmp_absl, 0x12000, 12, 0},
    {"JmpPcDisplacement", fx_jmp_pc16, guest::fx_jmp_pc16, T, 10, 0},
    {"JmpPcIndexed", fx_jmp_pc8, guest::fx_jmp_pc8, T + 2, 14, 0},
    {"JsrAddressRegister", fx_jsr_ai, guest::fx_jsr_ai, 0x12000, 16, guest::fx_jsr_ai_next},
    {"JsrDisplacement", fx_jsr_d16, guest::fx_jsr_d16, 0x12004, 18, guest::fx_jsr_d16_next},
    {"JsrIndexed", fx_jsr_idx, guest::fx_jsr_idx, 0x12004, 22, guest::fx_jsr_idx_next},
    {"JsrAbsoluteShort", fx_jsr_absw, guest::fx_jsr_absw, 0x1000, 18, guest::fx_jsr_absw_next},
    {"JsrAbsoluteLong", fx_jsr_absl, guest::fx_jsr_absl, 0x12000, 20, guest::fx_jsr_absl_next},
    {"JsrPcDisplacement", fx_jsr_pc16, guest::fx_jsr_pc16, T, 18, guest::fx_jsr_pc16_next},
    {"JsrPcIndexed", fx_jsr_pc8, guest::fx_jsr_pc8, T + 2, 22, guest::fx_jsr_pc8_next},
    {"Bsr", fx_bsr, guest::fx_bsr, T, 18, guest::fx_bsr_next},
};

INSTANTIATE_TEST_SUITE_P(Recompiled, Jumps, ::testing::ValuesIn(kJumps), CaseName());

// ---- SR and CCR

struct StatusCase {
    const char* name;
    void (*routine)();
    uint32_t pc;
    uint16_t sr_before;
    uint32_t d0;
    uint16_t sr_after;
    // The SR rows end after one instruction; the rows that write the CCR run on through a second
    // one of 4 cycles, hence their "+ 4" and count of 2.
    int64_t cycles, instructions;
    uint32_t end;
    std::vector<BusAccess> accesses;  // page 0x11 is behind the device; A0 = 0x110000
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class Status : public NativeTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(Status, ValueCostAndAccesses) {
    const StatusCase& c = GetParam();
    set_sr(c.sr_before);
    // The supervisor bit decides which stack pointer A7 stands for, so A7 is written after the SR.
    cpu.addr_regs[7] = kStackTop;
    cpu.data_regs[0] = c.d0;
    cpu.data_regs[3] = 0xFFFF0000;
    cpu.addr_regs[0] = 0x110000;
    // Both words are planted before page 0x11 goes to the device, and the rows that read them
    // expect these values in the log.
    write_test_word(0x110000, 0x2304);
    write_test_word(0x110002, 0x2012);
    unmap_test_page(0x11);
    Outcome o = run_both(c.routine, c.pc);
    EXPECT_EQ(compose_sr(o.cpu), c.sr_after);
    EXPECT_EQ(o.cycles, c.cycles);
    EXPECT_EQ(o.instructions, c.instructions);
    EXPECT_EQ(o.cpu.pc, c.end);
    EXPECT_EQ(describe(o.log), describe(c.accesses));
}

// An SR write takes the low word of its source, so D0 = 0xFFFF2015 gives 0x2015. A CCR write
// leaves the upper byte alone: 0xFFF5 keeps its low five bits, 0x15, and 0x2700 becomes 0x2715.
// The EORI row turns 0x14 into 0x0B under the same upper byte.
const StatusCase kStatus[] = {
    {"MoveToSrFromDataRegister", fx_move_to_sr_d, guest::fx_move_to_sr_d, 0x2700, 0xFFFF2015, 0x2015, 12, 1,
     guest::fx_move_to_sr_d_end, {}},
    {"MoveToSrFromMemory", fx_move_to_sr_ai, guest::fx_move_to_sr_ai, 0x2700, 0, 0x2304, 16, 1,
     guest::fx_move_to_sr_ai_end, {{'r', 2, 0x110000, 0x2304}}},
    {"MoveToSrFromDisplacement", fx_move_to_sr_d16, guest::fx_move_to_sr_d16, 0x2700, 0, 0x2012, 20, 1,
     guest::fx_move_to_sr_d16_end, {{'r', 2, 0x110002, 0x2012}}},
    {"EoriToSr", fx_eori_sr, guest::fx_eori_sr, 0x2700, 0, 0x2000, 20, 1, guest::fx_eori_sr_end, {}},
    {"AndiToSr", fx_andi_sr, guest::fx_andi_sr, 0x2719, 0, 0x2019, 20, 1, guest::fx_andi_sr_end, {}},
    {"MoveFromSrWritesOneWordWithoutReading", fx_move_from_sr_mem, guest::fx_move_from_sr_mem, 0x2704, 0, 0x2704,
     12, 1, guest::fx_move_from_sr_mem_end, {{'w', 2, 0x110000, 0x2704}}},
    {"MoveToCcrTakesTheLowFiveBits", fx_move_to_ccr_d, guest::fx_move_to_ccr_d, 0x2700, 0xFFF5, 0x2715, 12 + 4, 2,
     guest::fx_move_to_ccr_d_end, {}},
    {"OriToCcr", fx_ori_ccr, guest::fx_ori_ccr, 0x2700, 0, 0x2711, 20 + 4, 2, guest::fx_ori_ccr_end, {}},
    {"EoriToCcr", fx_eori_ccr, guest::fx_eori_ccr, 0x2714, 0, 0x270B, 20 + 4, 2, guest::fx_eori_ccr_end, {}},
    {"Nop", fx_nop, guest::fx_nop, 0x2708, 0, 0x2708, 4, 1, guest::fx_nop_end, {}},
};

INSTANTIATE_TEST_SUITE_P(Recompiled, Status, ::testing::ValuesIn(kStatus), CaseName());

TEST_F(NativeTest, MoveFromSrToADataRegisterKeepsItsHighWord) {
    set_sr(0x2704);
    cpu.addr_regs[7] = kStackTop;
    cpu.data_regs[3] = 0xABCD0000;
    Outcome o = run_both(fx_move_from_sr_d, guest::fx_move_from_sr_d);
    // The SR replaces the low word and 0xABCD stays above it; the register form costs 6 where the
    // row storing to (A0) costs 12.
    EXPECT_EQ(o.cpu.data_regs[3], 0xABCD2704u);
    EXPECT_EQ(o.cycles, 6);
    EXPECT_EQ(compose_sr(o.cpu), 0x2704);
}

// ---- exceptions

struct ExceptionCase {
    const char* name;
    void (*routine)();
    uint32_t pc;
    int vector;
    // The illegal, line A and line F rows stack the address of the instruction itself, the divide
    // by zero that of the next one.
    uint32_t return_pc;
    int64_t cycles;  // the routine's charge and take_exception's 34; -1: the word's table cost and 34
};

void PrintTo(const ExceptionCase& c, std::ostream* os) { *os << c.name; }

class Exceptions : public NativeTest, public ::testing::WithParamInterface<ExceptionCase> {};

TEST_P(Exceptions, VectorReturnAddressAndCost) {
    const ExceptionCase& c = GetParam();
    cpu.data_regs[1] = 0;  // the divisor
    cpu.data_regs[0] = 1234;
    Outcome o = run_both(c.routine, c.pc);
    EXPECT_EQ(o.cpu.pc, vector_target(c.vector));
    EXPECT_EQ(o.instructions, 1);
    int64_t expected = c.cycles;
    if (expected < 0) {
        // Line F words cost 4, or 0 where a later model's row claims them.
        const int base = opcode_cycles[kCycleColumn68000][read_test_word(c.pc)];
        EXPECT_TRUE(base == 0 || base == 4) << base;
        expected = base + 34;
    }
    EXPECT_EQ(o.cycles, expected);
    // The frame is six bytes: the old SR as a word at kStackTop - 6 and the return address as a
    // long above it. The stack page stays mapped here, so the frame is read back from memory and
    // not from the log.
    EXPECT_EQ(o.cpu.addr_regs[7], kStackTop - 6);
    EXPECT_EQ(read_test_long(kStackTop - 4), c.return_pc);
    EXPECT_EQ(read_test_word(kStackTop - 6), 0x2700);
}

const ExceptionCase kExceptions[] = {
    {"Illegal", fx_illegal, guest::fx_illegal, 4, guest::fx_illegal, 4 + 34},
    {"LineA", fx_line_a, guest::fx_line_a, 10, guest::fx_line_a, 4 + 34},
    {"LineF", fx_line_f, guest::fx_line_f, 11, guest::fx_line_f, -1},
    {"DivideByZero", fx_divu_zero, guest::fx_divu_zero, 5, guest::fx_divu_zero_next, 140 + 34},
};

INSTANTIATE_TEST_SUITE_P(Recompiled, Exceptions, ::testing::ValuesIn(kExceptions), CaseName());

// STOP, RESET and 0xF620-0xF627 are never translated: the routine ends
// before them with pc at their address.
TEST_F(NativeTest, RoutineEndsBeforeWordsLeftToTheInterpreter) {
    struct Case {
        void (*routine)();
        uint32_t pc, end;
    } cases[] = {{fx_before_move16, guest::fx_before_move16, guest::at_move16},
                 {fx_before_reset, guest::fx_before_reset, guest::at_reset}};
    for (const Case& c : cases) {
        // A run changes registers and memory, so the fixture is set up anew before each row.
        SetUp();
        SCOPED_TRACE(testing::Message() << std::hex << c.end);
        Outcome o = run_both(c.routine, c.pc);
        EXPECT_EQ(o.cpu.pc, c.end);
        // The one instruction and its 4 cycles belong to the translated word before the exit; the
        // word at c.end is neither run nor charged.
        EXPECT_EQ(o.instructions, 1);
        EXPECT_EQ(o.cycles, 4);
    }
}

}  // namespace
