// The routine frame and the toolkit of the instruction families. A routine
// is one C++ function: the entry check on the whole PC, then the body in
// guest address order, one block per instruction with its address and
// disassembly above it and a label where an entry case or a jump lands.
// Counter additions are merged across instructions that make no call and
// are flushed before every memory access, call, label, jump and return, so
// the counters are exact wherever the runtime can look at them.
#include "emit.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>

#include "core/dispatcher.h"
#include "m68k/dasm68k.h"

namespace {

std::string text;              // the routine being written
const BodyInsn* insn;          // the instruction being translated
int pending_cycles;
int pending_instructions;
std::map<std::string, int> local_names;
int indent;                    // brace depth inside the instruction's block
bool banked_routine;           // the routine runs from the banked window
bool wrote_memory;             // the instruction's code writes guest memory

bool is_memory_mode(EaMode m) { return m >= kEaAi && m <= kEaPc8; }

// Instructions whose code may reach the runtime (an access, a call of
// take_exception or set_sr): their counters are flushed before their code.
bool reaches_runtime(const Insn& in) {
    if (is_memory_mode(in.src.mode) || is_memory_mode(in.dst.mode)) return true;
    switch (in.kind) {
    case kJsr: case kBsr: case kRts: case kRtr: case kRte: case kTrap: case kTrapv: case kChk:
    case kDivu: case kDivs: case kMoveToSr: case kLogicSr: case kIllegal: case kLineA: case kLineF:
    case kPea: case kLink: case kUnlk:
        return true;
    default: return false;
    }
}

void emit_pending_text() {
    if (pending_cycles > 0) out("cycles += %d;", pending_cycles);
    if (pending_cycles < 0) out("cycles -= %d;", -pending_cycles);
    if (pending_instructions) out("instructions += %d;", pending_instructions);
}

std::string label(uint32_t pc) {
    char buf[16];
    snprintf(buf, sizeof buf, "L_%06X", pc & 0xFFFFFF);
    return buf;
}

void disassembly_comment(uint32_t pc) {
    char buf[160];
    int n = dasm68k_disassemble(buf, sizeof buf, pc, 1);
    if (n <= 0) snprintf(buf, sizeof buf, "?");
    std::string t = buf;
    while (!t.empty() && (t.back() == '\\' || t.back() == ' ')) t.pop_back();
    char head[32];
    snprintf(head, sizeof head, "    // %06X  ", pc & 0xFFFFFF);
    text += head + t + "\n";
}

void render_instruction(const BodyInsn& b) {
    insn = &b;
    local_names.clear();
    indent = 0;
    wrote_memory = false;
    const Insn& in = b.in;
    if (in.kind == kStopHere || in.kind == kUnknown) {
        out(in.kind == kStopHere ? "// left to the interpreter" : "// not translated: the interpreter runs it");
        exit_to(in.pc);
        return;
    }
    charge(in.base_cost);
    pending_instructions += 1;
    if (reaches_runtime(in)) flush_counters();
    bool done = emit_control(in) || emit_data(in) || emit_arith(in) || emit_shift(in);
    if (!done) {
        fprintf(stderr, "fatal: no rendering for the word %04X at $%06X\n", in.op, in.pc);
        abort();
    }
}

// A routine of the banked window runs only while the first bank is
// selected, and a write can switch the bank (through the bus, to the bank
// register): after an instruction that wrote memory the routine ends when
// the bank changed, so the next instruction comes from the new bank, as on
// the machine. Any such instruction may so become an exit, which needs
// every flag stored: the window's routines store them all.
void emit_instruction(const BodyInsn& b) {
    if (!banked_routine) {
        render_instruction(b);
        return;
    }
    BodyInsn all_live = b;
    all_live.live_after = kFlagsAll;
    render_instruction(all_live);
    if (wrote_memory && b.falls_through) {
        open_block("if (bank_offset) {");
        exit_to(b.in.next());
        close_block();
    }
    insn = &b;
}

}  // namespace

