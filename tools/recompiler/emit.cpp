// The routine frame and the toolkit of the instruction families. A routine
// is one C++ function: the entry check on the whole PC, then the body in
// guest address order, one block per instruction with its address and
// disassembly above it and a label where an entry case or a jump lands.
// Counter additions are merged across instructions that make no call and
// are flushed before every memory access, call, label, jump and return, so
// the counters are exact wherever the runtime can look at them. Exits and
// slice checks are where the plan put them; the emitter decides none.
#include "emit.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "m68k/dasm68k.h"

// rule_call prints the live mask of the analysis straight into the template argument of a rule. If
// the two sets of bits differed, a generated call would store other flags than the live ones.
static_assert(kFlagC == native_rules::kStoreC && kFlagV == native_rules::kStoreV && kFlagZ == native_rules::kStoreZ &&
                  kFlagN == native_rules::kStoreN && kFlagX == native_rules::kStoreX,
              "the flag bits of the analysis are the store masks of the rules");

namespace {

// This depends on the order of EaMode: register and immediate modes have to stay outside the
// range, because locate computes an address for a mode inside it.
bool is_memory_mode(EaMode m) { return m >= kEaAi && m <= kEaPc8; }

// Instructions whose code may reach the runtime (an access, a call of
// take_exception or set_sr): their counters are flushed before their code.
bool reaches_runtime(const Insn& in) {
    return is_memory_mode(in.src.mode) || is_memory_mode(in.dst.mode) || kind_info(in.kind).reaches_runtime;
}

// Leaves the counts in place; flush_counters is the variant that also clears them. The sum can
// drop below zero when take_branch adds a negative extra, so -2 is written as "cycles -= 2;".
void emit_pending_text(Emitter& e) {
    if (e.pending_cycles > 0) out(e, "cycles += %d;", e.pending_cycles);
    if (e.pending_cycles < 0) out(e, "cycles -= %d;", -e.pending_cycles);
    if (e.pending_instructions) out(e, "instructions += %d;", e.pending_instructions);
}

// Labels keep 24 bits of the address, while the entry check compares all 32 bits of the PC.
std::string label(uint32_t pc) {
    char buf[16];
    snprintf(buf, sizeof buf, "L_%06X", pc & 0xFFFFFF);
    return buf;
}

// The guest words come through the planner's reader, so the comment shows
// the bytes that were translated.
void disassembly_comment(Emitter& e, uint32_t pc) {
    char buf[160];
    int n = dasm68k_disassemble_words(buf, sizeof buf, pc, 1, e.plan->read_word);
    if (n <= 0) snprintf(buf, sizeof buf, "?");
    // A generated // comment that ended in a backslash would continue onto the next line and
    // swallow the code there, so trailing backslashes and blanks are cut off.
    std::string t = buf;
    while (!t.empty() && (t.back() == '\\' || t.back() == ' ')) t.pop_back();
    char head[32];
    snprintf(head, sizeof head, "    // %06X  ", pc & 0xFFFFFF);
    e.text += head + t + "\n";
}

void emit_instruction(Emitter& e, const BodyInsn& b) {
    e.insn = &b;
    // Every instruction gets its own brace block in the output, so its local names can start again
    // from the bare stem.
    e.local_names.clear();
    e.indent = 0;
    const Insn& in = b.in;
    if (is_stub(in.kind)) {
        out(e, in.kind == kStopHere     ? "// left to the interpreter"
               : in.kind == kPastRegion ? "// runs past its region: the interpreter runs it"
                                        : "// not translated: the interpreter runs it");
        // A stub is left with PC on the stub itself and without its cost being charged; what
        // earlier instructions left pending is still written by the exit.
        exit_to(e, in.pc);
        return;
    }
    // The instruction's own cost and count are added before the flush, so they are already
    // included when its first access or call reaches the runtime.
    charge(e, in.base_cost);
    e.pending_instructions += 1;
    if (reaches_runtime(in)) flush_counters(e);
    // The families are tried in turn and the first that returns true ends the search. A family
    // must therefore write nothing for a kind it refuses, or that text would stay in the routine.
    bool done = emit_control(e, in) || emit_data(e, in) || emit_arith(e, in) || emit_shift(e, in);
    if (!done) {
        fprintf(stderr, "fatal: no rendering for the word %04X at $%06X\n", in.op, in.pc);
        abort();
    }
    // Tested after the instruction's code, since that code may be what changes bank_offset. A
    // nonzero value leaves the routine at the next instruction; on zero the code runs on with the
    // same counts still pending.
    if (b.bank_check) {
        open_block(e, "if (bank_offset) {");
        exit_to(e, in.next());
        close_block(e);
    }
}

void vline(Emitter& e, const char* format, va_list args) {
    char buf[512];
    vsnprintf(buf, sizeof buf, format, args);
    // Eight columns cover the function body and the instruction's brace block; each nested block
    // adds four.
    e.text.append(8 + 4 * e.indent, ' ');
    e.text += buf;
    e.text += "\n";
}

// Adds a 32-bit constant to an expression, written as a subtraction when it
// is negative.
std::string plus(const std::string& base, uint32_t k) {
    if (k == 0) return base;
    if ((int32_t)k < 0) return base + " - " + std::to_string((uint32_t)-(int32_t)k) + "u";
    return base + " + " + std::to_string(k) + "u";
}

// Base + index + 8-bit displacement of a brief extension word.
std::string indexed(const std::string& base, uint16_t ext) {
    // The top four bits number the index register, 0 to 7 for data and 8 to 15 for address
    // registers. Bit 11 set takes it as a long, clear as a sign-extended word. With ext 0x30FE the
    // index is the low word of D3 and the displacement is -2, so the text ends in " - 2u".
    int r = ext >> 12;
    std::string index = r < 8 ? dreg(r) : areg(r - 8);
    if (!(ext & 0x800)) index = sext(index, 2);
    return plus(base + " + " + index, (uint32_t)(int32_t)(int8_t)(ext & 0xFF));
}

// The access masks a constant address at translation time, so the page
// index and offset are constants too.
Operand folded(const Operand& address, int size) {
    if (!address.constant) return address;
    // A byte address keeps its low 24 bits; word and long addresses also lose bit 0, so 0xFF001235
    // read as a word becomes 0x00FF1234 less nothing but those bits: 0x00001234 for an input of
    // 0xFF001235 has its top byte removed and its low bit cleared.
    return constant(address.value & (size == 1 ? 0xFFFFFFu : 0xFFFFFEu));
}

}  // namespace

