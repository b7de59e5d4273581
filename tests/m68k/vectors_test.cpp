// Runs the outside per-instruction 68000 vectors through the interpreter:
// each test's start state, one interp_execute with a budget of 1, then the
// registers, SR, PC and listed memory against the final state, and every
// bus access against the words the test lists. Tests of behaviour this
// system does not have (address errors, a set trace bit) are skipped, and
// the behaviours the system defines differently from the chip are masked
// or skipped by the table below, once each. Cycle totals that agree with
// the chip are counted for information only.
// The vector directory is the first argument (the build's
// HALVORN_M68K_VECTORS); its files are NAME.json.bin, or the same gzipped as
// NAME.json.bin.gz.
#include <dirent.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fake_bus.h"
#include "m68k/interp.h"

namespace {

struct State {
    uint32_t regs[19];  // D0-D7, A0-A6, USP, SSP, SR, PC
    std::vector<std::pair<uint32_t, uint16_t>> ram;
    uint32_t prefetch[2];
};

struct Vector {
    std::string name;
    State start, end;
    uint32_t cycles;
    bool address_error;
};

enum { kUsp = 15, kSsp = 16, kSr = 17, kPc = 18 };

// ---- reading the binary format (little-endian)

struct Reader {
    const std::vector<uint8_t>& data;
    size_t pos;
    bool ok = true;
    uint32_t u32() {
        if (pos + 4 > data.size()) {
            ok = false;
            return 0;
        }
        uint32_t v = data[pos] | data[pos + 1] << 8 | data[pos + 2] << 16 | (uint32_t)data[pos + 3] << 24;
        pos += 4;
        return v;
    }
    uint16_t u16() {
        if (pos + 2 > data.size()) {
            ok = false;
            return 0;
        }
        uint16_t v = (uint16_t)(data[pos] | data[pos + 1] << 8);
        pos += 2;
        return v;
    }
    uint8_t u8() {
        if (pos + 1 > data.size()) {
            ok = false;
            return 0;
        }
        return data[pos++];
    }
};

bool read_state(Reader& r, State& s) {
    size_t begin = r.pos;
    uint32_t length = r.u32();
    if (r.u32() != 0x01234567) return false;
    for (uint32_t& v : s.regs) v = r.u32();
    s.prefetch[0] = r.u32();
    s.prefetch[1] = r.u32();
    uint32_t n = r.u32();
    if (!r.ok || n > 1 << 20) return false;
    s.ram.clear();
    for (uint32_t i = 0; i < n && r.ok; i++) {
        uint32_t address = r.u32();
        s.ram.push_back({address, r.u16()});
    }
    r.pos = begin + length;
    return r.ok;
}

bool read_vector(Reader& r, Vector& v) {
    size_t begin = r.pos;
    uint32_t length = r.u32();
    if (r.u32() != 0xABC12367) return false;
    size_t name_begin = r.pos;
    uint32_t name_length = r.u32();
    if (r.u32() != 0x89ABCDEF) return false;
    uint32_t text = r.u32();
    if (!r.ok || r.pos + text > r.data.size()) return false;
    v.name.assign((const char*)&r.data[r.pos], text);
    r.pos = name_begin + name_length;
    if (!read_state(r, v.start) || !read_state(r, v.end)) return false;
    size_t tr_begin = r.pos;
    uint32_t tr_length = r.u32();
    if (r.u32() != 0x456789AB) return false;
    v.cycles = r.u32();
    uint32_t n = r.u32();
    v.address_error = false;
    for (uint32_t i = 0; i < n && r.ok; i++) {
        uint8_t kind = r.u8();
        r.u32();
        if (kind != 0)
            for (int k = 0; k < 5; k++) r.u32();
        if (kind == 4 || kind == 5) v.address_error = true;
    }
    r.pos = tr_begin + tr_length;
    r.pos = begin + length;
    return r.ok;
}

// gzread reads a file that is not gzipped as it is.
bool read_file(const std::string& path, std::vector<Vector>& out) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> data;
    uint8_t buffer[65536];
    int got;
    while ((got = gzread(f, buffer, sizeof buffer)) > 0) data.insert(data.end(), buffer, buffer + got);
    bool read = got == 0;
    gzclose(f);
    if (!read) return false;
    Reader r{data, 0};
    if (r.u32() != 0x1A3F5D71) return false;
    uint32_t count = r.u32();
    out.resize(count);
    for (uint32_t i = 0; i < count; i++)
        if (!read_vector(r, out[i])) return false;
    return true;
}

