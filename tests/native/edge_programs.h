// The small guest programs of the edge-case tests of generated code, with
// what each must leave behind. Each program is placed at kEdgeCode and,
// unless it leaves by itself, ends with JMP $2000.L (12 cycles). Vector 5
// (zero divide) points at kEdgeHandler. Shared by the generator, which
// translates each program as the routine rooted at kEdgeCode, and by the
// test, which runs it and the interpreter.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

// Expected values depend on this address. The immediate divide by zero takes two words, so its
// stacked return address is 0x1004, and after an add of one word it is 0x1006. Moving the code
// means recomputing those literals and the fall-through PC of the ORI program.
constexpr uint32_t kEdgeCode = 0x001000;
// The closing JMP and the zero divide vector both lead here, so the final PC alone does not tell
// the two exits apart. The divide entries show the exception by A7 at 0x7FFA, six bytes below
// 0x8000 for a stacked long PC and SR word.
constexpr uint32_t kEdgeHandler = 0x002000;

// One expected data access. Instruction fetches are not listed, and a long appears as two word
// entries, so the order of its halves is part of the expectation: MOVE.L D0,-(A7) gives 0x7FFE
// first and then 0x7FFC.
struct EdgeAccess {
    char kind;  // 'r' or 'w'
    int size;   // bytes
    uint32_t address;
    // Holds only the bytes moved, right-aligned: the byte push of 0xAB expects 0xAB, and the long
    // 0x11112222 is split into 0x2222 and 0x1111.
    uint32_t value;
};

// The table fills this struct by position, without field names. A field added or moved in the
// middle shifts the later initialisers, and neighbouring integers such as sr_want and sr_mask
// could then swap without a compile error.
struct EdgeProgram {
    const char* name;
    // Opcode and extension words in memory order, two bytes each from kEdgeCode. Programs that end
    // in a zero divide, or in the SR write, have no JMP after them.
    std::vector<uint16_t> code;
    // A listed pair replaces the default, so {8, 0x3004} sets A0. Some entries rely on the
    // defaults: the ADDX chain of zeros lists nothing, and the MOVEM that stores A7 expects the
    // default 0x8000 in its writes.
    std::vector<std::pair<int, uint32_t>> start;  // register (0-7 D, 8-15 A) and value; the rest 0, A7 0x8000
    // The low five bits are often preset to the opposite of the expected result, so that a flag
    // left untouched shows up. LSR.L by 33 starts with X and C set (0x2711) and expects both
    // clear, with only Z set (0x04).
    uint16_t sr;                                  // start SR (always supervisor)
    std::vector<std::pair<int, uint32_t>> want;   // registers afterwards
    // For ASL.L of 1 by 32 the result is 0 (Z, 0x04), the last bit shifted out is 1 (X and C,
    // 0x11), and the sign changed on the way (V, 0x02), which together make 0x17.
    uint16_t sr_want;                             // SR afterwards on sr_mask
    // Picks the SR bits that count: kCcr for the five flags, 0x0F to leave X out, 0xFFFF where the
    // S bit and interrupt mask matter too, as after an exception, and 0 to compare nothing.
    uint16_t sr_mask;
    // Written as a sum of its parts. A long register shift is 8 plus 2 per count, so a count of 32
    // gives 8 + 64, then 12 for the JMP. A count of 64 adds nothing, as it is taken as 0. The zero
    // divides add 34 for the exception instead of the JMP.
    int64_t cycles;                               // -1: not checked
    // Since an empty list turns the check off, it cannot express that a program makes no data
    // access. The exception frame is written PC high word, PC low word, then SR, unlike a long
    // push, which writes its low word first.
    std::vector<EdgeAccess> accesses;             // in order; empty: not checked
    // The high word of a long goes at the lower address: 0x0000 at 0x7FFC and 0x0001 at 0x7FFE
    // form the long 1. The zero divide entries leave this empty although they read 0x0014 and
    // 0x0016, so whoever runs them must place the vector.
    std::vector<std::pair<uint32_t, uint16_t>> memory;  // words placed before the run
    // Shows which path was taken. The BEQ at 0x1002 with displacement 6 lands at 0x1004 + 6 =
    // 0x100A, past the first JMP, and the second JMP goes to 0x3000. The SUBQ and ORI program
    // simply runs off its six bytes to 0x1006.
    uint32_t pc_want;
};

