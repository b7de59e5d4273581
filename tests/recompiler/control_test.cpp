// Control flow, exceptions and the status register in the fixture
// snippets: jumps and calls with their pushes, the returns' pops, SR and CCR
// writes, TRAPV, CHK, MOVE USP and DBRA, with the stack page behind the
// recording device where its accesses matter.
#include "native_fixture.h"

namespace {

using Control = NativeTest;

TEST_F(Control, JsrIndexedComputesTheTargetAndPushesTheNextAddressHighWordFirst) {
    cpu.addr_regs[3] = 0x00A0C6;
    // Only the low word of D7 counts as the index, sign-extended: 0xFFFE is -2, so the target is
    // 0x00A0C6 - 2 = 0x00A0C4. Adding the whole register would carry the 0x1234 into it.
    cpu.data_regs[7] = 0x1234FFFE;
    unmap_test_page(kStackPage);
    Outcome o = run_both(fx_jsr_index, guest::fx_jsr_index);
    const uint32_t next = guest::fx_jsr_index_next;
    EXPECT_EQ(o.cpu.pc, 0x00A0C4u);
    EXPECT_EQ(o.cycles, 22);
    EXPECT_EQ(o.instructions, 1);
    EXPECT_EQ(o.cpu.addr_regs[7], kStackTop - 4);
    EXPECT_EQ(describe(o.log), describe({{'w', 2, kStackTop - 4, next >> 16}, {'w', 2, kStackTop - 2, next & 0xFFFF}}));
}

TEST_F(Control, JmpThroughARegisterStoresTheWholeValue) {
    // The address has a bit above the 24 that the bus carries. The PC has to keep it, so a masked
    // 0x012346 would fail here.
    cpu.addr_regs[1] = 0x1012346;
    Outcome o = run_both(fx_jmp_a1, guest::fx_jmp_a1);
    EXPECT_EQ(o.cpu.pc, 0x1012346u);
    EXPECT_EQ(o.cycles, 8);
    EXPECT_EQ(o.instructions, 1);
    EXPECT_TRUE(o.log.empty());
}

TEST_F(Control, RtsPopsTheLongAndRaisesTheStackPointerAfter) {
    write_test_long(kStackTop, 0x00012344);
    unmap_test_page(kStackPage);
    Outcome o = run_both(fx_rts, guest::fx_rts);
    EXPECT_EQ(o.cpu.pc, 0x00012344u);
    EXPECT_EQ(o.cpu.addr_regs[7], kStackTop + 4);
    EXPECT_EQ(o.cycles, 16);
    EXPECT_EQ(describe(o.log), describe({{'r', 2, kStackTop, 0x0001}, {'r', 2, kStackTop + 2, 0x2344}}));
}

TEST_F(Control, RtrTakesTheFlagsFromTheLowFiveBitsOfThePoppedWord) {
    // 0xFFE5 ends in the five bits 00101: X=0, N=0, Z=1, V=0, C=1. The ones above them must have
    // no effect, and X, N and V start at 1 so that their clearing shows.
    write_test_word(kStackTop, 0xFFE5);
    write_test_long(kStackTop + 2, 0x00011110);
    cpu.flag_x = cpu.flag_n = cpu.flag_v = 1;
    unmap_test_page(kStackPage);
    Outcome o = run_both(fx_rtr, guest::fx_rtr);
    EXPECT_EQ((int)o.cpu.flag_x, 0);
    EXPECT_EQ((int)o.cpu.flag_n, 0);
    EXPECT_EQ((int)o.cpu.flag_z, 1);
    EXPECT_EQ((int)o.cpu.flag_v, 0);
    EXPECT_EQ((int)o.cpu.flag_c, 1);
    EXPECT_EQ(o.cpu.pc, 0x00011110u);
    EXPECT_EQ(o.cpu.addr_regs[7], kStackTop + 6);
    EXPECT_EQ(o.cycles, 20);
    EXPECT_EQ(describe(o.log), describe({{'r', 2, kStackTop, 0xFFE5}, {'r', 2, kStackTop + 2, 0x0001},
                                         {'r', 2, kStackTop + 4, 0x1110}}));
}

TEST_F(Control, RteIntoUserStateSetsThePcFirstThenSwapsTheStacks) {
    write_test_word(kStackTop, 0x0000);
    write_test_long(kStackTop + 2, 0x00012000);
    unmap_test_page(kStackPage);
    Outcome o = run_both(fx_rte, guest::fx_rte);
    EXPECT_EQ(o.cpu.pc, 0x00012000u);
    EXPECT_EQ((int)o.cpu.flag_s, 0);
    EXPECT_EQ(o.cpu.addr_regs[7], kUserStack);
    // The stack pointer rises by 6, a word and a long, before the swap, so other_sp keeps the
    // supervisor stack with the frame already removed. Swapping first would add the 6 to the user
    // stack instead.
    EXPECT_EQ(o.cpu.other_sp, kStackTop + 6);
    EXPECT_EQ(o.cycles, 20);
    EXPECT_EQ(describe(o.log), describe({{'r', 2, kStackTop, 0x0000}, {'r', 2, kStackTop + 2, 0x0001},
                                         {'r', 2, kStackTop + 4, 0x2000}}));
}

TEST_F(Control, MoveToSrEndsTheRoutineAfterSetSr) {
    // The mask and two flags start different from what 0x2700 holds, mask 7 and no flags, so a
    // write that left them alone would show.
    cpu.int_mask = 0;
    cpu.flag_c = cpu.flag_n = 1;
    Outcome o = run_both(fx_move_sr, guest::fx_move_sr);
    EXPECT_EQ(o.cycles, 16);
    EXPECT_EQ(o.instructions, 1);
    EXPECT_EQ(o.cpu.pc, guest::fx_move_sr_end);
    EXPECT_EQ(compose_sr(o.cpu), 0x2700);
}

// No privilege test: in user state the write happens and the stacks swap
// (the interpreter would raise vector 8 here).
TEST_F(Control, MoveToSrInUserStateStillWritesSr) {
    // A7 holds the stack of the current state and other_sp that of the other state, so S and both
    // pointers are set together.
    cpu.flag_s = 0;
    cpu.addr_regs[7] = kUserStack;
    cpu.other_sp = kStackTop;
    Outcome o = run_native(fx_move_sr, guest::fx_move_sr);
    EXPECT_EQ(compose_sr(o.cpu), 0x2700);
    EXPECT_EQ(o.cpu.addr_regs[7], kStackTop);
    EXPECT_EQ(o.cpu.other_sp, kUserStack);
    EXPECT_EQ(o.cpu.pc, guest::fx_move_sr_end);
}

TEST_F(Control, OriToSrPassesTheWholeImmediateAndSrKeepsOnlyItsBits) {
    cpu.int_mask = 0;
    Outcome o = run_both(fx_ori_sr, guest::fx_ori_sr);
    EXPECT_EQ(o.cycles, 20);
    EXPECT_EQ(o.cpu.pc, guest::fx_ori_sr_end);
    // 0x2000 | 0x4EB9 is 0x6EB9, and the mask leaves 0x2619: S set, interrupt mask 6, and X, N and
    // C. The immediate's bits that 0xA71F removes are 0x48A0, checked once more below.
    EXPECT_EQ(compose_sr(o.cpu), (0x2000 | 0x4EB9) & 0xA71F);
    EXPECT_EQ(compose_sr(o.cpu) & 0x48A0, 0);
    EXPECT_EQ((int)o.cpu.int_mask, 6);
}

TEST_F(Control, AndiToCcrClearsCarryAndTheRoutineGoesOn) {
    cpu.flag_x = cpu.flag_n = cpu.flag_z = cpu.flag_v = cpu.flag_c = 1;
    Outcome o = run_both(fx_andi_ccr, guest::fx_andi_ccr);
    // A count of two shows that a CCR write, unlike a write to SR, does not end the routine: 20
    // cycles are its own and 4 belong to the instruction after it.
    EXPECT_EQ(o.instructions, 2);
    EXPECT_EQ(o.cycles, 20 + 4);
    EXPECT_EQ(o.cpu.pc, guest::fx_andi_ccr_end);
    EXPECT_EQ((int)o.cpu.flag_x, 1);
    EXPECT_EQ((int)o.cpu.flag_n, 1);
    EXPECT_EQ((int)o.cpu.flag_z, 1);
    EXPECT_EQ((int)o.cpu.flag_v, 1);
    EXPECT_EQ((int)o.cpu.flag_c, 0);
}

TEST_F(Control, TrapvRaisesVectorSevenOnlyWithOverflow) {
    // Without overflow the next instruction runs too, 4 + 4 cycles and a count of 2. With it, the
    // exception adds 34 cycles but no instruction.
    struct Case {
        uint8_t v;
        int64_t cycles, instructions;
        uint32_t pc;
    } cases[] = {{0, 4 + 4, 2, guest::fx_trapv_end}, {1, 4 + 34, 1, vector_target(7)}};
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(c.v);
        cpu.flag_v = c.v;
        Outcome o = run_both(fx_trapv, guest::fx_trapv);
        EXPECT_EQ(o.cycles, c.cycles);
        EXPECT_EQ(o.instructions, c.instructions);
        EXPECT_EQ(o.cpu.pc, c.pc);
        if (c.v) {
            EXPECT_EQ(read_test_long(kStackTop - 4), guest::fx_trapv_next);
        }
    }
}

