// Generated code against the interpreter on the same guest code, in the same
// run, through the real dispatcher: one CPU-bound workload per instruction
// family group (native_workloads.s), translated at build time by the
// recompiler. Items per second are guest instructions: counted by the
// routines natively, and from the workload's cycles per instruction (by
// single steps of the interpreter) for the interpreted run. Before timing,
// each workload runs natively for a slice, with no instruction left to the
// interpreter, and the interpreter steps the same number of instructions
// from the same start; registers, flags and work RAM must agree, or the
// benchmark is skipped with an error. A third run interprets the same code
// as uncovered code: the dispatcher with a table whose one routine stands
// where the code never goes (as a program with routines for its vectors
// alone), so every instruction is stepped, checked for a routine and for a
// jump to note. A table of the three rates and the native and uncovered
// runs' ratios to the interpreted one follows the benchmark output.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <ctime>
#include <string>
#include <vector>

#include "core/cpu_state.h"
#include "core/dispatcher.h"
#include "core/memory_map.h"
#include "generated/entry_table.h"
#include "m68k/interp.h"

extern const EntryPoint workload_entry_points[];
extern const uint64_t workload_entry_point_count;

namespace {

struct Workload {
    const char* name;
    uint32_t pc;   // its address in native_workloads.s
};
const Workload kWorkloads[] = {
    {"data_logic", 0x1000},
    {"arithmetic", 0x2000},
    {"shift_bit", 0x3000},
    {"control_flow", 0x4000},
};

constexpr int64_t kSliceCycles = 1000000;   // one benchmark iteration
constexpr int64_t kCheckCycles = 300000;    // the engines' agreement run
constexpr int kCalibrationSteps = 200000;

std::vector<uint8_t> p_image;
std::vector<uint8_t> system_rom(131072);

void set_up_machine() {
    if (!p_image.empty()) return;
    p_image.assign(0x100000, 0xFF);
    FILE* f = fopen(HALVORN_WORKLOAD_IMAGE, "rb");
    if (!f || fread(p_image.data(), 1, p_image.size(), f) == 0) {
        fprintf(stderr, "native_bench: cannot read %s\n", HALVORN_WORKLOAD_IMAGE);
        exit(1);
    }
    fclose(f);
    MachineConfig config = {p_image.data(), p_image.size(), system_rom.data(), 1, nullptr, 0};
    setup_memory_map(&config);
}

// The one routine of the uncovered run's table, at an address the
// workloads never reach.
void unreached_routine() { abort(); }
const EntryPoint kVectorOnly[] = {{0xC00400, unreached_routine}};

enum Engine { kNative, kInterpreted, kUncovered };

// The same start for every engine: supervisor state, mask 7, registers and
// work RAM cleared, no interrupt pending.
void start(const Workload& w, Engine engine) {
    if (engine == kUncovered)
        exec_init(kVectorOnly, 1, false);
    else
        exec_init(workload_entry_points, workload_entry_point_count, engine == kInterpreted);
    memset(work_ram, 0, sizeof work_ram);
    memset(&cpu, 0, sizeof cpu);
    cpu.flag_s = 1;
    cpu.int_mask = 7;
    cpu.addr_regs[7] = 0x10F000;
    cpu.pc = w.pc;
    pending_irq = 0;
}

struct Snapshot {
    uint32_t regs[17];
    uint16_t sr;
    uint32_t pc;
    std::vector<uint8_t> ram;
};

const char* const kRegisterNames[17] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "A0",
                                        "A1", "A2", "A3", "A4", "A5", "A6", "A7", "other SP"};

Snapshot snapshot() {
    Snapshot s;
    memcpy(s.regs, cpu.data_regs, sizeof cpu.data_regs);
    memcpy(s.regs + 8, cpu.addr_regs, sizeof cpu.addr_regs);
    s.regs[16] = cpu.other_sp;
    s.sr = compose_sr();
    s.pc = cpu.pc;
    s.ram.assign(work_ram, work_ram + sizeof work_ram);
    return s;
}

