// The interpreter's register record, model selection, run loop, register
// interface by number, interrupt input and exception processing. A run
// charges each instruction's base cost from the selected model's cycle
// column before its handler runs; handlers charge their extras, and end
// the run early, by lowering `remaining`. The run keeps the machine clock:
// `cycles` is brought up to date before every bus access and at the end of
// the run, so the chips behind the bus see the time native code would show.
// Interrupts are examined only at the start of a run and right after an SR
// write.
#include "interp.h"

#include <cstddef>

#include "core/cpu_state.h"
#include "interp_cpu.h"
#include "interp_family.h"
#include "interp_memory.h"

InterpCpu interp_cpu;

static int32_t run_budget;
static int64_t run_start;  // `cycles` when the current run began
static bool tables_built;
static InterpCpu& c = interp_cpu;

// ---- exception costs per model column

namespace {

struct ExceptionCycleColumns {
    uint8_t t[5][256];
};

struct CycleSpan {
    uint8_t first, last, cycles;
};

constexpr CycleSpan k68000Spans[] = {{0, 0, 40},   {1, 1, 4},    {2, 3, 50},   {4, 4, 34},   {5, 5, 38},
                                     {6, 6, 40},   {7, 11, 34},  {12, 14, 4},  {15, 15, 44}, {16, 23, 4},
                                     {24, 31, 44}, {32, 47, 34}, {48, 255, 4}};
constexpr CycleSpan k68010Spans[] = {{0, 0, 40},  {1, 1, 4},    {2, 3, 126},  {4, 4, 38},   {5, 6, 44},
                                     {7, 7, 34},  {8, 9, 38},   {10, 14, 4},  {15, 15, 44}, {16, 23, 4},
                                     {24, 31, 46}, {32, 47, 38}, {48, 255, 4}};
constexpr CycleSpan k68020Spans[] = {{0, 1, 4},   {2, 3, 50},   {4, 4, 20},   {5, 5, 38},   {6, 6, 40},
                                     {7, 7, 20},  {8, 8, 34},   {9, 9, 25},   {10, 11, 20}, {12, 14, 4},
                                     {15, 15, 30}, {16, 23, 4},  {24, 31, 30}, {32, 47, 20}, {48, 255, 4}};

template <size_t N>
constexpr void fill_column(uint8_t* column, const CycleSpan (&spans)[N]) {
    for (size_t i = 0; i < N; i++)
        for (int v = spans[i].first; v <= spans[i].last; v++) column[v] = spans[i].cycles;
}

constexpr ExceptionCycleColumns make_exception_cycles() {
    ExceptionCycleColumns e{};
    fill_column(e.t[0], k68000Spans);
    fill_column(e.t[1], k68010Spans);
    fill_column(e.t[2], k68020Spans);
    fill_column(e.t[3], k68020Spans);
    fill_column(e.t[4], k68020Spans);
    return e;
}

constexpr ExceptionCycleColumns kExceptionCycles = make_exception_cycles();

// ---- models

struct CpuModel {
    uint32_t model_bit;
    int column;
    uint32_t address_mask;  // 0: keep the previous model's
    uint32_t sr_write_mask;
    int32_t bcc_b, bcc_w, dbcc_loop, dbcc_exit, scc_reg, movem_w, movem_l, shift_bit, reset;
};

//  bit   column              address     SR      Bcc.B Bcc.W DBcc loop exit Scc MOVEM W L shift RESET
const CpuModel kModels[11] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},                                                      // invalid
    {1, kCycleColumn68000, 0xFFFFFF, 0xA71F, -2, 2, -2, 2, 2, 2, 3, 1, 132},                      // M68000
    {4, kCycleColumn68010, 0xFFFFFF, 0xA71F, -4, 0, 0, 6, 0, 2, 3, 1, 130},                       // M68010
    {8, kCycleColumn68020, 0xFFFFFF, 0xF71F, -2, 0, 0, 4, 0, 2, 2, 0, 518},                       // M68EC020
    {16, kCycleColumn68020, 0xFFFFFFFF, 0xF71F, -2, 0, 0, 4, 0, 2, 2, 0, 518},                    // M68020
    {32, kCycleColumn68030, 0xFFFFFFFF, 0xF71F, -2, 0, 0, 4, 0, 2, 2, 0, 518},                    // M68EC030
    {64, kCycleColumn68030, 0xFFFFFFFF, 0xF71F, -2, 0, 0, 4, 0, 2, 2, 0, 518},                    // M68030
    {128, kCycleColumn68040, 0xFFFFFFFF, 0xF71F, -2, 0, 0, 4, 0, 2, 2, 0, 518},                   // M68EC040
    {256, kCycleColumn68040, 0, 0xF71F, -2, 0, 0, 4, 0, 2, 2, 0, 518},                            // M68LC040
    {512, kCycleColumn68040, 0xFFFFFFFF, 0xF71F, -2, 0, 0, 4, 0, 2, 2, 0, 518},                   // M68040
    {1024, kCycleColumn68010, 0xFFFFFFFF, 0xA71F, -4, 0, 0, 6, 0, 2, 3, 1, 130},                  // SCC68070
};

