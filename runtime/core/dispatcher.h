// The dispatcher: runs the guest CPU up to a cycle limit, taking interrupts
// between routine calls and calling the recompiled routine of the guest PC
// through direct-index slots, or stepping the interpreter where no usable
// routine exists. Also the register bridge between CpuState and the
// interpreter.
#pragma once
#include <cstdint>

#include "rom_set.h"

struct EntryPoint;
typedef void (*Routine)();

extern int interp_active;  // the interpreter, not CpuState, holds the CPU
extern bool interp_only;
extern uint64_t native_blocks;
extern uint64_t native_instructions;
extern uint64_t interpreted_instructions;

void exec_init(const EntryPoint* entry_points, uint64_t entry_point_count, bool interp_only_mode);
void run_cpu(int64_t limit);
// The regions that routines cover: the program ROM, the banked window (at
// bank offset 0) and the system ROM, whose 128 KB repeat through its
// megabyte; only the first copy runs routines. The recompiler translates
// the same regions.
constexpr uint32_t kProgramRomEnd = 0x100000;
constexpr uint32_t kBankedStart = 0x200000;
constexpr uint32_t kBankedEnd = 0x300000;
constexpr uint32_t kSystemRomStart = 0xC00000;
constexpr uint32_t kSystemRomEnd = 0xD00000;  // the 128 KB system ROM repeated
// Slots A (program ROM), B (banked window) and C (system ROM) numbered one
// after the other.
constexpr uint32_t kRoutineSlotCount = 0x110000;
// Number of the PC's slot (0 to kRoutineSlotCount - 1), or -1 outside the
// program ROM, the banked window and the system ROM.
int32_t routine_slot_number(uint32_t pc);
// Slot of the PC, or null outside those regions.
Routine* find_routine_slot(uint32_t pc);
// The routine to call at this PC, or null when it must be interpreted.
Routine usable_routine(uint32_t pc);
void store_to_interpreter();
void load_from_interpreter();
void sync_interpreter_irq();
// Empties the routine slots of one region, whose routines then never run
// (start-up, for a region whose ROM image differs from the translated one).
void exec_drop_routines(TranslatedRegion region);
// Frees the slot arrays (tests and shutdown).
void exec_shutdown();
