// The recompiler's whole output for the fixture images, as the build makes
// it: roots from the vectors and from calls and jumps, cases for return
// addresses and loop heads, the split into 16 units, the entry table and
// exec_init's slots, and the coverage routines run at their entry points.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "core/dispatcher.h"
#include "native_fixture.h"
#include "support/unit_text.h"

namespace {

std::string read_text(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Roots of the routine names in a generated text, in text order, where a
// name is followed by the given tail: "() {" for a definition at the start
// of a line, "();" for a declaration.
std::vector<uint32_t> roots_named(const std::string& text, const std::string& head, const std::string& tail) {
    std::vector<uint32_t> roots;
    for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
        const size_t digits = at + head.size();
        if (text.compare(digits + 6, tail.size(), tail) != 0) continue;
        roots.push_back((uint32_t)std::stoul(text.substr(digits, 6), nullptr, 16));
    }
    return roots;
}

std::vector<uint32_t> defined_roots(const std::string& path) {
    return roots_named(read_text(path), "\nvoid routine_", "() {");
}

std::set<uint32_t> declared_roots() {
    const std::string header = read_text(std::string(HV_COVERAGE_DIR) + "/routines.h");
    std::vector<uint32_t> roots = roots_named(header, "void routine_", "();");
    return std::set<uint32_t>(roots.begin(), roots.end());
}

class Coverage : public NativeTest {
protected:
    void SetUp() override {
        NativeTest::SetUp();
        load_coverage_table();
        ASSERT_GT(coverage_entry_point_count, 0u);
    }
    static std::vector<EntryPoint> rows() {
        return std::vector<EntryPoint>(coverage_entry_points, coverage_entry_points + coverage_entry_point_count);
    }
};
using CoverageDeath = Coverage;

TEST_F(Coverage, VectorTargetsAndCallTargetsAreRoots) {
    const std::set<uint32_t> roots = declared_roots();
    const uint32_t expected[] = {
        guest::cov_start, guest::cov_handler, guest::sys_start, guest::sys_handler,  // vectors
        guest::cov_ram_jump, guest::cov_odd_jump,
        guest::cov_sub_0,                                                            // JSR (d16,PC)
        guest::cov_sub_1,                                                            // BSR.W
        guest::bank_sub,  guest::sys_sub,                                            // JSR (xxx).L
        guest::cov_sub_29, guest::cov_far,                                           // JSR, JMP
    };
    for (uint32_t r : expected) EXPECT_TRUE(roots.count(r)) << std::hex << r;
    // Each root is the root entry of its own routine, never a case.
    for (uint32_t r : roots) {
        Routine routine = coverage_routine(r);
        for (uint32_t other : roots)
            if (other != r) {
                EXPECT_NE(routine, coverage_routine(other)) << std::hex << r << " " << other;
            }
    }
}

TEST_F(Coverage, ReturnAddressesAndLoopHeadsAreCasesOfTheirRoutine) {
    const Routine start = coverage_routine(guest::cov_start);
    EXPECT_EQ(coverage_routine(guest::cov_loop), start);
    EXPECT_EQ(coverage_routine(guest::cov_return_jsr), start);
    EXPECT_EQ(coverage_routine(guest::cov_return_bsr), start);
    EXPECT_EQ(coverage_routine(guest::sys_return), coverage_routine(guest::sys_start));
    // Nothing else of the program lands in the middle of a routine: the
    // rows are the roots and the resume points, the routine after the JMP
    // and the cases after each JSR included.
    std::set<uint32_t> pcs;
    for (const EntryPoint& e : rows()) pcs.insert(e.pc);
    EXPECT_FALSE(pcs.count(guest::cov_start + 4 + 2)) << "the DBRA";
}

// A JMP into work RAM or to an odd address exits to it, and neither target
// gets an entry point: the dispatcher interprets them.
TEST_F(Coverage, WorkRamAndOddTargetsAreExitsWithoutEntryPoints) {
    struct Case {
        uint32_t from, target;
    } cases[] = {{guest::cov_ram_jump, 0x100400}, {guest::cov_odd_jump, 0x010001}};
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(testing::Message() << std::hex << c.target);
        Outcome o = run_both(coverage_routine(c.from), c.from);
        EXPECT_EQ(o.cpu.pc, c.target);
        EXPECT_EQ(o.cycles, 12);
        for (const EntryPoint& e : rows()) EXPECT_NE(e.pc, c.target);
    }
    for (const EntryPoint& e : rows()) EXPECT_FALSE(e.pc >= 0x100000 && e.pc < 0x200000) << std::hex << e.pc;
}

