// The disassembler's instruction templates: one formatter per instruction
// form and the pattern table that names them. Every formatter writes its text
// with dasm68k_emit: a lower-case mnemonic with its size suffix padded to 8
// characters, then the operands separated by ", ".
// A formatter fetches its own extension words (immediate, register mask,
// displacement, second opcode word) before those of its effective address.
// Rows for later models carry a gate of model bits; outside it they fetch
// nothing and print a data line instead.
//
// Operand fields of the opcode word:  15..12 line | 11..9 x | 8..6 mode/size | 5..0 EA
#include <cstdio>

#include "dasm68k_table.h"

// ---- operand sources -------------------------------------------------------

static uint32_t op_x() { return dasm_opcode >> 9 & 7; }
// Bits 0-2 are the register number of the operand that is not an effective address: Dy or Ay in
// addx, exg and movep, or the displacement's base or counter in link and DBcc.
static uint32_t op_y() { return dasm_opcode & 7; }
// The 6-bit field keeps the mode in bits 3-5 and the register in bits 0-2, which is the layout
// dasm68k_format_ea expects. MOVE's destination has the two swapped and is rebuilt in
// dasm68k_move.
static uint32_t op_ea() { return dasm_opcode & 0x3F; }
// Value 3 is not a size and would run past kSizeLetter. The pattern rows keep it out: forms that
// print a size through this function are listed only with bits 6-7 equal to 0, 1 or 2. The
// bit-operation formatters use all four values, but as an index into kBitNames.
static int op_size() { return (int)(dasm_opcode >> 6 & 3); }  // 0 byte, 1 word, 2 long
// The three-bit field cannot hold 8, so 0 stands for it: an x field of 0 prints #8, while 1 to 7
// print as they are. The quick arithmetic and the shifts by a constant count share this rule.
static int op_quick() { return op_x() ? (int)op_x() : 8; }
// The narrowing cast makes bit 7 the sign: 0xFE becomes -2. Callers cast the result back to
// uint32_t and add it to an address, so a backward displacement wraps to the right 32-bit value.
static int32_t sext8(uint32_t v) { return (int8_t)(v & 0xFF); }
static int32_t sext16(uint32_t v) { return (int16_t)(v & 0xFFFF); }

// Indexed by the 0, 1, 2 size code used throughout the disassembler; there is no entry for 3.
static const char kSizeLetter[3] = {'b', 'w', 'l'};

// The order is the 4-bit condition field of the opcode, so the position is the meaning. Entries 0
// and 1 serve Scc, DBcc and TRAPcc; for branches the same two codes are bra and bsr, which
// branch_name handles itself.
static const char* const kConditions[16] = {
    "t", "f", "hi", "ls", "cc", "cs", "ne", "eq", "vc", "vs", "pl", "mi", "ge", "lt", "gt", "le",
};
// Indexed by a 5-bit predicate. Callers mask with 0x1F, so the index cannot leave the table.
static const char* const kFpuConditions[32] = {
    "f",  "eq",  "ogt", "oge", "olt", "ole", "ogl",  "or",  "un",  "ueq", "ugt",
    "uge", "ult", "ule", "ne",  "t",   "sf",  "seq",  "gt",  "ge",  "lt",  "le",
    "gl", "gle", "ngle", "ngl", "nle", "nlt", "nge", "ngt", "sne", "st",
};
// Indexed by bits 10-12 of the MMU extension word, see fmt_mmu_general.
static const char* const kMmuRegisters[8] = {"tc", "drp", "srp", "crp", "cal", "val", "sccr", "acr"};
// Indexed by a 4-bit condition, which comes from the opcode for the branches and from the
// extension word for the decrement-and-branch form.
static const char* const kMmuConditions[16] = {
    "bs", "bc", "ls", "lc", "ss", "sc", "as", "ac", "ws", "wc", "is", "ic", "gs", "gc", "cs", "cc",
};

// A mnemonic with its size suffix, for "%-8s" padding: "add.b", "movea.l".
static const char* sized(const char* name, int size) {
    // One shared buffer: a second call overwrites the first mnemonic, so an emit can use only one
    // sized name. That is enough, since an instruction has one mnemonic.
    static char buffer[16];
    snprintf(buffer, sizeof buffer, "%s.%c", name, kSizeLetter[size]);
    return buffer;
}

// The "#" + signed hexadecimal immediate of a size, fetched from the stream.
static const char* signed_imm(int size) {
    // The text is copied into a buffer of its own, so it stays intact while the effective address
    // is rendered afterwards.
    static char buffer[16];
    // A byte immediate still takes a whole word of the instruction stream, so size 0 fetches 16
    // bits like size 1. Fetching less would misplace the extension words that follow.
    uint32_t v = size == 2 ? dasm68k_fetch32() : dasm68k_fetch16();
    const char* text = size == 2 ? dasm68k_hex32_signed(v) : size == 1 ? dasm68k_hex16_signed(v)
                                                                     : dasm68k_hex8_signed(v);
    snprintf(buffer, sizeof buffer, "#%s", text);
    return buffer;
}

// A general register of an extension word: bit 15 A/D, bits 12-14 number.
static char ext_reg_kind(uint32_t w) { return (w & 0x8000) ? 'A' : 'D'; }
// The mask drops the A/D bit that sits just above the number: 0x9000 >> 12 is 9, and 9 & 7 is 1,
// which together with the kind 'A' reads as A1.
static uint32_t ext_reg_number(uint32_t w) { return w >> 12 & 7; }

// The gate of a row for later models: outside it the row prints a data line.
static bool gate(uint32_t models) {
    // A formatter with a gate calls it before its first fetch. When the gate refuses, dasm_pc has
    // not moved past any extension word and the data line covers the opcode word alone. Keep the
    // call first in new formatters.
    if (cpu_type_bit & models) return true;
    // Opcodes of line F get the same text as fmt_line_f; 0xF200 on a plain 68000 prints "dc.w
    // $f200; opcode 1111". Other lines fall back to the illegal-instruction text.
    if ((dasm_opcode & 0xF000) == 0xF000)
        dasm68k_emit("dc.w    $%04x; opcode 1111", dasm_opcode);
    else
        dasm68k_illegal();
    return false;
}

// Each model family has one bit in cpu_type_bit, so a gate is the OR of the families that have the
// instruction: 0x1C is 0x04 + 0x08 + 0x10, the 68020, 68030 and 68040 families.
enum : uint32_t {
    kGate010 = 0x1E,      // 68010 and later
    kGate020 = 0x1C,      // 68020 and later
    kGate020Only = 0x04,  // 68020 family
    kGate030 = 0x18,      // 68030 and 68040 families
    kGate040 = 0x10,      // 68040 family
};

// MOVEM register list; reversed for the -(An) form, where bit 15 is D0.
static const char* register_list(uint32_t mask, bool reversed) {
    // The worst case fits easily: three pairs per kind, such as D0-D1/D3-D4/D6-D7, take 17
    // characters, so both kinds with a slash between them take 35.
    static char buffer[64];
    // The mask is turned into the normal order first, so that the code below has to know only one:
    // bit 0 is D0 and bit 15 is A7. For example, 0xC000 from the -(An) form becomes 0x0003 and
    // prints D0-D1.
    if (reversed) {
        uint32_t r = 0;
        for (int i = 0; i < 16; i++)
            if (mask & 1u << i) r |= 1u << (15 - i);
        mask = r;
    }
    size_t used = 0;
    buffer[0] = 0;
    // Data and address registers are scanned separately, so a run never crosses from D7 to A0:
    // mask 0x0180 gives D7/A0 and not a range. An empty mask leaves the text empty.
    for (int kind = 0; kind < 2; kind++) {
        char letter = kind ? 'A' : 'D';
        uint32_t bits = mask >> (8 * kind) & 0xFF;
        for (int i = 0; i < 8; i++) {
            if (!(bits & 1u << i)) continue;
            // Extend the run while the next higher register is also set. The test last < 7 comes
            // first and keeps the shift inside this kind's eight bits.
            int last = i;
            while (last < 7 && (bits & 1u << (last + 1))) last++;
            // used is nonzero once something has been written, including by the data register
            // pass, so the slash also joins the two kinds.
            const char* sep = used ? "/" : "";
            int n = last > i ? snprintf(buffer + used, sizeof buffer - used, "%s%c%d-%c%d", sep, letter, i, letter, last)
                             : snprintf(buffer + used, sizeof buffer - used, "%s%c%d", sep, letter, i);
            // snprintf returns the length it wanted to write, not what fitted. Advancing only when
            // the piece fitted whole keeps used below the buffer size, so the subtraction sizeof
            // buffer - used cannot wrap.
            if (n > 0 && (size_t)n < sizeof buffer - used) used += (size_t)n;
            // Continue after the run. The loop's own increment then skips register last + 1, which
            // is known to be clear or beyond 7.
            i = last;
        }
    }
    return buffer;
}

// ---- line 0: immediates, bit operations, MOVEP -----------------------------

static void fmt_imm_logic() {  // ori, andi, eori: unsigned immediate
    // Indexed by opcode bits 9-11. The rows that name this formatter supply only 0, 1 and 5, so
    // the null entries are not reached.
    static const char* const kNames[8] = {"ori", "andi", 0, 0, 0, "eori", 0, 0};
    // The immediate comes before the extension words of the effective address, so it is fetched in
    // a statement of its own. C++ leaves the evaluation order of function arguments open; with
    // both fetches inside the emit call the two could swap.
    const char* imm = dasm68k_format_imm(op_size());
    dasm68k_emit("%-8s%s, %s", sized(kNames[dasm_opcode >> 9 & 7], op_size()), imm, dasm68k_format_ea(op_ea(), op_size()));
}

static void fmt_imm_arith() {  // subi, addi, cmpi: signed immediate
    static const char* const kNames[8] = {0, 0, "subi", "addi", 0, 0, "cmpi", 0};
    // Same order rule as fmt_imm_logic: the immediate must leave the stream before
    // dasm68k_format_ea reads its own words.
    const char* imm = signed_imm(op_size());
    dasm68k_emit("%-8s%s, %s", sized(kNames[dasm_opcode >> 9 & 7], op_size()), imm, dasm68k_format_ea(op_ea(), op_size()));
}

// Its rows have the same mask and match as the plain cmpi rows and differ only in the allowed
// modes: 0xBF8 there, 0x003 here. The two sets are disjoint, so an opcode fits at most one of
// them.
static void fmt_cmpi_pc() {  // cmpi with a PC-relative destination
    if (!gate(kGate010)) return;
    const char* imm = signed_imm(op_size());
    char mnemonic[16];
    snprintf(mnemonic, sizeof mnemonic, "cmpi.%c", kSizeLetter[op_size()]);
    dasm68k_emit("%-8s%s, %s; (2+)", mnemonic, imm, dasm68k_format_ea(op_ea(), op_size()));
}

