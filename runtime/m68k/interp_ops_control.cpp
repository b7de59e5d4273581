// Program control and system handlers: Bcc, BRA, BSR, DBcc, JMP, JSR, RTS,
// RTR, RTE, TRAP, TRAPV, CHK, STOP, RESET, NOP, MOVE16, the immediate
// operations on CCR and SR, and the words that raise exceptions (ILLEGAL
// and everything unimplemented, line A, line F). A branch or jump to its
// own word and STOP end the run; privileged instructions in user state
// raise the privilege violation before fetching anything.
#include "interp_family.h"

static InterpCpu& c = interp_cpu;

void noop() {}
void interp_op_illegal() { interp_raise_illegal(); }
void interp_op_line_a() { interp_raise_line_a(); }
void interp_op_line_f() { interp_raise_line_f(); }

// MOVE16 (Ay)+,(Ax)+: 16 bytes as four longs, read and write alternating.
void interp_op_move16() {
    uint32_t ext = interp_fetch_word();
    uint32_t& src = interp_a(interp_ry());
    uint32_t& dst = interp_a((ext >> 12) & 7);
    for (uint32_t k = 0; k < 16; k += 4) {
        uint32_t v = interp_read32((src + k) & c.address_mask);
        interp_write32((dst + k) & c.address_mask, v);
    }
    src += 16;
    dst += 16;
}

