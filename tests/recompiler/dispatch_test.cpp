// The coverage output under the real dispatcher: from reset the program
// runs through its routines, every call returning into a case of its
// caller, with nothing interpreted and nothing noted as uncovered; a jump
// into work RAM, or into the banked window with another bank selected, is
// interpreted until native code takes over again. The whole run equals the
// interpreter's run of as many instructions.
#include "core/dispatcher.h"
#include "core/memory_map.h"
#include "m68k/interp.h"
#include "native_fixture.h"

namespace {

class Dispatch : public NativeTest {
protected:
    void SetUp() override {
        NativeTest::SetUp();
        load_coverage_table();
        exec_init(coverage_entry_points, coverage_entry_point_count, false);
        native_instructions = native_blocks = interpreted_instructions = 0;
    }
    void TearDown() override { exec_shutdown(); }
};

TEST_F(Dispatch, FromResetEveryCallReturnsIntoNativeCode) {
    cpu.pc = guest::cov_start;
    const CpuState start = cpu;
    std::vector<uint8_t> memory(test_memory, test_memory + 0x120000);
    run_cpu(cycles + 4000);
    EXPECT_EQ(interpreted_instructions, 0u);
    EXPECT_TRUE(uncovered_entries.empty());
    EXPECT_EQ(cpu.pc, guest::cov_far);  // the program ends in a BRA to itself
    EXPECT_EQ(cpu.addr_regs[7], kStackTop);
    EXPECT_EQ(cpu.data_regs[1], 29u);   // the last subroutine's MOVEQ
    EXPECT_EQ(cpu.data_regs[2], 0xFFFFFFFEu);
    EXPECT_EQ((uint64_t)instructions, native_instructions);
    EXPECT_GT(native_blocks, 60u);

    // The same number of instructions in the interpreter from the same start.
    const CpuState native = cpu;
    memcpy(test_memory, memory.data(), memory.size());
    cpu = start;
    store_to_interpreter();
    for (uint64_t i = 0; i < native_instructions; i++) interp_execute(1);
    load_from_interpreter();
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(cpu.data_regs[i], native.data_regs[i]) << "D" << i;
        EXPECT_EQ(cpu.addr_regs[i], native.addr_regs[i]) << "A" << i;
    }
    EXPECT_EQ(cpu.pc, native.pc);
    EXPECT_EQ(compose_sr(cpu), compose_sr(native));
}

TEST_F(Dispatch, JumpIntoWorkRamIsInterpretedUntilARoutineTakesOver) {
    write_test_word(0x100400, 0x4E71);  // NOP
    write_test_word(0x100402, 0x4EF9);  // JMP cov_far
    write_test_long(0x100404, guest::cov_far);
    cpu.pc = guest::cov_ram_jump;
    run_cpu(cycles + 200);
    EXPECT_EQ(interpreted_instructions, 2u);
    EXPECT_EQ(uncovered_entries, std::vector<uint32_t>{0x100400});
    EXPECT_EQ(cpu.pc, guest::cov_far);
    EXPECT_GT(native_blocks, 2u);  // the JMP's routine, then cov_far's again and again
}

// Routines of the banked window stand for the first bank only: with another
// bank selected the dispatcher interprets the window and notes the PC.
TEST_F(Dispatch, BankedRoutinesRunOnlyWithTheFirstBank) {
    for (uint32_t bank : {0u, 0x100000u}) {
        SetUp();
        SCOPED_TRACE(bank);
        bank_offset = bank;
        write_test_long(kStackTop - 4, guest::cov_far);
        cpu.addr_regs[7] = kStackTop - 4;
        cpu.pc = guest::bank_sub;
        run_cpu(cycles + 100);
        bank_offset = 0;
        EXPECT_EQ(cpu.pc, guest::cov_far);
        EXPECT_EQ(cpu.data_regs[2], 0xFFFFFFFFu);
        EXPECT_EQ(interpreted_instructions, bank ? 2u : 0u);
        EXPECT_EQ(uncovered_entries, bank ? std::vector<uint32_t>{guest::bank_sub} : std::vector<uint32_t>{});
    }
}

}  // namespace