// The slice exit of a loop whose head is another routine's root hands the
// loop to that routine, which continues it from its root.
TEST_F(Coverage, SliceExitAtAnotherRoutinesRootHandsTheLoopOver) {
    const Routine caller = coverage_routine(guest::cov_return_sys);
    const Routine head = coverage_routine(guest::cov_loop2);
    EXPECT_EQ(caller, coverage_routine(guest::cov_start));
    EXPECT_NE(head, caller);
    EXPECT_TRUE(declared_roots().count(guest::cov_loop2));
    cpu.data_regs[6] = 3;
    timeslice_end = cycles;
    Outcome o = run_both(caller, guest::cov_return_sys);
    EXPECT_EQ(o.instructions, 3);
    EXPECT_EQ(o.cpu.pc, guest::cov_loop2);
    o = run_both(head, guest::cov_loop2);
    EXPECT_EQ(o.instructions, 2);
    EXPECT_EQ(o.cpu.pc, guest::cov_loop2);
    timeslice_end = INT64_MAX;
    o = run_both(head, guest::cov_loop2);
    EXPECT_EQ(o.instructions, 2 + 2 + 1);  // the last two turns, then the next JSR
    EXPECT_EQ(o.cpu.data_regs[3], 4u);
    EXPECT_EQ(o.cpu.data_regs[6] & 0xFFFF, 0xFFFFu);
    EXPECT_EQ(o.cpu.pc, guest::cov_sub_2);
}

TEST_F(Coverage, EnteredAtTheLoopHeadTheRoutineContinuesTheLoop) {
    cpu.data_regs[7] = 1;
    cpu.data_regs[0] = 0;
    Outcome o = run_both(coverage_routine(guest::cov_loop), guest::cov_loop);
    EXPECT_EQ(o.instructions, 2 + 2 + 1);  // two turns, then the JSR
    EXPECT_EQ(o.cpu.data_regs[0], 2u);
    EXPECT_EQ(o.cpu.pc, guest::cov_sub_0);
    EXPECT_EQ(read_test_long(kStackTop - 4), guest::cov_return_jsr);
}

TEST_F(Coverage, EnteredAtAReturnAddressTheRoutineContinuesAfterTheCall) {
    Outcome o = run_both(coverage_routine(guest::cov_return_jsr), guest::cov_return_jsr);
    EXPECT_EQ(o.instructions, 1);
    EXPECT_EQ(o.cycles, 18);
    EXPECT_EQ(o.cpu.pc, guest::cov_sub_1);
    EXPECT_EQ(read_test_long(kStackTop - 4), guest::cov_return_bsr);
}

TEST_F(Coverage, FromResetTheProgramRunsLikeTheInterpreter) {
    cpu.data_regs[0] = 0;
    Outcome o = run_both(coverage_routine(guest::cov_start), guest::cov_start);
    EXPECT_EQ(o.instructions, 1 + 4 * 2 + 1);
    EXPECT_EQ(o.cpu.data_regs[0], 4u);
    EXPECT_EQ(o.cpu.pc, guest::cov_sub_0);
}

