// Which guest code becomes which routine: roots from the vectors, the
// constant targets of calls and jumps and the miss list; each routine's
// body cut from the code map from its root along fall-throughs and the
// branch targets it follows; resume points made into cases of the routine
// that translates them or into roots; the exits and slice checks of each
// instruction; and the flags each instruction must really store.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "code_map.h"
#include "decode.h"

struct BodyInsn {
    Insn in;
    bool falls_through = false;    // control continues at in.next() inside the routine
    bool follows_target = false;   // the branch target is translated here
    bool label = false;            // an entry case or a jump lands here
    // Decided once here, emitted as planned:
    bool exit_after = false;       // the instruction continues at in.next(), which is not translated here: an exit
    bool slice_check = false;      // the taken branch is a loop (target at or below it): the slice check first
    bool bank_check = false;       // a write in the banked window: the routine ends here if the bank changed
    bool exits = false;            // some path leaves the routine here (all flags are seen there)
    unsigned live_after = kFlagsAll;  // flags some later reader may still see
};

struct RoutinePlan {
    uint32_t root;
    std::map<uint32_t, BodyInsn> body;   // by guest address
    std::vector<uint32_t> entries;       // the root, then the cases ascending
    std::vector<uint32_t> resume_points;
    WordReader read_word = nullptr;      // the planner's reader, for the disassembly comments
};

struct CoverageInput {
    WordReader read_word;
    std::vector<uint32_t> roots;   // the vectors' targets
    int max_instructions;          // per routine
    bool discover = true;          // add the roots that static discovery finds (discovery.h)
    // Miss-list addresses: a case of a routine that translates the address
    // already, else a root whose routine, like every routine planned after
    // it, ends where it reaches code another routine translates.
    std::vector<uint32_t> listed = {};
};

// All routines, ascending by root: the code map of the roots, static
// discovery over it (unless input.discover is false), then the routines.
std::vector<RoutinePlan> plan_coverage(const CoverageInput& input);
// The routines of a map that holds everything the input's roots reach.
std::vector<RoutinePlan> plan_from_map(const CodeMap& map, const CoverageInput& input);
// A routine of the one instruction at pc, whatever the address (test
// fixtures): its fall-through and any branch are exits.
RoutinePlan plan_single_instruction(uint32_t pc, WordReader read_word);
