// The game-set descriptions: the fenrik set and halvorn's own open demo
// set (built by demo/, docs/demo-rom-set.md). Each program gets its record
// as source in the generated main unit, so the record is written here once.
#include "game_sets.h"

#include <cstdio>
#include <cstring>

namespace {

const GameSet kGameSets[] = {
    {
        "fenrik",
        "Fenrik Rally",
        0x500000,
        {
            {"917-p1.p1", 0, 0, 0x100000, 1},
            {"917-p2.ep1", 0, 0x100000, 0x400000, 1},
        },
        0x3000000,
        {
            {"917-c1.c1", "917-c2.c2"},
            {"917-c3.c3", "917-c4.c4"},
            {"917-c5.c5", "917-c6.c6"},
        },
        "917-s1.s1",
        "917-m1.m1",
        {"917-v1.v1", "917-v2.v2", "917-v3.v3"},
        0,
        nullptr,
        0,
        {},  // digests: the recompiler records those of the images it reads
    },
    {
        "demo",
        "Halvorn Demo",
        0x500000,
        {
            {"hd-p1.p1", 0, 0, 0x100000, 1},
            {"hd-p2.p2", 0, 0x100000, 0x400000, 1},
        },
        0x20000,
        {
            {"hd-c1.c1", "hd-c2.c2"},
        },
        "hd-s1.s1",
        "hd-m1.m1",
        {"hd-v1.v1"},
        0,
        nullptr,
        0,
        {},  // digests: the recompiler records those of the images it reads
    },
};

// Without a bank-switch table the bank register's low three bits pick one of
// eight 1 MB banks of the P image past its fixed first megabyte.
constexpr uint64_t kFixedRomSize = 0x100000;
constexpr uint64_t kBanksWithoutTable = 8 * 0x100000;

const char kNeedsBankTable[] =
    "error: game set %s: a P image of 0x%X bytes needs a bank-switch table; without one the bank register "
    "reaches only 8 banks of 1 MB\n";
const char kBankTableNotWritten[] =
    "error: game set %s: its bank-switch table cannot be written into the generated program\n";

std::string quoted(const char* s) { return s ? "\"" + std::string(s) + "\"" : "nullptr"; }

std::string hex(uint32_t v) {
    char buf[16];
    snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

}  // namespace

const GameSet* find_game_set(const char* short_name) {
    for (const GameSet& set : kGameSets)
        if (strcmp(set.short_name, short_name) == 0) return &set;
    return nullptr;
}

bool game_set_source(const GameSet& set, const char* name, std::string* source) {
    // Bank-switch tables are not written out: no known set has one, so a
    // set that has or needs one is refused rather than given a null table.
    if (set.bank_switch) {
        fprintf(stderr, kBankTableNotWritten, set.short_name);
        return false;
    }
    if (set.p_image_size > kFixedRomSize + kBanksWithoutTable) {
        fprintf(stderr, kNeedsBankTable, set.short_name, set.p_image_size);
        return false;
    }
    std::string s = "static const GameSet " + std::string(name) + " = {\n";
    s += "    " + quoted(set.short_name) + ",\n";
    s += "    " + quoted(set.title) + ",\n";
    s += "    " + hex(set.p_image_size) + ",\n    {\n";
    for (const RomLayoutEntry& row : set.p_layout) {
        if (!row.file) break;
        s += "        {" + quoted(row.file) + ", " + hex(row.source_offset) + ", " + hex(row.dest_offset) + ", " +
             hex(row.length) + ", " + std::to_string(row.byte_swap) + "},\n";
    }
    s += "    },\n    " + hex(set.c_image_size) + ",\n    {\n";
    for (const RomPair& pair : set.c_pairs) {
        if (!pair.first) break;
        s += "        {" + quoted(pair.first) + ", " + quoted(pair.second) + "},\n";
    }
    s += "    },\n    " + quoted(set.s_rom) + ",\n    " + quoted(set.m1_rom) + ",\n    {";
    for (int i = 0; i < 8 && set.v_roms[i]; i++) s += (i ? ", " : "") + quoted(set.v_roms[i]);
    s += "},\n    " + std::to_string(set.fix_bank_type) + ",\n    nullptr,\n    " + hex(set.bank_register_address) +
         ",\n    {";
    for (int r = 0; r < kTranslatedRegionCount; r++) {
        char digest[32];
        snprintf(digest, sizeof digest, "%s0x%016llXu", r ? ", " : "", (unsigned long long)set.translated_digests[r]);
        s += digest;
    }
    s += "},  // digests of the program ROM, the banked window's first bank, the system ROM\n};\n";
    *source = s;
    return true;
}