namespace {

// A branch that lands on its own word spends the rest of the budget at
// once, as if it had run again and again: what was left before this
// instruction keeps only its remainder by the base cost, less the base cost
// the run loop has already charged, and the run ends. A single step's
// budget of 1 leaves the base cost alone, so stepping charges just that.
inline void end_run_if_self() {
    if (c.pc != c.prev_pc || c.single_step) return;
    int32_t base = c.cycle_table[c.ir];
    if (base > 0) c.remaining = (c.remaining + base) % base - base;
}

inline void push32(uint32_t value) {
    uint32_t sp = c.regs[15] - 4;
    c.regs[15] = sp;
    interp_write32(sp & c.address_mask, value);
}

inline uint32_t pop16() {
    uint32_t v = interp_read16(c.regs[15] & c.address_mask);
    c.regs[15] += 2;
    return v;
}

inline uint32_t pop32() {
    uint32_t v = interp_read32(c.regs[15] & c.address_mask);
    c.regs[15] += 4;
    return v;
}

// The displacement word's own address plus the displacement.
inline uint32_t word_target() {
    uint32_t base = c.pc;
    return base + interp_sext16(interp_fetch_word());
}

template <int Cond>
void op_bcc_b() {
    if (interp_condition<Cond>())
        c.pc += interp_sext8(c.ir);
    else
        c.remaining -= c.extra_bcc_b_not_taken;
}

template <int Cond>
void op_bcc_w() {
    if (interp_condition<Cond>()) {
        c.pc = word_target();
    } else {
        c.pc += 2;
        c.remaining -= c.extra_bcc_w_not_taken;
    }
}

void op_bra_b() {
    c.pc += interp_sext8(c.ir);
    end_run_if_self();
}

void op_bra_w() {
    c.pc = word_target();
    end_run_if_self();
}

void op_bsr_b() {
    push32(c.pc);
    c.pc += interp_sext8(c.ir);
}

void op_bsr_w() {
    uint32_t target = word_target();
    push32(c.pc);
    c.pc = target;
}

template <int Cond>
void op_dbcc() {
    if (interp_condition<Cond>()) {
        c.pc += 2;
        return;
    }
    uint32_t& d = interp_d(interp_ry());
    uint32_t low = d & 0xFFFF;
    d = (d & 0xFFFF0000) | ((low - 1) & 0xFFFF);
    if (low != 0) {
        c.pc = word_target();
        c.remaining -= c.extra_dbcc_loop;
    } else {
        c.pc += 2;
        c.remaining -= c.extra_dbcc_exit;
    }
}

struct OpJmp {
    template <int S, int M>
    static void run() {
        c.pc = interp_ea_address<M, 4>(interp_ry());
        end_run_if_self();
    }
};

struct OpJsr {
    template <int S, int M>
    static void run() {
        uint32_t target = interp_ea_address<M, 4>(interp_ry());
        push32(c.pc);
        c.pc = target;
    }
};

void op_rts() { c.pc = pop32(); }

void op_rtr() {
    interp_set_ccr(pop16());
    c.pc = pop32();
}

void op_rte() {
    if (!c.sr_s) {
        interp_raise_privilege();
        return;
    }
    uint32_t sr = pop16();
    c.pc = pop32();
    interp_load_sr(sr);
    interp_check_interrupts();
}

void op_trap() { interp_raise_trap(32 + (c.ir & 15)); }

void op_trapv() {
    if (c.cc_v & 0x80) interp_raise_trap(7);
}

struct OpChk {
    template <int S, int M>
    static void run() {
        int32_t bound = (int16_t)interp_read_ea<2, M>(interp_ry());
        int32_t value = (int16_t)interp_d(interp_rx());
        c.cc_not_z = (uint32_t)value & 0xFFFF;
        c.cc_v = c.cc_c = 0;
        if (value < 0 || value > bound) {
            c.cc_n = value < 0 ? 0x80 : 0;
            interp_raise_trap(6);
        }
    }
};

void op_stop() {
    if (!c.sr_s) {
        interp_raise_privilege();
        return;
    }
    uint32_t sr = interp_fetch_word();
    int32_t base = c.cycle_table[c.ir];
    // A single step charges as a run with a budget of 1: what the budget
    // holds beyond that 1 is set aside and given back.
    int32_t beyond = c.single_step ? c.remaining + base - 1 : 0;
    c.stop_state |= 1;
    interp_load_sr(sr);
    interp_check_interrupts();
    // The rest of the budget is spent; the base cost is already charged.
    int32_t left = c.remaining + base - beyond;
    if (left >= base)
        left = base;
    else if (base > 0)
        left %= base;
    c.remaining = left - base + beyond;
    if (c.single_step && c.stop_state) interp_end_run();  // a stopped CPU ends the step run
}

void op_reset() {
    if (!c.sr_s) {
        interp_raise_privilege();
        return;
    }
    c.remaining -= c.extra_reset;
}

enum { kAnd, kOr, kEor };

template <int Kind>
inline uint32_t combine(uint32_t a, uint32_t b) {
    return Kind == kAnd ? a & b : Kind == kOr ? a | b : a ^ b;
}

template <int Kind>
void op_ccr_immediate() {
    uint32_t imm = interp_fetch_word();
    interp_set_ccr(combine<Kind>(interp_compose_ccr(), imm));
}

template <int Kind>
void op_sr_immediate() {
    if (!c.sr_s) {
        interp_raise_privilege();
        return;
    }
    uint32_t imm = interp_fetch_word();
    interp_load_sr(combine<Kind>(interp_compose_sr(), imm));
    interp_check_interrupts();
}

#define BCC_ROWS(cond)                                                                      \
    {0x6000 | (cond) << 8, kGroupFixed, 0xFF00, interp_one<op_bcc_b<cond>>(), {10}},             \
    {0x60FF | (cond) << 8, kGroupFixed, 0xFFFF, interp_one<op_bcc_b<cond>>(), {10}},             \
    {0x6000 | (cond) << 8, kGroupFixed, 0xFFFF, interp_one<op_bcc_w<cond>>(), {10}}
#define DBCC_ROW(cond) {0x50C8 | (cond) << 8, kGroupFixed, 0xFFF8, interp_one<op_dbcc<cond>>(), {12}}

//                                                                     Dn  An (An) (An)+ -(An) d16 d8 .W .L pc16 pc8 #imm
const InterpRowGroup control_groups[] = {
    {0x6000, kGroupFixed, 0xFF00, interp_one<op_bra_b>(),                 {10}},   // BRA.B
    {0x60FF, kGroupFixed, 0xFFFF, interp_one<op_bra_b>(),                 {10}},   // BRA.B with displacement -1
    {0x6000, kGroupFixed, 0xFFFF, interp_one<op_bra_w>(),                 {10}},
    {0x6100, kGroupFixed, 0xFF00, interp_one<op_bsr_b>(),                 {18}},
    {0x61FF, kGroupFixed, 0xFFFF, interp_one<op_bsr_b>(),                 {18}},
    {0x6100, kGroupFixed, 0xFFFF, interp_one<op_bsr_w>(),                 {18}},
    BCC_ROWS(2),  BCC_ROWS(3),  BCC_ROWS(4),  BCC_ROWS(5),  BCC_ROWS(6),  BCC_ROWS(7),  BCC_ROWS(8),
    BCC_ROWS(9),  BCC_ROWS(10), BCC_ROWS(11), BCC_ROWS(12), BCC_ROWS(13), BCC_ROWS(14), BCC_ROWS(15),
    DBCC_ROW(0),  DBCC_ROW(1),  DBCC_ROW(2),  DBCC_ROW(3),  DBCC_ROW(4),  DBCC_ROW(5),  DBCC_ROW(6),  DBCC_ROW(7),
    DBCC_ROW(8),  DBCC_ROW(9),  DBCC_ROW(10), DBCC_ROW(11), DBCC_ROW(12), DBCC_ROW(13), DBCC_ROW(14), DBCC_ROW(15),
    {0x4EC0, kGroupEa, 0, interp_by_mode<OpJmp, 4, kSetControl>(),        {0, 0, 8, 0, 0, 10, 14, 10, 12, 10, 14, 0}},
    {0x4E80, kGroupEa, 0, interp_by_mode<OpJsr, 4, kSetControl>(),        {0, 0, 16, 0, 0, 18, 22, 18, 20, 18, 22, 0}},
    {0x4180, kGroupEaHigh, 0, interp_by_mode<OpChk, 2, kSetData>(),       {10, 0, 14, 14, 16, 18, 20, 18, 22, 18, 20, 14}},
    {0x4E75, kGroupFixed, 0xFFFF, interp_one<op_rts>(),                   {16}},
    {0x4E77, kGroupFixed, 0xFFFF, interp_one<op_rtr>(),                   {20}},
    {0x4E73, kGroupFixed, 0xFFFF, interp_one<op_rte>(),                   {20}},
    {0x4E40, kGroupFixed, 0xFFF0, interp_one<op_trap>(),                  {4}},    // net 34 with the exception
    {0x4E76, kGroupFixed, 0xFFFF, interp_one<op_trapv>(),                 {4}},
    {0x4E72, kGroupFixed, 0xFFFF, interp_one<op_stop>(),                  {4}},
    {0x4E70, kGroupFixed, 0xFFFF, interp_one<op_reset>(),                 {0}},    // the handler charges the rest
    {0x4E71, kGroupFixed, 0xFFFF, interp_one<noop>(),                     {4}},    // NOP
    {0x023C, kGroupFixed, 0xFFFF, interp_one<op_ccr_immediate<kAnd>>(),   {20}},   // ANDI #,CCR
    {0x003C, kGroupFixed, 0xFFFF, interp_one<op_ccr_immediate<kOr>>(),    {20}},   // ORI #,CCR
    {0x0A3C, kGroupFixed, 0xFFFF, interp_one<op_ccr_immediate<kEor>>(),   {20}},   // EORI #,CCR
    {0x027C, kGroupFixed, 0xFFFF, interp_one<op_sr_immediate<kAnd>>(),    {20}},   // ANDI #,SR
    {0x007C, kGroupFixed, 0xFFFF, interp_one<op_sr_immediate<kOr>>(),     {20}},   // ORI #,SR
    {0x0A7C, kGroupFixed, 0xFFFF, interp_one<op_sr_immediate<kEor>>(),    {20}},   // EORI #,SR
    {0xF620, kGroupFixed, 0xFFF8, interp_one<interp_op_move16>(),         {0}},    // MOVE16 (Ay)+,(Ax)+
};

#undef BCC_ROWS
#undef DBCC_ROW

}  // namespace

const InterpFamilyTable interp_control_families = {control_groups, sizeof control_groups / sizeof control_groups[0]};