// Takes opcode bits 9-11 like fmt_imm_logic, but for the forms without a size suffix. The rows
// give 0, 1 or 5, so the default case is eori.
static const char* logic_name(uint32_t opcode) {
    switch (opcode >> 9 & 7) {
    case 0: return "ori";
    case 1: return "andi";
    default: return "eori";
    }
}

// The operand is a full stream word of which only the low byte is shown, as the CCR is the low
// byte of the SR. The opcodes also fit the bit pattern of the .b immediate rows, whose mode mask
// keeps them out because 0x3C is the immediate mode.
static void fmt_to_ccr() { dasm68k_emit("%-8s#$%x, CCR", logic_name(dasm_opcode), dasm68k_fetch16() & 0xFF); }
static void fmt_to_sr() { dasm68k_emit("%-8s#$%x, SR", logic_name(dasm_opcode), dasm68k_fetch16()); }

// Indexed by opcode bits 6-7, which hold the operation here and not an operand size.
static const char* const kBitNames[4] = {"btst", "bchg", "bclr", "bset"};

static void fmt_bit_reg() {
    // op_size() selects the operation; the operand size passed on is a constant 0. It matters for
    // btst alone, whose row also allows an immediate, and that immediate is a byte.
    dasm68k_emit("%-8sD%u, %s", kBitNames[op_size()], op_x(), dasm68k_format_ea(op_ea(), 0));
}

static void fmt_bit_imm() {
    // The bit number sits in the low byte of its own word, ahead of the address's extension words,
    // so it is fetched first.
    uint32_t bit = dasm68k_fetch16() & 0xFF;
    dasm68k_emit("%-8s#$%x, %s", kBitNames[op_size()], bit, dasm68k_format_ea(op_ea(), 0));
}

static void fmt_movep() {
    const char* mnemonic = (dasm_opcode & 0x40) ? "movep.l" : "movep.w";
    // The displacement is printed as the raw 16-bit word: -2 appears as $fffe.
    uint32_t disp = dasm68k_fetch16();
    // Bit 7 gives the direction, set for register to memory, and bit 6 the size. 0x0188 is
    // therefore movep.w with D0 as the source.
    if (dasm_opcode & 0x80)
        dasm68k_emit("%-8sD%u, ($%x,A%u)", mnemonic, op_x(), disp, op_y());
    else
        dasm68k_emit("%-8s($%x,A%u), D%u", mnemonic, disp, op_y(), op_x());
}

static void fmt_moves() {
    if (!gate(kGate010)) return;
    uint32_t w = dasm68k_fetch16();
    // The extension word in w had to be fetched before this call, which may read further words.
    // Rendering the address once here lets both directions below print the same text.
    const char* ea = dasm68k_format_ea(op_ea(), op_size());
    // Bit 11 of the extension word gives the direction: set means the register is the source.
    if (w & 0x800)
        dasm68k_emit("%-8s%c%u, %s; (1+)", sized("moves", op_size()), ext_reg_kind(w), ext_reg_number(w), ea);
    else
        dasm68k_emit("%-8s%s, %c%u; (1+)", sized("moves", op_size()), ea, ext_reg_kind(w), ext_reg_number(w));
}

static void fmt_cas() {
    if (!gate(kGate020)) return;
    // cas numbers its sizes from 1: 0x0AC0 has 1 in bits 9-10 and is a byte, 0x0CC0 has 2 and is a
    // word, 0x0EC0 has 3 and is a long. Entry 0 is a filler that the rows do not reach.
    static const int kSizes[4] = {0, 0, 1, 2};  // by opcode bits 9-10
    int size = kSizes[dasm_opcode >> 9 & 3];
    // Bits 0-2 name the compare register and bits 6-8 the update register, printed in that order.
    uint32_t w = dasm68k_fetch16();
    dasm68k_emit("%-8sD%u, D%u, %s; (2+)", sized("cas", size), w & 7, w >> 6 & 7, dasm68k_format_ea(op_ea(), size));
}

static void fmt_cas2() {
    if (!gate(kGate020)) return;
    // Two statements fix the order of the two words: the first describes the first operand's
    // compare, update and address registers, the second the second operand's.
    uint32_t w1 = dasm68k_fetch16();
    uint32_t w2 = dasm68k_fetch16();
    dasm68k_emit("%-8sD%u:D%u, D%u:D%u, (%c%u):(%c%u); (2+)", (dasm_opcode & 0x200) ? "cas2.l" : "cas2.w", w1 & 7,
                 w2 & 7, w1 >> 6 & 7, w2 >> 6 & 7, ext_reg_kind(w1), ext_reg_number(w1), ext_reg_kind(w2),
                 ext_reg_number(w2));
}

static void fmt_chk2_cmp2() {
    if (!gate(kGate020)) return;
    // Unlike cas, this size field counts from 0: 0x00C0 is a byte, 0x02C0 a word and 0x04C0 a
    // long. The value 3 belongs to callm and rtm at 0x06C0, which keeps the index inside
    // kSizeLetter.
    int size = (int)(dasm_opcode >> 9 & 3);
    uint32_t w = dasm68k_fetch16();
    const char* ea = dasm68k_format_ea(op_ea(), size);
    // Both instructions share their opcodes, and only bit 11 of the extension word separates them.
    // The mnemonic therefore cannot be known before the fetch.
    dasm68k_emit("%s.%c  %s, %c%u; (2+)", (w & 0x800) ? "chk2" : "cmp2", kSizeLetter[size], ea, ext_reg_kind(w),
                 ext_reg_number(w));
}

static void fmt_callm() {
    if (!gate(kGate020Only)) return;
    // The argument count is the low byte of its word, read before the control address that follows
    // it.
    uint32_t count = dasm68k_fetch16() & 0xFF;
    dasm68k_emit("callm   #$%x, %s; (2)", count, dasm68k_format_ea(op_ea(), 0));
}

static void fmt_rtm() {
    if (!gate(kGate020Only)) return;
    dasm68k_emit("rtm     %c%u; (2+)", (dasm_opcode & 8) ? 'A' : 'D', op_y());
}

// ---- lines 1-3: MOVE -------------------------------------------------------

void dasm68k_move() {
    static const int kSizes[4] = {0, 0, 2, 1};  // by opcode bits 12-13
    int size = kSizes[dasm_opcode >> 12 & 3];
    // The source's extension words stand before the destination's, so the source must be rendered
    // first. Both texts can be held together because the effective-address renderer keeps a result
    // valid until the second call after it.
    const char* source = dasm68k_format_ea(op_ea(), size);
    // The destination field stores the register in bits 9-11 and the mode in bits 6-8, the reverse
    // of a normal field, so the halves are swapped. For 0x2080 the register is 0 and 0x2080 >> 3 &
    // 0x38 is 0x10, which gives field 0x10, or (A0).
    const char* destination = dasm68k_format_ea((dasm_opcode >> 9 & 7) | (dasm_opcode >> 3 & 0x38), size);
    dasm68k_emit("%-8s%s, %s", sized("move", size), source, destination);
}

static void fmt_movea() {
    int size = (dasm_opcode & 0x1000) ? 1 : 2;
    dasm68k_emit("%-8s%s, A%u", sized("movea", size), dasm68k_format_ea(op_ea(), size), op_x());
}

// ---- line 4: miscellaneous -------------------------------------------------

static void fmt_unary() {  // negx, clr, neg, not, tst
    // Indexed by opcode bits 9-11: 0x40 gives 0, 0x42 gives 1, 0x44 gives 2, 0x46 gives 3 and 0x4A
    // gives 5. The rows do not produce the null positions.
    static const char* const kNames[8] = {"negx", "clr", "neg", "not", 0, "tst", 0, 0};
    dasm68k_emit("%-8s%s", sized(kNames[dasm_opcode >> 9 & 7], op_size()), dasm68k_format_ea(op_ea(), op_size()));
}

// Shares mask and match with the plain tst rows and takes only the modes those leave out. The byte
// row also leaves out An, which has no byte operand.
static void fmt_tst_020() {  // tst with An, PC-relative or immediate operands
    if (!gate(kGate020)) return;
    dasm68k_emit("%-8s%s; (2+)", sized("tst", op_size()), dasm68k_format_ea(op_ea(), op_size()));
}

static void fmt_move_from_sr() { dasm68k_emit("move    SR, %s", dasm68k_format_ea(op_ea(), 1)); }
// The size of 0 makes an immediate source print as a byte, since only the condition codes are
// written.
static void fmt_move_to_ccr() { dasm68k_emit("move    %s, CCR", dasm68k_format_ea(op_ea(), 0)); }
static void fmt_move_to_sr() { dasm68k_emit("move    %s, SR", dasm68k_format_ea(op_ea(), 1)); }

static void fmt_move_from_ccr() {
    if (!gate(kGate010)) return;
    dasm68k_emit("move    CCR, %s; (1+)", dasm68k_format_ea(op_ea(), 0));
}

// The size handed to the address renderer matters only for an immediate, which this row's mode
// mask excludes; the same holds for pea, tas, lea and the jumps.
static void fmt_nbcd() { dasm68k_emit("nbcd    %s", dasm68k_format_ea(op_ea(), 0)); }
static void fmt_pea() { dasm68k_emit("pea     %s", dasm68k_format_ea(op_ea(), 2)); }
static void fmt_swap() { dasm68k_emit("swap    D%u", op_y()); }
static void fmt_ext() { dasm68k_emit("%-8sD%u", (dasm_opcode & 0x40) ? "ext.l" : "ext.w", op_y()); }

static void fmt_extb() {
    if (!gate(kGate020)) return;
    dasm68k_emit("extb.l  D%u; (2+)", op_y());
}

static void fmt_bkpt() {
    if (!gate(kGate010)) return;
    dasm68k_emit("bkpt #%u; (1+)", op_y());
}

static void fmt_movem_predec() {
    // The register mask follows the opcode directly and precedes any extension words of the
    // address. In the -(An) form its bits run the other way, hence the true.
    const char* list = register_list(dasm68k_fetch16(), true);
    int size = (dasm_opcode & 0x40) ? 2 : 1;
    dasm68k_emit("%-8s%s, %s", sized("movem", size), list, dasm68k_format_ea(op_ea(), size));
}

static void fmt_movem_to_memory() {
    const char* list = register_list(dasm68k_fetch16(), false);
    int size = (dasm_opcode & 0x40) ? 2 : 1;
    dasm68k_emit("%-8s%s, %s", sized("movem", size), list, dasm68k_format_ea(op_ea(), size));
}

