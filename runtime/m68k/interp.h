// The table-driven 68000 interpreter: its own register record, dispatch and
// cycle tables built from one pattern table, the run loop, the register
// interface by number and the interrupt input. The pattern table and the
// cycle tables are also the cost table of generated code: the recompiler
// links them from here and keeps no copy of its own.
#pragma once
#include <cstdint>

// Register numbers of interp_get_register / interp_set_register.
enum {
    kInterpRegD0 = 0,
    kInterpRegA0 = 8,
    kInterpRegA7 = 15,
    kInterpRegPc = 16,
    kInterpRegSr = 17,
    kInterpRegSp = 18,       // A7 again
    kInterpRegUsp = 19,
    kInterpRegIsp = 20,
    kInterpRegMsp = 21,
    kInterpRegSfc = 22,
    kInterpRegDfc = 23,
    kInterpRegVbr = 24,
    kInterpRegCacr = 25,
    kInterpRegCaar = 26,
    kInterpRegPrefetchAddr = 27,
    kInterpRegPrefetchData = 28,
    kInterpRegPrevPc = 29,
    kInterpRegIr = 30,
    kInterpRegCpuType = 31,
};

// Builds the dispatch and cycle tables on the first call; later calls do
// nothing. Select a model with interp_set_cpu_type before the first run.
void interp_init();
// 1 M68000 ... 10 SCC68070; other numbers change nothing.
void interp_set_cpu_type(int model);
// Runs whole instructions until the budget is spent (at least one unless
// stopped); returns the cycles used, which can exceed the budget by the
// last instruction's overrun and by an interrupt taken at the start.
// The run advances `cycles` by the same amount: at every bus access it
// holds the run's start plus all cycles charged so far (an instruction's
// base cost counts from before its first access), and on return the start
// plus the result. Callers do not add the result again.
int32_t interp_execute(int32_t budget);
// What a step-by-step run looks at after every instruction. PCs from
// map_start up to map_end are looked up inline in two maps indexed by
// pc >> 1, the rest through the two functions.
struct InterpStepWatch {
    uint32_t map_start;
    uint32_t map_end;
    void (*const* stops)();          // non-null: an even PC there ends the run
    const uint8_t* seen;             // bit (pc >> 1) & 7 of byte pc >> 4: no note needed
    bool (*stops_at)(uint32_t pc);   // the same question for PCs outside the maps' range
    void (*note)(uint32_t pc);       // a jump target (below) that may need a note
    const int64_t* end;              // read as each stretch of the run begins: whoever
                                     // lowers it meanwhile calls interp_end_run, as
                                     // shorten_timeslice does
};
// The test after each step, from the PC before it: true when the new PC
// ends the run; otherwise a PC before the instruction's own address or more
// than 10 bytes past it (a jump, not a fall-through) goes to note, unless
// the map says it needs none.
inline bool interp_step_ends(const InterpStepWatch& w, uint32_t previous, uint32_t pc) {
    if (__builtin_expect(pc - w.map_start < w.map_end - w.map_start, 1)) {
        if (__builtin_expect(w.stops[pc >> 1] != nullptr, 0) && !(pc & 1)) return true;
        if (pc - previous > 10 && !(w.seen[pc >> 4] & (1u << ((pc >> 1) & 7)))) w.note(pc);
        return false;
    }
    if (w.stops_at(pc)) return true;
    if (pc - previous > 10) w.note(pc);
    return false;
}
// Runs instructions one at a time, each as an interp_execute(1) call would
// (a pending interrupt first; the same cycles), while `cycles` < *end and
// the CPU is not stopped, and ends after the first whose new PC
// interp_step_ends. Returns the instructions run.
uint64_t interp_step_until(const InterpStepWatch& watch);
// Numbers above 31 read as 0 and ignore writes.
uint32_t interp_get_register(int number);
void interp_set_register(int number, uint32_t value);
// Interrupt input level, clamped to 0-7; a change to 7 latches an NMI.
void interp_set_irq(int level);
void interp_set_stopped();
void interp_clear_stopped();
bool interp_is_stopped();
// Ends the current run after the instruction in progress; the run's result
// counts the cycles used up to and including that instruction.
void interp_end_run();

typedef void (*InterpHandler)();

// One row of the pattern table: every instruction word w with
// (w & mask) == match runs the handler and costs the row's base cycles in
// the five model columns (68000, 68010, 68020, 68030, 68040).
struct OpcodePattern {
    InterpHandler handler;
    uint32_t mask;
    uint32_t match;
    uint8_t cycles[5];
    uint8_t reserved[3];
};

enum { kOpcodePatternCount = 1967 };
enum { kCycleColumn68000, kCycleColumn68010, kCycleColumn68020, kCycleColumn68030, kCycleColumn68040 };

// The pattern rows grouped by mask (narrower masks later, so they win),
// ended by a row of zeros. Filled by interp_init; read-only afterwards.
extern const OpcodePattern (&opcode_patterns)[kOpcodePatternCount + 1];
// Built from opcode_patterns by interp_init: the handler and the base
// cycles of every instruction word, per model column.
extern InterpHandler opcode_dispatch[65536];
extern uint8_t opcode_cycles[5][65536];
// Exception costs per model column, indexed by vector number.
extern const uint8_t (&exception_cycles)[5][256];

// The empty operation: the NOP handler.
void noop();
// The handlers that stand for whole classes of words.
void interp_op_illegal();
void interp_op_line_a();
void interp_op_line_f();
void interp_op_move16();