void apply_model(const CpuModel& m) {
    c.model_bit = m.model_bit;
    c.cycle_table = opcode_cycles[m.column];
    c.exception_cycle_table = kExceptionCycles.t[m.column];
    if (m.address_mask) c.address_mask = m.address_mask;
    c.sr_write_mask = m.sr_write_mask;
    c.extra_bcc_b_not_taken = m.bcc_b;
    c.extra_bcc_w_not_taken = m.bcc_w;
    c.extra_dbcc_loop = m.dbcc_loop;
    c.extra_dbcc_exit = m.dbcc_exit;
    c.extra_scc_set_reg = m.scc_reg;
    c.movem_w_shift = m.movem_w;
    c.movem_l_shift = m.movem_l;
    c.shift_bit_shift = m.shift_bit;
    c.extra_reset = m.reset;
}

int selected_model() {
    for (int m = 1; m <= 10; m++)
        if (c.model_bit && kModels[m].model_bit == c.model_bit) return m;
    return 0;
}

// Splits an SR value into its fields without moving a stack pointer.
void split_sr(uint32_t v) {
    c.sr_t1 = v & 0x8000;
    c.sr_t0 = v & 0x4000;
    c.sr_s = (v >> 11) & 4;
    c.sr_m = (v >> 11) & 2;
    c.int_mask_bits = v & 0x700;
    interp_set_ccr(v);
}

void take_pending_interrupt() {
    if (c.nmi_latch) {
        c.nmi_latch = 0;
        interp_take_interrupt(7);
    } else if (c.irq_input > c.int_mask_bits) {
        interp_take_interrupt(c.irq_input >> 8);
    }
}

// The exception sequence of the raise functions: frame, vector, and the
// vector's cost in place of the instruction's base cost.
void raise(uint32_t vector, uint32_t frame_pc) {
    uint32_t sr = interp_enter_exception();
    interp_push_frame(frame_pc, sr, vector);
    c.pc = interp_read32((c.vbr + 4 * vector) & c.address_mask);
    c.remaining += (int32_t)c.cycle_table[c.ir] - (int32_t)c.exception_cycle_table[vector];
}

}  // namespace

const uint8_t (&exception_cycles)[5][256] = kExceptionCycles.t;

// ---- set-up

void interp_init() {
    if (tables_built) return;
    interp_build_dispatch();
    tables_built = true;
}

void interp_set_cpu_type(int model) {
    if (model < 1 || model > 10) return;
    if (model == 10) {
        apply_model(kModels[2]);
        c.address_mask = kModels[10].address_mask;
        c.model_bit = kModels[10].model_bit;
        return;
    }
    apply_model(kModels[model]);
}

// ---- run loop

// Budgets are kept within +-2^30 so that no charge or refund of a run can
// overflow `remaining`.
static constexpr int32_t kBudgetLimit = 0x40000000;

// The machine clock at the run's start plus every cycle charged so far.
static void publish_cycles() { cycles = run_start + ((int64_t)run_budget - c.remaining); }

// A run of budget cycles begins at the machine's clock.
static inline void begin_run(int32_t budget) {
    c.remaining = budget;
    run_budget = budget;
    run_start = cycles;
}

