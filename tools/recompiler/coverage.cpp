// Routine discovery. A root's routine translates from the root along every
// fall-through and every even branch target of its own region, until its
// instruction budget is spent; calls, jumps and returns end it, and the code
// after a call, an SR write or a trap is translated too, as the place the
// dispatcher comes back to. Every constant exit target and every resume
// point that no routine translates becomes a root of its own, so that every
// exit lands on an entry point (work RAM and odd targets excepted: the
// dispatcher interprets those).
#include "coverage.h"

#include <deque>
#include <iterator>
#include <set>

#include "core/dispatcher.h"
#include "core/memory_map.h"

namespace {

// The regions routines cover, as the dispatcher runs them (the system
// ROM's first copy only); 0 elsewhere.
int region_of(uint32_t address) {
    if (address < kProgramRomEnd) return 1;
    if (address >= kBankedStart && address < kBankedEnd) return 2;
    if (address >= kSystemRomStart && address < kSystemRomStart + kSystemRomSize) return 3;
    return 0;
}

// The code after the instruction is a place the dispatcher returns to.
bool makes_resume_point(Kind k) {
    switch (k) {
    case kJsr: case kBsr: case kTrap: case kTrapv: case kChk: case kDivu: case kDivs:
    case kMoveToSr: case kLogicSr:
        return true;
    default: return false;
    }
}

bool is_branch(Kind k) { return k == kBcc || k == kBra || k == kDbcc; }

// A branch whose target the routine may follow: every branch but BRA to
// itself, which is an exit.
bool may_follow_target(const Insn& in) { return is_branch(in.kind) && !(in.kind == kBra && in.target == in.pc); }

// A constant exit target of the instruction other than its branch target:
// JSR and JMP to an absolute or PC-relative address, BSR.
bool constant_call_target(const Insn& in, uint32_t* target) {
    if (in.kind == kBsr) {
        *target = in.target;
        return true;
    }
    if (in.kind != kJsr && in.kind != kJmp) return false;
    switch (in.src.mode) {
    case kEaAbsW: case kEaAbsL: case kEaPc16: *target = in.src.value; return true;
    default: return false;
    }
}

struct Walk {
    const CoverageInput& input;
    std::set<uint32_t> roots;
    std::deque<uint32_t> pending;

    void add_root(uint32_t address) {
        if (!translatable_address(address)) return;
        if (roots.insert(address).second) pending.push_back(address);
    }

    RoutinePlan translate(uint32_t root) {
        RoutinePlan plan;
        plan.root = root;
        const int region = region_of(root);
        std::deque<uint32_t> todo = {root};
        int count = 0;
        while (!todo.empty() && count < input.max_instructions) {
            uint32_t at = todo.front();
            todo.pop_front();
            if (plan.body.count(at)) continue;
            BodyInsn& b = plan.body[at];
            b.in = decode_instruction(at, input.read_word);
            count++;
            const Insn& in = b.in;
            if (is_stub(in.kind)) continue;
            auto visit = [&](uint32_t a) {
                if ((a & 1) == 0 && region_of(a) == region) todo.push_back(a);
            };
            if (!ends_flow(in.kind) || makes_resume_point(in.kind)) visit(in.next());
            if (may_follow_target(in)) visit(in.target);
        }
        // Edges into code left untranslated become exits to roots.
        for (auto& [at, b] : plan.body) {
            const Insn& in = b.in;
            if (is_stub(in.kind)) continue;
            uint32_t next = in.next();
            if (!ends_flow(in.kind)) {
                b.falls_through = plan.body.count(next) != 0;
                if (!b.falls_through) add_root(next);
            }
            if (makes_resume_point(in.kind)) {
                auto it = plan.body.find(next);
                if (it != plan.body.end() && !is_stub(it->second.in.kind))
                    plan.resume_points.push_back(next);
                else
                    add_root(next);
            }
            if (may_follow_target(in)) {
                b.follows_target = plan.body.count(in.target) != 0;
                if (!b.follows_target) add_root(in.target);
                if (b.follows_target && in.target <= in.pc && !is_stub(plan.body[in.target].in.kind))
                    plan.resume_points.push_back(in.target);
            }
            uint32_t call;
            if (constant_call_target(in, &call)) add_root(call);
        }
        return plan;
    }
};

// Backward liveness of the condition codes over the routine's own flow; an
// exit, a slice check and any call that composes SR read them all.
void compute_liveness(RoutinePlan& plan) {
    std::map<uint32_t, unsigned> live_in;
    for (auto& [at, b] : plan.body) live_in[at] = kFlagsAll;
    bool changed = true;
    while (changed) {
        changed = false;
        for (auto it = plan.body.rbegin(); it != plan.body.rend(); ++it) {
            BodyInsn& b = it->second;
            const Insn& in = b.in;
            unsigned out = 0;
            bool exits = (ends_flow(in.kind) && in.kind != kBra) || (!ends_flow(in.kind) && !b.falls_through) ||
                         (is_branch(in.kind) && (!b.follows_target || in.target <= in.pc));
            if (exits) out = kFlagsAll;
            if (b.falls_through) out |= live_in[in.next()];
            if (b.follows_target) out |= live_in[in.target];
            unsigned reads, kills;
            flag_effect(in, &reads, &kills);
            unsigned in_live = reads | (out & ~kills);
            if (out != b.live_after || in_live != live_in[it->first]) {
                b.live_after = out;
                live_in[it->first] = in_live;
                changed = true;
            }
        }
    }
}

// Code translated after a call for a resume point that another routine
// took is reached from no entry of this one: it goes.
void prune_unreached(RoutinePlan& plan) {
    std::set<uint32_t> reached;
    std::deque<uint32_t> todo(plan.entries.begin(), plan.entries.end());
    while (!todo.empty()) {
        uint32_t at = todo.front();
        todo.pop_front();
        if (!reached.insert(at).second) continue;
        const BodyInsn& b = plan.body[at];
        if (b.falls_through) todo.push_back(b.in.next());
        if (b.follows_target) todo.push_back(b.in.target);
    }
    for (auto it = plan.body.begin(); it != plan.body.end();)
        it = reached.count(it->first) ? std::next(it) : plan.body.erase(it);
}

}  // namespace