static void vline(const char* format, va_list args) {
    char buf[512];
    vsnprintf(buf, sizeof buf, format, args);
    text.append(8 + 4 * indent, ' ');
    text += buf;
    text += "\n";
}

void out(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vline(format, args);
    va_end(args);
}

void open_block(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vline(format, args);
    va_end(args);
    indent++;
}

void close_block() {
    indent--;
    out("}");
}

std::string local(const char* stem) {
    int n = local_names[stem]++;
    return n ? std::string(stem) + std::to_string(n) : std::string(stem);
}

const BodyInsn& current() { return *insn; }

void charge(int cycles) { pending_cycles += cycles; }

void flush_counters() {
    emit_pending_text();
    pending_cycles = 0;
    pending_instructions = 0;
}

void charge_runtime(const std::string& expr) {
    flush_counters();
    out("cycles += %s;", expr.c_str());
}

std::string hex(uint32_t value) {
    char buf[16];
    snprintf(buf, sizeof buf, "0x%08Xu", value);
    return buf;
}

std::string size_mask(int size) { return size == 1 ? "0xFFu" : size == 2 ? "0xFFFFu" : "0xFFFFFFFFu"; }
int top_bit(int size) { return size * 8 - 1; }
std::string dreg(int n) { return "cpu.data_regs[" + std::to_string(n) + "]"; }
std::string areg(int n) { return "cpu.addr_regs[" + std::to_string(n) + "]"; }

std::string dreg_at(int n, int size) {
    if (size == 4) return dreg(n);
    return "(" + dreg(n) + " & " + size_mask(size) + ")";
}

void set_dreg(int n, int size, const std::string& value) {
    const char* keep = size == 1 ? "0xFFFFFF00u" : "0xFFFF0000u";
    if (size != 4 && value == "0u")
        out("%s &= %s;", dreg(n).c_str(), keep);
    else if (size == 4)
        out("%s = %s;", dreg(n).c_str(), value.c_str());
    else
        out("%s = (%s & %s) | ((%s) & %s);", dreg(n).c_str(), dreg(n).c_str(), keep, value.c_str(),
            size_mask(size).c_str());
}

std::string sext(const std::string& value, int from_size) {
    return std::string("(uint32_t)(int32_t)(") + (from_size == 1 ? "int8_t" : "int16_t") + ")(" + value + ")";
}

// Adds a 32-bit constant to an expression, written as a subtraction when it
// is negative.
static std::string plus(const std::string& base, uint32_t k) {
    if (k == 0) return base;
    if ((int32_t)k < 0) return base + " - " + std::to_string((uint32_t)-(int32_t)k) + "u";
    return base + " + " + std::to_string(k) + "u";
}

// Base + index + 8-bit displacement of a brief extension word.
static std::string indexed(const std::string& base, uint16_t ext) {
    int r = ext >> 12;
    std::string index = r < 8 ? dreg(r) : areg(r - 8);
    if (!(ext & 0x800)) index = sext(index, 2);
    return plus(base + " + " + index, (uint32_t)(int32_t)(int8_t)(ext & 0xFF));
}

std::string ea_address(const Ea& ea, int size) {
    const int step = (size == 1 && ea.reg == 7) ? 2 : size;
    std::string a;
    switch (ea.mode) {
    case kEaAi: return areg(ea.reg);
    case kEaAip:
        a = local("a");
        out("uint32_t %s = %s;", a.c_str(), areg(ea.reg).c_str());
        out("%s = %s + %d;", areg(ea.reg).c_str(), a.c_str(), step);
        return a;
    case kEaAid:
        a = local("a");
        out("uint32_t %s = %s - %d;", a.c_str(), areg(ea.reg).c_str(), step);
        out("%s = %s;", areg(ea.reg).c_str(), a.c_str());
        return a;
    case kEaAd16:
        a = local("a");
        out("uint32_t %s = %s;", a.c_str(), plus(areg(ea.reg), ea.value).c_str());
        return a;
    case kEaAd8:
        a = local("a");
        out("uint32_t %s = %s;", a.c_str(), indexed(areg(ea.reg), ea.ext).c_str());
        return a;
    case kEaAbsW:
    case kEaAbsL:
    case kEaPc16: return hex(ea.value);
    case kEaPc8:
        a = local("a");
        out("uint32_t %s = %s;", a.c_str(), indexed(hex(ea.value), ea.ext).c_str());
        return a;
    default: return "0u";
    }
}

