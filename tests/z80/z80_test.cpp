// Unit tests of the Z80 core for what the outside vectors do not reach:
// reset, interrupt acceptance in the three modes with their costs, the EI
// delay, NMI against INT, HALT, RETN, the R register, the wrap of t_states,
// and the timing, WZ and flag cases of prefixed and block instructions.
#include "sound/z80.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Drives the CPU core one instruction at a time against a flat 64 KiB array and compares
// registers, flags, stack and elapsed T-states with numbers worked out by hand. The core reaches
// the outside through four callbacks, which log what it does into globals shared by the tests.
// SetUp empties that memory and those logs, resets the core and then installs the callbacks, in
// that order because a reset clears the callback pointers. A test then pokes a program and
// registers, calls step() and checks both the CPU and the logs. Table-driven tests call SetUp
// again for each row, so rows do not affect one another.
struct PortWrite {
    uint8_t port;
    uint8_t value;
};

// Covers the full 16-bit address range, so a uint16_t address indexes it without a bounds check.
// SetUp zeroes it, and a zero byte is NOP, so code that a test does not load runs as NOPs.
uint8_t ram[0x10000];
// Addresses in the order the core wrote them. The order shows which half of a push goes first, and
// an empty list shows that an instruction did not write.
std::vector<uint16_t> writes;
std::vector<uint8_t> ports_read;
std::vector<PortWrite> ports_written;
uint8_t port_value;
// Counts memory reads, opcode fetches included, so the HALT test can show that an idle step
// touches no memory.
int reads;
void* last_user;

// Keeps the user pointer it was given, so a test can check that the core hands back the pointer
// stored in cpu.user.
uint8_t read_mem(void* user, uint16_t address) {
    ++reads;
    last_user = user;
    return ram[address];
}
void write_mem(void* user, uint16_t address, uint8_t value) {
    last_user = user;
    ram[address] = value;
    writes.push_back(address);
}
// Answers with whatever port_value holds at that moment. A test sets it before the step that
// reads, and can change it between steps.
uint8_t read_port(Z80Cpu*, uint8_t port) {
    ports_read.push_back(port);
    return port_value;
}
void write_port(Z80Cpu*, uint8_t port, uint8_t value) { ports_written.push_back({port, value}); }

class Z80Test : public ::testing::Test {
protected:
    Z80Cpu cpu;

    // z80_reset has to come before install(): it sets the callbacks to null, so the other order
    // would leave the core with nothing to call on its first fetch.
    void SetUp() override {
        std::memset(ram, 0, sizeof ram);
        writes.clear();
        ports_read.clear();
        ports_written.clear();
        port_value = 0;
        reads = 0;
        z80_reset(&cpu);
        install();
    }
    // Kept apart from SetUp so that a test that resets the core halfway can reconnect the
    // callbacks without losing its memory and logs.
    void install() {
        cpu.read_mem = read_mem;
        cpu.write_mem = write_mem;
        cpu.read_port = read_port;
        cpu.write_port = write_port;
    }
    // Pokes bytes from the given address upwards. The address is 16 bits wide, so a list that runs
    // past 0xFFFF continues at 0.
    void load(uint16_t address, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) ram[address++] = b;
    }
    // A table case's program, from address 0.
    void load(const std::vector<uint8_t>& bytes) {
        for (size_t k = 0; k < bytes.size(); ++k) ram[k] = bytes[k];
    }
    // One step; returns its T-states.
    uint32_t step() {
        // The subtraction is done on unsigned values, so the result stays right when the signed
        // counter wraps: from 0x7FFFFFFE to 0x80000002 gives 4.
        uint32_t before = static_cast<uint32_t>(cpu.t_states);
        z80_step(&cpu);
        return static_cast<uint32_t>(cpu.t_states) - before;
    }
    void set_int(bool asserted) {
        // Replaces the request bit alone. The flip-flops, the halt flag and a pending NMI share
        // this byte and must survive the change.
        cpu.lines = static_cast<uint8_t>((cpu.lines & ~kZ80IntLine) | (asserted ? kZ80IntLine : 0));
    }
    bool line(uint8_t bit) const { return (cpu.lines & bit) != 0; }
    // Reads the word on top of the stack, low byte first. The cast makes SP + 1 wrap, so with SP
    // at 0xFFFF the high byte comes from address 0.
    uint16_t stacked() const { return static_cast<uint16_t>(ram[cpu.sp] | ram[static_cast<uint16_t>(cpu.sp + 1)] << 8); }
};

