// Guest memory for the disassembler tests: pages 0x00, 0x01 and 0xFF of the
// page tables point at test buffers while a test runs (the rest stay as they
// were, normally null), and words are written there in 68000 byte order.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "m68k/dasm68k.h"
#include "core/memory_map.h"

class DasmMemory : public ::testing::Test {
protected:
    static constexpr int kPages[3] = {0x00, 0x01, 0xFF};
    uint8_t pages_[3][65536];
    uint8_t* saved_[3];

    void SetUp() override {
        memset(pages_, 0, sizeof pages_);
        for (int i = 0; i < 3; i++) {
            saved_[i] = read_pages[kPages[i]];
            read_pages[kPages[i]] = pages_[i];
        }
    }
    void TearDown() override {
        for (int i = 0; i < 3; i++) read_pages[kPages[i]] = saved_[i];
    }

    void clear() { memset(pages_, 0, sizeof pages_); }

    void put_word(uint32_t address, uint32_t value) {
        uint8_t* page = read_pages[address >> 16 & 0xFF];
        page[address & 0xFFFF] = (uint8_t)(value >> 8);
        page[(address & 0xFFFF) + 1] = (uint8_t)value;
    }
    void put_words(uint32_t address, std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) {
            put_word(address, w);
            address += 2;
        }
    }
    // Text and length of the instruction at pc.
    std::string disassemble(uint32_t pc, int cpu_type, int* length) {
        char out[256];
        *length = dasm68k_disassemble(out, sizeof out, pc, cpu_type);
        return out;
    }
};
