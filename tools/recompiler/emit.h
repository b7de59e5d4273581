// The routine writer's toolkit, shared by the instruction families: the text
// of the instruction being translated, the cycle and instruction counters
// (merged between calls, complete before every access and at every exit),
// operands and memory accesses, the condition codes that are still live, and
// the exits. Each family renders its instructions with these calls only.
#pragma once
#include <cstdint>
#include <string>

#include "coverage.h"
#include "decode.h"

// printf-style text, one line of the current instruction's code.
void out(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A line that opens a brace block ("if (...) {"), and its closing brace.
void open_block(const char* format, ...) __attribute__((format(printf, 1, 2)));
void close_block();
// A fresh local name with the given stem ("a" gives a, a1, a2...).
std::string local(const char* stem);

// The instruction being translated and what follows it.
const BodyInsn& current();

// ---- counters
// Cycles known at translation time, added at the next flush.
void charge(int cycles);
// Emits the pending additions to cycles and instructions.
void flush_counters();
// cycles += expr (after flushing what is pending).
void charge_runtime(const std::string& expr);

// ---- values
std::string hex(uint32_t value);                 // 0x00001234u
std::string size_mask(int size);                 // 0xFFu, 0xFFFFu, 0xFFFFFFFFu
int top_bit(int size);                           // 7, 15, 31
std::string dreg(int n);                         // cpu.data_regs[n]
std::string areg(int n);                         // cpu.addr_regs[n]
// A data register's low bits at the size.
std::string dreg_at(int n, int size);
// Stores value into Dn at the size, keeping the bits above it.
void set_dreg(int n, int size, const std::string& value);
// Sign extension of an expression from 8 or 16 bits to 32.
std::string sext(const std::string& value, int from_size);

// ---- operands
// The address of a memory operand: code that computes it (stepping (An)+
// and -(An) by the size, 2 for a byte through A7) and the expression that
// holds it. Constant modes give constants.
std::string ea_address(const Ea& ea, int size);
// Reads an operand (register, immediate or memory), zero-extended to 32
// bits; returns the local that holds it.
std::string read_operand(const Ea& ea, int size);
// The same, with a register operand copied into a local first, so a later
// step of that register by the other operand leaves the value taken
// (MOVE.L A7,-(A7)); memory values are locals already.
std::string take_operand(const Ea& ea, int size);
// Writes an operand without reading it (MOVE, CLR, Scc).
void write_operand(const Ea& ea, int size, const std::string& value);
// A memory access of a byte, word or long at an address expression.
std::string read_memory(const std::string& address, int size);
void write_memory(const std::string& address, int size, const std::string& value);
// A long written low word first (MOVE.L and MOVEM.L to -(An)).
void write_long_low_first(const std::string& address, const std::string& value);

// An operand that is read and then written back (read-modify-write): the
// address is computed and stepped once.
struct Location {
    Ea ea;
    int size;
    std::string address;   // memory operands only
};
Location locate(const Ea& ea, int size);
std::string read_location(const Location& loc);
void write_location(const Location& loc, const std::string& value);

// ---- condition codes
// Flags that some later reader sees after this instruction.
unsigned live_flags();
// Stores one flag (kFlagX ... kFlagC) from a 0/1 expression, if it is live.
void set_flag(unsigned flag, const std::string& value);
// N and Z of a value at the size.
void set_nz(int size, const std::string& value);
// N and Z from the value, V and C cleared (the logic rule).
void set_logic_flags(int size, const std::string& value);
// A value read only for flags of the mask: when none of them is live the
// read stays (it is an access) and the value is marked unused.
void discard_if_unused(unsigned flags, const std::string& value);
// True when every flag of the mask is live (a helper storing all of them
// then costs nothing).
bool all_live(unsigned mask);
// The condition of Bcc, DBcc and Scc from the flag bytes.
std::string condition(int cond);

// ---- exits
// pc = the constant; return.
void exit_to(uint32_t pc);
// pc = the expression, all 32 bits; return.
void exit_computed(const std::string& value);
// The taken path of a branch to target: a jump to its label (with the slice
// check first for a loop), or an exit.
// extra: the branch's own cycles on this path beyond what is charged.
void take_branch(uint32_t target, bool followed, int extra = 0);
// The exception of a vector, with the return address; ends the routine.
void raise_exception(int vector, uint32_t return_pc);

// The whole routine: signature, entry check, body. The function is
// routine_XXXXXX after its root unless a name is given.
std::string emit_routine(const RoutinePlan& routine, const std::string& name = "");

// ---- the instruction families
// Each returns false for an instruction it does not render.
bool emit_control(const Insn& in);
bool emit_data(const Insn& in);
bool emit_arith(const Insn& in);
bool emit_shift(const Insn& in);