// ------------------------------------------------------------ reset

TEST_F(Z80Test, ResetGivesThePowerOnState) {
    // Fields are dirtied first, so the zeros expected below come from the reset and not from the
    // state SetUp left.
    cpu.pc = 0x1234;
    cpu.b = 7;
    cpu.ix = 9;
    cpu.r = 0x55;
    cpu.interrupt_mode = 2;
    cpu.t_states = 99;
    cpu.lines = 0xFF;
    z80_reset(&cpu);
    EXPECT_EQ(cpu.read_mem, nullptr);
    EXPECT_EQ(cpu.write_port, nullptr);
    EXPECT_EQ(cpu.user, nullptr);
    EXPECT_EQ(cpu.pc, 0);
    EXPECT_EQ(cpu.sp, 0xFFFF);
    EXPECT_EQ(cpu.a, 0xFF);
    EXPECT_EQ(cpu.f, 0xFF);
    EXPECT_EQ(cpu.b, 0);
    EXPECT_EQ(cpu.ix, 0);
    EXPECT_EQ(cpu.r, 0);
    EXPECT_EQ(cpu.interrupt_mode, 0);
    EXPECT_EQ(cpu.t_states, 0);
    EXPECT_EQ(cpu.lines, 0xE0);  // the flip-flops and lines clear, bits 5-7 kept
}

TEST_F(Z80Test, FirstStepFetchesFromZeroAndPushAfShowsAllOnes) {
    ram[0x0000] = 0xF5;  // PUSH AF
    int marker;
    cpu.user = &marker;
    EXPECT_EQ(step(), 11u);
    EXPECT_EQ(last_user, &marker);
    EXPECT_EQ(cpu.pc, 1);
    // SP starts at 0xFFFF and a push lowers it by two before the low byte is stored, so A lands at
    // 0xFFFE, F at 0xFFFD and address 0xFFFF stays unused.
    EXPECT_EQ(cpu.sp, 0xFFFD);
    EXPECT_EQ(ram[0xFFFD], 0xFF);  // F
    EXPECT_EQ(ram[0xFFFE], 0xFF);  // A
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], 0xFFFD);  // the low byte goes first
}

// ------------------------------------------------------------ interrupts

// Acceptance of a maskable interrupt after a NOP, per mode.
struct AcceptanceCase {
    const char* name;
    uint8_t mode;
    uint8_t bus_byte;
    uint32_t t_states;  // NOP included
    uint16_t pc;
    // R starts at 0, so this is the number of refresh counts in the step: one for the NOP, one for
    // the acceptance, and one more in mode 0 for the instruction taken from the bus.
    uint8_t r_advance;
    // False where the instruction on the bus is a NOP: nothing is stacked, and execution simply
    // goes on at 0x1001.
    bool pushed;
};

// In mode 0 the cost is 11 for the acceptance plus that of the bus instruction: 11 + 4 = 15 for
// NOP, 11 + 11 = 22 for RST 38h. In mode 2 the vector address is I * 256 + the bus byte, so 0x12
// and 0x41 read the word at 0x1241. The odd byte shows that bit 0 is not dropped.
const AcceptanceCase kAcceptance[] = {
    {"im0_nop_on_the_bus", 0, 0x00, 4 + 15, 0x1001, 3, false},
    {"im0_rst38_on_the_bus", 0, 0xFF, 4 + 11 + 11, 0x0038, 3, true},
    {"im1", 1, 0x00, 4 + 13, 0x0038, 2, true},
    {"im2_vector_at_i_and_bus_byte", 2, 0x00, 4 + 19, 0xBEEF, 2, true},
    {"im2_odd_bus_byte", 2, 0x41, 4 + 19, 0xCAFE, 2, true},
};

