// Generated code against the interpreter, case by case: every case of
// native_differential_gen (random start states for each size and mode of
// every pattern row) runs once in the interpreter and once as its routine,
// over the same memory with every page null behind the recording bus, and
// the two must agree on D0-D7, A0-A7, the inactive stack pointer, PC bits
// 0-23, the five flags, S, the interrupt mask and the whole list of bus
// accesses in order. The interpreter runs in replay mode, so its
// instruction fetches stand apart from its data accesses. Then both run the
// case again with every page mapped (no device access at all), and must
// agree on the registers and on the bytes the writes left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "case_table.h"
#include "core/cpu_state.h"
#include "core/verify.h"
#include "fake_bus.h"
#include "m68k/interp.h"

namespace {

struct EngineResult {
    uint32_t regs[16];
    uint32_t other_sp;
    uint32_t pc;
    uint16_t sr;  // S, mask and the five flags only
    std::vector<BusAccess> log;
};

uint8_t pristine[1 << 24];

// Random guest memory from a fixed seed, and a copy to restore from.
void fill_memory() {
    uint64_t x = 0x2545F4914F6CDD1Dull;
    for (size_t i = 0; i < sizeof pristine; i += 4) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        memcpy(pristine + i, &x, 4);
    }
    memcpy(test_memory, pristine, sizeof pristine);
}

void restore(uint32_t address, int size) {
    for (int i = 0; i < size; i++) test_memory[(address + i) & 0xFFFFFF] = pristine[(address + i) & 0xFFFFFF];
}

void place_instruction(const DifferentialCase& c) {
    for (int k = 0; k < 24; k++) write_test_word(c.pc + 2 * k, c.words[k]);
}

// replay: fetches apart from data accesses, for a run over null pages.
EngineResult run_interpreter(const DifferentialCase& c, bool replay, int64_t steps) {
    place_instruction(c);
    bool s = c.sr & 0x2000;
    interp_set_register(kInterpRegSr, c.sr);
    for (int i = 0; i < 15; i++) interp_set_register(i, c.regs[i]);
    interp_set_register(kInterpRegA7, c.regs[15]);
    interp_set_register(s ? kInterpRegUsp : kInterpRegIsp, c.other_sp);
    interp_set_register(kInterpRegPc, c.pc);
    interp_clear_stopped();
    interp_set_irq(0);
    bus_log.clear();
    replay_active = replay;
    for (int64_t i = 0; i < steps; i++) {
        size_t from = bus_log.size();
        interp_execute(1);
        // Replay writes nothing; the next instruction of a sequence must
        // read what this one wrote, as the routine does.
        for (size_t k = from; k < bus_log.size(); k++) {
            const BusAccess& b = bus_log[k];
            if (b.kind == 'W' && b.size == 1) test_memory[b.address & 0xFFFFFF] = (uint8_t)b.value;
            if (b.kind == 'W' && b.size == 2) write_test_word(b.address, (uint16_t)b.value);
        }
    }
    replay_active = 0;
    EngineResult r;
    for (int i = 0; i < 16; i++) r.regs[i] = interp_get_register(i);
    uint16_t sr = (uint16_t)interp_get_register(kInterpRegSr);
    r.other_sp = interp_get_register(sr & 0x2000 ? kInterpRegUsp : kInterpRegIsp);
    r.pc = interp_get_register(kInterpRegPc) & 0xFFFFFF;
    r.sr = sr & 0x271F;
    for (const BusAccess& b : bus_log)
        if (b.kind == 'R' || b.kind == 'W') r.log.push_back({(char)(b.kind == 'R' ? 'r' : 'w'), b.size, b.address, b.value});
    return r;
}

EngineResult run_routine(const DifferentialCase& c) {
    place_instruction(c);
    memset(&cpu, 0, sizeof cpu);
    for (int i = 0; i < 8; i++) cpu.data_regs[i] = c.regs[i];
    for (int i = 0; i < 8; i++) cpu.addr_regs[i] = c.regs[8 + i];
    cpu.other_sp = c.other_sp;
    cpu.flag_s = c.sr >> 13 & 1;
    cpu.int_mask = c.sr >> 8 & 7;
    cpu.flag_x = c.sr >> 4 & 1;
    cpu.flag_n = c.sr >> 3 & 1;
    cpu.flag_z = c.sr >> 2 & 1;
    cpu.flag_v = c.sr >> 1 & 1;
    cpu.flag_c = c.sr & 1;
    cpu.pc = c.pc;
    cycles = instructions = 0;
    timeslice_end = INT64_MAX;
    bus_log.clear();
    c.routine();
    EngineResult r;
    for (int i = 0; i < 8; i++) r.regs[i] = cpu.data_regs[i];
    for (int i = 0; i < 8; i++) r.regs[8 + i] = cpu.addr_regs[i];
    r.other_sp = cpu.other_sp;
    r.pc = cpu.pc & 0xFFFFFF;
    r.sr = compose_sr() & 0x271F;
    r.log = bus_log;
    return r;
}

