// Routine planning over the code map. A root's routine takes from the map,
// from the root along every edge, until its instruction budget is spent;
// calls, jumps and returns end it, and the code after a call, an SR write
// or a trap is taken too, as the place the dispatcher comes back to. Every
// constant exit target and every resume point that no routine translates
// becomes a root of its own, so that every exit lands on an entry point
// (work RAM and odd targets excepted: the dispatcher interprets those); so
// does a BRA to itself, wherever it is reached.
//
// Where the budget runs out, the code left over is rooted once: a routine
// from such a cut follows no edge back below its own root, and a branch
// back there (the loop that the first routine of the chain began) is a
// case of that first routine when it translates the target. A loop longer
// than the budget thus gives one routine per budget's worth of it, never a
// new routine per turn of the cut.
//
// The addresses of the miss list come after the routines of every other
// root, in ascending order. One that a routine translates already becomes a
// case of it; the others are roots, and from the first of them on every
// routine shares the code translated before it: its walk ends at an address
// that another routine translates or that is a root, with an exit there,
// and such an address becomes a case of the routine that translates it.
// Code reached from many listed addresses (a miss list naming every address
// of a stretch) is thus translated about once, however many there are, and
// a routine of the first of them runs on through the others.
// A walk also ends before filler, as the code map's does (code_map.h), with
// an exit to an address nothing roots.
#include "coverage.h"

#include <deque>
#include <iterator>
#include <set>

#include "core/memory_map.h"
#include "discovery.h"

namespace {

// The vector page shows the system ROM's vectors or the game's bytes, as
// the dispatcher finds them mapped: a routine rooted above it never walks
// into it, and its flow ends there with an exit to that PC.
bool enters_vector_page(uint32_t root, uint32_t to) { return root >= kSystemVectorsEnd && to < kSystemVectorsEnd; }

struct Walk {
    const CodeMap& map;
    const CoverageInput& input;
    std::map<uint32_t, RoutinePlan>& plans;   // the routines planned so far
    std::set<uint32_t> roots;
    std::deque<uint32_t> pending;
    std::map<uint32_t, uint32_t> cut_origin;  // a root made by a cut: the first routine of its chain
    // Once listed addresses are planned: walks end where they join code
    // that translated_by holds (an address, the first routine translating it).
    bool sharing = false;
    std::map<uint32_t, uint32_t> translated_by;

    void add_root(uint32_t address) {
        if (!translatable_address(address)) return;
        if (roots.insert(address).second) pending.push_back(address);
    }

    // Plans the pending roots and those their exits make.
    void plan_pending() {
        while (!pending.empty()) {
            uint32_t root = pending.front();
            pending.pop_front();
            RoutinePlan plan = translate(root);
            if (is_stub(plan.body[root].in.kind)) continue;  // STOP, RESET or a word left to the interpreter
            if (sharing) note_translated(plan);
            plans.emplace(root, std::move(plan));
        }
    }

    void note_translated(const RoutinePlan& plan) {
        for (const auto& [at, b] : plan.body)
            if (!is_stub(b.in.kind)) translated_by.emplace(at, plan.root);
    }

    // An address a routine translates already becomes an entry point of the
    // first one that does (a resume point of it): true when there is one.
    bool claim(uint32_t address) {
        auto it = translated_by.find(address);
        if (it == translated_by.end()) return false;
        plans.at(it->second).resume_points.push_back(address);
        return true;
    }

    // A place the routine leaves for: while sharing, an entry point of a
    // routine that translates it already; else a root.
    void enter(uint32_t to) {
        if (sharing && !roots.count(to) && claim(to)) return;
        add_root(to);
    }

    // The listed addresses, after every other root and in ascending order,
    // so that a walk runs on over the listed addresses after its own: a
    // case where a routine translates one, else a root, planned at once
    // with what it makes.
    void plan_listed(const std::vector<uint32_t>& addresses) {
        std::set<uint32_t> listed;
        for (uint32_t a : addresses)
            if (translatable_address(a) && !roots.count(a)) listed.insert(a);
        if (listed.empty()) return;
        sharing = true;
        for (const auto& [root, plan] : plans) note_translated(plan);
        for (uint32_t a : listed) {
            if (roots.count(a)) continue;
            enter(a);
            plan_pending();
        }
    }

    // The walk of a routine planned while sharing ends at this address.
    bool joins(uint32_t root, uint32_t to) const {
        return sharing && to != root && (roots.count(to) || translated_by.count(to));
    }

