// Inside the 68000 disassembler: the pattern row, the per-instruction state
// the formatters read, and the operand renderers they share. The core
// (dasm68k.cpp) owns the state and the renderers; the instruction templates
// (dasm68k_templates.cpp) own the pattern table and the formatters.
// Every renderer returns text in a static buffer that stays valid until the
// same renderer is called again (the effective address: until the second call
// after it), so one instruction can hold two operand texts at once.
#pragma once
#include <cstddef>
#include <cstdint>

typedef void (*Dasm68kFormatter)();

struct Dasm68kPattern {
    Dasm68kFormatter formatter;  // null only in the terminating row
    uint32_t mask;               // opcode bits that identify the form (low 16 bits)
    uint32_t match;              // value those bits must have
    uint32_t ea_mask;            // allowed modes of opcode bits 0-5 (low 12 bits); 0 allows all
};

// The pattern rows, terminated by a row with a null formatter.
extern const Dasm68kPattern dasm68k_patterns[];
extern const size_t dasm68k_pattern_count;  // rows before the terminating row

// Mode bits of the allowed-mode mask, one per addressing mode.
enum : uint32_t {
    kEaDn = 0x800, kEaAn = 0x400, kEaInd = 0x200, kEaPostInc = 0x100,
    kEaPreDec = 0x080, kEaDisp = 0x040, kEaIndex = 0x020, kEaAbsW = 0x010,
    kEaAbsL = 0x008, kEaImm = 0x004, kEaPcDisp = 0x002, kEaPcIndex = 0x001,
};

extern uint32_t dasm_pc;        // address of the next instruction-stream word
extern uint32_t dasm_opcode;    // the opcode word being rendered
extern uint32_t cpu_type_bit;   // model family: 0x01 68000 ... 0x10 68040

// Writes the instruction text (bounded by the text buffer).
#if defined(__GNUC__)
void dasm68k_emit(const char* format, ...) __attribute__((format(printf, 1, 2)));
#else
void dasm68k_emit(const char* format, ...);
#endif
uint32_t dasm68k_fetch16();
uint32_t dasm68k_fetch32();
// Text of a 6-bit effective-address field; size 0, 1, 2 = byte, word, long
// (it matters only for an immediate). Fetches the field's extension words.
const char* dasm68k_format_ea(uint32_t field, int size);
// "#$%x" of an immediate of the size fetched from the stream.
const char* dasm68k_format_imm(int size);
const char* dasm68k_hex8_signed(uint32_t value);
const char* dasm68k_hex16_signed(uint32_t value);
const char* dasm68k_hex32_signed(uint32_t value);
int dasm68k_ea_allowed(uint32_t field, uint32_t mask);
// The default formatter: "dc.w $%04x; ILLEGAL".
void dasm68k_illegal();
// The MOVE formatter (all three sizes): its rows also need a data-alterable
// destination field.
void dasm68k_move();

void dasm68k_build_table();
int dasm68k_mask_order(const void* a, const void* b);