Operand constant(uint32_t value) { return constant(value, hex(value)); }

Operand constant(uint32_t value, const std::string& text) {
    Operand o(text);
    o.constant = true;
    o.value = value;
    return o;
}

void out(Emitter& e, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vline(e, format, args);
    va_end(args);
}

void open_block(Emitter& e, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vline(e, format, args);
    va_end(args);
    e.indent++;
}

void close_block(Emitter& e) {
    e.indent--;
    out(e, "}");
}

std::string local(Emitter& e, const char* stem) {
    int n = e.local_names[stem]++;
    return n ? std::string(stem) + std::to_string(n) : std::string(stem);
}

Operand declare(Emitter& e, const char* stem, const Operand& value) {
    Operand v(local(e, stem));
    // The mark lets discard_if_unused tell a declared variable, which may end up unread, from a
    // register expression or a constant.
    v.local = true;
    out(e, "uint32_t %s = %s;", v.c_str(), value.c_str());
    return v;
}

void charge(Emitter& e, int cycles) { e.pending_cycles += cycles; }

void flush_counters(Emitter& e) {
    emit_pending_text(e);
    e.pending_cycles = 0;
    e.pending_instructions = 0;
}

void charge_runtime(Emitter& e, const std::string& expr) {
    flush_counters(e);
    out(e, "cycles += %s;", expr.c_str());
}

std::string hex(uint32_t value) {
    char buf[16];
    snprintf(buf, sizeof buf, "0x%08Xu", value);
    return buf;
}

std::string size_mask(int size) { return size == 1 ? "0xFFu" : size == 2 ? "0xFFFFu" : "0xFFFFFFFFu"; }
int size_column(int size) { return size == 4 ? 2 : size - 1; }
int top_bit(int size) { return size * 8 - 1; }
std::string dreg(int n) { return "cpu.data_regs[" + std::to_string(n) + "]"; }
std::string areg(int n) { return "cpu.addr_regs[" + std::to_string(n) + "]"; }

// The parentheses are needed because callers paste the text beside operators that bind tighter
// than &, as the subtraction in emit_nbcd does.
std::string dreg_at(int n, int size) {
    if (size == 4) return dreg(n);
    return "(" + dreg(n) + " & " + size_mask(size) + ")";
}

void set_dreg(Emitter& e, int n, int size, const Operand& value) {
    // Bits above the operand size survive: storing the byte 0xAB into 0x12345678 gives 0x123456AB.
    // A constant zero needs only the mask, and a long replaces the register outright, so keep has
    // no part there.
    const char* keep = size == 1 ? "0xFFFFFF00u" : "0xFFFF0000u";
    if (size != 4 && value.constant && value.value == 0)
        out(e, "%s &= %s;", dreg(n).c_str(), keep);
    else if (size == 4)
        out(e, "%s = %s;", dreg(n).c_str(), value.c_str());
    else
        out(e, "%s = (%s & %s) | ((%s) & %s);", dreg(n).c_str(), dreg(n).c_str(), keep, value.c_str(),
            size_mask(size).c_str());
}