// Runs the workload natively for a slice, then steps the interpreter the
// same number of instructions; empty when both end in the same state.
std::string engines_disagree(const Workload& w) {
    start(w, kNative);
    int64_t before = instructions;
    uint64_t interpreted_before = interpreted_instructions;
    run_cpu(cycles + kCheckCycles);
    int64_t count = instructions - before;
    if (count <= 0) return "no native instructions ran";
    if (interpreted_instructions != interpreted_before) return "the native run left instructions to the interpreter";
    Snapshot native = snapshot();
    start(w, kInterpreted);
    store_to_interpreter();
    for (int64_t i = 0; i < count; i++) cycles += interp_execute(1);
    load_from_interpreter();
    Snapshot interp = snapshot();
    char buf[160];
    for (int r = 0; r < 17; r++)
        if (native.regs[r] != interp.regs[r]) {
            snprintf(buf, sizeof buf, "%s: native %08X, interpreter %08X", kRegisterNames[r], native.regs[r],
                     interp.regs[r]);
            return buf;
        }
    if (native.sr != interp.sr || native.pc != interp.pc) {
        snprintf(buf, sizeof buf, "SR/PC: native %04X/%06X, interpreter %04X/%06X", native.sr, native.pc, interp.sr,
                 interp.pc);
        return buf;
    }
    if (native.ram != interp.ram) return "work RAM differs";
    return "";
}

double interpreter_cycles_per_instruction(const Workload& w) {
    start(w, kInterpreted);
    store_to_interpreter();
    int64_t total = 0;
    for (int i = 0; i < kCalibrationSteps; i++) total += interp_execute(1);
    load_from_interpreter();
    return (double)total / kCalibrationSteps;
}

// Guest instructions per second of the last measured call, per workload
// and engine, for the closing table.
std::map<std::string, double> native_rate, interp_rate, uncovered_rate;

// CPU time of this thread, as the benchmark library counts it: the machine
// may be shared, and wall time would count the other processes.
double thread_seconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

void BM_Native(benchmark::State& state, const Workload& w) {
    set_up_machine();
    std::string problem = engines_disagree(w);
    if (!problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    start(w, kNative);
    int64_t first = instructions, first_cycles = cycles;
    double t0 = thread_seconds();
    for (auto _ : state) run_cpu(cycles + kSliceCycles);
    double seconds = thread_seconds() - t0;
    int64_t count = instructions - first;
    state.SetItemsProcessed(count);
    state.counters["cycles_per_insn"] = (double)(cycles - first_cycles) / (double)count;
    native_rate[w.name] = (double)count / seconds;
}

void BM_Interpreted(benchmark::State& state, const Workload& w) {
    set_up_machine();
    double cpi = interpreter_cycles_per_instruction(w);
    start(w, kInterpreted);
    int64_t first_cycles = cycles;
    double t0 = thread_seconds();
    for (auto _ : state) run_cpu(cycles + kSliceCycles);
    double seconds = thread_seconds() - t0;
    double count = (double)(cycles - first_cycles) / cpi;
    state.SetItemsProcessed((int64_t)count);
    state.counters["cycles_per_insn"] = cpi;
    interp_rate[w.name] = count / seconds;
}

void BM_Uncovered(benchmark::State& state, const Workload& w) {
    set_up_machine();
    start(w, kUncovered);
    uint64_t first = interpreted_instructions;
    int64_t first_cycles = cycles;
    double t0 = thread_seconds();
    for (auto _ : state) run_cpu(cycles + kSliceCycles);
    double seconds = thread_seconds() - t0;
    uint64_t count = interpreted_instructions - first;
    state.SetItemsProcessed((int64_t)count);
    state.counters["cycles_per_insn"] = (double)(cycles - first_cycles) / (double)count;
    uncovered_rate[w.name] = (double)count / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    for (const Workload& w : kWorkloads) {
        benchmark::RegisterBenchmark((std::string("BM_Native/") + w.name).c_str(), BM_Native, w);
        benchmark::RegisterBenchmark((std::string("BM_Interpreted/") + w.name).c_str(), BM_Interpreted, w);
        benchmark::RegisterBenchmark((std::string("BM_Uncovered/") + w.name).c_str(), BM_Uncovered, w);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printf("\n%-14s %16s %16s %8s %18s %8s\n", "group", "native insn/s", "interp insn/s", "ratio",
           "uncovered insn/s", "ratio");
    for (const Workload& w : kWorkloads) {
        if (!interp_rate.count(w.name)) continue;
        double i = interp_rate[w.name];
        double n = native_rate.count(w.name) ? native_rate[w.name] : 0;
        double u = uncovered_rate.count(w.name) ? uncovered_rate[w.name] : 0;
        printf("%-14s %16.0f %16.0f %7.2fx %18.0f %7.2fx\n", w.name, n, i, n / i, u, u / i);
    }
    return 0;
}
