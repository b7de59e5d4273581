// The routine writer's toolkit, shared by the instruction families: the
// emitter's state (the text of the routine, the instruction being
// translated, the cycle and instruction counters, merged between calls and
// complete before every access and at every exit, the block's local names),
// operands and memory accesses, the condition codes that are still live,
// and the exits the plan decided. Each family renders its instructions with
// these calls only; everything it writes goes through the Emitter it is
// given.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "coverage.h"
#include "decode.h"
#include "generated/native_helpers.h"

// The state of one routine being written.
struct Emitter {
    std::string text;                       // the routine so far
    const RoutinePlan* plan = nullptr;
    const BodyInsn* insn = nullptr;         // the instruction being translated
    int pending_cycles = 0;                 // charged, not yet written out
    int pending_instructions = 0;
    std::map<std::string, int> local_names; // stems used in the instruction's block
    int indent = 0;                         // brace depth inside the block
};

// A value of the generated code: its C++ expression, whether translation
// fixed it (and to what), and whether it is a local of the block (which a
// dead result may leave unread).
struct Operand {
    std::string expr;
    bool constant = false;
    uint32_t value = 0;
    bool local = false;
    Operand() = default;
    Operand(std::string e) : expr(std::move(e)) {}
    Operand(const char* e) : expr(e) {}
    const char* c_str() const { return expr.c_str(); }
};
// A constant, written 0x00001234u or as the given text.
Operand constant(uint32_t value);
Operand constant(uint32_t value, const std::string& text);

// printf-style text, one line of the current instruction's code.
void out(Emitter& e, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A line that opens a brace block ("if (...) {"), and its closing brace.
void open_block(Emitter& e, const char* format, ...) __attribute__((format(printf, 2, 3)));
void close_block(Emitter& e);
// A fresh local name with the given stem ("a" gives a, a1, a2...).
std::string local(Emitter& e, const char* stem);
// "uint32_t NAME = value;" with a fresh name of the stem: the local.
Operand declare(Emitter& e, const char* stem, const Operand& value);

// ---- counters
// Cycles known at translation time, added at the next flush.
void charge(Emitter& e, int cycles);
// Emits the pending additions to cycles and instructions.
void flush_counters(Emitter& e);
// cycles += expr (after flushing what is pending).
void charge_runtime(Emitter& e, const std::string& expr);

// ---- values
std::string hex(uint32_t value);                 // 0x00001234u
std::string size_mask(int size);                 // 0xFFu, 0xFFFFu, 0xFFFFFFFFu
int size_column(int size);                       // 0, 1, 2: a size's column in per-size tables
int top_bit(int size);                           // 7, 15, 31
std::string dreg(int n);                         // cpu.data_regs[n]
std::string areg(int n);                         // cpu.addr_regs[n]
// A data register's low bits at the size.
std::string dreg_at(int n, int size);
// Stores value into Dn at the size, keeping the bits above it.
void set_dreg(Emitter& e, int n, int size, const Operand& value);
// Sign extension of an expression from 8 or 16 bits to 32.
std::string sext(const std::string& value, int from_size);

// ---- operands
// The address of a memory operand: code that computes it (stepping (An)+
// and -(An) by the size, 2 for a byte through A7) and the expression that
// holds it. Constant modes give constants.
Operand ea_address(Emitter& e, const Ea& ea, int size);
// Reads an operand (register, immediate or memory), zero-extended to 32
// bits: a register expression, a constant, or the local of a memory read.
Operand read_operand(Emitter& e, const Ea& ea, int size);
// The same, with a register operand copied into a local first, so a later
// step of that register by the other operand leaves the value taken
// (MOVE.L A7,-(A7)); memory values are locals already.
Operand take_operand(Emitter& e, const Ea& ea, int size);
// Writes an operand without reading it (MOVE, CLR, Scc).
void write_operand(Emitter& e, const Ea& ea, int size, const Operand& value);
// A memory access of a byte, word or long at an address; a read gives its
// local. Every guest write goes through write_memory, except the pushes of
// BSR, JSR and PEA, which call push32.
Operand read_memory(Emitter& e, const Operand& address, int size);
void write_memory(Emitter& e, const Operand& address, int size, const Operand& value);
// A long written low word first (MOVE.L and MOVEM.L to -(An)).
void write_long_low_first(Emitter& e, const Operand& address, const Operand& value);

// An operand that is read and then written back (read-modify-write): the
// address is computed and stepped once.
struct Location {
    Ea ea;
    int size;
    Operand address;   // memory operands only
};
Location locate(Emitter& e, const Ea& ea, int size);
Operand read_location(Emitter& e, const Location& loc);
void write_location(Emitter& e, const Location& loc, const Operand& value);

// ---- condition codes
// Flags that some later reader sees after this instruction.
unsigned live_flags(const Emitter& e);
// True when every flag of the mask is live (a helper storing all of them
// then costs nothing).
bool all_live(const Emitter& e, unsigned mask);
// Stores one flag (kFlagX ... kFlagC) from a 0/1 expression, if it is live.
void set_flag(Emitter& e, unsigned flag, const std::string& value);
// N and Z from the value, V and C cleared (the logic rule); a constant
// gives constant flags.
void set_logic_flags(Emitter& e, int size, const Operand& value);
// A value read only for flags of the mask: when none of them is live the
// read stays (it is an access) and its local is marked unused.
void discard_if_unused(Emitter& e, unsigned flags, const Operand& value);
// NAME(args): the call of one of the shared helpers.
std::string helper_call(NativeHelper helper, const std::string& args);
// The call of a flag rule: the helper's call when there is one (not
// NativeHelper::none) and every flag of `needs` is live, else
// native_rules::RULE<params, live flags of `stores`>(args).
std::string rule_call(const Emitter& e, NativeHelper helper, unsigned needs, const std::string& rule,
                      const std::string& params, unsigned stores, const std::string& args);
// The condition of Bcc, DBcc and Scc from the flag bytes.
std::string condition(int cond);

// ---- exits
// pc = the constant; return.
void exit_to(Emitter& e, uint32_t pc);
// pc = the expression, all 32 bits; return.
void exit_computed(Emitter& e, const std::string& value);
// The taken path of the current instruction's branch to its target, as the
// plan decided it: a jump to its label (with the slice check first for a
// loop), or an exit.
// extra: the branch's own cycles on this path beyond what is charged.
void take_branch(Emitter& e, int extra = 0);
// The exception of a vector, with the return address; ends the routine.
void raise_exception(Emitter& e, int vector, uint32_t return_pc);

// The whole routine: signature, entry check, body. The function is
// routine_XXXXXX after its root unless a name is given.
std::string emit_routine(const RoutinePlan& routine, const std::string& name = "");

// ---- the instruction families
// Each returns false for an instruction it does not render.
bool emit_control(Emitter& e, const Insn& in);
bool emit_data(Emitter& e, const Insn& in);
bool emit_arith(Emitter& e, const Insn& in);
bool emit_shift(Emitter& e, const Insn& in);