// The inner cast narrows first, so bits above from_size do not matter: the word 0xFFFE becomes
// 0xFFFFFFFE. Any from_size other than 1 is treated as a word.
std::string sext(const std::string& value, int from_size) {
    return std::string("(uint32_t)(int32_t)(") + (from_size == 1 ? "int8_t" : "int16_t") + ")(" + value + ")";
}

Operand ea_address(Emitter& e, const Ea& ea, int size) {
    // A byte step through A7 is 2 so that the stack pointer stays even.
    const int step = (size == 1 && ea.reg == 7) ? 2 : size;
    Operand a;
    switch (ea.mode) {
    // No copy is made here: the expression is the register itself and is read where the access
    // stands, so a change of the register before that point would move the access.
    case kEaAi: return areg(ea.reg);
    case kEaAip:
        // The old register value is saved before the step, because the access is written after it.
        // Each call for this mode or for -(An) emits another step, so a read-modify-write has to
        // go through locate.
        a = declare(e, "a", areg(ea.reg));
        out(e, "%s = %s + %d;", areg(ea.reg).c_str(), a.c_str(), step);
        return a;
    case kEaAid:
        a = declare(e, "a", areg(ea.reg) + " - " + std::to_string(step));
        out(e, "%s = %s;", areg(ea.reg).c_str(), a.c_str());
        return a;
    case kEaAd16: return declare(e, "a", plus(areg(ea.reg), ea.value));
    case kEaAd8: return declare(e, "a", indexed(areg(ea.reg), ea.ext));
    case kEaAbsW:
    case kEaAbsL:
    case kEaPc16: return constant(ea.value);
    // The base is known at translation time but the index register is not, so unlike the other
    // PC-relative mode this yields a local instead of a constant.
    case kEaPc8: return declare(e, "a", indexed(hex(ea.value), ea.ext));
    default: return constant(0);
    }
}

Operand read_memory(Emitter& e, const Operand& address, int size) {
    static const NativeHelper reads[3] = {NativeHelper::mem_read8, NativeHelper::mem_read16, NativeHelper::mem_read32};
    flush_counters(e);
    // Holding the result in a local fixes the place of the access in the code and makes it happen
    // once, however often the value is used afterwards.
    return declare(e, "v", helper_call(reads[size_column(size)], folded(address, size).expr));
}

void write_memory(Emitter& e, const Operand& address, int size, const Operand& value) {
    static const NativeHelper writes[3] = {NativeHelper::mem_write8, NativeHelper::mem_write16,
                                           NativeHelper::mem_write32};
    flush_counters(e);
    out(e, "%s;", helper_call(writes[size_column(size)], folded(address, size).expr + ", " + value.expr).c_str());
}

void write_long_low_first(Emitter& e, const Operand& address, const Operand& value) {
    // Writing 0x12345678 puts 0x5678 at address + 2 and then 0x1234 at address. The value's text
    // is pasted twice, so it must have no side effects and must give the same result both times.
    write_memory(e, address.expr + " + 2u", 2, value.expr + " & 0xFFFFu");
    write_memory(e, address, 2, value.expr + " >> 16");
}

Operand read_operand(Emitter& e, const Ea& ea, int size) {
    switch (ea.mode) {
    case kEaDn: return dreg_at(ea.reg, size);
    case kEaAn: return size == 4 ? areg(ea.reg) : "(" + areg(ea.reg) + " & " + size_mask(size) + ")";
    case kEaImm: return constant(ea.value);
    default: return read_memory(e, ea_address(e, ea, size), size);
    }
}

Operand take_operand(Emitter& e, const Ea& ea, int size) {
    Operand v = read_operand(e, ea, size);
    // Only registers can change under a later step of the other operand; an immediate is fixed and
    // needs no copy.
    if (ea.mode != kEaDn && ea.mode != kEaAn) return v;
    return declare(e, "s", v);
}

void write_operand(Emitter& e, const Ea& ea, int size, const Operand& value) {
    switch (ea.mode) {
    case kEaDn: set_dreg(e, ea.reg, size, value); break;
    // The whole register is replaced whatever the size, so a word value has to be sign-extended by
    // the caller beforehand.
    case kEaAn: out(e, "%s = %s;", areg(ea.reg).c_str(), value.c_str()); break;
    default: write_memory(e, ea_address(e, ea, size), size, value); break;
    }
}

