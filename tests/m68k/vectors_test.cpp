// Runs the outside per-instruction 68000 vectors through the interpreter:
// each test's start state, one interp_execute with a budget of 1, then the
// registers, SR, PC and listed memory against the final state, and every
// bus access against the words the test lists. The behaviours the system
// defines differently from the chip are masked or skipped by the shared
// table (support/m68k_vectors.h), once each. Cycle totals that agree with
// the chip are counted for information only.
// The vector directory is the first argument (the build's
// HALVORN_M68K_VECTORS).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fake_bus.h"
#include "m68k/interp.h"
#include "support/m68k_vectors.h"

namespace {

void load_state(const VectorState& s) {
    load_vector_words(s, write_test_word);
    interp_set_register(kInterpRegSr, s.regs[kVecSr]);
    for (int i = 0; i < 15; i++) interp_set_register(i, s.regs[i]);
    bool supervisor = s.regs[kVecSr] & 0x2000;
    interp_set_register(kInterpRegA7, supervisor ? s.regs[kVecSsp] : s.regs[kVecUsp]);
    interp_set_register(supervisor ? kInterpRegUsp : kInterpRegIsp, supervisor ? s.regs[kVecUsp] : s.regs[kVecSsp]);
    interp_set_register(kInterpRegPc, s.regs[kVecPc] - 4);
    interp_clear_stopped();
    interp_set_irq(0);
}

int run_vector(const std::string& file, const Vector& v, int, bool* cycles_agree) {
    VectorOutcome o;
    o.opcode = v.start.prefetch[0] & 0xFFFF;
    o.v = &v;
    load_state(v.start);
    // Every test runs through the bus, so each access is seen: the operands
    // the decimal instructions read, and any access to a word the test does
    // not list.
    for (uint32_t p = 0; p < 256; p++) unmap_test_page(p);
    bus_log.clear();
    int32_t used = interp_execute(1);
    map_test_memory();
    std::vector<VectorAccess> log;
    for (const BusAccess& b : bus_log) {
        if (b.kind == 'r' && b.size == 1) o.byte_reads.push_back(b.value);
        log.push_back({b.kind == 'w', b.address});
    }
    bool stopped = interp_is_stopped();
    *cycles_agree = (uint32_t)used == v.cycles;
    for (int i = 0; i < 15; i++) o.regs[i] = interp_get_register(i);
    o.regs[kVecUsp] = interp_get_register(kInterpRegUsp);
    o.regs[kVecSsp] = interp_get_register(kInterpRegIsp);
    o.regs[kVecSr] = interp_get_register(kInterpRegSr);
    // The chip's PC has prefetched two words, except while it is stopped.
    o.regs[kVecPc] = interp_get_register(kInterpRegPc) + (stopped ? 0 : 4);
    Judgement j;
    judge(file, o, kSystemDeviations, kSystemDeviationCount, &j);
    int result = j.skip ? 0 : compare_with_final(v, o, j, 0xFFFF, log, read_test_word).empty() ? 1 : -1;
    clear_vector_words(log, write_test_word);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        printf("usage: %s VECTOR_DIRECTORY\n", argv[0]);
        return 1;
    }
    std::string dir = argv[1];
    interp_init();
    interp_set_cpu_type(1);
    map_test_memory();
    return run_vector_directory(dir, 0, run_vector, {{kSystemDeviations, kSystemDeviationCount}});
}
