// verify_block: hand-written routines that keep (or deliberately break) the
// routine contract, replayed by the real interpreter over guest code placed
// in a small P image; the report is compared line by line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "chip_fakes.h"
#include "core/cpu_state.h"
#include "core/dispatcher.h"
#include "core/exec_stats.h"
#include "core/memory_map.h"
#include "core/verify.h"
#include "generated/entry_table.h"
#include "m68k/interp.h"
#include "support/verify_blocks.h"

namespace {

// Checks what verify_block compares, prints and leaves behind when a native routine and the
// interpreter run the same guest instructions. A test places guest words in the P image, sets
// registers and passes a routine to the fixture's verify(), which returns the report text. The
// routines work on the CPU record, the clock and guest memory through globals, so SetUp has to run
// before a block that needs a fresh start, and registers are set after it. The last test goes
// through run_cpu instead, so that the dispatcher starts the checks.
constexpr uint32_t kCodePc = 0x001000;  // every block's guest code starts here
constexpr uint32_t kData = 0x100100;    // a work RAM address the blocks use
constexpr uint64_t kPSize = 0x300000;   // 1 MB fixed, 2 MB banked

// The routines see the test's settings through these (a routine takes no
// arguments).
void (*tamper)();  // called at the end of nop_routine
int access_count;  // writes made by many_writes_routine

// ---- routines; each adds its guest instructions' costs as generated code does

// nop
void nop_routine() {
    cycles += 4;
    instructions += 1;
    cpu.pc = kCodePc + 2;
    // Runs after the correct effects of the nop, so whatever it changes is the whole difference
    // from the replay.
    if (tamper) tamper();
}

// move.w d0,(a0) / addq.w #1,d0 / move.w (a0),d1
void move_add_routine() {
    // The three instructions cost 8 + 4 + 8 = 20 cycles.
    native_move_w_d0_to_a0();
    native_addq_w_1_d0();
    cycles += 8;
    instructions += 1;
    // Reads back what the first move stored, so D1 gets D0 as it was before the add.
    uint16_t v = read_guest_word(cpu.addr_regs[0]);
    cpu.data_regs[1] = (cpu.data_regs[1] & 0xFFFF0000) | v;
    set_logic_flags16(v);
    cpu.pc = kCodePc + 6;
}

// trap #0
void trap_routine() {
    cycles += 4;
    instructions += 1;
    // The exception entry sets the PC from vector 32; the address passed is the one after the
    // trap, where an RTE would resume.
    take_exception(32, kCodePc + 2);
}

// move.b d0,(a0)
void byte_write_routine() {
    cycles += 8;
    instructions += 1;
    write_guest_byte(cpu.addr_regs[0], (uint8_t)cpu.data_regs[0]);
    set_logic_flags8((uint8_t)cpu.data_regs[0]);
    cpu.pc = kCodePc + 2;
}

// move.w d0,(a0) (faulty versions below)
void word_write_routine() {
    native_move_w_d0_to_a0();
    cpu.pc = kCodePc + 2;
}

// A faulty move.w d0,(a0): writes one word further on and also sets D1.
void misplaced_write_routine() {
    cycles += 8;
    instructions += 1;
    write_guest_word(cpu.addr_regs[0] + 2, (uint16_t)cpu.data_regs[0]);
    // The flags follow D0 as in the correct move, so only the address and D1 differ from the
    // replay.
    set_logic_flags16((uint16_t)cpu.data_regs[0]);
    cpu.data_regs[1] = 7;
    cpu.pc = kCodePc + 2;
}

// A faulty move.b d0,(a0): stores the byte 0x12 whatever D0 holds.
void wrong_byte_routine() {
    cycles += 8;
    instructions += 1;
    write_guest_byte(cpu.addr_regs[0], 0x12);
    // Flags come from D0, not from the stored 0x12, so the register state agrees and the bus value
    // is the only mismatch.
    set_logic_flags8((uint8_t)cpu.data_regs[0]);
    cpu.pc = kCodePc + 2;
}

// A faulty move.w (a0),d1 / move.w (a0),d2: reads (a0) + 2 first.
void misplaced_reads_routine() {
    cycles += 16;
    instructions += 2;
    // The addresses of the two reads are swapped against a correct first read, so the very first
    // logged access already disagrees with the replay.
    uint16_t first = read_guest_word(cpu.addr_regs[0] + 2);
    uint16_t second = read_guest_word(cpu.addr_regs[0]);
    cpu.data_regs[1] = (cpu.data_regs[1] & 0xFFFF0000) | first;
    cpu.data_regs[2] = (cpu.data_regs[2] & 0xFFFF0000) | second;
    set_logic_flags16(second);
    cpu.pc = kCodePc + 4;
}

// A faulty move.w (a0),d1 that writes D0 there instead.
void write_for_read_routine() {
    cycles += 8;
    instructions += 1;
    write_guest_word(cpu.addr_regs[0], (uint16_t)cpu.data_regs[0]);
    cpu.pc = kCodePc + 2;
}

// A faulty move.w (a0),d1 or move.w d0,(a0) that makes no access at all.
void silent_routine() {
    cycles += 8;
    instructions += 1;
    // Registers and flags stay as they were; the missing access is what the replay has to notice.
    cpu.pc = kCodePc + 2;
}

// Five of move.w d0,(a0)+ that write access_count words.
void many_writes_routine() {
    cycles += 40;
    instructions += 5;
    // The number of writes is independent of the five instructions: 5 matches the replay, 70 or
    // 5000 leaves native accesses over.
    for (int i = 0; i < access_count; i++) write_guest_word(cpu.addr_regs[0] + 2 * i, (uint16_t)cpu.data_regs[0]);
    // Five word post-increments, 5 x 2 bytes, whatever access_count is, so A0 agrees with the
    // replay and only the bus log can differ.
    cpu.addr_regs[0] += 10;
    set_logic_flags16((uint16_t)cpu.data_regs[0]);
    cpu.pc = kCodePc + 10;
}

// A faulty stop #$2700 / moveq #5,d1 that runs past the STOP.
void past_stop_routine() {
    cycles += 8;
    instructions += 2;
    cpu.data_regs[1] = 5;
    cpu.flag_n = cpu.flag_z = cpu.flag_v = cpu.flag_c = 0;
    // Past both instructions: STOP takes four bytes and MOVEQ two, while the replay halts at
    // kCodePc + 4.
    cpu.pc = kCodePc + 6;
}

// Every test gets new ROM buffers, and the memory map points into them, so a test has to call
// place() or code() before it runs a block.
struct VerifyFixture : ::testing::Test {
    std::vector<uint8_t> p_image = std::vector<uint8_t>(kPSize);
    std::vector<uint8_t> system_rom = std::vector<uint8_t>(131072);

