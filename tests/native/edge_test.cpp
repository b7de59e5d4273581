// The edge cases of generated code that the outside vectors cannot show,
// as one table of small programs (edge_programs.h): register shift counts
// at and beyond the width, ADDX and SUBX chains and their Z, the divide
// costs charged before a zero divisor, MOVEM and -(An) orders, and flag
// stores that an exit, a branch, an SR write or an exception still reads.
// Each program's routine runs over null pages behind the recording bus
// and must leave the registers, SR, PC, cycles and accesses its row
// names; then the interpreter runs as many instructions from the same
// start, and both must agree on everything but cycles.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "core/cpu_state.h"
#include "core/verify.h"
#include "edge_programs.h"
#include "fake_bus.h"
#include "m68k/interp.h"

extern void (*const edge_routines[])();

namespace {

struct Engine {
    uint32_t regs[16];
    uint32_t other_sp;
    uint32_t pc;
    uint16_t sr;
    std::vector<BusAccess> log;
};

void place(const EdgeProgram& p) {
    memset(test_memory, 0, 1 << 16);  // the programs use the first page only
    for (size_t k = 0; k < p.code.size(); k++) write_test_word(kEdgeCode + 2 * k, p.code[k]);
    write_test_word(5 * 4, kEdgeHandler >> 16);
    write_test_word(5 * 4 + 2, kEdgeHandler & 0xFFFF);
    for (auto& m : p.memory) write_test_word(m.first, m.second);
}

uint32_t start_reg(const EdgeProgram& p, int n) {
    uint32_t v = n == 15 ? 0x8000 : 0;
    for (auto& s : p.start)
        if (s.first == n) v = s.second;
    return v;
}

Engine run_routine(size_t index) {
    const EdgeProgram& p = edge_programs()[index];
    place(p);
    memset(&cpu, 0, sizeof cpu);
    for (int i = 0; i < 8; i++) cpu.data_regs[i] = start_reg(p, i);
    for (int i = 0; i < 8; i++) cpu.addr_regs[i] = start_reg(p, 8 + i);
    cpu.other_sp = 0x00F000;
    cpu.flag_s = 1;  // A7 above is the supervisor stack already
    set_sr(p.sr);
    cpu.pc = kEdgeCode;
    cycles = instructions = 0;
    timeslice_end = INT64_MAX;
    bus_log.clear();
    edge_routines[index]();
    Engine e;
    for (int i = 0; i < 8; i++) e.regs[i] = cpu.data_regs[i];
    for (int i = 0; i < 8; i++) e.regs[8 + i] = cpu.addr_regs[i];
    e.other_sp = cpu.other_sp;
    e.pc = cpu.pc & 0xFFFFFF;
    e.sr = compose_sr();
    e.log = bus_log;
    return e;
}

Engine run_interpreter(size_t index, int64_t steps) {
    const EdgeProgram& p = edge_programs()[index];
    place(p);
    interp_set_register(kInterpRegSr, p.sr);
    for (int i = 0; i < 16; i++) interp_set_register(i, start_reg(p, i));
    interp_set_register(kInterpRegUsp, 0x00F000);
    interp_set_register(kInterpRegPc, kEdgeCode);
    interp_clear_stopped();
    interp_set_irq(0);
    bus_log.clear();
    replay_active = 1;
    for (int64_t i = 0; i < steps; i++) interp_execute(1);
    replay_active = 0;
    Engine e;
    for (int i = 0; i < 16; i++) e.regs[i] = interp_get_register(i);
    e.sr = (uint16_t)interp_get_register(kInterpRegSr);
    e.other_sp = interp_get_register(e.sr & 0x2000 ? kInterpRegUsp : kInterpRegIsp);
    e.pc = interp_get_register(kInterpRegPc) & 0xFFFFFF;
    for (const BusAccess& b : bus_log)
        if (b.kind == 'R' || b.kind == 'W') e.log.push_back({(char)(b.kind == 'R' ? 'r' : 'w'), b.size, b.address, b.value});
    return e;
}

class EdgeCases : public ::testing::TestWithParam<size_t> {
  protected:
    static void SetUpTestSuite() {
        interp_init();
        interp_set_cpu_type(1);
        for (uint32_t page = 0; page < 256; page++) unmap_test_page(page);
    }
};

TEST_P(EdgeCases, RoutineLeavesWhatTheRowNamesAndAgreesWithTheInterpreter) {
    const EdgeProgram& p = edge_programs()[GetParam()];
    SCOPED_TRACE(p.name);
    Engine have = run_routine(GetParam());
    const int64_t ran = instructions, spent = cycles;
    for (auto& w : p.want) EXPECT_EQ(have.regs[w.first], w.second) << "register " << w.first;
    EXPECT_EQ(have.sr & p.sr_mask, p.sr_want & p.sr_mask) << std::hex << "SR " << have.sr;
    EXPECT_EQ(have.pc, p.pc_want);
    if (p.cycles >= 0) {
        EXPECT_EQ(spent, p.cycles);
    }
    if (!p.accesses.empty()) {
        ASSERT_EQ(have.log.size(), p.accesses.size());
        for (size_t i = 0; i < p.accesses.size(); i++) {
            const EdgeAccess& a = p.accesses[i];
            EXPECT_EQ(have.log[i], (BusAccess{a.kind, a.size, a.address, a.value})) << "access " << i;
        }
    }
    Engine want = run_interpreter(GetParam(), ran);
    for (int i = 0; i < 16; i++) EXPECT_EQ(have.regs[i], want.regs[i]) << "register " << i << " against the interpreter";
    EXPECT_EQ(have.other_sp, want.other_sp);
    EXPECT_EQ(have.pc, want.pc);
    EXPECT_EQ(have.sr & 0x271F, want.sr & 0x271F);
    EXPECT_EQ(have.log, want.log);
}

INSTANTIATE_TEST_SUITE_P(Programs, EdgeCases, ::testing::Range<size_t>(0, edge_programs().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string n = "p" + std::to_string(info.param) + "_";
                             for (const char* c = edge_programs()[info.param].name; *c && n.size() < 40; c++)
                                 n += isalnum((unsigned char)*c) ? *c : '_';
                             return n;
                         });

}  // namespace
