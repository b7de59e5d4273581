// The 68000 disassembler's core: the 65,536-entry formatter table expanded
// once from the pattern rows, the entry dasm68k_disassemble, the
// instruction-stream fetches and the operand renderers (effective addresses,
// immediates, signed hexadecimal) that the formatters share.
// Guest words are read through the page tables (verify's peek_word), or
// through the reader a caller gives (dasm68k_disassemble_words): a
// null page (the video chip, the I/O ports, open bus) reads 0xFFFF, so disassembling never reaches
// a port handler and never disturbs the machine. Not re-entrant: all state is
// static and every call overwrites it.
#include "dasm68k.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../core/verify.h"
#include "dasm68k_table.h"

uint32_t dasm_pc;
uint32_t dasm_opcode;
uint32_t cpu_type_bit;

static Dasm68kFormatter formatter_table[65536];
static bool table_built;
static uint32_t dasm_address_mask;
static char text_buffer[256];
static char comment_buffer[64];
static char ea_buffers[2][128];
static int ea_buffer_index;
static uint16_t (*word_source)(uint32_t);  // null: the page tables

struct ModelRow {
    uint32_t type_bit;
    uint32_t address_mask;
};
// By CpuType 1-9: 68000, 68010, 68EC020, 68020, 68EC030, 68030, 68EC040,
// 68LC040, 68040.
static const ModelRow kModels[9] = {
    {0x01, 0xFFFFFF},   {0x02, 0xFFFFFF},   {0x04, 0xFFFFFF},
    {0x04, 0xFFFFFFFF}, {0x08, 0xFFFFFFFF}, {0x08, 0xFFFFFFFF},
    {0x10, 0xFFFFFFFF}, {0x10, 0xFFFFFFFF}, {0x10, 0xFFFFFFFF},
};

// A guest word without side effects, through the page tables (the real
// ones while verify records a block); the guest bus is 24 bits wide whatever
// the model's address mask.
static uint32_t dasm68k_read16(uint32_t address) {
    return word_source ? word_source(address & 0xFFFFFE) : peek_word(address & 0xFFFFFE);
}

static uint32_t dasm68k_read32(uint32_t address) {
    return dasm68k_read16(address) << 16 | dasm68k_read16(address + 2);
}

uint32_t dasm68k_fetch16() {
    uint32_t value = dasm68k_read16(dasm_pc & dasm_address_mask);
    dasm_pc += 2;
    return value;
}

uint32_t dasm68k_fetch32() {
    uint32_t value = dasm68k_read32(dasm_pc & dasm_address_mask);
    dasm_pc += 4;
    return value;
}

void dasm68k_emit(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(text_buffer, sizeof text_buffer, format, args);
    va_end(args);
}

// Signed hexadecimal of the low bits of value; width is 8, 16 or 32.
static const char* hex_signed(char* buffer, size_t size, uint32_t value, int width) {
    uint32_t sign = 1u << (width - 1);
    uint32_t bits = width == 32 ? value : value & ((1u << width) - 1);
    if (bits & sign)
        snprintf(buffer, size, "-$%x", (uint32_t)(0u - bits) & (width == 32 ? 0xFFFFFFFFu : (1u << width) - 1));
    else
        snprintf(buffer, size, "$%x", bits);
    return buffer;
}

const char* dasm68k_hex8_signed(uint32_t value) {
    static char buffer[16];
    return hex_signed(buffer, sizeof buffer, value, 8);
}

const char* dasm68k_hex16_signed(uint32_t value) {
    static char buffer[16];
    return hex_signed(buffer, sizeof buffer, value, 16);
}

const char* dasm68k_hex32_signed(uint32_t value) {
    static char buffer[16];
    return hex_signed(buffer, sizeof buffer, value, 32);
}

const char* dasm68k_format_imm(int size) {
    static char buffer[16];
    uint32_t value = size == 2 ? dasm68k_fetch32() : size == 1 ? dasm68k_fetch16() : dasm68k_fetch16() & 0xFF;
    snprintf(buffer, sizeof buffer, "#$%x", value);
    return buffer;
}

