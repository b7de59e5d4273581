// The map of the program's code: every address reachable from the roots,
// decoded once, with its edges. An edge stays inside one region (the
// program ROM, the banked window with bank 0, the system ROM) and joins an
// instruction to the next address (where control continues or comes back
// after a call, an SR write or a trap) and to the branch target the
// routine may follow; constant call and jump targets, and edges that leave
// the region, are roots of their own and mapped from there. Planning reads
// the map and never decodes; an analysis judging a candidate decodes it
// through the map (insn_at), which keeps that decode for when the
// candidate is mapped, so no address is decoded twice.
//
// Filler ends the map's walk: where a run of identical instructions begins
// that change nothing when they run again (ROM padding of zero words, which
// decode as ori.b #0,d0, or of NOPs), no edge leads and nothing is rooted
// (the address goes into `filler`); a routine exits there, and the
// interpreter runs the filler if control ever gets that far. A root inside
// filler is mapped alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "decode.h"

struct MapNode {
    Insn in;
    bool to_next = false;           // an edge to in.next()
    bool to_target = false;         // an edge to in.target
    std::vector<uint32_t> preds;    // instructions with an edge to this one, ascending
};

struct CodeMap {
    WordReader read_word = nullptr;
    std::map<uint32_t, MapNode> nodes;   // by guest address
    std::map<uint32_t, Insn> probed;     // decoded to judge a candidate, not (yet) reached
    std::set<uint32_t> filler;           // where instructions lead into filler
    size_t decoded = 0;                  // decode_instruction calls made for the map
    const MapNode* find(uint32_t address) const {
        auto it = nodes.find(address);
        return it == nodes.end() ? nullptr : &it->second;
    }
};

// The region of an address routines may cover (1 program ROM, 2 banked
// window, 3 system ROM's first copy), 0 elsewhere.
int code_region(uint32_t address);
// An even address inside a region.
bool translatable_address(uint32_t address);

// The instruction at an address, mapped or not: a candidate root is judged
// by it, and mapping it later takes the same decode.
const Insn& insn_at(CodeMap* map, uint32_t address);

// Adds to the map everything reachable from the roots that it does not hold
// yet (roots that cannot be translated are skipped), decoding each new
// address once.
void map_code(CodeMap* map, const std::vector<uint32_t>& roots);