TEST_F(Z80Test, MaskableInterruptAcceptancePerMode) {
    for (const AcceptanceCase& c : kAcceptance) {
        SCOPED_TRACE(c.name);
        SetUp();
        cpu.pc = 0x1000;
        cpu.sp = 0x8000;
        cpu.interrupt_mode = c.mode;
        cpu.bus_byte = c.bus_byte;
        cpu.i = 0x12;
        // Two mode 2 vectors, stored low byte first: 0xBEEF at 0x1200 and 0xCAFE at 0x1241. The
        // rows in other modes ignore them.
        load(0x1200, {0xEF, 0xBE});
        load(0x1241, {0xFE, 0xCA});
        cpu.lines |= kZ80Iff1 | kZ80Iff2;
        set_int(true);
        EXPECT_EQ(step(), c.t_states);
        EXPECT_EQ(cpu.pc, c.pc);
        EXPECT_EQ(cpu.r, c.r_advance);
        EXPECT_FALSE(line(kZ80Iff1));
        EXPECT_FALSE(line(kZ80Iff2));
        EXPECT_FALSE(line(kZ80IntLine));  // the core clears the line it accepted
        if (c.pushed) {
            EXPECT_EQ(cpu.sp, 0x7FFE);
            // The return address is that of the instruction after the NOP at 0x1000, because the
            // request is taken once the NOP has finished.
            EXPECT_EQ(stacked(), 0x1001);
            EXPECT_EQ(cpu.wz, c.pc);
        } else {
            EXPECT_EQ(cpu.sp, 0x8000);
        }
    }
}

TEST_F(Z80Test, InterruptLineIgnoredWhileDisabled) {
    cpu.interrupt_mode = 1;
    set_int(true);
    // Four T-states is the NOP alone. Reset left both flip-flops clear, so the request adds no
    // cost.
    EXPECT_EQ(step(), 4u);
    EXPECT_EQ(cpu.pc, 1);
    EXPECT_TRUE(line(kZ80IntLine));  // stays pending for the owner
}

TEST_F(Z80Test, EiDelaysTheInterruptByOneInstruction) {
    load(0x0000, {0xFB, 0x00, 0x00});  // EI; NOP
    cpu.interrupt_mode = 1;
    cpu.sp = 0x8000;
    // The request is already up before EI runs, so only EI's own delay can hold it back for the
    // first step.
    set_int(true);
    EXPECT_EQ(step(), 4u);  // EI: no acceptance yet, the flip-flops now set
    EXPECT_EQ(cpu.pc, 1);
    EXPECT_TRUE(line(kZ80Iff1));
    EXPECT_TRUE(line(kZ80Iff2));
    EXPECT_EQ(step(), 4u + 13u);  // NOP, then the interrupt
    EXPECT_EQ(cpu.pc, 0x0038);
    EXPECT_EQ(stacked(), 0x0002);
}

TEST_F(Z80Test, NmiLatchedBeforeEiWaitsForTheNextInstruction) {
    load(0x0000, {0xFB, 0x00});
    cpu.sp = 0x8000;
    // An NMI does not need the flip-flops, so this shows that the delay after EI holds back NMIs
    // as well. It stays latched through EI and is taken after the NOP at address 1, which makes
    // 0x0002 the return address.
    z80_nmi(&cpu);
    EXPECT_EQ(step(), 4u);
    EXPECT_EQ(cpu.pc, 1);
    EXPECT_TRUE(line(kZ80NmiPending));
    EXPECT_EQ(step(), 4u + 11u);
    EXPECT_EQ(cpu.pc, 0x0066);
    EXPECT_EQ(stacked(), 0x0002);
}

TEST_F(Z80Test, NmiWinsOverIntAndKeepsIff2) {
    cpu.interrupt_mode = 1;
    cpu.sp = 0x8000;
    cpu.lines |= kZ80Iff1 | kZ80Iff2;
    set_int(true);
    z80_nmi(&cpu);
    z80_nmi(&cpu);  // a second request before it is taken changes nothing
    EXPECT_EQ(step(), 4u + 11u);
    EXPECT_EQ(cpu.pc, 0x0066);
    EXPECT_EQ(cpu.wz, 0x0066);
    // One count for the NOP and one for the acceptance, which runs no fetched instruction of its
    // own.
    EXPECT_EQ(cpu.r, 2);
    EXPECT_FALSE(line(kZ80NmiPending));
    EXPECT_FALSE(line(kZ80Iff1));
    // IFF2 keeps the enable state from before the NMI, which is what RETN later copies back into
    // IFF1.
    EXPECT_TRUE(line(kZ80Iff2));
    EXPECT_TRUE(line(kZ80IntLine));  // the maskable request is still pending
    EXPECT_EQ(step(), 4u);           // ...but iff1 is clear
    EXPECT_EQ(cpu.pc, 0x0067);
}

