// The recompiler's output directory: 16 units of routines, a header that
// declares them all, and the main unit with the sorted entry table, its
// count, the game-set record and main. Written under a temporary name and
// renamed into place, so a failed run leaves the previous output whole.
#pragma once
#include <string>
#include <vector>

#include "core/rom_set.h"
#include "coverage.h"

constexpr int kRoutineUnits = 16;

// The file names the output holds, in the order they are written.
std::vector<std::string> output_file_names();
// 0, or -1 after an "error: " line.
int write_output(const std::string& directory, const GameSet& set, const std::vector<RoutinePlan>& routines);
