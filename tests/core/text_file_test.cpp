// The rule of a miss-list line that the runtime's and the recompiler's
// readers share: blanks, comments, addresses of at most 32 bits with an
// optional prefix and trailing comment, and everything else.
#include <gtest/gtest.h>

#include <string>

#include "core/text_file.h"

namespace {

// Table-driven: a row pairs one line of text with the kind, and for an address line the value,
// that parse_miss_line must give. Close pairs fix the boundaries: FFFFFFFF is an address but
// 100000000 is not, and a # ends a number only after a blank.
TEST(MissLine, EachLineHoldsNoAddressAnAddressOrSomethingElse) {
    struct Case {
        const char* name;
        // A std::string because two rows build their text at run time, such as 65 zeros followed
        // by 77, which must still parse as 0x77.
        std::string line;
        MissLineKind kind;
        uint32_t address;  // for an address line
    } cases[] = {
        {"empty", "", kMissLineNone, 0},
        {"spaces and tabs", " \t  ", kMissLineNone, 0},
        {"a carriage return", "\r", kMissLineNone, 0},
        {"a comment", "# found by hand", kMissLineNone, 0},
        {"an indented comment", " \t# 60 coin", kMissLineNone, 0},
        {"as written", "C00402", kMissLineAddress, 0xC00402},
        {"lower case", "c00402", kMissLineAddress, 0xC00402},
        {"a prefix", "0x000100", kMissLineAddress, 0x100},
        {"an upper-case prefix", "0X1f", kMissLineAddress, 0x1F},
        {"blanks around", " \t1f \t\r", kMissLineAddress, 0x1F},
        {"a trailing comment", "0x001E58   # boot loop", kMissLineAddress, 0x1E58},
        {"a comment after a tab", "1E58\t#", kMissLineAddress, 0x1E58},
        {"over 24 bits", "1234567", kMissLineAddress, 0x1234567},
        {"the largest", "FFFFFFFF", kMissLineAddress, 0xFFFFFFFF},
        {"a long zero", std::string(65, '0') + "77", kMissLineAddress, 0x77},
        {"over 32 bits", "100000000", kMissLineOther, 0},
        {"ten digits", "1234567890", kMissLineOther, 0},
        {"a thousand F's", std::string(1000, 'F'), kMissLineOther, 0},
        {"a script line", "60 a", kMissLineOther, 0},
        {"text after the number", "60 coin", kMissLineOther, 0},
        {"a comment without a blank", "1E58#boot", kMissLineOther, 0},
        {"a prefix alone", "0x", kMissLineOther, 0},
        {"a prefix and a comment", "0x # x", kMissLineOther, 0},
        {"a sign", "-5", kMissLineOther, 0},
        {"a word", "not a number", kMissLineOther, 0},
        {"two numbers", "100 200", kMissLineOther, 0},
    };
    for (const Case& c : cases) {
        // Reset for each row: "C00402" and "c00402" expect the same value, so a result left over
        // from the first could hide a missing write in the second. No address row expects 0.
        uint32_t address = 0;
        EXPECT_EQ(parse_miss_line(c.line, &address), c.kind) << c.name;
        // For the other kinds the 0 in the table is only a filler, and what the parser leaves in
        // address is not checked.
        if (c.kind == kMissLineAddress) {
            EXPECT_EQ(address, c.address) << c.name;
        }
    }
}

}  // namespace
