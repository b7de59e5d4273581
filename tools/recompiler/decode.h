// The recompiler's view of one 68000 instruction: its kind, size, operands
// with every extension word already read, its length and its base cost,
// and the one table of what each kind does (control flow, exits, flags,
// registers) that the code map, the planner, flag liveness and the emitter
// all read. Which words are instructions at all, and what each costs, comes
// from the interpreter's pattern table (opcode_dispatch, opcode_cycles); the
// fields of a claimed word are read here.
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
    kPastRegion,     // an instruction whose words run past the end of the region it starts in: never translated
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

// Condition-code bits as the flag analysis counts them (the same bits as
// native_rules' store masks in the generated code's helpers).
constexpr unsigned kFlagC = 1, kFlagV = 2, kFlagZ = 4, kFlagN = 8, kFlagX = 16, kFlagsAll = 31;
constexpr unsigned kFlagsNzvc = kFlagN | kFlagZ | kFlagV | kFlagC;

// How an instruction may leave its routine: the one column of the kind
// table that decides where a routine's walk goes on after it, which next
// addresses are places the dispatcher comes back to, and where the routine
// ends (the planner's decisions and, through them, the emitter's).
enum ExitKind : uint8_t {
    kExitNone,         // continues at the next address and never leaves by itself
    kExitBranch,       // Bcc, DBcc: continues at the next address; the taken path leaves when its target is not
                       // followed, or at a loop's expired slice check
    kExitJump,         // BRA: goes on at its target; leaves when the target is not followed (BRA to itself always)
    kExitAlways,       // JMP, RTS, RTR, RTE: always leaves, and nothing comes back to the next address
    kExitResume,       // JSR, BSR, TRAP, the SR writes: always leaves, and execution comes back to the next address
    kExitMayRaise,     // TRAPV, CHK, DIVU, DIVS: continues at the next address, or raises an exception returning there
    kExitRaise,        // ILLEGAL, line A, line F: always raises an exception at its own address
    kExitInterpreter,  // not translated (STOP, RESET, words without a rendering, words past their region): the
                       // routine ends before it with pc = its address, and the interpreter runs it
};

// What an instruction does with an operand.
enum OperandRole : uint8_t {
    kRoleNone,
    kRoleUse,      // its value is read
    kRoleDef,      // it is written without being read
    kRoleUseDef,   // read, then written
    kRoleAddress,  // only its address is taken (LEA, PEA, JMP, JSR)
};

struct KindInfo {
    ExitKind exit;
    bool ends_flow;          // from exit: never continues at the next address in the routine
    bool resume_after;       // from exit: the next address is a place the dispatcher comes back to
    bool reaches_runtime;    // may call the runtime (an access, take_exception, set_sr) whatever its operands
    unsigned flags_read;     // before the refinements of flag_effect
    unsigned flags_written;  // always overwritten
    OperandRole src, dst;
    bool uses_stack;         // pushes or pops through A7
};

// The row of a kind.
const KindInfo& kind_info(Kind kind);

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
    uint16_t imm = 0;       // MOVEM mask, immediate of the SR and CCR forms, TRAP vector
    Ea src, dst;
    uint32_t target = 0;    // branch target of Bcc, BRA, BSR and DBcc
    int base_cost = 0;      // opcode_cycles, 68000 column
    uint32_t next() const { return pc + length; }
};

// A byte or word of an instruction sign-extended to 32 bits.
inline uint32_t sext8(uint32_t v) { return (uint32_t)(int32_t)(int8_t)v; }
inline uint32_t sext16(uint32_t v) { return (uint32_t)(int32_t)(int16_t)v; }

// Reads one guest word of the image being translated (0xFFFF where nothing
// is mapped).
typedef uint16_t (*WordReader)(uint32_t address);

// The instruction never continues at the next address (jumps, calls,
// returns, SR writes, exceptions, words left to the interpreter); a call's
// or an SR write's next address is a place the dispatcher comes back to.
inline bool ends_flow(Kind kind) { return kind_info(kind).ends_flow; }
// STOP, RESET, 0xF620-0xF627, words without a rendering and instructions
// whose words run past the end of their region: a routine that reaches one
// ends before it.
inline bool is_stub(Kind kind) { return kind_info(kind).exit == kExitInterpreter; }
// A branch target the routine may follow: that of every kind whose exit is
// a branch or a jump, but BRA to itself (an exit) and DBT, which never
// branches.
bool may_follow_target(const Insn& in);
// A constant exit target other than a branch target: JSR and JMP to an
// absolute or PC-relative address, BSR.
bool constant_call_target(const Insn& in, uint32_t* target);

// Flags the instruction reads, and flags it always overwrites.
void flag_effect(const Insn& in, unsigned* reads, unsigned* kills);
// The instruction writes guest memory through an operand (a memory
// destination, MOVEM or MOVEP to memory, LINK's push); the pushes of calls
// and PEA are not counted.
bool writes_memory(const Insn& in);
// Registers the instruction reads and writes, D0-D7 as bits 0-7 and A0-A7 as
// bits 8-15: its operands by their roles, the address registers of memory
// operands (stepped ones written too), MOVEM's list, A7 of pushes and pops.
void insn_registers(const Insn& in, uint16_t* used, uint16_t* defined);

// Decodes the instruction at pc, building the interpreter's pattern tables
// first if nothing has built them yet.
Insn decode_instruction(uint32_t pc, WordReader read_word);