// The access masks a constant address at translation time, so the page
// index and offset are constants too.
static std::string folded(const std::string& address, int size) {
    if (address.rfind("0x", 0) != 0) return address;
    uint32_t v = (uint32_t)strtoul(address.c_str(), nullptr, 16);
    return hex(v & (size == 1 ? 0xFFFFFFu : 0xFFFFFEu));
}

std::string read_memory(const std::string& address, int size) {
    flush_counters();
    std::string v = local("v");
    out("uint32_t %s = mem_read%d(%s);", v.c_str(), size * 8, folded(address, size).c_str());
    return v;
}

void write_memory(const std::string& address, int size, const std::string& value) {
    flush_counters();
    wrote_memory = true;
    out("mem_write%d(%s, %s);", size * 8, folded(address, size).c_str(), value.c_str());
}

void write_long_low_first(const std::string& address, const std::string& value) {
    flush_counters();
    wrote_memory = true;
    out("mem_write16(%s + 2u, %s & 0xFFFFu);", address.c_str(), value.c_str());
    out("mem_write16(%s, %s >> 16);", address.c_str(), value.c_str());
}

std::string read_operand(const Ea& ea, int size) {
    switch (ea.mode) {
    case kEaDn: return dreg_at(ea.reg, size);
    case kEaAn: return size == 4 ? areg(ea.reg) : "(" + areg(ea.reg) + " & " + size_mask(size) + ")";
    case kEaImm: return hex(ea.value);
    default: return read_memory(ea_address(ea, size), size);
    }
}

std::string take_operand(const Ea& ea, int size) {
    std::string v = read_operand(ea, size);
    if (ea.mode != kEaDn && ea.mode != kEaAn) return v;
    std::string s = local("s");
    out("uint32_t %s = %s;", s.c_str(), v.c_str());
    return s;
}

void write_operand(const Ea& ea, int size, const std::string& value) {
    switch (ea.mode) {
    case kEaDn: set_dreg(ea.reg, size, value); break;
    case kEaAn: out("%s = %s;", areg(ea.reg).c_str(), value.c_str()); break;
    default: write_memory(ea_address(ea, size), size, value); break;
    }
}

Location locate(const Ea& ea, int size) {
    Location loc{ea, size, ""};
    if (is_memory_mode(ea.mode)) loc.address = ea_address(ea, size);
    return loc;
}

std::string read_location(const Location& loc) {
    if (!is_memory_mode(loc.ea.mode)) return read_operand(loc.ea, loc.size);
    return read_memory(loc.address, loc.size);
}

void write_location(const Location& loc, const std::string& value) {
    if (!is_memory_mode(loc.ea.mode))
        write_operand(loc.ea, loc.size, value);
    else
        write_memory(loc.address, loc.size, value);
}

unsigned live_flags() { return insn->live_after; }
bool all_live(unsigned mask) { return (insn->live_after & mask) == mask; }

void set_flag(unsigned flag, const std::string& value) {
    if (!(insn->live_after & flag)) return;
    const char* name = flag == kFlagX ? "flag_x" : flag == kFlagN ? "flag_n" : flag == kFlagZ ? "flag_z"
                     : flag == kFlagV ? "flag_v" : "flag_c";
    out("cpu.%s = %s;", name, value.c_str());
}

