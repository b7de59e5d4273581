// Replacing an output file: what lies at and beside the target before a
// replacement (a symbolic link, names a fixed temporary name would take, a
// file with its own mode, a device, a directory), and what a finished, a
// failed and a given-up replacement leave there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

std::string make_dir() {
    char pattern[] = "/tmp/replace_file_XXXXXX";
    if (!mkdtemp(pattern)) return "";
    return pattern;
}

void remove_dir(const std::string& dir) {
    std::string command = "rm -rf '" + dir + "'";
    if (system(command.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir;
}

// The line report_cannot_write prints for path and errno value error.
std::string report_of(const std::string& path, int error) {
    testing::internal::CaptureStderr();
    report_cannot_write(path.c_str(), error);
    return testing::internal::GetCapturedStderr();
}

// Sets or clears the append-only attribute of a directory (which allows
// creating names in it, not removing or renaming them); false where the
// file system or the privileges do not allow it.
bool set_append_only(const std::string& dir, bool on) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
    ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return ok;
}

// A failure is reported with the system's reason for it, whether the open,
// the write or the rename failed; the temporary file is removed after a
// rename that failed (here the target became a directory after the open).
TEST(ReplaceFile, FailuresAreReportedWithTheSystemsReason) {
    struct Case {
        const char* name;
        std::function<void(const std::string& dir)> setup;
        const char* path;
        std::function<void(const std::string& dir)> before_commit;
        const char* reason;
        std::set<std::string> names;
    } cases[] = {
        {"a missing directory", [](const std::string&) {}, "none/out", nullptr, "No such file or directory", {}},
        {"a directory as target", [](const std::string& d) { mkdir((d + "/out").c_str(), 0755); }, "out", nullptr,
         "Is a directory", {"out"}},
        {"a symbolic link loop",
         [](const std::string& d) {
             symlink("b", (d + "/a").c_str());
             symlink("a", (d + "/b").c_str());
         },
         "a", nullptr, "Too many levels of symbolic links", {"a", "b"}},
        {"a rename that fails", [](const std::string&) {}, "out",
         [](const std::string& d) { mkdir((d + "/out").c_str(), 0755); }, "Is a directory", {"out"}},
    };
    for (const Case& c : cases) {
        std::string dir = make_dir();
        SCOPED_TRACE(c.name);
        c.setup(dir);
        std::string path = dir + "/" + c.path;
        ReplaceFile file;
        int result = replace_open(&file, path.c_str());
        if (result == 0) {
            fputs("text", file.stream);
            if (c.before_commit) c.before_commit(dir);
            result = replace_commit(&file);
        }
        EXPECT_EQ(result, -1);
        EXPECT_EQ(report_of(path, errno), "error: cannot write " + path + ": " + c.reason + "\n");
        EXPECT_EQ(names_in(dir), c.names);
        remove_dir(dir);
    }
    EXPECT_EQ(report_of("fifo", ENXIO), "error: cannot write fifo: no process reads it\n");
}

// Where the directory forbids removing the temporary file after the rename
// failed, the report names it (once: the next report does not).
TEST(ReplaceFile, ATemporaryThatCannotBeRemovedIsNamed) {
    std::string dir = make_dir();
    if (!set_append_only(dir, true)) {
        remove_dir(dir);
        GTEST_SKIP() << "no append-only directories here";
    }
    std::string path = dir + "/out", temporary, line;
    ReplaceFile file;
    if (replace_open(&file, path.c_str()) == 0) {
        temporary = file.temporary;
        fputs("text", file.stream);
        EXPECT_EQ(replace_commit(&file), -1);
        line = report_of(path, errno);
    }
    set_append_only(dir, false);
    ASSERT_NE(temporary, "");
    EXPECT_EQ(line, "error: cannot write " + path + ": Operation not permitted; " + temporary + " is left behind\n");
    EXPECT_EQ(names_in(dir), std::set<std::string>{temporary.substr(dir.size() + 1)});
    EXPECT_EQ(read_text(temporary), "text");
    EXPECT_EQ(report_of(path, EPERM), "error: cannot write " + path + ": Operation not permitted\n");
    remove_dir(dir);
}

// Under kReplaceRegularOnly anything but a regular file is refused before
// anything is created; closed replacements lie aside whole, and their
// targets change only at their renames.
TEST(ReplaceFile, RegularOnlyAndRenamesAfterEveryClose) {
    std::string dir = make_dir();
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    for (std::string path : {dir + "/fifo", dir + "/sub", std::string("/dev/null")}) {
        ReplaceFile file;
        EXPECT_EQ(replace_open(&file, path.c_str(), kReplaceRegularOnly), kNotRegularFile) << path;
    }
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"fifo", "sub"}));

    write_text(dir + "/one", "old one");
    ReplaceFile files[2];
    const char* names[2] = {"one", "two"};
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(replace_open(&files[i], (dir + "/" + names[i]).c_str(), kReplaceRegularOnly), 0);
        fputs(names[i], files[i].stream);
        ASSERT_EQ(replace_close(&files[i]), 0);
    }
    EXPECT_EQ(read_text(dir + "/one"), "old one");
    EXPECT_EQ(read_text(dir + "/two"), "<missing>");
    EXPECT_EQ(names_in(dir).size(), 5u);  // fifo, sub, one and the two written aside
    for (ReplaceFile& file : files) EXPECT_EQ(replace_rename(&file), 0);
    EXPECT_EQ(read_text(dir + "/one"), "one");
    EXPECT_EQ(read_text(dir + "/two"), "two");
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"fifo", "one", "sub", "two"}));
    remove_dir(dir);
}

