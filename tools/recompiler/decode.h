// The recompiler's view of one 68000 instruction: its kind, size, operands
// with every extension word already read, its length and its base cost.
// Which words are instructions at all, and what each costs, comes from the
// interpreter's pattern table (opcode_dispatch, opcode_cycles); the fields
// of a claimed word are read here.
#pragma once
#include <cstdint>

// Addressing modes, numbered as the effective-address field reads them
// (mode 7 split by its register field).
enum EaMode : uint8_t {
    kEaDn, kEaAn, kEaAi, kEaAip, kEaAid, kEaAd16, kEaAd8, kEaAbsW, kEaAbsL, kEaPc16, kEaPc8, kEaImm, kEaNone
};

struct Ea {
    EaMode mode = kEaNone;
    uint8_t reg = 0;
    uint16_t ext = 0;      // brief extension word of the indexed modes
    uint32_t value = 0;    // displacement, absolute address, immediate, or the PC-relative base
};

enum Kind : uint8_t {
    kUnknown,        // a claimed word the generator does not render: the routine ends before it
    kStopHere,       // STOP, RESET, 0xF620-0xF627: never translated
    kIllegal, kLineA, kLineF,
    // control flow and state
    kBcc, kBra, kBsr, kDbcc, kJmp, kJsr, kRts, kRtr, kRte, kTrap, kTrapv, kChk,
    kMoveToSr, kMoveFromSr, kMoveToCcr, kLogicSr, kLogicCcr, kMoveUsp, kNop,
    // data movement
    kMove, kMovea, kMoveq, kMovem, kMovep, kLea, kPea, kExg, kSwap, kExt, kClr, kTst, kLink, kUnlk,
    // logic
    kAnd, kOr, kEor, kNot,
    // arithmetic
    kAdd, kSub, kCmp, kAdda, kSuba, kCmpa, kAddx, kSubx, kCmpm, kNeg, kNegx, kAbcd, kSbcd, kNbcd,
    kMulu, kMuls, kDivu, kDivs,
    // shifts, rotates, bits
    kShift, kBitOp, kTas, kScc,
    kKindCount
};

// Shift and rotate operations (kShift), in the order of their type field.
enum ShiftOp : uint8_t { kAsShift, kLsShift, kRoxShift, kRoShift };
// Bit operations (kBitOp), in the order of their type field.
enum BitOp : uint8_t { kBtst, kBchg, kBclr, kBset };

struct Insn {
    uint32_t pc = 0;
    uint16_t op = 0;
    uint8_t length = 2;     // bytes, opcode word included
    Kind kind = kUnknown;
    uint8_t size = 0;       // 1, 2 or 4 (0 where the instruction has none)
    uint8_t cond = 0;       // Bcc, DBcc, Scc
    uint8_t sub = 0;        // ShiftOp, BitOp, logic operation (0 AND, 1 OR, 2 EOR), direction
    bool left = false;      // shifts: to the left; MOVEM, MOVEP, MOVE USP: register to memory
    bool to_ea = false;     // two-operand forms: the result goes to the effective address
    uint16_t imm = 0;       // MOVEM mask, immediate of the SR and CCR forms, TRAP vector
    Ea src, dst;
    uint32_t target = 0;    // branch target, or next address for the forms that need it
    int base_cost = 0;      // opcode_cycles, 68000 column
    uint32_t next() const { return pc + length; }
};

// Reads one guest word of the image being translated (0xFFFF where nothing
// is mapped).
typedef uint16_t (*WordReader)(uint32_t address);

// The instruction never continues at the next address (jumps, calls,
// returns, SR writes, exceptions, words left to the interpreter); a call's
// or an SR write's next address is a place the dispatcher comes back to.
bool ends_flow(Kind kind);
// STOP, RESET, 0xF620-0xF627 and words without a rendering: a routine that
// reaches one ends before it.
inline bool is_stub(Kind kind) { return kind == kStopHere || kind == kUnknown; }

// Decodes the instruction at pc.
Insn decode_instruction(uint32_t pc, WordReader read_word);
