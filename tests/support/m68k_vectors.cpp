// The vector files, the system's deviation table and the comparison that
// both vector tests use; see m68k_vectors.h.
#include "m68k_vectors.h"

#include <dirent.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// ---- reading the binary format (little-endian)

struct Reader {
    const std::vector<uint8_t>& data;
    size_t pos;
    // Sticky: once a read would pass the end, ok stays false for the rest of the file. The failed
    // read returns 0 and leaves pos alone, so a caller can read several fields and check ok once
    // afterwards.
    bool ok = true;
    uint32_t u32() {
        if (pos + 4 > data.size()) {
            ok = false;
            return 0;
        }
        // The lowest byte comes first: 67 45 23 01 gives 0x01234567. The last byte is cast before
        // its shift because a value of 0x80 or more shifted by 24 does not fit a signed int.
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

// Reads one state block: its length, a marker, 19 registers, two prefetch words, then a count of
// RAM entries with a 32-bit address and a 16-bit word each. Block lengths count from the length
// field itself, hence begin.
bool read_state(Reader& r, VectorState& s) {
    size_t begin = r.pos;
    uint32_t length = r.u32();
    if (r.u32() != 0x01234567) return false;
    for (uint32_t& v : s.regs) v = r.u32();
    s.prefetch[0] = r.u32();
    s.prefetch[1] = r.u32();
    uint32_t n = r.u32();
    // The count is checked before the loop trusts it: a short read shows in ok, and more than
    // 1048576 entries is taken as a malformed file.
    if (!r.ok || n > 1 << 20) return false;
    s.ram.clear();
    for (uint32_t i = 0; i < n && r.ok; i++) {
        uint32_t address = r.u32();
        s.ram.push_back({address, r.u16()});
    }
    // Moves to the end the block declares rather than to where the fields ended. If that lies past
    // the data, the next read clears ok.
    r.pos = begin + length;
    return r.ok;
}

// Reads one test as nested blocks: name, start state, end state and transactions. Each block has
// its own length and marker, and a wrong marker stops the read at once.
bool read_vector(Reader& r, Vector& v) {
    size_t begin = r.pos;
    uint32_t length = r.u32();
    if (r.u32() != 0xABC12367) return false;
    size_t name_begin = r.pos;
    uint32_t name_length = r.u32();
    if (r.u32() != 0x89ABCDEF) return false;
    uint32_t text = r.u32();
    // The text must lie wholly inside the data, since assign below copies straight from the buffer
    // without the Reader's bounds checks.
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
        // Entries vary in size: kind 0 takes 5 bytes (the kind and one 32-bit field), the others
        // 25, with five more fields. The fields are read only to step over them; just kinds 4 and
        // 5 matter here.
        if (kind != 0)
            for (int k = 0; k < 5; k++) r.u32();
        if (kind == 4 || kind == 5) v.address_error = true;
    }
    r.pos = tr_begin + tr_length;
    r.pos = begin + length;
    return r.ok;
}

// ---- where the system differs from the chip on purpose

constexpr uint32_t kN = 8, kZ = 4, kV = 2, kC = 1;

// The word at an address of the test's start memory (0 where it lists none).
uint32_t start_word(const Vector& v, uint32_t address) {
    // Only the listed address is masked to an even 24-bit one, so the address passed in must
    // already be even and below 0x1000000. RAM entries come before the prefetch words, and the
    // first match wins.
    for (auto& e : vector_start_words(v.start))
        if ((e.first & 0xFFFFFE) == address) return e.second;
    return 0;
}

bool took_exception(const VectorOutcome& o, uint32_t vector) {
    // The new PC came from the vector: our PC equals the vector's contents.
    uint32_t address = vector * 4;
    // The vector is a long stored as two words, high word first. Vector 5 lies at 0x14: words
    // 0x0000 and 0x1400 there make the target 0x1400, which matches an outcome PC of 0x1404
    // because that PC runs two words ahead.
    uint32_t target = start_word(*o.v, address) << 16 | start_word(*o.v, address + 2);
    return o.regs[kVecPc] - 4 == target;
}

DeviationAction address_error(const VectorOutcome& o, uint32_t*) { return o.v->address_error ? kDevSkip : kDevNone; }

DeviationAction trace_set(const VectorOutcome& o, uint32_t*) {
    return o.v->start.regs[kVecSr] & 0x8000 ? kDevSkip : kDevNone;
}

// Goes by the V flag of the engine's result, not the chip's. V is left out of the ignored bits, so
// the comparison still requires both to report the overflow.
DeviationAction divide_overflow(const VectorOutcome& o, uint32_t* ignore) {
    if (!(o.regs[kVecSr] & kV)) return kDevNone;
    *ignore = kN | kZ | kC;
    return kDevMask;
}

// Recognised by the PC having gone through vector 5. The four flags are ignored in the final SR
// and in the SR stacked by the exception; X is still compared.
DeviationAction divide_by_zero(const VectorOutcome& o, uint32_t* ignore) {
    if (!took_exception(o, 5)) return kDevNone;
    *ignore = kN | kZ | kV | kC;
    return kDevMask;
}

DeviationAction divs_most_negative(const VectorOutcome& o, uint32_t*) {
    uint32_t dn = (o.opcode >> 9) & 7;
    // A start value of 0x80000000 turning into 0 without V marks this case alone: an ordinary
    // division of a nonzero number cannot leave both quotient and remainder 0. The test is skipped
    // because the result register differs too, not just flags.
    return o.v->start.regs[dn] == 0x80000000u && o.regs[dn] == 0 && !(o.regs[kVecSr] & kV) ? kDevSkip : kDevNone;
}

DeviationAction bcd_overflow(const VectorOutcome&, uint32_t* ignore) {
    *ignore = kV;
    return kDevMask;
}

// N is ignored only when vector 6 was not taken; when CHK traps, N must match the chip.
DeviationAction chk_in_bounds(const VectorOutcome& o, uint32_t* ignore) {
    if (took_exception(o, 6)) return kDevNone;
    *ignore = kN;
    return kDevMask;
}

DeviationAction move16_row(const VectorOutcome& o, uint32_t*) {
    return (o.opcode & 0xFFF8) == 0xF620 ? kDevSkip : kDevNone;
}

// Checks the two digits of the low byte: 0x39 passes, 0x3A does not.
bool decimal(uint32_t v) { return (v & 0xF) <= 9 && ((v >> 4) & 0xF) <= 9; }

// The decimal operands: registers from the start state, memory operands
// from the bytes the instruction read (these files run through the bus).
DeviationAction bcd_non_decimal(const VectorOutcome& o, uint32_t*) {
    const uint32_t* start = o.v->start.regs;
    // NBCD is told from ABCD and SBCD by its opcode row. For NBCD, bits 3-5 clear mean a data
    // register; for the other two, bit 3 clear means the register form, with operands in bits 0-2
    // and 9-11. The remaining forms depend on the runner having filled byte_reads.
    bool nbcd = (o.opcode & 0xFFC0) == 0x4800;
    std::vector<uint32_t> operands;
    if (nbcd && (o.opcode & 0x38) == 0)
        operands.push_back(start[o.opcode & 7]);
    else if (!nbcd && !(o.opcode & 8))
        operands = {start[o.opcode & 7], start[(o.opcode >> 9) & 7]};
    else
        operands = o.byte_reads;
    for (uint32_t v : operands)
        if (!decimal(v & 0xFF)) return kDevSkip;
    return kDevNone;
}

// NBCD of 0 with X clear writes nothing and sets N; its V follows a fixed
// rule for every operand.
DeviationAction nbcd_undefined(const VectorOutcome& o, uint32_t* ignore) {
    // Starts as a nonzero value, so a memory form with no recorded byte read gets only V ignored.
    uint32_t operand = 1;
    if ((o.opcode & 0x38) == 0)
        operand = o.v->start.regs[o.opcode & 7];
    else if (!o.byte_reads.empty())
        operand = o.byte_reads[0];
    // Bit 4 of SR is X. An operand of 0x00 with X clear ignores N and V; with X set the result is
    // not zero, so N is compared.
    bool zero = (operand & 0xFF) == 0 && !(o.v->start.regs[kVecSr] & 0x10);
    *ignore = zero ? (kN | kV) : kV;
    return kDevMask;
}

DeviationAction jump_target(const VectorOutcome&, uint32_t*) { return kDevMaskPc; }

DeviationAction link_a7(const VectorOutcome& o, uint32_t*) { return o.opcode == 0x4E57 ? kDevSkip : kDevNone; }

// Indexed like VectorState::regs and VectorOutcome::regs, so the order must follow the kVec
// constants.
const char* const kRegNames[19] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "A0", "A1",
                                   "A2", "A3", "A4", "A5", "A6", "USP", "SSP", "SR", "PC"};