// ---- where the system differs from the chip on purpose

struct Outcome {
    uint32_t opcode;
    const Vector* v;
    uint32_t regs[19];                // ours, in the vector's order
    std::vector<uint32_t> byte_reads; // data bytes read, when run through the bus
    bool stopped;
};

enum Action { kNone, kSkip, kMask };

struct Deviation {
    const char* files;   // file name prefix
    const char* behaviour;
    // Decides for one test: kSkip, or kMask with the SR bits to ignore in
    // the final SR and in the stacked SR of an exception frame.
    Action (*applies)(const Outcome& o, uint32_t* sr_ignore);
};

constexpr uint32_t kN = 8, kZ = 4, kV = 2, kC = 1;

bool took_exception(const Outcome& o, uint32_t vector) {
    // The new PC came from the vector: our PC equals the vector's contents.
    uint32_t address = vector * 4;
    uint32_t target = (uint32_t)read_test_word(address) << 16 | read_test_word(address + 2);
    return o.regs[kPc] - 4 == target;
}

Action divide_overflow(const Outcome& o, uint32_t* ignore) {
    if (!(o.regs[kSr] & kV)) return kNone;
    *ignore = kN | kZ | kC;
    return kMask;
}

Action divide_by_zero(const Outcome& o, uint32_t* ignore) {
    if (!took_exception(o, 5)) return kNone;
    *ignore = kN | kZ | kV | kC;
    return kMask;
}

Action divs_most_negative(const Outcome& o, uint32_t*) {
    uint32_t dn = (o.opcode >> 9) & 7;
    return o.v->start.regs[dn] == 0x80000000u && o.regs[dn] == 0 && !(o.regs[kSr] & kV) ? kSkip : kNone;
}

Action bcd_overflow(const Outcome&, uint32_t* ignore) {
    *ignore = kV;
    return kMask;
}

Action chk_in_bounds(const Outcome& o, uint32_t* ignore) {
    if (took_exception(o, 6)) return kNone;
    *ignore = kN;
    return kMask;
}

Action move16_row(const Outcome& o, uint32_t*) { return (o.opcode & 0xFFF8) == 0xF620 ? kSkip : kNone; }

bool decimal(uint32_t v) { return (v & 0xF) <= 9 && ((v >> 4) & 0xF) <= 9; }

// The decimal operands: registers from the start state, memory operands
// from the bytes the instruction read (these files run through the bus).
Action bcd_non_decimal(const Outcome& o, uint32_t*) {
    const uint32_t* start = o.v->start.regs;
    bool nbcd = (o.opcode & 0xFFC0) == 0x4800;
    std::vector<uint32_t> operands;
    if (nbcd && (o.opcode & 0x38) == 0)
        operands.push_back(start[o.opcode & 7]);
    else if (!nbcd && !(o.opcode & 8))
        operands = {start[o.opcode & 7], start[(o.opcode >> 9) & 7]};
    else
        operands = o.byte_reads;
    for (uint32_t v : operands)
        if (!decimal(v & 0xFF)) return kSkip;
    return kNone;
}

// NBCD of 0 with X clear writes nothing and sets N; its V follows a fixed
// rule for every operand.
Action nbcd_undefined(const Outcome& o, uint32_t* ignore) {
    uint32_t operand = 1;
    if ((o.opcode & 0x38) == 0)
        operand = o.v->start.regs[o.opcode & 7];
    else if (!o.byte_reads.empty())
        operand = o.byte_reads[0];
    bool zero = (operand & 0xFF) == 0 && !(o.v->start.regs[kSr] & 0x10);
    *ignore = zero ? (kN | kV) : kV;
    return kMask;
}

Action jump_target(const Outcome&, uint32_t*) { return kMask; }

Action link_a7(const Outcome& o, uint32_t*) { return o.opcode == 0x4E57 ? kSkip : kNone; }