std::string describe(const BusAccess& b) {
    char buf[48];
    snprintf(buf, sizeof buf, "%c%d [%06X] %0*X", b.kind, b.size * 8, b.address, b.size * 2, b.value);
    return buf;
}

std::string differences(const EngineResult& want, const EngineResult& have) {
    std::string d;
    char buf[96];
    static const char* const names[16] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7",
                                          "A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7"};
    for (int i = 0; i < 16; i++)
        if (want.regs[i] != have.regs[i]) {
            snprintf(buf, sizeof buf, " %s %08X want %08X;", names[i], have.regs[i], want.regs[i]);
            d += buf;
        }
    if (want.other_sp != have.other_sp) {
        snprintf(buf, sizeof buf, " other SP %08X want %08X;", have.other_sp, want.other_sp);
        d += buf;
    }
    if (want.pc != have.pc) {
        snprintf(buf, sizeof buf, " PC %06X want %06X;", have.pc, want.pc);
        d += buf;
    }
    if (want.sr != have.sr) {
        snprintf(buf, sizeof buf, " SR %04X want %04X;", have.sr, want.sr);
        d += buf;
    }
    size_t n = std::max(want.log.size(), have.log.size());
    for (size_t i = 0; i < n; i++) {
        if (i < want.log.size() && i < have.log.size() && want.log[i] == have.log[i]) continue;
        d += " access " + std::to_string(i) + ": " + (i < have.log.size() ? describe(have.log[i]) : "none") +
             " want " + (i < want.log.size() ? describe(want.log[i]) : "none") + ";";
        break;
    }
    return d;
}

// The bytes that the writes of a log left in memory, then the memory as
// it was before the case (also where the other log wrote).
std::vector<uint8_t> take_written(const DifferentialCase& c, const std::vector<BusAccess>& writes,
                                  const std::vector<BusAccess>& other) {
    std::vector<uint8_t> bytes;
    for (const BusAccess& b : writes)
        if (b.kind == 'w')
            for (int k = 0; k < b.size; k++) bytes.push_back(test_memory[(b.address + k) & 0xFFFFFF]);
    for (const std::vector<BusAccess>* log : {&writes, &other})
        for (const BusAccess& b : *log)
            if (b.kind == 'w') restore(b.address, b.size);
    for (int k = 0; k < 24; k++) restore(c.pc + 2 * k, 2);
    return bytes;
}

TEST(NativeDifferential, EveryPatternRowAgreesWithTheInterpreter) {
    interp_init();
    interp_set_cpu_type(1);
    fill_memory();
    for (uint32_t p = 0; p < 256; p++) unmap_test_page(p);
    ASSERT_GT(differential_case_count, 0);
    int failed = 0;
    for (int i = 0; i < differential_case_count; i++) {
        const DifferentialCase& c = differential_cases[i];
        // The routine first: the interpreter runs as many instructions as
        // it counted (one, unless the case is a sequence).
        EngineResult have = run_routine(c);
        const int64_t counted = instructions;
        take_written(c, have.log, {});  // the routine wrote through the bus
        EngineResult want = run_interpreter(c, true, c.sequence ? counted : 1);
        take_written(c, want.log, {});
        std::string d = differences(want, have);
        if (!c.sequence && counted != 1) d += " instructions " + std::to_string(counted) + " want 1;";
        // The same case with every page mapped: the accesses take the page
        // tables' fast path, and the bytes written must agree.
        map_test_memory();
        EngineResult want_mapped = run_interpreter(c, false, c.sequence ? counted : 1);
        std::vector<uint8_t> want_bytes = take_written(c, have.log, want.log);
        EngineResult have_mapped = run_routine(c);
        std::vector<uint8_t> have_bytes = take_written(c, have.log, want.log);
        for (uint32_t p = 0; p < 256; p++) unmap_test_page(p);
        std::string mapped = differences(want_mapped, have_mapped);
        if (want_bytes != have_bytes) mapped += " bytes written differ;";
        if (!mapped.empty()) d += " with mapped pages:" + mapped;
        if (d.empty()) continue;
        if (++failed <= 40) {
            char head[96];
            snprintf(head, sizeof head, "row %s at %06X, words %04X %04X %04X:", c.row, c.pc, c.words[0], c.words[1],
                     c.words[2]);
            ADD_FAILURE() << head << d;
        }
    }
    EXPECT_EQ(failed, 0) << "of " << differential_case_count << " cases";
}

}  // namespace
