// The size of the output for any set of roots, on generated images: a small
// program, a run of code and a long run of zero words (ROM padding, which
// decodes as ori.b #0,d0). Roots in the padding translate one instruction
// each and a miss list naming every address of the code about one per
// address, never the padding; a run of real code as long as the padding is
// translated whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "coverage.h"

namespace {

constexpr uint32_t kBase = 0x001000;
constexpr int kBudget = 1024;
constexpr uint32_t kRunWords = 0x4000;  // 32 KB

// moveq #0,d0; a loop adding d1 to d0; a call taken when d0 is not zero;
// a computation after it and rts; the called routine. Then the run under
// test, and rts words past the end.
const std::vector<uint16_t> kProgram = {
    0x7000,                  // 1000  moveq  #0,d0
    0x7207,                  // 1002  moveq  #7,d1
    0xD081,                  // 1004  add.l  d1,d0
    0x51C9, 0xFFFC,          // 1006  dbra   d1,$1004
    0x4A40,                  // 100A  tst.w  d0
    0x6706,                  // 100C  beq.s  $1014
    0x4EB9, 0x0000, 0x1020,  // 100E  jsr    $1020
    0x3200,                  // 1014  move.w d0,d1
    0xE349,                  // 1016  lsl.w  #1,d1
    0x4E75,                  // 1018  rts
    0x4E71, 0x4E71, 0x4E71,  // 101A  nop (reached by nothing)
    0x5280,                  // 1020  addq.l #1,d0
    0x4E75,                  // 1022  rts
};
constexpr uint32_t kRun = kBase + 2 * 18;  // 0x1024, where the run begins

std::vector<uint16_t> words;
uint32_t padding_begin, padding_end;  // the zero words

uint16_t read_image(uint32_t address) {
    const uint32_t i = (address - kBase) / 2;
    return address >= kBase && i < words.size() ? words[i] : 0x4E75;
}

// The program, the pattern repeated over count words, then zero_words
// zeros.
void make_image(const std::vector<uint16_t>& pattern, uint32_t count, uint32_t zero_words) {
    words = kProgram;
    for (uint32_t i = 0; i < count; i++) words.push_back(pattern[i % pattern.size()]);
    padding_begin = kBase + 2 * (uint32_t)words.size();
    words.resize(words.size() + zero_words, 0);
    padding_end = kBase + 2 * (uint32_t)words.size();
}

std::vector<RoutinePlan> plan(const std::vector<uint32_t>& roots, const std::vector<uint32_t>& listed) {
    CoverageInput input;
    input.read_word = read_image;
    input.roots = roots;
    input.listed = listed;
    input.max_instructions = kBudget;
    return plan_coverage(input);
}

struct Output {
    size_t translated = 0;
    std::set<uint32_t> distinct, entries;
};

Output measure(const std::vector<RoutinePlan>& plans) {
    Output o;
    for (const RoutinePlan& p : plans) {
        o.translated += p.body.size();
        for (const auto& [pc, b] : p.body) o.distinct.insert(pc);
        o.entries.insert(p.entries.begin(), p.entries.end());
    }
    return o;
}

bool in_padding(uint32_t address) { return address >= padding_begin && address < padding_end; }

// Every constant exit lands on an entry point, or in the padding without
// one: the interpreter runs it.
void expect_exits_land(const std::vector<RoutinePlan>& plans, const Output& o) {
    for (const RoutinePlan& p : plans)
        for (const auto& [pc, b] : p.body) {
            std::vector<uint32_t> targets;
            if (b.exit_after) targets.push_back(b.in.next());
            if (may_follow_target(b.in) && !b.follows_target) targets.push_back(b.in.target);
            for (uint32_t t : targets) {
                if (in_padding(t)) {
                    EXPECT_FALSE(o.entries.count(t)) << std::hex << pc << " -> " << t;
                } else {
                    EXPECT_TRUE(o.entries.count(t)) << std::hex << pc << " -> " << t;
                }
            }
        }
}

// Ten roots in the padding, as the vectors or a miss list give them: a
// routine of one instruction each, leaving the rest to the interpreter;
// the program's own walk stops where the padding begins.
TEST(OutputBound, RootsInPaddingTranslateOneInstructionEach) {
    make_image({}, 0, kRunWords);
    std::vector<uint32_t> padding;
    for (uint32_t i = 0; i < 10; i++) padding.push_back(kRun + 0x40 + i * 0xC00);
    struct Case {
        const char* name;
        bool listed;
    } cases[] = {{"vectors", false}, {"miss list", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> roots = {kBase};
        if (!c.listed) roots.insert(roots.end(), padding.begin(), padding.end());
        const std::vector<RoutinePlan> plans = plan(roots, c.listed ? padding : std::vector<uint32_t>{});
        const Output o = measure(plans);
        EXPECT_EQ(plans.size(), 2u + padding.size());  // the program, the called routine, the ten
        for (const RoutinePlan& p : plans) {
            if (!in_padding(p.root)) continue;
            EXPECT_EQ(p.body.size(), 1u) << std::hex << p.root;
            EXPECT_EQ(p.entries, std::vector<uint32_t>{p.root});
            EXPECT_TRUE(p.body.at(p.root).exit_after);
        }
        for (uint32_t a : o.distinct) EXPECT_TRUE(!in_padding(a) || std::count(padding.begin(), padding.end(), a)) << a;
        expect_exits_land(plans, o);
    }
}

// Every even address of the code listed, misaligned ones included, where
// the code is the program and a straight run of 4 KB that falls into the
// padding: each becomes an entry point (a case of a routine that translates
// it already, or a root), each instruction is translated about once, and
// no more instructions than the code has addresses.
TEST(OutputBound, EveryAddressOfTheCodeListedIsTranslatedAboutOnce) {
    // addi.w #1,d0; add.l d1,d0; move.w d0,d1; lsr.w #2,d1
    make_image({0x0640, 0x0001, 0xD081, 0x3200, 0xE449}, 0x800, kRunWords);
    std::vector<uint32_t> listed;
    for (uint32_t a = kBase; a < padding_begin; a += 2) listed.push_back(a);
    const std::vector<RoutinePlan> plans = plan({kBase}, listed);
    const Output o = measure(plans);
    EXPECT_LE(o.translated, 4 * o.distinct.size());
    EXPECT_LE(o.distinct.size(), listed.size());
    for (uint32_t a : listed) EXPECT_TRUE(o.entries.count(a)) << std::hex << a;
    // Listed addresses that the program's routine translates are its cases.
    const RoutinePlan& program = plans.front();
    ASSERT_EQ(program.root, kBase);
    for (uint32_t a : {0x1004u, 0x100Eu, 0x1014u, 0x1018u})
        EXPECT_NE(std::find(program.entries.begin(), program.entries.end(), a), program.entries.end()) << a;
    for (uint32_t a : o.distinct) EXPECT_FALSE(in_padding(a)) << std::hex << a;
    expect_exits_land(plans, o);
}

// Runs as long as the padding that are not filler are walked to their end
// (through routines of the budget's size): identical instructions that do
// something, an OR of a value other than 0, and NOPs in runs too short to
// be filler.
TEST(OutputBound, RealCodeAsLongAsThePaddingIsTranslatedWhole) {
    struct Case {
        const char* name;
        std::vector<uint16_t> pattern;
        uint32_t instruction_bytes;
    } cases[] = {
        {"add.l d0,d0", {0xD080}, 2},
        {"ori.b #1,d0", {0x0000, 0x0001}, 4},
        {"seven nops and a moveq", {0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x7001}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make_image(c.pattern, kRunWords, 0);
        words.push_back(0x4E75);  // rts after the run
        const std::vector<RoutinePlan> plans = plan({kRun}, {});
        const Output o = measure(plans);
        const size_t instructions = 2 * kRunWords / c.instruction_bytes + 1;
        EXPECT_EQ(o.distinct.size(), instructions);
        EXPECT_EQ(o.translated, instructions);
        EXPECT_LE(plans.size(), instructions / kBudget + 1);
        expect_exits_land(plans, o);
    }
}

}  // namespace
