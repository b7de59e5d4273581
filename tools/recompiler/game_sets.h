// The game sets the recompiler knows, by short name: the same records the
// generated main hands to the runtime, written into its output as source.
#pragma once
#include <string>

#include "core/rom_set.h"

// The record of the named set, or null.
const GameSet* find_game_set(const char* short_name);
// C++ source of a constant GameSet named `name` with the record's contents,
// into *source. false after "error: game set NAME: ..." when the record
// cannot be written whole: its P image has banks that the bank register
// reaches only through a bank-switch table and it has none, or it has a
// bank-switch table, which the source does not carry.
bool game_set_source(const GameSet& set, const char* name, std::string* source);
