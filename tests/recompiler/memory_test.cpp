// Operands and memory access in the fixture snippets: every access that
// reaches the recording device, in order, with kind, size, masked address
// and value; register steps; long accesses as two word accesses across
// page edges and the top of the address space; the -(An) writers that go
// low word first; MOVEM orders; reads kept whose value nothing uses.
#include <functional>

#include "native_fixture.h"

namespace {

// One row: setup prepares registers and memory, the pages in null_pages are then handed to the
// recording device, the routine runs, and the log must equal accesses in full and in order.
// Accesses to pages left mapped do not appear there, so their effect has to be looked at in check.
struct MemoryCase {
    const char* name;
    void (*routine)();
    uint32_t pc;
    // A page is 64 KiB and its number is bits 16 to 23 of the address: 0x11 covers 0x110000 to
    // 0x11FFFF.
    std::vector<uint32_t> null_pages;
    std::function<void()> setup;
    std::vector<BusAccess> accesses;
    // Called without a test for emptiness, like setup, and an empty std::function would throw; a
    // row with nothing further to check passes a lambda with an empty body.
    std::function<void(const CpuState&)> check;
    // Being last and defaulted, it can be left out of a row; the TST row gives 2 because its
    // routine goes on for another instruction.
    int64_t instructions = 1;
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

class Memory : public NativeTest, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(Memory, AccessesInOrder) {
    const MemoryCase& c = GetParam();
    // Setup comes first so that its values are in test memory before the pages are unmapped; the
    // device's reads are expected to return them.
    c.setup();
    for (uint32_t p : c.null_pages) unmap_test_page(p);
    Outcome o = run_both(c.routine, c.pc);
    EXPECT_EQ(describe(o.log), describe(c.accesses));
    EXPECT_EQ(o.instructions, c.instructions);
    c.check(o.cpu);
}

// The two words and all four bytes differ, so the log shows which part was written and in what
// order: 0x1234 is the upper word, 0xABCD the lower, 0xCD the byte.
const uint32_t D0 = 0x1234ABCD;
const uint32_t S = kStackTop;

// Returns a reference, so what a setup assigns lands in the global state the run starts from.
CpuState& g() { return cpu; }

// The table is built during static initialization, so the setups are lambdas that touch registers
// and memory only when their test runs. The order of a long written below An depends on the
// instruction: MOVE and MOVEM send the low word first, while ADD, ADDQ, CLR and the push of PEA
// send the high word first. Merging these paths would break one group or the other.
const MemoryCase kCases[] = {
    {"MoveWordToOddAddressGoesToTheEvenOneBelow", fx_move_w_store, guest::fx_move_w_store, {0x10},
     [] { g().data_regs[0] = D0, g().addr_regs[0] = 0x00100001; },
     {{'w', 2, 0x100000, 0xABCD}}, [](const CpuState& c) { EXPECT_EQ(c.pc, guest::fx_move_w_store_end); }},
    {"MoveByteMasksTheAddressTo24Bits", fx_move_b_store, guest::fx_move_b_store, {0x34},
     [] { g().data_regs[0] = D0, g().addr_regs[0] = 0x12345678; },
     {{'w', 1, 0x345678, 0xCD}}, [](const CpuState&) {}},
    {"MoveLongAtTheTopWrapsItsLowWordToZero", fx_move_l_store, guest::fx_move_l_store, {0xFF, 0x00},
     [] { g().data_regs[0] = D0, g().addr_regs[0] = 0x00FFFFFE; },
     {{'w', 2, 0xFFFFFE, 0x1234}, {'w', 2, 0x000000, 0xABCD}}, [](const CpuState&) {}},
    {"MoveLongAcrossAPageEdgeSendsOnlyTheNullHalfToTheBus", fx_move_l_store, guest::fx_move_l_store, {0x11},
     [] { g().data_regs[0] = D0, g().addr_regs[0] = 0x0010FFFE; },
     {{'w', 2, 0x110000, 0xABCD}}, [](const CpuState&) { EXPECT_EQ(read_test_word(0x10FFFE), 0x1234); }},
    {"LongReadAcrossAPageEdgeTakesTheLowWordFromTheNextPage", fx_move_l_load, guest::fx_move_l_load, {0x11},
     [] {
         // The long straddles the edge between pages 0x10 and 0x11. Its upper word comes from
         // mapped memory without a log entry, and just the lower one at 0x110000 reaches the
         // device.
         g().addr_regs[0] = 0x0010FFFE;
         write_test_word(0x10FFFE, 0x1111);
         write_test_word(0x110000, 0x2222);
     },
     {{'r', 2, 0x110000, 0x2222}}, [](const CpuState& c) { EXPECT_EQ(c.data_regs[1], 0x11112222u); }},
    {"LongReadAtTheTopTakesItsLowWordFromZero", fx_move_l_load, guest::fx_move_l_load, {0xFF, 0x00},
     [] {
         // 0xFFFFFE + 2 is 0x1000000, which wraps to 0 in 24 bits. The low word is thus the first
         // word of memory, the upper half of the initial stack pointer in the reset vector.
         g().addr_regs[0] = 0x00FFFFFE;
         write_test_word(0xFFFFFE, 0x3333);
     },
     {{'r', 2, 0xFFFFFE, 0x3333}, {'r', 2, 0x000000, kStackTop >> 16}},
     [](const CpuState& c) { EXPECT_EQ(c.data_regs[1], 0x33330000u | (kStackTop >> 16)); }},
    {"MoveLongToPredecrementWritesTheLowWordFirst", fx_move_l_push, guest::fx_move_l_push, {kStackPage},
     [] { g().data_regs[0] = D0; },
     {{'w', 2, S - 2, 0xABCD}, {'w', 2, S - 4, 0x1234}},
     [](const CpuState& c) { EXPECT_EQ(c.addr_regs[7], S - 4); }},
    {"AddLongToPredecrementReadsAndWritesHighWordFirst", fx_add_l_push, guest::fx_add_l_push, {kStackPage},
     [] {
         // The sum carries between the halves: 0x00010002 + 0x0000FFFF = 0x00020001, so both
         // written words differ from the ones read.
         g().data_regs[0] = 0x0000FFFF;
         write_test_long(S - 4, 0x00010002);
     },
     {{'r', 2, S - 4, 0x0001}, {'r', 2, S - 2, 0x0002}, {'w', 2, S - 4, 0x0002}, {'w', 2, S - 2, 0x0001}},
     [](const CpuState& c) { EXPECT_EQ(c.addr_regs[7], S - 4); }},
    {"ByteToPredecrementA7StepsByTwo", fx_move_b_push_a7, guest::fx_move_b_push_a7, {kStackPage},
     [] { g().data_regs[0] = D0; }, {{'w', 1, S - 2, 0xCD}},
     [](const CpuState& c) { EXPECT_EQ(c.addr_regs[7], S - 2); }},
    {"ByteToPredecrementA1StepsByOne", fx_move_b_push_a1, guest::fx_move_b_push_a1, {kStackPage},
     [] { g().data_regs[0] = D0, g().addr_regs[1] = S; }, {{'w', 1, S - 1, 0xCD}},
     [](const CpuState& c) { EXPECT_EQ(c.addr_regs[1], S - 1); }},
    {"ByteFromPostincrementA7StepsByTwo", fx_move_b_pop_a7, guest::fx_move_b_pop_a7, {kStackPage},
     [] {
         // A byte load replaces the low byte alone, so 0x1234ABCD becomes 0x1234AB77. A7 still
         // moves by 2, which keeps the stack pointer even.
         g().data_regs[0] = D0;
         test_memory[S] = 0x77;
     },
     {{'r', 1, S, 0x77}},
     [](const CpuState& c) {
         EXPECT_EQ(c.addr_regs[7], S + 2);
         EXPECT_EQ(c.data_regs[0], 0x1234AB77u);
     }},
    {"MovemLongToPredecrementGoesFromTheHighestRegisterLowWordsFirst", fx_movem_l_push, guest::fx_movem_l_push,
     {kStackPage},
     [] {
         // A6 is stored first at the top and D0 last at the bottom, so ascending addresses hold
         // D0, D1, A6. Three longs take A7 down by 12.
         g().data_regs[0] = 0x11112222;
         g().data_regs[1] = 0x33334444;
         g().addr_regs[6] = 0x55556666;
     },
     {{'w', 2, S - 2, 0x6666}, {'w', 2, S - 4, 0x5555}, {'w', 2, S - 6, 0x4444}, {'w', 2, S - 8, 0x3333},
      {'w', 2, S - 10, 0x2222}, {'w', 2, S - 12, 0x1111}},
     [](const CpuState& c) { EXPECT_EQ(c.addr_regs[7], S - 12); }},
    {"MovemWordToPredecrementWritesD1ThenD0", fx_movem_w_push, guest::fx_movem_w_push, {kStackPage},
     [] {
         // The upper halves are filled with other values to show that a word MOVEM stores the low
         // halves: neither 0xAAAA nor 0xBBBB may turn up in the log.
         g().data_regs[0] = 0xAAAA1111;
         g().data_regs[1] = 0xBBBB2222;
     },
     {{'w', 2, S - 2, 0x2222}, {'w', 2, S - 4, 0x1111}},
     [](const CpuState& c) { EXPECT_EQ(c.addr_regs[7], S - 4); }},
    {"MovemWordLoadSignExtendsIntoDataRegistersToo", fx_movem_w_load, guest::fx_movem_w_load, {0x11},
     [] {
         g().addr_regs[0] = 0x110000;
         // Bit 15 is set in the first word and clear in the second, so the results show sign
         // extension both ways: 0xFFFF8001 in D0 and 0x00000002 in A1.
         write_test_word(0x110000, 0x8001);
         write_test_word(0x110002, 0x0002);
     },
     {{'r', 2, 0x110000, 0x8001}, {'r', 2, 0x110002, 0x0002}},
     [](const CpuState& c) {
         EXPECT_EQ(c.data_regs[0], 0xFFFF8001u);
         EXPECT_EQ(c.addr_regs[1], 0x00000002u);
         EXPECT_EQ(c.addr_regs[0], 0x110004u);
     }},
    {"MovemLongStoreGoesUpFromD2ToA5", fx_movem_cost, guest::fx_movem_cost, {0x11},
     [] {
         // Gives each register two telling halves: D2 = 0x1A000200, D3 = 0x27000300, D4 =
         // 0x34000400, D5 = 0x41000500.
         for (int r = 2; r <= 5; r++) g().data_regs[r] = 0x0D000000u * (uint32_t)r + 0x100u * (uint32_t)r;
         // A4 is both the base and one of the stored registers; its own value appears as 0x0011,
         // 0x0000 at offset 0x10, and the store leaves it unchanged.
         g().addr_regs[4] = 0x110000;
         g().addr_regs[5] = 0xA5A5B6B6;
     },
     {{'w', 2, 0x110000, 0x1A00}, {'w', 2, 0x110002, 0x0200}, {'w', 2, 0x110004, 0x2700},
      {'w', 2, 0x110006, 0x0300}, {'w', 2, 0x110008, 0x3400}, {'w', 2, 0x11000A, 0x0400},
      {'w', 2, 0x11000C, 0x4100}, {'w', 2, 0x11000E, 0x0500}, {'w', 2, 0x110010, 0x0011},
      {'w', 2, 0x110012, 0x0000}, {'w', 2, 0x110014, 0xA5A5}, {'w', 2, 0x110016, 0xB6B6}},
     [](const CpuState& c) { EXPECT_EQ(c.addr_regs[4], 0x110000u); }},
    {"MoveaLongPostincrementIntoItsOwnRegisterKeepsTheLoadedLong", fx_movea_l_postinc, guest::fx_movea_l_postinc,
     {0x11},
     [] {
         // The step would leave 0x110004 in A0, but the loaded long goes into the same register
         // afterwards and must win.
         g().addr_regs[0] = 0x110000;
         write_test_long(0x110000, 0x00123456);
     },
     {{'r', 2, 0x110000, 0x0012}, {'r', 2, 0x110002, 0x3456}},
     [](const CpuState& c) { EXPECT_EQ(c.addr_regs[0], 0x00123456u); }},
    {"MoveA7ToPredecrementA7WritesTheOldValueLowWordFirst", fx_move_l_a7_push, guest::fx_move_l_a7_push,
     {kStackPage}, [] {}, {{'w', 2, S - 2, S & 0xFFFF}, {'w', 2, S - 4, S >> 16}},
     [](const CpuState& c) { EXPECT_EQ(c.addr_regs[7], S - 4); }},
    {"TstOfAPortWithDeadFlagsStillReadsIt", fx_tst_dead, guest::fx_tst_dead, {0x30},
     [] {
         // The address is A4 + D4 = 0x300010. Reading a port can have an effect of its own, so the
         // access must stay in the routine even when no later instruction uses the flags.
         g().addr_regs[4] = 0x300000;
         g().data_regs[4] = 0x10;
         test_memory[0x300010] = 0x80;
     },
     {{'r', 1, 0x300010, 0x80}}, [](const CpuState& c) { EXPECT_EQ(c.pc, guest::fx_tst_dead_end); }, 2},
    {"ClrWordOfAPortWritesWithoutReading", fx_clr_w, guest::fx_clr_w, {0x3C},
     [] {
         g().addr_regs[0] = 0x3C0000;
         // A nonzero word is planted so that a read would stand out as an 'r' entry of 0xFFFF; the
         // row allows the write alone.
         write_test_word(0x3C0000, 0xFFFF);
     },
     {{'w', 2, 0x3C0000, 0x0000}}, [](const CpuState& c) { EXPECT_EQ((int)c.flag_z, 1); }},
    {"OriByteToAbsoluteShortReachesTheTopOfMemory", fx_ori_b_abs, guest::fx_ori_b_abs, {0xFF},
     [] { test_memory[0xFF8600] = 0x81; },
     {{'r', 1, 0xFF8600, 0x81}, {'w', 1, 0xFF8600, 0xFD}},
     [](const CpuState& c) { EXPECT_EQ((int)c.flag_n, 1); }},
    {"MoveWordPostincrementBothStepsTheSourceFirst", fx_move_w_postinc_both, guest::fx_move_w_postinc_both, {0x11},
     [] {
         // The source step takes effect before the destination address is formed: read at
         // 0x110000, write at 0x110002, A0 ends at 0x110004. Forming both addresses first would
         // write back onto the source.
         g().addr_regs[0] = 0x110000;
         write_test_word(0x110000, 0x4242);
     },
     {{'r', 2, 0x110000, 0x4242}, {'w', 2, 0x110002, 0x4242}},
     [](const CpuState& c) { EXPECT_EQ(c.addr_regs[0], 0x110004u); }},
    {"MoveLongPredecrementBothReadsBelowThenWritesBelowThat", fx_move_l_predec_both, guest::fx_move_l_predec_both,
     {0x11},
     [] {
         // A0 drops by 4 twice: to 0x11000C for the read, then to 0x110008 for the write, whose
         // low word goes out first at 0x11000A.
         g().addr_regs[0] = 0x110010;
         write_test_long(0x11000C, 0x01020304);
     },
     {{'r', 2, 0x11000C, 0x0102}, {'r', 2, 0x11000E, 0x0304}, {'w', 2, 0x11000A, 0x0304},
      {'w', 2, 0x110008, 0x0102}},
     [](const CpuState& c) { EXPECT_EQ(c.addr_regs[0], 0x110008u); }},
    {"MoveaLongPredecrementIntoItsOwnRegisterKeepsTheLoadedLong", fx_movea_l_predec, guest::fx_movea_l_predec,
     {0x11},
     [] {
         // The predecrement makes A4 0x11000C for the read, and the loaded long then replaces that
         // address.
         g().addr_regs[4] = 0x110010;
         write_test_long(0x11000C, 0x00ABCDEF);
     },
     {{'r', 2, 0x11000C, 0x00AB}, {'r', 2, 0x11000E, 0xCDEF}},
     [](const CpuState& c) { EXPECT_EQ(c.addr_regs[4], 0x00ABCDEFu); }},
    {"SetIsOneByteWriteWithoutARead", fx_st_d16, guest::fx_st_d16, {0x11}, [] { g().addr_regs[6] = 0x110000; },
     {{'w', 1, 0x110008, 0xFF}}, [](const CpuState&) {}},
    {"ClrLongIsTwoWordWritesWithoutARead", fx_clr_l, guest::fx_clr_l, {0x11},
     [] {
         g().addr_regs[0] = 0x110000;
         write_test_long(0x110000, 0xFFFFFFFF);
     },
     {{'w', 2, 0x110000, 0}, {'w', 2, 0x110002, 0}}, [](const CpuState&) {}},
    {"MovemLongPushOfA7StoresItsValueFromBefore", fx_movem_l_push_a7, guest::fx_movem_l_push_a7, {kStackPage},
     [] { g().data_regs[0] = D0; },
     {{'w', 2, S - 2, S & 0xFFFF}, {'w', 2, S - 4, S >> 16}, {'w', 2, S - 6, 0xABCD}, {'w', 2, S - 8, 0x1234}},
     [](const CpuState& c) { EXPECT_EQ(c.addr_regs[7], S - 8); }},
    {"MovemLongLoadPostincrementEndsWithTheAddressAfterTheLast", fx_movem_l_load_postinc,
     guest::fx_movem_l_load_postinc, {0x11},
     [] {
         g().addr_regs[0] = 0x110000;
         write_test_long(0x110000, 0x11112222);
         write_test_long(0x110004, 0x33334444);
     },
     {{'r', 2, 0x110000, 0x1111}, {'r', 2, 0x110002, 0x2222}, {'r', 2, 0x110004, 0x3333},
      {'r', 2, 0x110006, 0x4444}},
     [](const CpuState& c) {
         EXPECT_EQ(c.data_regs[0], 0x11112222u);
         // The base plus two longs. Finding 0x33334444 here would mean that a loaded value had
         // replaced the final address.
         EXPECT_EQ(c.addr_regs[0], 0x110008u);
     }},
    {"ByteToAConstantPortAddressGoesToTheBusAtThatAddress", fx_move_b_abs_port, guest::fx_move_b_abs_port, {0x30},
     [] { g().data_regs[0] = D0; }, {{'w', 1, 0x300001, 0xCD}}, [](const CpuState&) {}},
    {"IndexedWithALongAddressRegisterIndex", fx_move_w_index_long, guest::fx_move_w_index_long, {0x11},
     [] {
         g().addr_regs[1] = 0x110020;
         // The index is -16 as a long, and the sum wraps in 32 bits: 0x110020 + 0xFFFFFFF0 =
         // 0x110010. The read at 0x11000E leaves -2 for the displacement.
         g().addr_regs[2] = 0xFFFFFFF0;
         write_test_word(0x11000E, 0x7E57);
     },
     {{'r', 2, 0x11000E, 0x7E57}}, [](const CpuState& c) { EXPECT_EQ(c.data_regs[0] & 0xFFFF, 0x7E57u); }},
    {"MovemLongStoreToADisplacementGoesUpward", fx_movem_l_store_d16, guest::fx_movem_l_store_d16, {0x11},
     [] {
         g().data_regs[0] = 0x11112222;
         g().data_regs[1] = 0x33334444;
         // The first word goes to A0 + 6 and the rest follow upward; A0 itself is not stepped.
         g().addr_regs[0] = 0x110000;
     },
     {{'w', 2, 0x110006, 0x1111}, {'w', 2, 0x110008, 0x2222}, {'w', 2, 0x11000A, 0x3333},
      {'w', 2, 0x11000C, 0x4444}},
     [](const CpuState& c) { EXPECT_EQ(c.addr_regs[0], 0x110000u); }},
    {"MovemWordLoadFromAbsoluteShortReachesTheTop", fx_movem_w_load_absw, guest::fx_movem_w_load_absw, {0xFF},
     [] {
         // An absolute short address is sign-extended, so 0x8000 becomes 0xFFFF8000 and, cut to 24
         // bits, 0xFF8000.
         write_test_word(0xFF8000, 0xFFFE);
         write_test_word(0xFF8002, 0x7FFF);
     },
     {{'r', 2, 0xFF8000, 0xFFFE}, {'r', 2, 0xFF8002, 0x7FFF}},
     [](const CpuState& c) {
         EXPECT_EQ(c.data_regs[0], 0xFFFFFFFEu);
         EXPECT_EQ(c.data_regs[1], 0x00007FFFu);
     }},
    {"BytePopThenPushThroughA7StepsByTwoEachWay", fx_move_b_pop_push_a7, guest::fx_move_b_pop_push_a7, {kStackPage},
     [] { test_memory[S] = 0x5C; }, {{'r', 1, S, 0x5C}, {'w', 1, S, 0x5C}},
     [](const CpuState& c) { EXPECT_EQ(c.addr_regs[7], S); }},
    {"AddqLongToPredecrementIsHighWordFirstBothWays", fx_addq_l_push, guest::fx_addq_l_push, {kStackPage},
     [] { write_test_long(S - 4, 0x0001FFFF); },
     {{'r', 2, S - 4, 0x0001}, {'r', 2, S - 2, 0xFFFF}, {'w', 2, S - 4, 0x0002}, {'w', 2, S - 2, 0x0000}},
     [](const CpuState& c) { EXPECT_EQ(c.addr_regs[7], S - 4); }},
    {"ClrLongToPredecrementWritesHighWordFirst", fx_clr_l_predec, guest::fx_clr_l_predec, {0x11},
     [] { g().addr_regs[0] = 0x110010; }, {{'w', 2, 0x11000C, 0}, {'w', 2, 0x11000E, 0}},
     [](const CpuState& c) { EXPECT_EQ(c.addr_regs[0], 0x11000Cu); }},
    {"PeaPushesTheUnmaskedAddressHighWordFirst", fx_pea_push, guest::fx_pea_push, {kStackPage},
     [] { g().addr_regs[2] = 0xFF123456; },
     {{'w', 2, S - 4, 0xFF12}, {'w', 2, S - 2, 0x3458}},
     [](const CpuState& c) { EXPECT_EQ(c.addr_regs[7], S - 4); }},
};

INSTANTIATE_TEST_SUITE_P(Recompiled, Memory, ::testing::ValuesIn(kCases), CaseName());

}  // namespace
