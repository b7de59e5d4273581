// ROM file loading. Files are read whole into heap blocks; the P image is
// assembled from the game set's layout rows and the C image by interleaving
// file pairs byte by byte. Only regular files are loaded: a directory or a
// device where a ROM file is expected counts as a file that cannot be opened.
#include "rom_set.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static bool build_path(char* path, const char* directory, const char* name) {
    int n = snprintf(path, kRomPathMax, "%s/%s", directory, name);
    return n >= 0 && (size_t)n < kRomPathMax;
}

uint8_t* load_rom_file(const char* directory, const char* name, uint64_t* out_size) {
    char path[kRomPathMax];
    if (!build_path(path, directory, name)) {
        // Refused rather than cut: a cut path could name another file.
        fprintf(stderr, "error: cannot open %s/%s\n", directory, name);
        return nullptr;
    }
    FILE* file = fopen(path, "rb");
    struct stat info;
    if (file && (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode))) {
        fclose(file);
        file = nullptr;
    }
    if (!file) {
        fprintf(stderr, "error: cannot open %s\n", path);
        return nullptr;
    }
    uint64_t size = (uint64_t)info.st_size;
    uint8_t* data = (uint8_t*)malloc(size ? size : 1);
    if (!data || fread(data, 1, size, file) != size) {
        fclose(file);
        free(data);
        return nullptr;
    }
    fclose(file);
    *out_size = size;
    return data;
}

void byteswap16(uint8_t* buffer, uint64_t length) {
    for (uint64_t i = 0; i + 1 < length; i += 2) {
        uint8_t t = buffer[i];
        buffer[i] = buffer[i + 1];
        buffer[i + 1] = t;
    }
}

uint8_t* load_rom_layout(const char* directory, const GameSet* game_set) {
    uint8_t* image = (uint8_t*)calloc(game_set->p_image_size ? game_set->p_image_size : 1, 1);
    if (!image) return nullptr;
    for (int i = 0; i < 8 && game_set->p_layout[i].file; i++) {
        const RomLayoutEntry& row = game_set->p_layout[i];
        uint64_t size = 0;
        uint8_t* file = load_rom_file(directory, row.file, &size);
        if (!file) {
            free(image);
            return nullptr;
        }
        if (size < (uint64_t)row.source_offset + row.length ||
            game_set->p_image_size < (uint64_t)row.dest_offset + row.length) {
            fprintf(stderr, "error: %s is smaller than the layout expects\n", row.file);
            free(file);
            free(image);
            return nullptr;
        }
        memcpy(image + row.dest_offset, file + row.source_offset, row.length);
        if (row.byte_swap) byteswap16(image + row.dest_offset, row.length);
        free(file);
    }
    return image;
}

uint8_t* load_interleaved_roms(const char* directory, const GameSet* game_set) {
    uint64_t image_size = game_set->c_image_size;
    uint8_t* image = (uint8_t*)calloc(image_size ? image_size : 1, 1);
    if (!image) return nullptr;
    uint64_t fill = 0;
    for (int i = 0; i < 8 && game_set->c_pairs[i].first; i++) {
        uint64_t first_size = 0, second_size = 0;
        uint8_t* first = load_rom_file(directory, game_set->c_pairs[i].first, &first_size);
        uint8_t* second = load_rom_file(directory, game_set->c_pairs[i].second, &second_size);
        if (!first || !second || first_size != second_size || fill + 2 * first_size > image_size) {
            free(first);
            free(second);
            free(image);
            return nullptr;
        }
        uint8_t* out = image + fill;
        for (uint64_t j = 0; j < first_size; j++) {
            out[2 * j] = first[j];
            out[2 * j + 1] = second[j];
        }
        free(first);
        free(second);
        fill += 2 * first_size;
    }
    return image;
}