TEST_F(Z80Test, HaltIdlesUntilAnNmiThenRetnRestoresIff1) {
    load(0x0100, {0x76});
    load(0x0066, {0xED, 0x45});  // RETN
    cpu.pc = 0x0100;
    cpu.sp = 0x8000;
    cpu.lines |= kZ80Iff1 | kZ80Iff2;
    EXPECT_EQ(step(), 4u);
    EXPECT_TRUE(line(kZ80Halted));
    // PC already points past the HALT while the CPU idles, so an interrupt stacks 0x0101 and the
    // return does not enter the halt again.
    EXPECT_EQ(cpu.pc, 0x0101);
    for (int k = 0; k < 3; ++k) {
        int reads_before = reads;
        EXPECT_EQ(step(), 4u);
        EXPECT_EQ(cpu.pc, 0x0101);
        EXPECT_EQ(reads, reads_before);  // no fetch while halted
    }
    EXPECT_EQ(cpu.r, 4);  // HALT and three idle cycles
    z80_nmi(&cpu);
    // One more idle cycle of 4, then 11 for the NMI, which also ends the halt.
    EXPECT_EQ(step(), 4u + 11u);
    EXPECT_FALSE(line(kZ80Halted));
    EXPECT_EQ(cpu.pc, 0x0066);
    EXPECT_EQ(stacked(), 0x0101);
    EXPECT_FALSE(line(kZ80Iff1));
    EXPECT_EQ(step(), 14u);  // RETN
    EXPECT_EQ(cpu.pc, 0x0101);
    // The NMI cleared IFF1 but kept IFF2 set, so RETN's copy turns maskable interrupts back on.
    EXPECT_TRUE(line(kZ80Iff1));
}

TEST_F(Z80Test, HaltLeftByAMaskableInterrupt) {
    load(0x0200, {0x76});
    cpu.pc = 0x0200;
    cpu.sp = 0x8000;
    cpu.interrupt_mode = 1;
    cpu.lines |= kZ80Iff1 | kZ80Iff2;
    EXPECT_EQ(step(), 4u);
    EXPECT_EQ(step(), 4u);
    set_int(true);
    // The step is one idle cycle plus the mode 1 acceptance. The stacked 0x0201 is the address
    // after the HALT.
    EXPECT_EQ(step(), 4u + 13u);
    EXPECT_FALSE(line(kZ80Halted));
    EXPECT_EQ(cpu.pc, 0x0038);
    EXPECT_EQ(stacked(), 0x0201);
}

TEST_F(Z80Test, RetiReturnsWithoutTouchingTheFlipFlops) {
    load(0x0000, {0xED, 0x4D});
    cpu.sp = 0x8000;
    load(0x8000, {0x34, 0x12});
    // The two flip-flops start out different, so a copy of IFF2 into IFF1, as RETN does, would
    // show up here.
    cpu.lines |= kZ80Iff2;
    EXPECT_EQ(step(), 14u);
    EXPECT_EQ(cpu.pc, 0x1234);
    EXPECT_EQ(cpu.wz, 0x1234);
    EXPECT_FALSE(line(kZ80Iff1));
    EXPECT_TRUE(line(kZ80Iff2));
}

TEST_F(Z80Test, DiClearsBothFlipFlopsAtOnce) {
    load(0x0000, {0xF3});
    cpu.interrupt_mode = 1;
    cpu.lines |= kZ80Iff1 | kZ80Iff2;
    set_int(true);
    // Interrupts were enabled and a request was waiting, yet the step costs just DI's own 4: the
    // request is checked after the instruction, when the flip-flops are already clear.
    EXPECT_EQ(step(), 4u);
    EXPECT_EQ(cpu.pc, 1);
    EXPECT_FALSE(line(kZ80Iff1));
    EXPECT_FALSE(line(kZ80Iff2));
}

// ------------------------------------------------------------ R and time