Location locate(Emitter& e, const Ea& ea, int size) {
    Location loc{ea, size, Operand()};
    // For register and immediate modes the address stays empty; read_location and write_location
    // test the mode before they use it.
    if (is_memory_mode(ea.mode)) loc.address = ea_address(e, ea, size);
    return loc;
}

Operand read_location(Emitter& e, const Location& loc) {
    if (!is_memory_mode(loc.ea.mode)) return read_operand(e, loc.ea, loc.size);
    return read_memory(e, loc.address, loc.size);
}

void write_location(Emitter& e, const Location& loc, const Operand& value) {
    if (!is_memory_mode(loc.ea.mode))
        write_operand(e, loc.ea, loc.size, value);
    else
        write_memory(e, loc.address, loc.size, value);
}

unsigned live_flags(const Emitter& e) { return e.insn->live_after; }
bool all_live(const Emitter& e, unsigned mask) { return (e.insn->live_after & mask) == mask; }

void set_flag(Emitter& e, unsigned flag, const std::string& value) {
    if (!(e.insn->live_after & flag)) return;
    // Expects exactly one flag bit: a combined mask matches none of the comparisons and would end
    // up as flag_c.
    const char* name = flag == kFlagX ? "flag_x" : flag == kFlagN ? "flag_n" : flag == kFlagZ ? "flag_z"
                     : flag == kFlagV ? "flag_v" : "flag_c";
    out(e, "cpu.%s = %s;", name, value.c_str());
}

void discard_if_unused(Emitter& e, unsigned flags, const Operand& value) {
    if (e.insn->live_after & flags) return;
    if (value.local) out(e, "(void)%s;", value.c_str());
}

void set_logic_flags(Emitter& e, int size, const Operand& value) {
    if (value.constant) {
        set_flag(e, kFlagN, std::to_string((value.value >> top_bit(size)) & 1));
        // The long mask is a separate case because shifting a 32-bit value by 32 is undefined. For
        // the word 0x8000, bit 15 gives N = 1, and the masked value is not zero, so Z = 0.
        set_flag(e, kFlagZ, (value.value & (size == 4 ? 0xFFFFFFFFu : (1u << size * 8) - 1)) == 0 ? "1" : "0");
        set_flag(e, kFlagV, "0");
        set_flag(e, kFlagC, "0");
        return;
    }
    static const NativeHelper helpers[3] = {NativeHelper::flags_logic8, NativeHelper::flags_logic16,
                                            NativeHelper::flags_logic32};
    // With none of the four flags live, rule_call would still write a call, one that stores
    // nothing, so it is skipped altogether.
    if (!(live_flags(e) & kFlagsNzvc)) return;
    const std::string width = std::to_string(size * 8);
    out(e, "%s;",
        rule_call(e, helpers[size_column(size)], kFlagsNzvc, "logic", width, kFlagsNzvc, value.expr).c_str());
}

std::string helper_call(NativeHelper helper, const std::string& args) {
    return std::string(native_helper_name(helper)) + "(" + args + ")";
}

std::string rule_call(const Emitter& e, NativeHelper helper, unsigned needs, const std::string& rule,
                      const std::string& params, unsigned stores, const std::string& args) {
    // The named helper stores its full set, so it is used only when all of needs is live.
    // Otherwise the template gets just the live part of stores. That mask may be 0, and the call
    // is still written because callers such as add_sub use its result.
    if (helper != NativeHelper::none && all_live(e, needs)) return helper_call(helper, args);
    char mask[8];
    snprintf(mask, sizeof mask, "0x%02Xu", stores & live_flags(e));
    return "native_rules::" + rule + "<" + params + ", " + mask + ">(" + args + ")";
}

std::string condition(int cond) {
    // The index is the condition number of the 68000, for example 6 for not equal and 14 for
    // greater than. Entry 2 has no parentheses of its own, so code that negates or combines the
    // text must add them.
    static const char* const table[16] = {
        "1",
        "0",
        "!cpu.flag_c && !cpu.flag_z",
        "(cpu.flag_c || cpu.flag_z)",
        "!cpu.flag_c",
        "cpu.flag_c",
        "!cpu.flag_z",
        "cpu.flag_z",
        "!cpu.flag_v",
        "cpu.flag_v",
        "!cpu.flag_n",
        "cpu.flag_n",
        "(cpu.flag_n == cpu.flag_v)",
        "(cpu.flag_n != cpu.flag_v)",
        "(cpu.flag_n == cpu.flag_v && !cpu.flag_z)",
        "(cpu.flag_n != cpu.flag_v || cpu.flag_z)",
    };
    return table[cond & 15];
}

