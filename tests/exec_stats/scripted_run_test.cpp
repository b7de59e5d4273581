// A scripted run through the dispatcher and the interpreter: three frames of
// a tiny guest program that writes the watched byte and stops, with
// HV_PC_TRACE=all, HV_WATCH and HV_PROFILE set; the exact lines of the
// traces, the profile and the statistics.
#include <string>

#include "exec_stats_fixture.h"

namespace {

constexpr int64_t kFrame = 202752;

TEST_F(ExecStats, ThreeFramesOfAScriptedRunPrintTheirLines) {
    // 001000  move.b  #$5a, $10f000.l
    // 001008  stop    #$2700
    put_word(0x1000, 0x13FC);
    put_word(0x1002, 0x005A);
    put_word(0x1004, 0x0010);
    put_word(0x1006, 0xF000);
    put_word(0x1008, 0x4E72);
    put_word(0x100A, 0x2700);
    uint8_t* saved_write = write_pages[0x10];
    write_pages[0x10] = work_page_;
    setenv("HV_PC_TRACE", "all", 1);
    setenv("HV_WATCH", "10F000", 1);
    setenv("HV_PROFILE", "", 1);
    exec_init(nullptr, 0, false);  // no routines: everything is interpreted
    cpu.pc = 0x1000;
    cpu.flag_s = 1;
    cpu.int_mask = 7;
    cpu.addr_regs[7] = 0x10FF00;
    pending_irq = 0;

    testing::internal::CaptureStderr();
    for (int frame = 1; frame <= 3; frame++) run_cpu(frame * kFrame);
    print_exec_stats();
    std::string out = testing::internal::GetCapturedStderr();
    write_pages[0x10] = saved_write;

    EXPECT_EQ(out,
              "[pc] f=0 pc=$001000 sr=$2700 resets=0\n"
              "[watch] f=0 pc=$00100C $10F000: 00 -> 5A\n"
              "[pc] f=1 pc=$00100C sr=$2700 resets=0\n"
              "[pc] f=2 pc=$00100C sr=$2700 resets=0\n"
              "[profile]          2 interpreted from $001000  move.b  #$5a, $10f000.l\n"
              "[exec] native blocks 0, native instructions 0, interpreted instructions 2 (0.00% native), "
              "1 uncovered entry points\n");
}

}  // namespace
