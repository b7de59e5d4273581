// --verify: every recompiled block runs with both page tables cleared, so
// each of its guest accesses goes through the bus entry points and lands in
// the native log; then the interpreter re-runs as many instructions from the
// same start state, its fetches reading memory without side effects, its data
// reads answered from the log and its writes compared with it. Registers and
// bus traffic are compared and differences reported on standard error.
// Whatever the comparison finds, the native result stands: CpuState and
// `cycles` leave verify_block exactly as the routine left them, and guest
// memory and the chips see only the native accesses.
#include "verify.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../m68k/dasm68k.h"
#include "../m68k/interp.h"
#include "cpu_state.h"
#include "dispatcher.h"
#include "memory_map.h"

int verify_enabled;
int verify_recording;
int replay_active;
uint64_t verify_blocks;
uint64_t mismatch_count;

enum : uint8_t { kAccessRead = 0, kAccessWrite = 1 };

struct BusAccess {
    uint8_t kind;      // kAccessRead or kAccessWrite
    uint8_t size;      // bytes: 1 or 2
    uint32_t address;  // 24-bit guest address
    uint32_t value;    // the byte or word read or written
};

static constexpr size_t kFirstLogCapacity = 4096;
static constexpr size_t kReplayLogSize = 64;  // the interpreter's accesses kept for the report
static constexpr int kPcRingSize = 48;        // the replayed instructions kept for the report
static constexpr uint64_t kReportedMismatches = 20;

// The native block's accesses, reused for every block; it grows only when a
// block makes more accesses than any before it.
static BusAccess* native_log;
static size_t native_log_count;
static size_t native_log_capacity;

static const BusAccess* replay_source;  // the native log of the block being replayed
static size_t replay_limit;             // and its count
static size_t replay_position;          // the next native entry the replay must meet
static BusAccess replay_log[kReplayLogSize];
static size_t replay_count;             // all of the replay's data accesses, also beyond kReplayLogSize
static int bus_mismatch;
static char bus_message[256];
static uint32_t pc_ring[kPcRingSize];
// The read table as the block began: the replay fetches its instructions
// from the bytes the block ran, also when the block ends by switching the
// bank it ran from.
static uint8_t* replay_fetch_pages[256];

static const char* kind_name(uint8_t kind) { return kind == kAccessWrite ? "write" : "read"; }

static void verify_begin_recording() {
    memcpy(shadow_read_pages, read_pages, sizeof read_pages);
    memcpy(replay_fetch_pages, read_pages, sizeof read_pages);
    memcpy(shadow_write_pages, write_pages, sizeof write_pages);
    memset(read_pages, 0, sizeof read_pages);
    memset(write_pages, 0, sizeof write_pages);
    native_log_count = 0;
    verify_recording = 1;
}

// The shadow tables go back live with whatever the block changed in them
// (a bank switch, the vector source, the backup RAM lock).
static const BusAccess* verify_end_recording(size_t* count) {
    verify_recording = 0;
    memcpy(read_pages, shadow_read_pages, sizeof read_pages);
    memcpy(write_pages, shadow_write_pages, sizeof write_pages);
    *count = native_log_count;
    return native_log;
}

static void note_replay_access(uint8_t kind, int size, uint32_t address, uint32_t value) {
    if (replay_count < kReplayLogSize) replay_log[replay_count] = {kind, (uint8_t)size, address, value};
    replay_count += 1;
}

// The first bus-level difference of a block is the one reported.
__attribute__((format(printf, 1, 2))) static void set_bus_mismatch(const char* format, ...) {
    if (bus_mismatch) return;
    bus_mismatch = 1;
    va_list args;
    va_start(args, format);
    vsnprintf(bus_message, sizeof bus_message, format, args);
    va_end(args);
}

static bool states_differ(const CpuState& a, const CpuState& b) {
    if (memcmp(a.data_regs, b.data_regs, sizeof a.data_regs) || memcmp(a.addr_regs, b.addr_regs, sizeof a.addr_regs))
        return true;
    // flag_t, stopped and the PC's bits 24-31 are outside the comparison.
    return a.other_sp != b.other_sp || (a.pc & 0xFFFFFF) != (b.pc & 0xFFFFFF) || a.flag_x != b.flag_x ||
           a.flag_n != b.flag_n || a.flag_z != b.flag_z || a.flag_v != b.flag_v || a.flag_c != b.flag_c ||
           a.flag_s != b.flag_s || a.int_mask != b.int_mask;
}

// One cell of the access lists: "W16 $10F000=1234", or empty.
static void format_access(char* out, size_t out_size, const BusAccess* access) {
    if (!access) {
        out[0] = 0;
        return;
    }
    snprintf(out, out_size, "%s%d $%06X=%X", access->kind == kAccessWrite ? "W" : "R", access->size * 8,
             access->address, access->value);
}

