// The dispatcher: routine slots, interrupt entry, the STOP state and the
// bridge to the (fake) interpreter, with small routines that keep the
// routine contract.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "core/cpu_state.h"
#include "core/dispatcher.h"
#include "core/exec_stats.h"
#include "core/scheduler.h"
#include "generated/entry_table.h"
#include "m68k/interp.h"
#include "machine_fixture.h"

namespace {

int calls_a, calls_b, calls_c;

// Each routine runs one 8-cycle instruction and continues at the next one,
// where no routine exists, so the interpreter takes over.
template <int* calls>
void counting_routine() {
    (*calls)++;
    cycles += 8;
    instructions += 1;
    cpu.pc += 2;
}
const Routine routine_a = counting_routine<&calls_a>;
const Routine routine_b = counting_routine<&calls_b>;
const Routine routine_c = counting_routine<&calls_c>;

// A tight loop that returns at the slice check.
void routine_loop() {
    while (cycles < timeslice_end) {
        cycles += 10;
        instructions += 1;
    }
}

const EntryPoint kEntries[] = {
    {0x000400, routine_a},
    {0x200400, routine_b},
    {0xC00400, routine_c},
    {0x100000, routine_a},  // work RAM has no slots: skipped
    {0x001000, routine_loop},
    {0x000040, routine_a},  // the vector page: the game's bytes there
};

struct DispatcherFixture : ::testing::Test {
    MachineFixture machine;
    void SetUp() override {
        calls_a = calls_b = calls_c = 0;
        exec_init(kEntries, sizeof kEntries / sizeof kEntries[0], false);
        memset(&cpu, 0, sizeof cpu);
        cpu.flag_s = 1;
        cpu.int_mask = 7;
        cpu.addr_regs[7] = 0x10F000;
        cycles = 0;
        pending_irq = 0;
        fakes.calls.clear();
    }
    // The uncovered entry points noted so far, as the miss list holds them.
    std::vector<std::string> noted() {
        std::string path = testing::TempDir() + "noted_" + std::to_string(getpid()) + ".txt";
        remove(path.c_str());
        testing::internal::CaptureStderr();
        dump_misses(path.c_str());
        testing::internal::GetCapturedStderr();
        std::vector<std::string> lines;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        remove(path.c_str());
        return lines;
    }
    // The fake interpreter moves PC by the given steps, one per instruction.
    void interpret_path(std::vector<uint32_t> pcs, int32_t cost = 4) {
        auto path = std::make_shared<std::vector<uint32_t>>(std::move(pcs));
        auto index = std::make_shared<size_t>(0);
        fakes.interp_step = [path, index, cost] {
            if (*index < path->size()) fakes.interp_regs[kInterpRegPc] = (*path)[(*index)++];
            return cost;
        };
    }
};

TEST_F(DispatcherFixture, SlotsIndexTheThreeRegions) {
    struct {
        uint32_t pc;
        Routine expected;
    } cases[] = {
        {0x000400, routine_a}, {0x000401, routine_a},  // bit 0 ignored by the slot
        {0x200400, routine_b}, {0xC00400, routine_c}, {0xC20400, routine_c},  // mirror shares the slot
        {0x000402, nullptr},
    };
    for (auto& c : cases) {
        Routine* slot = find_routine_slot(c.pc);
        ASSERT_NE(nullptr, slot) << std::hex << c.pc;
        EXPECT_EQ(c.expected, *slot) << std::hex << c.pc;
    }
    const uint32_t no_slot[] = {0x100000, 0x10FFFE, 0x1FFFFE, 0x300000, 0x3C0000, 0xD00000, 0xBFFFFE, 0xE00000};
    for (uint32_t pc : no_slot) EXPECT_EQ(nullptr, find_routine_slot(pc)) << std::hex << pc;
}

TEST_F(DispatcherFixture, SlotBoundaries) {
    // First and last slot of each array, and that neighbouring arrays do
    // not share a slot.
    struct {
        uint32_t pc;
        uint32_t same_slot_as;
    } cases[] = {
        {0x000000, 0x000001}, {0x0FFFFE, 0x0FFFFF}, {0x200000, 0x200001},
        {0x2FFFFE, 0x2FFFFF}, {0xC00000, 0xC20000}, {0xC1FFFE, 0xCFFFFE},
    };
    for (auto& c : cases) {
        ASSERT_NE(nullptr, find_routine_slot(c.pc)) << std::hex << c.pc;
        EXPECT_EQ(find_routine_slot(c.pc), find_routine_slot(c.same_slot_as)) << std::hex << c.pc;
    }
    EXPECT_NE(find_routine_slot(0x0FFFFE), find_routine_slot(0x200000));
    EXPECT_NE(find_routine_slot(0x2FFFFE), find_routine_slot(0xC00000));
    EXPECT_EQ(nullptr, find_routine_slot(0x100000));
    EXPECT_EQ(nullptr, find_routine_slot(0xD00000));
}

TEST_F(DispatcherFixture, SlotNumbersRunThroughTheThreeRegions) {
    // The numbering of the uncovered-entry bitmap: A from 0, B from 0x80000,
    // C from 0x100000; bit 0 and bits 24-31 are ignored, the system ROM's
    // mirrors share its slots.
    struct {
        uint32_t pc;
        int32_t number;
    } cases[] = {
        {0x000000, 0x000000}, {0x0FFFFF, 0x07FFFF}, {0x100000, -1},       {0x1FFFFE, -1},
        {0x200000, 0x080000}, {0x2FFFFE, 0x0FFFFF}, {0x300000, -1},       {0xBFFFFE, -1},
        {0xC00000, 0x100000}, {0xC1FFFE, 0x10FFFF}, {0xC20000, 0x100000}, {0xCFFFFF, 0x10FFFF},
        {0xD00000, -1},       {0x01000401, 0x000200}, {0xFF200400, 0x080200},
    };
    for (auto& c : cases) EXPECT_EQ(c.number, routine_slot_number(c.pc)) << std::hex << c.pc;
}

TEST_F(DispatcherFixture, EmptyTableLeavesEverySlotNull) {
    exec_init(kEntries, 0, false);
    for (uint32_t pc : {0x000400u, 0x200400u, 0xC00400u, 0x001000u}) EXPECT_EQ(nullptr, *find_routine_slot(pc));
    std::vector<std::string> expected = {"interp_init", "interp_set_cpu_type"};
    EXPECT_EQ(expected, fake_call_names());
    EXPECT_EQ(1u, fakes.calls[1].value);
}

TEST_F(DispatcherFixture, UnusablePcsAreInterpreted) {
    struct {
        const char* name;
        uint32_t pc;
        uint32_t bank;
        Routine expected;
    } cases[] = {
        {"program ROM", 0x000400, 0, routine_a},
        {"odd PC", 0x000401, 0, nullptr},
        {"bits 24-31 set", 0x01000400, 0, nullptr},
        {"system ROM", 0xC00400, 0, routine_c},
        {"system ROM mirror", 0xC20400, 0, nullptr},
        {"system ROM, last mirror", 0xCE0400, 0, nullptr},
        {"system ROM, bits 24-31 set", 0x80C00400, 0, nullptr},
        {"banked window, bank 0", 0x200400, 0, routine_b},
        {"banked window, other bank", 0x200400, 0x100000, nullptr},
        {"work RAM", 0x100000, 0, nullptr},
    };
    for (auto& c : cases) {
        bank_offset = c.bank;
        EXPECT_EQ(c.expected, usable_routine(c.pc)) << c.name;
    }
    bank_offset = 0;
}

// Routines of 0x000000-0x00007F were translated from the game's bytes: they
// run only while the game's vectors are mapped there. Interpreted code
// there is never noted for the recompiler.
TEST_F(DispatcherFixture, VectorPageHasRoutinesOnlyUnderTheGamesVectors) {
    EXPECT_EQ(nullptr, usable_routine(0x000040));
    cpu.pc = 0x000040;
    interpret_path({0x000044, 0x000010, 0x000400});  // a jump inside the vector page, then out
    run_cpu(12);
    EXPECT_EQ(0, calls_a);
    EXPECT_EQ(0u, uncovered_count);
    select_vector_source(0);
    EXPECT_EQ(routine_a, usable_routine(0x000040));
    cpu.pc = 0x000040;
    run_cpu(cycles + 8);
    EXPECT_EQ(1, calls_a);
    reset_memory_map();
}

TEST_F(DispatcherFixture, DroppedRegionLosesOnlyItsRoutines) {
    exec_drop_routines(kBankedWindowRegion);
    EXPECT_EQ(routine_a, *find_routine_slot(0x000400));
    EXPECT_EQ(nullptr, *find_routine_slot(0x200400));
    EXPECT_EQ(routine_c, *find_routine_slot(0xC00400));
    exec_drop_routines(kProgramRomRegion);
    exec_drop_routines(kSystemRomRegion);
    for (uint32_t pc : {0x000040u, 0x000400u, 0x001000u, 0xC00400u}) EXPECT_EQ(nullptr, *find_routine_slot(pc));
}

TEST_F(DispatcherFixture, CallsTheRoutineAndCountsIt) {
    cpu.pc = 0x001000;
    uint64_t blocks = native_blocks, natives = native_instructions;
    run_cpu(1000);
    EXPECT_EQ(1000, cycles);
    EXPECT_EQ(blocks + 1, native_blocks);
    EXPECT_EQ(natives + 100, native_instructions);
    EXPECT_TRUE(fakes.interp_budgets.empty());
}

TEST_F(DispatcherFixture, InterruptAtTheMaskIsNotTaken) {
    cpu.pc = 0x001000;
    cpu.int_mask = 3;
    pending_irq = 4;  // level 3
    run_cpu(100);
    EXPECT_EQ(0x001000u, cpu.pc);
    EXPECT_EQ(0x10F000u, cpu.addr_regs[7]);
}

TEST_F(DispatcherFixture, InterruptAboveTheMaskPushesAFrame) {
    MachineFixture::put32(machine.system_rom.data() + 0x6C, 0x001000);  // level 3 autovector
    MachineConfig config = {machine.p_image.data(), machine.p_image.size(), machine.system_rom.data(), 1,
                            nullptr, 0};
    setup_memory_map(&config);
    cpu.flag_s = 0;  // user state: the frame goes on the supervisor stack
    cpu.int_mask = 2;
    cpu.flag_z = 1;
    cpu.addr_regs[7] = 0x10E000;
    cpu.other_sp = 0x10F000;
    cpu.pc = 0x00ABCD;
    cpu.stopped = 1;
    pending_irq = 5;  // levels 3 and 1: 3 wins
    run_cpu(44);
    EXPECT_EQ(44, cycles);  // the entry alone fills the slice
    EXPECT_EQ(0x001000u, cpu.pc);
    EXPECT_EQ(0x10EFFAu, cpu.addr_regs[7]);
    EXPECT_EQ(0x10E000u, cpu.other_sp);
    EXPECT_EQ(0x0204, read_guest_word(0x10EFFA));  // old SR: user, mask 2, Z
    EXPECT_EQ(0x0000, read_guest_word(0x10EFFC));
    EXPECT_EQ(0xABCD, read_guest_word(0x10EFFE));
    EXPECT_EQ(0x2304, compose_sr());
    EXPECT_EQ(0, cpu.stopped);
    EXPECT_EQ(5, pending_irq);  // cleared only by the guest's acknowledge
}

TEST_F(DispatcherFixture, StoppedCpuIdlesToTheSliceEnd) {
    cpu.pc = 0x001000;
    cpu.stopped = 1;
    cycles = 10;
    run_cpu(5000);
    EXPECT_EQ(5000, cycles);
    EXPECT_EQ(0x001000u, cpu.pc);
}

TEST_F(DispatcherFixture, BridgeWritesSrFirstAndTheInactiveStack) {
    cpu.pc = 0x100000;  // work RAM: interpreted
    for (int i = 0; i < 8; i++) cpu.data_regs[i] = 0x100 + i, cpu.addr_regs[i] = 0x200 + i;
    cpu.other_sp = 0x300;  // the user stack pointer, in supervisor state
    pending_irq = 2;
    store_to_interpreter();
    std::vector<uint32_t> order;
    for (const FakeCall& c : fakes.calls)
        if (c.what == "interp_set_register") order.push_back(c.address);
    std::vector<uint32_t> expected = {17, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 19, 16};
    EXPECT_EQ(expected, order);
    EXPECT_EQ(0x2700u, fakes.interp_regs[kInterpRegSr]);
    EXPECT_EQ(0x300u, fakes.interp_regs[kInterpRegUsp]);
    EXPECT_EQ("interp_set_irq", fakes.calls.back().what);
    EXPECT_EQ(2u, fakes.calls.back().value);
    EXPECT_EQ(1, interp_active);

    fakes.interp_regs[kInterpRegSr] = 0x0015;  // user state, X, Z, C
    fakes.interp_regs[kInterpRegIsp] = 0x400;
    fakes.interp_regs[kInterpRegA7] = 0x500;
    fakes.interp_regs[kInterpRegPc] = 0x100010;
    fakes.interp_stopped = true;
    load_from_interpreter();
    EXPECT_EQ(0, interp_active);
    EXPECT_EQ(0x0015, compose_sr());
    EXPECT_EQ(0x500u, cpu.addr_regs[7]);
    EXPECT_EQ(0x400u, cpu.other_sp);
    EXPECT_EQ(0x100010u, cpu.pc);
    EXPECT_EQ(1, cpu.stopped);
}

TEST_F(DispatcherFixture, InterpretsUntilThePcHasARoutine) {
    cpu.pc = 0x000300;
    interpret_path({0x000302, 0x000304, 0x000400});
    uint64_t steps = interpreted_instructions;
    run_cpu(12);
    EXPECT_EQ(3u, interpreted_instructions - steps);
    EXPECT_EQ(std::vector<int32_t>(3, 1), fakes.interp_budgets);
    EXPECT_EQ(0x000400u, cpu.pc);
    EXPECT_EQ(0, calls_a);  // the slice ended with the third step
    run_cpu(20);
    EXPECT_EQ(1, calls_a);
}

TEST_F(DispatcherFixture, BankedWindowAwayFromBankZeroIsInterpreted) {
    bus_write16(0x2FFFF0, 1);
    cpu.pc = 0x200400;
    interpret_path({0x200402});
    run_cpu(4);
    EXPECT_EQ(0, calls_b);
    EXPECT_EQ(1u, fakes.interp_budgets.size());
    EXPECT_EQ(std::vector<std::string>{"200400"}, noted());
    reset_memory_map();
}

TEST_F(DispatcherFixture, JumpsAndBranchesNoteTheirTargets) {
    cpu.pc = 0x000300;
    // +4 falls through, -2 and +12 jump, +10 falls through, and 0x400 has a
    // routine, which ends the interpretation before it could be noted.
    interpret_path({0x000304, 0x000302, 0x00030E, 0x000318, 0x000400});
    run_cpu(20);
    std::vector<std::string> expected = {"000300", "000302", "00030E"};
    EXPECT_EQ(expected, noted());
    EXPECT_EQ(3u, uncovered_count);
}

TEST_F(DispatcherFixture, WorkRamIsNeverNoted) {
    cpu.pc = 0x100000;
    interpret_path({0x100040, 0x100000, 0x000300});
    run_cpu(12);
    EXPECT_EQ(std::vector<std::string>{"000300"}, noted());  // the jump out to the program ROM is
}

TEST_F(DispatcherFixture, InterpModeNotesNothing) {
    exec_init(kEntries, sizeof kEntries / sizeof kEntries[0], true);
    cpu.pc = 0x000300;
    interpret_path({0x000310, 0x000200});
    run_cpu(100);
    EXPECT_EQ(0u, uncovered_count);
}

TEST_F(DispatcherFixture, InterpOnlyRunsSlicesOfAtMost100000) {
    exec_init(kEntries, sizeof kEntries / sizeof kEntries[0], true);
    cpu.pc = 0x001000;  // has a routine, which --interp never calls
    uint64_t steps = interpreted_instructions;
    run_cpu(250000);
    EXPECT_EQ(250000, cycles);
    std::vector<int32_t> expected = {100000, 100000, 50000};
    EXPECT_EQ(expected, fakes.interp_budgets);
    EXPECT_EQ(steps, interpreted_instructions);
}

TEST_F(DispatcherFixture, ShortenedSliceEndsTheInterpretedRun) {
    exec_init(kEntries, sizeof kEntries / sizeof kEntries[0], true);
    cpu.pc = 0x100000;
    fakes.interp_step = [] {
        if (cycles == 0) shorten_timeslice(1000);  // a register write arms an earlier deadline
        return 4;
    };
    run_cpu(200000);
    EXPECT_EQ(1, fakes.interp_end_runs);
    ASSERT_GE(fakes.interp_budgets.size(), 1u);
    EXPECT_EQ(100000, fakes.interp_budgets[0]);
    EXPECT_EQ(1000, timeslice_end);
}

}  // namespace
