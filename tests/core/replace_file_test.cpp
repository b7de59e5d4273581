// Replacing an output file: what lies at and beside the target before a
// replacement (a symbolic link, names a fixed temporary name would take, a
// file with its own mode, a device, a directory), and what a finished, a
// failed and a given-up replacement leave there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "core/replace_file.h"
#include "support/file_checks.h"

namespace {

// Runs whole replacements inside a fresh scratch directory and checks the target, its neighbours
// and the directory's list of names afterwards. Each case gives a setup to run before
// replace_with, which opens, writes and then commits or discards, and a check to run after it. The
// list of names also catches a temporary file left behind. The umask is fixed while the cases run,
// because the mode of a new file depends on it.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file gets a text of its own, so it cannot pass for an empty one.
    if (!in) return "<missing>";
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_text(const std::string& path, const std::string& text) {
    // The unnamed stream is closed at the end of the statement, so the bytes are in the file
    // before a replacement starts.
    std::ofstream(path, std::ios::binary) << text;
}

// Writes bytes of text through a replacement of path under a file size
// limit of limit bytes (0: none), then commits or discards it.
int replace_with(const std::string& path, const std::string& text, bool commit, rlim_t limit = 0) {
    ReplaceFile file;
    // -2 sets a refused open apart from the -1 of a failed commit.
    if (replace_open(&file, path.c_str()) != 0) return -2;
    // Lives until the function returns, so it covers the commit too, where buffered bytes may
    // first reach the file.
    FileSizeLimit under(limit);
    // The count written is not looked at: a failed write has to show in the result of
    // replace_commit.
    fwrite(text.data(), 1, text.size(), file.stream);
    int result = 0;
    if (commit)
        result = replace_commit(&file);
    else
        replace_discard(&file);
    return result;
}

TEST(ReplaceFile, TheTargetChangesOnlyWhenAWholeFileReplacesIt) {
    // Far larger than the 4096-byte limit of the failing cases, so those writes cannot complete.
    const std::string big(100000, 'n');
    struct Case {
        const char* name;
        std::function<void(const std::string& dir)> setup;
        const char* path;  // relative to the case's directory
        bool commit;
        rlim_t limit;
        // 0 for a commit that worked or a discard, -1 for a failed commit, -2 for a refused open.
        int result;
        std::function<void(const std::string& dir)> check;
        std::set<std::string> names;  // what the directory holds afterwards
    } cases[] = {
        {"a new file gets the mode of a plain create", [](const std::string&) {}, "out", true, 0, 0,
         [&](const std::string& d) {
             EXPECT_EQ(read_text(d + "/out"), big);
             EXPECT_EQ(mode_of(d + "/out"), 0640u);  // 0666 less the test's umask 027
         },
         {"out"}},
        {"an existing file keeps its mode",
         [](const std::string& d) {
             write_text(d + "/out", "old");
             // 0604 differs from the 0640 a new file would get under this umask, so a mode that
             // was not carried over is noticed.
             chmod((d + "/out").c_str(), 0604);
         },
         "out", true, 0, 0,
         [&](const std::string& d) {
             EXPECT_EQ(read_text(d + "/out"), big);
             EXPECT_EQ(mode_of(d + "/out"), 0604u);
         },
         {"out"}},
        {"a chain of links replaces its target and stays",
         [](const std::string& d) {
             mkdir((d + "/sub").c_str(), 0755);
             write_text(d + "/sub/real", "old");
             chmod((d + "/sub/real").c_str(), 0600);
             // Followed from the top directory, the chain is link, sub/link2, sub/real. Resolving
             // "real" against the top directory instead would create a new file there and leave
             // sub/real old.
             symlink("real", (d + "/sub/link2").c_str());  // relative to the link's directory
             symlink("sub/link2", (d + "/link").c_str());
         },
         "link", true, 0, 0,
         [&](const std::string& d) {
             EXPECT_TRUE(is_link(d + "/link"));
             EXPECT_TRUE(is_link(d + "/sub/link2"));
             EXPECT_EQ(read_text(d + "/sub/real"), big);
             EXPECT_EQ(mode_of(d + "/sub/real"), 0600u);
             // The loop below lists only the top directory, so the target's own directory is
             // checked for leftovers here.
             EXPECT_EQ(names_in(d + "/sub"), (std::set<std::string>{"link2", "real"}));
         },
         {"link", "sub"}},
        {"a dangling link creates its target",
         [](const std::string& d) { symlink("made", (d + "/link").c_str()); }, "link", true, 0, 0,
         [&](const std::string& d) {
             EXPECT_TRUE(is_link(d + "/link"));
             EXPECT_EQ(read_text(d + "/made"), big);
         },
         {"link", "made"}},
        {"names beside the target are never written through",
         [](const std::string& d) {
             write_text(d + "/out", "old");
             write_text(d + "/victim", "victim");
             // Writing to a fixed temporary name out.tmp would follow this link and overwrite
             // victim.
             symlink("victim", (d + "/out.tmp").c_str());
             write_text(d + "/out.new", "mine");
         },
         "out", true, 0, 0,
         [&](const std::string& d) {
             EXPECT_EQ(read_text(d + "/out"), big);
             EXPECT_EQ(read_text(d + "/victim"), "victim");
             EXPECT_TRUE(is_link(d + "/out.tmp"));
             EXPECT_EQ(read_text(d + "/out.new"), "mine");
         },
         {"out", "out.new", "out.tmp", "victim"}},
        {"a failed write keeps the old file", [](const std::string& d) { write_text(d + "/out", "old"); }, "out",
         true, 4096, -1, [](const std::string& d) { EXPECT_EQ(read_text(d + "/out"), "old"); }, {"out"}},
        {"a failed write creates nothing", [](const std::string&) {}, "out", true, 4096, -1,
         [](const std::string&) {}, {}},
        {"a discarded file keeps the old one", [](const std::string& d) { write_text(d + "/out", "old"); }, "out",
         false, 0, 0, [](const std::string& d) { EXPECT_EQ(read_text(d + "/out"), "old"); }, {"out"}},
        {"a directory is refused", [](const std::string& d) { mkdir((d + "/out").c_str(), 0755); }, "out", true, 0,
         -2, [](const std::string& d) { EXPECT_EQ(names_in(d + "/out"), std::set<std::string>()); }, {"out"}},
        {"no directory to write in", [](const std::string&) {}, "none/out", true, 0, -2, [](const std::string&) {},
         {}},
    };
    // Set before any setup runs; the expected mode of a new file, 0666 & ~027 = 0640, rests on it.
    mode_t saved_umask = umask(027);
    for (const Case& c : cases) {
        // mkdtemp writes the chosen name into this array, so it must be writable.
        char pattern[] = "/tmp/replace_file_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        std::string dir = pattern;
        SCOPED_TRACE(c.name);
        c.setup(dir);
        EXPECT_EQ(replace_with(dir + "/" + c.path, big, c.commit, c.limit), c.result) << c.name;
        c.check(dir);
        EXPECT_EQ(names_in(dir), c.names) << c.name;
        std::string command = "rm -rf '" + dir + "'";
        if (system(command.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir;
    }
    // The umask belongs to the whole process, so later tests would inherit 027.
    umask(saved_umask);
}

// A device takes the bytes itself and stays a device.
TEST(ReplaceFile, ADeviceIsWrittenDirectly) {
    EXPECT_EQ(replace_with("/dev/null", "bytes", true), 0);
    // A replacement by rename would have left a regular file at this name; the node must still be
    // a character device.
    struct stat info;
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    // Opening /dev/full works but writing to it fails for lack of space, hence -1 from the commit
    // and not -2.
    EXPECT_EQ(replace_with("/dev/full", std::string(100000, 'x'), true), -1);
}

}  // namespace
