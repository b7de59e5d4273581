// The trace switches, the profile and the statistics lines, driven through
// trace_hook, profile_add and print_exec_stats with the CPU state and the
// cycle count a scripted run would have at each dispatch.
#include <string>

#include "exec_stats_fixture.h"

namespace {

// Compares the exact stderr text of the tracing with scripted input. The trace tests set
// environment variables, call restart() so that the new values take effect, then pass cycles and
// PCs through hook_at; the profile tests fill counts with profile_add and read them back through
// stats(). HV_PROFILE needs no restart, as print_exec_stats picks it up at the call. The frame
// number f in the expected lines is the cycle count divided by kFrame, rounded down, so kFrame +
// 768 is still frame 1.
constexpr int64_t kFrame = 202752;

// One dispatch at a cycle with a PC; returns what trace_hook printed.
std::string hook_at(int64_t at, uint32_t pc) {
    cycles = at;
    cpu.pc = pc;
    testing::internal::CaptureStderr();
    trace_hook();
    return testing::internal::GetCapturedStderr();
}

TEST_F(ExecStats, ModeAllPrintsTheFirstDispatchOfEveryFrame) {
    setenv("HV_PC_TRACE", "all", 1);
    restart();
    // The expected sr is put together from these fields: supervisor $2000, interrupt mask 7 as
    // $0700 and zero flag $0004 give $2704.
    cpu.flag_s = 1;
    cpu.int_mask = 7;
    cpu.flag_z = 1;
    reset_count = 1;
    std::string out;
    out += hook_at(0, 0xC00402);
    // Still frame 0, which has already printed its line, so this dispatch is silent.
    out += hook_at(100, 0xC00410);
    out += hook_at(kFrame, 0x000200);
    out += hook_at(kFrame + 768, 0x000210);
    out += hook_at(2 * kFrame + 5, 0x000300);
    EXPECT_EQ(out,
              "[pc] f=0 pc=$C00402 sr=$2704 resets=1\n"
              "[pc] f=1 pc=$000200 sr=$2704 resets=1\n"
              "[pc] f=2 pc=$000300 sr=$2704 resets=1\n");
}

TEST_F(ExecStats, AnyOtherModeValuePrintsEvery60thFrame) {
    for (const char* value : {"1", ""}) {
        setenv("HV_PC_TRACE", value, 1);
        restart();
        std::string out;
        // Frame 60 comes twice but prints once; 1, 59 and 61 are not multiples of 60. The empty
        // value works like "1": it is enough that the variable is set.
        for (int64_t f : {0, 1, 59, 60, 60, 61, 120}) out += hook_at(f * kFrame, 0x1000);
        EXPECT_EQ(out,
                  "[pc] f=0 pc=$001000 sr=$0000 resets=0\n"
                  "[pc] f=60 pc=$001000 sr=$0000 resets=0\n"
                  "[pc] f=120 pc=$001000 sr=$0000 resets=0\n")
            << "HV_PC_TRACE=\"" << value << "\"";
    }
}

TEST_F(ExecStats, HopsPrintEveryDispatchInTheRange) {
    setenv("HV_PC_TRACE", "hops", 1);
    setenv("HV_PC_FROM", "5", 1);
    restart();
    cpu.flag_c = 1;
    std::string out;
    // Frame 4 lies before HV_PC_FROM and prints nothing, while both dispatches of frame 5 print.
    out += hook_at(4 * kFrame, 0x1000);
    out += hook_at(5 * kFrame, 0x1002);
    out += hook_at(5 * kFrame + 1, 0x1004);
    out += hook_at(900 * kFrame, 0x1006);  // no HV_PC_TO: to the end of the run
    EXPECT_EQ(out,
              "[hop] f=5 pc=$001002 sr=$0001\n"
              "[hop] f=5 pc=$001004 sr=$0001\n"
              "[hop] f=900 pc=$001006 sr=$0001\n");

    // HV_PC_FROM is still 5 and the carry flag still set, as restart leaves both alone. The end
    // frame belongs to the range: 6 prints, 7 does not.
    setenv("HV_PC_TO", "6", 1);
    restart();
    EXPECT_EQ(hook_at(6 * kFrame, 0x2000), "[hop] f=6 pc=$002000 sr=$0001\n");
    EXPECT_EQ(hook_at(7 * kFrame, 0x2000), "");
}

TEST_F(ExecStats, HopsWithoutAStartFramePrintNothing) {
    setenv("HV_PC_TRACE", "hops", 1);
    restart();
    // Even frame 0 is silent, so a missing HV_PC_FROM does not stand for 0.
    EXPECT_EQ(hook_at(0, 0x1000), "");
    EXPECT_EQ(hook_at(10 * kFrame, 0x1000), "");
}

TEST_F(ExecStats, AWatchedByteThatChangesIsReportedOnce) {
    work_page_[0xF000] = 0x12;
    setenv("HV_WATCH", "10F000", 1);
    restart();
    EXPECT_EQ(hook_at(0, 0x1000), "");
    work_page_[0xF000] = 0x5A;
    EXPECT_EQ(hook_at(kFrame * 3, 0xC0FFEE), "[watch] f=3 pc=$C0FFEE $10F000: 12 -> 5A\n");
    // The report also replaced the remembered value, so this dispatch compares 5A with 5A.
    EXPECT_EQ(hook_at(kFrame * 3 + 10, 0xC0FFEE), "");
    // Changed and changed back between two dispatches: not seen.
    work_page_[0xF000] = 0x00;
    work_page_[0xF000] = 0x5A;
    EXPECT_EQ(hook_at(kFrame * 4, 0x1000), "");
}

TEST_F(ExecStats, TheWatchAcceptsAnHexPrefixAndShowsInHops) {
    work_page_[0xF001] = 0x07;
    setenv("HV_WATCH", "0x10f001", 1);
    setenv("HV_PC_TRACE", "hops", 1);
    setenv("HV_PC_FROM", "0", 1);
    restart();
    // Changed after restart but before the first dispatch, and still reported: the value to
    // compare with is taken by restart, not by the first trace_hook.
    work_page_[0xF001] = 0x08;
    EXPECT_EQ(hook_at(0, 0x1000),
              "[watch] f=0 pc=$001000 $10F001: 07 -> 08\n"
              "[hop] f=0 pc=$001000 sr=$0000 watch=08\n");
}

// Profile lines come from print_exec_stats; the last line is [exec].
std::string stats() {
    testing::internal::CaptureStderr();
    print_exec_stats();
    return testing::internal::GetCapturedStderr();
}

// With no instructions counted the share must come out as 0.00% rather than fail on a division by
// zero.
const char kIdleExec[] =
    "[exec] native blocks 0, native instructions 0, interpreted instructions 0 (0.00% native), "
    "0 uncovered entry points\n";

TEST_F(ExecStats, TheProfileListsLargestFirstAndTiesByLowerSlot) {
    put_word(0x1000, 0x4E71);  // nop
    put_word(0x2000, 0x4E75);  // rts
    put_word(0x3000, 0x7001);  // moveq #1, D0
    // All three hash to slot 0: 0x2000 takes it, 0x1000 and 0x3000 probe on.
    profile_add(0x2000, 5);
    profile_add(0x1000, 2);
    profile_add(0x3000, 9);
    profile_add(0x1000, 3);  // same start: added to its slot
    // 0x1000 now has 2 + 3 = 5 and ties with 0x2000, which is listed first for its lower slot
    // although its address is higher.
    setenv("HV_PROFILE", "", 1);
    EXPECT_EQ(stats(),
              "[profile]          9 interpreted from $003000  moveq   #$1, D0\n"
              "[profile]          5 interpreted from $002000  rts\n"
              "[profile]          5 interpreted from $001000  nop\n" +
                  std::string(kIdleExec));
}

TEST_F(ExecStats, TheProfileStopsAtTwentyLinesAndNeedsItsVariable) {
    for (uint32_t i = 0; i < 25; i++) profile_add(0x1000 + 2 * i, 100 + i);
    EXPECT_EQ(stats(), kIdleExec);  // HV_PROFILE unset
    setenv("HV_PROFILE", "1", 1);
    std::string out = stats();
    size_t lines = 0;
    for (char c : out) lines += c == '\n';
    // Twenty profile lines and the [exec] line.
    EXPECT_EQ(lines, 21u);
    // rfind limited to position 0 tests how the text starts. The largest count belongs to i = 24:
    // 100 + 24 = 124, at 0x1000 + 48 = 0x1030.
    EXPECT_EQ(out.rfind("[profile]        124 interpreted from $001030  ", 0), 0u) << out;
}

TEST_F(ExecStats, AFullProfileDropsNewStartPoints) {
    for (uint32_t i = 0; i < 4096; i++) profile_add(0x10000 + 2 * i, 1);
    // The 4096 starts before it have count 1, so with 50 this one would head the list if it had
    // been stored.
    profile_add(0x1000, 50);
    setenv("HV_PROFILE", "1", 1);
    EXPECT_EQ(stats().find("$001000"), std::string::npos);
}

TEST_F(ExecStats, TheExecLineShowsTheNativeShare) {
    EXPECT_EQ(stats(), kIdleExec);
    native_blocks = 2;
    native_instructions = 3;
    interpreted_instructions = 1;
    note_uncovered_entry(0x000500);
    verify_enabled = 1;
    verify_blocks = 2;
    mismatch_count = 0;
    // 3 native instructions out of 3 + 1 give 75.00%.
    EXPECT_EQ(stats(),
              "[verify] 2 blocks checked, 0 mismatches\n"
              "[exec] native blocks 2, native instructions 3, interpreted instructions 1 (75.00% native), "
              "1 uncovered entry points\n");
    // Put back by hand, because kIdleExec has no [verify] line before it.
    verify_enabled = 0;
    verify_blocks = 0;
}

}  // namespace
