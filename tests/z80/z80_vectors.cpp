// Runs the outside per-instruction Z80 vectors through the core: for every
// test of every file, the start state, one z80_step, then every register,
// F, WZ, IFF1, IFF2, IM, RAM, the T-states and the port traffic compared.
// The behaviours in which this core deliberately differs from the chip the
// vectors were made from are listed once, in kDifferences, with what each one
// masks. The vector directory is the first argument (the build's
// HALVORN_Z80_VECTORS).
// Prints per file passed, skipped and failed counts and a total line; exits 1
// when any compared test fails or no file could be read.
#include "sound/z80.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

// ------------------------------------------------------------ JSON reader

// A cursor over JSON text that the loader below walks in the shape of the
// vector files; values it does not need are skipped.
struct JsonReader {
    // The next unread character. Methods move it forward as they accept text, and there is no
    // going back.
    const char* p;
    // One past the last character, checked before a character is read. The text itself has to
    // outlive the reader, which holds no copy.
    const char* end;
    // Turns false at the first error and stays so. It tells a list that ended from one that broke
    // off, since more() returns false for both.
    bool ok = true;

    void space() {
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
    }
    // Returns false so that a caller can record the error and leave in one statement.
    bool fail() {
        ok = false;
        return false;
    }
    // Skips white space, then requires this one character. On a mismatch the cursor stays where it
    // is and the reader is marked as failed.
    bool expect(char c) {
        space();
        if (p < end && *p == c) {
            ++p;
            return true;
        }
        return fail();
    }
    // Iterates the members of an array or object already opened: true while
    // another member follows (the comma between members consumed).
    bool more(char close, bool& first) {
        space();
        // Running out of text inside a list is an error, and an earlier error stops the loop here
        // too. Callers look at ok after their loop for this reason.
        if (!ok || p >= end) return fail();
        if (*p == close) {
            ++p;
            return false;
        }
        // The first member has no comma before it. The caller's flag is cleared here, so a fresh
        // one set to true is needed for each list.
        if (!first && !expect(',')) return false;
        first = false;
        return true;
    }
    bool string(std::string& out) {
        out.clear();
        if (!expect('"')) return false;
        while (p < end && *p != '"') {
            if (*p == '\\') {
                if (++p >= end) return fail();
                char c = *p;
                if (c == 'u') {
                    // p stands on the u, so the u and its four digits need five characters.
                    if (end - p < 5) return fail();
                    // Keeps a single char for the escape, so code 0041 becomes the letter A. The
                    // cursor moves by 4 here and by 1 at the foot of the loop, which passes the u
                    // and the digits.
                    out += static_cast<char>(std::strtol(std::string(p + 1, 4).c_str(), nullptr, 16));
                    p += 4;
                } else {
                    // Apart from n and t, an escaped character stands for itself, which covers the
                    // quote, the backslash and the slash.
                    out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
                }
            } else {
                out += *p;
            }
            ++p;
        }
        // The loop stops at the closing quote or at the end of the text. The quote is consumed;
        // the end of the text means the string was not closed.
        return p < end ? (++p, true) : fail();
    }
    // An integer, or null (returned as -1).
    bool integer(long& out) {
        space();
        if (end - p >= 4 && std::strncmp(p, "null", 4) == 0) {
            p += 4;
            out = -1;
            return true;
        }
        char* stop = nullptr;
        // strtol does not know about end. It stops at the first character that is not a digit, at
        // the latest at the zero that ends the std::string behind the text.
        out = std::strtol(p, &stop, 10);
        // No digits were found, so the value is not an integer.
        if (stop == p) return fail();
        p = stop;
        return true;
    }
    // Steps over one value of whatever kind. Strings are read and dropped, so that brackets inside
    // them do not count; lists and objects recurse; numbers and words run up to the next
    // separator.
    bool skip() {
        space();
        if (p >= end) return fail();
        if (*p == '"') {
            std::string ignored;
            return string(ignored);
        }
        if (*p == '[' || *p == '{') {
            char close = *p == '[' ? ']' : '}';
            ++p;
            for (bool first = true; more(close, first);) {
                // Object members carry a key and a colon before the value, array members do not.
                if (close == '}') {
                    std::string key;
                    if (!string(key) || !expect(':')) return false;
                }
                if (!skip()) return false;
            }
            return ok;
        }
        while (p < end && *p != ',' && *p != ']' && *p != '}' && *p != ' ' && *p != '\n') ++p;
        return true;
    }
};

