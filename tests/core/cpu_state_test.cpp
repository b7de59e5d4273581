// CPU-level events: exception frames, whole-SR writes with their stack swap,
// and the reset from the vector page.
#include <gtest/gtest.h>

#include <cstring>

#include "core/cpu_state.h"
#include "machine_fixture.h"

namespace {

// Sets up the global cpu by hand, runs one CPU-level operation and compares registers, stacked
// words and the composed SR. The tests share cpu, so each first fills it with a known byte. An
// exception test that checks the new PC plants its target with put_vector beforehand, which writes
// the vector into the ROM image and then sets up the memory map again from the images.
void put_vector(MachineFixture& m, int vector, uint32_t target) {
    // Vectors 0-31 come from the system ROM; later ones from the game's ROM.
    uint8_t* base = vector < 32 ? m.system_rom.data() : m.p_image.data();
    MachineFixture::put32(base + vector * 4, target);
    MachineConfig config = {m.p_image.data(), m.p_image.size(), m.system_rom.data(), 1, nullptr, 0};
    setup_memory_map(&config);
}

TEST(TakeException, FromUserStatePushesOnTheSupervisorStack) {
    MachineFixture machine;
    put_vector(machine, 32, 0x001234);
    memset(&cpu, 0, sizeof cpu);
    cpu.addr_regs[7] = 0x10F800;  // user stack
    cpu.other_sp = 0x10FF00;      // supervisor stack
    cpu.int_mask = 2;
    cpu.flag_c = 1;
    cycles = 100;
    take_exception(32, 0x00ABCDEF);
    EXPECT_EQ(1, cpu.flag_s);
    EXPECT_EQ(0x10F800u, cpu.other_sp);
    // The frame takes six bytes below the supervisor stack: 0x10FF00 - 6 = 0x10FEFA, with SR
    // lowest, then the high and low words of the PC.
    EXPECT_EQ(0x10FEFAu, cpu.addr_regs[7]);
    EXPECT_EQ(0x0201, read_guest_word(0x10FEFA));  // SR before: user state, mask 2, C
    EXPECT_EQ(0x00AB, read_guest_word(0x10FEFC));
    EXPECT_EQ(0xCDEF, read_guest_word(0x10FEFE));
    EXPECT_EQ(0x001234u, cpu.pc);
    // The exception costs 34 cycles on top of the 100 already on the clock.
    EXPECT_EQ(134, cycles);
    // Only S joins the old SR: the mask stays 2 and C survives, so 0x0201 becomes 0x2201.
    EXPECT_EQ(0x2201, compose_sr());
}

TEST(TakeException, FromSupervisorStateClearsTrace) {
    MachineFixture machine;
    put_vector(machine, 4, 0x000400);
    memset(&cpu, 0, sizeof cpu);
    cpu.flag_s = 1;
    cpu.flag_t = 1;
    cpu.int_mask = 7;
    cpu.addr_regs[7] = 0x10F000;
    cpu.other_sp = 0x10E000;
    take_exception(4, 0x100);
    // The stacked SR still holds T (0x8000), S (0x2000) and mask 7 (0x0700), so it must be
    // composed before trace is cleared.
    EXPECT_EQ(0xA700, read_guest_word(0x10EFFA));
    EXPECT_EQ(0, cpu.flag_t);
    // S was already set, so the stacks must not swap.
    EXPECT_EQ(0x10E000u, cpu.other_sp);
    EXPECT_EQ(0x000400u, cpu.pc);
}

TEST(TakeException, OddStackPointerWritesEvenAddresses) {
    MachineFixture machine;
    memset(&cpu, 0, sizeof cpu);
    cpu.flag_s = 1;
    cpu.addr_regs[7] = 0x10F001;
    // 0x10F001 - 6 leaves A7 at the odd 0x10EFFB, while the three words land one byte lower, from
    // 0x10EFFA. No vector is planted because the new PC is not checked.
    take_exception(5, 0x00112233);
    EXPECT_EQ(0x0011, read_guest_word(0x10EFFC));
    EXPECT_EQ(0x2233, read_guest_word(0x10EFFE));
    EXPECT_EQ(0x2000, read_guest_word(0x10EFFA));
    EXPECT_EQ(0x10EFFBu, cpu.addr_regs[7]);
}

TEST(SetSr, SwapsStacksOnlyWhenSupervisorStateChanges) {
    memset(&cpu, 0, sizeof cpu);
    cpu.addr_regs[7] = 0x1000;  // user
    cpu.other_sp = 0x2000;      // supervisor
    set_sr(0x2700);
    EXPECT_EQ(0x2000u, cpu.addr_regs[7]);
    EXPECT_EQ(0x1000u, cpu.other_sp);
    // Writing the same value again catches a swap made on every write with S set, which would
    // bring the user stack back into A7.
    set_sr(0x2700);
    EXPECT_EQ(0x2000u, cpu.addr_regs[7]);
    set_sr(0x0000);
    EXPECT_EQ(0x1000u, cpu.addr_regs[7]);
    EXPECT_EQ(0x2000u, cpu.other_sp);
}

TEST(SetSr, IgnoresUnimplementedBits) {
    memset(&cpu, 0, sizeof cpu);
    set_sr(0xFFFF);
    // What remains is T, S, the three mask bits and the five flags: 0x8000 + 0x2000 + 0x0700 +
    // 0x1F.
    EXPECT_EQ(0xA71F, compose_sr());
    struct {
        uint16_t in, out;
    } cases[] = {{0x0000, 0x0000}, {0x0011, 0x0011}, {0x8000, 0x8000}, {0x0500, 0x0500}, {0x50E0, 0x0000}};
    for (auto& c : cases) {
        // Zeroing before each case keeps bits of the previous one out of the result; 0x50E0
        // consists of unimplemented bits alone and must read back as 0.
        memset(&cpu, 0, sizeof cpu);
        set_sr(c.in);
        EXPECT_EQ(c.out, compose_sr()) << std::hex << c.in;
    }
}

TEST(CpuReset, LoadsVectorsAndEntersSupervisorState) {
    MachineFixture machine;
    machine.set_reset_vectors(0x10F300, 0xC00402);
    // Filling with 0xFF makes the fields nonzero, so a zero seen later was written by the reset.
    memset(&cpu, 0xFF, sizeof cpu);
    uint64_t resets = reset_count;
    cpu_reset();
    EXPECT_EQ(resets + 1, reset_count);
    EXPECT_EQ(0x2700, compose_sr());
    EXPECT_EQ(0x10F300u, cpu.addr_regs[7]);
    EXPECT_EQ(0xC00402u, cpu.pc);
    EXPECT_EQ(0u, cpu.other_sp);
    EXPECT_EQ(0, cpu.stopped);
    for (int i = 0; i < 8; i++) EXPECT_EQ(0u, cpu.data_regs[i]);
}

TEST(FatalBadEntry, AbortsWithTheMessage) {
    // The death test runs the call in a child process and matches its stderr against a regular
    // expression, hence the escaped dollar sign.
    EXPECT_DEATH(fatal_bad_entry(0x123456), "fatal: recompiled routine entered at \\$123456, which it does not contain");
}

}  // namespace