    // Tests with a table of cases also call this directly before each case. It leaves the P image
    // and the map alone, so code placed earlier stays valid, but it clears the registers, the
    // counters, tamper and access_count, which must be set afterwards.
    void SetUp() override {
        chip_calls.clear();
        memset(work_ram, 0, sizeof work_ram);
        interp_init();
        interp_set_cpu_type(1);
        reset_block_cpu(kCodePc);
        // A start other than 0 shows that the cost is added to the clock: a 20-cycle block ends at
        // 1020.
        cycles = 1000;
        instructions = 0;
        timeslice_end = INT64_MAX;
        verify_blocks = 0;
        mismatch_count = 0;
        tamper = nullptr;
        access_count = 0;
    }
    void TearDown() override { tamper = nullptr; }

    // Places big-endian words in the P image and maps it (page 0 is copied
    // into the vector page when the map is built, so the code goes in first).
    void place(uint32_t address, const std::vector<uint16_t>& words) {
        // Words placed by earlier calls stay in the image, so a vector and the code can be placed
        // separately and the last map holds both.
        place_words(p_image.data(), address, words.data(), words.size());
        MachineConfig config = {p_image.data(), kPSize, system_rom.data(), 1, nullptr, 0};
        setup_memory_map(&config);
    }
    void code(const std::vector<uint16_t>& words) { place(kCodePc, words); }

