// Static discovery over the code map. Values of registers are found by
// walking the predecessor edges back from the instruction that uses them
// to the one that defines them (a bounded search, every path taken, so a
// register set differently on two paths gives both values); a definition
// the analysis does not understand ends that path with no value.
//
// A jump table's entries are read from the guest image: as many as the
// compare and branch that guard its index allow, where the table load is
// reached only past one; otherwise while each entry is a code address, up
// to a cap. A code address is even, inside the jump's own region (any
// region for a long pointer or a constant), outside the exception vector
// tables, and its word is an instruction; a constant must also begin a run
// of instructions that ends its flow, or joins code the map holds, without
// a word the 68000 does not execute and without running into the middle
// of an instruction the map holds.
#include "discovery.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "core/dispatcher.h"

namespace {

constexpr int kSearchSteps = 64;       // instructions looked at, back from one use
constexpr int kMaxTableEntries = 256;  // entries of a table without a bound
constexpr int kMaxRomTableLongs = 64;  // long words read from a ROM table
constexpr int kCodeRun = 16;           // instructions a constant's run may take to end

uint32_t read_long(const CodeMap& map, uint32_t address) {
    return (uint32_t)map.read_word(address) << 16 | map.read_word(address + 2);
}

// Translated, and not an exception whenever it runs.
bool executes(Kind kind) { return kind_info(kind).exit != kExitInterpreter && kind_info(kind).exit != kExitRaise; }

struct Discovery {
    CodeMap* map;
    std::set<uint32_t> found;

    // ---- what is code

    // An even address of the region (or of any region when region is 0),
    // outside the exception vector tables (a null pointer is no code),
    // whose word is an instruction.
    bool code_address(uint32_t a, int region) {
        if (!translatable_address(a) || (region && code_region(a) != region)) return false;
        if ((a & 0xFFFFFF00u) == 0 || (a & 0xFFFFFF00u) == kSystemRomStart) return false;
        return executes(insn_at(map, a).kind);
    }

    // The address lies inside an instruction of the map, past its first
    // word's start.
    bool inside_mapped(uint32_t a) const {
        auto after = map->nodes.upper_bound(a);
        if (after == map->nodes.begin()) return false;
        auto before = std::prev(after);
        return before->first != a && before->first + before->second.in.length > a;
    }

    // A constant that names code: a code address from which straight code
    // ends its flow, or joins code already mapped, within a few
    // instructions, never running into the middle of a mapped instruction.
    bool code_constant(uint32_t a) {
        if (!code_address(a, 0)) return false;
        uint32_t at = a;
        for (int i = 0; i < kCodeRun; i++) {
            if (!translatable_address(at) || code_region(at) != code_region(a) || inside_mapped(at)) return false;
            if (i > 0 && map->find(at)) return true;
            const Insn& in = insn_at(map, at);
            if (!executes(in.kind)) return false;
            if (ends_flow(in.kind)) return true;
            at = in.next();
        }
        return false;
    }

    // ---- register values

    // Values that register reg (0-7 D, 8-15 A) may hold when the
    // instruction at `at` starts, from the definitions on the paths into it.
    void values_before(uint32_t at, int reg, std::vector<uint32_t>* values, int* steps) {
        const MapNode* node = map->find(at);
        if (!node) return;
        for (uint32_t p : node->preds) values_after(p, reg, values, steps);
    }

    // The same after the instruction at `at` has run.
    void values_after(uint32_t at, int reg, std::vector<uint32_t>* values, int* steps) {
        if (--*steps < 0) return;
        const MapNode* node = map->find(at);
        if (!node) return;
        const Insn& in = node->in;
        uint16_t used, defined;
        insn_registers(in, &used, &defined);
        if (!((defined >> reg) & 1)) {
            values_before(at, reg, values, steps);
            return;
        }
        const bool to_this_an = in.dst.mode == kEaAn && in.dst.reg + 8 == reg;
        if (in.kind == kLea && to_this_an) {
            switch (in.src.mode) {
            case kEaAbsW: case kEaAbsL: case kEaPc16: values->push_back(in.src.value); return;
            case kEaAd16: {
                std::vector<uint32_t> base;
                values_before(at, 8 + in.src.reg, &base, steps);
                for (uint32_t b : base) values->push_back(b + in.src.value);
                return;
            }
            default: return;
            }
        }
        if (in.kind == kMovea && to_this_an) {
            if (in.src.mode == kEaImm) {
                values->push_back(in.size == 2 ? sext16(in.src.value) : in.src.value);
            } else if (in.size == 4 && (in.src.mode == kEaAn || in.src.mode == kEaDn)) {
                values_before(at, (in.src.mode == kEaAn ? 8 : 0) + in.src.reg, values, steps);
            }
            return;
        }
        if (in.kind == kMoveq && in.dst.reg == reg) values->push_back(in.src.value);
    }

