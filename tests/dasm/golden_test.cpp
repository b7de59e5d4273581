// Golden texts of the disassembler: a table of (model, address, words,
// expected text, expected length) covering every addressing mode, size,
// register-list shape, index form and signed-hexadecimal boundary, the
// data-line fallbacks, and the rows of the later models; plus the model
// range and the bounded output buffer.
#include <vector>

#include "core/verify.h"
#include "dasm_fixture.h"

namespace {

// Turns hand-written instruction words into text and compares that text, and the number of bytes
// consumed, with fixed expectations. The table loop writes a row's words upward from its address,
// disassembles once at that address for the row's model, and checks both results before going on
// to the next row. The tests after it handle what a row cannot express: address wrapping, missing
// pages, page pointers swapped out during recording, and output sizes. Those on buffer limits call
// dasm68k_disassemble directly with their own array, while the others use the disassemble helper
// that returns a string. The recording test changes global page tables and a global flag, so it
// has to restore them before it ends.
struct Golden {
    // Label streamed into failure messages. The loop checks all rows from the same two source
    // lines, so this string is what tells a reader which row failed.
    const char* name;
    // Model number passed straight to the disassembler, not a chip name. The table uses 1 for its
    // 68000 rows, 2 for 68010, 3 and 4 for 68020 forms, 5 and 6 for 68030, and 7 upward for 68040
    // forms. Values outside 1 to 9 produce no text and so cannot be given as a row.
    int cpu;
    // Address of the opcode word. It is part of the expectation wherever a target is printed,
    // because displacements count from the extension word and not from the opcode. For "bne
    // short", 0x6604 at 0x1000 gives 0x1000 + 2 + 4 = $1006. In the model 2 "cmpi PC-relative" row
    // the immediate comes first, so the displacement sits at 0x1004 and the target is 0x1004 +
    // 0x10 = $1014. Changing the address of such a row means recomputing its text.
    uint32_t pc;
    // Instruction words in memory order, one 16-bit value per element, opcode first. A row may
    // hold more words than the instruction consumes: "rtd on 68000" supplies an operand, yet
    // expects the opcode alone to be taken as data. A MOVEM mask comes before the address
    // extension, so in "movem mask before ea" 0x0003 is the register list and 0x0010 the
    // displacement.
    std::vector<uint32_t> words;
    // Exact text, spacing included. Ordinary mnemonics are padded to eight columns, but the MMU
    // rows are not. Illegal words have one space after dc.w, whereas line A and line F words have
    // four. Notes after a semicolon, such as a model mark or a resolved target, are compared too,
    // so a change to any of them shows up here.
    const char* text;
    // Bytes consumed, opcode and extension words together. A byte immediate still occupies a whole
    // word, so "imm byte" expects 4. A word shown as dc.w counts 2 whatever follows it in the row,
    // so a caller stepping by this length would try the next word as a new opcode.
    int length;
};

// Neighbouring rows often feed the same bits to different instructions to pin down how they are
// read. 0x8000 is #-$8000 for addi.w but #$8000 for andi.w, and 0x12FF is #-$1 for addi.b because
// only the low byte counts. The MOVEM mask is reversed for -(An): 0xC040 has bits 15, 14 and 6
// set, which name registers 0, 1 and 9, hence D0-D1/A1. Runs do not cross from D7 to A0, so those
// two are joined by a slash. Row order carries no meaning, since memory is cleared between rows.
const Golden kGolden[] = {
    // the basic forms and the data lines
    {"rts", 1, 0x1000, {0x4E75}, "rts", 2},
    {"nop", 1, 0x1000, {0x4E71}, "nop", 2},
    {"illegal word", 1, 0x1000, {0x4AFC}, "dc.w $4afc; ILLEGAL", 2},
    {"ori to An", 1, 0x1000, {0x0008}, "dc.w $0008; ILLEGAL", 2},
    {"line A", 1, 0x1000, {0xA000}, "dc.w    $a000; opcode 1010", 2},
    {"line F", 1, 0x1000, {0xF600}, "dc.w    $f600; opcode 1111", 2},
    {"fpu on 68000", 1, 0x1000, {0xF200, 0x0422}, "dc.w    $f200; opcode 1111", 2},
    {"fpu branch on 68000", 1, 0x1000, {0xF280}, "dc.w    $f280; opcode 1111", 2},
    {"movec on 68000", 1, 0x1000, {0x4E7A}, "dc.w $4e7a; ILLEGAL", 2},
    {"rtd on 68000", 1, 0x1000, {0x4E74, 0x0008}, "dc.w $4e74; ILLEGAL", 2},
    {"branch with ff", 1, 0x1000, {0x60FF}, "dc.w $60ff; ILLEGAL", 2},
    {"move.b from An", 1, 0x1000, {0x1008}, "dc.w $1008; ILLEGAL", 2},
    {"move to PC-relative", 1, 0x1000, {0x35C0}, "dc.w $35c0; ILLEGAL", 2},
    {"move to immediate", 1, 0x1000, {0x39C0}, "dc.w $39c0; ILLEGAL", 2},
    {"btst # to immediate", 1, 0x1000, {0x083C}, "dc.w $083c; ILLEGAL", 2},
    {"addq.b to An", 1, 0x1000, {0x5208}, "dc.w $5208; ILLEGAL", 2},
    {"sub.b from An", 1, 0x1000, {0x9009}, "dc.w $9009; ILLEGAL", 2},
    {"tst.w An on 68000", 1, 0x1000, {0x4A48}, "dc.w $4a48; ILLEGAL", 2},
    {"cmpi PC-relative on 68000", 1, 0x1000, {0x0C3A, 0x0001, 0x0010}, "dc.w $0c3a; ILLEGAL", 2},
    // effective addresses
    {"(An)", 1, 0x1000, {0x1010}, "move.b  (A0), D0", 2},
    {"(An)+", 1, 0x1000, {0x1218}, "move.b  (A0)+, D1", 2},
    {"-(An)", 1, 0x1000, {0x2020}, "move.l  -(A0), D0", 2},
    {"An source", 1, 0x1000, {0x3008}, "move.w  A0, D0", 2},
    {"(d16,An) negative", 1, 0x1000, {0x3028, 0xFFFC}, "move.w  (-$4,A0), D0", 4},
    {"(d16,An) most negative", 1, 0x1000, {0x3028, 0x8000}, "move.w  (-$8000,A0), D0", 4},
    {"(d16,An) largest", 1, 0x1000, {0x3028, 0x7FFF}, "move.w  ($7fff,A0), D0", 4},
    {"abs.w unsigned", 1, 0x1000, {0x3038, 0x8000}, "move.w  $8000.w, D0", 4},
    {"abs.l both", 1, 0x1000, {0x33F9, 0x0001, 0x2345, 0x0011, 0x2233}, "move.w  $12345.l, $112233.l", 10},
    {"imm byte", 1, 0x1000, {0x103C, 0x12FF}, "move.b  #$ff, D0", 4},
    {"imm word", 1, 0x1000, {0x303C, 0x1234}, "move.w  #$1234, D0", 4},
    {"imm long", 1, 0x1000, {0x203C, 0x1234, 0x5678}, "move.l  #$12345678, D0", 6},
    {"to (A7)", 1, 0x1000, {0x3E80}, "move.w  D0, (A7)", 2},
    {"to abs.w", 1, 0x1000, {0x31C0, 0x1234}, "move.w  D0, $1234.w", 4},
    {"movea", 1, 0x1000, {0x3040}, "movea.w D0, A0", 2},
    {"(d16,PC)", 1, 0x1000, {0x41FA, 0x0010}, "lea     ($10,PC), A0; ($1012)", 4},
    {"(d16,PC) backwards", 1, 0x1000, {0x4EFA, 0xFFFE}, "jmp     (-$2,PC); ($1000)", 4},
    {"jsr (d16,PC)", 1, 0x1000, {0x4EBA, 0x0100}, "jsr     ($100,PC); ($1102)", 4},
    {"invalid field", 1, 0x1000, {0xF03D, 0x0000}, "pmove  INVALID 3d, tc", 4},
    // brief index words
    {"brief D1.l", 1, 0x1000, {0x3030, 0x1800}, "move.w  (A0,D1.l), D0", 4},
    {"brief D1.l -2", 1, 0x1000, {0x3030, 0x18FE}, "move.w  (-$2,A0,D1.l), D0", 4},
    {"brief $10 D1.w", 1, 0x1000, {0x3030, 0x1010}, "move.w  ($10,A0,D1.w), D0", 4},
    {"brief A3.l*4", 1, 0x1000, {0x3032, 0xBC00}, "move.w  (A2,A3.l*4), D0", 4},
    {"brief -$80 *8", 1, 0x1000, {0x3030, 0x7680}, "move.w  (-$80,A0,D7.w*8), D0", 4},
    {"brief PC", 1, 0x1000, {0x303B, 0x2004}, "move.w  ($4,PC,D2.w), D0", 4},
    {"brief PC zero *2", 1, 0x1000, {0x303B, 0xA200}, "move.w  (PC,A2.w*2), D0", 4},
    // full extension words (rendered for every model)
    {"full post-indexed", 1, 0x1000, {0x3030, 0x1526, 0x0010, 0x0020}, "move.w  ([$10,A0],D1.w*4,$20), D0", 8},
    {"full pre-indexed", 1, 0x1000, {0x3030, 0x1111}, "move.w  ([A0,D1.w]), D0", 4},
    {"full long outer", 1, 0x1000, {0x3030, 0x1113, 0xFFFF, 0xFFF0}, "move.w  ([A0,D1.w],-$10), D0", 8},
    {"full suppressed", 1, 0x1000, {0x3030, 0x01D0}, "move.w  0, D0", 4},
    {"full no base", 1, 0x1000, {0x3030, 0x01B0, 0x0001, 0x2345}, "move.w  ($12345,D0.w), D0", 8},
    {"full no index", 1, 0x1000, {0x3030, 0x0161, 0x0004}, "move.w  ([$4,A0]), D0", 6},
    {"full PC", 1, 0x1000, {0x303B, 0x1526, 0x0010, 0x0020}, "move.w  ([$10,PC],D1.w*4,$20), D0", 8},
    {"full long base most negative", 1, 0x1000, {0x3030, 0x0130, 0x8000, 0x0000},
     "move.w  (-$80000000,A0,D0.w), D0", 8},
    // immediates and signed-hexadecimal boundaries
    {"stop", 1, 0x1000, {0x4E72, 0x2700}, "stop    #$2700", 4},
    {"stop negative", 1, 0x1000, {0x4E72, 0x8000}, "stop    #-$8000", 4},
    {"moveq 1", 1, 0x1000, {0x7001}, "moveq   #$1, D0", 2},
    {"moveq -1", 1, 0x1000, {0x70FF}, "moveq   #-$1, D0", 2},
    {"moveq -$80", 1, 0x1000, {0x7080}, "moveq   #-$80, D0", 2},
    {"moveq $7f", 1, 0x1000, {0x7E7F}, "moveq   #$7f, D7", 2},
    {"moveq with bit 8", 1, 0x1000, {0x7100}, "dc.w $7100; ILLEGAL", 2},
    {"addq 1", 1, 0x1000, {0x5280}, "addq.l  #1, D0", 2},
    {"addq 8", 1, 0x1000, {0x5080}, "addq.l  #8, D0", 2},
    {"addq.w An", 1, 0x1000, {0x5248}, "addq.w  #1, A0", 2},
    {"subq.l", 1, 0x1000, {0x5198}, "subq.l  #8, (A0)+", 2},
    {"addi.w -$8000", 1, 0x1000, {0x0640, 0x8000}, "addi.w  #-$8000, D0", 4},
    {"andi.w unsigned", 1, 0x1000, {0x0240, 0x8000}, "andi.w  #$8000, D0", 4},
    {"addi.l -1", 1, 0x1000, {0x0680, 0xFFFF, 0xFFFF}, "addi.l  #-$1, D0", 6},
    {"addi.l most negative", 1, 0x1000, {0x0680, 0x8000, 0x0000}, "addi.l  #-$80000000, D0", 6},
    {"addi.b -$80", 1, 0x1000, {0x0600, 0x0080}, "addi.b  #-$80, D0", 4},
    {"addi.b $7f", 1, 0x1000, {0x0600, 0x007F}, "addi.b  #$7f, D0", 4},
    {"addi.b low byte", 1, 0x1000, {0x0600, 0x12FF}, "addi.b  #-$1, D0", 4},
    {"subi.w", 1, 0x1000, {0x0440, 0x0001}, "subi.w  #$1, D0", 4},
    {"cmpi.w", 1, 0x1000, {0x0C40, 0x7FFF}, "cmpi.w  #$7fff, D0", 4},
    {"ori.b", 1, 0x1000, {0x0000, 0x00FF}, "ori.b   #$ff, D0", 4},
    {"ori.l", 1, 0x1000, {0x0080, 0xFFFF, 0xFFFF}, "ori.l   #$ffffffff, D0", 6},
    {"eori.w (A0)", 1, 0x1000, {0x0A50, 0x1234}, "eori.w  #$1234, (A0)", 4},
    {"ori CCR", 1, 0x1000, {0x003C, 0x001F}, "ori     #$1f, CCR", 4},
    {"andi CCR low byte", 1, 0x1000, {0x023C, 0x12FF}, "andi    #$ff, CCR", 4},
    {"eori CCR", 1, 0x1000, {0x0A3C, 0x0001}, "eori    #$1, CCR", 4},
    {"ori SR", 1, 0x1000, {0x007C, 0x0700}, "ori     #$700, SR", 4},
    {"andi SR", 1, 0x1000, {0x027C, 0xF8FF}, "andi    #$f8ff, SR", 4},
    {"eori SR", 1, 0x1000, {0x0A7C, 0x2000}, "eori    #$2000, SR", 4},
    {"link -8", 1, 0x1000, {0x4E56, 0xFFF8}, "link    A6, #-$8", 4},
    {"link -$8000", 1, 0x1000, {0x4E50, 0x8000}, "link    A0, #-$8000", 4},
    {"adda.w unsigned imm", 1, 0x1000, {0xD0FC, 0x8000}, "adda.w  #$8000, A0", 4},
    {"muls.w imm", 1, 0x1000, {0xC1FC, 0xFFFF}, "muls.w  #$ffff, D0", 4},
    {"divs.w imm", 1, 0x1000, {0x83FC, 0x0010}, "divs.w  #$10, D1", 4},
    // bit operations and MOVEP
    {"btst Dx", 1, 0x1000, {0x0310}, "btst    D1, (A0)", 2},
    {"btst Dx, #", 1, 0x1000, {0x013C, 0x0012}, "btst    D0, #$12", 4},
    {"btst #", 1, 0x1000, {0x0800, 0x0007}, "btst    #$7, D0", 4},
    {"bset #", 1, 0x1000, {0x08D0, 0x0003}, "bset    #$3, (A0)", 4},
    {"bclr # low byte", 1, 0x1000, {0x0880, 0x011F}, "bclr    #$1f, D0", 4},
    {"bchg Dx", 1, 0x1000, {0x0150}, "bchg    D0, (A0)", 2},
    {"movep.w to register", 1, 0x1000, {0x0108, 0x0004}, "movep.w ($4,A0), D0", 4},
    {"movep.l to memory", 1, 0x1000, {0x01C9, 0x0010}, "movep.l D0, ($10,A1)", 4},
    {"movep unsigned", 1, 0x1000, {0x0348, 0xFFFF}, "movep.l ($ffff,A0), D1", 4},
    // line 4
    {"negx.b", 1, 0x1000, {0x4000}, "negx.b  D0", 2},
    {"clr.w", 1, 0x1000, {0x4251}, "clr.w   (A1)", 2},
    {"neg.l", 1, 0x1000, {0x4487}, "neg.l   D7", 2},
    {"not.b", 1, 0x1000, {0x4600}, "not.b   D0", 2},
    {"tst.l", 1, 0x1000, {0x4A80}, "tst.l   D0", 2},
    {"move from SR", 1, 0x1000, {0x40C0}, "move    SR, D0", 2},
    {"move to CCR", 1, 0x1000, {0x44FC, 0x0010}, "move    #$10, CCR", 4},
    {"move to SR", 1, 0x1000, {0x46FC, 0x2700}, "move    #$2700, SR", 4},
    {"nbcd", 1, 0x1000, {0x4800}, "nbcd    D0", 2},
    {"pea abs.l", 1, 0x1000, {0x4879, 0x00C0, 0x0000}, "pea     $c00000.l", 6},
    {"swap", 1, 0x1000, {0x4841}, "swap    D1", 2},
    {"ext.w", 1, 0x1000, {0x4882}, "ext.w   D2", 2},
    {"ext.l", 1, 0x1000, {0x48C3}, "ext.l   D3", 2},
    {"tas", 1, 0x1000, {0x4AD0}, "tas     (A0)", 2},
    {"trap", 1, 0x1000, {0x4E4F}, "trap    #$f", 2},
    {"unlk", 1, 0x1000, {0x4E5E}, "unlk    A6", 2},
    {"move to USP", 1, 0x1000, {0x4E60}, "move    A0, USP", 2},
    {"move from USP", 1, 0x1000, {0x4E6F}, "move    USP, A7", 2},
    {"reset", 1, 0x1000, {0x4E70}, "reset", 2},
    {"rte", 1, 0x1000, {0x4E73}, "rte", 2},
    {"trapv", 1, 0x1000, {0x4E76}, "trapv", 2},
    {"rtr", 1, 0x1000, {0x4E77}, "rtr", 2},
    {"chk.w", 1, 0x1000, {0x4181}, "chk.w   D1, D0", 2},
    {"lea abs.l", 1, 0x1000, {0x43F9, 0x0010, 0xF000}, "lea     $10f000.l, A1", 6},
    // register lists
    {"movem all to -(A7)", 1, 0x1000, {0x48E7, 0xFFFE}, "movem.l D0-D7/A0-A6, -(A7)", 4},
    {"movem all from (A7)+", 1, 0x1000, {0x4CDF, 0x7FFF}, "movem.l (A7)+, D0-D7/A0-A6", 4},
    {"movem pair to -(A7)", 1, 0x1000, {0x48E7, 0xC040}, "movem.l D0-D1/A1, -(A7)", 4},
    {"movem mixed runs", 1, 0x1000, {0x4CD0, 0x4387}, "movem.l (A0), D0-D2/D7/A0-A1/A6", 4},
    {"movem mixed runs reversed", 1, 0x1000, {0x48E7, 0xE1C2}, "movem.l D0-D2/D7/A0-A1/A6, -(A7)", 4},
    {"movem single A7", 1, 0x1000, {0x4CDF, 0x8000}, "movem.l (A7)+, A7", 4},
    {"movem alternating", 1, 0x1000, {0x4CD0, 0x5555}, "movem.l (A0), D0/D2/D4/D6/A0/A2/A4/A6", 4},
    {"movem empty", 1, 0x1000, {0x48D0, 0x0000}, "movem.l , (A0)", 4},
    {"movem.w to memory", 1, 0x1000, {0x4891, 0x0101}, "movem.w D0/A0, (A1)", 4},
    {"movem mask before ea", 1, 0x1000, {0x4CA8, 0x0003, 0x0010}, "movem.w ($10,A0), D0-D1", 6},
    // line 5 and 6: conditions and branch targets
    {"st", 1, 0x1000, {0x50C0}, "st      D0", 2},
    {"sf", 1, 0x1000, {0x51D0}, "sf      (A0)", 2},
    {"sne", 1, 0x1000, {0x56C0}, "sne     D0", 2},
    {"sle", 1, 0x1000, {0x5FC0}, "sle     D0", 2},
    {"dbra", 1, 0x1000, {0x51C8, 0xFFFE}, "dbra    D0, $1000", 4},
    {"dbeq", 1, 0x1000, {0x57C8, 0xFFFE}, "dbeq    D0, $1000", 4},
    {"dbt", 1, 0x1000, {0x50C8, 0x0002}, "dbt     D0, $1004", 4},
    {"dble", 1, 0x1000, {0x5FCF, 0xFFFC}, "dble    D7, $ffe", 4},
    {"bne short", 1, 0x1000, {0x6604}, "bne     $1006", 2},
    {"bne word", 1, 0x1000, {0x6600, 0xFFFE}, "bne     $1000", 4},
    {"bra to itself", 1, 0x1000, {0x60FE}, "bra     $1000", 2},
    {"bsr word", 1, 0x1000, {0x6100, 0x0100}, "bsr     $1102", 4},
    {"bsr -$80", 1, 0x1000, {0x6180}, "bsr     $f82", 2},
    {"ble $7f", 1, 0x1000, {0x6F7F}, "ble     $1081", 2},
    {"beq 32-bit sum", 1, 0x1000, {0x6700, 0x8000}, "beq     $ffff9002", 4},
    // lines 8 to D
    {"or.w ea", 1, 0x1000, {0x8041}, "or.w    D1, D0", 2},
    {"or.w to memory", 1, 0x1000, {0x8150}, "or.w    D0, (A0)", 2},
    {"sbcd registers", 1, 0x1000, {0x8302}, "sbcd    D2, D1", 2},
    {"sbcd memory", 1, 0x1000, {0x8108}, "sbcd    -(A0), -(A0)", 2},
    {"divu", 1, 0x1000, {0x80C1}, "divu.w  D1, D0", 2},
    {"sub.w An", 1, 0x1000, {0x9049}, "sub.w   A1, D0", 2},
    {"suba.l", 1, 0x1000, {0x93C8}, "suba.l  A0, A1", 2},
    {"subx.b", 1, 0x1000, {0x9101}, "subx.b  D1, D0", 2},
    {"subx.w memory", 1, 0x1000, {0x934A}, "subx.w  -(A2), -(A1)", 2},
    {"cmp.w", 1, 0x1000, {0xB041}, "cmp.w   D1, D0", 2},
    {"cmpa.w", 1, 0x1000, {0xB0C8}, "cmpa.w  A0, A0", 2},
    {"cmpa.l", 1, 0x1000, {0xB3C9}, "cmpa.l  A1, A1", 2},
    {"eor.w", 1, 0x1000, {0xB340}, "eor.w   D1, D0", 2},
    {"cmpm.w", 1, 0x1000, {0xB348}, "cmpm.w  (A0)+, (A1)+", 2},
    {"and.w", 1, 0x1000, {0xC041}, "and.w   D1, D0", 2},
    {"mulu", 1, 0x1000, {0xC0C1}, "mulu.w  D1, D0", 2},
    {"abcd registers", 1, 0x1000, {0xC101}, "abcd    D1, D0", 2},
    {"abcd memory", 1, 0x1000, {0xC30A}, "abcd    -(A2), -(A1)", 2},
    {"exg data", 1, 0x1000, {0xC141}, "exg     D0, D1", 2},
    {"exg address", 1, 0x1000, {0xC34A}, "exg     A1, A2", 2},
    {"exg mixed", 1, 0x1000, {0xC388}, "exg     D1, A0", 2},
    {"add.l An", 1, 0x1000, {0xD088}, "add.l   A0, D0", 2},
    {"adda.l", 1, 0x1000, {0xD1C8}, "adda.l  A0, A0", 2},
    {"addx.l memory", 1, 0x1000, {0xD38A}, "addx.l  -(A2), -(A1)", 2},
    // line E
    {"lsl.w #2", 1, 0x1000, {0xE548}, "lsl.w   #2, D0", 2},
    {"ror.l D0", 1, 0x1000, {0xE0B8}, "ror.l   D0, D0", 2},
    {"rol.w (A0)", 1, 0x1000, {0xE7D0}, "rol.w   (A0)", 2},
    {"asr.b #1", 1, 0x1000, {0xE200}, "asr.b   #1, D0", 2},
    {"asr.b #8", 1, 0x1000, {0xE000}, "asr.b   #8, D0", 2},
    {"lsl.l D1", 1, 0x1000, {0xE3A8}, "lsl.l   D1, D0", 2},
    {"roxr.w memory", 1, 0x1000, {0xE4D0}, "roxr.w  (A0)", 2},
    {"roxl.w (A0)+", 1, 0x1000, {0xE5D8}, "roxl.w  (A0)+", 2},
    {"asl.w abs.w", 1, 0x1000, {0xE1F8, 0x1000}, "asl.w   $1000.w", 4},
    {"bitfield on 68000", 1, 0x1000, {0xE9C0, 0x1042}, "dc.w $e9c0; ILLEGAL", 2},
    // coprocessor 0 (MMU), every model
    {"pvalid VAL", 1, 0x1000, {0xF000, 0x2800}, "pvalid VAL, D0", 4},
    {"pvalid An", 1, 0x1000, {0xF000, 0x2C03}, "pvalid A3, D0", 4},
    {"pflushr ea", 1, 0x1000, {0xF000, 0xA000}, "pflushr D0", 4},
    {"pflushr fields", 1, 0x1000, {0xF000, 0x3034}, "pflushr 14, 1, D0", 4},
    {"pload read", 1, 0x1000, {0xF000, 0x2201}, "pload  #1, D0", 4},
    {"pload write", 1, 0x1000, {0xF000, 0x2015}, "pload  D0, #21", 4},
    {"ptest", 1, 0x1000, {0xF000, 0x8210}, "ptest #16, D0", 4},
    {"pmove register first", 1, 0x1000, {0xF000, 0x4200}, "pmove  tc, D0", 4},
    {"pmove register second", 1, 0x1000, {0xF010, 0x4C00}, "pmove  (A0), crp", 4},
    {"pmovefd", 1, 0x1000, {0xF010, 0x4D00}, "pmovefd  (A0), crp", 4},
    {"pmove to mmusr", 1, 0x1000, {0xF000, 0x6000}, "pmove  D0, mmusr", 4},
    {"pmove from mmusr", 1, 0x1000, {0xF000, 0x6200}, "pmove  mmusr, D0", 4},
    {"pmove unknown", 1, 0x1000, {0xF000, 0xC000}, "pmove [unknown form] D0", 4},
    {"pmove abs.l", 1, 0x1000, {0xF039, 0x4000, 0x0010, 0x0000}, "pmove  $100000.l, tc", 8},
    {"MMU 001 group", 1, 0x1000, {0xF040}, "MMU 001 group", 2},
    {"MMU 001 group over trapcc", 1, 0x1000, {0xF07A, 0x0000}, "MMU 001 group", 2},
    {"pbcc dbcc form", 1, 0x1000, {0xF048, 0x0003, 0x0010}, "pblc 1012", 6},
    {"pbcc word", 1, 0x1000, {0xF081, 0x0010}, "pbbc 1012", 4},
    {"pbcc long", 1, 0x1000, {0xF0C2, 0x0000, 0x0100}, "pbls 1102", 6},
    // 68010
    {"movec to register", 2, 0x1000, {0x4E7A, 0x0801}, "movec VBR, D0; (1+)", 4},
    {"movec from register", 2, 0x1000, {0x4E7B, 0x8801}, "movec A0, VBR; (1+)", 4},
    {"movec unknown", 2, 0x1000, {0x4E7A, 0x1FFF}, "movec $fff, D1; (?)", 4},
    {"movec 68040 register", 2, 0x1000, {0x4E7A, 0x0806}, "movec URP, D0; (4+)", 4},
    {"move from CCR", 2, 0x1000, {0x42C0}, "move    CCR, D0; (1+)", 2},
    {"move from CCR on 68000", 1, 0x1000, {0x42C0}, "dc.w $42c0; ILLEGAL", 2},
    {"bkpt", 2, 0x1000, {0x484F}, "bkpt #7; (1+)", 2},
    {"moves to memory", 2, 0x1000, {0x0E50, 0x1800}, "moves.w D1, (A0); (1+)", 4},
    {"moves to register", 2, 0x1000, {0x0E10, 0x9000}, "moves.b (A0), A1; (1+)", 4},
    {"rtd", 2, 0x1000, {0x4E74, 0x0008}, "rtd     #$8; (1+)", 4},
    {"cmpi PC-relative", 2, 0x1000, {0x0C3A, 0x0001, 0x0010}, "cmpi.b  #$1, ($10,PC); (2+); ($1014)", 6},
    {"bra.l on 68010", 2, 0x1000, {0x60FF, 0x0000, 0x0010}, "dc.w $60ff; ILLEGAL", 2},
    // 68020
    {"bra.l", 3, 0x1000, {0x60FF, 0x0000, 0x0010}, "bra     $1012; (2+)", 6},
    {"bne.l", 4, 0x1000, {0x66FF, 0xFFFF, 0xFFFE}, "bne     $1000; (2+)", 6},
    {"tst.w An", 4, 0x1000, {0x4A48}, "tst.w   A0; (2+)", 2},
    {"tst.b immediate", 4, 0x1000, {0x4A3C, 0x0012}, "tst.b   #$12; (2+)", 4},
    {"muls.l", 4, 0x1000, {0x4C01, 0x0800}, "muls.l  D1, D0; (2+)", 4},
    {"divs.l 64-bit", 4, 0x1000, {0x4C41, 0x1C02}, "divs.l  D1, D2:D1; (2+)", 4},
    {"divul.l", 4, 0x1000, {0x4C41, 0x1002}, "divul.l D1, D2:D1; (2+)", 4},
    {"extb.l", 4, 0x1000, {0x49C0}, "extb.l  D0; (2+)", 2},
    {"link.l", 4, 0x1000, {0x4808, 0xFFFF, 0xFFF0}, "link    A0, #-$10; (2+)", 6},
    {"bfextu", 4, 0x1000, {0xE9C0, 0x1042}, "bfextu  D0 {1:2}, D1; (2+)", 4},
    {"bfins registers", 4, 0x1000, {0xEFD0, 0x0820}, "bfins   D0, (A0) {D0:D0}; (2+)", 4},
    {"bfclr width 32", 4, 0x1000, {0xECC0, 0x0000}, "bfclr   D0 {0:32}; (2+)", 4},
    {"cas.w", 4, 0x1000, {0x0CD0, 0x0081}, "cas.w   D1, D2, (A0); (2+)", 4},
    {"cas2.w", 4, 0x1000, {0x0CFC, 0x8081, 0x9042}, "cas2.w  D1:D2, D2:D1, (A0):(A1); (2+)", 6},
    {"chk2.w", 4, 0x1000, {0x02D0, 0x1800}, "chk2.w  (A0), D1; (2+)", 4},
    {"cmp2.w", 4, 0x1000, {0x02D0, 0x1000}, "cmp2.w  (A0), D1; (2+)", 4},
    {"chk.l", 4, 0x1000, {0x4100}, "chk.l   D0, D0; (2+)", 2},
    {"pack memory", 4, 0x1000, {0x8149, 0x0010}, "pack    -(A1), -(A0), #$10; (2+)", 4},
    {"unpk registers", 4, 0x1000, {0x8380, 0x0000}, "unpk    D0, D1, #$0; (2+)", 4},
    {"trapne", 4, 0x1000, {0x56FC}, "trapne; (2+)", 2},
    {"trapeq.w", 4, 0x1000, {0x57FA, 0x0010}, "trapeq  #$10; (2+)", 4},
    {"callm", 4, 0x1000, {0x06D0, 0x0003}, "callm   #$3, (A0); (2)", 4},
    {"callm on 68030", 5, 0x1000, {0x06D0, 0x0003}, "dc.w $06d0; ILLEGAL", 2},
    {"rtm", 4, 0x1000, {0x06C9}, "rtm     A1; (2+)", 2},
    {"cpBcc", 4, 0x1000, {0xF281, 0x0000, 0x0010}, "1beq    $1014; 10 (extension = 0) (2-3)", 6},
    {"fsave", 4, 0x1000, {0xF310}, "fsave   (A0)", 2},
    {"frestore", 4, 0x1000, {0xF350}, "frestore (A0)", 2},
    {"cpSAVE", 4, 0x1000, {0xF710}, "3save   (A0); (2-3)", 2},
    {"cpRESTORE", 4, 0x1000, {0xF750}, "3restore (A0); (2-3)", 2},
    {"cpDBcc", 4, 0x1000, {0xF248, 0x0001, 0xFFFC}, "1dbeq   D0,$1000; fffffffc (extension = 1) (2-3)", 6},
    {"cpScc", 4, 0x1000, {0xF240, 0x000E}, "1sne    D0; (extension = e) (2-3)", 4},
    {"cpTRAPcc", 4, 0x1000, {0xF27C, 0x000F}, "1trapt   ; (extension = f) (2-3)", 4},
    {"cpGEN", 4, 0x1000, {0xFA00, 0x1234}, "5gen    $1234; (2-3)", 4},
    {"cache row on 68020", 4, 0x1000, {0xF4D8}, "dc.w    $f4d8; opcode 1111", 2},
    {"fpu on 68020", 4, 0x1000, {0xF200, 0x0422}, "dc.w    $f200; opcode 1111", 2},
    // 68030 and 68040
    {"fadd registers", 7, 0x1000, {0xF200, 0x0422}, "fadd.x   FP1, FP0", 4},
    {"fmovecr", 7, 0x1000, {0xF200, 0x5C01}, "fmovecr   #$1, fp0", 4},
    {"fadd.s memory", 5, 0x1000, {0xF210, 0x4422}, "fadd.s   (A0), FP0", 4},
    {"fmove.d immediate", 7, 0x1000, {0xF23C, 0x5400, 0x3FF0, 0x0000, 0x0000, 0x0000},
     "fmove.d   #$3ff0000000000000, FP0", 12},
    {"fmove to memory", 7, 0x1000, {0xF210, 0x6800}, "fmove.x   FP0, (A0)", 4},
    {"fmovem.x to -(A7)", 7, 0x1000, {0xF227, 0xE0FF}, "fmovem.x   FP0-FP7, -(A7)", 4},
    {"fmovem.l control", 7, 0x1000, {0xF210, 0xBC00}, "fmovem.l   fpcr/fpsr/fpiar, (A0)", 4},
    // Without fpcr the control list starts with the "/" of its next name.
    {"fmovem.l fpsr only", 7, 0x1000, {0xF210, 0x8800}, "fmovem.l   (A0), /fpsr", 4},
    {"fmovem.l fpsr and fpiar", 5, 0x1000, {0xF210, 0xAC00}, "fmovem.l   /fpsr/fpiar, (A0)", 4},
    {"fmovem.l fpcr and fpiar", 7, 0x1000, {0xF210, 0xB400}, "fmovem.l   fpcr/fpiar, (A0)", 4},
    {"unknown fpu opmode", 7, 0x1000, {0xF200, 0x0007}, "FPU (?)", 4},
    {"cinva", 7, 0x1000, {0xF4D8}, "cinva   3; (4)", 2},
    {"cinvl over cpDBcc", 7, 0x1000, {0xF448}, "cinvl   1, (A0); (4)", 2},
    {"cpushl", 7, 0x1000, {0xF468}, "cpushl  1, (A0); (4)", 2},
    {"cinv bad scope", 7, 0x1000, {0xF400}, "cinv (illegal scope); (4)", 2},
    {"move16 post-increment", 7, 0x1000, {0xF620, 0x1000}, "move16  (A0)+, (A1)+; (4)", 4},
    {"move16 absolute", 7, 0x1000, {0xF608, 0x0001, 0x0000}, "move16  $10000, (A0)+; (4)", 6},
    {"move16 on 68030", 6, 0x1000, {0xF608, 0x0001, 0x0000}, "dc.w    $f608; opcode 1111", 2},
    {"pflusha", 9, 0x1000, {0xF518}, "pflusha; (4)", 2},
    {"pflushn", 8, 0x1000, {0xF501}, "pflushn (A1); (4)", 2},
};

// Supplies the suite name and adds no state of its own. The trailing underscore keeps it apart
// from the row type, which already uses the plain name in this namespace.
class Golden_ : public DasmMemory {};

TEST_F(Golden_, EveryRowGivesItsTextAndLength) {
    for (const Golden& row : kGolden) {
        // Rows reuse address 0x1000, so words of a longer row would otherwise stay behind a
        // shorter one. The 0x0422 of "fpu on 68000", for example, would follow the single word of
        // the next row, and a result could then depend on row order.
        clear();
        uint32_t at = row.pc;
        for (uint32_t w : row.words) {
            // Goes through the memory helper rather than a byte array, so the disassembler fetches
            // the words by address as it would from a running machine.
            put_word(at, w);
            // Addresses count bytes, so one word advances the position by two.
            at += 2;
        }
        int length = 0;
        std::string text = disassemble(row.pc, row.cpu, &length);
        // Non-fatal checks let the loop finish, so one run reports all wrong rows. The left side
        // is a std::string, which makes this a comparison of characters and not of pointers.
        EXPECT_EQ(text, row.text) << row.name;
        EXPECT_EQ(length, row.length) << row.name;
    }
}

// Counterpart of the model-specific rows: tst.w A0 is an illegal word at model 1 and gains a
// "(2+)" note at model 4, while this MOVE has to give the same text with no note at all nine
// models. It catches a model check placed too early in the decoding.
TEST_F(Golden_, SameWordsDisassembleTheSameAtEveryModelWithoutAGate) {
    // One opcode and two absolute long addresses make five words, which is where the expected
    // length of 10 comes from. Memory is written once because disassembling only reads it.
    put_words(0x1000, {0x33F9, 0x0001, 0x2345, 0x0011, 0x2233});
    for (int cpu = 1; cpu <= 9; cpu++) {
        int length = 0;
        EXPECT_EQ(disassemble(0x1000, cpu, &length), "move.w  $12345.l, $112233.l") << cpu;
        EXPECT_EQ(length, 10);
    }
}

// Covers the fetch address only. Printed targets are not reduced in the same way: the "beq 32-bit
// sum" row adds -$8000 to 0x1002 and expects the full $ffff9002. Masking inside the target
// calculation would break that row, and dropping the mask from the fetch would break this test.
TEST_F(Golden_, FetchWrapsWithin24BitsOnThe68000) {
    // Last even address of the 24-bit space, so the word fits exactly below the wrap.
    put_word(0xFFFFFE, 0x4E71);
    int length = 0;
    // Bit 24 is set in the requested address: 0x1FFFFFE AND 0xFFFFFF is 0xFFFFFE, where the word
    // was stored. nop has no operands, so the result rests on this one fetch.
    EXPECT_EQ(disassemble(0x1FFFFFE, 1, &length), "nop");
    EXPECT_EQ(length, 2);
}

TEST_F(Golden_, UnmappedWordsReadAsAllOnes) {
    // Page 0x40 has no host memory: the word reads 0xFFFF without a bus access.
    int length = 0;
    // The top four bits of 0xFFFF select line F, and its coprocessor field is 7, not 0, so model 1
    // prints the line F data form with four spaces and not the ILLEGAL form. The length stays 2 as
    // for other data lines, so a listing can move on through a hole in memory.
    EXPECT_EQ(disassemble(0x400000, 1, &length), "dc.w    $ffff; opcode 1111");
    EXPECT_EQ(length, 2);
}

// Imitates that state by hand for page 0 only, which is enough because 0x1000 lies in it. The
// opcode is stored first, while the page is still mapped in the normal way.
TEST_F(Golden_, WhileVerifyRecordsTheRealPagesAreRead) {
    // During a recorded block every page is null and the real tables wait in
    // the shadow tables.
    put_word(0x1000, 0x4E75);
    // Kept so that the shadow slot can get its earlier value back. The tables are global, and a
    // leftover pointer would reach whatever uses them next in this process.
    uint8_t* saved_shadow = shadow_read_pages[0];
    // Has to come before the normal entry is nulled, since from then on the shadow slot holds the
    // pointer that the restore step relies on.
    shadow_read_pages[0] = read_pages[0];
    // Page 0 now looks unmapped. A disassembler that consulted only this table would read 0xFFFF
    // and return the line F data text instead of rts.
    read_pages[0] = nullptr;
    // Raised after both pointers are in place, so the flag is never set while the tables still
    // have their normal layout.
    verify_recording = 1;
    int length = 0;
    std::string text = disassemble(0x1000, 1, &length);
    // Lowered before the pointers go back, mirroring the set-up. The text is already held in a
    // local string, so the check can wait until the global state is normal again.
    verify_recording = 0;
    // Reads the real pointer out of the shadow slot, so it must run before the next line
    // overwrites that slot.
    read_pages[0] = shadow_read_pages[0];
    shadow_read_pages[0] = saved_shadow;
    EXPECT_EQ(text, "rts");
}

// A return of 0 is the only sign of a rejected model. Even a word shown as data returns 2, so 0
// cannot be mistaken for a decoded instruction. The buffer does not receive so much as a
// terminator, and a caller must test the result before treating the buffer as a string.
TEST_F(Golden_, ModelsOutsideTheRangeLeaveTheBufferUntouched) {
    put_word(0x1000, 0x4E75);
    // 0 and 10 lie directly beside the accepted range of 1 to 9 and catch an off-by-one bound. The
    // negative value catches a check of the upper bound alone.
    for (int cpu : {-1, 0, 10, 11, 1000}) {
        char out[32];
        // A filler other than zero makes a stray terminator as visible as stray text.
        memset(out, 'x', sizeof out);
        EXPECT_EQ(dasm68k_disassemble(out, sizeof out, 0x1000, cpu), 0) << cpu;
        // Fatal on purpose of brevity: one changed byte ends the test instead of reporting up to
        // 32 failures for the same cause.
        for (char c : out) ASSERT_EQ(c, 'x') << cpu;
    }
}

// Tries each capacity from nothing to slightly more than enough. The text has 33 characters, so
// size 34 is the first that holds it with its terminator, and size 35 shows that spare room adds
// nothing to the string.
TEST_F(Golden_, ALongTextIsCutToTheBufferNeverOverrun) {
    put_words(0x1000, {0x3030, 0x1526, 0x0010, 0x0020});
    const std::string full = "move.w  ([$10,A0],D1.w*4,$20), D0";
    for (size_t size = 0; size <= full.size() + 2; size++) {
        char out[64];
        memset(out, '#', sizeof out);
        // The result counts instruction bytes, four words here, and not characters written. It
        // stays 8 even at size 0, so a caller can step through code with a buffer too small for
        // the text, but cannot detect a cut from this value.
        EXPECT_EQ(dasm68k_disassemble(out, size, 0x1000, 1), 8) << size;
        // With size 0 not even a terminator may be written. The array then holds only filler, and
        // reading it as a string would run past its end.
        if (size > 0) {
            // One byte is reserved for the terminator: size 1 gives an empty string, and size 9
            // gives "move.w" with its two padding spaces. At size 35 substr stops at the end of
            // the text, so the same expression also serves the case with room to spare.
            EXPECT_EQ(std::string(out), full.substr(0, size - 1)) << size;
        }
        // Starts at the first byte beyond the stated capacity. The array is 64 bytes and the
        // largest size 35, so at least 29 guard bytes remain to reveal an overrun.
        for (size_t i = size; i < sizeof out; i++) ASSERT_EQ(out[i], '#') << size;
    }
}

// The complete line would be "lea     ($10,PC), A0; ($1012)", 29 characters. The target note is
// tied to the same limit as the operands, so once the operands are cut no part of it may appear
// after them or beyond the buffer.
TEST_F(Golden_, TheCommentIsCutWithTheText) {
    put_words(0x1000, {0x41FA, 0x0010});
    char out[20];
    memset(out, '#', sizeof out);
    // The stated size is 16 although the array has 20 bytes, which leaves four guard bytes.
    // Fifteen characters fit before the terminator: eight for the padded mnemonic and seven for
    // "($10,PC", so the cut falls just before the closing bracket.
    dasm68k_disassemble(out, 16, 0x1000, 1);
    EXPECT_STREQ(out, "lea     ($10,PC");
    for (size_t i = 16; i < sizeof out; i++) EXPECT_EQ(out[i], '#');
}

}  // namespace
