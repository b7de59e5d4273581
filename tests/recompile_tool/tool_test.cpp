// halvorn-recompile run as a process on the demo ROM set: usage and game
// names, the runtime's messages for missing ROM files, the miss list's
// errors and warnings, the addresses it adds as roots, the paths its output
// may and may not replace, the files it leaves alone, and its write errors.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_checks.h"
#include "support/process.h"
#include "support/unit_text.h"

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

// Missing or unfit ROM files end the run with the runtime's messages, free
// what was loaded (the sanitizer build finds any leak) and write nothing.
TEST(RecompileTool, MissingRomFilesGiveTheRuntimesMessages) {
    std::string empty_dir = scratch("no_roms"), short_dir = scratch("short_bios");
    mkdir(empty_dir.c_str(), 0755);
    mkdir(short_dir.c_str(), 0755);
    std::ofstream(short_dir + "/sp-s2.sp1") << "too short";
    const std::string missing = "error: missing ROM files; see docs/running.md for the expected set\n";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string message;  // the first line
        bool missing_line;    // the run ends with the missing-files line
    } cases[] = {
        {"no ROM files", {"--rom-path", empty_dir}, "error: cannot open " + empty_dir + "/hd-p1.p1\n", true},
        {"no system ROM", {"--rom-path", kRoms, "--bios-path", empty_dir},
         "error: cannot open " + empty_dir + "/sp-s2.sp1\n", true},
        {"a short system ROM", {"--rom-path", kRoms, "--bios-path", short_dir},
         "error: sp-s2.sp1 is not a 128 KB system ROM\n", false},
    };
    std::string out = scratch("out_missing");
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--game", "demo", "--out", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProcessResult r = recompile(args);
        EXPECT_EQ(r.exit_code, 1) << c.name << ": " << r.err;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.name << ": " << r.err;
        EXPECT_EQ(r.err.find(missing) != std::string::npos, c.missing_line) << c.name << ": " << r.err;
        EXPECT_FALSE(exists(out)) << c.name;
    }
    EXPECT_NE(recompile({"--game", "demo", "--rom-path", empty_dir, "--out", out})
                  .err.find("error: cannot open " + empty_dir + "/sp-s2.sp1\n"),
              std::string::npos);
    unlink((short_dir + "/sp-s2.sp1").c_str());
    rmdir(short_dir.c_str());
    rmdir(empty_dir.c_str());
}

// A list that cannot be read, or a line that is neither an address of at
// most 32 bits, a comment nor blank, stops the run with the file and line,
// and the previous output stays as it was.
TEST(RecompileTool, BadMissListsStopTheRunAndKeepTheOutput) {
    struct Case {
        const char* name;
        std::string text;  // "": no file at all; "fifo", "dir": a FIFO or a directory of that name
        std::string message;
    } cases[] = {
        {"not hexadecimal", "00029X\n", ":1: not a 32-bit hexadecimal address\n"},
        {"second line", "000292\nzz\n", ":2: not a 32-bit hexadecimal address\n"},
        {"text after the address", "000292 coin\n", ":1: not a 32-bit hexadecimal address\n"},
        {"a script line", "# a note\n60 a\n", ":2: not a 32-bit hexadecimal address\n"},
        {"a comment without a blank", "0002C0#x\n", ":1: not a 32-bit hexadecimal address\n"},
        {"a prefix alone", "0x\n", ":1: not a 32-bit hexadecimal address\n"},
        {"over 32 bits", "0002C0\n100000000\n", ":2: not a 32-bit hexadecimal address\n"},
        {"ten digits", "1234567890\n", ":1: not a 32-bit hexadecimal address\n"},
        {"a thousand F's", std::string(1000, 'F') + "\n", ":1: not a 32-bit hexadecimal address\n"},
        {"line too long", std::string(70000, '0') + "\n", ":1: line too long\n"},
        {"missing file", "", ""},
        {"a FIFO", "fifo", ""},
        {"a directory", "dir", ""},
    };
    std::string out = scratch("out_kept");
    ASSERT_EQ(recompile(demo_args(out)).exit_code, 0);
    std::string header = read_text(out + "/routines.h");
    for (const Case& c : cases) {
        std::string list = scratch("bad_list.txt");
        bool special = c.text == "fifo" || c.text == "dir";
        if (c.text == "fifo") mkfifo(list.c_str(), 0644);
        if (c.text == "dir") mkdir(list.c_str(), 0755);
        if (!special && !c.text.empty()) std::ofstream(list) << c.text;
        std::vector<std::string> args = demo_args(out);
        args.insert(args.end(), {"--misses", list});
        ProcessResult r = recompile(args);
        EXPECT_EQ(r.exit_code, 1) << c.name << ": " << r.err;
        EXPECT_FALSE(r.timed_out) << c.name;
        std::string want = c.message.empty() ? "error: cannot open " + list + "\n" : "error: " + list + c.message;
        EXPECT_EQ(r.err, want) << c.name;
        EXPECT_EQ(read_text(out + "/routines.h"), header) << c.name;
        if (c.text == "dir") rmdir(list.c_str());
        else unlink(list.c_str());
    }
    remove_tree(out);
}