TEST_F(Control, ChkSetsZClearsVAndCAndRaisesVectorSixOutOfBounds) {
    // The low word of D1 is tested as a signed value against 0 and D0, both bounds included:
    // 0x8000 is negative and raises with N set, 5 is above 3 and raises with N clear, while 3
    // against 3 passes. In bounds N keeps its earlier value, which the two cases for 0 show.
    struct Case {
        uint32_t d1, d0;
        uint8_t n_before;
        bool raised;
        uint8_t n, z;
    } cases[] = {
        {0x8000, 3, 0, true, 1, 0},
        {5, 3, 1, true, 0, 0},
        {0, 3, 1, false, 1, 1},
        {0, 3, 0, false, 0, 1},
        {3, 3, 1, false, 1, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(testing::Message() << c.d1 << "," << c.d0 << "," << (int)c.n_before);
        // The upper half is filled with ones to prove it is ignored: with D1 at 0xFFFF0000, Z must
        // still be set.
        cpu.data_regs[1] = 0xFFFF0000 | c.d1;
        cpu.data_regs[0] = c.d0;
        cpu.flag_n = c.n_before;
        cpu.flag_v = cpu.flag_c = cpu.flag_x = 1;
        Outcome o = run_both(fx_chk, guest::fx_chk);
        EXPECT_EQ((int)o.cpu.flag_n, c.n);
        EXPECT_EQ((int)o.cpu.flag_z, c.z);
        EXPECT_EQ((int)o.cpu.flag_v, 0);
        EXPECT_EQ((int)o.cpu.flag_c, 0);
        EXPECT_EQ((int)o.cpu.flag_x, 1);
        EXPECT_EQ(o.cpu.pc, c.raised ? vector_target(6) : guest::fx_chk_end);
        EXPECT_EQ(o.cycles, c.raised ? 10 + 34 : 10 + 4);
        if (c.raised) {
            EXPECT_EQ(read_test_long(kStackTop - 4), guest::fx_chk_next);
        }
    }
}

TEST_F(Control, MoveUspReadsAndWritesTheUserStackInEitherState) {
    struct Case {
        void (*routine)();
        uint32_t pc;
        uint8_t s;
    } cases[] = {{fx_move_from_usp, guest::fx_move_from_usp, 0}, {fx_move_from_usp, guest::fx_move_from_usp, 1},
                 {fx_move_to_usp, guest::fx_move_to_usp, 0}, {fx_move_to_usp, guest::fx_move_to_usp, 1}};
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(testing::Message() << std::hex << c.pc << " S=" << (int)c.s);
        cpu.flag_s = c.s;
        cpu.addr_regs[7] = 0x10A000;
        cpu.other_sp = 0x10B000;
        cpu.addr_regs[5] = 0x10C000;
        // The interpreter raises a privilege violation in user state.
        Outcome o = c.s ? run_both(c.routine, c.pc) : run_native(c.routine, c.pc);
        EXPECT_EQ(o.cycles, 4);
        // In supervisor state the user stack pointer is in other_sp, in user state it is A7
        // itself. So the read yields 0x10B000 or 0x10A000, and the write of 0x10C000 changes just
        // one of the two pointers.
        if (c.routine == fx_move_from_usp) {
            EXPECT_EQ(o.cpu.addr_regs[5], c.s ? 0x10B000u : 0x10A000u);
        } else {
            EXPECT_EQ(o.cpu.addr_regs[7], c.s ? 0x10A000u : 0x10C000u);
            EXPECT_EQ(o.cpu.other_sp, c.s ? 0x10C000u : 0x10B000u);
        }
    }
}