// ------------------------------------------------------------ test cases

struct State {
    // The names match the JSON keys and a key that is absent leaves 0. The fields are long because
    // integer() writes through a pointer to long, and they are narrowed when copied into the CPU.
    long pc = 0, sp = 0, a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, h = 0, l = 0, i = 0, r = 0;
    // The names with an underscore are the alternate register pairs, 16 bits each with the first
    // register in the high byte.
    long ix = 0, iy = 0, af_ = 0, bc_ = 0, de_ = 0, hl_ = 0, wz = 0, im = 0, iff1 = 0, iff2 = 0;
    // Address and value pairs. The initial state uses them to fill memory, the final state as the
    // list of cells to compare.
    std::vector<std::pair<long, long>> ram;
};

// Serves both for what a vector recorded and for what the core did, so the two lists can be
// compared entry by entry.
struct PortAccess {
    long port;
    long value;
    char direction;  // 'r' or 'w'
};

struct TestCase {
    std::string name;
    State initial;
    State final;
    // The number of entries in the vector's cycle list, which is compared with the T-states the
    // core spent.
    long cycles = 0;
    std::vector<PortAccess> ports;
};

// Fills a State from one JSON object, with the keys in whatever order they come. Integer registers
// go through a table of member pointers, and ram, which is a list of pairs, is handled apart.
static bool read_state(JsonReader& json, State& state) {
    struct Field {
        const char* key;
        long State::*value;
    };
    static const Field kFields[] = {
        {"pc", &State::pc},   {"sp", &State::sp},   {"a", &State::a},       {"b", &State::b},
        {"c", &State::c},     {"d", &State::d},     {"e", &State::e},       {"f", &State::f},
        {"h", &State::h},     {"l", &State::l},     {"i", &State::i},       {"r", &State::r},
        {"ix", &State::ix},   {"iy", &State::iy},   {"af_", &State::af_},   {"bc_", &State::bc_},
        {"de_", &State::de_}, {"hl_", &State::hl_}, {"wz", &State::wz},     {"im", &State::im},
        {"iff1", &State::iff1}, {"iff2", &State::iff2},
    };
    if (!json.expect('{')) return false;
    std::string key;
    for (bool first = true; json.more('}', first);) {
        if (!json.string(key) || !json.expect(':')) return false;
        if (key == "ram") {
            if (!json.expect('[')) return false;
            for (bool first_entry = true; json.more(']', first_entry);) {
                long address;
                long value;
                if (!json.expect('[') || !json.integer(address) || !json.expect(',') || !json.integer(value) ||
                    !json.expect(']'))
                    return false;
                state.ram.emplace_back(address, value);
            }
            continue;
        }
        const Field* field = std::find_if(std::begin(kFields), std::end(kFields),
                                          [&](const Field& f) { return key == f.key; });
        // A key that is not in the table is stepped over, so extra state in the vectors does not
        // stop the load.
        if (field == std::end(kFields)) {
            if (!json.skip()) return false;
        } else if (!json.integer(state.*(field->value))) {
            return false;
        }
    }
    // The loop also ends on a syntax error, so the result is the reader's flag and not simply
    // true.
    return json.ok;
}