// One instruction: fetched, its base cost charged before the handler's
// first access, run.
static inline __attribute__((always_inline)) void execute_one() {
    c.prev_pc = c.pc;
    c.pc += 2;
    c.ir = interp_fetch16(c.prev_pc & c.address_mask);
    c.remaining -= c.cycle_table[c.ir];
    opcode_dispatch[c.ir]();
}

int32_t interp_execute(int32_t budget) {
    if (budget > kBudgetLimit) budget = kBudgetLimit;
    if (budget < -kBudgetLimit) budget = -kBudgetLimit;
    begin_run(budget);
    take_pending_interrupt();
    if (c.stop_state) {
        c.remaining = 0;
        publish_cycles();
        return run_budget;
    }
    do execute_one();
    while (c.remaining > 0);
    c.prev_pc = c.pc;
    int64_t used = (int64_t)run_budget - c.remaining;
    publish_cycles();
    return used > INT32_MAX ? INT32_MAX : (int32_t)used;
}

// Stretches of one run each over the budget left to *watch.end, with the
// watch's test after every instruction. Each instruction is charged as in
// a run of its own with a budget of 1 (single_step: STOP and a branch to
// itself charge what they would there), and interrupts are looked for
// where such a run would find a change: at each stretch's start, at SR
// writes, and after an input change, which ends the stretch. `cycles`
// stays what publish_cycles computes, stored only at bus accesses and at
// a stretch's end, so the steps cost little more than an ordinary run.
uint64_t interp_step_until(const InterpStepWatch& watch) {
    const InterpStepWatch w = watch;  // a local copy stays in registers across the handlers
    uint64_t steps = 0;
    bool ends = false;
    c.single_step = 1;
    while (!ends && cycles < *w.end && !c.stop_state) {
        int64_t left = *w.end - cycles;
        begin_run(left > kBudgetLimit ? kBudgetLimit : (int32_t)left);
        uint32_t previous = c.pc;  // an interrupt taken now is part of the first step
        take_pending_interrupt();
        do {
            execute_one();
            steps++;
            if (interp_step_ends(w, previous, c.pc)) {
                ends = true;
                break;
            }
            previous = c.pc;
        } while (c.remaining > 0);
        c.prev_pc = c.pc;
        publish_cycles();
    }
    c.single_step = 0;
    return steps;
}

uint8_t interp_bus_read8(uint32_t address) {
    publish_cycles();
    return bus_read8(address);
}
uint16_t interp_bus_read16(uint32_t address) {
    publish_cycles();
    return bus_read16(address);
}
void interp_bus_write8(uint32_t address, uint8_t value) {
    publish_cycles();
    bus_write8(address, value);
}
void interp_bus_write16(uint32_t address, uint16_t value) {
    publish_cycles();
    bus_write16(address, value);
}

void interp_end_run() {
    run_budget -= c.remaining;
    c.remaining = 0;
}

// ---- register interface

uint32_t interp_get_register(int number) {
    switch (number) {
    case kInterpRegPc: return c.pc;
    case kInterpRegSr: return interp_compose_sr();
    case kInterpRegSp: return c.regs[15];
    case kInterpRegUsp: return c.sr_s ? c.stack_slots[0] : c.regs[15];
    case kInterpRegIsp: return c.sr_s && !c.sr_m ? c.regs[15] : c.stack_slots[4];
    case kInterpRegMsp: return c.sr_s && c.sr_m ? c.regs[15] : c.stack_slots[6];
    case kInterpRegSfc: return c.sfc;
    case kInterpRegDfc: return c.dfc;
    case kInterpRegVbr: return c.vbr;
    case kInterpRegCacr: return c.cacr;
    case kInterpRegCaar: return c.caar;
    case kInterpRegPrefetchAddr: return c.prefetch_addr;
    case kInterpRegPrefetchData: return c.prefetch_data;
    case kInterpRegPrevPc: return c.prev_pc;
    case kInterpRegIr: return c.ir;
    case kInterpRegCpuType: return (uint32_t)selected_model();
    default: return number >= 0 && number < 16 ? c.regs[number] : 0;
    }
}

