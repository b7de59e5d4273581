// A fresh execution core for the statistics and trace tests: routine slots
// without routines, the HV_ trace variables cleared, guest pages 0x00 and
// 0x10 backed by test buffers, a scratch directory for miss list files, and
// helpers to read and write small text files.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cpu_state.h"
#include "core/dispatcher.h"
#include "core/exec_stats.h"
#include "core/memory_map.h"
#include "core/verify.h"

class ExecStats : public ::testing::Test {
protected:
    uint8_t low_page_[65536];
    uint8_t work_page_[65536];
    uint8_t* saved_pages_[2];
    std::string dir_;

    static void clear_environment() {
        for (const char* name : {"HV_PC_TRACE", "HV_PC_FROM", "HV_PC_TO", "HV_WATCH", "HV_PROFILE"}) unsetenv(name);
    }

    void SetUp() override {
        clear_environment();
        memset(low_page_, 0, sizeof low_page_);
        memset(work_page_, 0, sizeof work_page_);
        saved_pages_[0] = read_pages[0x00];
        saved_pages_[1] = read_pages[0x10];
        read_pages[0x00] = low_page_;
        read_pages[0x10] = work_page_;
        exec_init(nullptr, 0, false);
        cpu = CpuState{};
        cycles = 0;
        reset_count = 0;
        native_blocks = native_instructions = interpreted_instructions = 0;
        verify_enabled = 0;
        char pattern[] = "/tmp/exec_stats_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }

    void TearDown() override {
        exec_shutdown();
        read_pages[0x00] = saved_pages_[0];
        read_pages[0x10] = saved_pages_[1];
        clear_environment();
        std::string command = "rm -rf '" + dir_ + "'";
        if (system(command.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir_;
    }

    // Re-reads the trace settings after the test has set the environment.
    void restart() { exec_stats_init(); }

    std::string path(const char* name) const { return dir_ + "/" + name; }

    static void write_file(const std::string& file, const std::string& text) {
        FILE* f = fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr) << file;
        fputs(text.c_str(), f);
        fclose(f);
    }

    static std::string read_file(const std::string& file) {
        std::string text;
        FILE* f = fopen(file.c_str(), "r");
        if (!f) return "<missing>";
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        fclose(f);
        return text;
    }

    void put_word(uint32_t address, uint16_t value) {
        low_page_[address & 0xFFFF] = (uint8_t)(value >> 8);
        low_page_[(address & 0xFFFF) + 1] = (uint8_t)value;
    }
};
