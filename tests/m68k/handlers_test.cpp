// Single instructions with a known start and end: above all the behaviours
// this system defines on purpose where the chip differs or leaves results
// undefined (which the outside vectors skip), plus the operand-dependent
// cycle charges and the register corner cases of the handlers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fake_bus.h"
#include "m68k/interp.h"

namespace {

struct Reg {
    int n;  // register number of the interface: 0-7 D, 8-15 A
    uint32_t v;
};
// One big-endian word at an even address; a long takes two entries, the high word first.
struct Mem {
    uint32_t address;
    uint16_t word;
};

constexpr int D0 = 0, D1 = 1, A0 = 8, A1 = 9, A7 = 15;
// Bit values of the condition codes in the low byte of SR; all five together make 0x1F.
constexpr uint32_t X = 0x10, N = 8, Z = 4, V = 2, C = 1;

// One row is one instruction with its start state and expected end state. Registers not listed in
// "in" start at 0, except A7 at 0x9000. Registers and memory not listed in the expected part are
// not compared, so an unwanted change there goes unnoticed unless the row names it.
struct Case {
    const char* name;
    // Opcode word first, then its extension words.
    std::vector<uint16_t> code;  // at 0x1000
    std::vector<Reg> in;
    // ORed into SR 0x2700, so X | Z starts the instruction with 0x2714.
    uint32_t ccr_in;
    std::vector<Mem> mem_in;
    std::vector<Reg> out;
    int ccr_out;  // -1: not checked
    int cycles;   // -1: not checked
    std::vector<Mem> mem_out;
};

// Expected values follow the register layout of the chip. DIVS -7 by 2 leaves the remainder -1 in
// the high word and the quotient -3 in the low word, hence 0xFFFFFFFD. LINK A7,#-8 lowers A7 from
// 0x8000 to 0x7FFC, stores that lowered value there and then adds -8, giving 0x7FF4. ABCD
// -(A7),-(A7) steps by two even for bytes: it reads 0x34 at 0x7FFE and 0x12 at 0x7FFC and stores
// 0x46 in the high byte of the word at 0x7FFC. Register shift counts are taken modulo 64, so 65
// shifts by 1.
const Case kCases[] = {
    // Divides: overflow and zero keep the flags, DIVS 0x80000000 / -1 gives 0.
    {"DIVS 0x80000000 by -1", {0x81C1}, {{D0, 0x80000000}, {D1, 0xFFFF}}, X, {}, {{D0, 0}}, X | Z, 158, {}},
    {"DIVU overflow keeps N Z C", {0x80C1}, {{D0, 0x10000}, {D1, 1}}, X | N | Z | C, {}, {{D0, 0x10000}}, 0x1F, 140, {}},
    {"DIVU by zero keeps everything", {0x80C1}, {{D0, 5}, {D1, 0}}, N | Z | V | C, {}, {{D0, 5}}, 0x0F, 38, {}},
    {"DIVS -7 by 2", {0x81C1}, {{D0, 0xFFFFFFF9}, {D1, 2}}, 0, {}, {{D0, 0xFFFFFFFD}}, N, 158, {}},
    {"DIVS 0x8000 by 1 overflows", {0x81C1}, {{D0, 0x8000}, {D1, 1}}, 0, {}, {{D0, 0x8000}}, V, 158, {}},
    // Multiplies: operand-dependent cycles.
    {"MULU 0xFFFF by 0xFFFF", {0xC0C1}, {{D0, 0xFFFF}, {D1, 0xFFFF}}, 0, {}, {{D0, 0xFFFE0001}}, N, 70, {}},
    {"MULS by 1", {0xC1C1}, {{D0, 3}, {D1, 1}}, 0, {}, {{D0, 3}}, 0, 42, {}},
    {"MULS by -1", {0xC1C1}, {{D0, 3}, {D1, 0xFFFF}}, 0, {}, {{D0, 0xFFFFFFFD}}, N, 40, {}},
    {"MULS by 0x8000", {0xC1C1}, {{D0, 1}, {D1, 0x8000}}, 0, {}, {{D0, 0xFFFF8000}}, N, 40, {}},
    {"MULS by 0x5555", {0xC1C1}, {{D0, 1}, {D1, 0x5555}}, 0, {}, {{D0, 0x5555}}, 0, 70, {}},
    {"MULS by 0", {0xC1C1}, {{D0, 1}, {D1, 0}}, 0, {}, {{D0, 0}}, Z, 38, {}},
    // Decimal: the fixed N and V rules, sticky Z.
    {"ABCD 0x99 + 0x01", {0xC101}, {{D0, 0x99}, {D1, 0x01}}, Z, {}, {{D0, 0x00}}, X | Z | C, 6, {}},
    {"ABCD 0x45 + 0x38", {0xC101}, {{D0, 0x45}, {D1, 0x38}}, 0, {}, {{D0, 0x83}}, N | V, 6, {}},
    {"SBCD 0x00 - 0x01", {0x8101}, {{D0, 0x00}, {D1, 0x01}}, 0, {}, {{D0, 0x99}}, X | N | C, 6, {}},
    {"NBCD 0x00 writes nothing", {0x4810}, {{A0, 0x3000}}, Z, {{0x3000, 0x0012}}, {}, N | Z, 12, {{0x3000, 0x0012}}},
    {"NBCD 0x01", {0x4800}, {{D0, 0x01}}, 0, {}, {{D0, 0x99}}, X | N | C, 6, {}},
    {"NBCD 0x20", {0x4800}, {{D0, 0x20}}, 0, {}, {{D0, 0x80}}, X | N | V | C, 6, {}},
    {"NBCD 0x50", {0x4800}, {{D0, 0x50}}, 0, {}, {{D0, 0x50}}, X | C, 6, {}},
    {"ABCD -(A7),-(A7)", {0xCF0F}, {{A7, 0x8000}}, 0, {{0x7FFC, 0x1200}, {0x7FFE, 0x3400}}, {{A7, 0x7FFC}}, -1, 18,
     {{0x7FFC, 0x4600}}},
    // LINK A7 pushes the lowered A7; UNLK A7 loads A7 from the stack; LEA and JMP.
    {"LINK A7,#-8", {0x4E57, 0xFFF8}, {{A7, 0x8000}}, 0, {}, {{A7, 0x7FF4}}, -1, 16, {{0x7FFC, 0x0000}, {0x7FFE, 0x7FFC}}},
    {"LINK A6,#-8", {0x4E56, 0xFFF8}, {{14, 0x1234}, {A7, 0x8000}}, 0, {}, {{14, 0x7FFC}, {A7, 0x7FF4}}, -1, 16,
     {{0x7FFE, 0x1234}}},
    {"UNLK A7", {0x4E5F}, {{A7, 0x8000}}, 0, {{0x8000, 0x0001}, {0x8002, 0x2344}}, {{A7, 0x12344}}, -1, 12, {}},
    {"LEA keeps bits 24-31", {0x43E8, 0x0000}, {{A0, 0xFF001234}}, 0, {}, {{A1, 0xFF001234}}, -1, 8, {}},
    {"PEA pushes the whole address", {0x4850}, {{A0, 0xFF001234}, {A7, 0x8000}}, 0, {}, {{A7, 0x7FFC}}, -1, 12,
     {{0x7FFC, 0xFF00}, {0x7FFE, 0x1234}}},
    // Shifts and rotates by register counts.
    {"ASL.W by 16", {0xE360}, {{D0, 1}, {D1, 16}}, 0, {}, {{D0, 0}}, X | Z | V | C, 38, {}},
    {"ASL.W by 17", {0xE360}, {{D0, 1}, {D1, 17}}, 0, {}, {{D0, 0}}, Z | V, 40, {}},
    {"ASR.B by 63", {0xE220}, {{D0, 0x80}, {D1, 63}}, 0, {}, {{D0, 0xFF}}, X | N | C, 132, {}},
    {"ROXR.W by 17", {0xE270}, {{D0, 0x1234}, {D1, 17}}, X, {}, {{D0, 0x1234}}, X | C, 40, {}},
    {"ROXL.L #1 through X", {0xE390}, {{D0, 0x80000000}}, X, {}, {{D0, 1}}, X | C, 10, {}},
    {"LSL.L D0,D0 counts by the old D0", {0xE1A8}, {{D0, 4}}, 0, {}, {{D0, 0x40}}, 0, 16, {}},
    {"LSR.W by 65 is by 1", {0xE268}, {{D0, 2}, {D1, 65}}, 0, {}, {{D0, 1}}, 0, 8, {}},
    {"LSR.L by 32", {0xE2A8}, {{D0, 0x80000000}, {D1, 32}}, 0, {}, {{D0, 0}}, X | Z | C, 72, {}},
    {"count 0 keeps X, clears C", {0xE368}, {{D0, 0x8000}, {D1, 0}}, X | C, {}, {{D0, 0x8000}}, X | N, 6, {}},
    {"ROXL count 0 copies X to C", {0xE370}, {{D0, 0}, {D1, 0}}, X, {}, {{D0, 0}}, X | Z | C, 6, {}},
    {"ROL.B by 8", {0xE338}, {{D0, 0x81}, {D1, 8}}, 0, {}, {{D0, 0x81}}, N | C, 22, {}},
    // Two memory operands on one register, byte steps of A7.
    {"CMPM.W (A0)+,(A0)+", {0xB148}, {{A0, 0x3000}}, 0, {{0x3000, 5}, {0x3002, 5}}, {{A0, 0x3004}}, Z, 12, {}},
    {"ADDX.B -(A7),-(A7)", {0xDF0F}, {{A7, 0x8000}}, X, {{0x7FFC, 0x0100}, {0x7FFE, 0x0200}}, {{A7, 0x7FFC}}, 0, 18,
     {{0x7FFC, 0x0400}}},
    {"ADDX.B zero result keeps Z", {0xD101}, {{D0, 0xFF}, {D1, 1}}, Z, {}, {{D0, 0}}, X | Z | C, 4, {}},
    // MOVEM corner cases.
    {"MOVEM.L D0/A7,-(A7)", {0x48E7, 0x8001}, {{D0, 0x11112222}, {A7, 0x8000}}, 0, {}, {{A7, 0x7FF8}}, -1, 24,
     {{0x7FF8, 0x1111}, {0x7FFA, 0x2222}, {0x7FFC, 0x0000}, {0x7FFE, 0x8000}}},
    {"MOVEM.W (A0)+,D0/A0", {0x4C98, 0x0101}, {{A0, 0x3000}}, 0, {{0x3000, 0x8001}, {0x3002, 0x1234}},
     {{D0, 0xFFFF8001}, {A0, 0x3004}}, -1, 20, {}},
    {"MOVEM empty mask", {0x48E0, 0x0000}, {{A0, 0x3000}}, 0, {}, {{A0, 0x3000}}, -1, 8, {}},
    // Bit operations, Scc, TAS, CHK, quick forms to An.
    {"BTST D1,D0 by 33", {0x0300}, {{D0, 2}, {D1, 33}}, Z, {}, {}, 0, 6, {}},
    {"BSET #0 on a set bit", {0x08D0, 0x0000}, {{A0, 0x3000}}, 0, {{0x3000, 0x0100}}, {}, 0, 16, {{0x3000, 0x0100}}},
    {"SNE D0 true", {0x56C0}, {{D0, 0x12345600}}, 0, {}, {{D0, 0x123456FF}}, -1, 6, {}},
    {"SNE D0 false", {0x56C0}, {{D0, 0x123456FF}}, Z, {}, {{D0, 0x12345600}}, -1, 4, {}},
    {"ST D0", {0x50C0}, {{D0, 0}}, 0, {}, {{D0, 0xFF}}, -1, 6, {}},
    {"TAS D0 of 0x80", {0x4AC0}, {{D0, 0x80}}, 0, {}, {{D0, 0x80}}, N, 4, {}},
    {"TAS D0 of 0", {0x4AC0}, {{D0, 0}}, 0, {}, {{D0, 0x80}}, Z, 4, {}},
    {"CHK within bounds", {0x4181}, {{D0, 5}, {D1, 10}}, N | Z | V | C, {}, {}, N, 10, {}},
    {"ADDQ.W #1,A0", {0x5248}, {{A0, 0xFFFF}}, 0, {}, {{A0, 0x10000}}, 0, 4, {}},
    {"SUBQ.W #1,A0", {0x5348}, {{A0, 0}}, Z, {}, {{A0, 0xFFFFFFFF}}, Z, 8, {}},
    {"ADDA.W #-1", {0xD0FC, 0xFFFF}, {{A0, 5}}, 0, {}, {{A0, 4}}, 0, 14, {}},
    {"CMPA.W #0x8000", {0xB0FC, 0x8000}, {{A0, 0xFFFF8000}}, 0, {}, {}, Z, 10, {}},
    {"ADDI.B ignores the high byte", {0x0600, 0xAB12}, {{D0, 1}}, 0, {}, {{D0, 0x13}}, 0, 8, {}},
    {"MOVE to CCR #0x1F", {0x44FC, 0x001F}, {}, 0, {}, {}, 0x1F, 16, {}},
    {"EXT.W of 0x80", {0x4880}, {{D0, 0x12340080}}, 0, {}, {{D0, 0x1234FF80}}, N, 4, {}},
    {"SWAP of 0x10000", {0x4840}, {{D0, 0x10000}}, 0, {}, {{D0, 1}}, 0, 4, {}},
    {"DBF with 0 falls through", {0x51C8, 0x0010}, {{D0, 0x12340000}}, 0, {}, {{D0, 0x1234FFFF}}, -1, 14, {}},
    {"DBF with 1 branches", {0x51C8, 0x0010}, {{D0, 1}}, 0, {}, {{D0, 0}}, -1, 10, {}},
    {"Bcc.B not taken", {0x6702}, {}, 0, {}, {}, -1, 8, {}},
    {"Bcc.W not taken", {0x6700, 0x0010}, {}, 0, {}, {}, -1, 12, {}},
    {"RTR with 0xFFFF", {0x4E77}, {{A7, 0x8000}}, 0, {{0x8000, 0xFFFF}, {0x8002, 0}, {0x8004, 0x2000}}, {{A7, 0x8006}},
     0x1F, 20, {}},
};

class Handlers : public ::testing::Test {
protected:
    void SetUp() override {
        interp_init();
        interp_set_cpu_type(1);
        // Also undoes the null page that NbcdOfZeroMakesNoWrite leaves in the global page tables.
        map_test_memory();
        // Clears 0x00000-0x1FFFF, which holds the vectors, the code and the operands and stacks of
        // the table. It has to come before the vector loop, whose entries it would otherwise wipe.
        // A test that uses memory higher up must set those bytes itself.
        memset(test_memory, 0, 0x20000);
        // Gives each vector its own target, so an exception ends at a recognisable address: vector
        // 5 is the long at 0x14 and points to 0x4014. The table ends at 0x3FF, well below the code
        // at 0x1000.
        for (uint32_t v = 0; v < 256; v++) {
            write_test_word(v * 4, 0);
            write_test_word(v * 4 + 2, (uint16_t)(0x4000 + 4 * v));
        }
    }
};

TEST_F(Handlers, SingleInstructions) {
    for (const Case& c : kCases) {
        // gtest calls SetUp once per test, not once per row; this extra call keeps memory written
        // by one row from reaching the next.
        SetUp();
        uint32_t at = 0x1000;
        for (uint16_t w : c.code) {
            write_test_word(at, w);
            at += 2;
        }
        for (const Mem& m : c.mem_in) write_test_word(m.address, m.word);
        // Supervisor state with interrupt mask 7, plus the condition codes of the row.
        interp_set_register(kInterpRegSr, 0x2700 | c.ccr_in);
        // Stops at A6 because A7 gets a usable stack address instead of 0. These defaults must
        // come before the row's own registers, or they would overwrite them.
        for (int r = 0; r < 15; r++) interp_set_register(r, 0);
        interp_set_register(kInterpRegA7, 0x9000);
        for (const Reg& r : c.in) interp_set_register(r.n, r.v);
        interp_set_register(kInterpRegPc, 0x1000);
        // The stopped state and the interrupt input belong to the interpreter, not to test_memory,
        // so they are set explicitly for each row.
        interp_clear_stopped();
        interp_set_irq(0);
        // A budget of 1 is spent by the first instruction that costs any cycles, so exactly one
        // runs here. The result is its full cost, not the budget: 158 for the DIVS rows.
        int32_t cycles = interp_execute(1);
        // EXPECT rather than ASSERT, so one failing row does not hide the rows after it; the name
        // in the message tells which one it was.
        for (const Reg& r : c.out) EXPECT_EQ(interp_get_register(r.n), r.v) << c.name << ": register " << r.n;
        if (c.ccr_out >= 0) {
            // Only the five condition codes are compared; the system byte of SR is left out.
            EXPECT_EQ(interp_get_register(kInterpRegSr) & 0x1F, (uint32_t)c.ccr_out) << c.name;
        }
        if (c.cycles >= 0) {
            EXPECT_EQ(cycles, c.cycles) << c.name;
        }
        // Reads test_memory directly, which makes no bus access of its own.
        for (const Mem& m : c.mem_out)
            EXPECT_EQ(read_test_word(m.address), m.word) << c.name << std::hex << " at " << m.address;
    }
}

// Counterpart of the "LEA keeps bits 24-31" row: an address register holds all 32 bits, but a jump
// drops the top byte on the way into PC, so 0xFF001234 becomes 0x001234.
TEST_F(Handlers, JumpTargetsAreMasked) {
    write_test_word(0x1000, 0x4ED0);  // JMP (A0)
    interp_set_register(kInterpRegSr, 0x2700);
    interp_set_register(A0, 0xFF001234);
    interp_set_register(kInterpRegPc, 0x1000);
    interp_execute(1);
    EXPECT_EQ(interp_get_register(kInterpRegPc), 0x001234u);
}

// The table row for NBCD of zero compares memory, which looks the same whether 0 is written back
// or not. Here the operand lies on a null page, so a write would show up in bus_log.
TEST_F(Handlers, NbcdOfZeroMakesNoWrite) {
    // Page 5 is 0x50000-0x5FFFF. The code at 0x1000 stays on a mapped page, so fetching the
    // instruction adds nothing to the log.
    unmap_test_page(5);
    // The log is global and SetUp does not empty it, so entries of earlier tests have to go first.
    bus_log.clear();
    write_test_word(0x1000, 0x4810);  // NBCD (A0)
    // X is clear here, and it has to be: NBCD computes 0 - operand - X, so with X set a zero
    // operand would give 0x99 and not zero.
    interp_set_register(kInterpRegSr, 0x2700);
    interp_set_register(A0, 0x50000);
    // This address lies above the range that SetUp clears.
    test_memory[0x50000] = 0;
    interp_set_register(kInterpRegPc, 0x1000);
    interp_execute(1);
    // The single entry is the read of the operand; a write back would make it two. ASSERT stops
    // the test before bus_log[0] is used on an empty log.
    ASSERT_EQ(bus_log.size(), 1u);
    EXPECT_EQ(bus_log[0].kind, 'r');
}

}  // namespace