// A value read only for flags that nobody sees: the read stays (it is an
// access), the value goes.
void discard_if_unused(unsigned flags, const std::string& value) {
    if (insn->live_after & flags) return;
    if (!value.empty() && (isalpha((unsigned char)value[0]) || value[0] == '_') &&
        value.find_first_of(" ()[].") == std::string::npos)
        out("(void)%s;", value.c_str());
}

void set_nz(int size, const std::string& value) {
    set_flag(kFlagN, "(" + value + " >> " + std::to_string(top_bit(size)) + ") & 1");
    set_flag(kFlagZ, "(" + value + " & " + size_mask(size) + ") == 0");
}

void set_logic_flags(int size, const std::string& value) {
    const unsigned nzvc = kFlagN | kFlagZ | kFlagV | kFlagC;
    if (all_live(nzvc)) {
        out("flags_logic%d(%s);", size * 8, value.c_str());
        return;
    }
    set_nz(size, value);
    set_flag(kFlagV, "0");
    set_flag(kFlagC, "0");
}

std::string condition(int cond) {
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
void exit_to(uint32_t pc) {
    emit_pending_text();
    out("cpu.pc = %s;", hex(pc).c_str());
    out("return;");
}

void exit_computed(const std::string& value) {
    emit_pending_text();
    out("cpu.pc = %s;", value.c_str());
    out("return;");
}

void take_branch(uint32_t target, bool followed, int extra) {
    pending_cycles += extra;
    if (!followed) {
        exit_to(target);
    } else {
        emit_pending_text();
        if (target <= insn->in.pc) {
            open_block("if (cycles >= timeslice_end) {");
            out("cpu.pc = %s;", hex(target).c_str());
            out("return;");
            close_block();
        }
        out("goto %s;", label(target).c_str());
    }
    pending_cycles -= extra;
}

void raise_exception(int vector, uint32_t return_pc) {
    emit_pending_text();
    out("take_exception(%d, %s);", vector, hex(return_pc).c_str());
    out("return;");
}

// The whole routine: signature, entry check and body.
std::string emit_routine(const RoutinePlan& routine, const std::string& name) {
    text.clear();
    pending_cycles = pending_instructions = 0;
    banked_routine = routine.root >= kBankedStart && routine.root < kBankedEnd;
    char head[64];
    snprintf(head, sizeof head, "routine_%06X", routine.root);
    text += "void " + (name.empty() ? std::string(head) : name) + "() {\n";
    const uint32_t first = routine.body.begin()->first;
    if (routine.entries.size() == 1) {
        text += "    if (cpu.pc != " + hex(routine.root) + ") fatal_bad_entry(cpu.pc);\n";
        if (first != routine.root) text += "    goto " + label(routine.root) + ";\n";
    } else {
        text += "    switch (cpu.pc) {\n";
        for (uint32_t e : routine.entries) text += "    case " + hex(e) + ": goto " + label(e) + ";\n";
        text += "    default: fatal_bad_entry(cpu.pc);\n    }\n";
    }
    bool reachable = routine.entries.size() == 1 && first == routine.root;
    for (auto it = routine.body.begin(); it != routine.body.end(); ++it) {
        const BodyInsn& b = it->second;
        if (b.label) {
            if (reachable) flush_counters();
            pending_cycles = pending_instructions = 0;
            text += label(b.in.pc) + ":\n";
            reachable = true;
        }
        disassembly_comment(b.in.pc);
        text += "    {\n";
        emit_instruction(b);
        const Insn& in = b.in;
        bool has_fall_through = !ends_flow(in.kind);
        if (has_fall_through && !b.falls_through) exit_to(in.next());
        text += "    }\n";
        auto after = std::next(it);
        if (has_fall_through && b.falls_through) {
            if (after == routine.body.end() || after->first != in.next()) {
                flush_counters();
                text += "    goto " + label(in.next()) + ";\n";
                reachable = false;
            } else {
                reachable = true;
            }
        } else {
            reachable = false;
        }
        if (!reachable) pending_cycles = pending_instructions = 0;
    }
    text += "}\n";
    return text;
}
