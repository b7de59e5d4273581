// The bank check of the banked window's routines: after an instruction that
// writes memory, a routine of the window ends when the bank is no longer the
// first one, with every flag of that instruction stored; a routine anywhere
// else emits no check at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coverage.h"
#include "emit.h"
#include "m68k/interp.h"

namespace {

// move.b d0,$2FFFF1 (the bank register); moveq #1,d7, which overwrites N, Z,
// V and C; rts. Read at whatever root the test picks.
const std::vector<uint16_t> kCode = {0x13C0, 0x002F, 0xFFF1, 0x7E01, 0x4E75};
uint32_t code_base;

uint16_t read_code(uint32_t address) {
    uint32_t i = (address - code_base) / 2;
    return address >= code_base && i < kCode.size() ? kCode[i] : 0x4E75;
}

std::string routine_at(uint32_t root) {
    code_base = root;
    CoverageInput input;
    input.read_word = read_code;
    input.roots = {root};
    input.max_instructions = 16;
    std::vector<RoutinePlan> plans = plan_coverage(input);
    return plans.empty() ? "" : emit_routine(plans.front());
}

TEST(EmitBankCheck, WindowRoutineEndsAfterAWriteThatSwitchesTheBank) {
    interp_init();
    std::string text = routine_at(0x200400);
    size_t check = text.find("if (bank_offset) {\n            cpu.pc = 0x00200406u;\n            return;");
    ASSERT_NE(check, std::string::npos) << text;
    size_t write = text.find("mem_write8(0x002FFFF1u");
    ASSERT_NE(write, std::string::npos) << text;
    size_t flags = text.find("flags_logic8(", write);  // N, Z, V and C of the move
    EXPECT_TRUE(flags != std::string::npos && flags < check) << text;
    EXPECT_EQ(text.find("bank_offset", check + sizeof "if (bank_offset)"), std::string::npos) << "one write, one check\n" << text;
}

TEST(EmitBankCheck, OtherRoutinesHaveNoCheck) {
    interp_init();
    for (uint32_t root : {0x001000u, 0xC00400u}) {
        std::string text = routine_at(root);
        ASSERT_NE(text.find("mem_write8(0x002FFFF1u"), std::string::npos) << text;
        EXPECT_EQ(text.find("bank_offset"), std::string::npos) << text;
        EXPECT_EQ(text.find("flags_logic8("), std::string::npos) << "the move's flags are dead\n" << text;
    }
}

}  // namespace
