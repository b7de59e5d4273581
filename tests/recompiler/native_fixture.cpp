// The harness of the recompiler tests and the link seams of the dispatcher:
// the statistics, tracing and verify hooks it calls do nothing here, the
// bank is always 0 and page 0 always shows the fixture's own bytes.
#include "native_fixture.h"

#include <cstdio>
#include <cstring>

#include "core/dispatcher.h"
#include "core/exec_stats.h"
#include "core/memory_map.h"
#include "core/verify.h"
#include "m68k/interp.h"

// ---- link seams of the dispatcher
uint32_t bank_offset;
int vector_source;
int verify_enabled;
void verify_block(Routine routine) { routine(); }
void exec_stats_init() {}
std::vector<uint32_t> uncovered_entries;
void note_uncovered_entry(uint32_t pc) { uncovered_entries.push_back(pc); }
// No bit is ever set, so every jump target met is recorded.
const uint8_t* uncovered_bits() {
    // Holds one bit per routine slot, eight to a byte, and is static so the returned pointer stays
    // valid after the call.
    static const uint8_t none[kRoutineSlotCount / 8] = {};
    return none;
}
bool trace_active;
void trace_hook() {}
void profile_add(uint32_t, uint64_t) {}

namespace {

const char* const kImages[3] = {"prog.bin", "bank.bin", "sys.bin"};
const uint32_t kBases[3] = {0x000000, 0x200000, 0xC00000};
std::vector<uint8_t> image_bytes[3];
// Room for all 2^24 bytes of the 24-bit guest address space, static because 16 MB would overflow a
// usual stack.
uint8_t saved_memory[1 << 24];

void load_images() {
    // The files are read once per process; later tests find the first image filled and copy from
    // these vectors again.
    if (!image_bytes[0].empty()) return;
    for (int i = 0; i < 3; i++) {
        std::string path = std::string(HV_FIXTURE_DIR) + "/" + kImages[i];
        FILE* f = fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr) << path;
        // An int, because a char could not tell the data byte 0xFF from EOF.
        int ch;
        while ((ch = fgetc(f)) != EOF) image_bytes[i].push_back((uint8_t)ch);
        fclose(f);
    }
}

}  // namespace

std::string describe(const std::vector<BusAccess>& log) {
    std::string s;
    for (const BusAccess& a : log) {
        char buf[64];
        snprintf(buf, sizeof buf, "%c%d $%06X=%X ", a.kind, a.size, a.address, a.value);
        s += buf;
    }
    return s.empty() ? "(none)" : s;
}

Routine coverage_routine(uint32_t pc) {
    load_coverage_table();
    for (uint64_t i = 0; i < coverage_entry_point_count; i++)
        if (coverage_entry_points[i].pc == pc) return coverage_entry_points[i].routine;
    ADD_FAILURE() << "no entry point " << std::hex << pc;
    return nullptr;
}

uint32_t vector_target(int v) { return read_test_long(4 * (uint32_t)v); }

// Big-endian as on the 68000, high word first: 0x12345678 at 0x100 stores 0x1234 at 0x100 and
// 0x5678 at 0x102.
void write_test_long(uint32_t address, uint32_t value) {
    write_test_word(address, (uint16_t)(value >> 16));
    write_test_word(address + 2, (uint16_t)value);
}

uint32_t read_test_long(uint32_t address) {
    return (uint32_t)read_test_word(address) << 16 | read_test_word(address + 2);
}

void NativeTest::SetUp() {
    interp_init();
    interp_set_cpu_type(1);
    interp_set_irq(0);
    replay_active = 0;
    bus_hook = nullptr;
    load_images();
    // Clears what the previous test wrote, so bytes outside the images read as zero; it must come
    // before the images are copied in.
    memset(test_memory, 0, sizeof test_memory);
    for (int i = 0; i < 3; i++) memcpy(test_memory + kBases[i], image_bytes[i].data(), image_bytes[i].size());
    map_test_memory();
    bus_log.clear();
    uncovered_entries.clear();
    cpu = CpuState();
    cpu.flag_s = 1;
    cpu.int_mask = 7;
    cpu.addr_regs[7] = kStackTop;
    cpu.other_sp = kUserStack;
    pending_irq = 0;
    cycles = 1000;
    instructions = 0;
    // No cycle count a test reaches can end the slice.
    timeslice_end = INT64_MAX;
}

Outcome NativeTest::run_native(void (*routine)(), uint32_t pc) {
    bus_log.clear();
    cpu.pc = pc;
    // The counters keep running between calls, so the outcome holds differences from these
    // starting values.
    const int64_t c0 = cycles, i0 = instructions;
    routine();
    return {cpu, cycles - c0, instructions - i0, bus_log};
}

Outcome NativeTest::run_both(void (*routine)(), uint32_t pc) {
    memcpy(saved_memory, test_memory, sizeof test_memory);
    const CpuState start = cpu;
    const int64_t c0 = cycles, t0 = timeslice_end;
    Outcome native = run_native(routine, pc);
    // The replay below works in the same test_memory, so the native result is copied out before
    // the start state is put back.
    std::vector<uint8_t> after(test_memory, test_memory + sizeof test_memory);

    memcpy(test_memory, saved_memory, sizeof test_memory);
    bus_log.clear();
    cpu = start;
    cpu.pc = pc;
    store_to_interpreter();
    // One step per counted instruction, so a routine that counts its instructions wrongly leaves
    // the interpreter at another point and shows up as a mismatch.
    for (int64_t i = 0; i < native.instructions; i++) interp_execute(1);
    load_from_interpreter();
    const CpuState& n = native.cpu;
    const CpuState& r = cpu;
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(n.data_regs[i], r.data_regs[i]) << "D" << i;
        EXPECT_EQ(n.addr_regs[i], r.addr_regs[i]) << "A" << i;
    }
    EXPECT_EQ(n.other_sp, r.other_sp);
    EXPECT_EQ(n.pc & 0xFFFFFF, r.pc & 0xFFFFFF);
    // 0x271F keeps S (0x2000), the interrupt mask (0x0700) and the flags X, N, Z, V, C (0x001F).
    EXPECT_EQ(compose_sr(n) & 0x271F, compose_sr(r) & 0x271F) << "SR without T";
    EXPECT_EQ(describe(native.log), describe(bus_log)) << "device accesses";
    EXPECT_EQ(memcmp(after.data(), test_memory, after.size()), 0) << "guest memory";

    // Puts the native results back over the replay's, so a caller can go on from here as after
    // run_native.
    memcpy(test_memory, after.data(), after.size());
    cpu = native.cpu;
    cycles = c0 + native.cycles;
    timeslice_end = t0;
    return native;
}