const Deviation kDeviations[] = {
    {"DIVU", "divide overflow: N, Z and C keep their values (the chip sets them)", divide_overflow},
    {"DIVS", "divide overflow: N, Z and C keep their values (the chip sets them)", divide_overflow},
    {"DIVU", "divide by zero: the flags keep their values", divide_by_zero},
    {"DIVS", "divide by zero: the flags keep their values", divide_by_zero},
    {"DIVS", "DIVS 0x80000000 / -1 gives 0 with Z set (the chip overflows)", divs_most_negative},
    {"ABCD", "non-decimal operands: result and carry follow the fixed digit rules", bcd_non_decimal},
    {"SBCD", "non-decimal operands: result and carry follow the fixed digit rules", bcd_non_decimal},
    {"NBCD", "non-decimal operands: result and carry follow the fixed digit rules", bcd_non_decimal},
    {"JMP", "jump targets are masked to 24 bits (PC bits 24-31 stay clear)", jump_target},
    {"JSR", "jump targets are masked to 24 bits (PC bits 24-31 stay clear)", jump_target},
    {"LINK", "LINK A7 pushes the lowered A7 (the chip pushes it from before)", link_a7},
    {"ABCD", "V follows a fixed rule (equal to N)", bcd_overflow},
    {"SBCD", "V follows a fixed rule (clear after a low-digit borrow, else N)", bcd_overflow},
    {"NBCD", "V follows a fixed rule; NBCD of 0 with X clear sets N", nbcd_undefined},
    {"CHK", "CHK within the bound leaves N as it was", chk_in_bounds},
    {"ILLEGAL_LINEF", "0xF620-0xF627 copy 16 bytes (MOVE16) instead of raising line F", move16_row},
};

// ---- running one test

const char* kRegNames[19] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "A0", "A1",
                             "A2", "A3", "A4", "A5", "A6", "USP", "SSP", "SR", "PC"};

std::vector<uint32_t> touched;

void load_state(const State& s) {
    for (auto& e : s.ram) {
        write_test_word(e.first, e.second);
        touched.push_back(e.first);
    }
    uint32_t pc = s.regs[kPc];
    bool has[2] = {false, false};
    for (auto& e : s.ram) {
        if ((e.first & 0xFFFFFE) == ((pc - 4) & 0xFFFFFE)) has[0] = true;
        if ((e.first & 0xFFFFFE) == ((pc - 2) & 0xFFFFFE)) has[1] = true;
    }
    for (int k = 0; k < 2; k++) {
        if (has[k]) continue;
        write_test_word(pc - 4 + 2 * k, (uint16_t)s.prefetch[k]);
        touched.push_back(pc - 4 + 2 * k);
    }
    interp_set_register(kInterpRegSr, s.regs[kSr]);
    for (int i = 0; i < 15; i++) interp_set_register(i, s.regs[i]);
    bool supervisor = s.regs[kSr] & 0x2000;
    interp_set_register(kInterpRegA7, supervisor ? s.regs[kSsp] : s.regs[kUsp]);
    interp_set_register(supervisor ? kInterpRegUsp : kInterpRegIsp, supervisor ? s.regs[kUsp] : s.regs[kSsp]);
    interp_set_register(kInterpRegPc, pc - 4);
    interp_clear_stopped();
    interp_set_irq(0);
}

struct FileCounts {
    int passed = 0, skipped = 0, failed = 0, cycles_agree = 0;
};

int verbose_failures = 3;