static void fmt_movem_to_registers() {
    // The list is printed last but fetched first: for memory to registers, too, the mask word
    // stands before the address's extension words.
    const char* list = register_list(dasm68k_fetch16(), false);
    int size = (dasm_opcode & 0x40) ? 2 : 1;
    dasm68k_emit("%-8s%s, %s", sized("movem", size), dasm68k_format_ea(op_ea(), size), list);
}

static void fmt_tas() { dasm68k_emit("tas     %s", dasm68k_format_ea(op_ea(), 0)); }
static void fmt_trap() { dasm68k_emit("trap    #$%x", dasm_opcode & 0xF); }

static void fmt_link() {
    uint32_t disp = dasm68k_fetch16();
    dasm68k_emit("link    A%u, #%s", op_y(), dasm68k_hex16_signed(disp));
}

static void fmt_link_long() {
    if (!gate(kGate020)) return;
    // The 32-bit displacement makes this form six bytes long, against four for the plain link.
    uint32_t disp = dasm68k_fetch32();
    dasm68k_emit("link    A%u, #%s; (2+)", op_y(), dasm68k_hex32_signed(disp));
}

static void fmt_unlk() { dasm68k_emit("unlk    A%u", op_y()); }
static void fmt_move_to_usp() { dasm68k_emit("move    A%u, USP", op_y()); }
static void fmt_move_from_usp() { dasm68k_emit("move    USP, A%u", op_y()); }

static void fmt_no_operand() {  // 4E70-4E77 without an operand
    // Positions 2 and 4 are stop and rtd. Both carry an extra word and have formatters of their
    // own, so the nulls are not printed.
    static const char* const kNames[8] = {"reset", "nop", 0, "rte", 0, "rts", "trapv", "rtr"};
    dasm68k_emit("%s", kNames[dasm_opcode & 7]);
}

static void fmt_stop() {
    uint32_t sr = dasm68k_fetch16();
    dasm68k_emit("stop    #%s", dasm68k_hex16_signed(sr));
}

static void fmt_rtd() {
    if (!gate(kGate010)) return;
    uint32_t disp = dasm68k_fetch16();
    dasm68k_emit("rtd     #%s; (1+)", dasm68k_hex16_signed(disp));
}

// The control registers of MOVEC by the low 12 bits of the extension word,
// with the first model family that has each.
static void control_register(uint32_t code, char* name, size_t name_size, const char** note) {
    struct Row {
        uint32_t code;
        const char* name;
        const char* note;
    };
    static const Row kRows[] = {
        {0x000, "SFC", "1+"},   {0x001, "DFC", "1+"},   {0x800, "USP", "1+"},   {0x801, "VBR", "1+"},
        {0x002, "CACR", "2+"},  {0x803, "MSP", "2+"},   {0x804, "ISP", "2+"},   {0x802, "CAAR", "2,3"},
        {0x003, "TC", "4+"},    {0x004, "ITT0", "4+"},  {0x005, "ITT1", "4+"},  {0x006, "DTT0", "4+"},
        {0x007, "DTT1", "4+"},  {0x805, "MMUSR", "4+"}, {0x806, "URP", "4+"},   {0x807, "SRP", "4+"},
    };
    for (const Row& row : kRows) {
        if (row.code == code) {
            snprintf(name, name_size, "%s", row.name);
            *note = row.note;
            return;
        }
    }
    // An unlisted code is shown as its number with the note "?", so both outputs are filled on
    // every path. Copying the text into the caller's buffer frees it from the static buffer of the
    // hex renderer.
    snprintf(name, name_size, "%s", dasm68k_hex16_signed(code));
    *note = "?";
}

static void fmt_movec() {
    if (!gate(kGate010)) return;
    uint32_t w = dasm68k_fetch16();
    char name[16];
    const char* note;
    // The low 12 bits select the control register; the upper four bits name the general register.
    control_register(w & 0xFFF, name, sizeof name, &note);
    // Bit 0 of the opcode is the direction: 0x4E7A reads a control register and 0x4E7B writes one.
    if (dasm_opcode & 1)
        dasm68k_emit("movec %c%u, %s; (%s)", ext_reg_kind(w), ext_reg_number(w), name, note);
    else
        dasm68k_emit("movec %s, %c%u; (%s)", name, ext_reg_kind(w), ext_reg_number(w), note);
}

static void fmt_jsr_jmp() {
    dasm68k_emit("%-8s%s", (dasm_opcode & 0x40) ? "jmp" : "jsr", dasm68k_format_ea(op_ea(), 2));
}

static void fmt_chk() { dasm68k_emit("chk.w   %s, D%u", dasm68k_format_ea(op_ea(), 1), op_x()); }

static void fmt_chk_long() {
    if (!gate(kGate020)) return;
    dasm68k_emit("chk.l   %s, D%u; (2+)", dasm68k_format_ea(op_ea(), 2), op_x());
}

static void fmt_lea() { dasm68k_emit("lea     %s, A%u", dasm68k_format_ea(op_ea(), 2), op_x()); }

static void fmt_mul_div_long() {
    if (!gate(kGate020)) return;
    uint32_t w = dasm68k_fetch16();
    // Fetched after the extension word, as the address's own words come behind it.
    const char* ea = dasm68k_format_ea(op_ea(), 2);
    char sign = (w & 0x800) ? 's' : 'u';
    // dl receives the low half of a product or the quotient; dh holds the high half or the
    // remainder.
    uint32_t dl = w >> 12 & 7, dh = w & 7;
    bool divide = dasm_opcode & 0x40;
    char mnemonic[16];
    // Bit 10 selects a 64-bit product or dividend, which needs the register pair whatever the two
    // numbers are.
    if (w & 0x400) {
        snprintf(mnemonic, sizeof mnemonic, "%s%c.l", divide ? "div" : "mul", sign);
        dasm68k_emit("%-8s%s, D%u:D%u; (2+)", mnemonic, ea, dh, dl);
    } else if (!divide || dh == dl) {
        snprintf(mnemonic, sizeof mnemonic, "%s%c.l", divide ? "div" : "mul", sign);
        dasm68k_emit("%-8s%s, D%u; (2+)", mnemonic, ea, dl);
    } else {
        // A 32-bit division that also keeps the remainder has a different mnemonic. With bit 6 of
        // the opcode set and w = 0x0001, dl is 0 and dh is 1, so the text is divul.l with D1:D0.
        snprintf(mnemonic, sizeof mnemonic, "div%cl.l", sign);
        dasm68k_emit("%-8s%s, D%u:D%u; (2+)", mnemonic, ea, dh, dl);
    }
}

// ---- line 5: quick arithmetic, Scc, DBcc, TRAPcc --------------------------

static void fmt_quick() {
    // Bit 8 separates the two. op_quick supplies the constant from bits 9-11, so 0x5040 prints #8
    // and not #0.
    const char* name = (dasm_opcode & 0x100) ? "subq" : "addq";
    dasm68k_emit("%-8s#%d, %s", sized(name, op_size()), op_quick(), dasm68k_format_ea(op_ea(), op_size()));
}

static uint32_t op_condition() { return dasm_opcode >> 8 & 0xF; }

// The condition is padded to two characters and followed by five spaces, which puts the operand in
// the same column for "st" and "shi". The DBcc and TRAPcc formats pad in the same way.
static void fmt_scc() { dasm68k_emit("s%-2s     %s", kConditions[op_condition()], dasm68k_format_ea(op_ea(), 0)); }

// The target of a branch whose displacement word is the next one.
static uint32_t word_target() {
    // A displacement counts from the address of its own word. The fetch moves dasm_pc on, so the
    // address must be saved first. With the opcode at 0x1000 the word lies at 0x1002, and 0xFFFE
    // gives 0x1000, a branch to itself.
    uint32_t at = dasm_pc;
    return at + (uint32_t)sext16(dasm68k_fetch16());
}

// A separate row for condition 1 prints the common name dbra; fmt_dbcc would write the same opcode
// as dbf. Its mask is the narrower one, so it has to win over the general DBcc row.
static void fmt_dbra() {
    uint32_t target = word_target();
    dasm68k_emit("dbra    D%u, $%x", op_y(), target);
}

static void fmt_dbcc() {
    uint32_t target = word_target();
    dasm68k_emit("db%-2s    D%u, $%x", kConditions[op_condition()], op_y(), target);
}

static void fmt_trapcc() {
    if (!gate(kGate020)) return;
    // The low three bits give the operand: 2 is a word, 3 a long and 4 none. The value has no
    // effect on the trap but must be fetched so that the instruction's length includes it.
    switch (dasm_opcode & 7) {
    case 2: {
        uint32_t v = dasm68k_fetch16();
        dasm68k_emit("trap%-2s  #$%x; (2+)", kConditions[op_condition()], v);
        break;
    }
    case 3: {
        uint32_t v = dasm68k_fetch32();
        dasm68k_emit("trap%-2s  #$%x; (2+)", kConditions[op_condition()], v);
        break;
    }
    default: dasm68k_emit("trap%-2s; (2+)", kConditions[op_condition()]); break;
    }
}

// ---- line 6: branches -------------------------------------------------------

static const char* branch_name() {
    static char buffer[8];
    // Returns either a literal or the static buffer, so the text should be used before the next
    // call. Conditions 0 and 1 would read as "bt" and "bf" and are replaced by bra and bsr.
    switch (op_condition()) {
    case 0: return "bra";
    case 1: return "bsr";
    default: snprintf(buffer, sizeof buffer, "b%s", kConditions[op_condition()]); return buffer;
    }
}

// The displacement is the opcode's low byte, so nothing is fetched and dasm_pc is already the
// base: 0x60FE at 0x1000 gives 0x1002 - 2 = 0x1000.
static void fmt_branch8() { dasm68k_emit("%-8s$%x", branch_name(), dasm_pc + (uint32_t)sext8(dasm_opcode)); }
static void fmt_branch16() {
    uint32_t target = word_target();
    dasm68k_emit("%-8s$%x", branch_name(), target);
}

static void fmt_branch32() {
    if (!gate(kGate020)) return;
    // Saved before the fetch for the same reason as in word_target. The 32-bit displacement needs
    // no sign extension because the unsigned addition wraps.
    uint32_t at = dasm_pc;
    uint32_t target = at + dasm68k_fetch32();
    dasm68k_emit("%-8s$%x; (2+)", branch_name(), target);
}

// ---- line 7: MOVEQ; lines 8, 9, B, C, D: two-operand arithmetic ------------

static void fmt_moveq() { dasm68k_emit("moveq   #%s, D%u", dasm68k_hex8_signed(dasm_opcode), op_x()); }