// The last component of path.
std::string name_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A name beside a target is the target's own with the suffix where the two
// fit in a directory entry; beside a longer name it is cut, never inside a
// UTF-8 character, to end in a digest of the whole name and the suffix: the
// same every time, and different for names that differ only at their ends.
TEST(ReplaceFile, NamesBesideATargetFitTheDirectory) {
    std::string dir = make_dir();
    const std::string fits(250, 'a'), longest(255, 'a'), other = std::string(254, 'a') + "b";
    std::string accented;
    while (accented.size() < 250) accented += "\xC3\xA9";  // e with an acute accent, two bytes
    accented += "xyz";
    EXPECT_EQ(name_beside((dir + "/out").c_str(), ".lock"), dir + "/out.lock");
    EXPECT_EQ(name_beside("out", ".lock"), "out.lock");
    EXPECT_EQ(name_beside((dir + "/" + fits).c_str(), ".lock"), dir + "/" + fits + ".lock");
    for (const std::string& name : {longest, other, accented}) {
        SCOPED_TRACE(name.size());
        std::string beside = name_beside((dir + "/" + name).c_str(), ".tmp-XXXXXX");
        ASSERT_EQ(beside.compare(0, dir.size() + 1, dir + "/"), 0);
        std::string own = name_of(beside);
        EXPECT_LE(own.size(), 255u);
        EXPECT_GE(own.size(), 250u);
        EXPECT_EQ(own.substr(own.size() - 11), ".tmp-XXXXXX");
        size_t cut = own.find('~');
        ASSERT_NE(cut, std::string::npos);
        EXPECT_EQ(name.compare(0, cut, own, 0, cut), 0);  // it begins as the name does
        EXPECT_NE((unsigned char)name[cut] & 0xC0, 0x80u);  // and is cut between characters
        EXPECT_EQ(beside, name_beside((dir + "/" + name).c_str(), ".tmp-XXXXXX"));
    }
    EXPECT_NE(name_beside((dir + "/" + longest).c_str(), ".lock"), name_beside((dir + "/" + other).c_str(), ".lock"));

    // A target of the longest name is replaced through a temporary file
    // that fits beside it.
    EXPECT_EQ(replace_with(dir + "/" + longest, "text", true), 0);
    EXPECT_EQ(read_text(dir + "/" + longest), "text");
    EXPECT_EQ(names_in(dir), std::set<std::string>{longest});
    remove_dir(dir);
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