// Units are balanced by the size of their text: the longest routine first,
// each goes to the unit with the least text so far, so two units differ by
// less than the longest routine.
TEST_F(Coverage, UnitsAreBalancedBySizeAndAscend) {
    const std::set<uint32_t> declared = declared_roots();
    std::vector<uint32_t> all(declared.begin(), declared.end());
    ASSERT_GE(all.size(), 32u);
    std::map<uint32_t, int> unit_of;
    size_t smallest = SIZE_MAX, largest = 0, longest = 0;
    for (int u = 1; u <= 16; u++) {
        char name[32];
        snprintf(name, sizeof name, "/routines_%02d.cpp", u);
        const std::string text = read_text(std::string(HV_COVERAGE_DIR) + name);
        std::vector<uint32_t> roots = defined_roots(std::string(HV_COVERAGE_DIR) + name);
        SCOPED_TRACE(name);
        ASSERT_FALSE(roots.empty());
        const UnitRoutines unit = measure_routines(text);
        longest = std::max(longest, unit.longest);
        smallest = std::min(smallest, unit.size);
        largest = std::max(largest, unit.size);
        EXPECT_TRUE(std::is_sorted(roots.begin(), roots.end()));
        for (uint32_t r : roots) EXPECT_TRUE(unit_of.emplace(r, u).second) << std::hex << r << " defined twice";
    }
    // Each routine's measure holds one line end more than its text.
    EXPECT_LE(largest - smallest, longest + all.size());
    EXPECT_EQ(unit_of.size(), all.size());
    // Every region has routines: the program ROM, the banked window and the
    // system ROM.
    EXPECT_TRUE(declared.count(guest::bank_sub));
    EXPECT_GE(all.back(), 0xC00000u);
}

TEST_F(Coverage, EntryTableIsSortedWithEachPcOnceAndEven) {
    const std::vector<EntryPoint> table = rows();
    for (size_t i = 1; i < table.size(); i++) EXPECT_LT(table[i - 1].pc, table[i].pc) << i;
    std::set<Routine> routines;
    for (const EntryPoint& e : table) {
        EXPECT_EQ(e.pc & 1, 0u) << std::hex << e.pc;
        EXPECT_NE(e.routine, nullptr);
        routines.insert(e.routine);
    }
    EXPECT_EQ(routines.size(), declared_roots().size());
}

TEST_F(Coverage, EveryRowPassesTheEntryCheckOfItsRoutine) {
    for (const EntryPoint& e : rows()) {
        SetUp();
        SCOPED_TRACE(testing::Message() << std::hex << e.pc);
        timeslice_end = cycles;  // loops return at their first check
        Outcome o = run_native(e.routine, e.pc);
        EXPECT_GE(o.instructions, 1);
    }
}

TEST_F(CoverageDeath, RoutineEnteredAtTheNextRowOfAnotherRoutineAborts) {
    const std::vector<EntryPoint> table = rows();
    int tried = 0;
    for (size_t i = 0; i + 1 < table.size() && tried < 3; i++) {
        if (table[i].routine == table[i + 1].routine) continue;
        tried++;
        char message[128];
        snprintf(message, sizeof message, "fatal: recompiled routine entered at \\$%06X", table[i + 1].pc);
        EXPECT_DEATH(
            {
                cpu.pc = table[i + 1].pc;
                table[i].routine();
            },
            message);
    }
    EXPECT_EQ(tried, 3);
}

TEST_F(Coverage, ExecInitPutsEachRowsRoutineInItsSlotAndNothingElse) {
    exec_init(coverage_entry_points, coverage_entry_point_count, false);
    std::map<uint32_t, Routine> expected;
    for (const EntryPoint& e : rows()) expected[e.pc] = e.routine;
    size_t filled = 0;
    auto scan = [&](uint32_t from, uint32_t to) {
        for (uint32_t pc = from; pc < to; pc += 2) {
            Routine* slot = find_routine_slot(pc);
            ASSERT_NE(slot, nullptr) << std::hex << pc;
            auto it = expected.find(pc);
            if (it != expected.end()) {
                EXPECT_EQ(*slot, it->second) << std::hex << pc;
                filled++;
            } else if (*slot) {
                ADD_FAILURE() << "slot of " << std::hex << pc << " is not empty";
            }
        }
    };
    scan(0x000000, 0x100000);
    scan(0x200000, 0x300000);
    scan(0xC00000, 0xC20000);
    EXPECT_EQ(filled, expected.size());
    exec_shutdown();
}

}  // namespace
