// The uncovered entry points and the miss list file: one note per routine
// slot, the list limit, merging of the file's lines (case, "0x", blanks,
// duplicates, junk, long lines, wide numbers), the overflow of the initial
// array by a long file, and the failures that keep the old file (a write
// that fails, a line over 64 KB, a list that is not a regular file).
#include <string>

#include "exec_stats_fixture.h"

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

TEST_F(ExecStats, TheListStopsAt65536AndTheRestAreNotTriedAgain) {
    for (uint32_t pc = 0; pc < 2 * 65538; pc += 2) note_uncovered_entry(pc);
    EXPECT_EQ(uncovered_count, 65536u);
    note_uncovered_entry(2 * 65536);  // its bit is set although it was not listed
    EXPECT_EQ(uncovered_count, 65536u);
}

TEST_F(ExecStats, FileLinesMergeByValueWithThisRunsEntries) {
    std::string list = path("misses.txt");
    write_file(list,
               "C00402\n"
               "c00402\n"
               "0x000100\n"
               "   1f \t\n"
               "2f trailing words\n"  // not an address line: skipped
               "not a number\n"
               "\n"
               "1234567\n"  // above 24 bits: kept, more than six digits
               "-5\n");
    note_uncovered_entry(0xC00402);  // already in the file
    note_uncovered_entry(0x000200);
    testing::internal::CaptureStderr();
    EXPECT_EQ(dump_misses(list.c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[exec] 2 new entry points; " + list + " now lists 5\n");
    EXPECT_EQ(read_file(list), "00001F\n000100\n000200\nC00402\n1234567\n");
}

TEST_F(ExecStats, LinesAreReadWholeUpTo64KB) {
    std::string list = path("misses.txt");
    write_file(list, std::string(63, 'z') + "ABCDEF\n" +      // a word, whatever follows it
                         std::string(63, '0') + "77\n" +     // one number of 65 digits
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
    EXPECT_EQ(testing::internal::GetCapturedStderr(), list + ":2: line too long\n");
    EXPECT_EQ(read_file(list), text);
}

TEST_F(ExecStats, AListThatIsNotARegularFileIsNeitherReadNorReplaced) {
    std::string fifo = path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // no writer: opening it for reading would block
    note_uncovered_entry(0x000300);
    for (const std::string& list : {fifo, std::string("/dev/zero")}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(dump_misses(list.c_str()), -1) << list;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: cannot write " + list + "\n");
        struct stat st;
        EXPECT_NE(stat((list + ".tmp").c_str(), &st), 0) << list;  // nothing left behind
    }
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

TEST_F(ExecStats, AFailedWriteKeepsTheOldFileAndReportsTheError) {
    std::string list = path("misses.txt");
    write_file(list, "000100\n000200\n");
    // The temporary file beside the list cannot be created: a directory holds
    // its name (this works even for root, who may write anywhere).
    ASSERT_EQ(mkdir((list + ".tmp").c_str(), 0700), 0);
    note_uncovered_entry(0x000300);
    testing::internal::CaptureStderr();
    EXPECT_EQ(dump_misses(list.c_str()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: cannot write " + list + "\n");
    EXPECT_EQ(read_file(list), "000100\n000200\n");
    struct stat st;
    EXPECT_EQ(stat((list + ".tmp").c_str(), &st), 0);  // not removed: it is not ours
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
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: cannot write " + list + "\n");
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
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: cannot write " + list + "\n");
    chmod(list.c_str(), 0600);
    EXPECT_EQ(read_file(list), "000100\n000200\n");
}

TEST_F(ExecStats, AListThatIsADirectoryIsLeftAlone) {
    std::string list = path("listdir");
    ASSERT_EQ(mkdir(list.c_str(), 0700), 0);
    note_uncovered_entry(0x000300);
    testing::internal::CaptureStderr();
    EXPECT_EQ(dump_misses(list.c_str()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: cannot write " + list + "\n");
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