    RoutinePlan translate(uint32_t root) {
        RoutinePlan plan;
        plan.root = root;
        plan.read_word = map.read_word;
        auto cut = cut_origin.find(root);
        const bool from_cut = cut != cut_origin.end();
        const uint32_t origin = from_cut ? cut->second : root;
        std::deque<uint32_t> todo = {root};
        int count = 0;
        auto take = [&](uint32_t to) {
            if ((!from_cut || to >= root) && !enters_vector_page(root, to) && !joins(root, to)) todo.push_back(to);
        };
        while (!todo.empty() && count < input.max_instructions) {
            uint32_t at = todo.front();
            todo.pop_front();
            if (plan.body.count(at)) continue;
            const MapNode& node = map.nodes.at(at);
            plan.body[at].in = node.in;
            count++;
            if (node.to_next) take(node.in.next());
            if (node.to_target) take(node.in.target);
        }
        const bool exhausted = count >= input.max_instructions;
        const int region = code_region(root);
        // An edge to code this routine does not translate.
        auto leave = [&](uint32_t to) {
            if (map.filler.count(to)) return;  // no entry point: the interpreter runs filler
            const bool inside =
                translatable_address(to) && code_region(to) == region && !enters_vector_page(root, to);
            if (inside && from_cut && to < root) {
                auto first = plans.find(origin);
                if (first != plans.end()) {
                    auto it = first->second.body.find(to);
                    if (it != first->second.body.end() && !is_stub(it->second.in.kind)) {
                        first->second.resume_points.push_back(to);
                        return;
                    }
                }
                add_root(to);
            } else if (joins(root, to)) {
                enter(to);
            } else if (inside && exhausted && !roots.count(to)) {
                cut_origin[to] = origin;
                add_root(to);
            } else {
                add_root(to);
            }
        };
        // Edges into code left untranslated become exits to roots.
        for (auto& [at, b] : plan.body) {
            const Insn& in = b.in;
            if (is_stub(in.kind)) continue;
            const KindInfo& kind = kind_info(in.kind);
            uint32_t next = in.next();
            if (!kind.ends_flow) {
                b.falls_through = plan.body.count(next) != 0;
                if (!b.falls_through) leave(next);
            }
            if (kind.resume_after) {
                auto it = plan.body.find(next);
                if (it == plan.body.end())
                    leave(next);
                else if (!is_stub(it->second.in.kind))
                    plan.resume_points.push_back(next);
                else
                    add_root(next);
            }
            if (in.kind == kBra && in.target == in.pc) add_root(in.pc);  // an idle loop: an entry point
            if (may_follow_target(in)) {
                b.follows_target = plan.body.count(in.target) != 0;
                if (!b.follows_target) leave(in.target);
                if (b.follows_target && in.target <= in.pc && !is_stub(plan.body[in.target].in.kind))
                    plan.resume_points.push_back(in.target);
            }
            uint32_t call;
            if (constant_call_target(in, &call) && !map.filler.count(call)) enter(call);
        }
        return plan;
    }
};

// Where each instruction leaves the routine: its fall-through when the next
// address is not translated here, its taken branch when the target is not
// followed or is a loop head (the slice check), and every exit of its kind.
// A routine of the banked window runs only while the first bank is
// selected, and a write can switch the bank (through the bus, to the bank
// register): after an instruction that wrote memory it ends when the bank
// changed, so the next instruction comes from the new bank, as on the
// machine; liveness then sees every flag read there.
void decide_exits(RoutinePlan& plan) {
    const bool banked = code_region(plan.root) == 2;
    for (auto& [at, b] : plan.body) {
        const Insn& in = b.in;
        const KindInfo& kind = kind_info(in.kind);
        b.exit_after = !kind.ends_flow && !b.falls_through;
        b.slice_check = b.follows_target && in.target <= in.pc;
        b.bank_check = banked && b.falls_through && writes_memory(in);
        // The instruction's own exit, by its kind. TRAPV, CHK and the
        // divides leave only by an exception: their rows read every flag,
        // which keeps the flags before them stored for it (and what CHK
        // sets on that path it always stores), while their results are
        // stored only as far as later readers see them.
        bool own_exit = true;
        switch (kind.exit) {
        case kExitNone:
        case kExitMayRaise: own_exit = false; break;
        case kExitBranch: own_exit = may_follow_target(in) && (!b.follows_target || b.slice_check); break;
        case kExitJump: own_exit = !b.follows_target || b.slice_check; break;
        default: break;
        }
        b.exits = b.exit_after || b.bank_check || own_exit;
    }
}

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
            unsigned out = b.exits ? kFlagsAll : 0;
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

RoutinePlan plan_single_instruction(uint32_t pc, WordReader read_word) {
    RoutinePlan plan;
    plan.root = pc;
    plan.read_word = read_word;
    plan.entries.push_back(pc);
    BodyInsn& b = plan.body[pc];
    b.in = decode_instruction(pc, read_word);
    decide_exits(plan);
    return plan;
}

std::vector<RoutinePlan> plan_coverage(const CoverageInput& input) {
    CodeMap map;
    map.read_word = input.read_word;
    map_code(&map, input.roots);
    map_code(&map, input.listed);
    if (!input.discover) return plan_from_map(map, input);
    // Discovery runs again over what its roots mapped, until it finds
    // nothing new.
    CoverageInput grown = input;
    std::set<uint32_t> known(input.roots.begin(), input.roots.end());
    known.insert(input.listed.begin(), input.listed.end());
    for (;;) {
        std::vector<uint32_t> fresh;
        for (uint32_t r : discover_roots(&map))
            if (known.insert(r).second) fresh.push_back(r);
        if (fresh.empty()) break;
        map_code(&map, fresh);
        grown.roots.insert(grown.roots.end(), fresh.begin(), fresh.end());
    }
    return plan_from_map(map, grown);
}

std::vector<RoutinePlan> plan_from_map(const CodeMap& map, const CoverageInput& input) {
    std::map<uint32_t, RoutinePlan> plans;
    Walk walk{map, input, plans, {}, {}, {}, false, {}};
    for (uint32_t r : input.roots) walk.add_root(r);
    walk.plan_pending();
    walk.plan_listed(input.listed);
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
        decide_exits(plan);
        compute_liveness(plan);
        out.push_back(std::move(plan));
    }
    return out;
}