TEST_F(Control, DbraFromZeroWrapsTheLowWordAndFallsThrough) {
    // Counting down from zero makes the low word 0xFFFF, which ends the loop, and the borrow must
    // not reach the 0x1234 above it.
    cpu.data_regs[0] = 0x12340000;
    cpu.flag_z = 1;
    Outcome o = run_both(fx_dbra, guest::fx_dbra);
    EXPECT_EQ(o.cpu.data_regs[0], 0x1234FFFFu);
    EXPECT_EQ(o.cycles, 14);
    EXPECT_EQ(o.cpu.pc, guest::fx_dbra_end);
    EXPECT_EQ((int)o.cpu.flag_z, 1);
}

TEST_F(Control, DbccWithATrueConditionLeavesTheCounterAndFallsThrough) {
    // The condition is tested before the count: with Z set, D0 is not decremented, and the cost is
    // 12 cycles instead of the 14 of an expired counter.
    cpu.data_regs[0] = 0x12340000;
    cpu.flag_z = 1;
    Outcome o = run_both(fx_dbeq, guest::fx_dbeq);
    EXPECT_EQ(o.cpu.data_regs[0], 0x12340000u);
    EXPECT_EQ(o.cycles, 12);
    EXPECT_EQ(o.instructions, 1);
    EXPECT_EQ(o.cpu.pc, guest::fx_dbeq_end);
}

}  // namespace
