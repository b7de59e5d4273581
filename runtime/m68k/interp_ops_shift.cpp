// Shift and rotate handlers: ASL, ASR, LSL, LSR, ROL, ROR, ROXL, ROXR on a
// data register (count 1-8 in the instruction or 0-63 in a register, 2
// cycles per bit) and on a memory word (one bit). Counts that reach or pass
// the operand width are their own branches, so no host shift is ever as
// wide as its operand; the 33-bit rotations through X use 64-bit values.
#include "interp_family.h"

namespace {

InterpCpu& c = interp_cpu;

// Compile-time choices for the Kind parameter. kRotateX rotates through X as an extra bit; kRotate
// leaves X alone.
enum { kArith, kLogical, kRotateX, kRotate };

// Entry k: the top min(k, width) bits of the width set.
struct ShiftMasks {
    // Examples: m8[3] is 0xE0, m16[1] is 0x8000, and entry 0 is empty in each array. Once k
    // reaches the width, the whole operand is set.
    uint32_t m8[65], m16[65], m32[65];
    ShiftMasks() {
        for (int k = 0; k <= 64; k++) {
            m8[k] = k >= 8 ? 0xFF : (0xFF00u >> k) & 0xFF;
            m16[k] = k >= 16 ? 0xFFFF : (0xFFFF0000u >> k) & 0xFFFF;
            m32[k] = k >= 32 ? 0xFFFFFFFFu : (uint32_t)(0xFFFFFFFF00000000ull >> k);
        }
    }
};
// Filled by a constructor during static initialization, so no shift handler may run before that
// has happened.
const ShiftMasks shift_masks;

template <int S>
inline uint32_t shift_mask(uint32_t k) {
    return S == 1 ? shift_masks.m8[k] : S == 2 ? shift_masks.m16[k] : shift_masks.m32[k];
}

// Moves the bit at position 0 to bit 8, the place where the C and X words hold their flag.
inline uint32_t carry_word(uint32_t bit) { return (bit & 1) << 8; }

// Shifts v (size S) by n = 0-63 bits and sets the flags; returns the result.
template <int Kind, bool Left, int S>
inline uint32_t shift(uint32_t v, uint32_t n) {
    // v must already be masked to size S: the right shifts would otherwise pull stray upper bits
    // into the result.
    const uint32_t w = 8 * S, mask = interp_size_mask<S>(), sign = interp_sign_bit<S>();
    uint32_t r;
    c.cc_v = 0;
    // A zero count leaves X alone and clears C, except that the rotates through X copy X into C.
    // It also keeps the n - 1 shifts below from going negative.
    if (n == 0) {
        c.cc_c = Kind == kRotateX ? (c.cc_x & 0x100) : 0;
        interp_flags_nz<S>(v);
        return v;
    }
    if (Kind == kArith && Left) {
        if (n < w) {
            r = (v << n) & mask;
            c.cc_x = c.cc_c = carry_word(v >> (w - n));
            // V is set if the sign changed at any step, so the top n + 1 bits must all be equal to
            // avoid it. Byte 0x60 shifted by 1: the top two bits are 01, so V is set and the
            // result is 0xC0.
            uint32_t top = v & shift_mask<S>(n + 1);
            c.cc_v = (top != 0 && top != shift_mask<S>(n + 1)) ? 0x80 : 0;
        } else {
            r = 0;
            // At n == w the last bit out is bit 0; beyond that only zeros leave. A nonzero operand
            // sets V because its sign must have changed on the way to zero.
            c.cc_x = c.cc_c = n == w ? carry_word(v) : 0;
            c.cc_v = v ? 0x80 : 0;
        }
    } else if (Kind == kArith) {
        if (n < w) {
            // Copies of the sign fill the vacated top bits: byte 0x90 shifted by 2 is 0x24 | 0xC0
            // = 0xE4.
            r = (v >> n) | ((v & sign) ? shift_mask<S>(n) : 0);
            c.cc_x = c.cc_c = carry_word(v >> (n - 1));
        } else {
            r = (v & sign) ? mask : 0;
            c.cc_x = c.cc_c = (v & sign) ? 0x100 : 0;
        }
    } else if (Kind == kLogical) {
        // n == w shares this branch because a real operand bit is still the last one out; only the
        // result needs the special case.
        if (n <= w) {
            if (Left) {
                r = n == w ? 0 : (v << n) & mask;
                c.cc_x = c.cc_c = carry_word(v >> (w - n));
            } else {
                r = n == w ? 0 : v >> n;
                c.cc_x = c.cc_c = carry_word(v >> (n - 1));
            }
        } else {
            r = 0;
            c.cc_x = c.cc_c = 0;
        }
    } else if (Kind == kRotate) {
        uint32_t k = n % w;
        if (k == 0)
            r = v;
        else
            r = Left ? ((v << k) | (v >> (w - k))) & mask : ((v >> k) | (v << (w - k))) & mask;
        // The last bit moved is found in the result: bit 0 after a left rotate, the top bit after
        // a right one. This also covers k == 0 after full turns, where C still takes that bit.
        c.cc_c = Left ? carry_word(r) : carry_word(r >> (w - 1));
    } else {
        // The ring has w + 1 positions, so a byte returns to its start after 9 steps, not 8.
        uint32_t k = n % (w + 1);
        if (k == 0) {
            r = v;
            c.cc_c = c.cc_x & 0x100;
        } else {
            const uint64_t wide_mask = (1ull << (w + 1)) - 1;
            // X sits just above the operand. Byte 0x80 with X = 0 rotated left by 1 gives 0x100:
            // the result is 0 and the bit has moved into X and C.
            uint64_t t = (uint64_t)interp_x_bit() << w | v;
            uint64_t rotated = Left ? (t << k | t >> (w + 1 - k)) : (t >> k | t << (w + 1 - k));
            rotated &= wide_mask;
            r = (uint32_t)rotated & mask;
            c.cc_x = c.cc_c = carry_word((uint32_t)(rotated >> w));
        }
    }
    interp_flags_nz<S>(r);
    return r;
}

template <int Kind, bool Left, int S, bool RegisterCount>
void op_shift_reg() {
    uint32_t n;
    if (RegisterCount) {
        // The register count is taken modulo 64 and copied, so a register that shifts itself uses
        // its original value as the count.
        n = interp_d(interp_rx()) & 63;
    } else {
        // The three-bit field encodes 8 as 0: (0 - 1) & 7 is 7, plus 1 is 8, while 3 stays 3.
        n = ((interp_rx() - 1) & 7) + 1;
    }
    // Time is charged for the full count, even when the operand is already shifted out or a rotate
    // has made whole turns.
    c.remaining -= (int32_t)(n << c.shift_bit_shift);
    uint32_t y = interp_ry();
    interp_set_dreg<S>(y, shift<Kind, Left, S>(interp_d(y) & interp_size_mask<S>(), n));
}

// One-bit forms written out directly. The size is fixed at 2 whatever S is, since memory shifts
// exist for words only.
template <int Kind, bool Left>
struct OpShiftMem {
    template <int S, int M>
    static void run() {
        interp_modify_ea<2, M>(interp_ry(), [](uint32_t v) {
            uint32_t r;
            if (Kind == kArith) {
                r = Left ? (v << 1) & 0xFFFF : (v >> 1) | (v & 0x8000);
                c.cc_x = c.cc_c = carry_word(Left ? v >> 15 : v);
                // V is set when bits 15 and 14 differ, meaning the shift changes the sign: 0x4000
                // becomes 0x8000 and sets V.
                c.cc_v = Left ? ((v ^ (v << 1)) >> 8) & 0x80 : 0;
            } else if (Kind == kLogical) {
                r = Left ? (v << 1) & 0xFFFF : v >> 1;
                c.cc_x = c.cc_c = carry_word(Left ? v >> 15 : v);
                c.cc_v = 0;
            } else if (Kind == kRotate) {
                r = Left ? ((v << 1) | (v >> 15)) & 0xFFFF : (v >> 1) | ((v & 1) << 15);
                c.cc_c = carry_word(Left ? v >> 15 : v);
                c.cc_v = 0;
            } else {
                // The old X enters the result here, so this line must stay ahead of the one that
                // overwrites cc_x.
                r = Left ? ((v << 1) | interp_x_bit()) & 0xFFFF : (v >> 1) | (interp_x_bit() << 15);
                c.cc_x = c.cc_c = carry_word(Left ? v >> 15 : v);
                c.cc_v = 0;
            }
            interp_flags_nz<2>(r);
            return r;
        });
    }
};

template <int Kind, bool Left>
constexpr const InterpHandler* memory_form() { return InterpByMode<OpShiftMem<Kind, Left>, 2, kSetMemAlt>::table; }

#define SHIFT_REGISTER_ROWS(kind, left, match)                                                      \
    {match | 0x000, kGroupFixed, 0xF1F8, interp_one<op_shift_reg<kind, left, 1, false>>(), {6}},           \
    {match | 0x040, kGroupFixed, 0xF1F8, interp_one<op_shift_reg<kind, left, 2, false>>(), {6}},           \
    {match | 0x080, kGroupFixed, 0xF1F8, interp_one<op_shift_reg<kind, left, 4, false>>(), {8}},           \
    {match | 0x020, kGroupFixed, 0xF1F8, interp_one<op_shift_reg<kind, left, 1, true>>(), {6}},            \
    {match | 0x060, kGroupFixed, 0xF1F8, interp_one<op_shift_reg<kind, left, 2, true>>(), {6}},            \
    {match | 0x0A0, kGroupFixed, 0xF1F8, interp_one<op_shift_reg<kind, left, 4, true>>(), {8}}

// Register forms: immediate count B, W, L, then register count B, W, L.
// Memory forms (one word, one bit):                   Dn An (An) (An)+ -(An) d16 d8 .W .L
const InterpRowGroup shift_groups[] = {
    SHIFT_REGISTER_ROWS(kArith, false, 0xE000),    // ASR
    SHIFT_REGISTER_ROWS(kArith, true, 0xE100),     // ASL
    SHIFT_REGISTER_ROWS(kLogical, false, 0xE008),  // LSR
    SHIFT_REGISTER_ROWS(kLogical, true, 0xE108),   // LSL
    SHIFT_REGISTER_ROWS(kRotateX, false, 0xE010),  // ROXR
    SHIFT_REGISTER_ROWS(kRotateX, true, 0xE110),   // ROXL
    SHIFT_REGISTER_ROWS(kRotate, false, 0xE018),   // ROR
    SHIFT_REGISTER_ROWS(kRotate, true, 0xE118),    // ROL
    {0xE0C0, kGroupEa, 0, memory_form<kArith, false>(),   {0, 0, 12, 12, 14, 16, 18, 16, 20}},
    {0xE1C0, kGroupEa, 0, memory_form<kArith, true>(),    {0, 0, 12, 12, 14, 16, 18, 16, 20}},
    {0xE2C0, kGroupEa, 0, memory_form<kLogical, false>(), {0, 0, 12, 12, 14, 16, 18, 16, 20}},
    {0xE3C0, kGroupEa, 0, memory_form<kLogical, true>(),  {0, 0, 12, 12, 14, 16, 18, 16, 20}},
    {0xE4C0, kGroupEa, 0, memory_form<kRotateX, false>(), {0, 0, 12, 12, 14, 16, 18, 16, 20}},
    {0xE5C0, kGroupEa, 0, memory_form<kRotateX, true>(),  {0, 0, 12, 12, 14, 16, 18, 16, 20}},
    {0xE6C0, kGroupEa, 0, memory_form<kRotate, false>(),  {0, 0, 12, 12, 14, 16, 18, 16, 20}},
    {0xE7C0, kGroupEa, 0, memory_form<kRotate, true>(),   {0, 0, 12, 12, 14, 16, 18, 16, 20}},
};

#undef SHIFT_REGISTER_ROWS

}  // namespace

// The group count is taken from the array, so rows can be added without changing this line.
const InterpFamilyTable interp_shift_families = {shift_groups, sizeof shift_groups / sizeof shift_groups[0]};
