// Cost of --verify per block: one routine of nine guest instructions (four
// word stores to work RAM, four adds and a branch back), called plainly and
// through verify_block, which records it, replays it in the interpreter and
// compares. Items per second are blocks.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/cpu_state.h"
#include "core/memory_map.h"
#include "core/verify.h"
#include "m68k/interp.h"

namespace {

constexpr uint32_t kBlockPc = 0x001000;

std::vector<uint8_t> p_image(0x100000);
std::vector<uint8_t> system_rom(131072);

// move.w d0,(a0) / addq.w #1,d0, four times, then bra.s back to the start.
void set_up_machine() {
    const uint16_t code[] = {0x3080, 0x5240, 0x3080, 0x5240, 0x3080, 0x5240, 0x3080, 0x5240, 0x60EE};
    for (size_t i = 0; i < sizeof code / sizeof code[0]; i++) {
        p_image[kBlockPc + 2 * i] = (uint8_t)(code[i] >> 8);
        p_image[kBlockPc + 2 * i + 1] = (uint8_t)code[i];
    }
    MachineConfig config = {p_image.data(), p_image.size(), system_rom.data(), 1, nullptr, 0};
    setup_memory_map(&config);
    interp_init();
    interp_set_cpu_type(1);
    memset(&cpu, 0, sizeof cpu);
    cpu.flag_s = 1;
    cpu.int_mask = 7;
    cpu.addr_regs[0] = 0x100100;
    cpu.addr_regs[7] = 0x10F000;
    cpu.pc = kBlockPc;
}

void block_routine() {
    for (int i = 0; i < 4; i++) {
        cycles += 8;
        instructions += 1;
        uint16_t d0 = (uint16_t)cpu.data_regs[0];
        write_guest_word(cpu.addr_regs[0], d0);
        cpu.flag_n = d0 >> 15;
        cpu.flag_z = d0 == 0;
        cpu.flag_v = cpu.flag_c = 0;
        cycles += 4;
        instructions += 1;
        uint16_t sum = (uint16_t)(d0 + 1);
        cpu.data_regs[0] = (cpu.data_regs[0] & 0xFFFF0000) | sum;
        cpu.flag_x = cpu.flag_c = sum == 0;
        cpu.flag_n = sum >> 15;
        cpu.flag_z = sum == 0;
        cpu.flag_v = sum == 0x8000;
    }
    cycles += 10;
    instructions += 1;
    cpu.pc = kBlockPc;
}

void BM_PlainBlock(benchmark::State& state) {
    set_up_machine();
    for (auto _ : state) block_routine();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainBlock);

void BM_VerifiedBlock(benchmark::State& state) {
    set_up_machine();
    uint64_t mismatches = mismatch_count;
    for (auto _ : state) verify_block(block_routine);
    state.SetItemsProcessed(state.iterations());
    if (mismatch_count != mismatches) state.SkipWithError("the block mismatched");
}
BENCHMARK(BM_VerifiedBlock);

}  // namespace
