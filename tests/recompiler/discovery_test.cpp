// Static discovery and the proportion of the output, on the programs of
// discovery.s (assembled at build time into a flat image and its symbol
// list): each rule finds the roots its program names (t_ labels) and none
// of the code past a table's bound or behind a data register (n_ labels);
// a loop longer than the routine budget gives a few routines, every exit of
// them landing on an entry point; an idle loop reached by fall-through is
// an entry point.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "coverage.h"

namespace {

// Filled by the first load() and then shared by the tests, which only read them. An index into the
// image is the address in the program.
std::vector<uint8_t> image;
std::map<std::string, uint32_t> symbols;

void load() {
    if (!image.empty()) return;
    FILE* f = fopen(HV_DISCOVERY_DIR "/discovery.bin", "rb");
    ASSERT_NE(f, nullptr);
    // An int, so that EOF stays distinct from the byte 0xFF.
    int ch;
    while ((ch = fgetc(f)) != EOF) image.push_back((uint8_t)ch);
    fclose(f);
    f = fopen(HV_DISCOVERY_DIR "/discovery.sym", "r");
    ASSERT_NE(f, nullptr);
    char line[256], name[200], type;
    unsigned long address;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "%lx %c %199s", &address, &type, name) == 3) symbols[name] = (uint32_t)address;
    fclose(f);
}

// Words are big-endian, so the bytes 12 34 read as 0x1234. The address is cut to 24 bits and made
// even, 0x01000003 becoming 2, and a word that does not lie wholly inside the image reads as
// 0xFFFF.
uint16_t read_image(uint32_t address) {
    uint32_t a = address & 0xFFFFFE;
    return a + 1 < image.size() ? (uint16_t)(image[a] << 8 | image[a + 1]) : 0xFFFF;
}

uint32_t at(const std::string& name) {
    auto it = symbols.find(name);
    // A missing label fails the test but does not stop it; the lookup goes on with address 0. An
    // ASSERT would need a function that returns void.
    EXPECT_NE(it, symbols.end()) << name;
    return it == symbols.end() ? 0 : it->second;
}

std::vector<RoutinePlan> plan_from(const std::string& root) {
    CoverageInput input;
    input.read_word = read_image;
    input.roots = {at(root)};
    input.max_instructions = 1024;
    return plan_coverage(input);
}

// Entry points that are not roots stay out, so a label that is a mere case of another routine does
// not count as found.
std::set<uint32_t> roots_of(const std::vector<RoutinePlan>& plans) {
    std::set<uint32_t> roots;
    for (const RoutinePlan& p : plans) roots.insert(p.root);
    return roots;
}

struct Case {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    const char* program;
    std::vector<const char*> found;     // roots the rule must add
    std::vector<const char*> not_found; // code it must leave alone
};

const Case kCases[] = {
    {"lea_abs_then_jsr_An_twice", "d_lea_abs", {"t_lea_abs"}, {}},
    {"lea_pc_then_jmp_An", "d_lea_pc", {"t_lea_pc"}, {}},
    {"lea_d16_from_a_known_register", "d_lea_d16", {"t_d16"}, {}},
    {"movea_l_immediate", "d_movea_l", {"t_movea_l"}, {}},
    {"movea_w_immediate", "d_movea_w", {"t_movea_w"}, {}},
    {"movea_from_a_known_register_then_jsr_d16_An", "d_movea_reg", {"t_reg"}, {}},
    {"two_paths_give_both_values", "d_two_paths", {"t_path_a", "t_path_b"}, {}},
    {"word_table_pc_bound_by_cmp_bhi", "d_word_table", {"t_w0", "t_w1", "t_w2", "t_w3"}, {"n_w4"}},
    {"word_table_without_bound_ends_at_an_odd_entry", "d_word_table_open", {"t_o0", "t_o1"}, {"n_o3"}},
    {"word_table_as_gcc_writes_it", "d_word_table_gcc", {"t_g0", "t_g1", "t_g2"}, {"n_g3"}},
    {"word_table_on_a_lea_base_bound_by_cmp_bls", "d_word_table_lea", {"t_l0", "t_l1"}, {"n_l2"}},
    {"long_pointer_table_bound_by_cmp_bcc", "d_long_table", {"t_p0", "t_p1", "t_p2"}, {"n_p3"}},
    {"constants_pea_move_movea_and_a_rom_table", "d_constants",
     {"t_pea", "t_store", "t_movea_const", "t_rom0", "t_rom1"}, {"n_data_reg", "n_rom3", "n_null"}},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Discovery : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { load(); }
};

