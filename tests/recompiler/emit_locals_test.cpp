// The locals and labels of emitted routines: every local a block declares
// is declared once and read afterwards, and every label is the target of a
// goto, so the generated units compile cleanly under -Wall -Wextra. The
// memory shifts (whose read names its own local), ASL with V unread by
// anyone and DBT (which never branches, so its target is no label) are the
// cases that once broke it.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "coverage.h"
#include "emit.h"
#include "m68k/interp.h"

namespace {

std::vector<uint16_t> words;
constexpr uint32_t kBase = 0x001000;

uint16_t read_fixture(uint32_t address) {
    uint32_t i = (address - kBase) / 2;
    return address >= kBase && i < words.size() ? words[i] : 0x4E75;  // RTS past the fixture
}

bool identifier_char(char c) { return isalnum((unsigned char)c) || c == '_'; }

// The text names the identifier as a whole word.
bool names(const std::string& text, const std::string& name) {
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        bool starts = at == 0 || !identifier_char(text[at - 1]);
        bool ends = at + name.size() == text.size() || !identifier_char(text[at + name.size()]);
        if (starts && ends) return true;
    }
    return false;
}

// A line "uintN_t NAME = INIT;": the name and the initializer.
bool declaration(const std::string& line, std::string* name, std::string* init) {
    size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos || line.compare(first, 4, "uint") != 0) return false;
    size_t type_end = line.find("_t ", first);
    size_t equals = line.find(" = ", first);
    if (type_end == std::string::npos || equals == std::string::npos || type_end > equals) return false;
    *name = line.substr(type_end + 3, equals - type_end - 3);
    *init = line.substr(equals + 3);
    return true;
}

// Each "{ ... }" instruction block of the routine: every "uint32_t NAME ="
// (or uint8_t, uint16_t) declared once in its scope, not initialized from
// itself, and named again later in the block. Returns the first fault, or "".
std::string check_locals(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    std::vector<std::string> block;
    auto check_block = [&]() -> std::string {
        std::map<std::string, int> declared;
        for (size_t i = 0; i < block.size(); i++) {
            // A brace opens or closes a nested scope, where a name may be declared anew.
            if (block[i].find_first_of("{}") != std::string::npos) declared.clear();
            std::string name, init;
            if (!declaration(block[i], &name, &init)) continue;
            if (declared.count(name)) return "declared twice: " + name + " in: " + block[i];
            declared[name] = 1;
            if (names(init, name)) return "initialized from itself: " + block[i];
            bool used = false;
            for (size_t j = i + 1; j < block.size() && !used; j++) used = names(block[j], name);
            if (!used) return "never read: " + block[i];
        }
        return "";
    };
    while (std::getline(in, line)) {
        if (line == "    {") {
            block.clear();
        } else if (line == "    }") {
            std::string fault = check_block();
            if (!fault.empty()) return fault;
        } else {
            block.push_back(line);
        }
    }
    return "";
}

// Every "L_XXXXXX:" line of the routine has its "goto L_XXXXXX;". Returns
// the first label without one, or "".
std::string check_labels(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() != 9 || line.compare(0, 2, "L_") != 0 || line.back() != ':') continue;
        if (text.find("goto " + line.substr(0, 8) + ";") == std::string::npos) return line;
    }
    return "";
}

struct Case {
    const char* name;
    std::vector<uint16_t> code;   // at kBase, one routine from there
};

const Case kCases[] = {
    {"lsr.w (a0)", {0xE2D0}},
    {"asl.w (a0)+", {0xE1D8}},
    {"asr.w -(a0)", {0xE0E0}},
    {"lsl.w 4(a0)", {0xE3E8, 0x0004}},
    {"roxl.w $100000", {0xE5F9, 0x0010, 0x0000}},
    {"roxr.w (a1)", {0xE4D1}},
    {"rol.w (a2)+", {0xE7DA}},
    {"ror.w $2000.w", {0xE6F8, 0x2000}},
    {"asl.w #1,d1 / moveq #0,d2: V of the shift unread", {0xE341, 0x7400}},
    {"asl.l #3,d1 / moveq #0,d2: V of the shift unread", {0xE781, 0x7400}},
    {"asl.w d3,d1 / moveq #0,d2: V of the shift unread", {0xE761, 0x7400}},
    {"asl.w #1,d1: V live", {0xE341}},
    {"dbt d0 to itself", {0x50C8, 0xFFFE}},
    {"moveq / dbt d0 back to the moveq", {0x7001, 0x50C8, 0xFFFC}},
    {"dbf d0 to itself", {0x51C8, 0xFFFE}},
};

TEST(EmitLocals, EveryLocalIsDeclaredOnceAndReadAndEveryLabelIsJumpedTo) {
    interp_init();
    for (const Case& c : kCases) {
        words = c.code;
        CoverageInput input;
        input.read_word = read_fixture;
        input.roots = {kBase};
        input.max_instructions = 16;
        std::vector<RoutinePlan> plans = plan_coverage(input);
        ASSERT_FALSE(plans.empty()) << c.name;
        std::string text = emit_routine(plans.front());
        EXPECT_EQ(check_locals(text), "") << c.name << "\n" << text;
        EXPECT_EQ(check_labels(text), "") << c.name << "\n" << text;
    }
}

}  // namespace