TEST_F(Z80Test, RCountsSevenBitsAndLdRaSetsBitSeven) {
    load(0x0000, {0xED, 0x4F, 0x00, 0x00});  // LD R,A; NOP; NOP
    cpu.a = 0xFF;
    step();
    // The load happens after the instruction's two fetches have been counted, so R holds exactly
    // A.
    EXPECT_EQ(cpu.r, 0xFF);
    step();
    EXPECT_EQ(cpu.r, 0x80);  // bits 0-6 wrap, bit 7 stays
    step();
    EXPECT_EQ(cpu.r, 0x81);
}

TEST_F(Z80Test, LdARReadsRAfterItsOwnFetchesAndCopiesIff2) {
    load(0x0000, {0xED, 0x5F});
    cpu.r = 0x10;
    cpu.lines |= kZ80Iff2;
    EXPECT_EQ(step(), 9u);
    // The two opcode fetches raise R from 0x10 to 0x12 before it is copied.
    EXPECT_EQ(cpu.a, 0x12);
    EXPECT_TRUE(cpu.f & 0x04);  // P/V from IFF2
}

TEST_F(Z80Test, TStatesWrapAcrossTwoToTheThirtyFirst) {
    cpu.t_states = 0x7FFFFFFE;
    uint32_t spent = step();
    EXPECT_EQ(spent, 4u);
    EXPECT_EQ(cpu.t_states, static_cast<int32_t>(0x80000002u));
    // The second crossing is from negative to positive: -2 + 4 = 2.
    cpu.t_states = -2;
    EXPECT_EQ(step(), 4u);
    EXPECT_EQ(cpu.t_states, 2);
}

// T-states and R of single instructions the vectors time differently or
// not at all.
struct TimingCase {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t t_states;
    // Opcode fetches, prefixes included. In the DD CB forms the displacement and the final opcode
    // do not count, which gives 2 for a four-byte instruction.
    uint8_t r_advance;
    uint16_t pc_after;
};

// An ignored prefix costs 4 T-states and one R count on top of the instruction it precedes: DD DD
// 21 is 4 + 4 + 10 = 18. Reset leaves F at 0xFF, so conditions on NZ fail and those on Z hold. HL
// and IX are 0, so memory operands fall in the first bytes of the program itself, which does not
// matter because just the time, R and PC are compared.
const TimingCase kTiming[] = {
    {"prefix_chain_dd_dd_ld_ix", {0xDD, 0xDD, 0x21, 0x34, 0x12}, 18, 3, 5},
    {"dd_ignored_ld_b_a", {0xDD, 0x47}, 8, 2, 2},
    {"fd_dd_chain_ignored_nop", {0xFD, 0xDD, 0x00}, 12, 3, 3},
    {"dd_ed_neg", {0xDD, 0xED, 0x44}, 12, 3, 3},
    {"dd_cb_bit", {0xDD, 0xCB, 0x02, 0x46}, 20, 2, 4},
    {"dd_cb_rlc", {0xDD, 0xCB, 0x02, 0x06}, 23, 2, 4},
    {"cb_bit_hl", {0xCB, 0x46}, 12, 2, 2},
    {"cb_set_hl", {0xCB, 0xC6}, 15, 2, 2},
    {"cb_rl_b", {0xCB, 0x10}, 8, 2, 2},
    {"jr_cc_not_taken", {0x20, 0x10}, 7, 1, 2},  // Z is set after reset
    {"jr_cc_taken", {0x28, 0x10}, 12, 1, 0x12},
    {"call_cc_not_taken", {0xC4, 0x00, 0x30}, 10, 1, 3},
    {"call_cc_taken", {0xCC, 0x00, 0x30}, 17, 1, 0x3000},
    {"ret_cc_not_taken", {0xC0}, 5, 1, 1},
    {"jp_cc_not_taken", {0xC2, 0x00, 0x30}, 10, 1, 3},
    {"jp_cc_taken", {0xCA, 0x00, 0x30}, 10, 1, 0x3000},
    {"dd_ld_ixh_n", {0xDD, 0x26, 0x55}, 11, 2, 3},
    {"dd_inc_ix_d", {0xDD, 0x34, 0x01}, 23, 2, 3},
    {"dd_jp_ix", {0xDD, 0xE9}, 8, 2, 0},
};

