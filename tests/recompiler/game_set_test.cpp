// The game-set record the recompiler writes into the main unit: every known
// set is written, and a set the record cannot describe whole (banks that
// only a bank-switch table reaches, or a table of its own) is refused with
// the set's name, before the output directory is touched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "game_sets.h"
#include "unit_writer.h"

namespace {

const uint32_t kBankOffsets[2] = {0, 0x100000};
const BankSwitchTable kTable = {kBankOffsets, 2, {0, 0, 0, 0, 0, 1}};

GameSet demo_with(uint32_t p_image_size, const BankSwitchTable* table) {
    GameSet set = *find_game_set("demo");
    set.p_image_size = p_image_size;
    set.bank_switch = table;
    return set;
}

TEST(GameSetSource, SetsWithoutTheTablesTheirLayoutNeedsAreRefused) {
    struct Case {
        const char* name;
        GameSet set;
        const char* message;  // "" when the record is written
    } cases[] = {
        {"fenrik", *find_game_set("fenrik"), ""},
        {"demo", *find_game_set("demo"), ""},
        {"eight banks past the fixed megabyte", demo_with(0x900000, nullptr), ""},
        {"a ninth bank and no table", demo_with(0xA00000, nullptr),
         "error: game set demo: a P image of 0xA00000 bytes needs a bank-switch table; without one the bank "
         "register reaches only 8 banks of 1 MB\n"},
        {"a bank-switch table", demo_with(0x300000, &kTable),
         "error: game set demo: its bank-switch table cannot be written into the generated program\n"},
    };
    for (const Case& c : cases) {
        std::string source;
        testing::internal::CaptureStderr();
        bool written = game_set_source(c.set, "game_set", &source);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(written, !*c.message) << c.name;
        EXPECT_EQ(err, c.message) << c.name;
        if (written) {
            EXPECT_EQ(source.rfind("static const GameSet game_set = {\n    \"", 0), 0u) << c.name << source;
        }
    }
}

TEST(GameSetSource, ARefusedSetStopsTheOutputBeforeItsDirectory) {
    const std::string out = testing::TempDir() + "game_set_" + std::to_string(getpid());
    testing::internal::CaptureStderr();
    int result = write_output(out, demo_with(0xA00000, nullptr), {});
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(err.rfind("error: game set demo: ", 0), 0u) << err;
    struct stat info;
    EXPECT_NE(stat(out.c_str(), &info), 0) << out << " was created";
}

}  // namespace
