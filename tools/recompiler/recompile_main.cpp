// halvorn-recompile: translates a game set's 68000 code into native
// routines. It reads the program ROM image and the system ROM through the
// runtime's own loaders and memory map (so it translates exactly the bytes
// the runtime maps), decodes with the interpreter's pattern table, takes
// roots from the vectors and the miss lists, and writes the build's
// generated sources into its own output directory (unit_writer.h): the
// routine units, their header and the main unit. --empty writes the same
// sources with no routines (an interpreter-only program); --depfile names
// the files read, for the build's dependencies, against --stamp FILE, a
// file of the build's own that a run renews as its last step (without
// --stamp, against the output's mark); --misses may be given more than once
// (the lists' addresses are merged).
//
//   halvorn-recompile --game NAME --rom-path DIR [--bios-path DIR] [--bios FILE]
//                     [--misses FILE]... [--depfile FILE] [--stamp FILE] --out DIR
//   halvorn-recompile --game NAME --empty [--stamp FILE] --out DIR
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "unit_writer.h"

namespace {

const char kUsage[] =
    "usage: halvorn-recompile --game NAME --rom-path DIR [--bios-path DIR] [--bios FILE]\n"
    "                         [--misses FILE]... [--depfile FILE] [--stamp FILE] --out DIR\n"
    "       halvorn-recompile --game NAME --empty [--stamp FILE] --out DIR\n";
constexpr int kMaxRoutineInstructions = 1024;

struct Arguments {
    const char* game = nullptr;
    const char* rom_path = nullptr;
    const char* bios_path = nullptr;
    const char* bios_file = "sp-s2.sp1";
    std::vector<const char*> misses;
    const char* out = nullptr;
    const char* depfile = nullptr;
    const char* stamp = nullptr;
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
        if (!strcmp(arg, "--stamp")) slot = &a->stamp;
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
// the cartridge's own bytes on page 0 and bank 0 in the window; the loads
// and their messages are the runtime's. The images stay mapped until exit.
bool map_roms(const Arguments& a, const GameSet& set) {
    uint8_t* p_image = load_rom_layout(a.rom_path, &set);
    uint64_t system_size = 0;
    uint8_t* system_rom = load_rom_file(a.bios_path, a.bios_file, kSystemRomSize, &system_size);
    bool ok = p_image && system_rom;
    if (!ok) fputs(kMissingRoms, stderr);
    ok = ok && system_rom_fits(a.bios_file, system_size);
    if (!ok) {
        free(p_image);
        free(system_rom);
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

// The runtime's miss list: address lines, blank lines and comments
// (parse_miss_line); any other line stops the run with its file and line (a
// number over 32 bits is no address, never clipped to one), and so does a
// list that is not a regular file (a FIFO would block the build). An
// address the recompiler cannot translate (work RAM, odd, outside the three
// regions, STOP, RESET, 0xF620-0xF627 or an instruction whose words run past
// the end of its region) is skipped with a warning.
bool read_miss_list(const char* path, std::vector<uint32_t>* roots) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info;
    FILE* f = fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? fdopen(fd, "rb") : nullptr;
    if (!f) {
        if (fd >= 0) close(fd);
        fprintf(stderr, "error: cannot open %s\n", path);
        return false;
    }
    std::string line;
    long long number = 0;
    int got;
    bool ok = true;
    while (ok && (got = read_text_line(f, &line)) != 0) {
        number++;
        if (got < 0) {
            fputs("error: ", stderr);
            fprintf(stderr, kLineTooLong, path, (uint64_t)number);
            ok = false;
            break;
        }
        uint32_t address = 0;
        MissLineKind kind = parse_miss_line(line, &address);
        if (kind == kMissLineNone) continue;
        if (kind != kMissLineAddress) {
            fprintf(stderr, "error: %s:%lld: not a 32-bit hexadecimal address\n", path, number);
            ok = false;
            break;
        }
        if (!translatable_address(address) || is_stub(decode_instruction(address, peek_word).kind)) {
            fprintf(stderr, "warning: %s:%lld: $%06X cannot be translated; skipped\n", path, number, address);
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

// One path of a depfile, escaped as CMake's depfile reader (which reads it
// for the Makefile and the Ninja generators), GNU make and ninja take it:
// a blank and '#' after a backslash, '$' doubled. A ':' inside a path stays
// as it is: CMake and ninja read it as part of the name, and CMake would
// read a backslash before it as a directory separator.
std::string depfile_path(const std::string& path) {
    std::string escaped;
    for (char c : path) {
        if (c == ' ' || c == '#') escaped += '\\';
        if (c == '$') escaped += '$';
        escaped += c;
    }
    return escaped;
}

// "STAMP: the files read", for the build to re-run the generation when one
// of them changes; the stamp is renewed by every run that succeeds.
bool write_depfile(const Arguments& a, const GameSet& set) {
    std::string text = depfile_path(a.stamp ? std::string(a.stamp) : std::string(a.out) + "/" + kOutputMark) + ":";
    for (const RomLayoutEntry& row : set.p_layout)
        if (row.file) text += " " + depfile_path(std::string(a.rom_path) + "/" + row.file);
    text += " " + depfile_path(std::string(a.bios_path) + "/" + a.bios_file);
    for (const char* list : a.misses) text += " " + depfile_path(list);
    return replace_file(a.depfile, text + "\n");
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
    GameSet record = *set;  // with the digests of the images translated, which the runtime checks
    if (!args.empty) {
        if (!map_roms(args, *set)) return 1;
        for (int r = 0; r < kTranslatedRegionCount; r++) {
            TranslatedImage image = translated_image((TranslatedRegion)r);
            record.translated_digests[r] = image_digest(image.bytes, image.size);
        }
        CoverageInput input;
        input.read_word = peek_word;
        input.max_instructions = kMaxRoutineInstructions;
        add_vector_roots(&input.roots);
        for (const char* list : args.misses)
            if (!read_miss_list(list, &input.listed)) return 1;
        routines = plan_coverage(input);
    }
    // The depfile stands before the output's stamp is renewed, so a build
    // never sees a new stamp without the inputs it came from.
    if (!claim_output(args.out)) return 1;
    if (args.depfile && !args.empty && !write_depfile(args, *set)) return 1;
    if (write_output(args.out, record, routines) != 0) return 1;
    size_t entries = 0;
    for (const RoutinePlan& r : routines) entries += r.entries.size();
    printf("halvorn-recompile: %s: %zu routines, %zu entry points\n", set->short_name, routines.size(), entries);
    if (fflush(stdout) != 0) {
        fputs("error: cannot write the standard output\n", stderr);
        return 1;
    }
    // The build's stamp is its own file, apart from the output's mark: a
    // build system may delete it (CMake does when a rule's command changes)
    // and the next run writes it again, while the mark stays and keeps the
    // directory the tool's.
    if (args.stamp && !replace_file(args.stamp, std::string("halvorn-recompile: ") + args.out + "\n")) return 1;
    return 0;
}