TEST_F(Z80Test, InstructionTimingAndR) {
    for (const TimingCase& c : kTiming) {
        SCOPED_TRACE(c.name);
        SetUp();
        cpu.sp = 0x8000;
        load(c.bytes);
        EXPECT_EQ(step(), c.t_states);
        EXPECT_EQ(cpu.r, c.r_advance);
        EXPECT_EQ(cpu.pc, c.pc_after);
    }
}

// ------------------------------------------------------------ block instructions

TEST_F(Z80Test, LdirCopiesThreeBytesOverThreeSteps) {
    load(0x0000, {0xED, 0xB0});
    load(0x4000, {1, 2, 3});
    cpu.h = 0x40;
    cpu.l = 0x00;
    cpu.d = 0x50;
    cpu.e = 0x00;
    cpu.b = 0;
    cpu.c = 3;
    // While BC is not zero after the copy, PC goes back to the ED prefix and the pass costs 21.
    // The last pass costs 16 and lets PC move on.
    EXPECT_EQ(step(), 21u);
    EXPECT_EQ(cpu.pc, 0);
    EXPECT_EQ(cpu.wz, 1);
    EXPECT_EQ(step(), 21u);
    EXPECT_EQ(step(), 16u);
    EXPECT_EQ(cpu.pc, 2);
    EXPECT_EQ(cpu.b | cpu.c, 0);
    EXPECT_FALSE(cpu.f & 0x04);
    EXPECT_EQ(ram[0x5000], 1);
    EXPECT_EQ(ram[0x5002], 3);
    EXPECT_EQ(cpu.r, 6);  // two fetches per repetition
}

TEST_F(Z80Test, OtdrRepeatsAtTwentyOneTStates) {
    load(0x0000, {0xED, 0xBB});
    load(0x4000, {0xAA, 0xBB});
    cpu.h = 0x40;
    cpu.l = 0x01;
    cpu.b = 2;
    cpu.c = 0x7E;
    EXPECT_EQ(step(), 21u);
    EXPECT_EQ(cpu.pc, 0);
    // B went from 2 to 1, so Z is still clear and the instruction repeats.
    EXPECT_FALSE(cpu.f & 0x40);
    EXPECT_EQ(step(), 16u);
    EXPECT_EQ(cpu.pc, 2);
    EXPECT_TRUE(cpu.f & 0x40);  // Z: B reached 0
    ASSERT_EQ(ports_written.size(), 2u);
    EXPECT_EQ(ports_written[0].port, 0x7E);
    // HL counts down from 0x4001, so 0xBB goes out before 0xAA.
    EXPECT_EQ(ports_written[0].value, 0xBB);
    EXPECT_EQ(ports_written[1].value, 0xAA);
    EXPECT_EQ(cpu.wz, static_cast<uint16_t>(0x007E - 2));  // BC after the step - 2
}

TEST_F(Z80Test, CpirFindingTheByteAtOnceAdvancesWzByTwo) {
    load(0x0000, {0xED, 0xB1});
    load(0x4000, {0x42});
    cpu.a = 0x42;
    cpu.h = 0x40;
    cpu.l = 0x00;
    cpu.b = 0;
    cpu.c = 5;
    cpu.wz = 0x1000;
    EXPECT_EQ(step(), 16u);
    // The match ends the search with BC still at 4, so PC moves on although bytes remain to be
    // compared.
    EXPECT_EQ(cpu.pc, 2);
    EXPECT_TRUE(cpu.f & 0x40);  // Z
    EXPECT_TRUE(cpu.f & 0x04);  // BC still 4
    EXPECT_EQ(cpu.wz, 0x1002);
}

TEST_F(Z80Test, CpdrWzWhileRepeatingAndAtTheEnd) {
    load(0x0000, {0xED, 0xB9});
    load(0x4000, {0x42, 0x00});
    cpu.a = 0x42;
    cpu.h = 0x40;
    cpu.l = 0x01;
    cpu.b = 0;
    cpu.c = 5;
    cpu.wz = 0x1000;
    // The byte at 0x4001 is 0x00 and does not match, so this pass repeats and HL drops to 0x4000.
    EXPECT_EQ(step(), 21u);
    EXPECT_EQ(cpu.wz, 0x0FFF);  // as CPD, no more
    EXPECT_EQ(step(), 16u);     // found at 0x4000
    EXPECT_EQ(cpu.wz, 0x0FFF);  // CPD's - 1, then 1 more
}