// How many more differences compare_with_final may print. It counts down over the whole run, not
// per file, and run_vector_directory can replace it from the environment.
int verbose_failures = 3;

}  // namespace

// Rows are matched by file name prefix, and several can apply to one test: a DIVU test passes
// through both shared rows, the overflow row and the divide-by-zero row, and their ignored bits
// add up. The behaviour texts are printed at the start of each run.
const Deviation kSystemDeviations[] = {
    {"", "address errors do not exist (addresses are masked): tests that raise one are skipped", address_error},
    {"", "a set trace bit never raises the trace exception: tests that start with it are skipped", trace_set},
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
const int kSystemDeviationCount = (int)(sizeof kSystemDeviations / sizeof kSystemDeviations[0]);

// gzread reads a file that is not gzipped as it is.
bool read_vector_file(const std::string& path, std::vector<Vector>& out) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> data;
    uint8_t buffer[65536];
    int got;
    while ((got = gzread(f, buffer, sizeof buffer)) > 0) data.insert(data.end(), buffer, buffer + got);
    // gzread returns 0 at the end of the data and a negative value on error, so the last result
    // tells a complete read from a broken one.
    bool read = got == 0;
    gzclose(f);
    if (!read) return false;
    Reader r{data, 0};
    if (r.u32() != 0x1A3F5D71) return false;
    uint32_t count = r.u32();
    out.resize(count);
    // A failure here leaves out at its full size with only the earlier tests filled in, so callers
    // must not use it after false.
    for (uint32_t i = 0; i < count; i++)
        if (!read_vector(r, out[i])) return false;
    return true;
}

