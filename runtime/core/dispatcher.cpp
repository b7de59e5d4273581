// The dispatcher. Routine slots index the even guest PCs of the program ROM
// (A), the banked window at bank offset 0 (B) and the system ROM (C)
// directly, so a dispatch is a mask, a shift and a table load. Interrupts are
// taken only between routine calls. Where no usable routine exists the
// interpreter steps the CPU one instruction at a time until the PC reaches
// one again; that stepping runs inside the interpreter's own loop, with the
// slot and miss-note tests inline.
#include "dispatcher.h"

#include <cstdlib>
#include <cstring>

#include "../generated/entry_table.h"
#include "../m68k/interp.h"
#include "cpu_state.h"
#include "exec_stats.h"
#include "memory_map.h"
#include "verify.h"

int interp_active;
bool interp_only;
uint64_t native_blocks;
uint64_t native_instructions;
uint64_t interpreted_instructions;

// The three slot arrays stand one after the other in one allocation, so a
// slot's number is its place in that numbering: A the program ROM, B the
// banked window at bank offset 0, C the system ROM; every mirror of the
// system ROM shares the first copy's slots.
static constexpr uint32_t kSlotsA = kProgramRomEnd / 2;
static constexpr uint32_t kSlotsB = (kBankedEnd - kBankedStart) / 2;
static constexpr uint32_t kSlotsC = kSystemRomSize / 2;
static_assert(kSlotsA + kSlotsB + kSlotsC == kRoutineSlotCount, "slot arrays A, B and C");
static constexpr int32_t kInterpSlice = 100000;  // --interp runs in slices of at most this
static constexpr int kInterruptCycles = 44;

static Routine* slots;  // A, B and C, indexed by slot number

static int highest_pending_level() {
    if (pending_irq & 4) return 3;
    if (pending_irq & 2) return 2;
    if (pending_irq & 1) return 1;
    return 0;
}

void exec_shutdown() {
    free(slots);
    slots = nullptr;
}

void exec_init(const EntryPoint* entry_points, uint64_t entry_point_count, bool interp_only_mode) {
    exec_stats_init();
    exec_shutdown();
    slots = (Routine*)calloc(kRoutineSlotCount, sizeof(Routine));
    if (!slots) abort();  // a few megabytes at start-up
    interp_only = interp_only_mode;
    for (uint64_t i = 0; i < entry_point_count; i++) {
        Routine* slot = find_routine_slot(entry_points[i].pc);
        if (slot) *slot = entry_points[i].routine;
    }
    interp_init();
    interp_set_cpu_type(1);
}

int32_t routine_slot_number(uint32_t pc) {
    uint32_t b = pc & 0xFFFFFE;
    if (b < kProgramRomEnd) return (int32_t)(b >> 1);
    if (b >= kBankedStart && b < kBankedEnd) return (int32_t)(kSlotsA + ((b - kBankedStart) >> 1));
    if (b >= kSystemRomStart && b < kSystemRomEnd)
        return (int32_t)(kSlotsA + kSlotsB + (((b - kSystemRomStart) % kSystemRomSize) >> 1));
    return -1;
}

Routine* find_routine_slot(uint32_t pc) {
    int32_t number = routine_slot_number(pc);
    return number < 0 ? nullptr : &slots[number];
}

void exec_drop_routines(TranslatedRegion region) {
    static const uint32_t first[] = {0, kSlotsA, kSlotsA + kSlotsB, kRoutineSlotCount};
    memset(slots + first[region], 0, (first[region + 1] - first[region]) * sizeof(Routine));
}

// An odd PC, one with bits 24-31 set, and the system-ROM mirrors have no
// routine of their own: a slot there would be entered at a PC its routine
// does not contain. Banked routines hold only while bank 0 is selected, and
// routines of the vector page only while it shows the game's bytes, which
// they were translated from.
Routine usable_routine(uint32_t pc) {
    if (pc & 0xFF000001) return nullptr;
    if (pc >= kSystemRomStart + kSystemRomSize) return nullptr;
    if (bank_offset && pc >= kBankedStart && pc < kBankedEnd) return nullptr;
    if (system_vectors_shown(pc)) return nullptr;
    int32_t number = routine_slot_number(pc);
    return number < 0 ? nullptr : slots[number];
}