// The mnemonic of a two-operand row by the opcode's line.
static const char* line_name() {
    switch (dasm_opcode >> 12) {
    case 0x8: return "or";
    case 0x9: return "sub";
    // Line B holds two operations: with bit 8 set it is eor, which writes to the effective
    // address, and otherwise cmp, which reads from it. The other lines keep one name in both
    // directions.
    case 0xB: return (dasm_opcode & 0x100) ? "eor" : "cmp";
    case 0xC: return "and";
    default: return "add";
    }
}

// Together with fmt_dn_to_ea this covers the two directions of the same instructions. Bit 8 of the
// opcode is the direction, and the table rows have already tested it.
static void fmt_ea_to_dn() {
    dasm68k_emit("%-8s%s, D%u", sized(line_name(), op_size()), dasm68k_format_ea(op_ea(), op_size()), op_x());
}

static void fmt_dn_to_ea() {
    dasm68k_emit("%-8sD%u, %s", sized(line_name(), op_size()), op_x(), dasm68k_format_ea(op_ea(), op_size()));
}

static void fmt_address_arith() {  // suba, cmpa, adda
    // Address arithmetic has no byte form, so a single bit is enough for the size: 0x90C0 is
    // suba.w and 0x91C0 is suba.l.
    int size = (dasm_opcode & 0x100) ? 2 : 1;
    uint32_t line = dasm_opcode >> 12;
    const char* name = line == 0x9 ? "suba" : line == 0xB ? "cmpa" : "adda";
    dasm68k_emit("%-8s%s, A%u", sized(name, size), dasm68k_format_ea(op_ea(), size), op_x());
}

static void fmt_extended() {  // addx, subx
    const char* name = sized((dasm_opcode >> 12) == 0x9 ? "subx" : "addx", op_size());
    // Bit 3 chooses between memory with predecrement and data registers. The source is register y
    // and the destination register x, so the low field is printed first.
    if (dasm_opcode & 8)
        dasm68k_emit("%-8s-(A%u), -(A%u)", name, op_y(), op_x());
    else
        dasm68k_emit("%-8sD%u, D%u", name, op_y(), op_x());
}

static void fmt_bcd() {  // abcd, sbcd
    const char* name = (dasm_opcode >> 12) == 0x8 ? "sbcd" : "abcd";
    if (dasm_opcode & 8)
        dasm68k_emit("%-8s-(A%u), -(A%u)", name, op_y(), op_x());
    else
        dasm68k_emit("%-8sD%u, D%u", name, op_y(), op_x());
}

static void fmt_pack_unpk() {
    if (!gate(kGate020)) return;
    // The rows fix bits 6-7 to 01 for pack (0x8140) and 10 for unpk (0x8180), so testing bit 6 is
    // sufficient.
    const char* name = (dasm_opcode & 0x40) ? "pack" : "unpk";
    uint32_t adjust = dasm68k_fetch16();
    if (dasm_opcode & 8)
        dasm68k_emit("%-8s-(A%u), -(A%u), #$%x; (2+)", name, op_y(), op_x(), adjust);
    else
        dasm68k_emit("%-8sD%u, D%u, #$%x; (2+)", name, op_y(), op_x(), adjust);
}

static void fmt_mul_div_word() {
    static const char* const kNames[2][2] = {{"divu.w", "divs.w"}, {"mulu.w", "muls.w"}};
    const char* name = kNames[(dasm_opcode >> 12) == 0xC][dasm_opcode >> 8 & 1];
    dasm68k_emit("%-8s%s, D%u", name, dasm68k_format_ea(op_ea(), 1), op_x());
}

static void fmt_cmpm() { dasm68k_emit("%-8s(A%u)+, (A%u)+", sized("cmpm", op_size()), op_y(), op_x()); }

static void fmt_exg() {
    // Bits 3-7 tell the three register pairings apart. The default stands for 0x88, a data
    // register with an address register, the only other value the rows let through.
    switch (dasm_opcode & 0xF8) {
    case 0x40: dasm68k_emit("exg     D%u, D%u", op_x(), op_y()); break;
    case 0x48: dasm68k_emit("exg     A%u, A%u", op_x(), op_y()); break;
    default: dasm68k_emit("exg     D%u, A%u", op_x(), op_y()); break;
    }
}

// ---- line E: shifts, rotates, bit fields -----------------------------------

static const char* const kShiftKinds[4] = {"as", "ls", "rox", "ro"};

static const char* shift_name(uint32_t kind, int size) {
    char name[8];
    // The kinds omit the direction letter, which bit 8 supplies: "ro" becomes rol or ror and "rox"
    // becomes roxl or roxr. sized copies the result into its static buffer, so the local array may
    // go out of scope.
    snprintf(name, sizeof name, "%s%c", kShiftKinds[kind], (dasm_opcode & 0x100) ? 'l' : 'r');
    return sized(name, size);
}

static void fmt_shift_count() {
    // The kind is in bits 3-4 here, since bits 9-11 hold the count.
    dasm68k_emit("%-8s#%d, D%u", shift_name(dasm_opcode >> 3 & 3, op_size()), op_quick(), op_y());
}

static void fmt_shift_register() {
    dasm68k_emit("%-8sD%u, D%u", shift_name(dasm_opcode >> 3 & 3, op_size()), op_x(), op_y());
}

static void fmt_shift_memory() {
    // A memory shift has no count, so the kind moves up to bits 9-10. Bits 6-7 are 3 in this form,
    // so the size cannot come from op_size() and is fixed as word.
    dasm68k_emit("%-8s%s", shift_name(dasm_opcode >> 9 & 3, 1), dasm68k_format_ea(op_ea(), 1));
}

static void fmt_bitfield() {
    if (!gate(kGate020)) return;
    // Indexed by opcode bits 8-10, from 0xE8C0 for bftst to 0xEFC0 for bfins.
    static const char* const kNames[8] = {"bftst", "bfextu", "bfchg", "bfexts", "bfclr", "bfffo", "bfset", "bfins"};
    uint32_t kind = dasm_opcode >> 8 & 7;
    uint32_t w = dasm68k_fetch16();
    char offset[8], width[8];
    // Offset and width can each be a constant or a data register, marked by bits 11 and 5. With w
    // = 0x0108 both are constants: 0x108 >> 6 is 4 and the low five bits are 8, so the field
    // prints as {4:8}.
    if (w & 0x800)
        snprintf(offset, sizeof offset, "D%u", w >> 6 & 7);
    else
        snprintf(offset, sizeof offset, "%u", w >> 6 & 31);
    if (w & 0x20)
        snprintf(width, sizeof width, "D%u", w & 7);
    else
        snprintf(width, sizeof width, "%u", (w & 31) ? (w & 31) : 32);
    // Rendered after the field word, because the extension words of the address follow it.
    const char* ea = dasm68k_format_ea(op_ea(), 2);
    switch (kind) {
    // These three deliver a result into a data register, so it is printed last; bfins in case 7
    // reads one and prints it first. The remaining operations have no register operand.
    case 1: case 3: case 5:
        dasm68k_emit("%-8s%s {%s:%s}, D%u; (2+)", kNames[kind], ea, offset, width, ext_reg_number(w));
        break;
    case 7: dasm68k_emit("%-8sD%u, %s {%s:%s}; (2+)", kNames[kind], ext_reg_number(w), ea, offset, width); break;
    default: dasm68k_emit("%-8s%s {%s:%s}; (2+)", kNames[kind], ea, offset, width); break;
    }
}

// ---- lines A and F ----------------------------------------------------------

static void fmt_line_a() { dasm68k_emit("dc.w    $%04x; opcode 1010", dasm_opcode); }
static void fmt_line_f() { dasm68k_emit("dc.w    $%04x; opcode 1111", dasm_opcode); }

// Coprocessor 0, the memory management unit: no gate, so they render for
// every model.
static void fmt_mmu_general() {
    uint32_t w = dasm68k_fetch16();
    // Rendered before the form is known, so the address's extension words count towards the length
    // in each branch below, the unknown form included.
    const char* ea = dasm68k_format_ea(op_ea(), 2);
    // Meaningful for the pmove forms only; elsewhere these bits belong to the pattern and the name
    // is not used.
    const char* reg = kMmuRegisters[w >> 10 & 7];
    // The tests run from narrow to wide. The pflushr test further down also accepts 0x2000, 0x2800
    // and 0x2C00, so pload and pvalid must be tried before it.
    if ((w & 0xFDE0) == 0x2000) {
        // The function code is the word's only free field (bits 0-4).
        if (w & 0x200)
            dasm68k_emit("pload  #%u, %s", w & 0x1F, ea);
        else
            dasm68k_emit("pload  %s, #%u", ea, w & 0x1F);
    } else if (w == 0x2800) {
        dasm68k_emit("pvalid VAL, %s", ea);
    } else if ((w & 0xFFF8) == 0x2C00) {
        dasm68k_emit("pvalid A%u, %s", w & 0xF, ea);
    } else if ((w & 0xE200) == 0x2000) {
        dasm68k_emit("pflushr %x, %x, %s", w & 0x1F, w >> 5 & 0xF, ea);
    } else if (w == 0xA000) {
        dasm68k_emit("pflushr %s", ea);
    } else if (w >= 0x8000 && w <= 0x9FFF) {
        dasm68k_emit("ptest #%u, %s", w & 0x1F, ea);
    } else if (w < 0x2000 || (w >= 0x4000 && w <= 0x5FFF)) {
        const char* name = (w & 0x100) ? "pmovefd" : "pmove";
        if (w & 0x200)
            dasm68k_emit("%s  %s, %s", name, reg, ea);
        else
            dasm68k_emit("%s  %s, %s", name, ea, reg);
    } else if (w >= 0x6000 && w <= 0x7FFF) {
        if (w & 0x200)
            dasm68k_emit("pmove  mmusr, %s", ea);
        else
            dasm68k_emit("pmove  %s, mmusr", ea);
    } else {
        // Reached, for example, by 0xA001 or by values from 0xC000 upwards, which none of the
        // tests accept.
        dasm68k_emit("pmove [unknown form] %s", ea);
    }
}

// Nothing is fetched here, so the text stands for the opcode word alone.
static void fmt_mmu_001() { dasm68k_emit("MMU 001 group"); }

static void fmt_mmu_dbcc() {
    uint32_t at = dasm_pc;
    // The condition is in the word after the opcode, unlike the MMU branches below, which carry it
    // in the opcode. Masking with 0xF keeps it inside the table.
    uint32_t condition = dasm68k_fetch16() & 0xF;
    uint32_t target = at + (uint32_t)sext16(dasm68k_fetch16());
    dasm68k_emit("pb%s %x", kMmuConditions[condition], target);
}