static bool ends_with(const std::string& s, const char* tail) {
    size_t n = strlen(tail);
    // The strict comparison leaves out a file named by the ending alone.
    return s.size() > n && s.compare(s.size() - n, n, tail) == 0;
}

std::vector<std::string> vector_file_names(const std::string& dir) {
    std::vector<std::string> files;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (ends_with(n, ".json.bin") || ends_with(n, ".json.bin.gz")) files.push_back(n);
        }
        closedir(d);
    }
    // readdir gives names in no particular order; sorting keeps the run and its report the same
    // from one machine to the next.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::pair<uint32_t, uint16_t>> vector_start_words(const VectorState& s) {
    std::vector<std::pair<uint32_t, uint16_t>> words = s.ram;
    uint32_t pc = s.regs[kVecPc];
    // With PC 0x1004 the prefetch words belong at 0x1000 and 0x1002. A word the RAM already lists
    // there is kept and the prefetch copy dropped, so no address gets two values from this step.
    bool has[2] = {false, false};
    for (auto& e : s.ram) {
        if ((e.first & 0xFFFFFE) == ((pc - 4) & 0xFFFFFE)) has[0] = true;
        if ((e.first & 0xFFFFFE) == ((pc - 2) & 0xFFFFFE)) has[1] = true;
    }
    for (int k = 0; k < 2; k++)
        if (!has[k]) words.push_back({pc - 4 + 2 * k, (uint16_t)s.prefetch[k]});
    return words;
}

// Shared by load_vector_words, which appends, and clear_vector_words, which empties it. Tests must
// therefore run one at a time in one memory.
static std::vector<uint32_t> loaded_words;

void load_vector_words(const VectorState& s, void (*write_word)(uint32_t, uint16_t)) {
    for (auto& e : vector_start_words(s)) {
        write_word(e.first, e.second);
        loaded_words.push_back(e.first);
    }
}

// Call it after compare_with_final, which still reads the final RAM from this memory. A word both
// loaded and written is zeroed twice, to no effect.
void clear_vector_words(const std::vector<VectorAccess>& log, void (*write_word)(uint32_t, uint16_t)) {
    for (uint32_t address : loaded_words) write_word(address, 0);
    loaded_words.clear();
    for (const VectorAccess& a : log)
        if (a.write) write_word(a.address, 0);
}

void judge(const std::string& file, const VectorOutcome& o, const Deviation* table, int count, Judgement* j) {
    // Stops at the first skip, as masks no longer matter then. Because j is added to, an engine's
    // own table can be judged after the system's with the same j.
    for (int i = 0; i < count && !j->skip; i++) {
        const Deviation& d = table[i];
        if (file.compare(0, strlen(d.files), d.files) != 0) continue;
        uint32_t ignore = 0;
        DeviationAction a = d.applies(o, &ignore);
        if (a == kDevSkip) j->skip = true;
        if (a == kDevMaskPc) j->pc_mask = 0xFFFFFF;
        if (a == kDevMask) j->sr_ignore |= ignore;
    }
}