void interp_set_register(int number, uint32_t value) {
    switch (number) {
    case kInterpRegPc: c.pc = value; break;
    case kInterpRegSr: split_sr(value & c.sr_write_mask); break;
    case kInterpRegSp: c.regs[15] = value; break;
    case kInterpRegUsp: (c.sr_s ? c.stack_slots[0] : c.regs[15]) = value; break;
    case kInterpRegIsp: (c.sr_s && !c.sr_m ? c.regs[15] : c.stack_slots[4]) = value; break;
    case kInterpRegMsp: (c.sr_s && c.sr_m ? c.regs[15] : c.stack_slots[6]) = value; break;
    case kInterpRegSfc: c.sfc = value & 7; break;
    case kInterpRegDfc: c.dfc = value & 7; break;
    case kInterpRegVbr: c.vbr = value; break;
    case kInterpRegCacr: c.cacr = value; break;
    case kInterpRegCaar: c.caar = value; break;
    case kInterpRegPrevPc: c.prev_pc = value; break;
    case kInterpRegIr: c.ir = value & 0xFFFF; break;
    case kInterpRegCpuType: interp_set_cpu_type((int)value); break;
    default:
        if (number >= 0 && number < 16) c.regs[number] = value;
        break;
    }
}

// ---- interrupt input and STOP state

void interp_set_irq(int level) {
    if (level < 0) level = 0;
    if (level > 7) level = 7;
    uint32_t input = (uint32_t)level << 8;
    if (c.irq_input != 0x700 && input == 0x700) c.nmi_latch = 1;
    c.irq_input = input;
    // A step run looks for interrupts where a stretch begins: end this one
    // after the instruction in progress, so the next step sees the input.
    if (c.single_step) interp_end_run();
}

void interp_set_stopped() { c.stop_state = 1; }
void interp_clear_stopped() { c.stop_state = 0; }
bool interp_is_stopped() { return c.stop_state != 0; }

// ---- exceptions

uint32_t interp_enter_exception() {
    uint32_t sr = interp_compose_sr();
    c.sr_t1 = c.sr_t0 = 0;
    c.stack_slots[interp_stack_slot()] = c.regs[15];
    c.sr_s = 4;
    c.regs[15] = c.stack_slots[c.sr_m ? 6 : 4];
    return sr;
}

void interp_push_frame(uint32_t pc, uint32_t sr, uint32_t vector) {
    if (c.model_bit != 1) {  // later models add a format word
        c.regs[15] -= 2;
        interp_write16(c.regs[15] & c.address_mask, vector * 4);
    }
    c.regs[15] -= 4;
    interp_write32(c.regs[15] & c.address_mask, pc);
    c.regs[15] -= 2;
    interp_write16(c.regs[15] & c.address_mask, sr);
}

void interp_raise_illegal() { raise(4, c.prev_pc); }
void interp_raise_line_a() { raise(10, c.prev_pc); }
void interp_raise_line_f() { raise(11, c.prev_pc); }
void interp_raise_privilege() { raise(8, c.prev_pc); }
void interp_raise_trap(uint32_t vector) { raise(vector, c.pc); }

void interp_take_interrupt(uint32_t level) {
    c.stop_state &= ~1u;
    if (c.stop_state) return;
    uint32_t sr = interp_enter_exception();
    c.int_mask_bits = level << 8;
    uint32_t target = interp_read32((c.vbr + 0x60 + 4 * level) & c.address_mask);
    if (target == 0) target = interp_read32((c.vbr + 0x3C) & c.address_mask);  // uninitialised interrupt
    interp_push_frame(c.pc, sr, 24 + level);
    c.pc = target;
    c.remaining -= c.exception_cycle_table[24 + level];
    c.irq_input = 0;
}

void interp_load_sr(uint32_t value) {
    uint32_t v = value & c.sr_write_mask;
    c.stack_slots[interp_stack_slot()] = c.regs[15];
    split_sr(v);
    c.regs[15] = c.stack_slots[interp_stack_slot()];
}

void interp_check_interrupts() { take_pending_interrupt(); }