static void fmt_mmu_branch16() {
    uint32_t target = word_target();
    dasm68k_emit("pb%s %x", kMmuConditions[dasm_opcode & 0xF], target);
}

static void fmt_mmu_branch32() {
    uint32_t at = dasm_pc;
    uint32_t target = at + dasm68k_fetch32();
    dasm68k_emit("pb%s %x", kMmuConditions[dasm_opcode & 0xF], target);
}

// Coprocessors 1-7 (the FPU is coprocessor 1).
static uint32_t op_coprocessor() { return dasm_opcode >> 9 & 7; }

// The predicate comes from the opcode's low bits here, while the DBcc, Scc and TRAPcc forms of the
// coprocessors take it from their extension word. The number at the start of the mnemonic is the
// coprocessor.
static void fmt_cp_branch() {
    if (!gate(kGate020)) return;
    uint32_t extension = dasm68k_fetch16();
    uint32_t at = dasm_pc;
    uint32_t disp = (dasm_opcode & 0x40) ? dasm68k_fetch32() : (uint32_t)sext16(dasm68k_fetch16());
    char target[16];
    snprintf(target, sizeof target, "$%x", at + disp);
    dasm68k_emit("%ub%-4s  %s; %x (extension = %x) (2-3)", op_coprocessor(), kFpuConditions[dasm_opcode & 0x1F],
                 target, disp, extension);
}

static void fmt_cp_dbcc() {
    if (!gate(kGate020)) return;
    uint32_t extension = dasm68k_fetch16();
    uint32_t at = dasm_pc;
    uint32_t disp = (uint32_t)sext16(dasm68k_fetch16());
    char target[16];
    snprintf(target, sizeof target, "$%x", at + disp);
    dasm68k_emit("%udb%-4s D%u,%s; %x (extension = %x) (2-3)", op_coprocessor(), kFpuConditions[extension & 0x1F],
                 op_y(), target, disp, extension);
}

static void fmt_cp_general() {
    if (!gate(kGate020)) return;
    char command[8];
    snprintf(command, sizeof command, "$%x", dasm68k_fetch16());
    dasm68k_emit("%ugen    %s; (2-3)", op_coprocessor(), command);
}

static void fmt_cp_save_restore() {
    if (!gate(kGate020)) return;
    const char* ea = dasm68k_format_ea(op_ea(), 2);
    bool restore = dasm_opcode & 0x40;
    // Coprocessor 1 gets the FPU's own mnemonics; the others keep the generic name with their
    // number in front.
    if (op_coprocessor() == 1)
        dasm68k_emit(restore ? "frestore %s" : "fsave   %s", ea);
    else
        dasm68k_emit(restore ? "%urestore %s; (2-3)" : "%usave   %s; (2-3)", op_coprocessor(), ea);
}

static void fmt_cp_scc() {
    if (!gate(kGate020)) return;
    uint32_t extension = dasm68k_fetch16();
    dasm68k_emit("%us%-4s  %s; (extension = %x) (2-3)", op_coprocessor(), kFpuConditions[extension & 0x1F],
                 dasm68k_format_ea(op_ea(), 0), extension);
}

static void fmt_cp_trapcc() {
    if (!gate(kGate020)) return;
    uint32_t extension = dasm68k_fetch16();
    const char* name = kFpuConditions[extension & 0x1F];
    // Same operand selection as fmt_trapcc: 2 for a word, 3 for a long, anything else for none.
    // The operand follows the extension word and must be fetched after it.
    switch (dasm_opcode & 7) {
    case 2: {
        uint32_t v = dasm68k_fetch16();
        dasm68k_emit("%utrap%-4s #$%x; (extension = %x) (2-3)", op_coprocessor(), name, v, extension);
        break;
    }
    case 3: {
        uint32_t v = dasm68k_fetch32();
        dasm68k_emit("%utrap%-4s #$%x; (extension = %x) (2-3)", op_coprocessor(), name, v, extension);
        break;
    }
    default: dasm68k_emit("%utrap%-4s; (extension = %x) (2-3)", op_coprocessor(), name, extension); break;
    }
}

// The FPU's arithmetic operations by the 7-bit opmode of the command word.
static const char* fpu_operation(uint32_t opmode) {
    struct Row {
        uint32_t opmode;
        const char* name;
    };
    static const Row kRows[] = {
        {0, "fmove"},    {1, "fint"},     {2, "fsinh"},    {3, "fintrz"},   {4, "fsqrt"},    {6, "flognp1"},
        {8, "fetoxm1"},  {9, "ftanh1"},   {10, "fatan"},   {12, "fasin"},   {13, "fatanh"},  {14, "fsin"},
        {15, "ftan"},    {16, "fetox"},   {17, "ftwotox"}, {18, "ftentox"}, {20, "flogn"},   {21, "flog10"},
        {22, "flog2"},   {24, "fabs"},    {25, "fcosh"},   {26, "fneg"},    {28, "facos"},   {29, "fcos"},
        {30, "fgetexp"}, {31, "fgetman"}, {32, "fdiv"},    {33, "fmod"},    {34, "fadd"},    {35, "fmul"},
        {36, "fsgldiv"}, {37, "frem"},    {38, "fscale"},  {39, "fsglmul"}, {40, "fsub"},    {56, "fcmp"},
        {58, "ftst"},    {65, "fssqrt"},  {68, "fdmoved"}, {69, "fdsqrt"},  {88, "fsabs"},   {90, "fsneg"},
        {92, "fdabs"},   {94, "fdneg"},   {96, "fsdiv"},   {98, "fsadd"},   {99, "fsmul"},   {100, "fddiv"},
        {102, "fdadd"},  {103, "fdmul"},  {104, "fssub"},  {108, "fdsub"},
    };
    // Eight opmodes belong to this one operation, since their low three bits name the second
    // destination register. That register does not appear in the text.
    if (opmode >= 48 && opmode <= 55) return "fsincos";
    for (const Row& row : kRows)
        if (row.opmode == opmode) return row.name;
    // Null means an opmode without a name. Both callers test for it before printing.
    return nullptr;
}

// An FPU operand in memory by its data format: long, single, extended,
// packed, word, double, byte (7: packed with a dynamic k-factor).
static const char* const kFpuFormats[8] = {".l", ".s", ".x", ".p", ".w", ".d", ".b", ".p"};

static const char* fpu_source(uint32_t format) {
    static char buffer[48];
    // 0x3C is the immediate mode. The shared renderer handles immediates of up to a long, so long,
    // single, word and byte formats can use it, and so can any operand in memory. Only the wider
    // immediates go on to the code below.
    if (op_ea() != 0x3C || format == 0 || format == 1 || format == 4 || format == 6) {
        static const int kSizes[8] = {2, 2, 2, 2, 1, 2, 0, 2};
        return dasm68k_format_ea(op_ea(), kSizes[format]);
    }
    // Immediates of 8 or 12 bytes.
    uint32_t a = dasm68k_fetch32(), b = dasm68k_fetch32();
    // A double is complete with two longs. Extended and packed values have a third, fetched in the
    // other branch, which makes up the 12 bytes.
    if (format == 5)
        snprintf(buffer, sizeof buffer, "#$%08x%08x", a, b);
    else
        snprintf(buffer, sizeof buffer, "#$%08x%08x%08x", a, b, dasm68k_fetch32());
    return buffer;
}

static const char* fpu_register_list(uint32_t list, bool reversed) {
    static char buffer[48];
    size_t used = 0;
    buffer[0] = 0;
    for (int i = 0; i < 8; i++) {
        // In the normal order bit 7 is FP0, in the reversed one bit 0. Thus 0xE0 and a reversed
        // 0x07 both print FP0-FP2. The loop runs over register numbers, so the text ascends in
        // either case.
        if (!(list & 1u << (reversed ? i : 7 - i))) continue;
        int last = i;
        while (last < 7 && (list & 1u << (reversed ? last + 1 : 6 - last))) last++;
        const char* sep = used ? "/" : "";
        int n = last > i ? snprintf(buffer + used, sizeof buffer - used, "%sFP%d-FP%d", sep, i, last)
                         : snprintf(buffer + used, sizeof buffer - used, "%sFP%d", sep, i);
        // As in register_list, only a piece that fitted whole moves the end of the text.
        if (n > 0 && (size_t)n < sizeof buffer - used) used += (size_t)n;
        i = last;
    }
    return buffer;
}

static void fmt_fpu_general() {
    if (!gate(kGate030)) return;
    uint32_t w = dasm68k_fetch16();
    uint32_t source = w >> 10 & 7, destination = w >> 7 & 7;
    // The top three bits of the command word choose the form. As w has 16 bits, the value is 0 to
    // 7, and 1 is the only one left for the default.
    switch (w >> 13) {
    case 0: {
        const char* name = fpu_operation(w & 0x7F);
        if (name)
            dasm68k_emit("%s.x   FP%u, FP%u", name, source, destination);
        else
            dasm68k_emit("FPU (?)");
        break;
    }
    case 2: {
        // Source format 7 with a memory operand is not an address at all but a constant from the
        // FPU's ROM. It is recognized before anything else is fetched, so fpu_source does not see
        // format 7 from here.
        if ((w & 0xFC00) == 0x5C00) {
            dasm68k_emit("fmovecr   #$%0x, fp%u", w & 0x7F, destination);
            break;
        }
        const char* name = fpu_operation(w & 0x7F);
        if (!name) {
            dasm68k_emit("FPU (?)");
            break;
        }
        dasm68k_emit("%s%s   %s, FP%u", name, kFpuFormats[source], fpu_source(source), destination);
        break;
    }
    case 3: {
        // This direction stores a register, so the field called source holds the destination's
        // data format and the one called destination holds the FP register being read.
        const char* ea = dasm68k_format_ea(op_ea(), 2);
        if (source == 3)
            dasm68k_emit("fmove%s   FP%u, %s {#%d}", kFpuFormats[source], destination, ea, ((int)(w & 0x7F) ^ 0x40) - 0x40);
        else if (source == 7)
            dasm68k_emit("fmove%s   FP%u, %s {D%u}", kFpuFormats[source], destination, ea, w >> 4 & 7);
        else
            dasm68k_emit("fmove%s   FP%u, %s", kFpuFormats[source], destination, ea);
        break;
    }
    case 4:
    case 5: {
        char list[24];
        size_t used = 0;
        list[0] = 0;
        // Each name after the first carries its "/", also when the first
        // is absent.
        static const char* const kControl[3] = {"fpcr", "/fpsr", "/fpiar"};
        for (int i = 0; i < 3; i++) {
            // Bits 12, 11 and 10 stand for the three control registers in this order; the shift
            // binds tighter than the &.
            if (!(w & 0x1000u >> i)) continue;
            int n = snprintf(list + used, sizeof list - used, "%s", kControl[i]);
            // No check against the buffer is needed: all three names together are 15 characters
            // and the list holds 24.
            if (n > 0) used += (size_t)n;
        }
        const char* ea = dasm68k_format_ea(op_ea(), 2);
        // Bit 13 is the direction, set for registers to memory. It is also what separates cases 4
        // and 5, and cases 6 and 7 below.
        if (w & 0x2000)
            dasm68k_emit("fmovem.l   %s, %s", list, ea);
        else
            dasm68k_emit("fmovem.l   %s, %s", ea, list);
        break;
    }
    case 6:
    case 7: {
        char list[48];
        uint32_t mode = w >> 11 & 3;
        // The low mode bit means that the list is not in the instruction but in a data register at
        // run time, so only the register's name can be shown.
        if (mode & 1)
            snprintf(list, sizeof list, "D%u", w >> 4 & 7);
        else
            snprintf(list, sizeof list, "%s", fpu_register_list(w & 0xFF, mode == 0));
        const char* ea = dasm68k_format_ea(op_ea(), 2);
        if (w & 0x2000)
            dasm68k_emit("fmovem.x   %s, %s", list, ea);
        else
            dasm68k_emit("fmovem.x   %s, %s", ea, list);
        break;
    }
    default: dasm68k_emit("FPU (?)"); break;
    }
}

