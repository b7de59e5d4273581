// The code map: a worklist over addresses, each decoded once. The edges are
// the ones a routine may follow (so a routine's body is a walk over them);
// everything else an instruction names as code (a constant call or jump
// target, an edge into another region) is mapped as a root.
#include "code_map.h"

#include <algorithm>
#include <deque>

#include "core/dispatcher.h"
#include "core/memory_map.h"

int code_region(uint32_t address) {
    if (address < kProgramRomEnd) return 1;
    if (address >= kBankedStart && address < kBankedEnd) return 2;
    if (address >= kSystemRomStart && address < kSystemRomStart + kSystemRomSize) return 3;
    return 0;
}

bool translatable_address(uint32_t address) { return (address & 1) == 0 && code_region(address) != 0; }

const Insn& insn_at(CodeMap* map, uint32_t address) {
    auto node = map->nodes.find(address);
    if (node != map->nodes.end()) return node->second.in;
    auto it = map->probed.find(address);
    if (it == map->probed.end()) {
        it = map->probed.emplace(address, decode_instruction(address, map->read_word)).first;
        map->decoded++;
    }
    return it->second;
}

// The instruction at address for a new node: the one a probe decoded
// already (taken out of the probes), or decoded now.
static Insn take_decoded(CodeMap* map, uint32_t address) {
    auto probe = map->probed.find(address);
    if (probe == map->probed.end()) {
        map->decoded++;
        return decode_instruction(address, map->read_word);
    }
    Insn in = probe->second;
    map->probed.erase(probe);
    return in;
}

namespace {

// Identical instructions in a row that make a run of filler.
constexpr int kFillerRun = 8;

// The instruction changes nothing when it runs again straight after
// itself: NOP, and OR or EOR of 0 and AND of all ones into a data register
// (the flags it sets stay the same).
bool repeats_idly(const Insn& in) {
    if (in.kind == kNop) return true;
    if ((in.kind != kOr && in.kind != kEor && in.kind != kAnd) || in.src.mode != kEaImm || in.dst.mode != kEaDn)
        return false;
    const uint32_t all_ones = in.size == 4 ? 0xFFFFFFFFu : (1u << (8 * in.size)) - 1;
    return in.src.value == (in.kind == kAnd ? all_ones : 0);
}

// Filler begins at the address: kFillerRun identical instructions, each
// of which changes nothing when repeated. They are decoded as probes, so
// mapping them later decodes nothing again.
bool starts_filler(CodeMap* map, uint32_t address) {
    const Insn first = insn_at(map, address);
    if (!repeats_idly(first)) return false;
    uint32_t at = address;
    for (int i = 1; i < kFillerRun; i++) {
        at += first.length;
        if (code_region(at) != code_region(address)) return false;
        const Insn& in = insn_at(map, at);
        if (in.op != first.op || in.length != first.length || in.src.value != first.src.value) return false;
    }
    return true;
}

}  // namespace

void map_code(CodeMap* map, const std::vector<uint32_t>& roots) {
    std::deque<uint32_t> todo;
    for (uint32_t r : roots)
        if (translatable_address(r)) todo.push_back(r);
    std::vector<std::pair<uint32_t, uint32_t>> edges;  // (from, to), joined once all are mapped
    while (!todo.empty()) {
        const uint32_t at = todo.front();
        todo.pop_front();
        if (map->nodes.count(at)) continue;
        MapNode& node = map->nodes[at];
        node.in = take_decoded(map, at);
        const Insn& in = node.in;
        if (is_stub(in.kind)) continue;
        const KindInfo& kind = kind_info(in.kind);
        const int region = code_region(at);
        // An address the instruction leads to: an edge inside the region, a
        // root otherwise.
        auto lead = [&](uint32_t to, bool* edge) {
            if (!translatable_address(to)) return;
            if (starts_filler(map, to)) {
                map->filler.insert(to);
                return;
            }
            if (edge && code_region(to) == region) {
                *edge = true;
                edges.push_back({at, to});
            }
            todo.push_back(to);
        };
        if (!kind.ends_flow || kind.resume_after) lead(in.next(), &node.to_next);
        if (may_follow_target(in)) lead(in.target, &node.to_target);
        uint32_t call;
        if (constant_call_target(in, &call)) lead(call, nullptr);
    }
    for (const auto& [from, to] : edges) {
        std::vector<uint32_t>& preds = map->nodes[to].preds;
        auto it = std::lower_bound(preds.begin(), preds.end(), from);
        if (it == preds.end() || *it != from) preds.insert(it, from);
    }
}
