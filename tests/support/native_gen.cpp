// The guest image and file writer of the test generators (native_gen.h).
#include "support/native_gen.h"

#include <cstdio>

#include "m68k/interp.h"

// Gives the generators big-endian word access to the guest image, and builds and saves the text of
// generated units.
uint8_t gen_image[1 << 24];

void gen_image_init() {
    interp_init();
    interp_set_cpu_type(1);
}

uint16_t read_image(uint32_t address) {
    // At most 0xFFFFFE, so a + 1 stays inside the array; 0xFF001001 becomes 0x001000.
    uint32_t a = address & 0xFFFFFE;
    return (uint16_t)(gen_image[a] << 8 | gen_image[a + 1]);
}

void put_word(uint32_t address, uint16_t value) {
    uint32_t a = address & 0xFFFFFE;
    gen_image[a] = (uint8_t)(value >> 8);
    gen_image[a + 1] = (uint8_t)value;
}

std::string routine_unit_head(const std::string& note) {
    return "// " + note +
           "\n"
           "#include \"core/cpu_state.h\"\n"
           "#include \"core/memory_map.h\"\n"
           "#include \"generated/native_helpers.h\"\n\n";
}

bool write_file(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose runs first, so the file is closed even after a short write, and a failed flush also
    // returns false.
    return fclose(f) == 0 && ok;
}
