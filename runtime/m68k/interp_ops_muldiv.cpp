// Negate, decimal, multiply and divide handlers: NEG, NEGX, NBCD, ABCD,
// SBCD, MULU, MULS, DIVU and DIVS. The flags the chip leaves undefined
// (N and V of the decimal forms, the flags after a divide overflow) come
// out by fixed rules, the same as in generated code. NEGX and the decimal
// forms keep Z sticky: they only ever clear it.
#include "interp_family.h"

namespace {

// Flag words shared by these handlers: X and C are held in bit 8 (0x100), N and V in bit 7, and
// cc_not_z is zero exactly when Z is set.
InterpCpu& c = interp_cpu;

// The operand's top bit brought to bit 7, as the N and V words hold it.
template <int S>
inline uint32_t top_to_bit7(uint32_t v) { return S == 1 ? v : S == 2 ? v >> 8 : v >> 24; }

// NEG and NEGX as one body; Extend adds X to the amount subtracted from zero and makes Z sticky.
template <bool Extend>
struct OpNeg {
    template <int S, int M>
    static void run() {
        interp_modify_ea<S, M>(interp_ry(), [](uint32_t d) {
            // X has to be read before cc_x is overwritten two lines further on.
            uint32_t x = Extend ? interp_x_bit() : 0;
            uint32_t r = (0u - d - x) & interp_size_mask<S>();
            // Subtracting anything but zero from zero borrows, so C and X are clear only when both
            // d and x are zero.
            c.cc_x = c.cc_c = (d | x) ? 0x100 : 0;
            // Overflow needs operand and result both negative, which happens only for the most
            // negative value: byte 0x80 negates to 0x80 and sets V.
            c.cc_v = top_to_bit7<S>(d & r);
            c.cc_n = top_to_bit7<S>(r);
            if (Extend)
                c.cc_not_z |= r;
            else
                c.cc_not_z = r;
            return r;
        });
    }
};

inline uint32_t abcd(uint32_t s, uint32_t d) {
    uint32_t x = interp_x_bit();
    // Binary sum, then decimal correction. 0x45 + 0x38: the low digits give 13, so 0x7D + 6 =
    // 0x83, no carry. 0x99 + 0x01: 0x9A + 6 = 0xA0, above 0x99, so carry is set and 0xA0 is
    // removed, leaving 0x00.
    uint32_t lo = (s & 0xF) + (d & 0xF) + x;
    uint32_t r = s + d + x;
    if (lo > 9) r += 6;
    if (r > 0x99) {
        c.cc_x = c.cc_c = 0x100;
        r -= 0xA0;
    } else {
        c.cc_x = c.cc_c = 0;
    }
    c.cc_n = r;
    c.cc_v = r & ~lo;
    c.cc_not_z |= r & 0xFF;
    return r & 0xFF;
}

inline uint32_t sbcd(uint32_t s, uint32_t d) {
    uint32_t x = interp_x_bit();
    // Computes d - s - X. 0x42 - 0x15: the low digit is -3, corrected to -9, and -9 + 0x40 - 0x10
    // = 0x27.
    uint32_t lo = (d & 0xF) - (s & 0xF) - x;  // negative values wrap above 9
    uint32_t adjusted = lo > 9 ? lo - 6 : lo;
    uint32_t r = adjusted + (d & 0xF0) - (s & 0xF0);
    // A negative total wraps to a huge unsigned value and so also passes this test. 0x15 - 0x42
    // gives -45; adding 0xA0 yields 0x73 with borrow set.
    if (r > 0x99) {
        c.cc_x = c.cc_c = 0x100;
        r += 0xA0;
    } else {
        c.cc_x = c.cc_c = 0;
    }
    r &= 0xFF;
    c.cc_n = r;
    c.cc_v = r & ~lo;
    c.cc_not_z |= r;
    return r;
}

// NBCD: returns false when the result is zero and nothing is written.
inline bool nbcd(uint32_t d, uint32_t* result) {
    // 0x9A is decimal 100 in uncorrected form, so this is the ten's complement: 0x25 gives 0x75.
    // The value 0x9A survives only if d + X is zero modulo 256; that path leaves cc_not_z alone.
    uint32_t t = (0x9A - d - interp_x_bit()) & 0xFF;
    if (t == 0x9A) {
        c.cc_v = c.cc_c = c.cc_x = 0;
        c.cc_n = 0x9A;
        return false;
    }
    // A low digit of 0xA has to carry into the high digit: for d = 0x10, t = 0x8A becomes 0x90.
    uint32_t u = (t & 0xF) == 0xA ? ((t & 0xF0) + 0x10) & 0xFF : t;
    c.cc_v = u & ~t;
    c.cc_not_z |= u;
    c.cc_n = u;
    c.cc_c = c.cc_x = 0x100;
    *result = u;
    return true;
}

struct OpNbcd {
    template <int S, int M>
    static void run() {
        uint32_t u;
        if (M == kModeDn) {
            if (nbcd(interp_d(interp_ry()) & 0xFF, &u)) interp_set_dreg<1>(interp_ry(), u);
        } else {
            // The address is computed once and used for both read and write, so (An)+ and -(An)
            // step only once.
            uint32_t a = interp_ea_address<M, 1>(interp_ry());
            if (nbcd(interp_read8(a), &u)) interp_write8(a, u);
        }
    }
};

template <bool Sub>
void op_bcd_reg() {
    // Both operands are copied out before the write, so Dy and Dx may be the same register. Only
    // the low byte of Dx changes.
    uint32_t s = interp_d(interp_ry()) & 0xFF, d = interp_d(interp_rx()) & 0xFF;
    interp_set_dreg<1>(interp_rx(), Sub ? sbcd(s, d) : abcd(s, d));
}

template <bool A7>
inline uint32_t predecrement_byte(uint32_t n) {
    uint32_t& a = interp_a(A7 ? 7 : n);
    // A7 moves by 2 even for a byte, which keeps the stack pointer even.
    a -= A7 ? 2 : 1;
    return a & c.address_mask;
}

template <bool Sub, bool A7y, bool A7x>
void op_bcd_mem() {
    // The source is decremented and read before the destination is decremented. With the same
    // register on both sides and A0 = 0x1000, the source comes from 0xFFF and the destination is
    // 0xFFE.
    uint32_t s = interp_read8(predecrement_byte<A7y>(interp_ry()));
    uint32_t a = predecrement_byte<A7x>(interp_rx());
    uint32_t d = interp_read8(a);
    interp_write8(a, Sub ? sbcd(s, d) : abcd(s, d));
}

template <bool Sub>
struct BcdPair {
    // Bit 0 of the index says that the source register is A7, bit 1 that the destination is; the
    // order of the entries must keep to this.
    static constexpr InterpHandler table[4] = {&op_bcd_mem<Sub, false, false>, &op_bcd_mem<Sub, true, false>,
                                               &op_bcd_mem<Sub, false, true>, &op_bcd_mem<Sub, true, true>};
};

inline void flags_product(uint32_t p) {
    interp_flags_logic<4>(p);
}

struct OpMulu {
    template <int S, int M>
    static void run() {
        uint32_t s = interp_read_ea<2, M>(interp_ry());
        // Two cycles for each one bit of the source, on top of the row's base: 0xFFFF to Dn costs
        // 38 + 32 = 70.
        c.remaining -= 2 * __builtin_popcount(s);
        uint32_t& d = interp_d(interp_rx());
        d = s * (d & 0xFFFF);
        flags_product(d);
    }
};

struct OpMuls {
    template <int S, int M>
    static void run() {
        uint32_t s = interp_read_ea<2, M>(interp_ry());
        // Counts the places where neighbouring source bits differ, with a 0 assumed below bit 0.
        // 0xFFFF has one such place and adds 2 cycles; 0x5555 has 16 and adds 32.
        c.remaining -= 2 * __builtin_popcount((s ^ (s << 1)) & 0xFFFF);
        uint32_t& d = interp_d(interp_rx());
        d = (uint32_t)((int32_t)(int16_t)s * (int32_t)(int16_t)d);
        flags_product(d);
    }
};

inline void flags_quotient(uint32_t q) {
    // The quotient is 16 bits wide, so its sign is bit 15, and shifting by 8 puts it in bit 7.
    c.cc_n = q >> 8;
    c.cc_not_z = q & 0xFFFF;
    c.cc_v = c.cc_c = 0;
}

struct OpDivu {
    template <int S, int M>
    static void run() {
        uint32_t s = interp_read_ea<2, M>(interp_ry());
        // Vector 5 is the 68000's divide-by-zero exception. Dn is left as it was.
        if (s == 0) {
            interp_raise_trap(5);
            return;
        }
        uint32_t& d = interp_d(interp_rx());
        uint32_t q = d / s;
        // A quotient wider than 16 bits sets V and leaves Dn and the other flags unchanged, as
        // when 0x10000 is divided by 1.
        if (q > 0xFFFF) {
            c.cc_v = 0x80;
            return;
        }
        // Remainder in the upper half, quotient in the lower: 100000 / 7 is 14285 remainder 5,
        // stored as 0x000537CD.
        d = (d % s) << 16 | q;
        flags_quotient(q);
    }
};

struct OpDivs {
    template <int S, int M>
    static void run() {
        int32_t s = (int16_t)interp_read_ea<2, M>(interp_ry());
        if (s == 0) {
            interp_raise_trap(5);
            return;
        }
        uint32_t& d = interp_d(interp_rx());
        // C++ leaves this division undefined, so the pair has to be caught before the host
        // divides.
        if (d == 0x80000000u && s == -1) {  // the quotient 0x80000000 is never formed
            d = 0;
            flags_quotient(0);
            return;
        }
        // Division truncates toward zero and the remainder takes the dividend's sign, as on the
        // 68000: -7 / 2 gives -3 and -1, stored as 0xFFFFFFFD.
        int32_t q = (int32_t)d / s, m = (int32_t)d % s;
        if (q < -32768 || q > 32767) {
            c.cc_v = 0x80;
            return;
        }
        d = ((uint32_t)m & 0xFFFF) << 16 | ((uint32_t)q & 0xFFFF);
        flags_quotient((uint32_t)q & 0xFFFF);
    }
};


//                                                                       Dn  An (An) (An)+ -(An) d16 d8 .W .L pc16 pc8 #imm
const InterpRowGroup muldiv_groups[] = {
    {0x4000, kGroupEa, 0, interp_by_mode<OpNeg<true>, 1, kSetByteDataAlt>(),     {4, 0, 12, 12, 14, 16, 18, 16, 20, 0, 0, 0}},   // NEGX
    {0x4040, kGroupEa, 0, interp_by_mode<OpNeg<true>, 2, kSetDataAlt>(),      {4, 0, 12, 12, 14, 16, 18, 16, 20, 0, 0, 0}},
    {0x4080, kGroupEa, 0, interp_by_mode<OpNeg<true>, 4, kSetDataAlt>(),      {6, 0, 20, 20, 22, 24, 26, 24, 28, 0, 0, 0}},
    {0x4400, kGroupEa, 0, interp_by_mode<OpNeg<false>, 1, kSetByteDataAlt>(),    {4, 0, 12, 12, 14, 16, 18, 16, 20, 0, 0, 0}},   // NEG
    {0x4440, kGroupEa, 0, interp_by_mode<OpNeg<false>, 2, kSetDataAlt>(),     {4, 0, 12, 12, 14, 16, 18, 16, 20, 0, 0, 0}},
    {0x4480, kGroupEa, 0, interp_by_mode<OpNeg<false>, 4, kSetDataAlt>(),     {6, 0, 20, 20, 22, 24, 26, 24, 28, 0, 0, 0}},
    {0x4800, kGroupEa, 0, interp_by_mode<OpNbcd, 1, kSetByteDataAlt>(),          {6, 0, 12, 12, 14, 16, 18, 16, 20, 0, 0, 0}},
    {0xC100, kGroupFixed, 0xF1F8, interp_one<op_bcd_reg<false>>(),            {6}},    // ABCD Dy,Dx
    {0xC108, kGroupPair, 0, BcdPair<false>::table,                     {18}},   // ABCD -(Ay),-(Ax)
    {0x8100, kGroupFixed, 0xF1F8, interp_one<op_bcd_reg<true>>(),             {6}},    // SBCD Dy,Dx
    {0x8108, kGroupPair, 0, BcdPair<true>::table,                      {18}},   // SBCD -(Ay),-(Ax)
    {0xC0C0, kGroupEaHigh, 0, interp_by_mode<OpMulu, 2, kSetData>(),          {38, 0, 42, 42, 44, 46, 48, 46, 50, 46, 48, 42}},
    {0xC1C0, kGroupEaHigh, 0, interp_by_mode<OpMuls, 2, kSetData>(),          {38, 0, 42, 42, 44, 46, 48, 46, 50, 46, 48, 42}},
    {0x80C0, kGroupEaHigh, 0, interp_by_mode<OpDivu, 2, kSetData>(),          {140, 0, 144, 144, 146, 148, 150, 148, 152, 148, 150, 144}},
    {0x81C0, kGroupEaHigh, 0, interp_by_mode<OpDivs, 2, kSetData>(),          {158, 0, 162, 162, 164, 166, 168, 166, 170, 166, 168, 162}},
};

}  // namespace

const InterpFamilyTable interp_muldiv_families = {muldiv_groups, sizeof muldiv_groups / sizeof muldiv_groups[0]};
