// Roots the recompiler finds in the code map by itself, beyond the vectors,
// the constant call and jump targets and the miss list: the targets of JSR
// and JMP through an address register whose value the code before them
// fixes, the entries of jump tables (word offsets from a PC-relative or LEA
// base, long code pointers), and constants that name code (the immediates
// of PEA, LEA, MOVE.L and MOVEA.L, and the long words of a ROM table that
// such a constant points at). Every one is a candidate: the generated code
// still reads the registers at run time, so a wrong guess costs a routine
// and nothing else.
#pragma once
#include <cstdint>
#include <vector>

#include "code_map.h"

// Candidate roots from the instructions of the map, ascending, each once
// (an address the map already holds may be among them: reached by some
// edge, it still becomes a root). Reads the map, and the guest words of
// tables through its reader; adds nothing to it but the probes of the
// candidates it judged.
std::vector<uint32_t> discover_roots(CodeMap* map);