// ------------------------------------------------------------ prefixed forms

TEST_F(Z80Test, IndexedLoadsUseTheRealHAndL) {
    load(0x0000, {0xDD, 0x7E, 0x05, 0xDD, 0x66, 0xFF});
    ram[0x1005] = 0x77;
    ram[0x0FFF] = 0x99;
    cpu.ix = 0x1000;
    step();
    EXPECT_EQ(cpu.a, 0x77);
    EXPECT_EQ(cpu.wz, 0x1005);
    // The displacement 0xFF is signed: 0x1000 - 1 = 0x0FFF. The value goes to H itself, not to the
    // high half of IX, which is why IX is checked as well.
    step();
    EXPECT_EQ(cpu.h, 0x99);
    EXPECT_EQ(cpu.ix, 0x1000);
}

TEST_F(Z80Test, IndexedCbWritesMemoryAndCopiesIntoTheRegisterField) {
    load(0x0000, {0xDD, 0xCB, 0x02, 0x06, 0xDD, 0xCB, 0x02, 0x00});
    ram[0x1002] = 0x81;
    cpu.ix = 0x1000;
    cpu.b = 0x55;
    step();
    // RLC turns 0x81 into 0x03. The register field of opcode 0x06 is 6, which names no register,
    // so B keeps 0x55.
    EXPECT_EQ(ram[0x1002], 0x03);
    EXPECT_EQ(cpu.b, 0x55);
    EXPECT_EQ(cpu.wz, 0x1002);
    step();
    // The same rotation with register field 0: 0x03 becomes 0x06 in memory, and B receives a copy.
    EXPECT_EQ(ram[0x1002], 0x06);
    EXPECT_EQ(cpu.b, 0x06);
}

TEST_F(Z80Test, BitOnHlReadsOnlyAndTakesXYFromWz) {
    load(0x0000, {0xCB, 0x46, 0xCB, 0x7E});
    ram[0x4000] = 0x80;
    cpu.h = 0x40;
    cpu.l = 0x00;
    cpu.wz = 0x2800;
    step();
    EXPECT_TRUE(writes.empty());
    // Bit 0 of 0x80 is clear, so Z and P/V are set. The high byte of WZ is 0x28, exactly bits 5
    // and 3. The mask leaves out carry, which BIT does not change.
    EXPECT_EQ(cpu.f & 0xFE, 0x40 | 0x28 | 0x10 | 0x04);  // Z, Y and X of WZ's high byte, H, P/V
    step();
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(cpu.f & 0xC4, 0x80);  // S set, Z and P/V clear
}

// ------------------------------------------------------------ ports and WZ

TEST_F(Z80Test, InAndOutWithAnImmediatePort) {
    load(0x0000, {0xDB, 0x04, 0xD3, 0x04, 0xD3, 0xFF});
    cpu.a = 0x12;
    port_value = 0x34;
    step();
    ASSERT_EQ(ports_read.size(), 1u);
    EXPECT_EQ(ports_read[0], 0x04);
    EXPECT_EQ(cpu.a, 0x34);
    // WZ takes the old A as its high byte and the byte read plus one as its low byte: 0x12 and
    // 0x34 + 1.
    EXPECT_EQ(cpu.wz, 0x1235);
    cpu.a = 0x12;
    step();
    EXPECT_EQ(cpu.wz, 0x1205);
    ASSERT_EQ(ports_written.size(), 1u);
    EXPECT_EQ(ports_written[0].port, 0x04);
    EXPECT_EQ(ports_written[0].value, 0x12);
    step();
    EXPECT_EQ(cpu.wz, 0x1300);  // n + 1 = 0x100 carries into bit 8
}

TEST_F(Z80Test, InWithAByteOfAllOnesSetsWzBitEight) {
    load(0x0000, {0xDB, 0x04});
    cpu.a = 0x12;
    port_value = 0xFF;
    step();
    // 0xFF + 1 = 0x100, whose bit 8 joins the 0x1200 from A.
    EXPECT_EQ(cpu.wz, 0x1300);
}

