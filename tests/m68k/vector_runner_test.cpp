// The interpreter's vector runner (m68000_vectors) on vector files written
// here: a test that is skipped still runs its instruction, and what it wrote
// must be gone before the next test starts. Here a long EOR at an odd
// address (an address error on the chip, so the test is skipped) writes the
// masked word at 0x3000, and the MOVE.b test after it writes the low byte of
// that word and expects its high byte as its start state has it: 0.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

// The binary vector format, little-endian; each block starts with its own
// length.
struct Writer {
    std::vector<uint8_t> bytes;
    void u32(uint32_t v) {
        for (int i = 0; i < 4; i++) bytes.push_back((uint8_t)(v >> (8 * i)));
    }
    void u16(uint16_t v) {
        bytes.push_back((uint8_t)v);
        bytes.push_back((uint8_t)(v >> 8));
    }
    // Writes a length field now and fills it when the block ends.
    size_t begin() {
        size_t at = bytes.size();
        u32(0);
        return at;
    }
    void end(size_t at) {
        uint32_t length = (uint32_t)(bytes.size() - at);
        for (int i = 0; i < 4; i++) bytes[at + i] = (uint8_t)(length >> (8 * i));
    }
};

struct State {
    uint32_t regs[19];  // D0-D7, A0-A6, USP, SSP, SR, PC
    uint16_t prefetch[2];
    std::vector<std::pair<uint32_t, uint16_t>> ram;
};

void write_state(Writer& w, const State& s) {
    size_t at = w.begin();
    w.u32(0x01234567);
    for (uint32_t r : s.regs) w.u32(r);
    w.u32(s.prefetch[0]);
    w.u32(s.prefetch[1]);
    w.u32((uint32_t)s.ram.size());
    for (auto& e : s.ram) {
        w.u32(e.first);
        w.u16(e.second);
    }
    w.end(at);
}

// One file of one test; an address error puts one read-address-error
// transaction into it.
void write_vector_file(const std::string& path, const std::string& name, const State& start, const State& end,
                       bool address_error) {
    Writer w;
    w.u32(0x1A3F5D71);
    w.u32(1);
    size_t test = w.begin();
    w.u32(0xABC12367);
    size_t name_block = w.begin();
    w.u32(0x89ABCDEF);
    w.u32((uint32_t)name.size());
    w.bytes.insert(w.bytes.end(), name.begin(), name.end());
    w.end(name_block);
    write_state(w, start);
    write_state(w, end);
    size_t transactions = w.begin();
    w.u32(0x456789AB);
    w.u32(address_error ? 50 : 12);
    w.u32(address_error ? 1 : 0);
    if (address_error) {
        w.bytes.push_back(4);  // read address error
        w.u32(4);
        for (uint32_t field : {5u, 0x3001u, 0u, 1u, 1u}) w.u32(field);
    }
    w.end(transactions);
    w.end(test);
    std::ofstream(path, std::ios::binary).write((const char*)w.bytes.data(), (std::streamsize)w.bytes.size());
}

TEST(VectorRunner, ASkippedTestsWritesAreClearedBeforeTheNextTest) {
    std::string dir = testing::TempDir() + "vector_runner_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0755);
    // EOR.l D0,(A0) with A0 odd.
    State eor = {{0x11223344, 0, 0, 0, 0, 0, 0, 0, 0x3001, 0, 0, 0, 0, 0, 0, 0x9000, 0x8000, 0x2700, 0x1004},
                 {0xB190, 0x4E71},
                 {}};
    write_vector_file(dir + "/EOR.l.json.bin", "eor.l to an odd address", eor, eor, true);
    // MOVE.b D1,(A1) with A1 = 0x3001.
    State move = {{0, 0x55, 0, 0, 0, 0, 0, 0, 0, 0x3001, 0, 0, 0, 0, 0, 0x9000, 0x8000, 0x2700, 0x2004},
                  {0x1281, 0x4E71},
                  {}};
    State moved = move;
    moved.regs[18] = 0x2006;
    moved.ram = {{0x3000, 0x0055}};
    write_vector_file(dir + "/MOVE.b.json.bin", "move.b to an odd address", move, moved, false);
    ProcessResult r = run_process({M68K_VECTORS_PROGRAM, dir}, {}, 60);
    EXPECT_EQ(0, r.exit_code) << "the MOVE.b test found the EOR test's write";
}

}  // namespace