void store_to_interpreter() {
    interp_set_register(kInterpRegSr, compose_sr());  // first: the SR decides where A7 goes
    for (int i = 0; i < 8; i++) interp_set_register(kInterpRegD0 + i, cpu.data_regs[i]);
    for (int i = 0; i < 8; i++) interp_set_register(kInterpRegA0 + i, cpu.addr_regs[i]);
    interp_set_register(cpu.flag_s ? kInterpRegUsp : kInterpRegIsp, cpu.other_sp);
    interp_set_register(kInterpRegPc, cpu.pc);
    if (cpu.stopped)
        interp_set_stopped();
    else
        interp_clear_stopped();
    interp_active = 1;
    interp_set_irq(highest_pending_level());
}

void load_from_interpreter() {
    interp_active = 0;
    set_sr_fields((uint16_t)interp_get_register(kInterpRegSr));  // no swap: the stack pointers come next
    for (int i = 0; i < 8; i++) cpu.data_regs[i] = interp_get_register(kInterpRegD0 + i);
    for (int i = 0; i < 8; i++) cpu.addr_regs[i] = interp_get_register(kInterpRegA0 + i);
    cpu.other_sp = interp_get_register(cpu.flag_s ? kInterpRegUsp : kInterpRegIsp);
    cpu.pc = interp_get_register(kInterpRegPc);
    cpu.stopped = interp_is_stopped();
}

void sync_interpreter_irq() {
    if (interp_active) interp_set_irq(highest_pending_level());
}

static void take_interrupt(int level) {
    cpu.stopped = 0;
    uint16_t old_sr = compose_sr();
    set_sr((uint16_t)(((level | 0x20) << 8) | (old_sr & 0x58FF)));
    cpu.addr_regs[7] -= 4;
    bus_write32(cpu.addr_regs[7], cpu.pc);
    cpu.addr_regs[7] -= 2;
    write_guest_word(cpu.addr_regs[7], old_sr);
    cpu.pc = bus_read32(0x60 + 4 * (uint32_t)level);  // autovector
    cycles += kInterruptCycles;
    // pending_irq stays set until the guest acknowledges it; the raised mask
    // keeps it from being taken again meanwhile.
}

static void interpret_slices() {
    while (cycles < timeslice_end && !interp_is_stopped()) {
        int64_t left = timeslice_end - cycles;  // read afresh: shorten_timeslice may lower it
        interp_execute(left < kInterpSlice ? (int32_t)left : kInterpSlice);  // advances cycles
    }
}

static bool has_usable_routine(uint32_t pc) { return usable_routine(pc) != nullptr; }

// Steps the interpreter until the PC reaches a usable routine, noting every
// jump target met on the way. The program ROM's slots and note bits above
// the vector page are tested inline by the interpreter after each step (no
// routine there is ever unusable); other PCs go through usable_routine,
// which knows when the vector page's routines are not.
static void interpret_until_routine() {
    note_uncovered_entry(cpu.pc);
    uint32_t start = cpu.pc;
    InterpStepWatch watch = {kSystemVectorsEnd, kProgramRomEnd, slots, uncovered_bits(), has_usable_routine,
                             note_uncovered_entry, &timeslice_end};
    uint64_t steps = interp_step_until(watch);
    interpreted_instructions += steps;
    profile_add(start, steps);
}

void run_cpu(int64_t limit) {
    timeslice_end = limit;
    while (cycles < timeslice_end) {
        if (trace_active) trace_hook();
        int level = highest_pending_level();
        if (level > cpu.int_mask) take_interrupt(level);
        if (cpu.stopped) {
            cycles = timeslice_end;  // a stopped CPU idles to the end of the slice
            return;
        }
        const uint32_t pc = cpu.pc;
        Routine routine = nullptr;
        // The program ROM above the vector page is the common case: one
        // unsigned range test (a subtraction more than a test from 0).
        if (!interp_only)
            routine = pc - kSystemVectorsEnd < kProgramRomEnd - kSystemVectorsEnd && !(pc & 1) ? slots[pc >> 1]
                                                                                                : usable_routine(pc);
        if (routine) {
            int64_t before = instructions;
            if (verify_enabled)
                verify_block(routine);
            else
                routine();
            native_instructions += (uint64_t)(instructions - before);
            native_blocks += 1;
            continue;
        }
        store_to_interpreter();
        if (interp_only)
            interpret_slices();
        else
            interpret_until_routine();
        load_from_interpreter();
    }
}