static void report_mismatch(uint32_t start_pc, uint64_t count, const CpuState& native, const CpuState& interp,
                            uint64_t steps) {
    mismatch_count += 1;
    if (mismatch_count > kReportedMismatches) return;
    fprintf(stderr, "[verify] MISMATCH in block entered at $%06X (%llu instructions)\n", start_pc,
            (unsigned long long)count);
    if (bus_mismatch) {
        fprintf(stderr, "  bus: %s\n", bus_message);
        size_t lines = replay_limit > replay_count ? replay_limit : replay_count;
        if (lines > kReplayLogSize) lines = kReplayLogSize;
        for (size_t i = 0; i < lines; i++) {
            char native_cell[40], interp_cell[40];
            format_access(native_cell, sizeof native_cell, i < replay_limit ? &replay_source[i] : nullptr);
            format_access(interp_cell, sizeof interp_cell, i < replay_count ? &replay_log[i] : nullptr);
            fprintf(stderr, "    native %-24s interp %s\n", native_cell, interp_cell);
        }
    }
    for (int r = 0; r < 8; r++) {
        if (native.data_regs[r] != interp.data_regs[r])
            fprintf(stderr, "  D%d native %08X interp %08X\n", r, native.data_regs[r], interp.data_regs[r]);
        if (native.addr_regs[r] != interp.addr_regs[r])
            fprintf(stderr, "  A%d native %08X interp %08X\n", r, native.addr_regs[r], interp.addr_regs[r]);
    }
    if (native.pc != interp.pc) fprintf(stderr, "  PC native %06X interp %06X\n", native.pc, interp.pc);
    if (native.other_sp != interp.other_sp)
        fprintf(stderr, "  other SP native %08X interp %08X\n", native.other_sp, interp.other_sp);
    uint16_t native_sr = compose_sr(native), interp_sr = compose_sr(interp);
    if (native_sr != interp_sr) fprintf(stderr, "  SR native %04X interp %04X (XNZVC)\n", native_sr, interp_sr);
    for (uint64_t i = steps > (uint64_t)kPcRingSize ? steps - kPcRingSize : 0; i < steps; i++) {
        uint32_t pc = pc_ring[i % kPcRingSize];
        char text[128];
        dasm68k_disassemble(text, sizeof text, pc, 1);
        fprintf(stderr, "    %06X  %s\n", pc, text);
    }
}

void set_verify_mode(int flag) { verify_enabled = flag; }

void log_bus_access(int kind, int size, uint32_t address, uint32_t value) {
    if (native_log_count == native_log_capacity) {
        size_t capacity = native_log_capacity ? native_log_capacity * 2 : kFirstLogCapacity;
        BusAccess* grown = (BusAccess*)realloc(native_log, capacity * sizeof(BusAccess));
        if (!grown) abort();  // out of memory: the block cannot be checked, nor the run go on
        native_log = grown;
        native_log_capacity = capacity;
    }
    native_log[native_log_count++] = {(uint8_t)kind, (uint8_t)size, address, value};
}

uint16_t peek_word(uint32_t address) {
    uint32_t a = address & 0xFFFFFE;
    uint8_t* const* table = replay_active ? replay_fetch_pages : verify_recording ? shadow_read_pages : read_pages;
    const uint8_t* page = table[a >> 16];
    if (!page) return 0xFFFF;  // never a slow path: a fetch must not touch a chip
    return (uint16_t)(page[a & 0xFFFF] << 8 | page[(a & 0xFFFF) + 1]);
}

uint32_t replay_read(uint32_t address, int size) {
    uint32_t a = address & 0xFFFFFF;
    note_replay_access(kAccessRead, size, a, 0);
    if (replay_position < replay_limit) {
        const BusAccess& next = replay_source[replay_position];
        if (next.kind == kAccessRead && next.address == a && next.size == size) {
            replay_position += 1;
            return next.value;
        }
        set_bus_mismatch("interpreter read%d $%06X where native did %s%d $%06X", size * 8, a, kind_name(next.kind),
                         next.size * 8, next.address);
    } else {
        set_bus_mismatch("interpreter read%d $%06X after native's last access", size * 8, a);
    }
    return 0;  // the position stays: a later access may still meet the entry
}

void replay_write(uint32_t address, int size, uint32_t value) {
    uint32_t a = address & 0xFFFFFF;
    note_replay_access(kAccessWrite, size, a, value);
    if (replay_position < replay_limit) {
        const BusAccess& next = replay_source[replay_position];
        if (next.kind == kAccessWrite && next.address == a && next.size == size && next.value == value) {
            replay_position += 1;
            return;
        }
        set_bus_mismatch("interpreter write%d $%06X=%X where native did %s%d $%06X=%X", size * 8, a, value,
                         kind_name(next.kind), next.size * 8, next.address, next.value);
    } else {
        set_bus_mismatch("interpreter write%d $%06X=%X after native's last access", size * 8, a, value);
    }
}

void verify_block(Routine routine) {
    const int64_t instructions_before = instructions;
    const CpuState start = cpu;

    verify_begin_recording();
    routine();
    size_t logged = 0;
    const BusAccess* log = verify_end_recording(&logged);

    const CpuState native = cpu;
    const int64_t native_cycles = cycles;
    const uint64_t count = (uint64_t)(instructions - instructions_before);

    // The replay starts from the block's start state and takes no interrupt.
    cpu = start;
    store_to_interpreter();
    interp_set_irq(0);
    replay_source = log;
    replay_limit = logged;
    replay_position = 0;
    bus_mismatch = 0;
    replay_count = 0;
    replay_active = 1;
    uint64_t steps = 0;
    while (steps < count) {
        if (interp_is_stopped()) break;
        pc_ring[steps % kPcRingSize] = interp_get_register(kInterpRegPc);
        interp_execute(1);
        steps += 1;
    }
    replay_active = 0;
    load_from_interpreter();
    const CpuState interpreted = cpu;

    if (!bus_mismatch && replay_position != logged)
        set_bus_mismatch("interpreter made %zu accesses, native %zu", replay_position, logged);
    if (bus_mismatch || states_differ(native, interpreted))
        report_mismatch(start.pc, count, native, interpreted, steps);
    verify_blocks += 1;

    // Whatever the interpreter did to the clock during the replay is undone.
    cpu = native;
    cycles = native_cycles;
}
