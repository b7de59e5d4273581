// The machine's main timing points through the real frame loop: runtime_main
// runs a small game set from a scratch directory, headless, for three
// frames. Its system ROM waits in STOP; the VBlank handler is a native
// routine of the test's entry table that notes the cycle it is entered at
// and the line counter it reads, then hands the RTE back to the interpreter.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/cpu_state.h"
#include "core/memory_map.h"
#include "core/rom_set.h"
#include "core/runtime_main.h"
#include "core/scheduler.h"
#include "generated/entry_table.h"
#include "m68k/interp.h"
#include "video/lspc.h"

namespace {

// 68000 view of the system ROM (stored word-swapped on disk):
// vectors        SSP $10F300, PC $C00400; level 1 $C00500; levels 2 and 3 $C00600
// C00400  move.w  #$0007,$3c000c.l   acknowledge the reset interrupt
// C00408  move    #$2000,sr          interrupts on
// C0040C  stop    #$2000
// C00410  bra.s   $c0040c
// C00500  move.w  $3c0006.l,d0       VBlank: the test's routine runs these two
// C00506  move.w  #$0004,$3c000c.l
// C0050E  rte                        interpreted
// C00600  move.w  #$0007,$3c000c.l
// C00608  rte
constexpr uint32_t kVblankHandler = 0xC00500;
constexpr uint32_t kVblankRte = 0xC0050E;

struct Word {
    uint32_t address;
    uint16_t value;
};
const Word kSystemRom[] = {
    {0x000, 0x0010}, {0x002, 0xF300}, {0x004, 0x00C0}, {0x006, 0x0400}, {0x064, 0x00C0}, {0x066, 0x0500},
    {0x068, 0x00C0}, {0x06A, 0x0600}, {0x06C, 0x00C0}, {0x06E, 0x0600}, {0x400, 0x33FC}, {0x402, 0x0007},
    {0x404, 0x003C}, {0x406, 0x000C}, {0x408, 0x46FC}, {0x40A, 0x2000}, {0x40C, 0x4E72}, {0x40E, 0x2000},
    {0x410, 0x60FA}, {0x500, 0x3039}, {0x502, 0x003C}, {0x504, 0x0006}, {0x506, 0x33FC}, {0x508, 0x0004},
    {0x50A, 0x003C}, {0x50C, 0x000C}, {0x50E, 0x4E73}, {0x600, 0x33FC}, {0x602, 0x0007}, {0x604, 0x003C},
    {0x606, 0x000C}, {0x608, 0x4E73},
};

const GameSet kGameSet = {
    "timing", "Timing", 0x100000, {{"tt-p1.p1", 0, 0, 0x100000, 0}},
    0x200,    {{"tt-c1.c1", "tt-c2.c2"}},
    "tt-s1.s1", "tt-m1.m1", {"tt-v1.v1"}, 0, nullptr, 0, {},  // no digests: nothing is checked
};

struct VblankEntry {
    int64_t cycle, frame_start;
    uint16_t line_counter;
};
std::vector<VblankEntry> vblanks;

void charge(uint16_t opcode) {
    cycles += opcode_cycles[kCycleColumn68000][opcode];
    instructions += 1;
}

void routine_C00500() {
    if (cpu.pc != kVblankHandler) fatal_bad_entry(cpu.pc);
    VblankEntry e = {cycles, frame_start, 0};
    charge(0x3039);
    e.line_counter = bus_read16(0x3C0006);
    cpu.data_regs[0] = (cpu.data_regs[0] & 0xFFFF0000) | e.line_counter;
    charge(0x33FC);
    bus_write16(0x3C000C, 0x0004);  // acknowledge level 1
    cpu.pc = kVblankRte;
    vblanks.push_back(e);
}

const EntryPoint kEntries[] = {{kVblankHandler, routine_C00500}};

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

std::string make_rom_directory() {
    std::string dir = testing::TempDir() + "frame_timing_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0755);
    std::vector<uint8_t> bios(kSystemRomSize);
    for (const Word& w : kSystemRom) {
        bios[w.address ^ 1] = (uint8_t)(w.value >> 8);  // word-swapped, as on disk
        bios[w.address] = (uint8_t)w.value;
    }
    write_file(dir + "/sp-s2.sp1", bios);
    write_file(dir + "/sfix.sfix", std::vector<uint8_t>(0x20000));
    write_file(dir + "/sm1.sm1", std::vector<uint8_t>(0x20000));
    write_file(dir + "/000-lo.lo", std::vector<uint8_t>(0x10000));
    write_file(dir + "/tt-p1.p1", std::vector<uint8_t>(0x100000));
    write_file(dir + "/tt-c1.c1", std::vector<uint8_t>(0x100));
    write_file(dir + "/tt-c2.c2", std::vector<uint8_t>(0x100));
    write_file(dir + "/tt-s1.s1", std::vector<uint8_t>(0x1000));
    write_file(dir + "/tt-m1.m1", std::vector<uint8_t>(0x10000));
    write_file(dir + "/tt-v1.v1", std::vector<uint8_t>(0x1000));
    return dir;
}

TEST(FrameTiming, VblankIsTakenAt574CyclesIntoLine240AndReadsLine240) {
    EXPECT_EQ(202752, kCyclesPerFrame);
    EXPECT_EQ(768, kCyclesPerLine);
    EXPECT_EQ(240, kVblankLine);
    EXPECT_EQ(574, kVblankDelay);
    EXPECT_EQ(1622015, kWatchdogPeriod);

    std::string dir = make_rom_directory();
    std::vector<std::string> args = {"halvorn", "--rom-path", dir, "--headless", "--frames", "3"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    testing::internal::CaptureStderr();
    int code = runtime_main((int)args.size(), argv.data(), &kGameSet, kEntries, 1);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(0, code) << err;

    // The CPU waits in STOP, so the interrupt is taken exactly at the VBlank
    // point; the handler begins 44 cycles later and reads the line counter
    // 16 cycles into its first instruction: still line 240, which reads as
    // 0x1F0 in bits 15-7, with the animation counter that each VBlank steps.
    ASSERT_EQ(3u, vblanks.size()) << err;
    for (size_t j = 0; j < vblanks.size(); j++) {
        const VblankEntry& e = vblanks[j];
        SCOPED_TRACE("frame " + std::to_string(j));
        EXPECT_EQ((int64_t)j * 202752, e.frame_start);
        EXPECT_EQ(e.frame_start + 240 * 768 + 574, e.cycle - 44);  // cycle 184,894 of the frame
        EXPECT_EQ(0xF800 | ((j + 1) & 7), e.line_counter);
    }
    EXPECT_EQ(3 * 202752, cycles);  // three whole frames, no overrun
    EXPECT_EQ(0u, pending_irq);
    std::string command = "rm -rf '" + dir + "'";
    EXPECT_EQ(0, system(command.c_str()));
}

}  // namespace
