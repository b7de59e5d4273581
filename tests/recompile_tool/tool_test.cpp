// halvorn-recompile run as a process on the demo ROM set: usage and game
// names, the runtime's messages for missing ROM files, the miss list's
// errors and warnings, the addresses it adds as roots, and an output
// directory that is replaced whole or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

const std::string kTool = HALVORN_RECOMPILE_BINARY;
const std::string kRoms = HALVORN_DEMO_ROM_DIR;

std::string scratch(const std::string& name) {
    return testing::TempDir() + "recompile_" + std::to_string(getpid()) + "_" + name;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

void remove_tree(const std::string& path) { run_process({"/bin/rm", "-rf", path}); }

ProcessResult recompile(std::vector<std::string> args) {
    args.insert(args.begin(), kTool);
    return run_process(args, {}, 120);
}

std::vector<std::string> demo_args(const std::string& out) {
    return {"--game", "demo", "--rom-path", kRoms, "--out", out};
}

TEST(RecompileTool, UsageAndGameSetErrors) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exit_code;
        const char* message;
    } cases[] = {
        {"no arguments", {}, 2, "usage: halvorn-recompile --game NAME"},
        {"no output directory", {"--game", "demo", "--rom-path", "x"}, 2, "usage: halvorn-recompile"},
        {"option without value", {"--game"}, 2, "usage: halvorn-recompile"},
        {"unknown option", {"--game", "demo", "--empty", "--out", "x", "--fast"}, 2, "usage: halvorn-recompile"},
        {"unknown set", {"--game", "nope", "--empty", "--out", "x"}, 2, "error: unknown game set 'nope'\n"},
    };
    for (const Case& c : cases) {
        ProcessResult r = recompile(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.name << ": " << r.err;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.name << ": " << r.err;
    }
}

TEST(RecompileTool, MissingRomFilesGiveTheRuntimesMessages) {
    std::string empty_dir = scratch("no_roms");
    mkdir(empty_dir.c_str(), 0755);
    std::string out = scratch("out_missing");
    ProcessResult r = recompile({"--game", "demo", "--rom-path", empty_dir, "--out", out});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("error: cannot open " + empty_dir + "/hd-p1.p1\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("error: cannot open " + empty_dir + "/sp-s2.sp1\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("error: missing ROM files; see docs/running.md for the expected set\n"), std::string::npos);
    EXPECT_FALSE(exists(out));
    rmdir(empty_dir.c_str());
}

// A list that cannot be read, or a line that is not an address, stops the
// run with the file and line, and the previous output stays as it was.
TEST(RecompileTool, BadMissListsStopTheRunAndKeepTheOutput) {
    struct Case {
        const char* name;
        std::string text;  // empty name of the list: no file at all
        std::string message;
    } cases[] = {
        {"not hexadecimal", "00029X\n", ":1: not a hexadecimal address\n"},
        {"second line", "000292\nzz\n", ":2: not a hexadecimal address\n"},
        {"blank line", "000292\n\n0002B8\n", ":2: not a hexadecimal address\n"},
        {"leading blank", " 000292\n", ":1: not a hexadecimal address\n"},
        {"line too long", std::string(70000, '0') + "\n", ":1: line too long\n"},
        {"missing file", "", ""},
    };
    std::string out = scratch("out_kept");
    ASSERT_EQ(recompile(demo_args(out)).exit_code, 0);
    std::ofstream(out + "/marker") << "previous output";
    for (const Case& c : cases) {
        std::string list = scratch("bad_list.txt");
        unlink(list.c_str());
        if (!c.text.empty()) std::ofstream(list) << c.text;
        std::vector<std::string> args = demo_args(out);
        args.insert(args.end(), {"--misses", list});
        ProcessResult r = recompile(args);
        EXPECT_EQ(r.exit_code, 1) << c.name << ": " << r.err;
        std::string want = c.text.empty() ? "error: cannot open " + list + "\n" : "error: " + list + c.message;
        EXPECT_EQ(r.err, want) << c.name;
        EXPECT_TRUE(exists(out + "/marker")) << c.name;
        unlink(list.c_str());
    }
    remove_tree(out);
}

// Listed addresses become roots; those that cannot be translated are
// skipped, one warning line each; a good run replaces the output whole.
TEST(RecompileTool, MissListAddressesBecomeRootsOrWarnings) {
    std::string out = scratch("out_roots");
    ASSERT_EQ(recompile(demo_args(out)).exit_code, 0);
    std::ofstream(out + "/marker") << "previous output";
    EXPECT_EQ(read_text(out + "/routines.h").find("routine_0002C0"), std::string::npos);
    std::string list = scratch("list.txt");
    std::ofstream(list) << "0002C0\n100000\n000293\n400000\nC00301\n0002C6\r\n";
    std::vector<std::string> args = demo_args(out);
    args.insert(args.end(), {"--misses", list});
    ProcessResult r = recompile(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const char* skipped : {":2: $100000", ":3: $000293", ":4: $400000", ":5: $C00301"})
        EXPECT_NE(r.err.find("warning: " + list + skipped + " cannot be translated; skipped\n"), std::string::npos)
            << skipped << "\n" << r.err;
    std::string header = read_text(out + "/routines.h"), table = read_text(out + "/entry_table.cpp");
    EXPECT_NE(header.find("void routine_0002C0();"), std::string::npos);
    EXPECT_NE(header.find("void routine_0002C6();"), std::string::npos);
    EXPECT_NE(table.find("{0x0002C0, routine_0002C0},"), std::string::npos);
    EXPECT_EQ(table.find("{0x100000, routine"), std::string::npos);
    EXPECT_FALSE(exists(out + "/marker"));
    EXPECT_FALSE(exists(out + ".tmp." + std::to_string(getpid())));
    unlink(list.c_str());
    remove_tree(out);
}

TEST(RecompileTool, EmptyOutputHasEveryFileAndNoEntries) {
    std::string out = scratch("out_empty");
    ProcessResult r = recompile({"--game", "fenrik", "--empty", "--out", out});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> files = {"routines.h", "entry_table.cpp"};
    for (int i = 1; i <= 16; i++) {
        char name[32];
        snprintf(name, sizeof name, "routines_%02d.cpp", i);
        files.push_back(name);
    }
    for (const std::string& f : files) EXPECT_TRUE(exists(out + "/" + f)) << f;
    std::string table = read_text(out + "/entry_table.cpp");
    EXPECT_NE(table.find("static const uint64_t entry_point_count = 0;"), std::string::npos);
    EXPECT_NE(table.find("\"Fenrik Rally\""), std::string::npos);
    EXPECT_NE(table.find("return runtime_main(argc, argv, &game_set, entry_points, entry_point_count);"),
              std::string::npos);
    remove_tree(out);
}

}  // namespace