// The index register of an extension word: "D1.w", "A3.l*4".
static void index_text(char* buffer, size_t size, uint32_t x) {
    int scale = (int)(x >> 9 & 3);
    char scaled[4] = "";
    if (scale) snprintf(scaled, sizeof scaled, "*%d", 1 << scale);
    snprintf(buffer, size, "%c%u.%c%s", (x & 0x8000) ? 'A' : 'D', x >> 12 & 7, (x & 0x800) ? 'l' : 'w', scaled);
}

// Appends text to buffer at *used, bounded.
static void append(char* buffer, size_t size, size_t* used, const char* text) {
    int n = snprintf(buffer + *used, size - *used, "%s", text);
    if (n > 0) *used += (size_t)n < size - *used ? (size_t)n : size - *used - 1;
}

// A full-format operand being composed: a part that follows a displacement,
// a register or a closing "]" is separated from it by ",".
struct Operand {
    char* buffer;
    size_t size;
    size_t used;
    bool written;
};

static void add_part(Operand* o, const char* text, bool separated) {
    if (separated && o->written) append(o->buffer, o->size, &o->used, ",");
    append(o->buffer, o->size, &o->used, text);
    o->written = true;
}

// The index forms (d8,An,Xn), (d8,PC,Xn) and, for every model, the full
// extension format with its base and outer displacements and memory
// indirection.
static void format_index(char* buffer, size_t size, const char* base) {
    uint32_t x = dasm68k_fetch16();
    char index[16];
    index_text(index, sizeof index, x);
    if (!(x & 0x100)) {
        uint32_t disp = x & 0xFF;
        if (disp)
            snprintf(buffer, size, "(%s,%s,%s)", dasm68k_hex8_signed(disp), base, index);
        else
            snprintf(buffer, size, "(%s,%s)", base, index);
        return;
    }
    if ((x & 0xC0) == 0xC0 && !(x & 0x20) && ((x & 4) || !(x & 2))) {
        snprintf(buffer, size, "0");
        return;
    }
    int base_size = (int)(x >> 4 & 3);  // 2 word, 3 long, else none
    uint32_t base_disp = base_size == 2 ? dasm68k_fetch16() : base_size == 3 ? dasm68k_fetch32() : 0;
    int outer_size = 0;                 // 2 word, 3 long, else none
    if ((x & 2) && (x & 0x47) < 0x44) outer_size = (x & 3) == 3 ? 3 : 2;
    uint32_t outer_disp = outer_size == 2 ? dasm68k_fetch16() : outer_size == 3 ? dasm68k_fetch32() : 0;
    uint32_t indirect = x & 7;
    bool pre = indirect >= 1 && indirect <= 3;
    bool post = indirect >= 5;
    Operand o = {buffer, size, 0, false};
    buffer[0] = 0;
    append(buffer, size, &o.used, "(");
    if (pre || post) append(buffer, size, &o.used, "[");
    if (base_disp)
        add_part(&o, base_size == 2 ? dasm68k_hex16_signed(base_disp) : dasm68k_hex32_signed(base_disp), false);
    if (!(x & 0x80)) add_part(&o, base, true);
    if (post) add_part(&o, "]", false);
    if (!(x & 0x40)) add_part(&o, index, true);
    if (pre) add_part(&o, "]", false);
    if (outer_disp)
        add_part(&o, outer_size == 2 ? dasm68k_hex16_signed(outer_disp) : dasm68k_hex32_signed(outer_disp), true);
    append(buffer, size, &o.used, ")");
}