    // verify_block with its standard error.
    std::string verify(Routine routine) {
        // The mismatch report goes to standard error, so a block that matches gives an empty
        // string.
        testing::internal::CaptureStderr();
        verify_block(routine);
        return testing::internal::GetCapturedStderr();
    }
};

// Every field of two register records, bytes of padding aside.
bool same_state(const CpuState& a, const CpuState& b) {
    // Stricter than the verifier's own comparison: T, stopped and PC bits 24-31 count here too.
    return !memcmp(a.data_regs, b.data_regs, sizeof a.data_regs) &&
           !memcmp(a.addr_regs, b.addr_regs, sizeof a.addr_regs) && a.other_sp == b.other_sp && a.pc == b.pc &&
           a.flag_x == b.flag_x && a.flag_n == b.flag_n && a.flag_z == b.flag_z && a.flag_v == b.flag_v &&
           a.flag_c == b.flag_c && a.flag_s == b.flag_s && a.flag_t == b.flag_t && a.int_mask == b.int_mask &&
           a.stopped == b.stopped;
}

// The header for blocks of one instruction; the count is the one the native routine adds, and
// tests of longer blocks spell out their own.
const char kHeader1[] = "[verify] MISMATCH in block entered at $001000 (1 instructions)\n";

// In the 0xFFFF case the add gives 0 with X and C set, then the last move reads 0xFFFF, sets N and
// clears C; X alone carries the add's overflow into the final state, where SR is 2718.
TEST_F(VerifyFixture, MatchingBlocksReportNothing) {
    struct {
        const char* name;
        std::vector<uint16_t> code;
        Routine routine;
        uint32_t d0, a0;
    } cases[] = {
        {"move.w d0,(a0); addq.w #1,d0; move.w (a0),d1", {0x3080, 0x5240, 0x3210}, move_add_routine, 0x1234, kData},
        {"addq.w #1,d0 to zero sets X and C", {0x3080, 0x5240, 0x3210}, move_add_routine, 0xFFFF, kData},
        {"trap #0 through the exception entry", {0x4E40}, trap_routine, 0, 0},
        {"move.b d0,(a0) to the video chip", {0x1080}, byte_write_routine, 0x12, 0x3C0001},
        {"move.b d0,(a0) to an I/O port", {0x1080}, byte_write_routine, 0x80, 0x300001},
    };
    // Vector 32 lies at 32 x 4 = 0x80 and holds the handler address 0x00002000. It stays in the
    // image, so the map built by each later code() call includes it.
    place(0x80, {0x0000, 0x2000});  // vector 32
    for (auto& c : cases) {
        SetUp();
        code(c.code);
        cpu.data_regs[0] = c.d0;
        cpu.addr_regs[0] = c.a0;
        EXPECT_EQ("", verify(c.routine)) << c.name;
        // One checked block proves that the empty report comes from a comparison and not from a
        // skipped check.
        EXPECT_EQ(1u, verify_blocks) << c.name;
        EXPECT_EQ(0u, mismatch_count) << c.name;
    }
}

TEST_F(VerifyFixture, ByteWriteToTheVideoChipIsSeenOnceByTheChip) {
    code({0x1080});  // move.b d0,(a0)
    cpu.data_regs[0] = 0x12;
    cpu.addr_regs[0] = 0x3C0001;
    // No mismatch: the native log held exactly the one byte write that the
    // replay met in address, size and value.
    EXPECT_EQ("", verify(byte_write_routine));
    // The byte for the odd address arrives as a word at the even address with 0x12 in both halves.
    // A second entry would mean that the replay had reached the chip.
    const std::vector<ChipCall> seen = {{"lspc_write", 0x3C0000, 0x1212}};
    EXPECT_EQ(seen, chip_calls);
}

TEST_F(VerifyFixture, ChipSeesOnlyTheNativeWriteWhenTheReplayDiffers) {
    code({0x1080});  // move.b d0,(a0)
    cpu.data_regs[0] = 0x34;
    cpu.addr_regs[0] = 0x3C0001;
    // The report names the first differing access, then lists both logs side by side, then the
    // instructions replayed. There are no register lines because the flags agree.
    EXPECT_EQ(std::string(kHeader1) +
                  "  bus: interpreter write8 $3C0001=34 where native did write8 $3C0001=12\n"
                  "    native W8 $3C0001=12            interp W8 $3C0001=34\n"
                  "    001000  move.b  D0, (A0)\n",
              verify(wrong_byte_routine));
    // The interpreter's 0x34 would have arrived as 0x3434; it is compared with the log but not
    // sent on.
    const std::vector<ChipCall> seen = {{"lspc_write", 0x3C0000, 0x1212}};
    EXPECT_EQ(seen, chip_calls);
}

TEST_F(VerifyFixture, MatchingBlockCountsOneBlockAndKeepsItsResult) {
    code({0x3080, 0x5240, 0x3210});
    cpu.data_regs[0] = 0x1234;
    cpu.addr_regs[0] = kData;
    EXPECT_EQ("", verify(move_add_routine));
    EXPECT_EQ(1u, verify_blocks);
    // D0 is one higher than D1, which holds the word stored before the add.
    EXPECT_EQ(0x1235u, cpu.data_regs[0]);
    EXPECT_EQ(0x1234u, cpu.data_regs[1]);
    EXPECT_EQ(kCodePc + 6, cpu.pc);
    EXPECT_EQ(1020, cycles);
    EXPECT_EQ(3, instructions);
    EXPECT_EQ(0x12, work_ram[0x100]);
    EXPECT_EQ(0x34, work_ram[0x101]);
    // The live tables are back.
    EXPECT_EQ(work_ram, read_pages[0x10]);
    EXPECT_EQ(work_ram, write_pages[0x10]);
    // Both modes must be off again once verify_block returns.
    EXPECT_EQ(0, verify_recording);
    EXPECT_EQ(0, replay_active);
}

TEST_F(VerifyFixture, NativeResultStandsOverAMismatch) {
    code({0x3080});  // move.w d0,(a0)
    cpu.data_regs[0] = 0xBEEF;
    cpu.addr_regs[0] = kData;
    // The expected state is the starting state plus the routine's own changes, so the copy has to
    // be taken after the registers are set and before the block runs. N is 1 because 0xBEEF has
    // bit 15 set.
    CpuState native = cpu;
    native.data_regs[1] = 7;
    native.flag_n = 1;
    native.pc = kCodePc + 2;
    std::string report = verify(misplaced_write_routine);
    // Only this line is searched for, because the misplaced write puts bus lines into the same
    // report.
    EXPECT_NE(std::string::npos, report.find("  D1 native 00000007 interp 00000000\n")) << report;
    EXPECT_EQ(1u, mismatch_count);
    EXPECT_EQ(1u, verify_blocks);
    EXPECT_TRUE(same_state(native, cpu));
    EXPECT_EQ(1008, cycles);  // the native cost, whatever the replay charged
    EXPECT_EQ(1, instructions);
    // Memory holds the native write; the interpreter's write was only compared.
    EXPECT_EQ(0, work_ram[0x100]);
    EXPECT_EQ(0, work_ram[0x101]);
    EXPECT_EQ(0xBE, work_ram[0x102]);
    EXPECT_EQ(0xEF, work_ram[0x103]);
}

TEST_F(VerifyFixture, ReplayTakesNoInterrupt) {
    code({0x4E71});  // nop
    cpu.int_mask = 0;
    pending_irq = 4;  // level 3 above the mask: the dispatcher takes it between blocks, the replay never
    EXPECT_EQ("", verify(nop_routine));
    EXPECT_EQ(0u, mismatch_count);
    // The request is still waiting: neither the routine nor the replay took or cleared it.
    EXPECT_EQ(4, pending_irq);
    // SetUp does not reset this global, so the request would stay pending in the tests that
    // follow.
    pending_irq = 0;
}

TEST_F(VerifyFixture, PageChangesOfTheBlockSurviveTheRecording) {
    code({0x3080});  // move.w d0,(a0): a bank switch
    cpu.data_regs[0] = 1;
    cpu.addr_regs[0] = 0x2FFFF0;
    EXPECT_EQ("", verify(word_write_routine));
    // Writing 1 selects the second banked megabyte. The page at 0x200000 then points to 0x100000
    // (the fixed part) + 0x100000 (the bank offset) = 0x200000 in the image.
    EXPECT_EQ(0x100000u, bank_offset);
    EXPECT_EQ(p_image.data() + 0x200000, read_pages[0x20]);
    // The work RAM page must be the live one again, although the bank change made during the
    // recording is kept.
    EXPECT_EQ(work_ram, read_pages[0x10]);
}

// The SR values start from 2700, which is S (2000) plus mask 7 (0700). X adds 10, N 8, Z 4, V 2
// and C 1; clearing S gives 0700 and mask 3 gives 2300.
TEST_F(VerifyFixture, EachComparedFieldMakesAMismatch) {
    struct {
        const char* name;
        void (*tamper)();
        const char* line;
    } cases[] = {
        {"D3", [] { cpu.data_regs[3] = 1; }, "  D3 native 00000001 interp 00000000\n"},
        {"A2", [] { cpu.addr_regs[2] = 0x10; }, "  A2 native 00000010 interp 00000000\n"},
        {"A7", [] { cpu.addr_regs[7] -= 2; }, "  A7 native 0010EFFE interp 0010F000\n"},
        {"other SP", [] { cpu.other_sp = 0x10D000; }, "  other SP native 0010D000 interp 0010E000\n"},
        {"PC", [] { cpu.pc += 2; }, "  PC native 001004 interp 001002\n"},
        {"X", [] { cpu.flag_x = 1; }, "  SR native 2710 interp 2700 (XNZVC)\n"},
        {"N", [] { cpu.flag_n = 1; }, "  SR native 2708 interp 2700 (XNZVC)\n"},
        {"Z", [] { cpu.flag_z = 1; }, "  SR native 2704 interp 2700 (XNZVC)\n"},
        {"V", [] { cpu.flag_v = 1; }, "  SR native 2702 interp 2700 (XNZVC)\n"},
        {"C", [] { cpu.flag_c = 1; }, "  SR native 2701 interp 2700 (XNZVC)\n"},
        {"S", [] { cpu.flag_s = 0; }, "  SR native 0700 interp 2700 (XNZVC)\n"},
        {"mask", [] { cpu.int_mask = 3; }, "  SR native 2300 interp 2700 (XNZVC)\n"},
    };
    code({0x4E71});  // nop
    for (auto& c : cases) {
        SetUp();
        // Has to follow SetUp, which clears tamper.
        tamper = c.tamper;
        // The whole report is compared, so a changed field must produce its own line and no other.
        EXPECT_EQ(std::string(kHeader1) + c.line + "    001000  nop\n", verify(nop_routine)) << c.name;
        EXPECT_EQ(1u, mismatch_count) << c.name;
    }
}

// A native routine may differ from the replay in these fields without a report; in particular, its
// cycle cost is not checked here.
TEST_F(VerifyFixture, FieldsOutsideTheComparisonMakeNoMismatch) {
    struct {
        const char* name;
        void (*tamper)();
    } cases[] = {
        {"T", [] { cpu.flag_t = 1; }},
        {"PC bits 24-31", [] { cpu.pc |= 0x5A000000; }},
        {"stopped", [] { cpu.stopped = 1; }},
        {"cycles", [] { cycles += 1000; }},
    };
    code({0x4E71});  // nop
    for (auto& c : cases) {
        SetUp();
        tamper = c.tamper;
        EXPECT_EQ("", verify(nop_routine)) << c.name;
        EXPECT_EQ(0u, mismatch_count) << c.name;
        EXPECT_EQ(1u, verify_blocks) << c.name;
    }
}

TEST_F(VerifyFixture, TraceBitShowsInTheSrLineOfAnotherMismatch) {
    code({0x4E71});  // nop
    // T makes no mismatch by itself, so D0 is changed as well to bring out a report. The SR line
    // then appears because T adds 8000 to 2700.
    tamper = [] {
        cpu.flag_t = 1;
        cpu.data_regs[0] = 1;
    };
    EXPECT_EQ(std::string(kHeader1) +
                  "  D0 native 00000001 interp 00000000\n"
                  "  SR native A700 interp 2700 (XNZVC)\n"
                  "    001000  nop\n",
              verify(nop_routine));
    EXPECT_EQ(1, cpu.flag_t);  // and the native state stands
}

TEST_F(VerifyFixture, PcLineShowsADifferenceAboveBit23WithAnother) {
    code({0x4E71});  // nop
    // The changed C flag brings out the report. The PC line then shows the full value, which takes
    // seven digits where the field is normally six wide.
    tamper = [] {
        cpu.pc |= 0x01000000;
        cpu.flag_c = 1;
    };
    EXPECT_EQ(std::string(kHeader1) +
                  "  PC native 1001002 interp 001002\n"
                  "  SR native 2701 interp 2700 (XNZVC)\n"
                  "    001000  nop\n",
              verify(nop_routine));
}

TEST_F(VerifyFixture, ReplayEndsAtStop) {
    code({0x4E72, 0x2700, 0x7205});  // stop #$2700; moveq #5,d1
    // The header counts the two instructions the native routine claims, but the listing holds only
    // the STOP, since the replay ends there with the PC at 001004.
    EXPECT_EQ(
        "[verify] MISMATCH in block entered at $001000 (2 instructions)\n"
        "  D1 native 00000005 interp 00000000\n"
        "  PC native 001006 interp 001004\n"
        "    001000  stop    #$2700\n",
        verify(past_stop_routine));
    EXPECT_EQ(1u, mismatch_count);
    EXPECT_EQ(0, cpu.stopped);  // the native state, not the interpreter's
    EXPECT_EQ(5u, cpu.data_regs[1]);
}

TEST_F(VerifyFixture, ReadAtAnotherAddressIsAnsweredZeroWithOneMessage) {
    code({0x3210, 0x3410});  // move.w (a0),d1; move.w (a0),d2
    cpu.addr_regs[0] = kData;
    work_ram[0x100] = 0xAB, work_ram[0x101] = 0xCD;
    work_ram[0x102] = 0x12, work_ram[0x103] = 0x34;
    // The first replayed read misses the log, so it is answered with 0, and so is the second,
    // although its address equals that of the second native read. Only the first difference gets a
    // message. N on the native side comes from ABCD, Z on the other from the 0.
    EXPECT_EQ(
        "[verify] MISMATCH in block entered at $001000 (2 instructions)\n"
        "  bus: interpreter read16 $100100 where native did read16 $100102\n"
        "    native R16 $100102=1234         interp R16 $100100=0\n"
        "    native R16 $100100=ABCD         interp R16 $100100=0\n"
        "  D1 native 00001234 interp 00000000\n"
        "  D2 native 0000ABCD interp 00000000\n"
        "  SR native 2708 interp 2704 (XNZVC)\n"
        "    001000  move.w  (A0), D1\n"
        "    001002  move.w  (A0), D2\n",
        verify(misplaced_reads_routine));
}

TEST_F(VerifyFixture, BusMessages) {
    struct {
        const char* name;
        std::vector<uint16_t> code;
        Routine routine;
        const char* bus_lines;
    } cases[] = {
        {"read where native wrote", {0x3210}, write_for_read_routine,
         "  bus: interpreter read16 $100100 where native did write16 $100100\n"
         "    native W16 $100100=5555         interp R16 $100100=0\n"},
        {"read after the log", {0x3210}, silent_routine,
         "  bus: interpreter read16 $100100 after native's last access\n"
         "    native                          interp R16 $100100=0\n"},
        {"write after the log", {0x3080}, silent_routine,
         "  bus: interpreter write16 $100100=5555 after native's last access\n"
         "    native                          interp W16 $100100=5555\n"},
        {"write where native wrote elsewhere", {0x3080}, misplaced_write_routine,
         "  bus: interpreter write16 $100100=5555 where native did write16 $100102=5555\n"
         "    native W16 $100102=5555         interp W16 $100100=5555\n"},
        {"more native accesses", {0x3080}, [] {
             // A correct move followed by one extra write, so the replay agrees up to its end and
             // leaves one native access unmatched.
             word_write_routine();
             write_guest_word(kData + 0x10, 0x77);
         },
         "  bus: interpreter made 1 accesses, native 2\n"
         "    native W16 $100100=5555         interp W16 $100100=5555\n"
         "    native W16 $100110=77           interp \n"},
    };
    for (auto& c : cases) {
        SetUp();
        code(c.code);
        // Neither zero nor negative, so a correct move of it leaves N and Z at 0, as SetUp does.
        cpu.data_regs[0] = 0x5555;
        cpu.addr_regs[0] = kData;
        std::string report = verify(c.routine);
        std::string expected = std::string(kHeader1) + c.bus_lines;
        // Only the header and bus lines are compared. Register lines may follow them, for example
        // when a read answered with 0 sets Z in the replay alone.
        EXPECT_EQ(expected, report.substr(0, expected.size())) << c.name;
        EXPECT_EQ(1u, mismatch_count) << c.name;
    }
}

TEST_F(VerifyFixture, SeventyNativeAccessesAgainstFive) {
    code({0x30C0, 0x30C0, 0x30C0, 0x30C0, 0x30C0});  // move.w d0,(a0)+ five times
    cpu.data_regs[0] = 0x55AA;
    cpu.addr_regs[0] = kData;
    // Six more than the 64 rows the report prints, so both the full count and the cut-off are
    // checked.
    access_count = 70;
    std::string expected =
        "[verify] MISMATCH in block entered at $001000 (5 instructions)\n"
        "  bus: interpreter made 5 accesses, native 70\n";
    char line[128];
    // Row i stands for the word at kData + 2 * i. The interpreter's column is filled for its five
    // writes and empty from the sixth row on.
    for (int i = 0; i < 64; i++) {
        char cell[32];
        snprintf(cell, sizeof cell, "W16 $%06X=55AA", kData + 2 * i);
        snprintf(line, sizeof line, "    native %-24s interp %s\n", cell, i < 5 ? cell : "");
        expected += line;
    }
    // The listing follows the replayed instructions, not the accesses: five lines, two bytes
    // apart.
    for (int i = 0; i < 5; i++) {
        snprintf(line, sizeof line, "    %06X  move.w  D0, (A0)+\n", kCodePc + 2 * i);
        expected += line;
    }
    EXPECT_EQ(expected, verify(many_writes_routine));
}

TEST_F(VerifyFixture, NativeLogGrowsPastItsFirstCapacity) {
    code({0x30C0, 0x30C0, 0x30C0, 0x30C0, 0x30C0});
    cpu.addr_regs[0] = kData;
    // 10,000 bytes from 0x100100 on end at 0x102810, still in work RAM and well below the stacks.
    access_count = 5000;
    std::string report = verify(many_writes_routine);
    EXPECT_NE(std::string::npos, report.find("  bus: interpreter made 5 accesses, native 5000\n")) << report;
    // Clears the registers and access_count, so both are set again; the guest code stays placed
    // and mapped.
    SetUp();
    cpu.addr_regs[0] = kData;
    access_count = 5;
    EXPECT_EQ("", verify(many_writes_routine));  // the log starts empty for each block
}

TEST_F(VerifyFixture, TwentyFirstMismatchIsCountedButNotPrinted) {
    code({0x4E71});  // nop
    tamper = [] { cpu.data_regs[0] = 1; };
    for (int i = 1; i <= 21; i++) {
        // Only the registers are reset. SetUp would also clear tamper and set mismatch_count back
        // to 0, and the limit would not be reached.
        reset_block_cpu(kCodePc);
        std::string report = verify(nop_routine);
        // The first 20 mismatches are printed in full; the next one only raises the count.
        if (i <= 20)
            EXPECT_EQ(std::string(kHeader1) + "  D0 native 00000001 interp 00000000\n    001000  nop\n", report) << i;
        else
            EXPECT_EQ("", report);
    }
    EXPECT_EQ(21u, mismatch_count);
    EXPECT_EQ(21u, verify_blocks);
    // The summary is printed with verify mode on, and the mode is switched off again so that it
    // does not carry over into other tests.
    set_verify_mode(1);
    testing::internal::CaptureStderr();
    print_exec_stats();
    std::string stats = testing::internal::GetCapturedStderr();
    set_verify_mode(0);
    // Only the first line is compared. Without a newline, npos + 1 wraps to 0 and the empty text
    // fails the check.
    EXPECT_EQ("[verify] 21 blocks checked, 21 mismatches\n", stats.substr(0, stats.find('\n') + 1));
}

TEST_F(VerifyFixture, ReportListsAtMostTheLast48Instructions) {
    // Two more than the listing holds, so the first two must drop out.
    std::vector<uint16_t> nops(50, 0x4E71);
    code(nops);
    // 50 nops run natively, one register wrong.
    Routine fifty_nops = [] {
        // 50 nops of 4 cycles and 2 bytes each: 200 cycles and 100 bytes.
        cycles += 200;
        instructions += 50;
        cpu.pc = kCodePc + 100;
        cpu.data_regs[0] = 1;
    };
    std::string report = verify(fifty_nops);
    std::string expected =
        "[verify] MISMATCH in block entered at $001000 (50 instructions)\n"
        "  D0 native 00000001 interp 00000000\n";
    char line[64];
    // Starts at 50 - 48 = 2: the lines run from 001004 to 001062.
    for (int i = 2; i < 50; i++) {
        snprintf(line, sizeof line, "    %06X  nop\n", kCodePc + 2 * i);
        expected += line;
    }
    EXPECT_EQ(expected, report);
}

// The dispatcher under --verify: a routine and interpreted code around it
// run to the same machine state as without it.
TEST_F(VerifyFixture, DispatchedRunIsTheSameWithAndWithoutVerify) {
    // The routine's three instructions, then bra.s back to them, interpreted.
    code({0x3080, 0x5240, 0x3210, 0x60F8});
    // Only the start of the block has an entry. The branch at 0x001006 goes back 8 from 0x001008
    // to 0x001000, where the dispatcher finds the routine again.
    const EntryPoint entries[] = {{kCodePc, move_add_routine}};
    struct Run {
        CpuState cpu;
        int64_t cycles;
        uint8_t ram[4];
        uint64_t blocks, natives, interpreted;  // the dispatcher's counts during the run
    } runs[2];
    for (int verify = 0; verify < 2; verify++) {
        // Gives both runs the same start, and sets verify_blocks to 0 so that after the loop it
        // holds the count of the verified run alone.
        SetUp();
        exec_init(entries, 1, false);
        cpu.data_regs[0] = 0x7FFE;  // the add overflows on the second turn
        cpu.addr_regs[0] = kData;
        // The dispatcher's counters keep running from one run to the next, so each run is measured
        // by difference.
        uint64_t blocks = native_blocks, natives = native_instructions, interpreted = interpreted_instructions;
        set_verify_mode(verify);
        testing::internal::CaptureStderr();
        // A turn takes 20 native cycles and 10 for the branch, so 500 cycles make about 17 turns.
        run_cpu(cycles + 500);
        // The verified run must stay as silent as the plain one, since any mismatch would print a
        // report.
        EXPECT_EQ("", testing::internal::GetCapturedStderr()) << verify;
        set_verify_mode(0);
        // Taken before the next turn's SetUp clears the registers and work RAM.
        runs[verify] = {cpu,
                        cycles,
                        {work_ram[0x100], work_ram[0x101], work_ram[0x102], work_ram[0x103]},
                        native_blocks - blocks,
                        native_instructions - natives,
                        interpreted_instructions - interpreted};
        exec_shutdown();
    }
    EXPECT_TRUE(same_state(runs[0].cpu, runs[1].cpu));
    EXPECT_EQ(runs[0].cycles, runs[1].cycles);
    EXPECT_EQ(0, memcmp(runs[0].ram, runs[1].ram, 4));
    EXPECT_EQ(runs[0].blocks, runs[1].blocks);
    EXPECT_EQ(runs[0].natives, runs[1].natives);
    EXPECT_EQ(runs[0].interpreted, runs[1].interpreted);
    // Each call of the routine adds three instructions; the replay must not add its own to the
    // native count.
    EXPECT_EQ(3 * runs[1].blocks, runs[1].natives);
    EXPECT_EQ(runs[1].blocks, verify_blocks);  // every routine call of the verified run
    // Guards against a run that ends early, where the equal counts above would prove little.
    EXPECT_GT(verify_blocks, 10u);
    EXPECT_EQ(0u, mismatch_count);
}

}  // namespace
