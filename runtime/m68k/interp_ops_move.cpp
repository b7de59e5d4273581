// Data movement handlers: MOVE, MOVEA, MOVEQ, MOVEM, MOVEP, LEA, PEA, EXG,
// SWAP, EXT, CLR, TST, LINK, UNLK, MOVE USP and the SR and CCR moves. None
// changes X. Memory destinations of MOVE, CLR and MOVE from SR are written
// without a read; MOVE.L and MOVEM.L to -(An) write each long low word
// first, every other long goes high word first.
#include "interp_family.h"

namespace {

// Handlers take no arguments and return nothing, so registers, flags and the cycle count all pass
// through this one shared state. Here regs holds D0-D7 at 0-7 and A0-A7 at 8-15, and cc_not_z is
// inverted: zero means Z is set.
InterpCpu& c = interp_cpu;

// Source first, then destination, then flags. The order matters when both operands use the same
// register: MOVE.L A0,-(A0) stores the value A0 had before the decrement.
struct OpMove {
    template <int S, int Src, int Dst>
    static void run() {
        uint32_t v = interp_read_ea<S, Src>(interp_ry());
        if (Dst == kModeAn) {  // MOVEA: flags untouched, word sources sign-extended
            interp_a(interp_rx()) = S == 2 ? interp_sext16(v) : v;
            return;
        }
        // With A0 = 0x1000 and v = 0x12345678, A0 becomes 0xFFC, 0x5678 goes to 0xFFE and then
        // 0x1234 to 0xFFC. The register keeps the unmasked address; only the bus address is
        // masked.
        if (S == 4 && Dst == kModeAid) {
            uint32_t n = interp_rx();
            uint32_t a = interp_a(n) - 4;
            interp_a(n) = a;
            a &= c.address_mask;
            interp_write16(a + 2, v & 0xFFFF);
            interp_write16(a, v >> 16);
        } else {
            interp_write_ea<S, Dst>(interp_rx(), v);
        }
        interp_flags_logic<S>(v);
    }
};

// Dsts is a bit set with one bit per destination mode. The if constexpr keeps OpMove::run from
// being instantiated for modes outside the set; those slots become null, which marks the pair as
// having no handler.
template <int S, int Src, unsigned Dsts, int Dst>
constexpr InterpHandler pick_move() {
    if constexpr (((Dsts >> Dst) & 1) != 0)
        return &OpMove::run<S, Src, Dst>;
    else
        return nullptr;
}

template <int S, unsigned Srcs, int Src>
struct MoveRow {
    // Bit 1 is the An destination, which turns the move into MOVEA. It is added for words and
    // longs only, because MOVEA has no byte form; bytes get the separate A7 modes instead.
    static constexpr unsigned kDsts = S == 1 ? (kSetDataAlt | kSetA7) : (kSetDataAlt | 2);
    static constexpr bool kHas = ((Srcs >> Src) & 1) != 0;
    static constexpr InterpHandler at(int d) {
        InterpHandler t[kModeCount] = {
            pick_move<S, Src, kDsts, 0>(),  pick_move<S, Src, kDsts, 1>(),  pick_move<S, Src, kDsts, 2>(),
            pick_move<S, Src, kDsts, 3>(),  pick_move<S, Src, kDsts, 4>(),  pick_move<S, Src, kDsts, 5>(),
            pick_move<S, Src, kDsts, 6>(),  pick_move<S, Src, kDsts, 7>(),  pick_move<S, Src, kDsts, 8>(),
            pick_move<S, Src, kDsts, 9>(),  pick_move<S, Src, kDsts, 10>(), pick_move<S, Src, kDsts, 11>(),
            pick_move<S, Src, kDsts, 12>(), pick_move<S, Src, kDsts, 13>(),
        };
        return t[d];
    }
};

template <int S, unsigned Srcs>
struct MoveTable {
    // Fills one source row. A source outside Srcs leaves its row untouched, so the row stays null
    // from the static zero initialization.
    template <int Src>
    static void fill(InterpHandler* row) {
        if constexpr (MoveRow<S, Srcs, Src>::kHas)
            for (int d = 0; d < kModeCount; d++) row[d] = MoveRow<S, Srcs, Src>::at(d);
    }
    static const InterpHandler* build() {
        // A flat table indexed by source mode * kModeCount + destination mode; with 14 modes,
        // (An)+ to Dn is 3 * 14 + 0 = 42. Each instantiation of the template owns its own table.
        static InterpHandler table[kModeCount * kModeCount];
        fill<0>(table + 0 * kModeCount);
        fill<1>(table + 1 * kModeCount);
        fill<2>(table + 2 * kModeCount);
        fill<3>(table + 3 * kModeCount);
        fill<4>(table + 4 * kModeCount);
        fill<5>(table + 5 * kModeCount);
        fill<6>(table + 6 * kModeCount);
        fill<7>(table + 7 * kModeCount);
        fill<8>(table + 8 * kModeCount);
        fill<9>(table + 9 * kModeCount);
        fill<10>(table + 10 * kModeCount);
        fill<11>(table + 11 * kModeCount);
        fill<12>(table + 12 * kModeCount);
        fill<13>(table + 13 * kModeCount);
        return table;
    }
};

// Puts the computed address itself into An, with no operand access and no flag change. No mask is
// applied here, and with_lea depends on that: it uses this handler to move full 32-bit values.
struct OpLea {
    template <int S, int M>
    static void run() { interp_a(interp_rx()) = interp_ea_address<M, 4, false>(interp_ry()); }
};

struct OpPea {
    template <int S, int M>
    static void run() {
        // The address is taken before A7 drops, so PEA (A7) pushes the old stack pointer, not the
        // lowered one.
        uint32_t a = interp_ea_address<M, 4, false>(interp_ry());
        uint32_t sp = c.regs[15] - 4;
        c.regs[15] = sp;
        interp_write32(sp & c.address_mask, a);
    }
};

struct OpClr {
    template <int S, int M>
    static void run() {
        interp_write_ea<S, M>(interp_ry(), 0);
        // Zero in cc_not_z reads as Z set, so this one assignment gives N = 0, Z = 1, V = 0, C =
        // 0. cc_x is left out on purpose of the instruction: CLR keeps X.
        c.cc_n = c.cc_not_z = c.cc_v = c.cc_c = 0;
    }
};

struct OpTst {
    template <int S, int M>
    static void run() { interp_flags_logic<S>(interp_read_ea<S, M>(interp_ry())); }
};

// There is no sr_s test here, unlike OpMoveToSr: on the 68000, reading SR is allowed in user mode.
struct OpMoveFromSr {
    template <int S, int M>
    static void run() { interp_write_ea<2, M>(interp_ry(), interp_compose_sr()); }
};

// The source is read as a word although only condition codes are loaded, so (An)+ and -(An) step
// by 2, even for A7.
struct OpMoveToCcr {
    template <int S, int M>
    static void run() { interp_set_ccr(interp_read_ea<2, M>(interp_ry())); }
};

struct OpMoveToSr {
    template <int S, int M>
    static void run() {
        // The privilege test comes before the operand is read, so a refused instruction fetches no
        // extension words and leaves An unstepped.
        if (!c.sr_s) {
            interp_raise_privilege();
            return;
        }
        interp_load_sr(interp_read_ea<2, M>(interp_ry()));
        // The new SR may carry a lower interrupt mask, so pending interrupts are looked at after
        // the load, not before it.
        interp_check_interrupts();
    }
};

template <int M>
constexpr bool is_pc_mode() { return M == kModePc16 || M == kModePc8; }

// MOVEM's cost per register moved, charged before the first transfer as
// generated code adds it, so the bus sees the same time.
template <int S>
inline void charge_movem(uint32_t list) {
    // Only the 16 list bits count. With a shift of 2, for example, the list 0x0007 names three
    // registers and takes 3 << 2 = 12 cycles off remaining.
    uint32_t moved = (uint32_t)__builtin_popcount(list & 0xFFFF);
    c.remaining -= (int32_t)(moved << (S == 2 ? c.movem_w_shift : c.movem_l_shift));
}

struct OpMovemToMem {
    template <int S, int M>
    static void run() {
        // The register list is the first word after the opcode, ahead of any address extension
        // words, so it must be fetched before interp_ea_address runs.
        uint32_t list = interp_fetch_word();
        charge_movem<S>(list);
        if (M == kModeAid) {
            uint32_t n = interp_ry();
            uint32_t a = interp_a(n);
            // For -(An) the list is reversed: bit 0 is A7 and bit 15 is D0. With MOVEM.W, A0 =
            // 0x1000 and list 0x8001, A7 goes to 0xFFE and D0 to 0xFFC, so memory still ends up in
            // D0-to-A7 order.
            for (int i = 0; i < 16; i++) {
                if (!((list >> i) & 1)) continue;
                uint32_t r = c.regs[15 - i];
                if (S == 2) {
                    a -= 2;
                    interp_write16(a & c.address_mask, r);
                } else {
                    interp_write16((a - 2) & c.address_mask, r & 0xFFFF);
                    a -= 4;
                    interp_write16(a & c.address_mask, r >> 16);
                }
            }
            // An is written back only after the loop. If An is itself in the list, the value
            // stored is therefore the one it had before the instruction.
            interp_a(n) = a;
        } else {
            uint32_t a = interp_ea_address<M, S>(interp_ry());
            // In the other modes bit 0 is D0 and addresses rise, and the address register is not
            // updated.
            for (int i = 0; i < 16; i++) {
                if (!((list >> i) & 1)) continue;
                interp_write<S>(a & c.address_mask, c.regs[i]);
                a += S;
            }
        }
    }
};

struct OpMovemToReg {
    template <int S, int M>
    static void run() {
        uint32_t list = interp_fetch_word();
        uint32_t n = interp_ry();
        // For (An)+ the start address is read straight from the register, because the step depends
        // on how many registers the list names and is applied after the loop.
        uint32_t a = M == kModeAip ? interp_a(n) : interp_ea_address<M, S>(n);
        // PC-relative reads use the full 32-bit address; the other modes are cut to address_mask.
        // The running address a itself stays unmasked.
        const uint32_t mask = is_pc_mode<M>() ? 0xFFFFFFFFu : c.address_mask;
        charge_movem<S>(list);
        for (int i = 0; i < 16; i++) {
            if (!((list >> i) & 1)) continue;
            // A word load fills the whole register with the sign-extended value, data registers
            // included: 0x8000 becomes 0xFFFF8000.
            c.regs[i] = S == 2 ? interp_sext16(interp_read16(a & mask)) : interp_read32(a & mask);
            a += S;
        }
        // This comes after the loads, so if An is also in the list, the value loaded into it is
        // replaced by the final address.
        if (M == kModeAip) interp_a(n) = a;
    }
};

// MOVEP: Dir 0 word to register, 1 long to register, 2 word to memory, 3 long to memory.
template <int Dir>
void op_movep() {
    // Transfers go a byte at a time to every second address, high byte first. MOVEP.W of 0xABCD to
    // 0x1000 writes 0xAB at 0x1000 and 0xCD at 0x1002. Flags are not touched.
    uint32_t a = interp_a(interp_ry()) + interp_sext16(interp_fetch_word());
    uint32_t& d = interp_d(interp_rx());
    const int bytes = (Dir & 1) ? 4 : 2;
    if (Dir >= 2) {
        for (int i = 0; i < bytes; i++)
            interp_write8((a + 2 * i) & c.address_mask, d >> (8 * (bytes - 1 - i)));
    } else {
        uint32_t v = 0;
        for (int i = 0; i < bytes; i++) v = v << 8 | interp_read8((a + 2 * i) & c.address_mask);
        // The word form replaces only the low half of Dx and keeps the upper 16 bits.
        d = bytes == 4 ? v : (d & 0xFFFF0000) | v;
    }
}

void op_moveq() {
    // The operand is the low byte of the opcode itself: 0x70FF loads 0xFFFFFFFF into D0 and sets
    // N.
    uint32_t v = interp_sext8(c.ir);
    interp_d(interp_rx()) = v;
    interp_flags_logic<4>(v);
}

// EXG: Kind 0 Dx,Dy; 1 Ax,Ay; 2 Dx,Ay.
template <int Kind>
void op_exg() {
    // The offset of 8 selects the address half of regs. All 32 bits are exchanged and no flags
    // change; naming the same register twice leaves it as it was.
    uint32_t& x = c.regs[interp_rx() + (Kind == 1 ? 8 : 0)];
    uint32_t& y = c.regs[interp_ry() + (Kind == 0 ? 0 : 8)];
    uint32_t t = x;
    x = y;
    y = t;
}

void op_swap() {
    uint32_t& d = interp_d(interp_ry());
    // 0x12345678 becomes 0x56781234, and the flags then describe the whole 32-bit result, so N is
    // the old bit 15.
    d = d << 16 | d >> 16;
    interp_flags_logic<4>(d);
}

void op_ext_w() {
    uint32_t& d = interp_d(interp_ry());
    // Only the low word changes: 0x12340080 becomes 0x1234FF80.
    d = (d & 0xFFFF0000) | (interp_sext8(d) & 0xFFFF);
    interp_flags_logic<2>(d);
}

void op_ext_l() {
    uint32_t& d = interp_d(interp_ry());
    d = interp_sext16(d);
    interp_flags_logic<4>(d);
}

template <bool A7>
void op_link() {
    // With A7 = 0x1000, LINK A6,#-8 saves A6 at 0xFFC, sets A6 to 0xFFC and leaves A7 at 0xFF4.
    // The displacement is added last, after the frame pointer has been taken, so it does not
    // affect An.
    uint32_t n = A7 ? 7 : interp_ry();
    uint32_t sp = c.regs[15] - 4;
    c.regs[15] = sp;
    interp_write32(sp & c.address_mask, interp_a(n));  // LINK A7 pushes the lowered A7
    interp_a(n) = c.regs[15];
    c.regs[15] += interp_sext16(interp_fetch_word());
}

template <bool A7>
void op_unlk() {
    // A7 needs its own branch: the popped value is the final stack pointer, so the usual step of 4
    // must not be added to it.
    if (A7) {
        c.regs[15] = interp_read32(c.regs[15] & c.address_mask);
        return;
    }
    uint32_t n = interp_ry();
    uint32_t frame = interp_a(n);
    // Undoes op_link: with A6 = 0xFFC, A7 becomes 0x1000 and A6 is reloaded from 0xFFC. The old
    // frame address is kept in a local because A6 is overwritten.
    c.regs[15] = frame + 4;
    interp_a(n) = interp_read32(frame & c.address_mask);
}

// MOVE USP: ToUsp moves An into the user stack pointer, else the reverse.
template <bool ToUsp>
void op_move_usp() {
    if (!c.sr_s) {
        interp_raise_privilege();
        return;
    }
    // Past the privilege test the CPU is in supervisor mode, where regs[15] is the supervisor
    // stack pointer. The user one is therefore reached through stack_slots[0].
    if (ToUsp)
        c.stack_slots[0] = interp_a(interp_ry());
    else
        interp_a(interp_ry()) = c.stack_slots[0];
}

// The MOVEA rows that share a handler with an LEA row.
const InterpHandler* with_lea(const InterpHandler* move_table, int size) {
    // One table per size, filled by copying, so the table passed in stays unchanged. The swaps
    // work because both instructions have the destination in the same opcode field and neither
    // changes flags.
    static InterpHandler tables[2][kModeCount * kModeCount];
    InterpHandler* t = tables[size == 4];
    for (int i = 0; i < kModeCount * kModeCount; i++) t[i] = move_table[i];
    if (size == 4) {
        t[kModeAn * kModeCount + kModeAn] = &OpLea::run<4, kModeAi>;     // MOVEA.L An,An = LEA (An)
        t[kModeImm * kModeCount + kModeAn] = &OpLea::run<4, kModeAbsL>;  // MOVEA.L #imm = LEA (xxx).L
    } else {
        // MOVEA.W An,An keeps its own handler: it must sign-extend the low word, whereas LEA (An)
        // would copy all 32 bits.
        t[kModeImm * kModeCount + kModeAn] = &OpLea::run<4, kModeAbsW>;  // MOVEA.W #imm = LEA (xxx).W
    }
    return t;
}

// Families of this file. Cycle columns, 68000:
//                                                    Dn  An (An) (An)+ -(An) d16 d8 .W  .L pc16 pc8 #imm
const InterpRowGroup move_groups[] = {
    {0x7000, kGroupFixed, 0xF100, interp_one<op_moveq>(),                {4}},
    {0x0108, kGroupFixed, 0xF1F8, interp_one<op_movep<0>>(),             {16}},  // MOVEP.W (d16,Ay),Dx
    {0x0148, kGroupFixed, 0xF1F8, interp_one<op_movep<1>>(),             {24}},  // MOVEP.L (d16,Ay),Dx
    {0x0188, kGroupFixed, 0xF1F8, interp_one<op_movep<2>>(),             {16}},  // MOVEP.W Dx,(d16,Ay)
    {0x01C8, kGroupFixed, 0xF1F8, interp_one<op_movep<3>>(),             {24}},  // MOVEP.L Dx,(d16,Ay)
    {0xC140, kGroupFixed, 0xF1F8, interp_one<op_exg<0>>(),               {6}},   // EXG Dx,Dy
    {0xC148, kGroupFixed, 0xF1F8, interp_one<op_exg<1>>(),               {6}},   // EXG Ax,Ay
    {0xC188, kGroupFixed, 0xF1F8, interp_one<op_exg<2>>(),               {6}},   // EXG Dx,Ay
    {0x4840, kGroupFixed, 0xFFF8, interp_one<op_swap>(),                 {4}},
    {0x4880, kGroupFixed, 0xFFF8, interp_one<op_ext_w>(),                {4}},
    {0x48C0, kGroupFixed, 0xFFF8, interp_one<op_ext_l>(),                {4}},
    {0x4E50, kGroupFixed, 0xFFF8, interp_one<op_link<false>>(),          {16}},
    {0x4E57, kGroupFixed, 0xFFFF, interp_one<op_link<true>>(),           {16}},
    {0x4E58, kGroupFixed, 0xFFF8, interp_one<op_unlk<false>>(),          {12}},
    {0x4E5F, kGroupFixed, 0xFFFF, interp_one<op_unlk<true>>(),           {12}},
    {0x4E60, kGroupFixed, 0xFFF8, interp_one<op_move_usp<true>>(),       {4}},   // MOVE An,USP
    {0x4E68, kGroupFixed, 0xFFF8, interp_one<op_move_usp<false>>(),      {4}},   // MOVE USP,An
    {0x41C0, kGroupEaHigh, 0, interp_by_mode<OpLea, 4, kSetControl>(),   {0, 0, 4, 0, 0, 8, 12, 8, 12, 8, 12, 0}},
    {0x4840, kGroupEa, 0, interp_by_mode<OpPea, 4, kSetControl>(),       {0, 0, 12, 0, 0, 16, 20, 16, 20, 16, 20, 0}},
    {0x4200, kGroupEa, 0, interp_by_mode<OpClr, 1, kSetDataAlt | kSetA7>(), {4, 0, 12, 12, 14, 16, 18, 16, 20, 0, 0, 0}},
    {0x4240, kGroupEa, 0, interp_by_mode<OpClr, 2, kSetDataAlt>(),       {4, 0, 12, 12, 14, 16, 18, 16, 20, 0, 0, 0}},
    {0x4280, kGroupEa, 0, interp_by_mode<OpClr, 4, kSetDataAlt>(),       {6, 0, 20, 20, 22, 24, 26, 24, 28, 0, 0, 0}},
    {0x4A00, kGroupEa, 0, interp_by_mode<OpTst, 1, kSetDataAlt | kSetA7>(), {4, 0, 8, 8, 10, 12, 14, 12, 16, 0, 0, 0}},
    {0x4A40, kGroupEa, 0, interp_by_mode<OpTst, 2, kSetDataAlt>(),       {4, 0, 8, 8, 10, 12, 14, 12, 16, 0, 0, 0}},
    {0x4A80, kGroupEa, 0, interp_by_mode<OpTst, 4, kSetDataAlt>(),       {4, 0, 12, 12, 14, 16, 18, 16, 20, 0, 0, 0}},
    {0x40C0, kGroupEa, 0, interp_by_mode<OpMoveFromSr, 2, kSetDataAlt>(), {6, 0, 12, 12, 14, 16, 18, 16, 20, 0, 0, 0}},
    {0x44C0, kGroupEa, 0, interp_by_mode<OpMoveToCcr, 2, kSetData>(),    {12, 0, 16, 16, 18, 20, 22, 20, 24, 20, 22, 16}},
    {0x46C0, kGroupEa, 0, interp_by_mode<OpMoveToSr, 2, kSetData>(),     {12, 0, 16, 16, 18, 20, 22, 20, 24, 20, 22, 16}},
    {0x4880, kGroupEa, 0, interp_by_mode<OpMovemToMem, 2, 0x1F4>(),      {0, 0, 8, 0, 8, 12, 14, 12, 16, 0, 0, 0}},
    {0x48C0, kGroupEa, 0, interp_by_mode<OpMovemToMem, 4, 0x1F4>(),      {0, 0, 8, 0, 8, 12, 14, 12, 16, 0, 0, 0}},
    {0x4C80, kGroupEa, 0, interp_by_mode<OpMovemToReg, 2, 0x7EC>(),      {0, 0, 12, 12, 0, 16, 18, 16, 20, 16, 18, 0}},
    {0x4CC0, kGroupEa, 0, interp_by_mode<OpMovemToReg, 4, 0x7EC>(),      {0, 0, 12, 12, 0, 16, 18, 16, 20, 16, 18, 0}},
};

// 68000 MOVE cycles: rows by source class, columns by destination mode
// Dn, An, (An), (An)+, -(An), (d16,An), (d8,An,Xn), (xxx).W, (xxx).L.
const uint8_t move_bw_cycles[7][9] = {
    {4, 4, 8, 8, 8, 12, 14, 12, 16},     // Dn
    {4, 4, 8, 8, 8, 12, 14, 12, 16},     // An
    {8, 8, 12, 12, 12, 16, 18, 16, 20},  // (An), (An)+, #imm
    {10, 10, 14, 14, 14, 18, 20, 18, 22},// -(An)
    {12, 12, 16, 16, 16, 20, 22, 20, 24},// (d16,An), (xxx).W, (d16,PC)
    {14, 14, 18, 18, 18, 22, 24, 22, 26},// (d8,An,Xn), (d8,PC,Xn)
    {16, 16, 20, 20, 20, 24, 26, 24, 28},// (xxx).L
};
// Same rows and columns as move_bw_cycles. A memory or immediate source adds 4 cycles for its
// second word, and so does a memory destination: (An) to Dn goes from 8 to 12, (An) to (An) from
// 12 to 20.
const uint8_t move_l_cycles[7][9] = {
    {4, 4, 12, 12, 12, 16, 18, 16, 20},
    {4, 4, 12, 12, 12, 16, 18, 16, 20},
    {12, 12, 20, 20, 20, 24, 26, 24, 28},
    {14, 14, 22, 22, 22, 26, 28, 26, 30},
    {16, 16, 24, 24, 24, 28, 30, 28, 32},
    {18, 18, 26, 26, 26, 30, 32, 30, 34},
    {20, 20, 28, 28, 28, 32, 34, 32, 36},
};
// Source class of each mode (the A7 byte modes cost as (An)+ and -(An)).
const int move_source_class[kModeCount] = {0, 1, 2, 2, 3, 4, 5, 4, 6, 4, 5, 2, 2, 3};
// -1 marks the PC-relative and immediate modes, which cannot be written. The last two entries are
// the A7 byte modes, costed as (An)+ and -(An).
const int move_destination_column[kModeCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, -1, -1, -1, 3, 4};

}  // namespace

