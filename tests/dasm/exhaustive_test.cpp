// Every one of the 65,536 opcode words on the 68000 model, with several
// extension-word fillings: the words printed as data lines and the length of
// every other instruction are checked against an independent decoder of the
// 68000 instruction set written here from the opcode map, and the data lines
// against the interpreter's illegal and line-A/F words (with the documented
// differences); every output stays within its buffer. Also the pattern
// table's own invariant: for each opcode the accepting rows with the most
// mask bits agree on the formatter.
#include <cstdio>
#include <string>

#include "dasm_fixture.h"
#include "m68k/dasm68k_table.h"
#include "m68k/interp.h"

namespace {

// ---- the independent decoder ------------------------------------------------

// Bytes of extension words of a 6-bit field when every extension word is x.
int index_length(uint32_t x) {
    if (!(x & 0x100)) return 2;
    if ((x & 0xC0) == 0xC0 && !(x & 0x20) && ((x & 4) || !(x & 2))) return 2;
    int n = 2;
    if ((x >> 4 & 3) == 2) n += 2;
    if ((x >> 4 & 3) == 3) n += 4;
    if ((x & 2) && (x & 0x47) < 0x44) n += (x & 3) == 3 ? 4 : 2;
    return n;
}

int ea_length(uint32_t field, int size, uint32_t x) {
    uint32_t mode = field >> 3 & 7, reg = field & 7;
    if (mode == 5) return 2;
    if (mode == 6) return index_length(x);
    if (mode < 7) return 0;
    switch (reg) {
    case 0: case 2: return 2;
    case 1: return 4;
    case 3: return index_length(x);
    case 4: return size == 2 ? 4 : 2;
    default: return 0;
    }
}

enum Class { kAnyEa, kDataEa, kDataAlt, kAlt, kMemAlt, kControlEa, kControlAlt, kBitSource };

bool ea_valid(uint32_t field, Class c) {
    uint32_t mode = field >> 3 & 7, reg = field & 7;
    if (mode == 7 && reg > 4) return false;
    bool dn = mode == 0, an = mode == 1, postinc = mode == 3, predec = mode == 4;
    bool imm = mode == 7 && reg == 4, pcrel = mode == 7 && (reg == 2 || reg == 3);
    switch (c) {
    case kAnyEa: return true;
    case kDataEa: return !an;
    case kDataAlt: return !an && !imm && !pcrel;
    case kAlt: return !imm && !pcrel;
    case kMemAlt: return !dn && !an && !imm && !pcrel;
    case kControlEa: return !dn && !an && !postinc && !predec && !imm;
    case kControlAlt: return !dn && !an && !postinc && !predec && !imm && !pcrel;
    case kBitSource: return !an && !imm;
    }
    return false;
}

enum Kind { kInstruction, kIllegal, kLineA, kLineF };
struct Decoded {
    Kind kind;
    int length;
};

const Decoded kIll = {kIllegal, 2};

// One instruction of an ea operand: 2 + own + ea, or illegal.
Decoded with_ea(uint32_t field, Class c, int size, int own, uint32_t x) {
    if (!ea_valid(field, c)) return kIll;
    return {kInstruction, 2 + own + ea_length(field, size, x)};
}

Decoded decode_68000(uint32_t op, uint32_t x) {
    uint32_t field = op & 0x3F, mode = op >> 3 & 7, size = op >> 6 & 3, opmode = op >> 6 & 7;
    switch (op >> 12) {
    case 0x0: {
        if (op & 0x100) {
            if (mode == 1) return {kInstruction, 4};  // movep
            return with_ea(field, size == 0 ? kDataEa : kDataAlt, 0, 0, x);
        }
        uint32_t kind = op >> 9 & 7;
        if (kind == 0 || kind == 1 || kind == 5) {
            if ((op & 0xFF) == 0x3C || (op & 0xFF) == 0x7C) return {kInstruction, 4};  // CCR, SR
        }
        if (kind == 4) return size == 0 ? with_ea(field, kBitSource, 0, 2, x) : with_ea(field, kDataAlt, 0, 2, x);
        if (kind == 7 || size == 3) return kIll;
        return with_ea(field, kDataAlt, (int)size, size == 2 ? 4 : 2, x);
    }
    case 0x1: case 0x2: case 0x3: {
        int sz = (op >> 12) == 1 ? 0 : (op >> 12) == 3 ? 1 : 2;
        if (sz == 0 && mode == 1) return kIll;
        uint32_t destination = (op >> 9 & 7) | (op >> 3 & 0x38);
        if ((destination >> 3) == 1) {
            if (sz == 0 || !ea_valid(field, kAnyEa)) return kIll;
            return {kInstruction, 2 + ea_length(field, sz, x)};  // movea
        }
        if (!ea_valid(field, kAnyEa) || !ea_valid(destination, kDataAlt)) return kIll;
        return {kInstruction, 2 + ea_length(field, sz, x) + ea_length(destination, sz, x)};
    }
    case 0x4: {
        if (op == 0x4AFC) return kIll;
        if (op >= 0x4E70 && op <= 0x4E77) return op == 0x4E72 ? Decoded{kInstruction, 4} : op == 0x4E74 ? kIll
                                                                                                         : Decoded{kInstruction, 2};
        if ((op & 0xFFF0) == 0x4E40) return {kInstruction, 2};
        if ((op & 0xFFF8) == 0x4E50) return {kInstruction, 4};
        if ((op & 0xFFF0) == 0x4E50 || (op & 0xFFF0) == 0x4E60) return {kInstruction, 2};
        if ((op & 0xFF80) == 0x4E80) return with_ea(field, kControlEa, 2, 0, x);
        if ((op & 0xFFC0) == 0x4E40 || (op & 0xFFC0) == 0x4E00) return kIll;
        if (op & 0x100) {
            if (opmode == 7) return with_ea(field, kControlEa, 2, 0, x);  // lea
            if (opmode == 6) return with_ea(field, kDataEa, 1, 0, x);     // chk.w
            return kIll;
        }
        switch (op >> 8 & 0xF) {
        case 0x0: return with_ea(field, kDataAlt, size == 3 ? 1 : (int)size, 0, x);
        case 0x2: return size == 3 ? kIll : with_ea(field, kDataAlt, (int)size, 0, x);
        case 0x4: return size == 3 ? with_ea(field, kDataEa, 0, 0, x) : with_ea(field, kDataAlt, (int)size, 0, x);
        case 0x6: return size == 3 ? with_ea(field, kDataEa, 1, 0, x) : with_ea(field, kDataAlt, (int)size, 0, x);
        case 0x8:
            if (size == 0) return with_ea(field, kDataAlt, 0, 0, x);
            if (size == 1) return mode == 0 ? Decoded{kInstruction, 2} : with_ea(field, kControlEa, 2, 0, x);
            if (mode == 0) return {kInstruction, 2};
            if (mode == 4) return {kInstruction, 4};
            return with_ea(field, kControlAlt, 1, 2, x);
        case 0xA: return with_ea(field, kDataAlt, size == 3 ? 0 : (int)size, 0, x);
        case 0xC:
            if (size < 2) return kIll;
            if (mode == 3) return {kInstruction, 4 + ea_length(field, 1, x)};
            return with_ea(field, kControlEa, 1, 2, x);
        default: return kIll;
        }
    }
    case 0x5:
        if (size == 3) return mode == 1 ? Decoded{kInstruction, 4} : with_ea(field, kDataAlt, 0, 0, x);
        return with_ea(field, size == 0 ? kDataAlt : kAlt, (int)size, 0, x);
    case 0x6:
        if ((op & 0xFF) == 0xFF) return kIll;
        return {kInstruction, (op & 0xFF) ? 2 : 4};
    case 0x7: return (op & 0x100) ? kIll : Decoded{kInstruction, 2};
    case 0x8: case 0xC: {
        if (opmode == 3 || opmode == 7) return with_ea(field, kDataEa, 1, 0, x);
        if (opmode < 3) return with_ea(field, kDataEa, (int)opmode, 0, x);
        if (mode < 2) {
            if (opmode == 4) return {kInstruction, 2};  // sbcd, abcd
            if ((op >> 12) == 0xC && ((opmode == 5) || (opmode == 6 && mode == 1))) return {kInstruction, 2};  // exg
            return kIll;
        }
        return with_ea(field, kMemAlt, (int)(opmode & 3), 0, x);
    }
    case 0x9: case 0xD:
        if (opmode == 3 || opmode == 7) return with_ea(field, kAnyEa, opmode == 3 ? 1 : 2, 0, x);
        if (opmode < 3) return with_ea(field, opmode == 0 ? kDataEa : kAnyEa, (int)opmode, 0, x);
        if (mode < 2) return {kInstruction, 2};  // subx, addx
        return with_ea(field, kMemAlt, (int)(opmode & 3), 0, x);
    case 0xB:
        if (opmode == 3 || opmode == 7) return with_ea(field, kAnyEa, opmode == 3 ? 1 : 2, 0, x);
        if (opmode < 3) return with_ea(field, opmode == 0 ? kDataEa : kAnyEa, (int)opmode, 0, x);
        if (mode == 1) return {kInstruction, 2};  // cmpm
        return with_ea(field, kDataAlt, (int)(opmode & 3), 0, x);
    case 0xE:
        if (size != 3) return {kInstruction, 2};
        if (op & 0x800) return kIll;
        return with_ea(field, kMemAlt, 1, 0, x);
    case 0xA: return {kLineA, 2};
    default:
        // Coprocessor 0 (the MMU) renders on every model; the rest of line F
        // is a data line.
        if ((op & 0xFFC0) == 0xF000) return {kInstruction, 4 + ea_length(field, 2, x)};
        if ((op & 0xFFF8) == 0xF048) return {kInstruction, 6};
        if ((op & 0xFFC0) == 0xF040) return {kInstruction, 2};
        if ((op & 0xFFC0) == 0xF080) return {kInstruction, 4};
        if ((op & 0xFFC0) == 0xF0C0) return {kInstruction, 6};
        return {kLineF, 2};
    }
}

// ---- the pass over every word -------------------------------------------------

class Exhaustive : public DasmMemory {};

Kind printed_kind(const std::string& text, uint32_t op) {
    char line[64];
    snprintf(line, sizeof line, "dc.w $%04x; ILLEGAL", op);
    if (text == line) return kIllegal;
    snprintf(line, sizeof line, "dc.w    $%04x; opcode 1010", op);
    if (text == line) return kLineA;
    snprintf(line, sizeof line, "dc.w    $%04x; opcode 1111", op);
    if (text == line) return kLineF;
    return kInstruction;
}

TEST_F(Exhaustive, DataLinesAndLengthsMatchTheIndependentDecoder) {
    // Extension words: zero, a brief index, full formats with long, word and
    // no displacements, and the suppressed "0" operand.
    const uint32_t kFillings[] = {0x0000, 0x1800, 0xFFFF, 0x0172, 0x0193, 0x01C0, 0x8000};
    for (uint32_t x : kFillings) {
        for (uint32_t a = 0x1002; a < 0x1040; a += 2) put_word(a, x);
        int mismatches = 0;
        for (uint32_t op = 0; op < 0x10000; op++) {
            put_word(0x1000, op);
            char out[80];
            memset(out, '#', sizeof out);
            int length = dasm68k_disassemble(out, 72, 0x1000, 1);
            for (size_t i = 72; i < sizeof out; i++) ASSERT_EQ(out[i], '#') << std::hex << op;
            ASSERT_NE(memchr(out, 0, 72), nullptr) << std::hex << op;
            Decoded expected = decode_68000(op, x);
            Kind kind = printed_kind(out, op);
            if (kind != expected.kind || length != expected.length) {
                if (++mismatches <= 20)
                    ADD_FAILURE() << std::hex << "opcode " << op << " fill " << x << ": \"" << out << "\" length "
                                  << std::dec << length << ", decoder says kind " << expected.kind << " length "
                                  << expected.length;
            }
        }
        EXPECT_EQ(mismatches, 0) << "fill " << std::hex << x;
    }
}

TEST_F(Exhaustive, EveryModelStaysWithinTheBufferAndTheLongestInstruction) {
    // No length check is independent for the later models, but every text is
    // terminated inside the buffer and every length is even, 2 to 22 bytes.
    for (uint32_t x : {0x0000u, 0xFFFFu, 0x0172u}) {
        for (uint32_t a = 0x1002; a < 0x1040; a += 2) put_word(a, x);
        for (int cpu = 2; cpu <= 9; cpu++) {
            for (uint32_t op = 0; op < 0x10000; op++) {
                put_word(0x1000, op);
                char out[80];
                memset(out, '#', sizeof out);
                int length = dasm68k_disassemble(out, 72, 0x1000, cpu);
                for (size_t i = 72; i < sizeof out; i++) ASSERT_EQ(out[i], '#') << std::hex << op << " model " << cpu;
                ASSERT_NE(memchr(out, 0, 72), nullptr) << std::hex << op << " model " << cpu;
                ASSERT_TRUE(length >= 2 && length <= 22 && length % 2 == 0)
                    << std::hex << op << " model " << std::dec << cpu << " length " << length;
            }
        }
    }
}

TEST_F(Exhaustive, CountsOfDataLinesOnThe68000) {
    int illegal = 0, line_a = 0, line_f = 0;
    for (uint32_t op = 0; op < 0x10000; op++) {
        put_word(0x1000, op);
        char out[80];
        dasm68k_disassemble(out, sizeof out, 0x1000, 1);
        Kind kind = printed_kind(out, op);
        illegal += kind == kIllegal;
        line_a += kind == kLineA;
        line_f += kind == kLineF;
    }
    // The 68000 words printed as ILLEGAL: the 9,924 words no row accepts,
    // the ILLEGAL word 0x4AFC, and 1,620 words of rows gated for later
    // models outside line F.
    EXPECT_EQ(illegal, 11545);
    EXPECT_EQ(line_a, 4096);
    EXPECT_EQ(line_f, 4096 - 256);
}

// The interpreter's class of every word on the 68000: an illegal-instruction
// exception, a line-A or line-F exception, or an instruction.
Kind interpreter_kind(uint32_t op) {
    InterpHandler handler = opcode_dispatch[op];
    if (handler == interp_op_illegal) return kIllegal;
    if (handler == interp_op_line_a) return kLineA;
    if (handler == interp_op_line_f) return kLineF;
    return kInstruction;
}

TEST_F(Exhaustive, DataLinesAgreeWithTheInterpretersIllegalWords) {
    interp_init();
    interp_set_cpu_type(1);
    int differences = 0;
    for (uint32_t op = 0; op < 0x10000; op++) {
        put_word(0x1000, op);
        char out[80];
        dasm68k_disassemble(out, sizeof out, 0x1000, 1);
        Kind printed = printed_kind(out, op);
        Kind interpreted = interpreter_kind(op);
        if (printed == interpreted) continue;
        // Documented differences. A branch with the displacement byte 0xFF
        // is a short branch to an odd address for the interpreter, the
        // 32-bit form of later models (gated, so a data line) here; the
        // coprocessor-0 words are line-F exceptions for the interpreter and
        // render as MMU instructions here for every model; the interpreter
        // runs MOVE16 (Ax)+,(Ay)+ on every model, which is gated here.
        if ((op & 0xF0FF) == 0x60FF && printed == kIllegal && interpreted == kInstruction) continue;
        if ((op & 0xFF00) == 0xF000 && printed == kInstruction && interpreted == kLineF) continue;
        if ((op & 0xFFF8) == 0xF620 && printed == kLineF && interpreted == kInstruction) continue;
        if (++differences <= 40)
            ADD_FAILURE() << std::hex << "opcode " << op << ": \"" << out << "\", interpreter kind " << interpreted;
    }
    EXPECT_EQ(differences, 0);
}

TEST(PatternTable, HasItsTerminatingRow) {
    EXPECT_EQ(dasm68k_patterns[dasm68k_pattern_count].formatter, nullptr);
    for (size_t i = 0; i < dasm68k_pattern_count; i++) EXPECT_NE(dasm68k_patterns[i].formatter, nullptr) << i;
}

TEST(PatternTable, RowsWithTheMostMaskBitsAgreeForEveryOpcode) {
    int unmatched = 0;
    for (uint32_t w = 0; w < 0x10000; w++) {
        int best = -1;
        Dasm68kFormatter chosen = nullptr;
        for (size_t i = 0; i < dasm68k_pattern_count; i++) {
            const Dasm68kPattern& row = dasm68k_patterns[i];
            if ((w & row.mask) != row.match) continue;
            if (row.formatter == dasm68k_move && !dasm68k_ea_allowed((w >> 9 & 7) | (w >> 3 & 0x38), 0xBF8)) continue;
            if (!dasm68k_ea_allowed(w & 0x3F, row.ea_mask)) continue;
            int bits = __builtin_popcount(row.mask & 0xFFFF);
            if (bits > best) {
                best = bits;
                chosen = row.formatter;
            } else if (bits == best) {
                ASSERT_EQ(row.formatter, chosen) << std::hex << "opcode " << w << " row " << std::dec << i;
            }
        }
        unmatched += best < 0;
    }
    // Words that no row accepts, for any model: they keep the default.
    EXPECT_EQ(unmatched, 9924);
    EXPECT_EQ(dasm68k_pattern_count, 303u);
}

TEST(PatternTable, MaskOrderPutsMoreBitsFirst) {
    Dasm68kPattern wide = {dasm68k_illegal, 0xFFFF, 0, 0}, narrow = {dasm68k_illegal, 0xF000, 0, 0};
    EXPECT_LT(dasm68k_mask_order(&wide, &narrow), 0);
    EXPECT_GT(dasm68k_mask_order(&narrow, &wide), 0);
    EXPECT_EQ(dasm68k_mask_order(&wide, &wide), 0);
}

}  // namespace
