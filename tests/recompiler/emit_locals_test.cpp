// The locals of emitted instruction blocks: every local a block declares is
// declared once and read afterwards, so the generated units compile cleanly
// under -Wall -Wextra. The memory shifts (whose read names its own local)
// and ASL with V unread by anyone are the cases that once broke it.
#include <gtest/gtest.h>

#include <map>
#include <regex>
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

// Each "{ ... }" instruction block of the routine: every "uint32_t NAME ="
// (or uint8_t, uint16_t) declared once in its scope, not initialized from
// itself, and named again later in the block. Returns the first fault, or "".
std::string check_locals(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    std::vector<std::string> block;
    auto check_block = [&]() -> std::string {
        static const std::regex decl(R"(^\s*uint(8|16|32)_t (\w+) = (.*);)");
        std::map<std::string, int> declared;
        for (size_t i = 0; i < block.size(); i++) {
            // A brace opens or closes a nested scope, where a name may be declared anew.
            if (block[i].find_first_of("{}") != std::string::npos) declared.clear();
            std::smatch m;
            if (!std::regex_search(block[i], m, decl)) continue;
            std::string name = m[2];
            if (declared.count(name)) return "declared twice: " + name + " in: " + block[i];
            declared[name] = 1;
            if (std::regex_search(std::string(m[3]), std::regex("\\b" + name + "\\b")))
                return "initialized from itself: " + block[i];
            bool used = false;
            for (size_t j = i + 1; j < block.size() && !used; j++)
                used = std::regex_search(block[j], std::regex("\\b" + name + "\\b"));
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
};

TEST(EmitLocals, EveryLocalIsDeclaredOnceAndRead) {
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
    }
}

}  // namespace