static bool read_test(JsonReader& json, TestCase& test) {
    if (!json.expect('{')) return false;
    std::string key;
    for (bool first = true; json.more('}', first);) {
        if (!json.string(key) || !json.expect(':')) return false;
        if (key == "name") {
            if (!json.string(test.name)) return false;
        } else if (key == "initial") {
            if (!read_state(json, test.initial)) return false;
        } else if (key == "final") {
            if (!read_state(json, test.final)) return false;
        } else if (key == "cycles") {
            if (!json.expect('[')) return false;
            for (bool first_cycle = true; json.more(']', first_cycle);) {
                if (!json.skip()) return false;
                // The contents of a cycle entry are not used; one entry stands for one T-state.
                ++test.cycles;
            }
        } else if (key == "ports") {
            if (!json.expect('[')) return false;
            for (bool first_port = true; json.more(']', first_port);) {
                PortAccess access;
                std::string direction;
                if (!json.expect('[') || !json.integer(access.port) || !json.expect(',') ||
                    !json.integer(access.value) || !json.expect(',') || !json.string(direction) || !json.expect(']'))
                    return false;
                // An empty direction becomes a mark that equals neither r nor w, so the comparison
                // reports it rather than letting it pass.
                access.direction = direction.empty() ? '?' : direction[0];
                test.ports.push_back(access);
            }
        } else if (!json.skip()) {
            return false;
        }
    }
    return json.ok;
}