std::string compare_with_final(const Vector& v, const VectorOutcome& o, const Judgement& j, uint32_t sr_compare,
                               const std::vector<VectorAccess>& log, uint16_t (*read_word)(uint32_t)) {
    std::string diff;
    char line[160];
    for (int i = 0; i < 19; i++) {
        // For a divide overflow sr_ignore is 0x0D; with an sr_compare of 0x1F that leaves 0x12, so
        // only X and V are compared. The message prints whole values, so it can also show
        // differences in ignored bits.
        uint32_t mask = i == kVecSr ? sr_compare & ~j.sr_ignore : i == kVecPc ? j.pc_mask : 0xFFFFFFFFu;
        if ((o.regs[i] & mask) != (v.end.regs[i] & mask)) {
            snprintf(line, sizeof line, " %s %08X want %08X;", kRegNames[i], o.regs[i], v.end.regs[i]);
            diff += line;
        }
    }
    // Reads stay within the start words, writes within the final RAM.
    const auto start = vector_start_words(v.start);
    // Addresses are compared as even 24-bit words, so a byte access at 0x1001 counts as one of the
    // word at 0x1000.
    for (const VectorAccess& b : log) {
        bool listed = false;
        if (!b.write) {
            for (auto& e : start) listed = listed || (e.first & 0xFFFFFE) == (b.address & 0xFFFFFE);
        } else {
            for (auto& e : v.end.ram) listed = listed || (e.first & 0xFFFFFE) == (b.address & 0xFFFFFE);
        }
        if (!listed) {
            snprintf(line, sizeof line, " %s of unlisted [%06X];", b.write ? "write" : "read", b.address);
            diff += line;
        }
    }
    // The stacked SR of an exception frame lies at the final SSP.
    uint32_t frame_sr = v.end.regs[kVecSsp] & 0xFFFFFE;
    for (auto& e : v.end.ram) {
        uint16_t have = read_word(e.first);
        // With all four flags ignored (0x0F) the stacked SR is compared under 0xFFF0; sr_compare
        // has no part in it.
        uint16_t mask = (e.first & 0xFFFFFE) == frame_sr ? (uint16_t)~j.sr_ignore : 0xFFFF;
        if ((have & mask) != (e.second & mask)) {
            snprintf(line, sizeof line, " [%06X] %04X want %04X;", e.first, have, e.second);
            diff += line;
        }
    }
    if (!diff.empty() && verbose_failures > 0) {
        verbose_failures--;
        printf("  FAIL %s:%s\n", v.name.c_str(), diff.c_str());
    }
    return diff;
}

namespace {

struct FileCounts {
    int passed = 0, skipped = 0, failed = 0, cycles_agree = 0;
};

}  // namespace

int run_vector_directory(const std::string& dir, int per_file, VectorRunner run,
                         const std::vector<std::pair<const Deviation*, int>>& tables) {
    if (const char* v = getenv("HALVORN_M68K_VERBOSE")) verbose_failures = atoi(v);
    std::vector<std::string> files = vector_file_names(dir);
    // An empty or missing directory is a failure, so a wrong path cannot pass as a run without
    // errors.
    if (files.empty()) {
        printf("no vector files in %s\n", dir.c_str());
        return 1;
    }
    printf("Deviations from the chip, masked or skipped:\n");
    for (auto& t : tables)
        for (int i = 0; i < t.second; i++)
            printf("  %-14s %s\n", *t.first[i].files ? t.first[i].files : "(all)", t.first[i].behaviour);
    FileCounts total;
    int total_run = 0;
    bool broken = false;
    for (const std::string& name : files) {
        std::vector<Vector> vectors;
        if (!read_vector_file(dir + "/" + name, vectors)) {
            printf("%-24s unreadable\n", name.c_str());
            // The remaining files still run, but the exit code will be 1.
            broken = true;
            continue;
        }
        FileCounts counts;
        int n = per_file > 0 && per_file < (int)vectors.size() ? per_file : (int)vectors.size();
        for (int i = 0; i < n; i++) {
            bool agree = false;
            int r = run(name, vectors[i], i, &agree);
            if (r > 0) counts.passed++;
            if (r == 0) counts.skipped++;
            if (r < 0) counts.failed++;
            // Counts failed tests as well as passed ones, so the total is set against total_run,
            // which leaves out the skipped.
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
