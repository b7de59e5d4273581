// Single-bit handlers (BTST, BCHG, BCLR, BSET with the bit number in a
// register or an immediate word), Scc and TAS. On a data register a bit
// number counts modulo 32 over the whole register, in memory modulo 8 over
// one byte. Scc to memory writes one byte without a read; TAS reads the
// byte and then writes it back with bit 7 set, as two separate accesses.
#include "interp_family.h"

namespace {

InterpCpu& c = interp_cpu;

enum { kTest, kChange, kClear, kSet };

template <int Kind>
inline uint32_t change_bit(uint32_t v, uint32_t bit) {
    uint32_t m = 1u << bit;
    return Kind == kChange ? v ^ m : Kind == kClear ? v & ~m : v | m;
}

// Static: the bit number is the first extension word, before the operand's.
template <int Kind, bool Static>
struct OpBit {
    template <int S, int M>
    static void run() {
        uint32_t bit = Static ? interp_fetch_word() : interp_d(interp_rx());
        if (M == kModeDn) {
            uint32_t& d = interp_d(interp_ry());
            bit &= 31;
            c.cc_not_z = (d >> bit) & 1;
            if (Kind != kTest) d = change_bit<Kind>(d, bit);
        } else if (M == kModeImm) {
            c.cc_not_z = ((interp_fetch_word() & 0xFF) >> (bit & 7)) & 1;
        } else {
            bit &= 7;
            uint32_t a = interp_ea_address<M, 1>(interp_ry());
            uint32_t v = interp_read8(a);
            c.cc_not_z = (v >> bit) & 1;
            if (Kind != kTest) interp_write8(a, change_bit<Kind>(v, bit));
        }
    }
};

template <int Cond>
struct OpScc {
    template <int S, int M>
    static void run() {
        const bool set = interp_condition<Cond>();
        if (M == kModeDn) {
            if (set && Cond != 0) c.remaining -= c.extra_scc_set_reg;
            interp_set_dreg<1>(interp_ry(), set ? 0xFF : 0);
        } else {
            interp_write_ea<1, M>(interp_ry(), set ? 0xFF : 0);
        }
    }
};

struct OpTas {
    template <int S, int M>
    static void run() {
        interp_modify_ea<1, M>(interp_ry(), [](uint32_t v) {
            interp_flags_logic<1>(v);
            return v | 0x80;
        });
    }
};

constexpr unsigned kTestDynamic = kSetData | kSetA7;
constexpr unsigned kTestStatic = (kSetData & ~(1u << kModeImm)) | kSetA7;

#define SCC_ROW(cond, dn_cycles) \
    {0x50C0 | (cond) << 8, kGroupEa, 0, interp_by_mode<OpScc<cond>, 1, kSetByteDataAlt>(), {dn_cycles, 0, 12, 12, 14, 16, 18, 16, 20, 0, 0, 0}}

//                                                                        Dn  An (An) (An)+ -(An) d16 d8 .W .L pc16 pc8 #imm
const InterpRowGroup bit_groups[] = {
    {0x0100, kGroupEaHigh, 0, interp_by_mode<OpBit<kTest, false>, 1, kTestDynamic>(),   {6, 0, 8, 8, 10, 12, 14, 12, 16, 12, 14, 8}},
    {0x0800, kGroupEa, 0, interp_by_mode<OpBit<kTest, true>, 1, kTestStatic>(),         {10, 0, 12, 12, 14, 16, 18, 16, 20, 16, 18, 0}},
    {0x0140, kGroupEaHigh, 0, interp_by_mode<OpBit<kChange, false>, 1, kSetByteDataAlt>(), {8, 0, 12, 12, 14, 16, 18, 16, 20, 0, 0, 0}},
    {0x0840, kGroupEa, 0, interp_by_mode<OpBit<kChange, true>, 1, kSetByteDataAlt>(),      {12, 0, 16, 16, 18, 20, 22, 20, 24, 0, 0, 0}},
    {0x0180, kGroupEaHigh, 0, interp_by_mode<OpBit<kClear, false>, 1, kSetByteDataAlt>(),  {10, 0, 12, 12, 14, 16, 18, 16, 20, 0, 0, 0}},
    {0x0880, kGroupEa, 0, interp_by_mode<OpBit<kClear, true>, 1, kSetByteDataAlt>(),       {14, 0, 16, 16, 18, 20, 22, 20, 24, 0, 0, 0}},
    {0x01C0, kGroupEaHigh, 0, interp_by_mode<OpBit<kSet, false>, 1, kSetByteDataAlt>(),    {8, 0, 12, 12, 14, 16, 18, 16, 20, 0, 0, 0}},
    {0x08C0, kGroupEa, 0, interp_by_mode<OpBit<kSet, true>, 1, kSetByteDataAlt>(),         {12, 0, 16, 16, 18, 20, 22, 20, 24, 0, 0, 0}},
    {0x4AC0, kGroupEa, 0, interp_by_mode<OpTas, 1, kSetByteDataAlt>(),                     {4, 0, 18, 18, 20, 22, 24, 22, 26, 0, 0, 0}},
    SCC_ROW(0, 6),  SCC_ROW(1, 4),  SCC_ROW(2, 4),  SCC_ROW(3, 4),  SCC_ROW(4, 4),  SCC_ROW(5, 4),
    SCC_ROW(6, 4),  SCC_ROW(7, 4),  SCC_ROW(8, 4),  SCC_ROW(9, 4),  SCC_ROW(10, 4), SCC_ROW(11, 4),
    SCC_ROW(12, 4), SCC_ROW(13, 4), SCC_ROW(14, 4), SCC_ROW(15, 4),
};

#undef SCC_ROW

}  // namespace

const InterpFamilyTable interp_bit_families = {bit_groups, sizeof bit_groups / sizeof bit_groups[0]};
