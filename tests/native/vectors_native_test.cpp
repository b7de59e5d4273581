// Runs the outside per-instruction 68000 vectors through generated code:
// each test's routine of one instruction (translated at build time from
// the test's own memory) on the test's start state, over the recording bus
// with every page null, then the registers, SR, PC and listed memory
// against the final state, and every access against the words the test
// lists. The system's deviations are the shared table of the interpreter's
// test; the rows below add what generated code does differently from the
// interpreter on purpose. Cycle totals that agree with the chip are counted
// for information only.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/cpu_state.h"
#include "fake_bus.h"
#include "support/m68k_vectors.h"
#include "vector_table.h"

namespace {

DeviationAction cycles_information(const VectorOutcome&, uint32_t*) { return kDevNone; }

// The instructions that test the privilege state raise vector 8 in user
// state on the chip; no routine tests the privilege state.
DeviationAction privileged_in_user_state(const VectorOutcome& o, uint32_t*) {
    if (o.v->start.regs[kVecSr] & 0x2000) return kDevNone;
    uint32_t op = o.opcode;
    bool privileged = (op & 0xFFC0) == 0x46C0 || op == 0x027C || op == 0x007C || op == 0x0A7C ||
                      (op & 0xFFF0) == 0x4E60 || op == 0x4E73 || op == 0x4E72 || op == 0x4E70;
    return privileged ? kDevSkip : kDevNone;
}

DeviationAction left_to_interpreter(const VectorOutcome& o, uint32_t*) {
    return o.opcode == 0x4E72 || o.opcode == 0x4E70 ? kDevSkip : kDevNone;
}

DeviationAction trace_not_compared(const VectorOutcome&, uint32_t* ignore) {
    *ignore = 0x8000;
    return kDevMask;
}

const Deviation kNativeDeviations[] = {
    {"", "cycles: routines charge the table cost and its extras, 34 for an exception; counted for information only",
     cycles_information},
    {"", "no privilege test: privileged instructions in user state are skipped", privileged_in_user_state},
    {"", "STOP and RESET are left to the interpreter: their tests are skipped", left_to_interpreter},
    {"", "SR bit T is kept but not compared (routines never trace)", trace_not_compared},
};
const int kNativeDeviationCount = (int)(sizeof kNativeDeviations / sizeof kNativeDeviations[0]);

std::map<std::string, std::vector<const VectorRoutine*>> routines_by_file;

void load_state(const VectorState& s) {
    load_vector_words(s, write_test_word);
    memset(&cpu, 0, sizeof cpu);
    for (int i = 0; i < 8; i++) cpu.data_regs[i] = s.regs[i];
    for (int i = 0; i < 7; i++) cpu.addr_regs[i] = s.regs[8 + i];
    set_sr_fields((uint16_t)s.regs[kVecSr]);
    cpu.addr_regs[7] = cpu.flag_s ? s.regs[kVecSsp] : s.regs[kVecUsp];
    cpu.other_sp = cpu.flag_s ? s.regs[kVecUsp] : s.regs[kVecSsp];
    cpu.pc = s.regs[kVecPc] - 4;
    cycles = 0;
    instructions = 0;
    timeslice_end = INT64_MAX;
}

int run_vector(const std::string& file, const Vector& v, int index, bool* cycles_agree) {
    auto found = routines_by_file.find(file);
    if (found == routines_by_file.end() || index >= (int)found->second.size()) {
        printf("  FAIL %s: no routine was generated for this test\n", v.name.c_str());
        return -1;
    }
    const VectorRoutine& r = *found->second[index];
    if (r.opcode != (v.start.prefetch[0] & 0xFFFF) || r.pc != v.start.regs[kVecPc] - 4) {
        printf("  FAIL %s: the vector file changed since the build\n", v.name.c_str());
        return -1;
    }
    load_state(v.start);
    for (uint32_t p = 0; p < 256; p++) unmap_test_page(p);
    bus_log.clear();
    r.routine();
    map_test_memory();
    VectorOutcome o;
    o.opcode = r.opcode;
    o.v = &v;
    std::vector<VectorAccess> log;
    for (const BusAccess& b : bus_log) {
        if (b.kind == 'r' && b.size == 1) o.byte_reads.push_back(b.value);
        log.push_back({b.kind == 'w', b.address});
    }
    *cycles_agree = (uint64_t)cycles == v.cycles;
    for (int i = 0; i < 8; i++) o.regs[i] = cpu.data_regs[i];
    for (int i = 0; i < 7; i++) o.regs[8 + i] = cpu.addr_regs[i];
    o.regs[kVecUsp] = cpu.flag_s ? cpu.other_sp : cpu.addr_regs[7];
    o.regs[kVecSsp] = cpu.flag_s ? cpu.addr_regs[7] : cpu.other_sp;
    o.regs[kVecSr] = compose_sr();
    o.regs[kVecPc] = cpu.pc + 4;  // the chip's PC has prefetched two words
    Judgement j;
    judge(file, o, kSystemDeviations, kSystemDeviationCount, &j);
    judge(file, o, kNativeDeviations, kNativeDeviationCount, &j);
    int result = 0;
    if (!j.skip) {
        result = compare_with_final(v, o, j, 0xFFFF, log, read_test_word).empty() ? 1 : -1;
        if (instructions != 1) {
            printf("  FAIL %s: %lld instructions counted\n", v.name.c_str(), (long long)instructions);
            result = -1;
        }
    }
    clear_vector_words(log, write_test_word);
    return result;
}

}  // namespace

int main() {
    if (vector_routine_count == 0) {
        printf("no vector files were found at build time (HALVORN_M68K_VECTORS): skipped\n");
        return 77;  // ctest's skip code for this test
    }
    for (int i = 0; i < vector_routine_count; i++) routines_by_file[vector_routines[i].file].push_back(&vector_routines[i]);
    map_test_memory();
    return run_vector_directory(HALVORN_M68K_VECTORS_DIR, vector_routines_per_file, run_vector,
                                {{kSystemDeviations, kSystemDeviationCount}, {kNativeDeviations, kNativeDeviationCount}});
}