    std::vector<uint32_t> values(uint32_t at, int reg) {
        std::vector<uint32_t> v;
        int steps = kSearchSteps;
        values_before(at, reg, &v, &steps);
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
        return v;
    }

    // The instructions that define reg on the paths into `at`.
    void definitions(uint32_t at, int reg, std::vector<uint32_t>* defs, int* steps, std::set<uint32_t>* seen) {
        const MapNode* node = map->find(at);
        if (!node) return;
        for (uint32_t p : node->preds) {
            if (--*steps < 0 || !seen->insert(p).second) continue;
            const MapNode* pn = map->find(p);
            uint16_t used, defined;
            insn_registers(pn->in, &used, &defined);
            if ((defined >> reg) & 1)
                defs->push_back(p);
            else
                definitions(p, reg, defs, steps, seen);
        }
    }

    std::vector<uint32_t> definitions(uint32_t at, int reg) {
        std::vector<uint32_t> defs;
        std::set<uint32_t> seen;
        int steps = kSearchSteps;
        definitions(at, reg, &defs, &steps, &seen);
        return defs;
    }

    // ---- jump tables

    // Entries the index in Dn may select at `at`, when the only way there
    // is past an unsigned compare of Dn with a bound and the branch that
    // leaves for larger values; 0 when there is no such guard. The bound is
    // an immediate (cmp #n,Dn: Dn - n) or a register a MOVEQ set
    // (cmp Dn,Dm: Dm - Dn, as gcc writes it), which turns the conditions
    // round.
    int bound(uint32_t at, int dn) {
        uint32_t here = at;
        for (int i = 0; i < 8; i++) {
            const MapNode* node = map->find(here);
            if (!node || node->preds.size() != 1) return 0;
            const uint32_t from = node->preds[0];
            const MapNode* p = map->find(from);
            const Insn& in = p->in;
            if (in.kind == kBcc) {
                const bool fell = in.next() == here && p->to_next, taken = in.target == here && p->to_target;
                if (fell == taken || p->preds.size() != 1) return 0;  // both ways lead here: no guard
                const uint32_t cmp_at = p->preds[0];
                const Insn& cmp = map->find(cmp_at)->in;
                if (cmp.kind != kCmp || cmp.dst.mode != kEaDn) return 0;
                uint32_t n;
                bool index_first;  // the compare subtracts the bound from the index
                if (cmp.src.mode == kEaImm && cmp.dst.reg == dn) {
                    n = cmp.src.value;
                    index_first = true;
                } else if (cmp.src.mode == kEaDn && cmp.src.reg == dn) {
                    std::vector<uint32_t> v = values(cmp_at, cmp.dst.reg);
                    if (v.size() != 1) return 0;
                    n = v[0];
                    index_first = false;
                } else {
                    return 0;
                }
                // Index - bound: HI and CC leave for the large values by
                // branching, LS and CS reach the table by branching. Bound -
                // index: CS and LS leave, CC and HI reach it.
                const int c = in.cond;
                int inclusive, exclusive;
                if (index_first) {
                    inclusive = (c == 2 && fell) || (c == 3 && taken);
                    exclusive = (c == 4 && fell) || (c == 5 && taken);
                } else {
                    inclusive = (c == 5 && fell) || (c == 4 && taken);
                    exclusive = (c == 3 && fell) || (c == 2 && taken);
                }
                if (!inclusive && !exclusive) return 0;
                const long count = (long)n + inclusive;
                return count > 0 && count <= 4096 ? (int)count : 0;
            }
            uint16_t used, defined;
            insn_registers(in, &used, &defined);
            // Scaling the index (ADD Dn,Dn, LSL) keeps the bound; any other
            // change of it loses it.
            if ((defined >> dn) & 1) {
                const bool doubles = in.kind == kAdd && in.src.mode == kEaDn && in.src.reg == dn && in.dst.reg == dn;
                const bool shifts = in.kind == kShift && in.sub == kLsShift && in.left && in.src.mode == kEaImm;
                if (!doubles && !shifts) return 0;
            }
            here = from;
        }
        return 0;
    }

    // Reads a table's entries (words: offsets from base; longs: targets),
    // count of them or, with no bound, while they name code.
    void read_table(uint32_t table, bool longs, uint32_t base, int count, int region) {
        const int limit = count ? count : kMaxTableEntries;
        for (int i = 0; i < limit; i++) {
            uint32_t target = longs ? read_long(*map, table + 4 * i) : base + sext16(map->read_word(table + 2 * i));
            if (!code_address(target, region)) {
                if (count) continue;  // a guarded table may hold a hole
                return;
            }
            found.insert(target);
        }
    }