// Returns 1 passed, 0 skipped, -1 failed.
int run_vector(const std::string& file, const Vector& v, bool* cycles_agree) {
    for (uint32_t a : touched) write_test_word(a, 0);
    touched.clear();
    if (v.address_error || (v.start.regs[kSr] & 0x8000)) return 0;
    load_state(v.start);
    const size_t start_words = touched.size();  // the start RAM and the prefetch words
    for (auto& e : v.end.ram) touched.push_back(e.first);
    Outcome o;
    o.opcode = v.start.prefetch[0] & 0xFFFF;
    o.v = &v;
    // Every test runs through the bus, so each access is seen: the operands
    // the decimal instructions read, and any access to a word the test does
    // not list.
    for (uint32_t p = 0; p < 256; p++) unmap_test_page(p);
    bus_log.clear();
    int32_t used = interp_execute(1);
    map_test_memory();
    for (const BusAccess& b : bus_log)
        if (b.kind == 'r' && b.size == 1) o.byte_reads.push_back(b.value);
    o.stopped = interp_is_stopped();
    *cycles_agree = (uint32_t)used == v.cycles;
    for (int i = 0; i < 15; i++) o.regs[i] = interp_get_register(i);
    o.regs[kUsp] = interp_get_register(kInterpRegUsp);
    o.regs[kSsp] = interp_get_register(kInterpRegIsp);
    o.regs[kSr] = interp_get_register(kInterpRegSr);
    // The chip's PC has prefetched two words, except while it is stopped.
    o.regs[kPc] = interp_get_register(kInterpRegPc) + (o.stopped ? 0 : 4);

    uint32_t sr_ignore = 0, pc_mask = 0xFFFFFFFFu;
    for (const Deviation& d : kDeviations) {
        if (file.compare(0, strlen(d.files), d.files) != 0) continue;
        uint32_t ignore = 0;
        Action a = d.applies(o, &ignore);
        if (a == kSkip) return 0;
        if (a == kMask && d.applies == jump_target) pc_mask = 0xFFFFFF;
        if (a == kMask) sr_ignore |= ignore;
    }
    std::string diff;
    char line[160];
    for (int i = 0; i < 19; i++) {
        uint32_t mask = i == kSr ? ~sr_ignore : i == kPc ? pc_mask : 0xFFFFFFFFu;
        if ((o.regs[i] & mask) != (v.end.regs[i] & mask)) {
            snprintf(line, sizeof line, " %s %08X want %08X;", kRegNames[i], o.regs[i], v.end.regs[i]);
            diff += line;
        }
    }
    // Reads stay within the start RAM, writes within the final RAM.
    for (const BusAccess& b : bus_log) {
        const uint32_t* first = touched.data() + (b.kind == 'r' ? 0 : start_words);
        const uint32_t* last = b.kind == 'r' ? touched.data() + start_words : touched.data() + touched.size();
        bool listed = false;
        for (const uint32_t* a = first; a != last && !listed; a++) listed = (*a & 0xFFFFFE) == (b.address & 0xFFFFFE);
        if (!listed) {
            snprintf(line, sizeof line, " %s of unlisted [%06X];", b.kind == 'r' ? "read" : "write", b.address);
            diff += line;
        }
    }
    // The stacked SR of an exception frame lies at the final SSP.
    uint32_t frame_sr = v.end.regs[kSsp] & 0xFFFFFE;
    for (auto& e : v.end.ram) {
        uint16_t have = read_test_word(e.first);
        uint16_t mask = (e.first & 0xFFFFFE) == frame_sr ? (uint16_t)~sr_ignore : 0xFFFF;
        if ((have & mask) != (e.second & mask)) {
            snprintf(line, sizeof line, " [%06X] %04X want %04X;", e.first, have, e.second);
            diff += line;
        }
    }
    if (diff.empty()) return 1;
    if (verbose_failures > 0) {
        verbose_failures--;
        printf("  FAIL %s:%s\n", v.name.c_str(), diff.c_str());
    }
    return -1;
}

}  // namespace

static bool ends_with(const std::string& s, const char* tail) {
    size_t n = strlen(tail);
    return s.size() > n && s.compare(s.size() - n, n, tail) == 0;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        printf("usage: %s VECTOR_DIRECTORY\n", argv[0]);
        return 1;
    }
    std::string dir = argv[1];
    if (const char* v = getenv("HALVORN_M68K_VERBOSE")) verbose_failures = atoi(v);
    std::vector<std::string> files;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (ends_with(n, ".json.bin") || ends_with(n, ".json.bin.gz")) files.push_back(n);
        }
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        printf("no vector files in %s\n", dir.c_str());
        return 1;
    }
    interp_init();
    interp_set_cpu_type(1);
    map_test_memory();
    printf("Deviations from the chip, masked or skipped:\n");
    for (const Deviation& d : kDeviations) printf("  %-14s %s\n", d.files, d.behaviour);
    FileCounts total;
    int total_run = 0;
    bool broken = false;
    for (const std::string& name : files) {
        std::vector<Vector> vectors;
        if (!read_file(dir + "/" + name, vectors)) {
            printf("%-24s unreadable\n", name.c_str());
            broken = true;
            continue;
        }
        FileCounts counts;
        for (const Vector& v : vectors) {
            bool agree = false;
            int r = run_vector(name, v, &agree);
            if (r > 0) counts.passed++;
            if (r == 0) counts.skipped++;
            if (r < 0) counts.failed++;
            if (r != 0 && agree) counts.cycles_agree++;
        }
        printf("%-24s passed %4d  skipped %4d  failed %4d  cycles agree %4d\n", name.c_str(), counts.passed,
               counts.skipped, counts.failed, counts.cycles_agree);
        total.passed += counts.passed;
        total.skipped += counts.skipped;
        total.failed += counts.failed;
        total.cycles_agree += counts.cycles_agree;
        total_run += counts.passed + counts.failed;
    }
    printf("total: passed %d  skipped %d  failed %d  cycles agree %d of %d run\n", total.passed, total.skipped,
           total.failed, total.cycles_agree, total_run);
    return total.failed == 0 && !broken ? 0 : 1;
}