// 68040 caches, MOVE16 and PFLUSH.
static void fmt_cache() {
    // Outside the 68040 family these opcodes print as line F data, through the gate.
    if (!gate(kGate040)) return;
    const char* name = (dasm_opcode & 0x20) ? "cpush" : "cinv";
    uint32_t cache = dasm_opcode >> 6 & 3;
    char mnemonic[8];
    // Bits 3-4 are the scope: 1 is a line, 2 a page and 3 the whole cache. The first two need an
    // address register; for the whole cache the low bits are ignored.
    switch (dasm_opcode >> 3 & 3) {
    case 0: dasm68k_emit("%s (illegal scope); (4)", name); break;
    case 1:
        snprintf(mnemonic, sizeof mnemonic, "%sl", name);
        dasm68k_emit("%-8s%u, (A%u); (4)", mnemonic, cache, op_y());
        break;
    case 2:
        snprintf(mnemonic, sizeof mnemonic, "%sp", name);
        dasm68k_emit("%-8s%u, (A%u); (4)", mnemonic, cache, op_y());
        break;
    default:
        snprintf(mnemonic, sizeof mnemonic, "%sa", name);
        dasm68k_emit("%-8s%u; (4)", mnemonic, cache);
        break;
    }
}

static void fmt_move16() {
    if (!gate(kGate040)) return;
    // Must be tested before the switch: bits 3-4 of 0xF620 are 0 as well, so it would be taken for
    // the form with an absolute address. This form has one extension word with the second register
    // in bits 12-14, while the others have a 32-bit address.
    if ((dasm_opcode & 0xFFF8) == 0xF620) {
        uint32_t w = dasm68k_fetch16();
        dasm68k_emit("move16  (A%u)+, (A%u)+; (4)", op_y(), w >> 12 & 7);
        return;
    }
    uint32_t address = dasm68k_fetch32();
    // Bit 3 gives the direction, set when the absolute address is the source, and bit 4 drops the
    // postincrement.
    switch (dasm_opcode >> 3 & 3) {
    case 0: dasm68k_emit("move16  (A%u)+, $%x; (4)", op_y(), address); break;
    case 1: dasm68k_emit("move16  $%x, (A%u)+; (4)", address, op_y()); break;
    case 2: dasm68k_emit("move16  (A%u), $%x; (4)", op_y(), address); break;
    default: dasm68k_emit("move16  $%x, (A%u); (4)", address, op_y()); break;
    }
}

static void fmt_pflush040() {
    if (!gate(kGate040)) return;
    // Bit 3 clear selects the variant that spares global entries, marked by an "n" at the end of
    // the mnemonic. One row therefore covers both variants, its mask leaving bits 0-3 free.
    const char* n = (dasm_opcode & 8) ? "" : "n";
    if (dasm_opcode & 0x10)
        dasm68k_emit("pflusha%s; (4)", n);
    else
        dasm68k_emit("pflush%s (A%u); (4)", n, op_y());
}

// ---- the pattern table -----------------------------------------------------

// Allowed-mode masks by the usual 68000 operand classes.
enum : uint32_t {
    kAll = 0xFFF,          // every mode
    kData = 0xBFF,         // all but An
    // These masks are sums of the kEa bits. Alterable removes the immediate and both PC-relative
    // modes, the low three bits: 0xBFF - 7 = 0xBF8.
    kDataAlterable = 0xBF8,
    kAlterable = 0xFF8,    // data alterable plus An
    // Data alterable without Dn: 0xBF8 - 0x800 = 0x3F8. This is what separates the Dx-to-memory
    // rows from register forms such as addx and sbcd, which use the Dn and An modes of the same
    // opcodes.
    kMemoryAlterable = 0x3F8,
    // Modes that name an address without changing a register: (An), displacement, index, both
    // absolutes and both PC-relative ones, so 0x200 + 0x078 + 0x003. The MOVEM rows extend it,
    // with 0x37B adding (An)+ and 0x2F8 adding -(An) to the alterable part.
    kControl = 0x27B,
    kControlAlterable = 0x278,
};

// mask and match are pasted behind 0x, so rows write them as bare hexadecimal digits; a 0x in a
// row would not compile. ea is used as it stands and may be a name, an expression or a number.
#define ROW(f, mask, match, ea) {f, 0x##mask, 0x##match, ea}
// The match is assembled from the fields. Kind 1, direction 1, size 2 and reg 0 give 0xE000 + 0x08
// + 0x100 + 0x80 = 0xE188, which is lsl.l by a constant. The mask 0xF1F8 leaves the count and the
// target register free, and reg also picks the formatter.
#define SHIFT_REG(kind, dir, size, reg) {(reg) ? fmt_shift_register : fmt_shift_count, 0xF1F8, \
    0xE000u | (kind) << 3 | (dir) << 8 | (size) << 6 | (reg) << 5, 0}
// Sizes 0 to 2 only; size 3 in line E is the memory shift or a bit field.
#define SHIFT_SIZES(kind, dir, reg) SHIFT_REG(kind, dir, 0, reg), SHIFT_REG(kind, dir, 1, reg), SHIFT_REG(kind, dir, 2, reg)
// Twelve rows per kind: two directions, each with a constant and a register count, in three sizes.
#define SHIFT_KIND(kind) SHIFT_SIZES(kind, 0, 0), SHIFT_SIZES(kind, 0, 1), SHIFT_SIZES(kind, 1, 0), SHIFT_SIZES(kind, 1, 1)
// Two rows, right and left. Bit 11 stays clear for all four kinds, which keeps them apart from the
// bit-field rows starting at 0xE8C0.
#define SHIFT_MEMORY(kind) {fmt_shift_memory, 0xFFC0, 0xE0C0u | (kind) << 9, kMemoryAlterable}, \
    {fmt_shift_memory, 0xFFC0, 0xE0C0u | (kind) << 9 | 0x100, kMemoryAlterable}

