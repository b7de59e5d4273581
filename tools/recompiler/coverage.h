// Which guest code becomes which routine: roots from the vectors, the
// constant targets of calls and jumps and the miss list; each routine's
// body from its root along fall-throughs and the branch targets it follows;
// resume points made into cases of the routine that translates them or
// into roots; and the flags each instruction must really store.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "decode.h"

// Condition-code bits as the flag analysis counts them.
enum : unsigned { kFlagC = 1, kFlagV = 2, kFlagZ = 4, kFlagN = 8, kFlagX = 16, kFlagsAll = 31 };

struct BodyInsn {
    Insn in;
    bool falls_through = false;    // control continues at in.next() inside the routine
    bool follows_target = false;   // the branch target is translated here
    bool label = false;            // an entry case or a jump lands here
    unsigned live_after = kFlagsAll;  // flags some later reader may still see
};

struct RoutinePlan {
    uint32_t root;
    std::map<uint32_t, BodyInsn> body;   // by guest address
    std::vector<uint32_t> entries;       // the root, then the cases ascending
    std::vector<uint32_t> resume_points;
};

// The address ranges routines may cover.
bool translatable_address(uint32_t address);

struct CoverageInput {
    WordReader read_word;
    std::vector<uint32_t> roots;   // vectors' targets and miss-list addresses
    int max_instructions;          // per routine
};

// All routines, ascending by root.
std::vector<RoutinePlan> plan_coverage(const CoverageInput& input);
// A routine of the one instruction at pc, whatever the address (test
// fixtures): its fall-through and any branch are exits.
RoutinePlan plan_single_instruction(uint32_t pc, WordReader read_word);

// Flags an instruction reads, and flags it always overwrites.
void flag_effect(const Insn& in, unsigned* reads, unsigned* kills);
