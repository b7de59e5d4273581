// The uncovered entry points and the miss list file: one note per routine
// slot, none at the vector page under the system ROM's vectors, the list
// limit and its warning, merging of the file's lines (case, "0x", blanks,
// comments, duplicates, long lines, wide numbers), the overflow of the
// initial array by a long file, runs that merge into one list at once and
// the lock they wait for, and the failures that keep the old file (a line of
// another kind of file or a number over 32 bits, a write that fails, a line
// over 64 KB, a list that is not a regular file by any name, anything but a
// lock file at the lock's name).
#include <dirent.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <functional>

#include <set>
#include <string>
#include <vector>

#include "core/replace_file.h"
#include "exec_stats_fixture.h"
#include "support/file_checks.h"
#include "support/process.h"

namespace {

TEST_F(ExecStats, EachSlotIsNotedOnceUnderItsFirstPc) {
    note_uncovered_entry(0x000201);  // odd: listed even
    note_uncovered_entry(0x000200);  // same slot
    note_uncovered_entry(0xC00100);
    note_uncovered_entry(0xC20100);  // a mirror of the system ROM: the same slot
    note_uncovered_entry(0x200010);
    note_uncovered_entry(0x100000);  // work RAM has no slot
    note_uncovered_entry(0x400000);
    EXPECT_EQ(uncovered_count, 3u);
    std::string list = path("misses.txt");
    testing::internal::CaptureStderr();
    EXPECT_EQ(dump_misses(list.c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[exec] 3 new entry points; " + list + " now lists 3\n");
    EXPECT_EQ(read_file(list), "000200\n200010\nC00100\n");
}

// Below 0x80 the game's own bytes are noted only while they are mapped.
TEST_F(ExecStats, VectorPageIsNotedOnlyUnderTheGamesVectors) {
    ASSERT_EQ(vector_source, 1);
    note_uncovered_entry(0x000040);
    note_uncovered_entry(0x01000040);  // bits 24-31 are not part of the address
    note_uncovered_entry(0x000080);
    EXPECT_EQ(uncovered_count, 1u);
    vector_source = 0;
    note_uncovered_entry(0x000040);
    vector_source = 1;
    EXPECT_EQ(uncovered_count, 2u);
}

TEST_F(ExecStats, TheListStopsAt65536AndTheRestAreNotTriedAgain) {
    // From above the vector page, which is not noted while the system ROM's
    // vectors are mapped there.
    for (uint32_t pc = 0x80; pc < 0x80 + 2 * 65536; pc += 2) note_uncovered_entry(pc);
    testing::internal::CaptureStderr();
    print_exec_stats();
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("warning"), std::string::npos);  // full, nothing lost
    for (uint32_t pc = 0x80 + 2 * 65536; pc < 0x80 + 2 * 65539; pc += 2) note_uncovered_entry(pc);
    EXPECT_EQ(uncovered_count, 65536u);
    note_uncovered_entry(0x80 + 2 * 65536);  // its bit is set although it was not listed
    EXPECT_EQ(uncovered_count, 65536u);
    testing::internal::CaptureStderr();
    print_exec_stats();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[exec] native blocks 0, native instructions 0, interpreted instructions 0 (0.00% native), "
              "65536 uncovered entry points\n"
              "warning: 3 more uncovered entry points were met after the first 65536; they are not counted or "
              "listed\n");
}

TEST_F(ExecStats, FileLinesMergeByValueWithThisRunsEntries) {
    std::string list = path("misses.txt");
    write_file(list,
               "# found by hand\n"
               "C00402\n"
               "c00402\n"
               "0x000100   # boot loop\n"
               "   1f \t\n"
               "\n"
               "  \t# 60 coin\n"
               "1234567\r\n"  // above 24 bits: kept, more than six digits
               "FFFFFFFF\t#\n"
               "0X10\n");
    note_uncovered_entry(0xC00402);  // already in the file
    note_uncovered_entry(0x000200);
    testing::internal::CaptureStderr();
    EXPECT_EQ(dump_misses(list.c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[exec] 2 new entry points; " + list + " now lists 7\n");
    // Rewritten in the list's own form: the comments are gone.
    EXPECT_EQ(read_file(list), "000010\n00001F\n000100\n000200\nC00402\n1234567\nFFFFFFFF\n");
}

// A line that is neither an address, a comment nor blank means the file is
// something else (an input script named twice, a text file) or holds a
// number no address can have: it is left whole, not clipped or dropped.
TEST_F(ExecStats, AFileWithOtherLinesIsNotAMissList) {
    const std::string kOtherLines[] = {
        "60 coin\n",  // the input script's lines
        "60 a\n",
        "1f trailing words\n",
        "not a number\n",
        "-5\n",
        "0x\n",
        "C00400# no blank before the comment\n",
        "100000000\n",  // over 32 bits
        "1234567890\n",
        std::string(1000, 'F') + "\n",
    };
    note_uncovered_entry(0x000300);
    std::string list = path("misses.txt");
    for (const std::string& other : kOtherLines) {
        std::string text = "000100\n# note\n\n" + other + "000200\n";
        write_file(list, text);
        testing::internal::CaptureStderr();
        EXPECT_EQ(dump_misses(list.c_str()), -1) << other;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: " + list + " is not a miss list; not written\n")
            << other;
        EXPECT_EQ(read_file(list), text) << other;
    }
}

TEST_F(ExecStats, LinesAreReadWholeUpTo64KB) {
    std::string list = path("misses.txt");
    write_file(list, std::string(63, '0') + "77\n" +     // one number of 65 digits
                         "C00400" + std::string(65530, ' ') + "\n");  // exactly 64 KB
    testing::internal::CaptureStderr();
    EXPECT_EQ(dump_misses(list.c_str()), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_file(list), "000077\nC00400\n");
}

TEST_F(ExecStats, ALineOver64KBKeepsTheOldFileAndNamesTheLine) {
    std::string list = path("misses.txt");
    std::string text = "000100\n" + std::string(65537, '0') + "\n000200\n";
    write_file(list, text);
    note_uncovered_entry(0x000300);
    testing::internal::CaptureStderr();
    EXPECT_EQ(dump_misses(list.c_str()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: " + list + ":2: line too long; " + list + " not written\n");
    EXPECT_EQ(read_file(list), text);
}

// Whatever name reaches it: a pipe is reached through a link of /proc whose
// text ("pipe:[N]") names no file, and no lock is tried beside that either.
TEST_F(ExecStats, AListThatIsNotARegularFileIsNeitherReadNorReplaced) {
    std::string fifo = path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // no writer: opening it for reading would block
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    note_uncovered_entry(0x000300);
    const std::string pipe_end = std::to_string(ends[1]);
    for (const std::string& list : {fifo, std::string("/dev/zero"), "/proc/self/fd/" + pipe_end, "/dev/fd/" + pipe_end}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(dump_misses(list.c_str()), -1) << list;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: " + list + " is not a regular file; not written\n");
    }
    close(ends[0]);
    close(ends[1]);
    EXPECT_EQ(names_in(dir_), std::set<std::string>{"fifo"});  // nothing left beside the FIFO
    struct stat st;
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(ExecStats, AMissingFileIsAnEmptyList) {
    note_uncovered_entry(0x000400);
    std::string list = path("new.txt");
    testing::internal::CaptureStderr();
    EXPECT_EQ(dump_misses(list.c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[exec] 1 new entry points; " + list + " now lists 1\n");
    EXPECT_EQ(read_file(list), "000400\n");
}

TEST_F(ExecStats, TwoRunsMeetingTheSamePcListItOnce) {
    std::string list = path("misses.txt");
    for (int run = 0; run < 2; run++) {
        restart();
        note_uncovered_entry(0x001000);
        testing::internal::CaptureStderr();
        EXPECT_EQ(dump_misses(list.c_str()), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[exec] 1 new entry points; " + list + " now lists 1\n");
    }
    EXPECT_EQ(read_file(list), "001000\n");
}

// Runs that merge into one list at the same time keep every run's entries:
// eight processes, released together, each add 2,000 addresses of their own
// to a list that holds one already.
TEST_F(ExecStats, RunsMergingAtOnceKeepEveryRunsEntries) {
    std::string list = path("misses.txt");
    write_file(list, "000100\n");
    constexpr uint32_t kRuns = 8, kEach = 2000;
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<RunningProcess> runs;
    for (uint32_t run = 0; run < kRuns; run++) {
        runs.push_back(start_forked([&, run] {
            close(go[1]);
            char byte;
            while (read(go[0], &byte, 1) > 0) {
            }  // the end of the pipe, when the test closes its side, starts them all
            for (uint32_t i = 0; i < kEach; i++) note_uncovered_entry(0x000200 + 2 * (run * kEach + i));
            return dump_misses(list.c_str()) == 0 ? 0 : 1;
        }));
    }
    close(go[0]);
    close(go[1]);
    for (RunningProcess& run : runs) {
        ProcessResult r = wait_process(run);
        EXPECT_EQ(r.exit_code, 0) << r.err;
    }
    std::string expected = "000100\n";
    char line[16];
    for (uint32_t i = 0; i < kRuns * kEach; i++) {
        snprintf(line, sizeof line, "%06X\n", 0x000200 + 2 * i);
        expected += line;
    }
    EXPECT_EQ(read_file(list), expected);
    EXPECT_EQ(names_in(dir_), std::set<std::string>{"misses.txt"});  // no lock file, no temporary
}

// A run that finds the list locked says so once, waits, and merges the list
// as the holder left it, read after the wait. A holder that removes its lock
// file before letting go (as a run that created it does) sends the waiting
// run to a lock file of its own, which it removes in turn; a lock file the
// run found already there is left where it was. A list of the longest name
// a directory takes has a lock whose name fits beside it, the one every
// run that names the list takes.
TEST_F(ExecStats, ARunWaitsForTheLockAndReadsTheListAfterIt) {
    for (const std::string& name : {std::string("misses.txt"), std::string(255, 'm')}) {
        std::string list = path(name.c_str()), lock = name_beside(list.c_str(), ".lock");
        std::string lock_name = lock.substr(dir_.size() + 1);
        EXPECT_LE(lock_name.size(), 255u);
        if (name.size() < 100) {
            EXPECT_EQ(lock, list + ".lock");
        }
        for (bool holder_removes : {true, false}) {
            SCOPED_TRACE(std::to_string(name.size()) + (holder_removes ? " removed" : " kept"));
            write_file(list, "000100\n");
            int held = open(lock.c_str(), O_RDONLY | O_CREAT | O_EXCL, 0644);
            ASSERT_GE(held, 0);
            ASSERT_EQ(flock(held, LOCK_EX), 0);
            RunningProcess run = start_forked([&] {
                close(held);  // the lock belongs to the test's descriptor, which the copy shares
                note_uncovered_entry(0x000300);
                return dump_misses(list.c_str()) == 0 ? 0 : 1;
            });
            const std::string waiting =
                "[exec] waiting for another run to finish merging into " + list + "; Ctrl+C gives up the merge\n";
            for (int tries = 0; tries < 3000 && read_file(run.err_path) != waiting; tries++) usleep(10000);
            ASSERT_EQ(read_file(run.err_path), waiting);
            write_file(path("new"), "000200\n");  // the holder's merge
            ASSERT_EQ(rename(path("new").c_str(), list.c_str()), 0);
            if (holder_removes) unlink(lock.c_str());
            close(held);
            ProcessResult r = wait_process(run);
            EXPECT_EQ(r.exit_code, 0);
            EXPECT_EQ(r.err, waiting + "[exec] 1 new entry points; " + list + " now lists 2\n");
            EXPECT_EQ(read_file(list), "000200\n000300\n");
            std::set<std::string> names = {name};
            if (!holder_removes) names.insert(lock_name);
            EXPECT_EQ(names_in(dir_), names);
            unlink(lock.c_str());
        }
        unlink(list.c_str());
    }
}

// Anything but a regular file at the lock's name is never opened, written
// or followed through, and keeps the list as it was: a link (to a file, or
// to nothing), a directory, a FIFO, a Unix socket, a device.
TEST_F(ExecStats, ALockNameThatIsNoRegularFileKeepsTheList) {
    std::string list = path("misses.txt"), lock = list + ".lock";
    write_file(path("victim"), "victim\n");
    note_uncovered_entry(0x000300);
    struct {
        const char* name;
        std::function<int()> plant;  // 0 when planted
    } cases[] = {
        {"link", [&] { return symlink("victim", lock.c_str()); }},
        {"dangling link", [&] { return symlink("nothing", lock.c_str()); }},
        {"directory", [&] { return mkdir(lock.c_str(), 0700); }},
        {"FIFO", [&] { return mkfifo(lock.c_str(), 0600); }},
        {"socket",
         [&] {
             int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address = {};
             address.sun_family = AF_UNIX;
             snprintf(address.sun_path, sizeof address.sun_path, "%s", lock.c_str());
             int bound = bind(fd, (sockaddr*)&address, sizeof address);
             close(fd);
             return bound;
         }},
        {"device", [&] { return mknod(lock.c_str(), S_IFCHR | 0600, makedev(1, 3)); }},  // as /dev/null
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(list, "000100\n");
        if (c.plant() != 0) {
            EXPECT_EQ(std::string(c.name), "device") << strerror(errno);  // only mknod may be refused here
            continue;
        }
        testing::internal::CaptureStderr();
        EXPECT_EQ(dump_misses(list.c_str()), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: cannot write " + lock + ": not a regular file\n");
        EXPECT_EQ(read_file(list), "000100\n");
        EXPECT_EQ(read_file(path("victim")), "victim\n");
        EXPECT_EQ(names_in(dir_), (std::set<std::string>{"misses.txt", "misses.txt.lock", "victim"}));
        if (rmdir(lock.c_str()) != 0) unlink(lock.c_str());
    }
}

TEST_F(ExecStats, AFileLongerThanTheSpareRoomGrowsTheArray) {
    // 5,000 lines in the file plus 3,000 of this run: more than the initial
    // array of this run's count plus 4,096.
    std::string list = path("misses.txt");
    std::string text, expected;
    char line[16];
    for (uint32_t i = 0; i < 5000; i++) {
        snprintf(line, sizeof line, "%06X\n", 0x0C0000 + 2 * i);
        text += line;
    }
    write_file(list, text);
    for (uint32_t i = 0; i < 3000; i++) note_uncovered_entry(0x000100 + 2 * i);
    for (uint32_t i = 0; i < 3000; i++) {
        snprintf(line, sizeof line, "%06X\n", 0x000100 + 2 * i);
        expected += line;
    }
    expected += text;
    testing::internal::CaptureStderr();
    EXPECT_EQ(dump_misses(list.c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[exec] 3000 new entry points; " + list + " now lists 8000\n");
    EXPECT_EQ(read_file(list), expected);
}

// A fixed temporary name beside the list is never used: neither a file nor
// a link of that name is touched, so a link planted there cannot carry the
// list into another file. A write that fails (here past a file size limit,
// which holds for root too) keeps the old file and leaves nothing beside it.
TEST_F(ExecStats, ReplacingTheListTouchesNothingBesideIt) {
    std::string list = path("misses.txt");
    write_file(list, "000100\n000200\n");
    write_file(path("victim"), "victim\n");
    ASSERT_EQ(symlink("victim", (list + ".tmp").c_str()), 0);
    note_uncovered_entry(0x000300);
    testing::internal::CaptureStderr();
    EXPECT_EQ(dump_misses(list.c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[exec] 1 new entry points; " + list + " now lists 3\n");
    EXPECT_EQ(read_file(list), "000100\n000200\n000300\n");
    EXPECT_EQ(read_file(path("victim")), "victim\n");
    struct stat st;
    ASSERT_EQ(lstat((list + ".tmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    std::string big;
    for (uint32_t i = 0; i < 2000; i++) big += "0" + std::to_string(100000 + i) + "\n";
    write_file(list, big);
    unlink((list + ".tmp").c_str());
    unlink(path("victim").c_str());
    testing::internal::CaptureStderr();
    int result;
    {
        FileSizeLimit under(4096);
        result = dump_misses(list.c_str());
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: cannot write " + list + ": File too large\n");
    EXPECT_EQ(read_file(list), big);
    DIR* d = opendir(dir_.c_str());
    int names = 0;
    while (dirent* e = readdir(d)) names += e->d_name[0] != '.';
    closedir(d);
    EXPECT_EQ(names, 1);  // the list alone
}

TEST_F(ExecStats, AReadOnlyDirectoryKeepsTheOldFile) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
    std::string sub = path("locked");
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    std::string list = sub + "/misses.txt";
    write_file(list, "000100\n");
    ASSERT_EQ(chmod(sub.c_str(), 0500), 0);
    note_uncovered_entry(0x000300);
    testing::internal::CaptureStderr();
    EXPECT_EQ(dump_misses(list.c_str()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: cannot write " + list + ": Permission denied\n");
    chmod(sub.c_str(), 0700);
    EXPECT_EQ(read_file(list), "000100\n");
}

TEST_F(ExecStats, AnUnreadableListIsNotReplaced) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    std::string list = path("misses.txt");
    write_file(list, "000100\n000200\n");
    ASSERT_EQ(chmod(list.c_str(), 0200), 0);
    note_uncovered_entry(0x000300);
    testing::internal::CaptureStderr();
    EXPECT_EQ(dump_misses(list.c_str()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: cannot write " + list + ": Permission denied\n");
    chmod(list.c_str(), 0600);
    EXPECT_EQ(read_file(list), "000100\n000200\n");
}

TEST_F(ExecStats, AListThatIsADirectoryIsLeftAlone) {
    std::string list = path("listdir");
    ASSERT_EQ(mkdir(list.c_str(), 0700), 0);
    note_uncovered_entry(0x000300);
    testing::internal::CaptureStderr();
    EXPECT_EQ(dump_misses(list.c_str()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: cannot write " + list + ": Is a directory\n");
    struct stat st;
    ASSERT_EQ(stat(list.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_NE(stat((list + ".tmp").c_str(), &st), 0);  // nothing left behind
}

TEST(ComparePc, OrdersUnsigned32Bit) {
    uint32_t a = 0x7FFFFFFF, b = 0x80000000, c = 0x80000000;
    EXPECT_EQ(compare_pc(&a, &b), -1);
    EXPECT_EQ(compare_pc(&b, &a), 1);
    EXPECT_EQ(compare_pc(&b, &c), 0);
}

}  // namespace