    // The table a load of the index (MOVE.W or MOVE(A).L with an indexed
    // source) reads: its address, when the base is the PC or a known
    // register, and the index register.
    bool table_of(uint32_t load_at, const Insn& load, std::vector<uint32_t>* tables, int* index) {
        const Ea& ea = load.src;
        if (ea.mode != kEaPc8 && ea.mode != kEaAd8) return false;
        if ((ea.ext >> 12) >= 8) return false;  // an address register as the index
        *index = ea.ext >> 12;
        *tables = indexed_bases(load_at, ea);
        return !tables->empty();
    }

    // The bases of a (d8,PC,Xn) or (d8,An,Xn) operand before the index is
    // added: the PC's, or each value An is known to hold, plus d8.
    std::vector<uint32_t> indexed_bases(uint32_t at, const Ea& ea) {
        std::vector<uint32_t> bases;
        const uint32_t disp = sext8(ea.ext & 0xFF);
        if (ea.mode == kEaPc8)
            bases.push_back(ea.value + disp);
        else
            for (uint32_t b : values(at, 8 + ea.reg)) bases.push_back(b + disp);
        return bases;
    }

    // JMP or JSR (d8,PC,Dn) or (d8,An,Dn): Dn holds a word offset that a
    // MOVE.W loaded from a table beside the jump's base.
    void word_table_jump(uint32_t at, const Insn& in, int region) {
        const Ea& ea = in.src;
        const int dn = ea.ext >> 12;
        if (dn >= 8) return;
        const std::vector<uint32_t> bases = indexed_bases(at, ea);
        for (uint32_t def : definitions(at, dn)) {
            const Insn& load = map->find(def)->in;
            if (load.kind != kMove || load.size != 2 || load.dst.mode != kEaDn || load.dst.reg != dn) continue;
            std::vector<uint32_t> tables;
            int index;
            if (!table_of(def, load, &tables, &index)) continue;
            const int count = bound(def, index);
            for (uint32_t table : tables)
                for (uint32_t base : bases) read_table(table, false, base, count, region);
        }
    }

    // JMP or JSR (Am) whose Am a MOVE(A).L loaded from a table of long code
    // pointers.
    void long_table_jump(uint32_t at, int am) {
        for (uint32_t def : definitions(at, am)) {
            const Insn& load = map->find(def)->in;
            if ((load.kind != kMovea && load.kind != kMove) || load.size != 4) continue;
            if (load.dst.mode != kEaAn || load.dst.reg + 8 != am) continue;
            std::vector<uint32_t> tables;
            int index;
            if (!table_of(def, load, &tables, &index)) continue;
            const int count = bound(def, index);
            for (uint32_t table : tables) read_table(table, true, 0, count, 0);
        }
    }

    // ---- the rules, one instruction at a time

    void examine(uint32_t at, const Insn& in) {
        const int region = code_region(at);
        if (in.kind == kJsr || in.kind == kJmp) {
            switch (in.src.mode) {
            case kEaAi:
            case kEaAd16:
                for (uint32_t v : values(at, 8 + in.src.reg)) {
                    uint32_t target = v + (in.src.mode == kEaAd16 ? in.src.value : 0);
                    if (code_address(target, 0)) found.insert(target);
                }
                if (in.src.mode == kEaAi) long_table_jump(at, 8 + in.src.reg);
                break;
            case kEaPc8:
            case kEaAd8: word_table_jump(at, in, region); break;
            default: break;
            }
            return;
        }
        uint32_t constant;
        bool named = false;
        if ((in.kind == kPea || in.kind == kLea) &&
            (in.src.mode == kEaAbsW || in.src.mode == kEaAbsL || in.src.mode == kEaPc16)) {
            constant = in.src.value;
            named = true;
        } else if (in.size == 4 && in.src.mode == kEaImm && (in.kind == kMovea || (in.kind == kMove && in.dst.mode != kEaDn))) {
            // An address moved into a data register is taken for a number.
            constant = in.src.value;
            named = true;
        }
        if (!named) return;
        if (code_constant(constant)) found.insert(constant);
        // A register pointed at a ROM table: its long words that name code.
        if (in.kind == kLea || in.kind == kMovea) {
            for (int i = 0; i < kMaxRomTableLongs; i++) {
                uint32_t v = read_long(*map, constant + 4 * i);
                if (!translatable_address(constant + 4 * i) || !code_constant(v)) break;
                found.insert(v);
            }
        }
    }
};

}  // namespace

std::vector<uint32_t> discover_roots(CodeMap* map) {
    Discovery d{map, {}};
    // examine adds to map->probed only, never to the nodes walked here.
    for (const auto& [at, node] : map->nodes) d.examine(at, node.in);
    return std::vector<uint32_t>(d.found.begin(), d.found.end());
}
