// The code map on small word images: every address decoded once however
// many roots reach it, edges inside a region only, and the predecessor
// edges that lead back from a table jump to the compare and branch that
// bound its index; and the routines planned over it at the edges of the
// regions: an instruction whose words run past its region's end, and a
// branch down into the vector page.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "code_map.h"
#include "coverage.h"

namespace {

// A word image at 0x001000; RTS past its end, and the number of reads of
// each address.
constexpr uint32_t kBase = 0x001000;
std::vector<uint16_t> words;
std::map<uint32_t, int> reads;

uint16_t read_counted(uint32_t address) {
    reads[address]++;
    uint32_t i = (address - kBase) / 2;
    return address >= kBase && i < words.size() ? words[i] : 0x4E75;
}

CodeMap map_of(const std::vector<uint16_t>& code, const std::vector<uint32_t>& roots) {
    words = code;
    reads.clear();
    CodeMap map;
    map.read_word = read_counted;
    map_code(&map, roots);
    return map;
}

// Two roots branch into one tail; a third root lies inside it, as a miss
// list puts them.
const std::vector<uint16_t> kSharedTail = {
    0x600E,          // 1000  bra.s  $1010
    0x4E71,          // 1002  nop
    0x600A,          // 1004  bra.s  $1010
    0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71,  // 1006-100E  nop
    0x7001,          // 1010  moveq  #1,d0
    0x7202,          // 1012  moveq  #2,d1
    0x4E75,          // 1014  rts
};

TEST(CodeMap, AnAddressReachedFromSeveralRootsIsDecodedOnce) {
    CodeMap map = map_of(kSharedTail, {0x1000, 0x1004, 0x1012});
    EXPECT_EQ(reads[0x1010], 1);
    EXPECT_EQ(reads[0x1012], 1);
    EXPECT_EQ(map.decoded, map.nodes.size());
    ASSERT_NE(map.find(0x1010), nullptr);
    EXPECT_EQ(map.find(0x1010)->preds, (std::vector<uint32_t>{0x1000, 0x1004}));
    EXPECT_EQ(map.find(0x1012)->preds, (std::vector<uint32_t>{0x1010}));
    EXPECT_EQ(map.find(0x1002), nullptr) << "the nop after a bra is reached by nothing";
}

TEST(CodeMap, PlanningReadsTheMapAndNeverDecodesAgain) {
    words = kSharedTail;
    reads.clear();
    CoverageInput input;
    input.read_word = read_counted;
    input.roots = {0x1000, 0x1004, 0x1012};
    input.max_instructions = 64;
    std::vector<RoutinePlan> plans = plan_coverage(input);
    ASSERT_EQ(plans.size(), 3u);
    // Three routines translate the moveq at 1012; its word was read once.
    for (const RoutinePlan& p : plans) EXPECT_TRUE(p.body.count(0x1012)) << std::hex << p.root;
    EXPECT_EQ(reads[0x1010], 1);
    EXPECT_EQ(reads[0x1012], 1);
}

// cmp.w #3,d0; bhi default; add.w d0,d0; move.w (table,pc,d0.w),d0;
// jmp (table,pc,d0.w), then the table of four word offsets and the cases.
const std::vector<uint16_t> kWordTable = {
    0x0C40, 0x0003,  // 1000  cmp.w  #3,d0
    0x621A,          // 1004  bhi.s  $1020
    0xD040,          // 1006  add.w  d0,d0
    0x303B, 0x0006,  // 1008  move.w (table,pc,d0.w),d0
    0x4EFB, 0x0002,  // 100C  jmp    (table,pc,d0.w)
    0x0008, 0x000A, 0x000C, 0x000E,  // 1010  table
    0x4E75, 0x4E75, 0x4E75, 0x4E75,  // 1018  the four cases
    0x4E75,          // 1020  default
};

TEST(CodeMap, PredecessorEdgesLeadFromATableJumpToItsBoundCheck) {
    CodeMap map = map_of(kWordTable, {0x1000});
    // Back from the jump: the load, the doubling, the bhi's fall-through,
    // and the compare before it.
    const uint32_t chain[] = {0x100C, 0x1008, 0x1006, 0x1004, 0x1000};
    for (size_t i = 0; i + 1 < sizeof chain / sizeof chain[0]; i++) {
        const MapNode* node = map.find(chain[i]);
        ASSERT_NE(node, nullptr) << std::hex << chain[i];
        EXPECT_EQ(node->preds, std::vector<uint32_t>{chain[i + 1]}) << std::hex << chain[i];
    }
    const MapNode* bhi = map.find(0x1004);
    EXPECT_EQ(bhi->in.kind, kBcc);
    EXPECT_TRUE(bhi->to_next);
    EXPECT_TRUE(bhi->to_target);
    EXPECT_EQ(map.find(0x1000)->in.kind, kCmp);
    EXPECT_EQ(map.find(0x1020)->preds, std::vector<uint32_t>{0x1004});
    EXPECT_FALSE(map.find(0x100C)->to_next) << "a jump has no fall-through edge";
}

// An edge stays in its region: a branch out of the program ROM roots the
// target in the other region without an edge, and an odd target is
// neither mapped nor an edge.
TEST(CodeMap, EdgesStayInsideARegionAndOddTargetsAreNotMapped) {
    CodeMap map = map_of({0x4EF9, 0x0010, 0x0001,   // 1000  jmp $100001.l (work RAM, odd)
                          },
                         {0x1000});
    EXPECT_EQ(map.nodes.size(), 1u);
    EXPECT_FALSE(translatable_address(0x100000));
    EXPECT_FALSE(translatable_address(0x001001));
    EXPECT_TRUE(translatable_address(0xC00400));
}

// Words at scattered addresses; RTS everywhere else (work RAM included).
std::map<uint32_t, uint16_t> scattered;
uint16_t read_scattered(uint32_t address) {
    auto it = scattered.find(address);
    return it == scattered.end() ? 0x4E75 : it->second;
}

std::map<uint32_t, RoutinePlan> plans_of(const std::map<uint32_t, uint16_t>& image, const std::vector<uint32_t>& roots) {
    scattered = image;
    CoverageInput input;
    input.read_word = read_scattered;
    input.roots = roots;
    input.max_instructions = 64;
    input.discover = false;
    std::map<uint32_t, RoutinePlan> plans;
    for (RoutinePlan& p : plan_coverage(input)) plans.emplace(p.root, std::move(p));
    return plans;
}

// At the last words of each region: a moveq, then move.w #imm,d0 whose
// immediate lies past the region. The routine of the moveq ends before it
// with an exit to its address, and the instruction roots no routine.
struct RegionEnd {
    const char* region;
    uint32_t end;
};
const RegionEnd kRegionEnds[] = {
    {"program ROM", 0x100000},
    {"banked window", 0x300000},
    {"system ROM", 0xC20000},
};

TEST(RegionEdges, AnInstructionRunningPastItsRegionIsLeftToTheInterpreter) {
    for (const RegionEnd& r : kRegionEnds) {
        SCOPED_TRACE(r.region);
        const uint32_t moveq = r.end - 4, past = r.end - 2;
        std::map<uint32_t, RoutinePlan> plans = plans_of({{moveq, 0x7209}, {past, 0x303C}}, {moveq, past});
        ASSERT_EQ(plans.size(), 1u);
        const RoutinePlan& p = plans.begin()->second;
        EXPECT_EQ(p.root, moveq);
        ASSERT_TRUE(p.body.count(past));
        EXPECT_EQ(p.body.at(past).in.kind, kPastRegion);
        EXPECT_TRUE(is_stub(p.body.at(past).in.kind));
        EXPECT_TRUE(p.body.at(moveq).falls_through);
        // The same instruction two bytes earlier ends at the region's end
        // and is translated.
        plans = plans_of({{moveq - 2, 0x303C}, {moveq, 0x1234}}, {moveq - 2});
        ASSERT_EQ(plans.size(), 1u);
        EXPECT_EQ(plans.begin()->second.body.at(moveq - 2).in.kind, kMove);
    }
}

// bra.w from 0x100 down to 0x40, where the vector page's code loops back
// to itself: the routine rooted above the page exits at the branch, and
// the page's own routine keeps its loop.
TEST(RegionEdges, ABranchIntoTheVectorPageFromAboveIsAnExitToItsTarget) {
    std::map<uint32_t, RoutinePlan> plans = plans_of({{0x40, 0x7C01},    // 0040  moveq  #1,d6
                                                      {0x42, 0x60FC},    // 0042  bra.s  $40
                                                      {0x100, 0x6000},   // 0100  bra.w  $40
                                                      {0x102, 0xFF3E}},
                                                     {0x100});
    ASSERT_EQ(plans.count(0x100), 1u);
    const RoutinePlan& above = plans.at(0x100);
    EXPECT_EQ(above.body.size(), 1u);
    EXPECT_FALSE(above.body.at(0x100).follows_target);
    EXPECT_TRUE(above.body.at(0x100).exits);
    ASSERT_EQ(plans.count(0x40), 1u) << "the exit's target is an entry point";
    const RoutinePlan& page = plans.at(0x40);
    ASSERT_TRUE(page.body.count(0x42));
    EXPECT_TRUE(page.body.at(0x42).follows_target);
    EXPECT_TRUE(page.body.at(0x42).slice_check);
}

}  // namespace