bool translatable_address(uint32_t address) { return (address & 1) == 0 && region_of(address) != 0; }

void flag_effect(const Insn& in, unsigned* reads, unsigned* kills) {
    const unsigned nzvc = kFlagN | kFlagZ | kFlagV | kFlagC;
    *reads = 0;
    *kills = 0;
    switch (in.kind) {
    case kMove: case kMoveq: case kClr: case kTst: case kAnd: case kOr: case kEor: case kNot:
    case kSwap: case kExt: case kTas: case kCmp: case kCmpa: case kCmpm: case kMulu: case kMuls:
        *kills = nzvc;
        break;
    case kAdd: case kSub: case kNeg: *kills = kFlagsAll; break;
    case kAddx: case kSubx: case kNegx: case kAbcd: case kSbcd: case kNbcd:
        *reads = kFlagX | kFlagZ;
        *kills = kFlagX | kFlagN | kFlagV | kFlagC;
        break;
    case kShift:
        if (in.sub == kRoxShift) *reads = kFlagX;
        *kills = nzvc;
        if (in.src.mode == kEaImm && in.sub != kRoShift) *kills |= kFlagX;  // count 1-8: X always set
        break;
    case kBitOp: *kills = kFlagZ; break;
    case kMoveToCcr: *kills = kFlagsAll; break;
    case kLogicCcr: *reads = kFlagsAll; *kills = kFlagsAll; break;
    case kMovea: case kMovem: case kMovep: case kLea: case kPea: case kExg: case kLink: case kUnlk:
    case kAdda: case kSuba: case kNop: case kMoveUsp:
        break;
    case kBcc: case kDbcc: case kScc: *reads = in.cond >= 2 ? nzvc : 0; break;
    default: *reads = kFlagsAll; break;  // exits, SR reads, instructions that may raise an exception
    }
}

RoutinePlan plan_single_instruction(uint32_t pc, WordReader read_word) {
    RoutinePlan plan;
    plan.root = pc;
    plan.entries.push_back(pc);
    BodyInsn& b = plan.body[pc];
    b.in = decode_instruction(pc, read_word);
    return plan;
}

std::vector<RoutinePlan> plan_coverage(const CoverageInput& input) {
    Walk walk{input, {}, {}};
    for (uint32_t r : input.roots) walk.add_root(r);
    std::map<uint32_t, RoutinePlan> plans;
    while (!walk.pending.empty()) {
        uint32_t root = walk.pending.front();
        walk.pending.pop_front();
        RoutinePlan plan = walk.translate(root);
        if (is_stub(plan.body[root].in.kind)) continue;  // STOP, RESET or a word left to the interpreter
        plans.emplace(root, std::move(plan));
    }
    // Entry points: every root belongs to its own routine; every other resume
    // point to the first routine (by root) that translates it.
    std::set<uint32_t> owned;
    for (auto& [root, plan] : plans) owned.insert(root);
    std::vector<RoutinePlan> out;
    for (auto& [root, plan] : plans) {
        plan.entries.push_back(root);
        std::set<uint32_t> cases;
        for (uint32_t r : plan.resume_points)
            if (!owned.count(r)) cases.insert(r);
        for (uint32_t r : cases) {
            owned.insert(r);
            plan.entries.push_back(r);
        }
        prune_unreached(plan);
        // The entry check jumps to every entry, unless the only one is where
        // the body begins.
        const uint32_t first = plan.body.begin()->first;
        for (uint32_t e : plan.entries)
            if (plan.entries.size() > 1 || e != first) plan.body[e].label = true;
        // Jumps land on labels: followed branch targets, and fall-throughs
        // whose next instruction is not the next one in address order.
        for (auto it = plan.body.begin(); it != plan.body.end(); ++it) {
            BodyInsn& b = it->second;
            if (b.follows_target) plan.body[b.in.target].label = true;
            auto after = std::next(it);
            if (b.falls_through && (after == plan.body.end() || after->first != b.in.next()))
                plan.body[b.in.next()].label = true;
        }
        compute_liveness(plan);
        out.push_back(std::move(plan));
    }
    return out;
}