// X is 0x10, N 0x08, Z 0x04, V 0x02 and C 0x01.
constexpr uint16_t kCcr = 0x1F;
// Expands to three list elements, the opcode and the two halves of the address, so it only fits
// inside a braced word list. The address is a literal and must change together with kEdgeHandler.
#define HV_JMP_2000 0x4EF9, 0x0000, 0x2000

inline const std::vector<EdgeProgram>& edge_programs() {
    // ROXL.L rotates 33 bits, the long and X: a count of 33 is a full turn, and 32 is one step
    // short of it, the same as one step right. ADDX and SUBX can clear Z but not set it, so the
    // chains start with Z set: 0xFFFFFFFF + 1 gives 0 and keeps it, then 0 + 0 + X gives 1 and
    // clears it.
    static const std::vector<EdgeProgram> programs = {
        // ---- register counts: taken modulo 64, then by range against the width
        {"asl.l d1,d0 by 32: r 0, C = X = bit 0, V set", {0xE3A0, HV_JMP_2000}, {{0, 1}, {1, 32}}, 0x2700,
         {{0, 0}}, 0x17, kCcr, 8 + 64 + 12, {}, {}, kEdgeHandler},
        {"asl.l d1,d0 by 33: r 0, C = X = 0, V set", {0xE3A0, HV_JMP_2000}, {{0, 1}, {1, 33}}, 0x2710,
         {{0, 0}}, 0x06, kCcr, 8 + 66 + 12, {}, {}, kEdgeHandler},
        {"asl.l d1,d0 by 63 of the sign bit", {0xE3A0, HV_JMP_2000}, {{0, 0x80000000}, {1, 63}}, 0x2700,
         {{0, 0}}, 0x06, kCcr, 8 + 126 + 12, {}, {}, kEdgeHandler},
        {"asl.l d1,d0 by 64 is a count of 0: X kept, C = V = 0", {0xE3A0, HV_JMP_2000},
         {{0, 0x80000000}, {1, 64}}, 0x2713, {{0, 0x80000000}}, 0x18, kCcr, 8 + 12, {}, {}, kEdgeHandler},
        {"lsr.l d1,d0 by 32: C = X = the top bit", {0xE2A8, HV_JMP_2000}, {{0, 0x80000000}, {1, 32}}, 0x2700,
         {{0, 0}}, 0x15, kCcr, 8 + 64 + 12, {}, {}, kEdgeHandler},
        {"lsr.l d1,d0 by 33: C = X = 0", {0xE2A8, HV_JMP_2000}, {{0, 0x80000000}, {1, 33}}, 0x2711,
         {{0, 0}}, 0x04, kCcr, 8 + 66 + 12, {}, {}, kEdgeHandler},
        {"lsr.w d1,d0 by 0 keeps X and clears C", {0xE268, HV_JMP_2000}, {{0, 0x12348001}, {1, 0}}, 0x2711,
         {{0, 0x12348001}}, 0x18, kCcr, 6 + 12, {}, {}, kEdgeHandler},
        {"lsl.b d1,d0 by 8: C = X = bit 0", {0xE328, HV_JMP_2000}, {{0, 0x123456FF}, {1, 8}}, 0x2700,
         {{0, 0x12345600}}, 0x15, kCcr, 6 + 16 + 12, {}, {}, kEdgeHandler},
        {"lsl.b d1,d0 by 9: C = X = 0", {0xE328, HV_JMP_2000}, {{0, 0x123456FF}, {1, 9}}, 0x2711,
         {{0, 0x12345600}}, 0x04, kCcr, 6 + 18 + 12, {}, {}, kEdgeHandler},
        {"asr.b d1,d0 by 63: sign fill, C = X = the sign", {0xE220, HV_JMP_2000}, {{0, 0x80}, {1, 63}}, 0x2700,
         {{0, 0xFF}}, 0x19, kCcr, 6 + 126 + 12, {}, {}, kEdgeHandler},
        {"roxl.l d1,d0 by 33 leaves d0 and copies X into C", {0xE3B0, HV_JMP_2000},
         {{0, 0x12345678}, {1, 33}}, 0x2710, {{0, 0x12345678}}, 0x11, kCcr, 8 + 66 + 12, {}, {}, kEdgeHandler},
        {"roxl.l d1,d0 by 32 rotates right by one through X", {0xE3B0, HV_JMP_2000}, {{0, 1}, {1, 32}}, 0x2700,
         {{0, 0}}, 0x15, kCcr, 8 + 64 + 12, {}, {}, kEdgeHandler},
        {"roxr.w d1,d0 by 17 leaves d0, C = X = 0", {0xE270, HV_JMP_2000}, {{0, 0xABCD1234}, {1, 17}}, 0x2701,
         {{0, 0xABCD1234}}, 0x00, kCcr, 6 + 34 + 12, {}, {}, kEdgeHandler},
        {"rol.w d1,d0 by 64 is a count of 0", {0xE378, HV_JMP_2000}, {{0, 0x8001}, {1, 64}}, 0x2711,
         {{0, 0x8001}}, 0x18, kCcr, 6 + 12, {}, {}, kEdgeHandler},
        {"rol.w d1,d0 by 16: r = v, C = bit 0, X kept", {0xE378, HV_JMP_2000}, {{0, 0x8001}, {1, 16}}, 0x2710,
         {{0, 0x8001}}, 0x19, kCcr, 6 + 32 + 12, {}, {}, kEdgeHandler},
        // ---- ADDX and SUBX chains: Z only ever cleared
        {"addx.l chain of zeros keeps Z", {0xD182, 0xD383, HV_JMP_2000}, {}, 0x2704, {{0, 0}, {1, 0}}, 0x04, kCcr,
         8 + 8 + 12, {}, {}, kEdgeHandler},
        {"addx.l chain: a carry into a non-zero high long clears Z", {0xD182, 0xD383, HV_JMP_2000},
         {{0, 0xFFFFFFFF}, {2, 1}}, 0x2704, {{0, 0}, {1, 1}}, 0x00, kCcr, -1, {}, {}, kEdgeHandler},
        {"addx.l chain: a non-zero low long keeps Z clear", {0xD182, 0xD383, HV_JMP_2000},
         {{0, 1}, {2, 1}, {1, 0xFFFFFFFF}, {3, 1}}, 0x2704, {{0, 2}, {1, 0}}, 0x11, kCcr, -1, {}, {}, kEdgeHandler},
        {"subx.l chain of equal longs keeps Z", {0x9182, 0x9383, HV_JMP_2000}, {{0, 5}, {2, 5}, {1, 7}, {3, 7}},
         0x2704, {{0, 0}, {1, 0}}, 0x04, kCcr, -1, {}, {}, kEdgeHandler},
        {"subx.l chain: a borrow through to a zero high long keeps Z clear", {0x9182, 0x9383, HV_JMP_2000},
         {{0, 0}, {2, 1}, {1, 1}, {3, 0}}, 0x2704, {{0, 0xFFFFFFFF}, {1, 0}}, 0x00, kCcr, -1, {}, {},
         kEdgeHandler},
        {"addx.w -(a1),-(a0) twice: order of the accesses and Z", {0xD149, 0xD149, HV_JMP_2000},
         {{8, 0x3004}, {9, 0x4004}}, 0x2704, {{8, 0x3000}, {9, 0x4000}}, 0x00, kCcr, -1,
         {{'r', 2, 0x4002, 0x0001}, {'r', 2, 0x3002, 0xFFFF}, {'w', 2, 0x3002, 0x0000},
          {'r', 2, 0x4000, 0x0000}, {'r', 2, 0x3000, 0x0001}, {'w', 2, 0x3000, 0x0002}},
         {{0x3000, 0x0001}, {0x3002, 0xFFFF}, {0x4000, 0x0000}, {0x4002, 0x0001}}, kEdgeHandler},
        // ---- divides: the cost is charged before a zero divisor raises vector 5
        {"divu.w #0: cost, then vector 5 with the flags kept", {0x80FC, 0x0000}, {{0, 0x12345678}}, 0x270F,
         {{0, 0x12345678}, {15, 0x7FFA}}, 0x270F, 0xFFFF, 144 + 34,
         {{'w', 2, 0x7FFC, 0x0000}, {'w', 2, 0x7FFE, 0x1004}, {'w', 2, 0x7FFA, 0x270F},
          {'r', 2, 0x0014, 0x0000}, {'r', 2, 0x0016, 0x2000}}, {}, kEdgeHandler},
        {"divs.w d1,d0 with a zero low word in d1", {0x81C1}, {{0, 0x80000000}, {1, 0xFFFF0000}}, 0x2704,
         {{0, 0x80000000}, {15, 0x7FFA}}, 0x2704, 0xFFFF, 158 + 34,
         {{'w', 2, 0x7FFC, 0x0000}, {'w', 2, 0x7FFE, 0x1002}, {'w', 2, 0x7FFA, 0x2704},
          {'r', 2, 0x0014, 0x0000}, {'r', 2, 0x0016, 0x2000}}, {}, kEdgeHandler},
        {"divs.w #-1 of 0x80000000 gives 0 and Z", {0x81FC, 0xFFFF, HV_JMP_2000}, {{0, 0x80000000}}, 0x271B,
         {{0, 0}}, 0x14, kCcr, 162 + 12, {}, {}, kEdgeHandler},
        {"divu.w #1 overflow sets V only", {0x80FC, 0x0001, HV_JMP_2000}, {{0, 0x00010000}}, 0x2709,
         {{0, 0x00010000}}, 0x0B, kCcr, 144 + 12, {}, {}, kEdgeHandler},
        {"divs.w #2 of -7: quotient -3, remainder -1", {0x81FC, 0x0002, HV_JMP_2000}, {{0, 0xFFFFFFF9}}, 0x2700,
         {{0, 0xFFFFFFFD}}, 0x08, kCcr, 162 + 12, {}, {}, kEdgeHandler},
        // ---- MOVEM and -(An) orders
        {"movem.l d0/d1/a6,-(a7): highest register first, each long low word first", {0x48E7, 0xC002, HV_JMP_2000},
         {{0, 0x11112222}, {1, 0x33334444}, {14, 0x55556666}}, 0x2700, {{15, 0x7FF4}}, 0x00, 0, 8 + 24 + 12,
         {{'w', 2, 0x7FFE, 0x6666}, {'w', 2, 0x7FFC, 0x5555}, {'w', 2, 0x7FFA, 0x4444},
          {'w', 2, 0x7FF8, 0x3333}, {'w', 2, 0x7FF6, 0x2222}, {'w', 2, 0x7FF4, 0x1111}}, {}, kEdgeHandler},
        {"movem.w d0-d1,-(a7)", {0x48A7, 0xC000, HV_JMP_2000}, {{0, 0x1111AAAA}, {1, 0x2222BBBB}}, 0x2700,
         {{15, 0x7FFC}}, 0x00, 0, 8 + 8 + 12, {{'w', 2, 0x7FFE, 0xBBBB}, {'w', 2, 0x7FFC, 0xAAAA}}, {},
         kEdgeHandler},
        {"movem.l a7,-(a7) stores A7 from before the instruction", {0x48E7, 0x0001, HV_JMP_2000}, {}, 0x2700,
         {{15, 0x7FFC}}, 0x00, 0, -1, {{'w', 2, 0x7FFE, 0x8000}, {'w', 2, 0x7FFC, 0x0000}}, {}, kEdgeHandler},
        {"movem.w (a0)+,d0/a1 sign-extends both", {0x4C98, 0x0201, HV_JMP_2000}, {{8, 0x3000}}, 0x2700,
         {{0, 0xFFFF8001}, {9, 0x00000002}, {8, 0x3004}}, 0x00, 0, -1, {},
         {{0x3000, 0x8001}, {0x3002, 0x0002}}, kEdgeHandler},
        {"movem.l (a0)+,a0: the stepped address replaces the loaded long", {0x4CD8, 0x0100, HV_JMP_2000},
         {{8, 0x3000}}, 0x2700, {{8, 0x3004}}, 0x00, 0, -1, {}, {{0x3000, 0x1234}, {0x3002, 0x5678}},
         kEdgeHandler},
        {"move.l d0,-(a7) writes the low word first", {0x2F00, HV_JMP_2000}, {{0, 0x11112222}}, 0x2700,
         {{15, 0x7FFC}}, 0x00, 0x0F, -1, {{'w', 2, 0x7FFE, 0x2222}, {'w', 2, 0x7FFC, 0x1111}}, {}, kEdgeHandler},
        {"add.l d0,-(a7) reads and writes high word first", {0xD1A7, HV_JMP_2000}, {{0, 1}}, 0x2700,
         {{15, 0x7FFC}}, 0x00, kCcr, -1,
         {{'r', 2, 0x7FFC, 0x0000}, {'r', 2, 0x7FFE, 0x0001}, {'w', 2, 0x7FFC, 0x0000}, {'w', 2, 0x7FFE, 0x0002}},
         {{0x7FFC, 0x0000}, {0x7FFE, 0x0001}}, kEdgeHandler},
        {"move.l a7,-(a7) pushes A7 from before the step", {0x2F0F, HV_JMP_2000}, {}, 0x2700, {{15, 0x7FFC}}, 0x00,
         0, -1, {{'w', 2, 0x7FFE, 0x8000}, {'w', 2, 0x7FFC, 0x0000}}, {}, kEdgeHandler},
        {"move.b d0,-(a7) steps A7 by 2", {0x1F00, HV_JMP_2000}, {{0, 0xAB}}, 0x2700, {{15, 0x7FFE}}, 0x08, 0x0F, -1,
         {{'w', 1, 0x7FFE, 0xAB}}, {}, kEdgeHandler},
        // ---- flag stores a later reader needs, though a later instruction overwrites some of them
        {"add then beq: the branch reads Z", {0xD280, 0x6706, HV_JMP_2000, 0x4EF9, 0x0000, 0x3000},
         {{0, 1}, {1, 0xFFFFFFFF}}, 0x2700, {{1, 0}}, 0x15, kCcr, -1, {}, {}, 0x3000},
        {"subq then ori to sr: the SR write composes the flags", {0x5380, 0x007C, 0x0700}, {}, 0x2000, {{0, 0xFFFFFFFF}},
         0x2719, 0xFFFF, -1, {}, {}, 0x1006},
        {"cmp then an exit: the exit leaves the flags", {0xB280, HV_JMP_2000}, {{0, 5}, {1, 3}}, 0x2700, {}, 0x09, kCcr,
         -1, {}, {}, kEdgeHandler},
        {"tst then moveq: the constant flags of moveq", {0x4A80, 0x7200, HV_JMP_2000}, {{0, 0x80000000}}, 0x2710, {},
         0x14, kCcr, -1, {}, {}, kEdgeHandler},
        {"addq then moveq: X of addq stays", {0x5280, 0x7201, HV_JMP_2000}, {{0, 0xFFFFFFFF}}, 0x2700, {{1, 1}}, 0x10,
         kCcr, -1, {}, {}, kEdgeHandler},
        {"add then scs then moveq: scc reads C", {0xD280, 0x55C2, 0x7000, HV_JMP_2000}, {{0, 1}, {1, 0xFFFFFFFF}},
         0x2700, {{2, 0xFF}}, 0x14, kCcr, -1, {}, {}, kEdgeHandler},
        {"add then addx: addx keeps the Z of add", {0xD280, 0xD583, HV_JMP_2000}, {{0, 1}, {1, 0xFFFFFFFF},
         {3, 0xFFFFFFFF}}, 0x2700, {{2, 0}}, 0x15, kCcr, -1, {}, {}, kEdgeHandler},
        {"addq then roxl: roxl reads the X of addq", {0x5280, 0xE391, HV_JMP_2000}, {{0, 0xFFFFFFFF}}, 0x2700,
         {{1, 1}}, 0x00, kCcr, -1, {}, {}, kEdgeHandler},
        {"add then divu #0: the exception stacks the flags of add", {0xD280, 0x80FC, 0x0000},
         {{0, 1}, {1, 0xFFFFFFFF}}, 0x2700, {{15, 0x7FFA}}, 0x2715, 0xFFFF, -1,
         {{'w', 2, 0x7FFC, 0x0000}, {'w', 2, 0x7FFE, 0x1006}, {'w', 2, 0x7FFA, 0x2715},
          {'r', 2, 0x0014, 0x0000}, {'r', 2, 0x0016, 0x2000}}, {}, kEdgeHandler},
    };
    // The vector is built on the first call and lives until the program ends, so references to its
    // entries stay valid.
    return programs;
}
