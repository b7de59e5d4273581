// Native runs of the fixture ROM set (system.S, cart.S, bank.S) against the
// interpreter: each run is a forked copy of this process that runs the
// program's generated main and hands back the registers the guest stored
// at 0x100000, its final CPU state and which regions kept their routines.
// The built set checks a bank switch inside the banked window, code at the
// vector page while the system ROM's vectors are mapped, called there and
// branched to from the program ROM, and the program ROM's last instruction,
// whose immediate lies past the ROM's end in work RAM, and every form of
// movem with an empty mask (nothing moved, no register changed); the changed
// sets, each one byte off the built one, check that a region whose ROM
// differs runs interpreted, with one warning, while the others stay native.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/cpu_state.h"
#include "core/dispatcher.h"
#include "core/exec_stats.h"
#include "core/memory_map.h"
#include "support/process.h"

int native_roms_program_main(int argc, char** argv);

namespace {

const std::string kRomRoot = HALVORN_NATIVE_ROMS;

// A PC of each region that the program roots a routine at: the program
// ROM's code, the first bank's code, the system ROM's own subroutine.
constexpr uint32_t kRegionProbes[kTranslatedRegionCount] = {0x000200, 0x200400, 0xC00180};
constexpr uint32_t kVectorPageCode = 0x000040;
// The program ROM's last two instructions: a moveq, and a move.w whose
// immediate is work RAM's first word.
constexpr uint32_t kRomEndCode = 0x0FFFFC;
constexpr uint32_t kPastRomEnd = 0x0FFFFE;
// The program ROM's empty-mask movem forms: their bases point into a
// pattern of longs, and they store their registers after it.
constexpr uint32_t kEmptyMaskCode = 0x000400;
constexpr uint32_t kEmptyMaskPattern = 0x100040;
constexpr uint32_t kEmptyMaskStored = 0x100080;
constexpr uint32_t kPatternLong = 0xA5A5A5A5;
// d0-d7, a0-a6 as the code sets them before the forms.
constexpr uint32_t kEmptyMaskRegisters[15] = {
    4,          0x10000001, 0x20000002, 0x30000003, 0x40000004, 0x50000005, 0x60000006, 0x70000007,
    0x00100040, 0x00100080, 0x00100050, 0x00100060, 0x00100070, 0x00100044, 0x00100048,
};

struct MachineState {
    uint32_t stored[15];  // d0-d7, a0-a6 as the guest stored them, big-endian in work RAM
    uint32_t empty_mask_pattern[16];
    uint32_t empty_mask_stored[15];  // d0-d7, a0-a6 after the empty-mask forms
    CpuState cpu;
    bool region_routines[kTranslatedRegionCount];  // the region's probe still has its routine
    bool vector_page_routine;
    bool rom_end_routines[2];  // kRomEndCode, kPastRomEnd
    bool empty_mask_routine;
    uint64_t native_instructions;
};

struct ProgramRun {
    ProcessResult process;
    MachineState state;
};

ProgramRun run_program(const std::string& set, std::vector<std::string> args) {
    args.insert(args.begin(), {"native-roms-program", "--rom-path", kRomRoot + "/" + set, "--headless", "--mute",
                               "--frames", "2"});
    std::string state_path = testing::TempDir() + "native_roms_state_" + std::to_string(getpid());
    RunningProcess p = start_forked([&] {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        int code = native_roms_program_main((int)args.size(), argv.data());
        MachineState s;
        memset(&s, 0, sizeof s);
        auto read_long = [](uint32_t at) { return (uint32_t)read_guest_word(at) << 16 | read_guest_word(at + 2); };
        for (int i = 0; i < 15; i++) s.stored[i] = read_long(0x100000 + 4 * i);
        for (int i = 0; i < 16; i++) s.empty_mask_pattern[i] = read_long(kEmptyMaskPattern + 4 * i);
        for (int i = 0; i < 15; i++) s.empty_mask_stored[i] = read_long(kEmptyMaskStored + 4 * i);
        s.cpu = cpu;
        for (int r = 0; r < kTranslatedRegionCount; r++) s.region_routines[r] = *find_routine_slot(kRegionProbes[r]);
        s.vector_page_routine = *find_routine_slot(kVectorPageCode);
        s.rom_end_routines[0] = *find_routine_slot(kRomEndCode);
        s.rom_end_routines[1] = *find_routine_slot(kPastRomEnd);
        s.empty_mask_routine = *find_routine_slot(kEmptyMaskCode);
        s.native_instructions = native_instructions;
        FILE* f = fopen(state_path.c_str(), "wb");
        bool written = f && fwrite(&s, sizeof s, 1, f) == 1;
        if (f) fclose(f);
        return written ? code : 99;
    });
    ProgramRun run;
    run.process = wait_process(p, 120);
    memset(&run.state, 0, sizeof run.state);
    std::ifstream(state_path, std::ios::binary).read((char*)&run.state, sizeof run.state);
    unlink(state_path.c_str());
    return run;
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

// The registers the guest stored, the empty-mask forms' pattern, its
// final registers and SR agree.
void expect_same_machine(const MachineState& a, const MachineState& b) {
    for (int i = 0; i < 15; i++) EXPECT_EQ(a.stored[i], b.stored[i]) << "stored register " << i;
    for (int i = 0; i < 15; i++)
        EXPECT_EQ(a.empty_mask_stored[i], b.empty_mask_stored[i]) << "empty-mask register " << i;
    for (int i = 0; i < 16; i++) EXPECT_EQ(a.empty_mask_pattern[i], b.empty_mask_pattern[i]) << "pattern long " << i;
    for (int i = 0; i < 8; i++) EXPECT_EQ(a.cpu.data_regs[i], b.cpu.data_regs[i]) << "D" << i;
    for (int i = 0; i < 8; i++) EXPECT_EQ(a.cpu.addr_regs[i], b.cpu.addr_regs[i]) << "A" << i;
    EXPECT_EQ(a.cpu.pc, b.cpu.pc);
    EXPECT_EQ(compose_sr(a.cpu), compose_sr(b.cpu));
}

// Native, interpreted and verified runs of one set: equal machines and no
// mismatch.
void expect_native_equals_interpreted(const std::string& set, ProgramRun* native_out) {
    ProgramRun native = run_program(set, {});
    ProgramRun interp = run_program(set, {"--interp"});
    ProgramRun verify = run_program(set, {"--verify"});
    for (const ProgramRun* r : {&native, &interp, &verify}) ASSERT_EQ(r->process.exit_code, 0) << r->process.err;
    expect_same_machine(native.state, interp.state);
    expect_same_machine(verify.state, interp.state);
    EXPECT_NE(verify.process.err.find(" blocks checked, 0 mismatches\n"), std::string::npos) << verify.process.err;
    EXPECT_GT(native.state.native_instructions, 0u) << native.process.err;
    *native_out = native;
}

// d2 and d6 from the system ROM's bytes at 0x40, called and branched to,
// d0 and d1 from the program ROM's end, d7 from the second bank, d5 from
// the program ROM, d4 from the system ROM, d3 from the first bank, a0-a6
// from the program ROM's empty-mask movem forms.
TEST(NativeRoms, BuiltSetRunsNativeAsInterpreted) {
    ProgramRun native;
    expect_native_equals_interpreted("built", &native);
    const uint32_t* d = native.state.stored;
    EXPECT_EQ(d[2], 1u) << "the vector page runs the system ROM's bytes";
    EXPECT_EQ(d[6], 1u) << "a routine's branch down to the vector page ends there";
    EXPECT_EQ(d[0] & 0xFFFF, 0x1234u) << "the immediate past the ROM's end is read from work RAM";
    EXPECT_EQ(d[1], 9u);
    EXPECT_EQ(d[7], 1u) << "the moveq after the bank switch comes from the second bank";
    EXPECT_EQ(d[5], 5u);
    EXPECT_EQ(d[4], 3u);
    EXPECT_EQ(d[3], 7u);
    // The empty-mask forms wrote nothing and changed no register; a0-a6
    // stay so to the end.
    for (int i = 0; i < 16; i++) EXPECT_EQ(native.state.empty_mask_pattern[i], kPatternLong) << "pattern long " << i;
    for (int i = 0; i < 15; i++)
        EXPECT_EQ(native.state.empty_mask_stored[i], kEmptyMaskRegisters[i]) << "empty-mask register " << i;
    for (int i = 8; i < 15; i++) EXPECT_EQ(d[i], kEmptyMaskRegisters[i]) << "stored register " << i;
    EXPECT_EQ(native.process.err.find("warning:"), std::string::npos) << native.process.err;
    for (int r = 0; r < kTranslatedRegionCount; r++) EXPECT_TRUE(native.state.region_routines[r]) << "region " << r;
    // The program ROM's code at 0x40 has its routine, used only while the
    // game's own vectors are mapped.
    EXPECT_TRUE(native.state.vector_page_routine);
    // The routine of the ROM's end stops before the instruction that runs
    // past it, which has none.
    EXPECT_TRUE(native.state.rom_end_routines[0]);
    EXPECT_FALSE(native.state.rom_end_routines[1]);
    EXPECT_TRUE(native.state.empty_mask_routine);
}

// The vector page's code, interpreted while the system ROM's vectors are
// mapped, is not noted for the recompiler (it would translate the game's
// bytes there).
TEST(NativeRoms, VectorPageIsNotNotedAsUncovered) {
    std::string misses = testing::TempDir() + "native_roms_misses_" + std::to_string(getpid());
    unlink(misses.c_str());
    ProgramRun run = run_program("built", {"--dump-misses", misses});
    ASSERT_EQ(run.process.exit_code, 0) << run.process.err;
    std::ifstream in(misses);
    std::string line;
    while (std::getline(in, line))
        EXPECT_GE(strtoul(line.c_str(), nullptr, 16), (unsigned long)kSystemVectorsEnd) << line;
    unlink(misses.c_str());
}

struct ChangedSet {
    const char* dir;
    TranslatedRegion region;
    const char* warning;
    int register_number;  // the stored register whose value the patched byte changes
    uint32_t value;
};

const ChangedSet kChangedSets[] = {
    {"changed-program", kProgramRomRegion,
     "warning: the program ROM (hd-p1.p1) differs from the ROM files this program was built from; it runs "
     "interpreted\n",
     5, 6},
    {"changed-window", kBankedWindowRegion,
     "warning: the banked window (hd-p2.p2) differs from the ROM files this program was built from; it runs "
     "interpreted\n",
     3, 8},
    {"changed-system", kSystemRomRegion,
     "warning: the system ROM (sp-s2.sp1) differs from the ROM files this program was built from; it runs "
     "interpreted\n",
     4, 4},
};

TEST(NativeRoms, ChangedRegionRunsInterpretedAndTheOthersNative) {
    for (const ChangedSet& c : kChangedSets) {
        SCOPED_TRACE(c.dir);
        ProgramRun native;
        expect_native_equals_interpreted(c.dir, &native);
        EXPECT_EQ(native.state.stored[c.register_number], c.value);
        EXPECT_EQ(count(native.process.err, "warning:"), 1u) << native.process.err;
        EXPECT_NE(native.process.err.find(c.warning), std::string::npos) << native.process.err;
        for (int r = 0; r < kTranslatedRegionCount; r++)
            EXPECT_EQ(native.state.region_routines[r], r != c.region) << "region " << r;
    }
}

}  // namespace