// Exits emit the pending additions without forgetting them: an exit inside
// a condition leaves the other path with the same counts to add.
void exit_to(Emitter& e, uint32_t pc) {
    emit_pending_text(e);
    // All 32 bits are stored, since the entry check of a routine compares the whole PC.
    out(e, "cpu.pc = %s;", hex(pc).c_str());
    out(e, "return;");
}

void exit_computed(Emitter& e, const std::string& value) {
    emit_pending_text(e);
    out(e, "cpu.pc = %s;", value.c_str());
    out(e, "return;");
}

void take_branch(Emitter& e, int extra) {
    const BodyInsn& b = *e.insn;
    const uint32_t target = b.in.target;
    // The extra cycles belong to the taken path alone and are removed again at the end. With 8
    // pending and an extra of 2, the taken path adds 10 and the path that falls through still has
    // 8 to add.
    e.pending_cycles += extra;
    if (!b.follows_target) {
        exit_to(e, target);
    } else {
        // The additions must come before the slice check, which compares cycles, and before the
        // goto, because emit_routine starts every label with nothing pending.
        emit_pending_text(e);
        if (b.slice_check) {
            open_block(e, "if (cycles >= timeslice_end) {");
            out(e, "cpu.pc = %s;", hex(target).c_str());
            out(e, "return;");
            close_block(e);
        }
        out(e, "goto %s;", label(target).c_str());
    }
    e.pending_cycles -= extra;
}

void raise_exception(Emitter& e, int vector, uint32_t return_pc) {
    // The pending counts are written but kept, so when this stands inside a condition, as in the
    // zero test of a division, the other path still adds them.
    emit_pending_text(e);
    out(e, "take_exception(%d, %s);", vector, hex(return_pc).c_str());
    out(e, "return;");
}

// The whole routine: signature, entry check and body.
std::string emit_routine(const RoutinePlan& routine, const std::string& name) {
    Emitter e;
    e.plan = &routine;
    std::string& text = e.text;
    char head[64];
    snprintf(head, sizeof head, "routine_%06X", routine.root);
    text += "void " + (name.empty() ? std::string(head) : name) + "() {\n";
    // The body must not be empty. Its lowest address need not be the root, as code below the root
    // can belong to the routine; a single entry then starts with a goto.
    const uint32_t first = routine.body.begin()->first;
    if (routine.entries.size() == 1) {
        text += "    if (cpu.pc != " + hex(routine.root) + ") fatal_bad_entry(cpu.pc);\n";
        if (first != routine.root) text += "    goto " + label(routine.root) + ";\n";
    } else {
        text += "    switch (cpu.pc) {\n";
        for (uint32_t entry : routine.entries) text += "    case " + hex(entry) + ": goto " + label(entry) + ";\n";
        text += "    default: fatal_bad_entry(cpu.pc);\n    }\n";
    }
    // Tracks whether control can run into the next instruction from the text above it. At the
    // start that holds only when no goto or switch precedes the body.
    bool reachable = routine.entries.size() == 1 && first == routine.root;
    for (auto it = routine.body.begin(); it != routine.body.end(); ++it) {
        const BodyInsn& b = it->second;
        if (b.label) {
            // Control that falls into a label writes its counts first, so it arrives with nothing
            // pending, just like a jump. If nothing falls in, the leftovers belong to a path that
            // has already ended and are dropped.
            if (reachable) flush_counters(e);
            e.pending_cycles = e.pending_instructions = 0;
            text += label(b.in.pc) + ":\n";
            reachable = true;
        }
        disassembly_comment(e, b.in.pc);
        text += "    {\n";
        emit_instruction(e, b);
        const Insn& in = b.in;
        if (b.exit_after) exit_to(e, in.next());
        text += "    }\n";
        auto after = std::next(it);
        if (b.falls_through) {
            // The next block in the text is not always the next instruction. If this one ends at
            // $1004 and the following block is at $1010, a goto to L_001004 is needed, with the
            // counts flushed before it.
            if (after == routine.body.end() || after->first != in.next()) {
                flush_counters(e);
                text += "    goto " + label(in.next()) + ";\n";
                reachable = false;
            } else {
                reachable = true;
            }
        } else {
            reachable = false;
        }
        // Exits write the counts without clearing them, so after an ended path they must be
        // discarded here or the next block would add them a second time.
        if (!reachable) e.pending_cycles = e.pending_instructions = 0;
    }
    text += "}\n";
    return text;
}
