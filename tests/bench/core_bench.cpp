// Speed of the execution core's fast paths: the dispatch loop calling
// trivial routines, guest byte, word and long accesses through the page
// tables, and the start-up's digest of a 5 MB program ROM image. Items per
// second are dispatches or accesses, bytes per second digested bytes.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/cpu_state.h"
#include "core/dispatcher.h"
#include "core/memory_map.h"
#include "core/rom_set.h"
#include "generated/entry_table.h"

namespace {

std::vector<uint8_t> p_image(0x500000);
std::vector<uint8_t> system_rom(131072);

void map_machine() {
    MachineConfig config = {p_image.data(), p_image.size(), system_rom.data(), 1, nullptr, 0};
    setup_memory_map(&config);
    select_vector_source(0);  // the game's vectors, as while it runs: page 0 runs its routines
}

// One guest instruction per call; the PCs cycle through 4,096 routines spread
// over the program ROM, so the slot loads are not all one cache line.
void trivial_routine() {
    cycles += 4;
    instructions += 1;
    cpu.pc = (cpu.pc + 0x100) & 0xFFFFE;
}

void BM_Dispatch(benchmark::State& state) {
    map_machine();
    static std::vector<EntryPoint> entries;
    entries.clear();
    for (uint32_t pc = 0; pc < 0x100000; pc += 0x100) entries.push_back({pc, trivial_routine});
    exec_init(entries.data(), entries.size(), false);
    cpu.pc = 0;
    cpu.int_mask = 7;
    pending_irq = 0;
    const int64_t per_run = 100000;
    for (auto _ : state) run_cpu(cycles + per_run * 4);
    state.SetItemsProcessed(state.iterations() * per_run);
}
BENCHMARK(BM_Dispatch);

void BM_ReadByte(benchmark::State& state) {
    map_machine();
    uint32_t sum = 0;
    for (auto _ : state)
        for (uint32_t a = 0x100000; a < 0x101000; a++) sum += read_guest_byte(a);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 0x1000);
}
BENCHMARK(BM_ReadByte);

void BM_ReadWord(benchmark::State& state) {
    map_machine();
    uint32_t sum = 0;
    for (auto _ : state)
        for (uint32_t a = 0x000000; a < 0x002000; a += 2) sum += read_guest_word(a + 0x10000);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 0x1000);
}
BENCHMARK(BM_ReadWord);

void BM_ReadLong(benchmark::State& state) {
    map_machine();
    uint32_t sum = 0;
    for (auto _ : state)
        for (uint32_t a = 0x100000; a < 0x104000; a += 4) sum += bus_read32(a);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 0x1000);
}
BENCHMARK(BM_ReadLong);

void BM_WriteByte(benchmark::State& state) {
    map_machine();
    for (auto _ : state) {
        for (uint32_t a = 0x100000; a < 0x101000; a++) write_guest_byte(a, (uint8_t)a);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 0x1000);
}
BENCHMARK(BM_WriteByte);

void BM_WriteWord(benchmark::State& state) {
    map_machine();
    for (auto _ : state) {
        for (uint32_t a = 0x100000; a < 0x102000; a += 2) write_guest_word(a, (uint16_t)a);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 0x1000);
}
BENCHMARK(BM_WriteWord);

void BM_WriteLong(benchmark::State& state) {
    map_machine();
    for (auto _ : state) {
        for (uint32_t a = 0x100000; a < 0x104000; a += 4) bus_write32(a, a);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 0x1000);
}
BENCHMARK(BM_WriteLong);

// The whole 5 MB image, though the start-up digests only the 2 MB that
// routines are translated from (the fixed megabyte and the first bank).
void BM_ImageDigest(benchmark::State& state) {
    for (size_t i = 0; i < p_image.size(); i++) p_image[i] = (uint8_t)(i * 131 >> 3);
    for (auto _ : state) benchmark::DoNotOptimize(image_digest(p_image.data(), p_image.size()));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)p_image.size());
}
BENCHMARK(BM_ImageDigest)->Unit(benchmark::kMillisecond);

}  // namespace