TEST_P(Discovery, FindsTheRootsItsProgramNames) {
    const Case& c = GetParam();
    std::set<uint32_t> roots = roots_of(plan_from(c.program));
    // The check is one-sided: roots that neither list names are accepted.
    for (const char* t : c.found) EXPECT_TRUE(roots.count(at(t))) << t << " not found";
    for (const char* n : c.not_found) EXPECT_FALSE(roots.count(at(n))) << n << " taken";
}

INSTANTIATE_TEST_SUITE_P(Rules, Discovery, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(DiscoveryOff, OnlyTheGivenRootsAndTheirConstantTargets) {
    load();
    CoverageInput input;
    input.read_word = read_image;
    input.roots = {at("d_lea_abs")};
    input.max_instructions = 1024;
    input.discover = false;
    // The same program yields t_lea_abs in kCases. Compared as an exact set, the result shows that
    // without discovery the jump through the address register adds no root.
    EXPECT_EQ(roots_of(plan_coverage(input)), std::set<uint32_t>{at("d_lea_abs")});
}

// Every exit of every routine to a constant address lands on an entry point.
void expect_exits_on_entries(const std::vector<RoutinePlan>& plans) {
    // The entries of all routines are gathered first, because an exit of one routine may land in
    // another.
    std::set<uint32_t> entries;
    for (const RoutinePlan& p : plans) entries.insert(p.entries.begin(), p.entries.end());
    for (const RoutinePlan& p : plans)
        for (const auto& [pc, b] : p.body) {
            if (b.exit_after) {
                EXPECT_TRUE(entries.count(b.in.next())) << std::hex << pc;
            }
            // A target followed inside the routine is no exit and needs no entry point. One that
            // is not followed leaves the routine, so an entry has to take over there.
            if (may_follow_target(b.in) && !b.follows_target) {
                EXPECT_TRUE(entries.count(b.in.target)) << std::hex << pc;
            }
        }
}

TEST(Proportion, ALoopLongerThanTheBudgetGivesAtMostThreeRoutines) {
    load();
    for (const char* root : {"d_long_loop", "d_long_loop_head"}) {
        SCOPED_TRACE(root);
        std::vector<RoutinePlan> plans = plan_from(root);
        EXPECT_LE(plans.size(), 3u);
        std::set<uint32_t> distinct;
        // Counts an instruction once for each routine that contains it, while distinct holds its
        // address once, so comparing the two measures how much code is duplicated.
        size_t translated = 0;
        for (const RoutinePlan& p : plans) {
            translated += p.body.size();
            for (const auto& [pc, b] : p.body) distinct.insert(pc);
        }
        // The comparison is 1 for d_long_loop_head, so 1101 instructions are expected there and
        // 1102 for d_long_loop. Both exceed the budget of 1024.
        EXPECT_EQ(distinct.size(), 1102u - (std::string(root) == "d_long_loop_head"));
        EXPECT_LE(translated, 3 * distinct.size());
        expect_exits_on_entries(plans);
    }
}

TEST(Proportion, ABraToItselfReachedByFallThroughIsAnEntryPoint) {
    load();
    std::vector<RoutinePlan> plans = plan_from("d_idle");
    std::set<uint32_t> entries;
    for (const RoutinePlan& p : plans) entries.insert(p.entries.begin(), p.entries.end());
    EXPECT_TRUE(entries.count(at("d_idle_loop")));
    // An entry point may be just a case inside a routine, so being a root is checked on its own.
    EXPECT_TRUE(roots_of(plans).count(at("d_idle_loop")));
    expect_exits_on_entries(plans);
}

}  // namespace