// Unpacks the whole file into one string, then parses it as an array of tests. On false, tests may
// hold a partly read list that the caller must not run.
static bool load_file(const std::string& path, std::vector<TestCase>& tests) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) return false;
    std::string text;
    char buffer[1 << 16];
    int got;
    while ((got = gzread(file, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
    // gzread gives 0 at the end of the data and a negative number on error, so a damaged archive
    // is not taken for a short one.
    bool read_ok = got == 0;
    gzclose(file);
    if (!read_ok) return false;
    JsonReader json{text.data(), text.data() + text.size()};
    if (!json.expect('[')) return false;
    for (bool first = true; json.more(']', first);) {
        // The test is created in the vector first and filled in place, which saves copying its
        // lists afterwards.
        tests.emplace_back();
        if (!read_test(json, tests.back())) return false;
    }
    return json.ok;
}

// ------------------------------------------------------------ the machine

static uint8_t memory[0x10000];
// Addresses the core wrote during the step. compare() looks for writes the vector does not list,
// and run_test() then clears those cells.
static std::vector<uint16_t> written;
static std::vector<PortAccess> port_traffic;
// Points at the port list of the test being run. run_test() sets it before the step, as a port
// read follows it without a null check.
static const std::vector<PortAccess>* expected_ports;
// Index of the next entry in expected_ports to look at. It goes back to 0 for each test.
static size_t next_port_read;

static uint8_t test_read_mem(void*, uint16_t address) { return memory[address]; }

static void test_write_mem(void*, uint16_t address, uint8_t value) {
    memory[address] = value;
    written.push_back(address);
}

// A port read answers with the value of the next read the vector recorded.
static uint8_t test_read_port(Z80Cpu*, uint8_t port) {
    // The answer when the vector has no read left. The access is still logged below, so the
    // surplus shows as a different number of port accesses.
    uint8_t value = 0xFF;
    // Recorded writes are passed over here: they need no answer, and compare() checks them later.
    while (next_port_read < expected_ports->size()) {
        const PortAccess& access = (*expected_ports)[next_port_read++];
        if (access.direction == 'r') {
            value = static_cast<uint8_t>(access.value);
            break;
        }
    }
    port_traffic.push_back({port, value, 'r'});
    return value;
}

static void test_write_port(Z80Cpu*, uint8_t port, uint8_t value) { port_traffic.push_back({port, value, 'w'}); }

// ------------------------------------------------- where this core differs

// The instruction of a test, decoded far enough for kDifferences.
struct Instruction {
    enum Page { kMain, kCb, kEd, kIndexCb } page;
    bool indexed;     // a DD or FD prefix in effect (main page only)
    uint8_t op;       // the opcode within its page
    uint8_t operand;  // the byte after the opcode
    bool repeated;    // the step ended where it began (a repeating block instruction)
};

// Reads the opcode bytes from memory, so it must run after the test's initial RAM is loaded and
// before the step, which may overwrite them.
static Instruction decode(const TestCase& test) {
    uint16_t pc = static_cast<uint16_t>(test.initial.pc);
    // The cast wraps the address, so an instruction that starts at 0xFFFF continues at 0.
    auto byte = [&](int offset) { return memory[static_cast<uint16_t>(pc + offset)]; };
    Instruction in{Instruction::kMain, false, 0, 0, test.final.pc == test.initial.pc};
    int at = 0;
    // Several prefixes may follow one another. They are counted as one, and at ends up on the
    // first byte that is not a prefix.
    while (byte(at) == 0xDD || byte(at) == 0xFD) {
        in.indexed = true;
        ++at;
    }
    in.op = byte(at);
    if (in.op == 0xED) {
        in.page = Instruction::kEd;
        // An ED instruction ignores a DD or FD before it, so rules for indexed forms must not
        // match it.
        in.indexed = false;
        in.op = byte(at + 1);
    } else if (in.op == 0xCB) {
        in.page = in.indexed ? Instruction::kIndexCb : Instruction::kCb;
        // In DD CB d op the displacement sits between CB and the opcode, hence two bytes on
        // instead of one.
        in.op = byte(in.indexed ? at + 2 : at + 1);
    }
    // Counted from the first byte after the prefixes, so it is the operand for main page opcodes
    // such as D3 FF, where it gives 0xFF. The rules below read it for that page alone.
    in.operand = byte(at + 1);
    return in;
}

// The page is checked along with the number because the same byte means something else on another
// page: 0x37 is SCF here but SWAP-like slot SLL (A) after CB.
static bool main_op(const Instruction& in, int op) { return in.page == Instruction::kMain && in.op == op; }
static bool ed_op(const Instruction& in, std::initializer_list<int> ops) {
    return in.page == Instruction::kEd && std::find(ops.begin(), ops.end(), in.op) != ops.end();
}
// Matches opcodes 0x40 to 0x7F whose low three bits are 0 (IN) or 1 (OUT), for example 0x78 and
// 0x79. The forms with register field 6, 0x70 and 0x71, are included.
static bool ed_port_in_out(const Instruction& in) {
    return in.page == Instruction::kEd && (in.op & 0xC0) == 0x40 && (in.op & 7) <= 1;
}

// Bits 5 and 3 of F, the two undocumented flags: 0x20 + 0x08.
constexpr uint8_t kXY = 0x28;

// One rule: which instructions it covers and which results are then left out of the comparison.
// Several rules can cover one instruction, and their masks add up.
struct Difference {
    const char* behaviour;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    bool (*applies)(const Instruction&);
    uint8_t f_mask;  // F bits not compared
    bool wz;         // WZ not compared
    bool iff1;       // IFF1 not compared
    bool im;         // IM not compared
};

// Port traffic is compared on the low 8 bits of the port address only: the
// core's port callbacks receive no more.
static const Difference kDifferences[] = {
    {"SCF and CCF copy X and Y from A alone",
     [](const Instruction& in) { return main_op(in, 0x37) || main_op(in, 0x3F); }, kXY, false, false, false},
    {"LD A,I and LD A,R leave X and Y unchanged",
     [](const Instruction& in) { return ed_op(in, {0x57, 0x5F}); }, kXY, false, false, false},
    {"IN r,(C) and IN F,(C) leave X and Y unchanged",
     [](const Instruction& in) { return ed_port_in_out(in) && (in.op & 7) == 0; }, kXY, false, false, false},
    {"block I/O instructions set Z from B and N to 1 and keep the other flags",
     [](const Instruction& in) { return ed_op(in, {0xA2, 0xA3, 0xAA, 0xAB, 0xB2, 0xB3, 0xBA, 0xBB}); },
     0xFF & ~0x40, false, false, false},
    {"repeating LDIR, LDDR, CPIR, CPDR set X and Y as the single step",
     [](const Instruction& in) { return in.repeated && ed_op(in, {0xB0, 0xB8, 0xB1, 0xB9}); }, kXY, false, false,
     false},
    {"JR e leaves WZ unchanged", [](const Instruction& in) { return main_op(in, 0x18); }, 0, true, false, false},
    {"LD IX,(nn) and LD (nn),IX (and IY) leave WZ unchanged",
     [](const Instruction& in) { return in.indexed && (main_op(in, 0x22) || main_op(in, 0x2A)); }, 0, true, false,
     false},
    {"JP (IX) and JP (IY) load WZ with the target",
     [](const Instruction& in) { return in.indexed && main_op(in, 0xE9); }, 0, true, false, false},
    {"IN A,(n) sets WZ to A * 256 OR (the byte read + 1)",
     [](const Instruction& in) { return main_op(in, 0xDB); }, 0, true, false, false},
    {"OUT (n),A with n = 0xFF carries n + 1 into bit 8 of WZ",
     [](const Instruction& in) { return main_op(in, 0xD3) && in.operand == 0xFF; }, 0, true, false, false},
    {"IN r,(C), IN F,(C), OUT (C),r and OUT (C),0 leave WZ unchanged", ed_port_in_out, 0, true, false, false},
    {"INI, IND, INIR, INDR set WZ from BC after the step (+1, -2)",
     [](const Instruction& in) { return ed_op(in, {0xA2, 0xAA, 0xB2, 0xBA}); }, 0, true, false, false},
    {"OUTD and OTDR set WZ to BC after the step - 2",
     [](const Instruction& in) { return ed_op(in, {0xAB, 0xBB}); }, 0, true, false, false},
    {"OTIR that repeats sets WZ from BC after the step + 1",
     [](const Instruction& in) { return in.repeated && ed_op(in, {0xB3}); }, 0, true, false, false},
    {"CPIR that ends advances WZ by 2",
     [](const Instruction& in) { return !in.repeated && ed_op(in, {0xB1}); }, 0, true, false, false},
    {"CPDR keeps CPD's WZ - 1 when it repeats and adds 1 back when it ends",
     [](const Instruction& in) { return ed_op(in, {0xB9}); }, 0, true, false, false},
    {"RETI leaves IFF1 unchanged", [](const Instruction& in) { return ed_op(in, {0x4D}); }, 0, false, true, false},
    {"ED 4E and ED 6E are undefined no-operations (no IM change)",
     [](const Instruction& in) { return ed_op(in, {0x4E, 0x6E}); }, 0, false, false, true},
};

static bool ed_undefined(uint8_t op) {
    // The second half accepts the block instructions: 0xE4 leaves bits 4, 3, 1 and 0 free, which
    // gives A0-A3, A8-AB, B0-B3 and B8-BB. This set has to agree with the opcodes the core
    // reports, or the expected message in run_test() will not match.
    bool documented = (op >= 0x40 && op <= 0x7F && op != 0x4E && op != 0x6E && op != 0x77 && op != 0x7F) ||
                      ((op & 0xE4) == 0xA0);
    return !documented;
}

// ------------------------------------------------------------ running

static void set_state(Z80Cpu* cpu, const State& s) {
    cpu->pc = static_cast<uint16_t>(s.pc);
    cpu->sp = static_cast<uint16_t>(s.sp);
    cpu->ix = static_cast<uint16_t>(s.ix);
    cpu->iy = static_cast<uint16_t>(s.iy);
    cpu->wz = static_cast<uint16_t>(s.wz);
    cpu->a = static_cast<uint8_t>(s.a);
    cpu->f = static_cast<uint8_t>(s.f);
    cpu->b = static_cast<uint8_t>(s.b);
    cpu->c = static_cast<uint8_t>(s.c);
    cpu->d = static_cast<uint8_t>(s.d);
    cpu->e = static_cast<uint8_t>(s.e);
    cpu->h = static_cast<uint8_t>(s.h);
    cpu->l = static_cast<uint8_t>(s.l);
    // The pair is split with the high byte first: 0x1234 gives A' = 0x12 and F' = 0x34.
    cpu->a_alt = static_cast<uint8_t>(s.af_ >> 8);
    cpu->f_alt = static_cast<uint8_t>(s.af_);
    cpu->b_alt = static_cast<uint8_t>(s.bc_ >> 8);
    cpu->c_alt = static_cast<uint8_t>(s.bc_);
    cpu->d_alt = static_cast<uint8_t>(s.de_ >> 8);
    cpu->e_alt = static_cast<uint8_t>(s.de_);
    cpu->h_alt = static_cast<uint8_t>(s.hl_ >> 8);
    cpu->l_alt = static_cast<uint8_t>(s.hl_);
    cpu->i = static_cast<uint8_t>(s.i);
    cpu->r = static_cast<uint8_t>(s.r);
    cpu->interrupt_mode = static_cast<uint8_t>(s.im);
    // The whole byte is assigned, so no interrupt request, pending NMI or halt is present and the
    // step runs just the instruction under test.
    cpu->lines = static_cast<uint8_t>((s.iff1 ? kZ80Iff1 : 0) | (s.iff2 ? kZ80Iff2 : 0));
}

// Compares one test's outcome; appends a line per difference to `report`.
static void compare(const Z80Cpu& cpu, const TestCase& test, const Difference* const* rules, size_t rule_count,
                    uint32_t t_states, std::string& report) {
    const State& s = test.final;
    // The masks of the matching rules are joined, so a field is left out as soon as one rule asks
    // for it.
    uint8_t f_mask = 0;
    bool skip_wz = false, skip_iff1 = false, skip_im = false;
    for (size_t k = 0; k < rule_count; ++k) {
        f_mask |= rules[k]->f_mask;
        skip_wz |= rules[k]->wz;
        skip_iff1 |= rules[k]->iff1;
        skip_im |= rules[k]->im;
    }
    char line[160];
    auto check = [&](const char* what, long expected, long got) {
        if (expected != got) {
            std::snprintf(line, sizeof line, "  %s: expected %lX, got %lX\n", what, expected, got);
            report += line;
        }
    };
    check("pc", s.pc, cpu.pc);
    check("sp", s.sp, cpu.sp);
    check("a", s.a, cpu.a);
    // The complement is an int with its high bits set, so 0xFF trims it back to a byte. With a
    // mask of 0x28, the values compared are F AND 0xD7.
    check("f", s.f & ~f_mask & 0xFF, cpu.f & ~f_mask & 0xFF);
    check("b", s.b, cpu.b);
    check("c", s.c, cpu.c);
    check("d", s.d, cpu.d);
    check("e", s.e, cpu.e);
    check("h", s.h, cpu.h);
    check("l", s.l, cpu.l);
    check("i", s.i, cpu.i);
    check("r", s.r, cpu.r);
    check("ix", s.ix, cpu.ix);
    check("iy", s.iy, cpu.iy);
    check("af'", s.af_, cpu.a_alt << 8 | cpu.f_alt);
    check("bc'", s.bc_, cpu.b_alt << 8 | cpu.c_alt);
    check("de'", s.de_, cpu.d_alt << 8 | cpu.e_alt);
    check("hl'", s.hl_, cpu.h_alt << 8 | cpu.l_alt);
    if (!skip_wz) check("wz", s.wz, cpu.wz);
    if (!skip_iff1) check("iff1", s.iff1, (cpu.lines & kZ80Iff1) ? 1 : 0);
    check("iff2", s.iff2, (cpu.lines & kZ80Iff2) ? 1 : 0);
    if (!skip_im) check("im", s.im, cpu.interrupt_mode);
    // T-states are compared for each test, because no rule can mask them.
    check("t-states", test.cycles, static_cast<long>(t_states));
    for (const auto& [address, value] : s.ram) {
        char label[16];
        std::snprintf(label, sizeof label, "ram[%04lX]", address & 0xFFFF);
        check(label, value, memory[address & 0xFFFF]);
    }
    // The loop above finds wrong values in listed cells. This one finds writes to cells the vector
    // does not mention, even when they stored the value already there.
    for (uint16_t address : written) {
        bool listed = std::any_of(s.ram.begin(), s.ram.end(), [&](const auto& e) { return e.first == address; });
        if (!listed) {
            std::snprintf(line, sizeof line, "  unexpected write to %04X\n", address);
            report += line;
        }
    }
    check("port accesses", static_cast<long>(test.ports.size()), static_cast<long>(port_traffic.size()));
    // The count was compared just before, so a missing or extra access is already reported.
    // Stopping at the shorter list keeps both indexes in range.
    for (size_t k = 0; k < std::min(test.ports.size(), port_traffic.size()); ++k) {
        const PortAccess& want = test.ports[k];
        const PortAccess& got = port_traffic[k];
        check("port", want.port & 0xFF, got.port);
        check("port value", want.value, got.value);
        check("port direction", want.direction, got.direction);
    }
}

// Standard error goes into a temporary file while the tests run, so that the
// undefined-opcode lines of each test can be compared with what it expects.
struct StderrCapture {
    FILE* file = nullptr;
    // A duplicate of the original standard error, kept so that end() can put it back.
    int saved = -1;
    bool begin() {
        // Text still buffered goes to the real standard error before the descriptor changes.
        std::fflush(stderr);
        file = std::tmpfile();
        saved = dup(2);
        if (!file || saved < 0) return false;
        // The switch is made on descriptor 2 itself, so whatever the core prints through stderr
        // lands in the file without the core's knowledge.
        return dup2(fileno(file), 2) >= 0;
    }
    // What was printed since the last call.
    std::string take() {
        std::fflush(stderr);
        std::string text;
        std::rewind(file);
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
        // Descriptor 2 shares its file position with this stream. Without the rewind, the next
        // message would be written at the old position, behind a gap of zero bytes in the emptied
        // file.
        std::rewind(file);
        // Failure adds text to the result, which makes the current test fail visibly instead of
        // letting old output leak into later ones.
        if (ftruncate(fileno(file), 0) != 0) text += "(capture not truncated)";
        return text;
    }
    void end() {
        // Pending output is written to the temporary file first; after the switch it would appear
        // on the real standard error.
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
        std::fclose(file);
    }
};

// Shared by main, which begins and ends the capture, and run_test, which takes the output after
// each step. take() needs a begin() that succeeded.
static StderrCapture captured;

// Runs one test; returns the report of its differences (empty: it passed).
static std::string run_test(const TestCase& test) {
    // Memory is all zero at this point, since the previous test cleared the cells it used, so the
    // listed cells are the full starting contents.
    for (const auto& [address, value] : test.initial.ram) memory[address & 0xFFFF] = static_cast<uint8_t>(value);
    Instruction in = decode(test);
    // Has room for the whole table, so it cannot overflow even if all rules apply at once.
    const Difference* rules[std::size(kDifferences)];
    size_t rule_count = 0;
    for (const Difference& d : kDifferences) {
        if (d.applies(in)) rules[rule_count++] = &d;
    }
    // The core reports an undefined ED opcode the first time its value runs.
    static bool reported[256];
    char expected_message[64] = "";
    // The table of reported values lasts for the whole run, across files, as the core's own does.
    // With two tests of ED 77, the first expects the message and the second expects silence.
    if (in.page == Instruction::kEd && ed_undefined(in.op) && !reported[in.op]) {
        reported[in.op] = true;
        std::snprintf(expected_message, sizeof expected_message, "unknown ED opcode: %02X\n", in.op);
    }

    Z80Cpu cpu;
    // The reset comes first because it clears the callbacks and registers; the callbacks and then
    // the test's state are put on top of it.
    z80_reset(&cpu);
    cpu.read_mem = test_read_mem;
    cpu.write_mem = test_write_mem;
    cpu.read_port = test_read_port;
    cpu.write_port = test_write_port;
    set_state(&cpu, test.initial);
    written.clear();
    port_traffic.clear();
    expected_ports = &test.ports;
    next_port_read = 0;
    uint32_t before = static_cast<uint32_t>(cpu.t_states);
    z80_step(&cpu);
    uint32_t spent = static_cast<uint32_t>(cpu.t_states) - before;

    std::string report;
    compare(cpu, test, rules, rule_count, spent, report);
    // Taken after every test, also when no message is expected, so a stray line is charged to the
    // test that caused it.
    std::string printed = captured.take();
    if (printed != expected_message) {
        report += "  standard error: expected \"" + std::string(expected_message) + "\", got \"" + printed + "\"\n";
    }
    // Clears the cells that were loaded or written instead of all 64 KiB, which keeps a long run
    // quick. It has to follow compare(), which still reads memory.
    for (const auto& entry : test.initial.ram) memory[entry.first & 0xFFFF] = 0;
    for (uint16_t address : written) memory[address] = 0;
    return report;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::printf("usage: %s VECTOR_DIRECTORY\n", argv[0]);
        return 1;
    }
    std::string directory = argv[1];
    std::vector<std::string> files;
    std::error_code error;
    // With the error_code form, a directory that cannot be opened gives an empty range instead of
    // an exception, and the check for no files below reports it.
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        std::string name = entry.path().filename().string();
        // The suffix has 8 characters, and the name must be longer, so a file called just .json.gz
        // is passed over.
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".json.gz") == 0) files.push_back(name);
    }
    // Directory order is not defined. Sorting gives the same report each run and also fixes which
    // test is the first to meet an undefined opcode.
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::printf("no vector files in %s\n", directory.c_str());
        return 1;
    }

    std::printf("differences masked:\n");
    for (const Difference& d : kDifferences) std::printf("  %s\n", d.behaviour);
    std::printf("  port callbacks receive the low 8 bits of the port address only\n");

    if (!captured.begin()) {
        std::printf("cannot capture standard error\n");
        return 1;
    }
    long total_passed = 0, total_skipped = 0, total_failed = 0;
    int unreadable = 0;
    for (const std::string& name : files) {
        std::vector<TestCase> tests;
        if (!load_file(directory + "/" + name, tests)) {
            std::printf("%s: cannot read\n", name.c_str());
            // An unreadable file does not stop the run, but it makes the exit status 1 even when
            // the tests in the other files pass.
            ++unreadable;
            continue;
        }
        // Every difference in kDifferences is masked field by field, so no
        // test is skipped whole and the skipped count stays 0.
        long passed = 0, skipped = 0, failed = 0;
        std::string failures;
        for (const TestCase& test : tests) {
            std::string report = run_test(test);
            if (report.empty()) {
                ++passed;
            } else {
                ++failed;
                // Details are kept for the first three failures of a file, so one broken
                // instruction does not flood the output. The count still includes the rest.
                if (failed <= 3) failures += test.name + "\n" + report;
            }
        }
        std::printf("%s: passed %ld, skipped %ld, failed %ld\n", name.c_str(), passed, skipped, failed);
        if (!failures.empty()) std::printf("%s", failures.c_str());
        total_passed += passed;
        total_skipped += skipped;
        total_failed += failed;
    }
    // Restores standard error once the last test has run. The totals go to standard output, which
    // was not redirected.
    captured.end();
    std::printf("total: %zu files (%d unreadable), passed %ld, skipped %ld, failed %ld\n", files.size(), unreadable,
                total_passed, total_skipped, total_failed);
    return total_failed == 0 && unreadable == 0 ? 0 : 1;
}
