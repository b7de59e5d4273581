// halvorn-recompile: translates a game set's 68000 code into native
// routines. It reads the program ROM image and the system ROM through the
// runtime's own loaders and memory map (so it translates exactly the bytes
// the runtime maps), decodes with the interpreter's pattern table, takes
// roots from the vectors and an optional miss list, and writes the build's
// generated sources: 16 routine units, their header and the main unit.
// --empty writes the same sources with no routines (an interpreter-only
// program); --depfile names the files read, for the build's dependencies.
//
//   halvorn-recompile --game NAME --rom-path DIR [--bios-path DIR] [--bios FILE]
//                     [--misses FILE]... [--depfile FILE] --out DIR
// --misses may be given more than once: the lists' addresses are merged.
//   halvorn-recompile --game NAME --empty --out DIR
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory_map.h"
#include "core/rom_set.h"
#include "core/text_file.h"
#include "core/verify.h"
#include "coverage.h"
#include "decode.h"
#include "game_sets.h"
#include "m68k/interp.h"
#include "unit_writer.h"

namespace {

const char kUsage[] =
    "usage: halvorn-recompile --game NAME --rom-path DIR [--bios-path DIR] [--bios FILE]\n"
    "                         [--misses FILE]... [--depfile FILE] --out DIR\n"
    "       halvorn-recompile --game NAME --empty --out DIR\n";
const char kMissingRoms[] = "error: missing ROM files; see docs/running.md for the expected set\n";
constexpr int kMaxRoutineInstructions = 1024;

struct Arguments {
    const char* game = nullptr;
    const char* rom_path = nullptr;
    const char* bios_path = nullptr;
    const char* bios_file = "sp-s2.sp1";
    std::vector<const char*> misses;
    const char* out = nullptr;
    const char* depfile = nullptr;
    bool empty = false;
};

bool parse_arguments(int argc, char** argv, Arguments* a) {
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        const char** slot = nullptr;
        if (!strcmp(arg, "--empty")) {
            a->empty = true;
            continue;
        }
        if (!strcmp(arg, "--game")) slot = &a->game;
        if (!strcmp(arg, "--rom-path")) slot = &a->rom_path;
        if (!strcmp(arg, "--bios-path")) slot = &a->bios_path;
        if (!strcmp(arg, "--bios")) slot = &a->bios_file;
        if (!strcmp(arg, "--misses")) {
            if (i + 1 >= argc) return false;
            a->misses.push_back(argv[++i]);
            continue;
        }
        if (!strcmp(arg, "--out")) slot = &a->out;
        if (!strcmp(arg, "--depfile")) slot = &a->depfile;
        if (!slot || i + 1 >= argc) return false;
        *slot = argv[++i];
    }
    if (!a->bios_path) a->bios_path = a->rom_path;
    return a->game && a->out && (a->empty || a->rom_path);
}

// Guest words of the translated images come through the page tables
// without side effects (peek_word: 0xFFFF where nothing is mapped).
uint32_t read_mapped_long(uint32_t address) {
    return (uint32_t)peek_word(address) << 16 | peek_word(address + 2);
}

// Maps the set's program ROM and the system ROM as the runtime does, with
// the cartridge's own bytes on page 0 and bank 0 in the window.
bool map_roms(const Arguments& a, const GameSet& set) {
    uint8_t* p_image = load_rom_layout(a.rom_path, &set);
    uint64_t system_size = 0;
    uint8_t* system_rom = load_rom_file(a.bios_path, a.bios_file, kSystemRomSize, &system_size);
    if (!p_image || !system_rom) {
        fputs(kMissingRoms, stderr);
        return false;
    }
    if (system_size < kSystemRomSize) {
        fprintf(stderr, "error: %s is not a 128 KB system ROM\n", a.bios_file);
        return false;
    }
    byteswap16(system_rom, kSystemRomSize);
    MachineConfig config = {p_image, set.p_image_size, system_rom, 1, set.bank_switch, set.bank_register_address};
    setup_memory_map(&config);
    select_vector_source(0);
    return true;
}

// Roots from the reset and exception vectors of the cartridge and of the
// system ROM (vector 0 is the stack pointer).
void add_vector_roots(std::vector<uint32_t>* roots) {
    for (uint32_t base : {0x000000u, 0xC00000u})
        for (uint32_t v = 1; v < 64; v++) roots->push_back(read_mapped_long(base + 4 * v));
}

// One "%06X" address per line; anything else stops the run. An address
// the recompiler cannot translate (work RAM, odd, outside the three
// regions, STOP, RESET or 0xF620-0xF627) is skipped with a warning.
bool read_miss_list(const char* path, std::vector<uint32_t>* roots) {
    FILE* f = fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "error: cannot open %s\n", path);
        return false;
    }
    std::string line;
    int number = 0, got;
    bool ok = true;
    while (ok && (got = read_text_line(f, &line)) != 0) {
        number++;
        if (got < 0) {
            fputs("error: ", stderr);
            fprintf(stderr, kLineTooLong, path, number);
            ok = false;
            break;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        char* end = nullptr;
        errno = 0;
        unsigned long v = line.empty() ? 0 : strtoul(line.c_str(), &end, 16);
        if (line.empty() || !isxdigit((unsigned char)line[0]) || *end || errno || v > 0xFFFFFFFFul) {
            fprintf(stderr, "error: %s:%d: not a hexadecimal address\n", path, number);
            ok = false;
            break;
        }
        uint32_t address = (uint32_t)v;
        if (!translatable_address(address) || is_stub(decode_instruction(address, peek_word).kind)) {
            fprintf(stderr, "warning: %s:%d: $%06X cannot be translated; skipped\n", path, number, address);
            continue;
        }
        roots->push_back(address);
    }
    if (ok && ferror(f)) {
        fprintf(stderr, "error: cannot read %s\n", path);
        ok = false;
    }
    fclose(f);
    return ok;
}

// "OUT/entry_table.cpp: the files read", for the build to re-run on change.
bool write_depfile(const Arguments& a, const GameSet& set) {
    FILE* f = fopen(a.depfile, "w");
    if (!f) {
        fprintf(stderr, "error: cannot write %s\n", a.depfile);
        return false;
    }
    fprintf(f, "%s/entry_table.cpp:", a.out);
    for (const RomLayoutEntry& row : set.p_layout)
        if (row.file) fprintf(f, " %s/%s", a.rom_path, row.file);
    fprintf(f, " %s/%s", a.bios_path, a.bios_file);
    for (const char* list : a.misses) fprintf(f, " %s", list);
    fputc('\n', f);
    return fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!parse_arguments(argc, argv, &args)) {
        fputs(kUsage, stderr);
        return 2;
    }
    const GameSet* set = find_game_set(args.game);
    if (!set) {
        fprintf(stderr, "error: unknown game set '%s'\n", args.game);
        return 2;
    }
    std::vector<RoutinePlan> routines;
    if (!args.empty) {
        if (!map_roms(args, *set)) return 1;
        interp_init();
        CoverageInput input;
        input.read_word = peek_word;
        input.max_instructions = kMaxRoutineInstructions;
        add_vector_roots(&input.roots);
        for (const char* list : args.misses)
            if (!read_miss_list(list, &input.roots)) return 1;
        routines = plan_coverage(input);
    }
    if (write_output(args.out, *set, routines) != 0) return 1;
    if (args.depfile && !args.empty && !write_depfile(args, *set)) return 1;
    size_t entries = 0;
    for (const RoutinePlan& r : routines) entries += r.entries.size();
    printf("halvorn-recompile: %s: %zu routines, %zu entry points\n", set->short_name, routines.size(), entries);
    return 0;
}