TEST_F(Z80Test, RegisterPortFormsPassC) {
    load(0x0000, {0xED, 0x78, 0xED, 0x71, 0xED, 0x70});
    cpu.b = 0xAB;
    cpu.c = 0x0C;
    port_value = 0x00;
    EXPECT_EQ(step(), 12u);
    EXPECT_EQ(cpu.a, 0x00);
    EXPECT_TRUE(cpu.f & 0x40);
    EXPECT_EQ(step(), 12u);
    ASSERT_EQ(ports_written.size(), 1u);
    EXPECT_EQ(ports_written[0].port, 0x0C);
    // ED 71 has no source register and sends 0.
    EXPECT_EQ(ports_written[0].value, 0x00);
    port_value = 0x80;
    step();  // IN F,(C): flags only
    EXPECT_EQ(cpu.a, 0x00);
    // 0x80 sets S, is not zero and has odd parity, so of S, Z and P/V just S remains.
    EXPECT_EQ(cpu.f & 0xC4, 0x80);
    EXPECT_EQ(ports_read, (std::vector<uint8_t>{0x0C, 0x0C}));
}

// ------------------------------------------------------------ undefined ED opcodes

// Each value is reported the first time it runs, and never again in the
// process (no other test of this program runs these opcodes).
TEST_F(Z80Test, UndefinedEdOpcodesPrintOnceEachAndActAsEightTStateNops) {
    load(0x0000, {0xED, 0x77, 0xED, 0x4E, 0xED, 0x4E, 0xED, 0x77});
    // Mode 1 is set beforehand so that a change of interrupt mode by ED 4E would be noticed.
    cpu.interrupt_mode = 1;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 4; i++) EXPECT_EQ(step(), 8u) << i;
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "unknown ED opcode: 77\nunknown ED opcode: 4E\n");
    EXPECT_EQ(cpu.r, 8);
    EXPECT_EQ(cpu.pc, 8);
    EXPECT_EQ(cpu.interrupt_mode, 1);
    // A reset of the core does not make them new.
    z80_reset(&cpu);
    // The reset has put PC back to 0 but also removed the callbacks, and memory still holds the
    // program, so the next step runs ED 77 again.
    install();
    testing::internal::CaptureStderr();
    EXPECT_EQ(step(), 8u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// ------------------------------------------------------------ flags

struct FlagCase {
    const char* name;
    std::vector<uint8_t> bytes;
    uint8_t a_before;
    uint8_t f_before;
    uint8_t a_after;
    uint8_t f_after;
};

// After an addition DAA adds 0x66 to 0x9A, which gives 0x100: A is 0 with carry and half carry
// set. After a subtraction with half carry it takes 6 from 0x0F, which leaves 9. NEG of 0x80
// overflows back to 0x80. CCF moves the old carry into H before it inverts it.
const FlagCase kFlags[] = {
    {"neg_0x80", {0xED, 0x44}, 0x80, 0x00, 0x80, 0x80 | 0x04 | 0x02 | 0x01},
    {"neg_0", {0xED, 0x44}, 0x00, 0x01, 0x00, 0x40 | 0x02},
    {"scf_copies_a", {0x37}, 0x28, 0x00, 0x28, 0x28 | 0x01},
    {"ccf_with_carry", {0x3F}, 0x00, 0x01, 0x00, 0x10},
    {"ex_af_twice", {0x08, 0x08}, 0x12, 0xD7, 0x12, 0xD7},
    {"daa_after_add", {0x27}, 0x9A, 0x00, 0x00, 0x40 | 0x10 | 0x04 | 0x01},
    {"daa_after_sub", {0x27}, 0x0F, 0x12, 0x09, 0x08 | 0x04 | 0x02},
    {"cpl", {0x2F}, 0x0F, 0x00, 0xF0, 0x20 | 0x10 | 0x02},
};

TEST_F(Z80Test, FlagResults) {
    for (const FlagCase& c : kFlags) {
        SCOPED_TRACE(c.name);
        SetUp();
        load(c.bytes);
        cpu.a = c.a_before;
        cpu.f = c.f_before;
        // The alternate pair differs from A and F in the table, so the double exchange row would
        // fail if just one of the two exchanges took place.
        cpu.a_alt = 0x34;
        cpu.f_alt = 0x56;
        while (cpu.pc < c.bytes.size()) step();
        EXPECT_EQ(cpu.a, c.a_after);
        EXPECT_EQ(cpu.f, c.f_after);
    }
}

}  // namespace
