// The game sets the recompiler knows, by short name: the same records the
// generated main hands to the runtime, written into its output as source.
#pragma once
#include <string>

#include "core/rom_set.h"

// The record of the named set, or null.
const GameSet* find_game_set(const char* short_name);
// C++ source of a constant GameSet named `name` with the record's contents.
std::string game_set_source(const GameSet& set, const char* name);
