// Interpreter speed on a realistic mix of guest code through the page
// tables: moves, arithmetic, compares and branches, a counted loop, memory
// operands in RAM, a table read from ROM, and a call and return per pass.
// The same program runs once from ROM and once copied into RAM. Reports
// guest instructions per second (items) besides the time per slice.
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/memory_map.h"
#include "m68k/interp.h"

namespace {

constexpr uint32_t kRomStart = 0x000400;
constexpr uint32_t kRamCode = 0x108000;

// start: LEA $100000,A0; LEA table(PC),A1; MOVEQ #63,D7
// loop:  MOVE.W (A1)+,D0; ADD.W D0,D1; MOVE.W D1,(A0)+; CMP.W #$1000,D1; BLT.S skip; SUB.W D0,D1
// skip:  BSR.S sub; MOVE.L D1,4(A0); ADDQ.L #1,D2; ANDI.W #$FF,D3; DBF D7,loop; BRA.S start
// sub:   MOVE.W -2(A0),D4; LSL.W #2,D4; ADD.L D4,D3; RTS
// table: 64 words
const uint16_t kProgram[] = {0x41F9, 0x0010, 0x0000, 0x43FA, 0x002E, 0x7E3F, 0x3019, 0xD240,
                             0x30C1, 0xB27C, 0x1000, 0x6D02, 0x9240, 0x6110, 0x2141, 0x0004,
                             0x5282, 0x0243, 0x00FF, 0x51CF, 0xFFE4, 0x60D4, 0x3828, 0xFFFE,
                             0xE54C, 0xD684, 0x4E75};

uint8_t rom[0x100000];

void put_word(uint8_t* base, uint32_t offset, uint16_t v) {
    base[offset] = (uint8_t)(v >> 8);
    base[offset + 1] = (uint8_t)v;
}

void load(uint8_t* base, uint32_t offset) {
    uint32_t at = offset;
    for (uint16_t w : kProgram) {
        put_word(base, at, w);
        at += 2;
    }
    for (uint32_t i = 0; i < 64; i++) put_word(base, at + 2 * i, (uint16_t)(i * 0x0123 + 7));
}

// ROM in pages 0-15 (no write page), work RAM in pages 16-31, the rest null.
void set_up(uint32_t pc) {
    for (int p = 0; p < 256; p++) read_pages[p] = write_pages[p] = nullptr;
    for (int p = 0x00; p <= 0x0F; p++) read_pages[p] = rom;
    for (int p = 0x10; p <= 0x1F; p++) read_pages[p] = write_pages[p] = work_ram;
    load(rom, kRomStart);
    load(work_ram, kRamCode & 0xFFFF);
    interp_init();
    interp_set_cpu_type(1);
    interp_set_register(kInterpRegSr, 0x2700);
    for (int r = 0; r < 15; r++) interp_set_register(r, 0);
    interp_set_register(kInterpRegA7, 0x10F000);
    interp_set_register(kInterpRegUsp, 0x10E000);
    interp_set_register(kInterpRegPc, pc);
    interp_clear_stopped();
    interp_set_irq(0);
}

// Average cycles per instruction of the program, by single steps.
double cycles_per_instruction(uint32_t pc) {
    set_up(pc);
    int64_t cycles = 0;
    const int steps = 200000;
    for (int i = 0; i < steps; i++) cycles += interp_execute(1);
    return (double)cycles / steps;
}

void run(benchmark::State& state, uint32_t pc) {
    double cpi = cycles_per_instruction(pc);
    set_up(pc);
    int64_t cycles = 0;
    for (auto _ : state) cycles += interp_execute(100000);
    state.SetItemsProcessed((int64_t)((double)cycles / cpi));
    state.counters["cycles_per_insn"] = cpi;
}

void BM_InterpretFromRom(benchmark::State& state) { run(state, kRomStart); }
void BM_InterpretFromRam(benchmark::State& state) { run(state, kRamCode); }

BENCHMARK(BM_InterpretFromRom);
BENCHMARK(BM_InterpretFromRam);

}  // namespace
