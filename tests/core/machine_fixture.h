// A small machine for the core tests: a P image and a system ROM with
// recognisable contents, mapped through setup_memory_map.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/memory_map.h"
#include "core/rom_set.h"
#include "fakes.h"

struct MachineFixture {
    std::vector<uint8_t> p_image;
    std::vector<uint8_t> system_rom;

    // Every 64 KB block of the P image starts with its block number as a
    // word; the system ROM holds its offset's low byte.
    explicit MachineFixture(uint64_t p_size = 0x500000, const BankSwitchTable* table = nullptr,
                            uint32_t bank_register = 0)
        : p_image(p_size), system_rom(131072) {
        for (uint64_t i = 0; i < p_size; i += 65536) {
            p_image[i] = (uint8_t)((i >> 16) >> 8);
            p_image[i + 1] = (uint8_t)(i >> 16);
        }
        for (size_t i = 0; i < system_rom.size(); i++) system_rom[i] = (uint8_t)i;
        reset_fakes();
        memset(work_ram, 0, sizeof work_ram);
        memset(backup_ram, 0, sizeof backup_ram);
        MachineConfig config = {p_image.data(), p_size, system_rom.data(), 1, table, bank_register};
        setup_memory_map(&config);
    }

    void set_reset_vectors(uint32_t ssp, uint32_t pc) {
        put32(system_rom.data(), ssp);
        put32(system_rom.data() + 4, pc);
        MachineConfig config = {p_image.data(), p_image.size(), system_rom.data(), 1, nullptr, 0};
        setup_memory_map(&config);
    }

    static void put32(uint8_t* p, uint32_t v) {
        p[0] = (uint8_t)(v >> 24);
        p[1] = (uint8_t)(v >> 16);
        p[2] = (uint8_t)(v >> 8);
        p[3] = (uint8_t)v;
    }
};
