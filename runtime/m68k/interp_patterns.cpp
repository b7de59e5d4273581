// The pattern table and the dispatch and cycle tables built from it. The
// handler families (interp_ops_*.cpp) list their rows with the 68000 cycles
// by addressing mode; the words that exist only on later models and the
// coprocessor forms of line F are listed here. The expansion groups the
// rows by mask class, broad masks first, so that where two rows claim a
// word the narrower one decides (the byte (A7)+ and -(A7) rows win over the
// general (An)+ and -(An) rows that also cover A7).
//
// Instruction word: bits 15-12 line, 11-9 register or data, 8-6 mode or
// size, 5-3 mode, 2-0 register.
#include <algorithm>
#include <cstring>

#include "interp_family.h"

static OpcodePattern pattern_rows[kOpcodePatternCount + 1];
const OpcodePattern (&opcode_patterns)[kOpcodePatternCount + 1] = pattern_rows;
InterpHandler opcode_dispatch[65536];
uint8_t opcode_cycles[5][65536];

namespace {

template <InterpHandler H, unsigned Modes>
struct ModesOf {
    static constexpr InterpHandler table[kModeCount] = {
        (Modes >> 0) & 1 ? H : nullptr,  (Modes >> 1) & 1 ? H : nullptr,  (Modes >> 2) & 1 ? H : nullptr,
        (Modes >> 3) & 1 ? H : nullptr,  (Modes >> 4) & 1 ? H : nullptr,  (Modes >> 5) & 1 ? H : nullptr,
        (Modes >> 6) & 1 ? H : nullptr,  (Modes >> 7) & 1 ? H : nullptr,  (Modes >> 8) & 1 ? H : nullptr,
        (Modes >> 9) & 1 ? H : nullptr,  (Modes >> 10) & 1 ? H : nullptr, (Modes >> 11) & 1 ? H : nullptr,
        (Modes >> 12) & 1 ? H : nullptr, (Modes >> 13) & 1 ? H : nullptr,
    };
};

// Illegal on the 68000: a row per addressing mode of the set.
template <unsigned Modes>
constexpr const InterpHandler* illegal_modes() { return ModesOf<interp_op_illegal, Modes>::table; }

constexpr const InterpHandler* kIllegal = ModesOf<interp_op_illegal, 1>::table;
constexpr const InterpHandler* kLineF = ModesOf<interp_op_line_f, 1>::table;
constexpr const InterpHandler* kLineA = ModesOf<interp_op_line_a, 1>::table;

constexpr unsigned kSetPcImm = 0xE00;                  // (d16,PC), (d8,PC,Xn), #imm
constexpr unsigned kSetFieldRead = kSetDn | kSetControl;                  // BFTST, BFEXTU, BFEXTS, BFFFO
constexpr unsigned kSetFieldWrite = kSetDn | (kSetControl & ~kSetPcImm);  // BFCHG, BFCLR, BFSET, BFINS

#define ALL4 {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}
#define TRAPCC_ROWS(cond)                                      \
    {0x50FA | (cond) << 8, kGroupFixed, 0xFFFF, kIllegal, {4}}, \
    {0x50FB | (cond) << 8, kGroupFixed, 0xFFFF, kIllegal, {4}}, \
    {0x50FC | (cond) << 8, kGroupFixed, 0xFFFF, kIllegal, {4}}

// The exception rows. Every word an illegal row claims is illegal already,
// and every line-F word already goes to the line-F handler; the rows say
// which instructions the words are on later models.
const InterpRowGroup exception_groups[] = {
    {0xA000, kGroupFixed, 0xF000, kLineA, {4}},                       // line A
    {0xF000, kGroupFixed, 0xF000, kLineF, {4}},                       // line F
    {0x4100, kGroupFixed, 0xF180, kIllegal, {4}},                     // CHK.L and CHK.W (CHK.W rows take their words back)
    {0x8140, kGroupFixed, 0xF1C0, kIllegal, {4}},                     // PACK (OR.W Dn,ea rows take their words back)
    {0x8180, kGroupFixed, 0xF1C0, kIllegal, {4}},                     // UNPK (OR.L Dn,ea rows take their words back)
    {0xF200, kGroupFixed, 0xFE00, kLineF, {4}},                       // floating-point coprocessor
    {0x0E00, kGroupFixed, 0xFF00, kIllegal, {4}},                     // MOVES, CAS.L, CAS2.L
    {0xF000, kGroupFixed, 0xFF00, kLineF, {4}},                       // memory management
    {0x06C0, kGroupFixed, 0xFFF0, kIllegal, {4}},                     // RTM
    {0x4100, kGroupEaHigh, 0, illegal_modes<kSetData>(), ALL4},       // CHK.L
    {0x8140, kGroupFixed, 0xF1F8, kIllegal, {4}},                     // PACK Dy,Dx
    {0x8148, kGroupFixed, 0xF1F8, kIllegal, {4}},                     // PACK -(Ay),-(Ax)
    {0x8180, kGroupFixed, 0xF1F8, kIllegal, {4}},                     // UNPK Dy,Dx
    {0x8188, kGroupFixed, 0xF1F8, kIllegal, {4}},                     // UNPK -(Ay),-(Ax)
    {0xF040, kGroupFixed, 0xF1F8, kLineF, {4}},                       // cpScc Dn
    {0xF048, kGroupFixed, 0xF1F8, kLineF, {4}},                       // cpDBcc
    {0xF07A, kGroupFixed, 0xF1FF, kLineF, {4}},                       // cpTRAPcc.W
    {0xF07B, kGroupFixed, 0xF1FF, kLineF, {4}},                       // cpTRAPcc.L
    {0xF310, kGroupFixed, 0xFFF8, kLineF, {4}},                       // FSAVE (An)
    {0xF350, kGroupFixed, 0xFFF8, kLineF, {4}},                       // FRESTORE (An)
    {0xF27A, kGroupFixed, 0xFFFF, kLineF, {4}},                       // FTRAPcc.W
    {0x4848, kGroupFixed, 0xFFF8, kIllegal, {4}},                     // BKPT
    {0x4808, kGroupFixed, 0xFFF8, kIllegal, {4}},                     // LINK.L
    {0x49C0, kGroupFixed, 0xFFF8, kIllegal, {4}},                     // EXTB.L
    {0x4A48, kGroupFixed, 0xFFF8, kIllegal, {4}},                     // TST.W An
    {0x4A88, kGroupFixed, 0xFFF8, kIllegal, {4}},                     // TST.L An
    {0x4A00, kGroupEa, 0, illegal_modes<kSetPcImm>(), ALL4},          // TST.B PC-relative, #imm
    {0x4A40, kGroupEa, 0, illegal_modes<kSetPcImm>(), ALL4},          // TST.W
    {0x4A80, kGroupEa, 0, illegal_modes<kSetPcImm>(), ALL4},          // TST.L
    {0x0C00, kGroupEa, 0, illegal_modes<kSetPcImm>(), ALL4},          // CMPI.B PC-relative, #imm
    {0x0C40, kGroupEa, 0, illegal_modes<kSetPcImm>(), ALL4},          // CMPI.W
    {0x0C80, kGroupEa, 0, illegal_modes<kSetPcImm>(), ALL4},          // CMPI.L
    {0x42C0, kGroupEa, 0, illegal_modes<kSetDataAlt>(), ALL4},        // MOVE from CCR
    {0x00C0, kGroupEa, 0, illegal_modes<kSetControl>(), ALL4},        // CHK2/CMP2.B
    {0x02C0, kGroupEa, 0, illegal_modes<kSetControl>(), ALL4},        // CHK2/CMP2.W
    {0x04C0, kGroupEa, 0, illegal_modes<kSetControl>(), ALL4},        // CHK2/CMP2.L
    {0x06C0, kGroupEa, 0, illegal_modes<kSetControl>(), ALL4},        // CALLM
    {0x0AC0, kGroupEa, 0, illegal_modes<kSetMemAlt | kSetA7>(), ALL4},  // CAS.B
    {0x0CC0, kGroupEa, 0, illegal_modes<kSetMemAlt>(), ALL4},         // CAS.W
    {0x0EC0, kGroupEa, 0, illegal_modes<kSetMemAlt>(), ALL4},         // CAS.L
    {0x0CFC, kGroupFixed, 0xFFFF, kIllegal, {4}},                     // CAS2.W
    {0x0EFC, kGroupFixed, 0xFFFF, kIllegal, {4}},                     // CAS2.L
    {0x0E00, kGroupEa, 0, illegal_modes<kSetMemAlt | kSetA7>(), ALL4},  // MOVES.B
    {0x0E40, kGroupEa, 0, illegal_modes<kSetMemAlt>(), ALL4},         // MOVES.W
    {0x0E80, kGroupEa, 0, illegal_modes<kSetMemAlt>(), ALL4},         // MOVES.L
    {0x4C00, kGroupEa, 0, illegal_modes<kSetData>(), ALL4},           // MULU.L, MULS.L
    {0x4C40, kGroupEa, 0, illegal_modes<kSetData>(), ALL4},           // DIVU.L, DIVS.L
    {0xE8C0, kGroupEa, 0, illegal_modes<kSetFieldRead>(), ALL4},      // BFTST
    {0xE9C0, kGroupEa, 0, illegal_modes<kSetFieldRead>(), ALL4},      // BFEXTU
    {0xEAC0, kGroupEa, 0, illegal_modes<kSetFieldWrite>(), ALL4},     // BFCHG
    {0xEBC0, kGroupEa, 0, illegal_modes<kSetFieldRead>(), ALL4},      // BFEXTS
    {0xECC0, kGroupEa, 0, illegal_modes<kSetFieldWrite>(), ALL4},     // BFCLR
    {0xEDC0, kGroupEa, 0, illegal_modes<kSetFieldRead>(), ALL4},      // BFFFO
    {0xEEC0, kGroupEa, 0, illegal_modes<kSetFieldWrite>(), ALL4},     // BFSET
    {0xEFC0, kGroupEa, 0, illegal_modes<kSetFieldWrite>(), ALL4},     // BFINS
    {0x4E7A, kGroupFixed, 0xFFFF, kIllegal, {4}},                     // MOVEC Rc,Rn
    {0x4E7B, kGroupFixed, 0xFFFF, kIllegal, {4}},                     // MOVEC Rn,Rc
    {0x4E74, kGroupFixed, 0xFFFF, kIllegal, {4}},                     // RTD
    {0x4AFC, kGroupFixed, 0xFFFF, kIllegal, {4}},                     // ILLEGAL
    TRAPCC_ROWS(0),  TRAPCC_ROWS(1),  TRAPCC_ROWS(2),  TRAPCC_ROWS(3),
    TRAPCC_ROWS(4),  TRAPCC_ROWS(5),  TRAPCC_ROWS(6),  TRAPCC_ROWS(7),
    TRAPCC_ROWS(8),  TRAPCC_ROWS(9),  TRAPCC_ROWS(10), TRAPCC_ROWS(11),
    TRAPCC_ROWS(12), TRAPCC_ROWS(13), TRAPCC_ROWS(14), TRAPCC_ROWS(15),
};

#undef ALL4
#undef TRAPCC_ROWS

const InterpFamilyTable exception_families = {exception_groups, sizeof exception_groups / sizeof exception_groups[0]};

// The effective-address field (mode << 3 | register) of each mode.
const uint8_t ea_field[kModeCount] = {0x00, 0x08, 0x10, 0x18, 0x20, 0x28, 0x30,
                                      0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x1F, 0x27};

constexpr int kLeadingRows = 7;

// 0 for the leading rows of assorted masks, then the mask classes in order.
int mask_class(uint32_t mask) {
    switch (mask) {
    case 0xFF00: return 1;
    case 0xF1F8: return 2;
    case 0xFFF0: return 3;
    case 0xF1FF: return 4;
    case 0xFFF8: return 5;
    case 0xFFFF: return 6;
    default: return 0;
    }
}

struct RowList {
    OpcodePattern rows[2400];
    int count;
    void add(uint32_t mask, uint32_t match, InterpHandler handler, uint8_t cycles) {
        if (count == (int)(sizeof rows / sizeof rows[0])) return;
        OpcodePattern& p = rows[count++];
        p.handler = handler;
        p.mask = mask;
        p.match = match;
        for (int k = 0; k < 5; k++) p.cycles[k] = cycles;
    }
};

void add_group(RowList& out, const InterpRowGroup& g) {
    switch (g.kind) {
    case kGroupFixed: out.add(g.mask, g.match, g.handlers[0], g.cycles[0]); break;
    case kGroupPair:
        out.add(0xF1F8, g.match, g.handlers[0], g.cycles[0]);
        out.add(0xF1FF, g.match | 7, g.handlers[1], g.cycles[0]);
        out.add(0xFFF8, g.match | 0x0E00, g.handlers[2], g.cycles[0]);
        out.add(0xFFFF, g.match | 0x0E07, g.handlers[3], g.cycles[0]);
        break;
    case kGroupEa:
    case kGroupEaHigh:
        for (int m = 0; m < kModeCount; m++) {
            if (!g.handlers[m]) continue;
            uint32_t mask = 0xFFFF;
            if (m <= kModeAd8) mask &= ~7u;
            if (g.kind == kGroupEaHigh) mask &= ~0x0E00u;
            int column = m == kModeAip7 ? kModeAip : m == kModeAid7 ? kModeAid : m;
            out.add(mask, g.match | ea_field[m], g.handlers[m], g.cycles[column]);
        }
        break;
    }
}

// MOVE: size field 01 byte, 11 word, 10 long; destination register in
// bits 9-11 and mode in bits 6-8.
void add_moves(RowList& out) {
    static const int sizes[3] = {1, 2, 4};
    static const uint32_t size_bits[3] = {0x1000, 0x3000, 0x2000};
    for (int k = 0; k < 3; k++) {
        const InterpHandler* table = interp_move_handlers(sizes[k]);
        for (int src = 0; src < kModeCount; src++) {
            for (int dst = 0; dst < kModeCount; dst++) {
                InterpHandler h = table[src * kModeCount + dst];
                if (!h) continue;
                uint32_t d = ea_field[dst];
                uint32_t match = size_bits[k] | (d & 7) << 9 | (d >> 3) << 6 | ea_field[src];
                uint32_t mask = 0xFFFF;
                if (src <= kModeAd8) mask &= ~7u;
                if (dst <= kModeAd8) mask &= ~0x0E00u;
                out.add(mask, match, h, interp_move_cycles(sizes[k], src, dst));
            }
        }
    }
}

// Collects every family's rows, then orders them by mask class; the
// leading rows of assorted masks stand broadest first.
void build_patterns() {
    static RowList all;
    all.count = 0;
    const InterpFamilyTable* families[] = {&exception_families,     &interp_move_families,  &interp_arith_families,
                                           &interp_logic_families,  &interp_muldiv_families, &interp_shift_families,
                                           &interp_bit_families,    &interp_control_families};
    for (const InterpFamilyTable* f : families)
        for (size_t i = 0; i < f->count; i++) add_group(all, f->groups[i]);
    add_moves(all);
    int n = 0;
    for (int cls = 0; cls <= 6; cls++)
        for (int i = 0; i < all.count; i++)
            if (mask_class(all.rows[i].mask) == cls && n < kOpcodePatternCount) pattern_rows[n++] = all.rows[i];
    std::stable_sort(pattern_rows, pattern_rows + kLeadingRows,
                     [](const OpcodePattern& a, const OpcodePattern& b) { return a.mask < b.mask; });
    memset(&pattern_rows[n], 0, sizeof(OpcodePattern) * (kOpcodePatternCount + 1 - n));
}

void set_word(uint32_t w, const OpcodePattern& p) {
    opcode_dispatch[w] = p.handler;
    for (int k = 0; k < 5; k++) opcode_cycles[k][w] = p.cycles[k];
}

}  // namespace

// Every word gets the handler and cycles of the last row that claims it.
void interp_build_dispatch() {
    build_patterns();
    for (uint32_t w = 0; w < 65536; w++) opcode_dispatch[w] = interp_op_illegal;
    memset(opcode_cycles, 0, sizeof opcode_cycles);
    for (const OpcodePattern* p = opcode_patterns; p->handler; p++) {
        if (mask_class(p->mask) == 0) {
            for (uint32_t w = 0; w < 65536; w++)
                if ((w & p->mask) == p->match) set_word(w, *p);
            continue;
        }
        // The free bits of the mask, every combination once.
        uint32_t free_bits = ~p->mask & 0xFFFF;
        uint32_t sub = free_bits;
        for (;;) {
            set_word(p->match | sub, *p);
            if (sub == 0) break;
            sub = (sub - 1) & free_bits;
        }
    }
}