// MOVE and MOVEA are not in these groups; their handlers and cycles come from the two functions
// below.
const InterpFamilyTable interp_move_families = {move_groups, sizeof move_groups / sizeof move_groups[0]};

// Builds all three tables on the first call and returns the same pointers afterwards. Entries are
// indexed by source mode * kModeCount + destination mode, and a null entry means the pair has no
// handler. Sizes other than 1 and 2 select the long table.
const InterpHandler* interp_move_handlers(int size) {
    static const InterpHandler* tables[3];
    if (!tables[0]) {
        tables[0] = MoveTable<1, kSetData | kSetA7>::build();
        tables[1] = with_lea(MoveTable<2, kSetAll>::build(), 2);
        tables[2] = with_lea(MoveTable<4, kSetAll>::build(), 4);
    }
    return tables[size == 1 ? 0 : size == 2 ? 1 : 2];
}

// Returns 0 for a destination that cannot be written. MOVE.L (An)+,-(An) uses row 2, column 4 and
// gives 20. Source and size are not checked against the handler tables, so a byte move from An
// still yields a figure although it has no handler.
uint8_t interp_move_cycles(int size, int source_mode, int destination_mode) {
    int column = move_destination_column[destination_mode];
    if (column < 0) return 0;
    int row = move_source_class[source_mode];
    return size == 4 ? move_l_cycles[row][column] : move_bw_cycles[row][column];
}
