// Add, subtract and compare handlers: ADD, ADDA, ADDI, ADDQ, ADDX and the
// SUB and CMP forms of the same shapes, plus CMPM. A memory destination is
// read once and written once at the same address; the compares write
// nothing and leave X alone; ADDA, SUBA and the quick forms to An span the
// whole register and change no flag.
#include "interp_family.h"

namespace {

// Builds the rows that tie the add, subtract and compare opcodes to handlers stamped out at
// compile time by operation, size and addressing mode. A handler finds its operands through the
// opcode's register fields or the words that follow, computes the result and flags, and stores the
// result if there is one. Flag work goes to interp_add_flags and interp_sub_flags, called directly
// or through arith; the address-register adds and subtracts skip them. The handlers work on one
// shared CPU state, so the order of fetches, register steps and reads inside each of them matters.
InterpCpu& c = interp_cpu;

enum { kAdd, kSub, kCmp };

// Source comes first and destination second, and a subtraction is d minus s. Kind is a
// compile-time constant, so each instance keeps a single path. For kCmp the difference is still
// returned, and OpEaToDn drops it.
template <int Kind, int S>
inline uint32_t arith(uint32_t s, uint32_t d) {
    if (Kind == kAdd) return interp_add_flags<S>(s, d);
    return interp_sub_flags<S, Kind == kCmp>(s, d);
}

// ADD, SUB, CMP ea,Dn
template <int Kind>
struct OpEaToDn {
    // run sits inside a struct because a function template cannot itself be a template argument;
    // interp_by_mode takes the struct and picks S and M.
    template <int S, int M>
    static void run() {
        uint32_t s = interp_read_ea<S, M>(interp_ry());
        uint32_t n = interp_rx();
        // The register is cut to the operand size so its upper bits cannot disturb the carry or
        // the result. ADD.B of 1 to 0x123456FF adds 1 to 0xFF and gives 0x00; the register ends as
        // 0x12345600.
        uint32_t r = arith<Kind, S>(s, interp_d(n) & interp_size_mask<S>());
        if (Kind != kCmp) interp_set_dreg<S>(n, r);
    }
};

// ADD, SUB Dn,ea
template <int Kind>
struct OpDnToEa {
    template <int S, int M>
    static void run() {
        // The source is trimmed here because the lambda hands it straight to the flag helpers,
        // which work on operands of S bytes.
        uint32_t s = interp_d(interp_rx()) & interp_size_mask<S>();
        interp_modify_ea<S, M>(interp_ry(), [s](uint32_t d) { return arith<Kind, S>(s, d); });
    }
};

// ADDA, SUBA, CMPA: word sources sign-extended, the whole register used.
template <int Kind>
struct OpAddress {
    template <int S, int M>
    static void run() {
        // The read comes before the register is used, so a step made by the addressing mode
        // counts. ADDA.W (A0)+,A0 with A0 = 0x1000 and a word of 0x10 gives 0x1012, not 0x1010.
        uint32_t s = interp_read_ea<S, M>(interp_ry());
        // A word of 0x8000 becomes 0xFFFF8000, so adding it to 0x00010000 wraps to 0x00008000.
        // Without the extension the result would be 0x00018000.
        if (S == 2) s = interp_sext16(s);
        uint32_t& a = interp_a(interp_rx());
        // Only the compare calls a flag helper, and its size is fixed at 4 even for a word source,
        // since the sign-extended value is compared with all 32 bits of An.
        if (Kind == kAdd)
            a += s;
        else if (Kind == kSub)
            a -= s;
        else
            interp_sub_flags<4, true>(s, a);
    }
};

// ADDI, SUBI, CMPI: the immediate comes before the destination's words.
template <int Kind>
struct OpImmediate {
    template <int S, int M>
    static void run() {
        // A byte immediate still takes up a whole word, and the mask keeps its low half: 0x12FF
        // yields 0xFF. The mask binds to the word fetch alone, so a long passes through whole.
        uint32_t s = S == 4 ? interp_fetch_long() : interp_fetch_word() & interp_size_mask<S>();
        // The compare goes through interp_read_ea rather than interp_modify_ea, so no write
        // reaches the destination.
        if (Kind == kCmp)
            interp_sub_flags<S, true>(s, interp_read_ea<S, M>(interp_ry()));
        else
            interp_modify_ea<S, M>(interp_ry(), [s](uint32_t d) { return arith<Kind, S>(s, d); });
    }
};

// The three-bit field holds 1 to 7 as they are, and 0 stands for 8: 0 - 1 wraps, the mask leaves
// 7, and adding 1 gives 8.
inline uint32_t quick_data() { return ((interp_rx() - 1) & 7) + 1; }

// ADDQ, SUBQ to a data register or memory.
template <int Kind>
struct OpQuick {
    template <int S, int M>
    static void run() {
        // The value is at most 8, so it fits any operand size without a mask.
        uint32_t s = quick_data();
        interp_modify_ea<S, M>(interp_ry(), [s](uint32_t d) { return arith<Kind, S>(s, d); });
    }
};

// ADDQ, SUBQ to An, word and long alike.
template <int Kind>
void op_quick_an() {
    // The opcode's low register field names An and the high one holds the data. The operand size
    // plays no part, which is why the .W and .L rows can share this function.
    if (Kind == kAdd)
        interp_a(interp_ry()) += quick_data();
    else
        interp_a(interp_ry()) -= quick_data();
}

// ADDX, SUBX Dy,Dx
template <int Kind, int S>
void op_extend_reg() {
    // Both operands are read before the write, so Dx and Dy may be the same register. The X bit
    // goes in as a third operand, which lets a chain carry between parts: byte 0xFF plus 0x00 with
    // X set gives 0x00 and a carry out.
    uint32_t m = interp_size_mask<S>();
    uint32_t s = interp_d(interp_ry()) & m, d = interp_d(interp_rx()) & m;
    uint32_t r = Kind == kAdd ? interp_add_flags<S, true>(s, d, interp_x_bit())
                              : interp_sub_flags<S, false, true>(s, d, interp_x_bit());
    interp_set_dreg<S>(interp_rx(), r);
}

// A7 fixes the register at compile time, and n is then ignored. The register keeps its full 32-bit
// value; only the address handed back is masked.
template <int S, bool A7>
inline uint32_t predecrement(uint32_t n) {
    uint32_t& a = interp_a(A7 ? 7 : n);
    // A byte step on the stack pointer is 2, so that it stays even: from 0x1000, A7 goes to 0x0FFE
    // while another register goes to 0x0FFF.
    a -= (S == 1 && A7) ? 2 : S;
    return a & c.address_mask;
}
template <int S, bool A7>
inline uint32_t postincrement(uint32_t n) {
    uint32_t& a = interp_a(A7 ? 7 : n);
    // The old value is saved because the register has already moved on when the caller does its
    // read.
    uint32_t old = a;
    a += (S == 1 && A7) ? 2 : S;
    return old & c.address_mask;
}

// ADDX, SUBX -(Ay),-(Ax): the source is complete before Ax moves.
template <int Kind, int S, bool A7y, bool A7x>
void op_extend_mem() {
    // With the same register on both sides it steps twice. For a byte form with A0 = 0x1002, the
    // source is at 0x1001, and the destination at 0x1000 is read and then written.
    uint32_t s = interp_read<S>(predecrement<S, A7y>(interp_ry()));
    // The address is kept for both the read and the write; calling predecrement again would move
    // Ax a second time.
    uint32_t a = predecrement<S, A7x>(interp_rx());
    uint32_t d = interp_read<S>(a);
    uint32_t r = Kind == kAdd ? interp_add_flags<S, true>(s, d, interp_x_bit())
                              : interp_sub_flags<S, false, true>(s, d, interp_x_bit());
    interp_write<S>(a, r);
}

// CMPM (Ay)+,(Ax)+
template <int S, bool A7y, bool A7x>
void op_cmpm() {
    // The source is stepped and read first. With A0 on both sides at 0x1000, a word compare takes
    // the source at 0x1000 and the destination at 0x1002, and leaves A0 at 0x1004.
    uint32_t s = interp_read<S>(postincrement<S, A7y>(interp_ry()));
    uint32_t d = interp_read<S>(postincrement<S, A7x>(interp_rx()));
    interp_sub_flags<S, true>(s, d);
}

template <int Kind, int S>
struct ExtendPair {
    // The order is neither register A7, source only, destination only, both: 1 for the source plus
    // 2 for the destination. The byte rows pass the whole table, while the word and long rows use
    // entry 0, because the A7 step differs only for bytes.
    static constexpr InterpHandler table[4] = {
        &op_extend_mem<Kind, S, false, false>, &op_extend_mem<Kind, S, true, false>,
        &op_extend_mem<Kind, S, false, true>, &op_extend_mem<Kind, S, true, true>};
};
template <int S>
struct CmpmPair {
    // Same index order as ExtendPair, and again only the byte row needs all the entries.
    static constexpr InterpHandler table[4] = {&op_cmpm<S, false, false>, &op_cmpm<S, true, false>,
                                               &op_cmpm<S, false, true>, &op_cmpm<S, true, true>};
};


//                                                                          Dn  An (An) (An)+ -(An) d16 d8 .W .L pc16 pc8 #imm
const InterpRowGroup arith_groups[] = {
    {0xD000, kGroupEaHigh, 0, interp_by_mode<OpEaToDn<kAdd>, 1, kSetByteData>(),    {4, 0, 8, 8, 10, 12, 14, 12, 16, 12, 14, 10}},
    {0xD040, kGroupEaHigh, 0, interp_by_mode<OpEaToDn<kAdd>, 2, kSetAll>(),      {4, 4, 8, 8, 10, 12, 14, 12, 16, 12, 14, 10}},
    {0xD080, kGroupEaHigh, 0, interp_by_mode<OpEaToDn<kAdd>, 4, kSetAll>(),      {6, 6, 14, 14, 16, 18, 20, 18, 22, 18, 20, 16}},
    {0x9000, kGroupEaHigh, 0, interp_by_mode<OpEaToDn<kSub>, 1, kSetByteData>(),    {4, 0, 8, 8, 10, 12, 14, 12, 16, 12, 14, 10}},
    {0x9040, kGroupEaHigh, 0, interp_by_mode<OpEaToDn<kSub>, 2, kSetAll>(),      {4, 4, 8, 8, 10, 12, 14, 12, 16, 12, 14, 10}},
    {0x9080, kGroupEaHigh, 0, interp_by_mode<OpEaToDn<kSub>, 4, kSetAll>(),      {6, 6, 14, 14, 16, 18, 20, 18, 22, 18, 20, 16}},
    {0xB000, kGroupEaHigh, 0, interp_by_mode<OpEaToDn<kCmp>, 1, kSetByteData>(),    {4, 0, 8, 8, 10, 12, 14, 12, 16, 12, 14, 8}},
    {0xB040, kGroupEaHigh, 0, interp_by_mode<OpEaToDn<kCmp>, 2, kSetAll>(),      {4, 4, 8, 8, 10, 12, 14, 12, 16, 12, 14, 8}},
    {0xB080, kGroupEaHigh, 0, interp_by_mode<OpEaToDn<kCmp>, 4, kSetAll>(),      {6, 6, 14, 14, 16, 18, 20, 18, 22, 18, 20, 14}},
    {0xD0C0, kGroupEaHigh, 0, interp_by_mode<OpAddress<kAdd>, 2, kSetAll>(),     {8, 8, 12, 12, 14, 16, 18, 16, 20, 16, 18, 14}},
    {0xD1C0, kGroupEaHigh, 0, interp_by_mode<OpAddress<kAdd>, 4, kSetAll>(),     {6, 6, 14, 14, 16, 18, 20, 18, 22, 18, 20, 16}},
    {0x90C0, kGroupEaHigh, 0, interp_by_mode<OpAddress<kSub>, 2, kSetAll>(),     {8, 8, 12, 12, 14, 16, 18, 16, 20, 16, 18, 14}},
    {0x91C0, kGroupEaHigh, 0, interp_by_mode<OpAddress<kSub>, 4, kSetAll>(),     {6, 6, 14, 14, 16, 18, 20, 18, 22, 18, 20, 16}},
    {0xB0C0, kGroupEaHigh, 0, interp_by_mode<OpAddress<kCmp>, 2, kSetAll>(),     {6, 6, 10, 10, 12, 14, 16, 14, 18, 14, 16, 10}},
    {0xB1C0, kGroupEaHigh, 0, interp_by_mode<OpAddress<kCmp>, 4, kSetAll>(),     {6, 6, 14, 14, 16, 18, 20, 18, 22, 18, 20, 14}},
    {0xD100, kGroupEaHigh, 0, interp_by_mode<OpDnToEa<kAdd>, 1, kSetByteMemAlt>(),  {0, 0, 12, 12, 14, 16, 18, 16, 20, 0, 0, 0}},
    {0xD140, kGroupEaHigh, 0, interp_by_mode<OpDnToEa<kAdd>, 2, kSetMemAlt>(),   {0, 0, 12, 12, 14, 16, 18, 16, 20, 0, 0, 0}},
    {0xD180, kGroupEaHigh, 0, interp_by_mode<OpDnToEa<kAdd>, 4, kSetMemAlt>(),   {0, 0, 20, 20, 22, 24, 26, 24, 28, 0, 0, 0}},
    {0x9100, kGroupEaHigh, 0, interp_by_mode<OpDnToEa<kSub>, 1, kSetByteMemAlt>(),  {0, 0, 12, 12, 14, 16, 18, 16, 20, 0, 0, 0}},
    {0x9140, kGroupEaHigh, 0, interp_by_mode<OpDnToEa<kSub>, 2, kSetMemAlt>(),   {0, 0, 12, 12, 14, 16, 18, 16, 20, 0, 0, 0}},
    {0x9180, kGroupEaHigh, 0, interp_by_mode<OpDnToEa<kSub>, 4, kSetMemAlt>(),   {0, 0, 20, 20, 22, 24, 26, 24, 28, 0, 0, 0}},
    {0x0600, kGroupEa, 0, interp_by_mode<OpImmediate<kAdd>, 1, kSetByteDataAlt>(),  {8, 0, 16, 16, 18, 20, 22, 20, 24, 0, 0, 0}},
    {0x0640, kGroupEa, 0, interp_by_mode<OpImmediate<kAdd>, 2, kSetDataAlt>(),   {8, 0, 16, 16, 18, 20, 22, 20, 24, 0, 0, 0}},
    {0x0680, kGroupEa, 0, interp_by_mode<OpImmediate<kAdd>, 4, kSetDataAlt>(),   {16, 0, 28, 28, 30, 32, 34, 32, 36, 0, 0, 0}},
    {0x0400, kGroupEa, 0, interp_by_mode<OpImmediate<kSub>, 1, kSetByteDataAlt>(),  {8, 0, 16, 16, 18, 20, 22, 20, 24, 0, 0, 0}},
    {0x0440, kGroupEa, 0, interp_by_mode<OpImmediate<kSub>, 2, kSetDataAlt>(),   {8, 0, 16, 16, 18, 20, 22, 20, 24, 0, 0, 0}},
    {0x0480, kGroupEa, 0, interp_by_mode<OpImmediate<kSub>, 4, kSetDataAlt>(),   {16, 0, 28, 28, 30, 32, 34, 32, 36, 0, 0, 0}},
    {0x0C00, kGroupEa, 0, interp_by_mode<OpImmediate<kCmp>, 1, kSetByteDataAlt>(),  {8, 0, 12, 12, 14, 16, 18, 16, 20, 0, 0, 0}},
    {0x0C40, kGroupEa, 0, interp_by_mode<OpImmediate<kCmp>, 2, kSetDataAlt>(),   {8, 0, 12, 12, 14, 16, 18, 16, 20, 0, 0, 0}},
    {0x0C80, kGroupEa, 0, interp_by_mode<OpImmediate<kCmp>, 4, kSetDataAlt>(),   {14, 0, 20, 20, 22, 24, 26, 24, 28, 0, 0, 0}},
    {0x5000, kGroupEaHigh, 0, interp_by_mode<OpQuick<kAdd>, 1, kSetByteDataAlt>(),  {4, 0, 12, 12, 14, 16, 18, 16, 20, 0, 0, 0}},
    {0x5040, kGroupEaHigh, 0, interp_by_mode<OpQuick<kAdd>, 2, kSetDataAlt>(),   {4, 0, 12, 12, 14, 16, 18, 16, 20, 0, 0, 0}},
    {0x5080, kGroupEaHigh, 0, interp_by_mode<OpQuick<kAdd>, 4, kSetDataAlt>(),   {8, 0, 20, 20, 22, 24, 26, 24, 28, 0, 0, 0}},
    {0x5100, kGroupEaHigh, 0, interp_by_mode<OpQuick<kSub>, 1, kSetByteDataAlt>(),  {4, 0, 12, 12, 14, 16, 18, 16, 20, 0, 0, 0}},
    {0x5140, kGroupEaHigh, 0, interp_by_mode<OpQuick<kSub>, 2, kSetDataAlt>(),   {4, 0, 12, 12, 14, 16, 18, 16, 20, 0, 0, 0}},
    {0x5180, kGroupEaHigh, 0, interp_by_mode<OpQuick<kSub>, 4, kSetDataAlt>(),   {8, 0, 20, 20, 22, 24, 26, 24, 28, 0, 0, 0}},
    {0x5048, kGroupFixed, 0xF1F8, interp_one<op_quick_an<kAdd>>(),               {4}},   // ADDQ.W #q,An
    {0x5088, kGroupFixed, 0xF1F8, interp_one<op_quick_an<kAdd>>(),               {8}},   // ADDQ.L #q,An
    {0x5148, kGroupFixed, 0xF1F8, interp_one<op_quick_an<kSub>>(),               {8}},   // SUBQ.W #q,An
    {0x5188, kGroupFixed, 0xF1F8, interp_one<op_quick_an<kSub>>(),               {8}},   // SUBQ.L #q,An
    {0xD100, kGroupFixed, 0xF1F8, interp_one<op_extend_reg<kAdd, 1>>(),          {4}},   // ADDX Dy,Dx
    {0xD140, kGroupFixed, 0xF1F8, interp_one<op_extend_reg<kAdd, 2>>(),          {4}},
    {0xD180, kGroupFixed, 0xF1F8, interp_one<op_extend_reg<kAdd, 4>>(),          {8}},
    {0x9100, kGroupFixed, 0xF1F8, interp_one<op_extend_reg<kSub, 1>>(),          {4}},   // SUBX Dy,Dx
    {0x9140, kGroupFixed, 0xF1F8, interp_one<op_extend_reg<kSub, 2>>(),          {4}},
    {0x9180, kGroupFixed, 0xF1F8, interp_one<op_extend_reg<kSub, 4>>(),          {8}},
    {0xD108, kGroupPair, 0, ExtendPair<kAdd, 1>::table,                   {18}},  // ADDX -(Ay),-(Ax)
    {0xD148, kGroupFixed, 0xF1F8, &ExtendPair<kAdd, 2>::table[0],         {18}},
    {0xD188, kGroupFixed, 0xF1F8, &ExtendPair<kAdd, 4>::table[0],         {30}},
    {0x9108, kGroupPair, 0, ExtendPair<kSub, 1>::table,                   {18}},  // SUBX -(Ay),-(Ax)
    {0x9148, kGroupFixed, 0xF1F8, &ExtendPair<kSub, 2>::table[0],         {18}},
    {0x9188, kGroupFixed, 0xF1F8, &ExtendPair<kSub, 4>::table[0],         {30}},
    {0xB108, kGroupPair, 0, CmpmPair<1>::table,                           {12}},  // CMPM (Ay)+,(Ax)+
    {0xB148, kGroupFixed, 0xF1F8, &CmpmPair<2>::table[0],                 {12}},
    {0xB188, kGroupFixed, 0xF1F8, &CmpmPair<4>::table[0],                 {20}},
};

}  // namespace

// The row count is taken from the array, so a new row needs no edit here. Rows may share a base
// opcode if their modes are disjoint: the memory forms at 0xD100 leave out the Dn and An modes,
// and the ADDX rows at 0xD100 and 0xD108 fill them.
const InterpFamilyTable interp_arith_families = {arith_groups, sizeof arith_groups / sizeof arith_groups[0]};
