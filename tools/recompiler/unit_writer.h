// The recompiler's output directory: kRoutineUnits units of routines, a
// header that declares them all, the main unit with the sorted entry table,
// its count, the game-set record and main, and the mark that makes the
// directory the tool's own. A directory is written only when it is absent,
// empty or marked; in a marked one a file is replaced (written aside,
// renamed) only when its text differs, so the build recompiles only the
// units whose text changed. The mark is rewritten by every run that
// succeeds: it is the build's stamp of the generation.
#pragma once
#include <string>
#include <vector>

#include "core/rom_set.h"
#include "coverage.h"

// The one place the unit count and the mark's file name stand: the build
// reads them from here.
constexpr int kRoutineUnits = 16;
constexpr char kOutputMark[] = "halvorn-recompile.stamp";

// Takes directory for the output: creates it when absent; marks it when
// absent or empty; refuses anything else but a marked directory. false
// after an "error: PATH ..." line, with nothing touched.
bool claim_output(const std::string& directory);
// Claims the directory and writes the output into it; a game set whose
// record cannot be written (game_set_source) is refused before the claim.
// 0, or -1 after an "error: " line; on failure no file of the directory has
// changed, or (a failed rename) only some were replaced and the mark is old.
int write_output(const std::string& directory, const GameSet& set, const std::vector<RoutinePlan>& routines);
// Writes text to path, aside and renamed into place; path must be absent or
// a regular file (a symbolic link is followed and its target replaced).
// false after an "error: PATH ..." line.
bool replace_file(const std::string& path, const std::string& text);