// Listed addresses become entry points (here cases of the routine that
// translates them already, with no routine of their own); blank lines,
// comments, blanks around an address, an "0x" prefix, a trailing comment and
// a "\r" line end are read as the runtime reads them; those that cannot be
// translated are skipped, one warning line each.
TEST(RecompileTool, MissListAddressesBecomeEntryPointsOrWarnings) {
    std::string out = scratch("out_roots");
    ASSERT_EQ(recompile(demo_args(out)).exit_code, 0);
    const std::string before = read_text(out + "/routines.h");
    EXPECT_EQ(read_text(out + "/entry_table.cpp").find("{0x0002C0, routine"), std::string::npos);
    std::string list = scratch("list.txt");
    std::ofstream(list) << "0002C0\n100000\n000293\n400000\nC00301\n0002C6\r\n\n  \t\n 0x0002CA \n"
                           "# found by hand\n  # 60 a\n0x0002CE   # boot loop\n";
    std::vector<std::string> args = demo_args(out);
    args.insert(args.end(), {"--misses", list});
    ProcessResult r = recompile(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const char* skipped : {":2: $100000", ":3: $000293", ":4: $400000", ":5: $C00301"})
        EXPECT_NE(r.err.find("warning: " + list + skipped + " cannot be translated; skipped\n"), std::string::npos)
            << skipped << "\n" << r.err;
    std::string table = read_text(out + "/entry_table.cpp");
    for (const char* entry : {"0002C0", "0002C6", "0002CA", "0002CE"})
        EXPECT_NE(table.find(std::string("{0x") + entry + ", routine_0002B8},"), std::string::npos) << entry;
    EXPECT_EQ(read_text(out + "/routines.h"), before);
    EXPECT_EQ(table.find("{0x100000, routine"), std::string::npos);
    unlink(list.c_str());
    remove_tree(out);
}

