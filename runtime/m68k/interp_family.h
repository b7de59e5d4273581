// How the handler families describe their rows of the pattern table. A
// family is one instruction in one size; its handlers are one template
// instantiated per addressing mode, and its row lists the 68000 base cycles
// by mode. interp_patterns.cpp expands the families into opcode_patterns,
// grouped by mask class.
#pragma once
#include <cstddef>
#include <cstdint>

#include "interp.h"
#include "interp_memory.h"

// Sets of addressing modes, bit i for mode i of InterpMode.
enum : unsigned {
    kSetAll = 0xFFF,       // every mode
    kSetData = 0xFFD,      // all but An
    kSetDataAlt = 0x1FD,   // Dn and the alterable memory modes
    kSetMemAlt = 0x1FC,    // alterable memory modes
    kSetControl = 0x7E4,   // (An), (d16,An), (d8,An,Xn), (xxx).W, (xxx).L, (d16,PC), (d8,PC,Xn)
    kSetDn = 0x001,
    kSetA7 = 0x3000,       // the byte forms' own (A7)+ and -(A7) rows
};

enum InterpGroupKind : uint8_t {
    kGroupEa,       // effective address in bits 0-5
    kGroupEaHigh,   // the same, with bits 9-11 a free register or data field
    kGroupPair,     // Ry in bits 0-2, Rx in bits 9-11, both free (handlers: general, Ry = A7, Rx = A7, both A7)
    kGroupFixed,    // one row with the given mask
};

struct InterpRowGroup {
    uint16_t match;            // the instruction word with its free fields zero
    InterpGroupKind kind;
    uint16_t mask;             // kGroupFixed only
    const InterpHandler* handlers;
    uint8_t cycles[12];        // 68000 cycles by mode Dn ... #imm (kGroupFixed, kGroupPair: [0])
};

struct InterpFamilyTable {
    const InterpRowGroup* groups;
    size_t count;
};

template <class Op, int S, unsigned Modes, int M>
constexpr InterpHandler interp_pick() {
    if constexpr (((Modes >> M) & 1) != 0)
        return &Op::template run<S, M>;
    else
        return nullptr;
}

// The handlers of one family by mode; null where the family has no row.
template <class Op, int S, unsigned Modes>
struct InterpByMode {
    static constexpr InterpHandler table[kModeCount] = {
        interp_pick<Op, S, Modes, 0>(),  interp_pick<Op, S, Modes, 1>(),  interp_pick<Op, S, Modes, 2>(),
        interp_pick<Op, S, Modes, 3>(),  interp_pick<Op, S, Modes, 4>(),  interp_pick<Op, S, Modes, 5>(),
        interp_pick<Op, S, Modes, 6>(),  interp_pick<Op, S, Modes, 7>(),  interp_pick<Op, S, Modes, 8>(),
        interp_pick<Op, S, Modes, 9>(),  interp_pick<Op, S, Modes, 10>(), interp_pick<Op, S, Modes, 11>(),
        interp_pick<Op, S, Modes, 12>(), interp_pick<Op, S, Modes, 13>(),
    };
};

// The handler list of a one-row group.
template <InterpHandler H>
struct InterpOne {
    static constexpr InterpHandler table[1] = {H};
};

template <class Op, int S, unsigned Modes>
constexpr const InterpHandler* interp_by_mode() { return InterpByMode<Op, S, Modes>::table; }

template <InterpHandler H>
constexpr const InterpHandler* interp_one() { return InterpOne<H>::table; }

// The mode sets of the byte forms, with their own (A7)+ and -(A7) rows.
enum : unsigned {
    kSetByteData = kSetData | kSetA7,
    kSetByteMemAlt = kSetMemAlt | kSetA7,
    kSetByteDataAlt = kSetDataAlt | kSetA7,
};

// Sign extension.
static inline uint32_t interp_sext8(uint32_t v) { return (uint32_t)(int32_t)(int8_t)v; }
static inline uint32_t interp_sext16(uint32_t v) { return (uint32_t)(int32_t)(int16_t)v; }

// The family tables of the handler files, and the MOVE rows, which have
// two effective addresses.
extern const InterpFamilyTable interp_move_families;
extern const InterpFamilyTable interp_arith_families;
extern const InterpFamilyTable interp_logic_families;
extern const InterpFamilyTable interp_muldiv_families;
extern const InterpFamilyTable interp_shift_families;
extern const InterpFamilyTable interp_bit_families;
extern const InterpFamilyTable interp_control_families;
// MOVE and MOVEA of size 1, 2 or 4: handler[source mode][destination mode].
const InterpHandler* interp_move_handlers(int size);
// 68000 cycles of MOVE by source mode and destination mode (0: no row).
uint8_t interp_move_cycles(int size, int source_mode, int destination_mode);

// Fills opcode_patterns from the families and builds opcode_dispatch and
// opcode_cycles from it.
void interp_build_dispatch();
