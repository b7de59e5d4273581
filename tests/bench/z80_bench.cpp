// Speed of z80_step over a sound-driver-like instruction mix: register and
// indexed loads, 8- and 16-bit arithmetic, flags tests, a DJNZ loop, calls,
// pushes and pops, CB bit operations, port traffic and a short LDIR, with
// the interrupt line written before every step as the sound glue does.
// Reports T-states per second ("t_states" rate) and instructions per second.
#include "sound/z80.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>

namespace {

uint8_t ram[0x10000];

uint8_t bench_read(void*, uint16_t address) { return ram[address]; }
void bench_write(void*, uint16_t address, uint8_t value) { ram[address] = value; }
uint8_t bench_in(Z80Cpu*, uint8_t port) { return static_cast<uint8_t>(port * 3); }
void bench_out(Z80Cpu*, uint8_t, uint8_t) {}

// A tiny assembler: bytes in order, with 16-bit and relative label fixes.
struct Program {
    uint16_t at = 0;
    void emit(std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) ram[at++] = b;
    }
    void word(uint16_t value) { emit({static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)}); }
    void relative(uint16_t target) { emit({static_cast<uint8_t>(target - (at + 1))}); }
};

void load_program() {
    Program p;
    const uint16_t sub = 0x0200;
    p.emit({0x31}); p.word(0xF000);          // LD SP,0xF000
    p.emit({0xDD, 0x21}); p.word(0x8000);    // LD IX,0x8000
    uint16_t loop = p.at;
    p.emit({0x06, 0x10});                    // LD B,16
    uint16_t inner = p.at;
    p.emit({0xDD, 0x7E, 0x01});              // LD A,(IX+1)
    p.emit({0x80});                          // ADD A,B
    p.emit({0xDD, 0x77, 0x02});              // LD (IX+2),A
    p.emit({0x21}); p.word(0x8100);          // LD HL,0x8100
    p.emit({0x5E, 0x23, 0x56});              // LD E,(HL); INC HL; LD D,(HL)
    p.emit({0xEB, 0x19});                    // EX DE,HL; ADD HL,DE
    p.emit({0x22}); p.word(0x8200);          // LD (0x8200),HL
    p.emit({0xE6, 0x0F, 0xFE, 0x07});        // AND 0x0F; CP 7
    p.emit({0x20}); p.relative(static_cast<uint16_t>(p.at + 3));  // JR NZ,skip
    p.emit({0xD3, 0x04});                    // OUT (4),A
    p.emit({0xCD}); p.word(sub);             // skip: CALL sub
    p.emit({0xC5, 0xC1});                    // PUSH BC; POP BC
    p.emit({0xCB, 0x5F, 0x0F, 0xA9, 0x4F});  // BIT 3,A; RRCA; XOR C; LD C,A
    p.emit({0x10}); p.relative(inner);       // DJNZ inner
    p.emit({0x21}); p.word(0x8000);          // LD HL,0x8000
    p.emit({0x11}); p.word(0x8300);          // LD DE,0x8300
    p.emit({0x01}); p.word(0x0008);          // LD BC,8
    p.emit({0xED, 0xB0});                    // LDIR
    p.emit({0xDB, 0x06});                    // IN A,(6)
    p.emit({0xC3}); p.word(loop);            // JP loop
    p.at = sub;
    p.emit({0xDD, 0x34, 0x03});              // INC (IX+3)
    p.emit({0xCB, 0x3F});                    // SRL A
    p.emit({0xC9});                          // RET
}

void BM_Z80Step(benchmark::State& state) {
    load_program();
    Z80Cpu cpu;
    z80_reset(&cpu);
    cpu.read_mem = bench_read;
    cpu.write_mem = bench_write;
    cpu.read_port = bench_in;
    cpu.write_port = bench_out;
    // The owner's view: the difference around each step, modulo 2^32.
    uint64_t spent = 0;
    for (auto _ : state) {
        cpu.lines = static_cast<uint8_t>(cpu.lines & ~kZ80IntLine);
        uint32_t before = static_cast<uint32_t>(cpu.t_states);
        z80_step(&cpu);
        spent += static_cast<uint32_t>(cpu.t_states) - before;
    }
    benchmark::DoNotOptimize(cpu.a);
    state.counters["t_states"] = benchmark::Counter(static_cast<double>(spent), benchmark::Counter::kIsRate);
    state.counters["instructions"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Z80Step);

}  // namespace