// Rows overlap on purpose. 0x6200 fits both the bcc.s row with mask F000 and the bcc.w row with
// mask F0FF, and only the latter reads its displacement word. The text is right only if the row
// with more mask bits is preferred. When adding a row, check which existing ones accept the same
// opcodes and whether mask or allowed modes decide between them.
const Dasm68kPattern dasm68k_patterns[] = {
    // line 0: immediates, bit operations, MOVEP
    ROW(fmt_imm_logic,          FFC0, 0000, kDataAlterable),    // ori.b
    ROW(fmt_imm_logic,          FFC0, 0040, kDataAlterable),    // ori.w
    ROW(fmt_imm_logic,          FFC0, 0080, kDataAlterable),    // ori.l
    ROW(fmt_imm_logic,          FFC0, 0200, kDataAlterable),    // andi.b
    ROW(fmt_imm_logic,          FFC0, 0240, kDataAlterable),    // andi.w
    ROW(fmt_imm_logic,          FFC0, 0280, kDataAlterable),    // andi.l
    ROW(fmt_imm_logic,          FFC0, 0A00, kDataAlterable),    // eori.b
    ROW(fmt_imm_logic,          FFC0, 0A40, kDataAlterable),    // eori.w
    ROW(fmt_imm_logic,          FFC0, 0A80, kDataAlterable),    // eori.l
    ROW(fmt_to_ccr,             FFFF, 003C, 0),                 // ori to CCR
    ROW(fmt_to_ccr,             FFFF, 023C, 0),                 // andi to CCR
    ROW(fmt_to_ccr,             FFFF, 0A3C, 0),                 // eori to CCR
    ROW(fmt_to_sr,              FFFF, 007C, 0),                 // ori to SR
    ROW(fmt_to_sr,              FFFF, 027C, 0),                 // andi to SR
    ROW(fmt_to_sr,              FFFF, 0A7C, 0),                 // eori to SR
    ROW(fmt_imm_arith,          FFC0, 0600, kDataAlterable),    // addi.b
    ROW(fmt_imm_arith,          FFC0, 0640, kDataAlterable),    // addi.w
    ROW(fmt_imm_arith,          FFC0, 0680, kDataAlterable),    // addi.l
    ROW(fmt_imm_arith,          FFC0, 0400, kDataAlterable),    // subi.b
    ROW(fmt_imm_arith,          FFC0, 0440, kDataAlterable),    // subi.w
    ROW(fmt_imm_arith,          FFC0, 0480, kDataAlterable),    // subi.l
    ROW(fmt_imm_arith,          FFC0, 0C00, kDataAlterable),    // cmpi.b
    ROW(fmt_imm_arith,          FFC0, 0C40, kDataAlterable),    // cmpi.w
    ROW(fmt_imm_arith,          FFC0, 0C80, kDataAlterable),    // cmpi.l
    ROW(fmt_bit_reg,            F1C0, 0100, kData),             // btst Dx
    ROW(fmt_bit_reg,            F1C0, 0140, kDataAlterable),    // bchg Dx
    ROW(fmt_bit_reg,            F1C0, 0180, kDataAlterable),    // bclr Dx
    ROW(fmt_bit_reg,            F1C0, 01C0, kDataAlterable),    // bset Dx
    ROW(fmt_bit_imm,            FFC0, 0800, 0xBFB),             // btst #: no An, no immediate
    ROW(fmt_bit_imm,            FFC0, 0840, kDataAlterable),    // bchg #
    ROW(fmt_bit_imm,            FFC0, 0880, kDataAlterable),    // bclr #
    ROW(fmt_bit_imm,            FFC0, 08C0, kDataAlterable),    // bset #
    ROW(fmt_movep,              F1F8, 0108, 0),                 // movep.w (d16,Ay), Dx
    ROW(fmt_movep,              F1F8, 0148, 0),                 // movep.l (d16,Ay), Dx
    ROW(fmt_movep,              F1F8, 0188, 0),                 // movep.w Dx, (d16,Ay)
    ROW(fmt_movep,              F1F8, 01C8, 0),                 // movep.l Dx, (d16,Ay)
    // lines 1-3: MOVE, MOVEA
    ROW(dasm68k_move,           F000, 1000, kData),             // move.b: no An source
    ROW(dasm68k_move,           F000, 3000, kAll),              // move.w
    ROW(dasm68k_move,           F000, 2000, kAll),              // move.l
    ROW(fmt_movea,              F1C0, 3040, kAll),              // movea.w
    ROW(fmt_movea,              F1C0, 2040, kAll),              // movea.l
    // line 4: miscellaneous
    ROW(fmt_unary,              FFC0, 4000, kDataAlterable),    // negx.b
    ROW(fmt_unary,              FFC0, 4040, kDataAlterable),    // negx.w
    ROW(fmt_unary,              FFC0, 4080, kDataAlterable),    // negx.l
    ROW(fmt_unary,              FFC0, 4200, kDataAlterable),    // clr.b
    ROW(fmt_unary,              FFC0, 4240, kDataAlterable),    // clr.w
    ROW(fmt_unary,              FFC0, 4280, kDataAlterable),    // clr.l
    ROW(fmt_unary,              FFC0, 4400, kDataAlterable),    // neg.b
    ROW(fmt_unary,              FFC0, 4440, kDataAlterable),    // neg.w
    ROW(fmt_unary,              FFC0, 4480, kDataAlterable),    // neg.l
    ROW(fmt_unary,              FFC0, 4600, kDataAlterable),    // not.b
    ROW(fmt_unary,              FFC0, 4640, kDataAlterable),    // not.w
    ROW(fmt_unary,              FFC0, 4680, kDataAlterable),    // not.l
    ROW(fmt_unary,              FFC0, 4A00, kDataAlterable),    // tst.b
    ROW(fmt_unary,              FFC0, 4A40, kDataAlterable),    // tst.w
    ROW(fmt_unary,              FFC0, 4A80, kDataAlterable),    // tst.l
    ROW(fmt_move_from_sr,       FFC0, 40C0, kDataAlterable),    // move SR, ea
    ROW(fmt_move_to_ccr,        FFC0, 44C0, kData),             // move ea, CCR
    ROW(fmt_move_to_sr,         FFC0, 46C0, kData),             // move ea, SR
    ROW(fmt_nbcd,               FFC0, 4800, kDataAlterable),
    ROW(fmt_pea,                FFC0, 4840, kControl),
    ROW(fmt_swap,               FFF8, 4840, 0),
    ROW(fmt_ext,                FFF8, 4880, 0),                 // ext.w
    ROW(fmt_ext,                FFF8, 48C0, 0),                 // ext.l
    ROW(fmt_movem_predec,       FFF8, 48A0, 0),                 // movem.w list, -(An)
    ROW(fmt_movem_predec,       FFF8, 48E0, 0),                 // movem.l list, -(An)
    ROW(fmt_movem_to_memory,    FFC0, 4880, 0x2F8),             // movem.w list, ea
    ROW(fmt_movem_to_memory,    FFC0, 48C0, 0x2F8),             // movem.l list, ea
    ROW(fmt_movem_to_registers, FFC0, 4C80, 0x37B),             // movem.w ea, list
    ROW(fmt_movem_to_registers, FFC0, 4CC0, 0x37B),             // movem.l ea, list
    ROW(fmt_tas,                FFC0, 4AC0, kDataAlterable),
    ROW(dasm68k_illegal,        FFFF, 4AFC, 0),                 // illegal
    ROW(fmt_trap,               FFF0, 4E40, 0),
    ROW(fmt_link,               FFF8, 4E50, 0),
    ROW(fmt_unlk,               FFF8, 4E58, 0),
    ROW(fmt_move_to_usp,        FFF8, 4E60, 0),
    ROW(fmt_move_from_usp,      FFF8, 4E68, 0),
    ROW(fmt_no_operand,         FFFF, 4E70, 0),                 // reset
    ROW(fmt_no_operand,         FFFF, 4E71, 0),                 // nop
    ROW(fmt_no_operand,         FFFF, 4E73, 0),                 // rte
    ROW(fmt_no_operand,         FFFF, 4E75, 0),                 // rts
    ROW(fmt_no_operand,         FFFF, 4E76, 0),                 // trapv
    ROW(fmt_no_operand,         FFFF, 4E77, 0),                 // rtr
    ROW(fmt_stop,               FFFF, 4E72, 0),
    ROW(fmt_jsr_jmp,            FFC0, 4E80, kControl),          // jsr
    ROW(fmt_jsr_jmp,            FFC0, 4EC0, kControl),          // jmp
    ROW(fmt_chk,                F1C0, 4180, kData),             // chk.w
    ROW(fmt_lea,                F1C0, 41C0, kControl),
    // line 5: quick arithmetic, Scc, DBcc
    ROW(fmt_quick,              F1C0, 5000, kDataAlterable),    // addq.b: no An
    ROW(fmt_quick,              F1C0, 5040, kAlterable),        // addq.w
    ROW(fmt_quick,              F1C0, 5080, kAlterable),        // addq.l
    ROW(fmt_quick,              F1C0, 5100, kDataAlterable),    // subq.b
    ROW(fmt_quick,              F1C0, 5140, kAlterable),        // subq.w
    ROW(fmt_quick,              F1C0, 5180, kAlterable),        // subq.l
    ROW(fmt_scc,                F0C0, 50C0, kDataAlterable),
    ROW(fmt_dbra,               FFF8, 51C8, 0),
    ROW(fmt_dbcc,               F0F8, 50C8, 0),
    // line 6: branches; a low byte of 0 takes the displacement word
    ROW(fmt_branch8,            FF00, 6000, 0),                 // bra.s
    ROW(fmt_branch16,           FFFF, 6000, 0),                 // bra.w
    ROW(fmt_branch8,            FF00, 6100, 0),                 // bsr.s
    ROW(fmt_branch16,           FFFF, 6100, 0),                 // bsr.w
    ROW(fmt_branch8,            F000, 6000, 0),                 // bcc.s
    ROW(fmt_branch16,           F0FF, 6000, 0),                 // bcc.w
    // line 7
    ROW(fmt_moveq,              F100, 7000, 0),
    // line 8: or, divide, sbcd
    ROW(fmt_ea_to_dn,           F1C0, 8000, kData),             // or.b ea, Dx
    ROW(fmt_ea_to_dn,           F1C0, 8040, kData),             // or.w
    ROW(fmt_ea_to_dn,           F1C0, 8080, kData),             // or.l
    ROW(fmt_dn_to_ea,           F1C0, 8100, kMemoryAlterable),  // or.b Dx, ea
    ROW(fmt_dn_to_ea,           F1C0, 8140, kMemoryAlterable),  // or.w
    ROW(fmt_dn_to_ea,           F1C0, 8180, kMemoryAlterable),  // or.l
    ROW(fmt_mul_div_word,       F1C0, 80C0, kData),             // divu.w
    ROW(fmt_mul_div_word,       F1C0, 81C0, kData),             // divs.w
    ROW(fmt_bcd,                F1F8, 8100, 0),                 // sbcd Dy, Dx
    ROW(fmt_bcd,                F1F8, 8108, 0),                 // sbcd -(Ay), -(Ax)
    // line 9: sub
    ROW(fmt_ea_to_dn,           F1C0, 9000, kData),             // sub.b ea, Dx: no An
    ROW(fmt_ea_to_dn,           F1C0, 9040, kAll),              // sub.w
    ROW(fmt_ea_to_dn,           F1C0, 9080, kAll),              // sub.l
    ROW(fmt_dn_to_ea,           F1C0, 9100, kMemoryAlterable),  // sub.b Dx, ea
    ROW(fmt_dn_to_ea,           F1C0, 9140, kMemoryAlterable),  // sub.w
    ROW(fmt_dn_to_ea,           F1C0, 9180, kMemoryAlterable),  // sub.l
    ROW(fmt_address_arith,      F1C0, 90C0, kAll),              // suba.w
    ROW(fmt_address_arith,      F1C0, 91C0, kAll),              // suba.l
    ROW(fmt_extended,           F1F8, 9100, 0),                 // subx.b Dy, Dx
    ROW(fmt_extended,           F1F8, 9140, 0),                 // subx.w
    ROW(fmt_extended,           F1F8, 9180, 0),                 // subx.l
    ROW(fmt_extended,           F1F8, 9108, 0),                 // subx.b -(Ay), -(Ax)
    ROW(fmt_extended,           F1F8, 9148, 0),                 // subx.w
    ROW(fmt_extended,           F1F8, 9188, 0),                 // subx.l
    // line B: cmp, cmpa, eor, cmpm
    ROW(fmt_ea_to_dn,           F1C0, B000, kData),             // cmp.b: no An
    ROW(fmt_ea_to_dn,           F1C0, B040, kAll),              // cmp.w
    ROW(fmt_ea_to_dn,           F1C0, B080, kAll),              // cmp.l
    ROW(fmt_address_arith,      F1C0, B0C0, kAll),              // cmpa.w
    ROW(fmt_address_arith,      F1C0, B1C0, kAll),              // cmpa.l
    ROW(fmt_dn_to_ea,           F1C0, B100, kDataAlterable),    // eor.b
    ROW(fmt_dn_to_ea,           F1C0, B140, kDataAlterable),    // eor.w
    ROW(fmt_dn_to_ea,           F1C0, B180, kDataAlterable),    // eor.l
    ROW(fmt_cmpm,               F1F8, B108, 0),                 // cmpm.b
    ROW(fmt_cmpm,               F1F8, B148, 0),                 // cmpm.w
    ROW(fmt_cmpm,               F1F8, B188, 0),                 // cmpm.l
    // line C: and, multiply, abcd, exg
    ROW(fmt_ea_to_dn,           F1C0, C000, kData),             // and.b ea, Dx
    ROW(fmt_ea_to_dn,           F1C0, C040, kData),             // and.w
    ROW(fmt_ea_to_dn,           F1C0, C080, kData),             // and.l
    ROW(fmt_dn_to_ea,           F1C0, C100, kMemoryAlterable),  // and.b Dx, ea
    ROW(fmt_dn_to_ea,           F1C0, C140, kMemoryAlterable),  // and.w
    ROW(fmt_dn_to_ea,           F1C0, C180, kMemoryAlterable),  // and.l
    ROW(fmt_mul_div_word,       F1C0, C0C0, kData),             // mulu.w
    ROW(fmt_mul_div_word,       F1C0, C1C0, kData),             // muls.w
    ROW(fmt_bcd,                F1F8, C100, 0),                 // abcd Dy, Dx
    ROW(fmt_bcd,                F1F8, C108, 0),                 // abcd -(Ay), -(Ax)
    ROW(fmt_exg,                F1F8, C140, 0),                 // exg Dx, Dy
    ROW(fmt_exg,                F1F8, C148, 0),                 // exg Ax, Ay
    ROW(fmt_exg,                F1F8, C188, 0),                 // exg Dx, Ay
    // line D: add
    ROW(fmt_ea_to_dn,           F1C0, D000, kData),             // add.b ea, Dx: no An
    ROW(fmt_ea_to_dn,           F1C0, D040, kAll),              // add.w
    ROW(fmt_ea_to_dn,           F1C0, D080, kAll),              // add.l
    ROW(fmt_dn_to_ea,           F1C0, D100, kMemoryAlterable),  // add.b Dx, ea
    ROW(fmt_dn_to_ea,           F1C0, D140, kMemoryAlterable),  // add.w
    ROW(fmt_dn_to_ea,           F1C0, D180, kMemoryAlterable),  // add.l
    ROW(fmt_address_arith,      F1C0, D0C0, kAll),              // adda.w
    ROW(fmt_address_arith,      F1C0, D1C0, kAll),              // adda.l
    ROW(fmt_extended,           F1F8, D100, 0),                 // addx.b Dy, Dx
    ROW(fmt_extended,           F1F8, D140, 0),                 // addx.w
    ROW(fmt_extended,           F1F8, D180, 0),                 // addx.l
    ROW(fmt_extended,           F1F8, D108, 0),                 // addx.b -(Ay), -(Ax)
    ROW(fmt_extended,           F1F8, D148, 0),                 // addx.w
    ROW(fmt_extended,           F1F8, D188, 0),                 // addx.l
    // line E: shifts and rotates of a register (kind, direction, size,
    // count register) and of a memory word
    SHIFT_KIND(0), SHIFT_KIND(1), SHIFT_KIND(2), SHIFT_KIND(3),
    SHIFT_MEMORY(0), SHIFT_MEMORY(1), SHIFT_MEMORY(2), SHIFT_MEMORY(3),
    // lines A and F
    ROW(fmt_line_a,             F000, A000, 0),
    ROW(fmt_line_f,             F000, F000, 0),
    // coprocessor 0 (MMU), every model
    ROW(fmt_mmu_general,        FFC0, F000, 0),
    ROW(fmt_mmu_001,            FFC0, F040, 0),
    ROW(fmt_mmu_001,            FFFF, F07A, 0),                 // ahead of the coprocessor TRAPcc rows
    ROW(fmt_mmu_001,            FFFF, F07B, 0),
    ROW(fmt_mmu_001,            FFFF, F07C, 0),
    ROW(fmt_mmu_dbcc,           FFF8, F048, 0),
    ROW(fmt_mmu_branch16,       FFC0, F080, 0),
    ROW(fmt_mmu_branch32,       FFC0, F0C0, 0),

    // 68010 and later
    ROW(fmt_bkpt,               FFF8, 4848, 0),
    ROW(fmt_move_from_ccr,      FFC0, 42C0, kDataAlterable),
    ROW(fmt_movec,              FFFF, 4E7A, 0),                 // movec Rc, Rn
    ROW(fmt_movec,              FFFF, 4E7B, 0),                 // movec Rn, Rc
    ROW(fmt_moves,              FFC0, 0E00, kMemoryAlterable),  // moves.b
    ROW(fmt_moves,              FFC0, 0E40, kMemoryAlterable),  // moves.w
    ROW(fmt_moves,              FFC0, 0E80, kMemoryAlterable),  // moves.l
    ROW(fmt_rtd,                FFFF, 4E74, 0),
    ROW(fmt_cmpi_pc,            FFC0, 0C00, kEaPcDisp | kEaPcIndex),  // cmpi.b to PC-relative
    ROW(fmt_cmpi_pc,            FFC0, 0C40, kEaPcDisp | kEaPcIndex),  // cmpi.w
    ROW(fmt_cmpi_pc,            FFC0, 0C80, kEaPcDisp | kEaPcIndex),  // cmpi.l
    // 68020 and later
    ROW(fmt_branch32,           FFFF, 60FF, 0),                 // bra.l
    ROW(fmt_branch32,           FFFF, 61FF, 0),                 // bsr.l
    ROW(fmt_branch32,           F0FF, 60FF, 0),                 // bcc.l
    ROW(fmt_bitfield,           FFC0, E8C0, 0xA7B),             // bftst: Dn or control
    ROW(fmt_bitfield,           FFC0, E9C0, 0xA7B),             // bfextu
    ROW(fmt_bitfield,           FFC0, EAC0, 0xA78),             // bfchg: Dn or control alterable
    ROW(fmt_bitfield,           FFC0, EBC0, 0xA7B),             // bfexts
    ROW(fmt_bitfield,           FFC0, ECC0, 0xA78),             // bfclr
    ROW(fmt_bitfield,           FFC0, EDC0, 0xA7B),             // bfffo
    ROW(fmt_bitfield,           FFC0, EEC0, 0xA78),             // bfset
    ROW(fmt_bitfield,           FFC0, EFC0, 0xA78),             // bfins
    ROW(fmt_cas,                FFC0, 0AC0, kMemoryAlterable),  // cas.b
    ROW(fmt_cas,                FFC0, 0CC0, kMemoryAlterable),  // cas.w
    ROW(fmt_cas,                FFC0, 0EC0, kMemoryAlterable),  // cas.l
    ROW(fmt_cas2,               FFFF, 0CFC, 0),                 // cas2.w
    ROW(fmt_cas2,               FFFF, 0EFC, 0),                 // cas2.l
    ROW(fmt_chk_long,           F1C0, 4100, kData),             // chk.l
    ROW(fmt_chk2_cmp2,          FFC0, 00C0, kControl),          // chk2.b / cmp2.b
    ROW(fmt_chk2_cmp2,          FFC0, 02C0, kControl),          // .w
    ROW(fmt_chk2_cmp2,          FFC0, 04C0, kControl),          // .l
    ROW(fmt_mul_div_long,       FFC0, 4C00, kData),             // mulu.l / muls.l
    ROW(fmt_mul_div_long,       FFC0, 4C40, kData),             // divu.l / divs.l
    ROW(fmt_extb,               FFF8, 49C0, 0),
    ROW(fmt_link_long,          FFF8, 4808, 0),
    ROW(fmt_pack_unpk,          F1F8, 8140, 0),                 // pack Dy, Dx
    ROW(fmt_pack_unpk,          F1F8, 8148, 0),                 // pack -(Ay), -(Ax)
    ROW(fmt_pack_unpk,          F1F8, 8180, 0),                 // unpk Dy, Dx
    ROW(fmt_pack_unpk,          F1F8, 8188, 0),                 // unpk -(Ay), -(Ax)
    ROW(fmt_trapcc,             F0FF, 50FA, 0),                 // trapcc.w #
    ROW(fmt_trapcc,             F0FF, 50FB, 0),                 // trapcc.l #
    ROW(fmt_trapcc,             F0FF, 50FC, 0),                 // trapcc
    ROW(fmt_tst_020,            FFC0, 4A00, kEaPcDisp | kEaPcIndex | kEaImm),          // tst.b
    ROW(fmt_tst_020,            FFC0, 4A40, kEaAn | kEaPcDisp | kEaPcIndex | kEaImm),  // tst.w
    ROW(fmt_tst_020,            FFC0, 4A80, kEaAn | kEaPcDisp | kEaPcIndex | kEaImm),  // tst.l
    ROW(fmt_cp_branch,          F1C0, F080, 0),                 // cpBcc.w
    ROW(fmt_cp_branch,          F1C0, F0C0, 0),                 // cpBcc.l
    ROW(fmt_cp_dbcc,            F1F8, F048, 0),
    ROW(fmt_cp_general,         F1C0, F000, 0),
    ROW(fmt_cp_save_restore,    F1C0, F140, 0x37B),             // restore: control or (An)+
    ROW(fmt_cp_save_restore,    F1C0, F100, 0x2F8),             // save: control alterable or -(An)
    ROW(fmt_cp_scc,             F1C0, F040, kDataAlterable),
    ROW(fmt_cp_trapcc,          F1FF, F07A, 0),                 // cpTRAPcc.w #
    ROW(fmt_cp_trapcc,          F1FF, F07B, 0),                 // cpTRAPcc.l #
    ROW(fmt_cp_trapcc,          F1FF, F07C, 0),                 // cpTRAPcc
    // 68020 only
    ROW(fmt_callm,              FFC0, 06C0, kControl),
    ROW(fmt_rtm,                FFF0, 06C0, 0),
    // 68030 and 68040: the FPU's general instruction
    ROW(fmt_fpu_general,        FFC0, F200, 0),
    // 68040: caches, MOVE16, PFLUSH
    ROW(fmt_cache,              FF20, F400, 0),                 // cinv
    ROW(fmt_cache,              FF20, F420, 0),                 // cpush
    ROW(fmt_cache,              FFF8, F448, 0),                 // cinvl: ahead of coprocessor 2's DBcc
    ROW(fmt_cache,              FFFF, F47A, 0),                 // cpusha: ahead of coprocessor 2's TRAPcc
    ROW(fmt_cache,              FFFF, F47B, 0),
    ROW(fmt_cache,              FFFF, F47C, 0),
    ROW(fmt_move16,             FFF8, F620, 0),                 // (Ax)+, (Ay)+
    ROW(fmt_move16,             FFF8, F600, 0),                 // (Ay)+, abs.l
    ROW(fmt_move16,             FFF8, F608, 0),                 // abs.l, (Ay)+
    ROW(fmt_move16,             FFF8, F610, 0),                 // (Ay), abs.l
    ROW(fmt_move16,             FFF8, F618, 0),                 // abs.l, (Ay)
    ROW(fmt_pflush040,          FFF0, F500, 0),                 // pflushn / pflush (An)
    ROW(fmt_pflush040,          FFF0, F510, 0),                 // pflushan / pflusha

    {nullptr, 0, 0, 0},
};

// The size can be taken only here, where the array is complete; the header declares it without a
// length. The subtraction leaves out the terminating row, whose formatter is null and must not be
// called.
const size_t dasm68k_pattern_count = sizeof dasm68k_patterns / sizeof dasm68k_patterns[0] - 1;