// Several lists are merged; an error names the list and line it is in.
TEST(RecompileTool, SeveralMissListsAreMerged) {
    std::string out = scratch("out_merged");
    std::string first = scratch("first.txt"), second = scratch("second.txt");
    std::ofstream(first) << "0002C0\n0002C6\n";
    std::ofstream(second) << "0002C6\n0002CA\n";
    std::vector<std::string> args = demo_args(out);
    args.insert(args.end(), {"--misses", first, "--misses", second});
    ProcessResult r = recompile(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string table = read_text(out + "/entry_table.cpp");
    for (const char* entry : {"0002C0", "0002C6", "0002CA"})
        EXPECT_NE(table.find(std::string("{0x") + entry + ", routine_"), std::string::npos) << entry;
    std::ofstream(first) << "0002C0\nzz\n";
    r = recompile(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: " + first + ":2: not a 32-bit hexadecimal address\n");
    unlink(first.c_str());
    unlink(second.c_str());
    remove_tree(out);
}

// What --out may name: an absent path or an empty directory (made the
// tool's own, marked), or a directory the tool marked before (its other
// files untouched). Anything else is refused before anything is written.
TEST(RecompileTool, OutputIsWrittenOnlyWhereTheToolMayReplaceIt) {
    struct Case {
        const char* name;
        const char* setup;  // shell commands on $OUT before the run
        bool written;
        const char* message;  // after "error: OUT", when refused
    } cases[] = {
        {"absent", "", true, ""},
        {"absent parent", "OUT=$OUT/sub/dir", true, ""},
        {"empty directory", "mkdir $OUT", true, ""},
        {"marked directory with other files", "$TOOL >/dev/null && echo keep > $OUT/notes.txt", true, ""},
        {"a file", "echo text > $OUT", false, " is not a directory; nothing written\n"},
        {"a directory of someone else's", "mkdir $OUT && echo keep > $OUT/notes.txt", false,
         " is not empty and holds no halvorn-recompile.stamp of halvorn-recompile; nothing written\n"},
        {"a foreign mark", "mkdir $OUT && echo other > $OUT/halvorn-recompile.stamp", false,
         " is not empty and holds no halvorn-recompile.stamp of halvorn-recompile; nothing written\n"},
        {"the ROM directory", "cp -r " HALVORN_DEMO_ROM_DIR " $OUT", false,
         " is not empty and holds no halvorn-recompile.stamp of halvorn-recompile; nothing written\n"},
    };
    std::string tool_args;
    for (const std::string& a : demo_args("$OUT")) tool_args += " " + a;
    for (const Case& c : cases) {
        std::string base = scratch("out_safety");
        remove_tree(base);
        // The case's set-up, then a listing of every file with its contents
        // before and after the run.
        std::string script = "OUT=" + base + "; TOOL=\"" + kTool + tool_args + "\"; " +
                             (*c.setup ? std::string(c.setup) + "; " : "") +
                             "echo \"$OUT\" > " + base + ".path; "
                             "list() { find \"$OUT\" -type f 2>/dev/null | sort | xargs -r md5sum; }; "
                             "list > " + base + ".before; " + kTool + tool_args + "; echo $? > " + base + ".rc; "
                             "list > " + base + ".after";
        ProcessResult r = run_process({"/bin/sh", "-c", script}, {}, 120);
        ASSERT_EQ(r.exit_code, 0) << c.name << ": " << r.err;
        std::string out = read_text(base + ".path");
        out.pop_back();
        std::string before = read_text(base + ".before"), after = read_text(base + ".after");
        if (c.written) {
            EXPECT_EQ(read_text(base + ".rc"), "0\n") << c.name << ": " << r.err;
            EXPECT_EQ(r.err, "") << c.name;
            EXPECT_NE(read_text(out + "/halvorn-recompile.stamp").find("halvorn-recompile"), std::string::npos) << c.name;
            EXPECT_TRUE(exists(out + "/routines_16.cpp")) << c.name;
            if (before.find("notes.txt") != std::string::npos) {
                EXPECT_EQ(read_text(out + "/notes.txt"), "keep\n") << c.name;
            }
        } else {
            EXPECT_EQ(read_text(base + ".rc"), "1\n") << c.name;
            EXPECT_EQ(r.err, "error: " + out + c.message) << c.name;
            EXPECT_EQ(after, before) << c.name;
        }
        remove_tree(base);
        for (const char* suffix : {".path", ".before", ".after", ".rc"}) unlink((base + suffix).c_str());
    }
}

// Every path of the depfile is escaped as make and ninja read one: a
// blank and '#' after a backslash, '$' doubled, ':' as it is (a ROM
// directory, a system directory, a miss list and a stamp holding each).
TEST(RecompileTool, DepfilePathsAreEscapedForMakeAndNinja) {
    struct Case {
        const char* piece;
        const char* escaped;
    } cases[] = {
        {"a b", "a\\ b"},
        {"a#b", "a\\#b"},
        {"a$b", "a$$b"},
        {"a:b", "a:b"},
        {"x $y# :z", "x\\ $$y\\#\\ :z"},
    };
    for (const Case& c : cases) {
        std::string base = scratch(std::string("esc ") + c.piece), escaped = scratch(std::string("esc ") + c.escaped);
        // scratch() itself holds a blank here: the expected text escapes it too.
        size_t blank = escaped.rfind("esc ");
        escaped.replace(blank, 4, "esc\\ ");
        std::string list = base + ".txt", out = base + ".out";
        ASSERT_EQ(symlink(kRoms.c_str(), (base + ".roms").c_str()), 0) << c.piece;
        ASSERT_EQ(symlink(kRoms.c_str(), (base + ".system").c_str()), 0) << c.piece;
        std::ofstream(list) << "0002B8\n";
        ProcessResult r = recompile({"--game", "demo", "--rom-path", base + ".roms", "--bios-path", base + ".system",
                                     "--misses", list, "--out", out, "--depfile", base + ".d", "--stamp", base + ".stamp"});
        EXPECT_EQ(r.exit_code, 0) << c.piece << r.err;
        EXPECT_EQ(read_text(base + ".d"), escaped + ".stamp: " + escaped + ".roms/hd-p1.p1 " + escaped +
                                              ".roms/hd-p2.p2 " + escaped + ".system/sp-s2.sp1 " + escaped + ".txt\n")
            << c.piece;
        for (const char* suffix : {".roms", ".system", ".txt", ".d", ".stamp"}) unlink((base + suffix).c_str());
        remove_tree(out);
    }
}

// A run with the same inputs leaves every generated file as it was (same
// file, same time), so the build compiles nothing again; only the mark and
// the build's stamp are new. The depfile names the stamp and every input.
// The stamp is the build's: once deleted (as CMake deletes a rule's output
// whose command changed) the next run writes it again, the mark kept.
TEST(RecompileTool, UnchangedFilesAreLeftAloneAndTheDepfileNamesEveryInput) {
    std::string out = scratch("out_again"), depfile = scratch("again.d"), stamp = scratch("again.stamp");
    std::string first = scratch("again1.txt"), second = scratch("again2.txt");
    std::ofstream(first) << "0002B8\n";
    std::ofstream(second) << "0002BE\n";
    std::vector<std::string> args = demo_args(out);
    args.insert(args.end(), {"--misses", first, "--misses", second, "--depfile", depfile, "--stamp", stamp});
    ASSERT_EQ(recompile(args).exit_code, 0);
    EXPECT_EQ(read_text(depfile), stamp + ": " + kRoms + "/hd-p1.p1 " + kRoms + "/hd-p2.p2 " +
                                      kRoms + "/sp-s2.sp1 " + first + " " + second + "\n");
    std::vector<std::string> files = {"routines.h", "entry_table.cpp"};
    for (int i = 1; i <= 16; i++) {
        char name[32];
        snprintf(name, sizeof name, "routines_%02d.cpp", i);
        files.push_back(name);
    }
    auto identity_of = [](const std::string& path) {
        struct stat st;
        stat(path.c_str(), &st);
        return std::to_string(st.st_ino) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
               std::to_string(st.st_mtim.tv_nsec);
    };
    auto identity = [&](const std::string& name) { return identity_of(out + "/" + name); };
    std::vector<std::string> before;
    for (const std::string& f : files) before.push_back(identity(f));
    std::string mark_before = identity("halvorn-recompile.stamp"), stamp_before = identity_of(stamp);
    ASSERT_EQ(recompile(args).exit_code, 0);
    for (size_t i = 0; i < files.size(); i++) EXPECT_EQ(identity(files[i]), before[i]) << files[i];
    EXPECT_NE(identity("halvorn-recompile.stamp"), mark_before);
    EXPECT_NE(identity_of(stamp), stamp_before);
    unlink(stamp.c_str());
    ProcessResult again = recompile(args);
    EXPECT_EQ(again.exit_code, 0) << again.err;
    EXPECT_NE(read_text(stamp), "");
    for (const std::string& name : names_in(out)) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    for (const std::string& f : {first, second, depfile, stamp}) unlink(f.c_str());
    remove_tree(out);
}

// Every write that fails names its file and ends the run with exit code 1;
// a failed output leaves the previous one whole and no file of its own.
TEST(RecompileTool, WriteFailuresNameTheirFile) {
    std::string out = scratch("out_fail");
    ASSERT_EQ(recompile(demo_args(out)).exit_code, 0);
    std::string header = read_text(out + "/routines.h");
    std::string list = scratch("fail_list.txt");
    std::ofstream(list) << "0002C0\n";  // the next run's text differs
    std::string args;
    for (const std::string& a : demo_args(out)) args += " '" + a + "'";
    args += " --misses " + list;
    struct Case {
        const char* name;
        std::string script;
        std::string message;
    } cases[] = {
        {"a depfile on a full device", "exec " + kTool + args + " --depfile /dev/full",
         "error: /dev/full is not a regular file; not written\n"},
        {"a depfile in a missing directory", "exec " + kTool + args + " --depfile " + out + ".none/x.d",
         "error: cannot write " + out + ".none/x.d: No such file or directory\n"},
        {"a depfile that is a directory", "mkdir -p " + out + ".dir && exec " + kTool + args + " --depfile " + out + ".dir",
         "error: " + out + ".dir is not a regular file; not written\n"},
        {"a depfile in a symbolic link loop",
         "ln -sfn " + out + ".loop " + out + ".loop && exec " + kTool + args + " --depfile " + out + ".loop",
         "error: cannot write " + out + ".loop: Too many levels of symbolic links\n"},
        {"units over the file size limit", "trap '' XFSZ; ulimit -f 8; exec " + kTool + args,
         "error: cannot write " + out + "/routines_"},
        {"standard output on a full device", "exec " + kTool + args + " > /dev/full",
         "error: cannot write the standard output\n"},
    };
    for (const Case& c : cases) {
        ProcessResult r = run_process({"/bin/sh", "-c", c.script}, {}, 120);
        EXPECT_EQ(r.exit_code, 1) << c.name << ": " << r.err;
        if (c.message.back() != '\n') {
            // A unit's text is over the limit; the header, written first
            // and short, must not have been renamed into place either.
            EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.name << ": " << r.err;
            EXPECT_NE(r.err.find(".cpp: File too large\n"), std::string::npos) << c.name << ": " << r.err;
            EXPECT_EQ(read_text(out + "/routines.h"), header) << c.name;
            for (const std::string& name : names_in(out))
                EXPECT_EQ(name.find(".tmp"), std::string::npos) << c.name << ": " << name;
        } else {
            EXPECT_EQ(r.err, c.message) << c.name;
        }
    }
    unlink(list.c_str());
    unlink((out + ".loop").c_str());
    rmdir((out + ".dir").c_str());
    remove_tree(out);
}

// A depfile named through a symbolic link: the link stays and the file it
// points to is replaced.
TEST(RecompileTool, ALinkedDepfileKeepsItsLink) {
    std::string out = scratch("out_linked"), depfile = scratch("linked.d"), link = scratch("link.d");
    std::ofstream(depfile) << "old\n";
    ASSERT_EQ(symlink(depfile.c_str(), link.c_str()), 0);
    std::vector<std::string> args = demo_args(out);
    args.insert(args.end(), {"--depfile", link});
    ProcessResult r = recompile(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(is_link(link));
    EXPECT_NE(read_text(depfile).find(out), std::string::npos) << read_text(depfile);
    for (const std::string& f : {link, depfile}) unlink(f.c_str());
    remove_tree(out);
}

// A replacement that cannot be renamed into place names its file; where the
// directory forbids removing the files written aside (append-only, set by
// chattr where the file system and the privileges allow it), the line names
// every one of them, so nothing is left behind unsaid: the mark of a fresh
// directory, or every changed file of a marked one.
TEST(RecompileTool, ARenameThatFailsNamesWhatIsLeftBehind) {
    std::string out = scratch("out_append_only"), list = scratch("append_only_list.txt");
    std::ofstream(list) << "0002C0\n";  // changes the text of some units
    for (bool marked : {false, true}) {
        SCOPED_TRACE(marked ? "a marked directory" : "a fresh directory");
        remove_tree(out);
        if (marked)
            ASSERT_EQ(recompile(demo_args(out)).exit_code, 0);
        else
            ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
        std::set<std::string> before = names_in(out);
        if (run_process({"/bin/sh", "-c", "chattr +a '" + out + "' 2>/dev/null"}).exit_code != 0) {
            remove_tree(out);
            GTEST_SKIP() << "no append-only directories here";
        }
        std::vector<std::string> args = demo_args(out);
        args.insert(args.end(), {"--misses", list});
        ProcessResult r = recompile(args);
        std::set<std::string> after = names_in(out);
        run_process({"/bin/sh", "-c", "chattr -a '" + out + "'"});
        EXPECT_EQ(r.exit_code, 1) << r.err;
        std::set<std::string> left;  // what the run added
        for (const std::string& name : after)
            if (!before.count(name)) left.insert(out + "/" + name);
        // The first file written aside is the one whose rename failed: the
        // mark of a fresh directory, the first changed file of a marked one.
        const std::string opening = "error: cannot replace ", reason = ": Operation not permitted; ";
        ASSERT_EQ(r.err.rfind(opening, 0), 0u) << r.err;
        const std::string failed = r.err.substr(opening.size(), r.err.find(reason) - opening.size());
        if (marked)
            EXPECT_TRUE(before.count(failed.substr(out.size() + 1))) << failed;
        else
            EXPECT_EQ(failed, out + "/halvorn-recompile.stamp");
        const std::string head = opening + failed + reason;
        const std::string tail = left.size() == 1 ? " is left behind\n" : " are left behind\n";
        ASSERT_EQ(r.err.rfind(head, 0), 0u) << r.err;
        ASSERT_GT(r.err.size(), head.size() + tail.size());
        ASSERT_EQ(r.err.compare(r.err.size() - tail.size(), tail.size(), tail), 0) << r.err;
        std::set<std::string> named;
        std::string names = r.err.substr(head.size(), r.err.size() - head.size() - tail.size()) + ", ";
        for (size_t at = 0, comma; (comma = names.find(", ", at)) != std::string::npos; at = comma + 2)
            named.insert(names.substr(at, comma - at));
        EXPECT_EQ(named, left);
        EXPECT_EQ(left.size() > 1, marked);
    }
    unlink(list.c_str());
    remove_tree(out);
}

// The units are balanced by the size of their text, not by their number
// of routines: on the demo with its miss list (one routine of about 210 KB
// among some sixty, most of them small) two units differ by at most the
// longest routine.
TEST(RecompileTool, UnitsAreBalancedBySize) {
    std::string out = scratch("out_balance");
    std::vector<std::string> args = demo_args(out);
    args.insert(args.end(), {"--misses", HALVORN_DEMO_MISSES});
    ProcessResult r = recompile(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    size_t smallest = SIZE_MAX, largest = 0, longest = 0, routines = 0;
    for (int i = 1; i <= 16; i++) {
        char name[32];
        snprintf(name, sizeof name, "/routines_%02d.cpp", i);
        const std::string text = read_text(out + name);
        const UnitRoutines unit = measure_routines(text);
        routines += unit.count;
        longest = std::max(longest, unit.longest);
        smallest = std::min(smallest, unit.size);
        largest = std::max(largest, unit.size);
    }
    ASSERT_GT(routines, 48u);
    // Each routine's measure holds one line end more than its text.
    EXPECT_LE(largest - smallest, longest + routines) << "largest " << largest << ", smallest " << smallest;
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
    // No images read, no digests: the runtime checks none.
    EXPECT_NE(table.find("{0x0000000000000000u, 0x0000000000000000u, 0x0000000000000000u},"), std::string::npos);
    EXPECT_NE(table.find("return runtime_main(argc, argv, &game_set, entry_points, entry_point_count);"),
              std::string::npos);
    remove_tree(out);
}

}  // namespace
