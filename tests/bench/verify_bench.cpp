// Cost of --verify per block: one routine of nine guest instructions (four
// word stores to work RAM, four adds and a branch back), called plainly and
// through verify_block, which records it, replays it in the interpreter and
// compares. Items per second are blocks.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/cpu_state.h"
#include "core/memory_map.h"
#include "core/verify.h"
#include "m68k/interp.h"
#include "support/verify_blocks.h"

namespace {

constexpr uint32_t kBlockPc = 0x001000;

std::vector<uint8_t> p_image(0x100000);
std::vector<uint8_t> system_rom(131072);

// move.w d0,(a0) / addq.w #1,d0, four times, then bra.s back to the start.
void set_up_machine() {
    const uint16_t code[] = {0x3080, 0x5240, 0x3080, 0x5240, 0x3080, 0x5240, 0x3080, 0x5240, 0x60EE};
    place_words(p_image.data(), kBlockPc, code, sizeof code / sizeof code[0]);
    MachineConfig config = {p_image.data(), p_image.size(), system_rom.data(), 1, nullptr, 0};
    setup_memory_map(&config);
    interp_init();
    interp_set_cpu_type(1);
    reset_block_cpu(kBlockPc);
    cpu.addr_regs[0] = 0x100100;
}

void block_routine() {
    for (int i = 0; i < 4; i++) {
        native_move_w_d0_to_a0();
        native_addq_w_1_d0();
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