const char* dasm68k_format_ea(uint32_t field, int size) {
    char* buffer = ea_buffers[ea_buffer_index];
    ea_buffer_index ^= 1;
    const size_t n = sizeof ea_buffers[0];
    uint32_t r = field & 7;
    switch (field >> 3 & 7) {
    case 0: snprintf(buffer, n, "D%u", r); break;
    case 1: snprintf(buffer, n, "A%u", r); break;
    case 2: snprintf(buffer, n, "(A%u)", r); break;
    case 3: snprintf(buffer, n, "(A%u)+", r); break;
    case 4: snprintf(buffer, n, "-(A%u)", r); break;
    case 5: snprintf(buffer, n, "(%s,A%u)", dasm68k_hex16_signed(dasm68k_fetch16()), r); break;
    case 6: {
        char base[4];
        snprintf(base, sizeof base, "A%u", r);
        format_index(buffer, n, base);
        break;
    }
    default:
        switch (r) {
        case 0: snprintf(buffer, n, "$%x.w", dasm68k_fetch16()); break;
        case 1: snprintf(buffer, n, "$%x.l", dasm68k_fetch32()); break;
        case 2: {
            uint32_t at = dasm_pc;
            uint32_t disp = dasm68k_fetch16();
            snprintf(buffer, n, "(%s,PC)", dasm68k_hex16_signed(disp));
            snprintf(comment_buffer, sizeof comment_buffer, "; ($%x)", at + (uint32_t)(int32_t)(int16_t)disp);
            break;
        }
        case 3: format_index(buffer, n, "PC"); break;
        case 4: snprintf(buffer, n, "%s", dasm68k_format_imm(size)); break;
        default: snprintf(buffer, n, "INVALID %x", field & 0x3F); break;
        }
    }
    return buffer;
}

// Mode bit of each 6-bit field value; 61-63 have none.
static uint32_t ea_mode_bit(uint32_t field) {
    static const uint32_t kSpecial[8] = {kEaAbsW, kEaAbsL, kEaPcDisp, kEaPcIndex, kEaImm, 0, 0, 0};
    uint32_t mode = field >> 3 & 7;
    return mode == 7 ? kSpecial[field & 7] : 0x800u >> mode;
}

int dasm68k_ea_allowed(uint32_t field, uint32_t mask) {
    if (mask == 0) return 1;
    return (ea_mode_bit(field & 0x3F) & mask) ? 1 : 0;
}

void dasm68k_illegal() { dasm68k_emit("dc.w $%04x; ILLEGAL", dasm_opcode); }

static int mask_bits(uint32_t mask) {
    int n = 0;
    for (mask &= 0xFFFF; mask; mask &= mask - 1) n++;
    return n;
}

int dasm68k_mask_order(const void* a, const void* b) {
    int na = mask_bits(((const Dasm68kPattern*)a)->mask);
    int nb = mask_bits(((const Dasm68kPattern*)b)->mask);
    return nb - na;
}

void dasm68k_build_table() {
    static Dasm68kPattern sorted[512];
    size_t count = dasm68k_pattern_count;
    if (count > sizeof sorted / sizeof sorted[0]) abort();  // the table is constant data
    memcpy(sorted, dasm68k_patterns, count * sizeof sorted[0]);
    qsort(sorted, count, sizeof sorted[0], dasm68k_mask_order);
    for (uint32_t w = 0; w < 65536; w++) {
        formatter_table[w] = dasm68k_illegal;
        for (size_t i = 0; i < count; i++) {
            const Dasm68kPattern& row = sorted[i];
            if ((w & row.mask) != row.match) continue;
            if (row.formatter == dasm68k_move && !dasm68k_ea_allowed((w >> 9 & 7) | (w >> 3 & 0x38), 0xBF8))
                continue;
            if (!dasm68k_ea_allowed(w & 0x3F, row.ea_mask)) continue;
            formatter_table[w] = row.formatter;
            break;
        }
    }
    table_built = true;
}

int dasm68k_disassemble(char* out, size_t out_size, uint32_t pc, int cpu_type) {
    if (!table_built) dasm68k_build_table();
    if (cpu_type < 1 || cpu_type > 9) return 0;
    cpu_type_bit = kModels[cpu_type - 1].type_bit;
    dasm_address_mask = kModels[cpu_type - 1].address_mask;
    dasm_pc = pc;
    comment_buffer[0] = 0;
    dasm_opcode = dasm68k_fetch16();
    formatter_table[dasm_opcode]();
    if (out_size) snprintf(out, out_size, "%s%s", text_buffer, comment_buffer);
    return (int)(dasm_pc - pc);
}

int dasm68k_disassemble_words(char* out, size_t out_size, uint32_t pc, int cpu_type,
                              uint16_t (*read_word)(uint32_t address)) {
    word_source = read_word;
    int n = dasm68k_disassemble(out, out_size, pc, cpu_type);
    word_source = nullptr;
    return n;
}
