// Logic handlers: AND, OR, EOR, their immediate forms and NOT. They set N
// and Z from the result, clear V and C and never touch X. A memory
// destination is read once and written once at the same address.
#include "interp_family.h"

namespace {

// Supplies the rows and handlers for the bitwise operations, built at compile time by operation,
// size and addressing mode. In each handler the operands meet in logic, the result is cut to the
// operand size, interp_flags_logic sets the flags from it, and it is stored in a data register or
// handed back to interp_modify_ea for writing. The unnamed namespace keeps these struct names
// apart from the same names used by the arithmetic handlers.
enum { kAnd, kOr, kEor, kNot };

// Works on all 32 bits and leaves trimming to the callers. NOT ignores s and inverts d: for a byte
// of 0x0F it returns 0xFFFFFFF0, which the caller cuts to 0xF0.
template <int Kind>
inline uint32_t logic(uint32_t s, uint32_t d) {
    return Kind == kAnd ? (d & s) : Kind == kOr ? (d | s) : Kind == kEor ? (d ^ s) : ~d;
}

// AND, OR ea,Dn
template <int Kind>
struct OpEaToDn {
    template <int S, int M>
    static void run() {
        uint32_t s = interp_read_ea<S, M>(interp_ry());
        uint32_t n = interp_rx();
        // One mask at the end is enough, as bitwise operations carry nothing from one bit to
        // another. It has to come before the flags: OR.B of 0 into 0x12345600 must count as zero
        // despite the upper bits.
        uint32_t r = logic<Kind>(s, interp_d(n)) & interp_size_mask<S>();
        interp_flags_logic<S>(r);
        interp_set_dreg<S>(n, r);
    }
};

// AND, OR, EOR Dn,ea
template <int Kind>
struct OpDnToEa {
    template <int S, int M>
    static void run() {
        // The whole register is captured; bits above the operand size fall away when the result is
        // masked.
        uint32_t s = interp_d(interp_rx());
        // The lambda runs between the read and the write of the destination and sets the flags on
        // the way. EOR also uses this path for a data register destination, while AND and OR reach
        // Dn through OpEaToDn.
        interp_modify_ea<S, M>(interp_ry(), [s](uint32_t d) {
            uint32_t r = logic<Kind>(s, d) & interp_size_mask<S>();
            interp_flags_logic<S>(r);
            return r;
        });
    }
};

// ANDI, ORI, EORI #,ea and NOT ea
template <int Kind>
struct OpImmediate {
    template <int S, int M>
    static void run() {
        // NOT has no source, so this zero only fills the parameter and does not affect the result.
        uint32_t s = 0;
        // NOT must skip the fetch, or it would swallow the destination's extension word or the
        // next instruction. For the others the fetch comes first because the immediate precedes
        // the destination's words.
        if (Kind != kNot) s = S == 4 ? interp_fetch_long() : interp_fetch_word();
        interp_modify_ea<S, M>(interp_ry(), [s](uint32_t d) {
            // A byte immediate arrives as a full word and is trimmed only here: ORI.B with the
            // word 0x1280 on 0x01 gives 0x1281, cut to 0x81, which sets N.
            uint32_t r = logic<Kind>(s, d) & interp_size_mask<S>();
            interp_flags_logic<S>(r);
            return r;
        });
    }
};


//                                                                          Dn  An (An) (An)+ -(An) d16 d8 .W .L pc16 pc8 #imm
const InterpRowGroup logic_groups[] = {
    {0xC000, kGroupEaHigh, 0, interp_by_mode<OpEaToDn<kAnd>, 1, kSetByteData>(),     {4, 0, 8, 8, 10, 12, 14, 12, 16, 12, 14, 10}},
    {0xC040, kGroupEaHigh, 0, interp_by_mode<OpEaToDn<kAnd>, 2, kSetData>(),      {4, 0, 8, 8, 10, 12, 14, 12, 16, 12, 14, 10}},
    {0xC080, kGroupEaHigh, 0, interp_by_mode<OpEaToDn<kAnd>, 4, kSetData>(),      {6, 0, 14, 14, 16, 18, 20, 18, 22, 18, 20, 16}},
    {0x8000, kGroupEaHigh, 0, interp_by_mode<OpEaToDn<kOr>, 1, kSetByteData>(),      {4, 0, 8, 8, 10, 12, 14, 12, 16, 12, 14, 10}},
    {0x8040, kGroupEaHigh, 0, interp_by_mode<OpEaToDn<kOr>, 2, kSetData>(),       {4, 0, 8, 8, 10, 12, 14, 12, 16, 12, 14, 10}},
    {0x8080, kGroupEaHigh, 0, interp_by_mode<OpEaToDn<kOr>, 4, kSetData>(),       {6, 0, 14, 14, 16, 18, 20, 18, 22, 18, 20, 16}},
    {0xC100, kGroupEaHigh, 0, interp_by_mode<OpDnToEa<kAnd>, 1, kSetByteMemAlt>(),   {0, 0, 12, 12, 14, 16, 18, 16, 20, 0, 0, 0}},
    {0xC140, kGroupEaHigh, 0, interp_by_mode<OpDnToEa<kAnd>, 2, kSetMemAlt>(),    {0, 0, 12, 12, 14, 16, 18, 16, 20, 0, 0, 0}},
    {0xC180, kGroupEaHigh, 0, interp_by_mode<OpDnToEa<kAnd>, 4, kSetMemAlt>(),    {0, 0, 20, 20, 22, 24, 26, 24, 28, 0, 0, 0}},
    {0x8100, kGroupEaHigh, 0, interp_by_mode<OpDnToEa<kOr>, 1, kSetByteMemAlt>(),    {0, 0, 12, 12, 14, 16, 18, 16, 20, 0, 0, 0}},
    {0x8140, kGroupEaHigh, 0, interp_by_mode<OpDnToEa<kOr>, 2, kSetMemAlt>(),     {0, 0, 12, 12, 14, 16, 18, 16, 20, 0, 0, 0}},
    {0x8180, kGroupEaHigh, 0, interp_by_mode<OpDnToEa<kOr>, 4, kSetMemAlt>(),     {0, 0, 20, 20, 22, 24, 26, 24, 28, 0, 0, 0}},
    {0xB100, kGroupEaHigh, 0, interp_by_mode<OpDnToEa<kEor>, 1, kSetByteDataAlt>(),  {4, 0, 12, 12, 14, 16, 18, 16, 20, 0, 0, 0}},
    {0xB140, kGroupEaHigh, 0, interp_by_mode<OpDnToEa<kEor>, 2, kSetDataAlt>(),   {4, 0, 12, 12, 14, 16, 18, 16, 20, 0, 0, 0}},
    {0xB180, kGroupEaHigh, 0, interp_by_mode<OpDnToEa<kEor>, 4, kSetDataAlt>(),   {8, 0, 20, 20, 22, 24, 26, 24, 28, 0, 0, 0}},
    {0x0200, kGroupEa, 0, interp_by_mode<OpImmediate<kAnd>, 1, kSetByteDataAlt>(),   {8, 0, 16, 16, 18, 20, 22, 20, 24, 0, 0, 0}},
    {0x0240, kGroupEa, 0, interp_by_mode<OpImmediate<kAnd>, 2, kSetDataAlt>(),    {8, 0, 16, 16, 18, 20, 22, 20, 24, 0, 0, 0}},
    {0x0280, kGroupEa, 0, interp_by_mode<OpImmediate<kAnd>, 4, kSetDataAlt>(),    {14, 0, 28, 28, 30, 32, 34, 32, 36, 0, 0, 0}},
    {0x0000, kGroupEa, 0, interp_by_mode<OpImmediate<kOr>, 1, kSetByteDataAlt>(),    {8, 0, 16, 16, 18, 20, 22, 20, 24, 0, 0, 0}},
    {0x0040, kGroupEa, 0, interp_by_mode<OpImmediate<kOr>, 2, kSetDataAlt>(),     {8, 0, 16, 16, 18, 20, 22, 20, 24, 0, 0, 0}},
    {0x0080, kGroupEa, 0, interp_by_mode<OpImmediate<kOr>, 4, kSetDataAlt>(),     {16, 0, 28, 28, 30, 32, 34, 32, 36, 0, 0, 0}},
    {0x0A00, kGroupEa, 0, interp_by_mode<OpImmediate<kEor>, 1, kSetByteDataAlt>(),   {8, 0, 16, 16, 18, 20, 22, 20, 24, 0, 0, 0}},
    {0x0A40, kGroupEa, 0, interp_by_mode<OpImmediate<kEor>, 2, kSetDataAlt>(),    {8, 0, 16, 16, 18, 20, 22, 20, 24, 0, 0, 0}},
    {0x0A80, kGroupEa, 0, interp_by_mode<OpImmediate<kEor>, 4, kSetDataAlt>(),    {16, 0, 28, 28, 30, 32, 34, 32, 36, 0, 0, 0}},
    {0x4600, kGroupEa, 0, interp_by_mode<OpImmediate<kNot>, 1, kSetByteDataAlt>(),   {4, 0, 12, 12, 14, 16, 18, 16, 20, 0, 0, 0}},
    {0x4640, kGroupEa, 0, interp_by_mode<OpImmediate<kNot>, 2, kSetDataAlt>(),    {4, 0, 12, 12, 14, 16, 18, 16, 20, 0, 0, 0}},
    {0x4680, kGroupEa, 0, interp_by_mode<OpImmediate<kNot>, 4, kSetDataAlt>(),    {6, 0, 20, 20, 22, 24, 26, 24, 28, 0, 0, 0}},
};

}  // namespace

// Pairs the rows with a count taken from the array, so the two stay in step when a row is added or
// removed.
const InterpFamilyTable interp_logic_families = {logic_groups, sizeof logic_groups / sizeof logic_groups[0]};
