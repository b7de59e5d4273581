// ROM file loading. The P image is assembled from the game set's layout rows
// and the C image by interleaving file pairs byte by byte; other files are
// read from their start, at most as many bytes as the machine can use, so a
// huge (or sparse) file costs no more than one of the expected size. Only
// regular files are loaded: a directory, a FIFO or a device where a ROM file
// is expected counts as a file that cannot be opened, and the file is opened
// without blocking so that a FIFO without a writer cannot stall the start-up.
#include "rom_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "memory_map.h"

const char kMissingRoms[] = "error: missing ROM files; see docs/running.md for the expected set\n";

static bool build_path(char* path, const char* directory, const char* name) {
    int n = snprintf(path, kRomPathMax, "%s/%s", directory, name);
    return n >= 0 && (size_t)n < kRomPathMax;
}

// The descriptor of the regular file directory/name and its size, or -1
// after "error: cannot open %s".
static int open_rom(const char* directory, const char* name, uint64_t* size) {
    char path[kRomPathMax];
    if (!build_path(path, directory, name)) {
        // Refused rather than cut: a cut path could name another file.
        fprintf(stderr, "error: cannot open %s/%s\n", directory, name);
        return -1;
    }
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info;
    if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        close(fd);
        fd = -1;
    }
    if (fd < 0) {
        fprintf(stderr, "error: cannot open %s\n", path);
        return -1;
    }
    *size = (uint64_t)info.st_size;
    return fd;
}

// length bytes from offset of the file into out; false on a short read.
static bool read_at(int fd, uint8_t* out, uint64_t offset, uint64_t length) {
    while (length > 0) {
        size_t chunk = length < ((size_t)1 << 30) ? (size_t)length : (size_t)1 << 30;
        ssize_t n = pread(fd, out, chunk, (off_t)offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        offset += (uint64_t)n;
        length -= (uint64_t)n;
    }
    return true;
}

// The first length bytes of the file as a heap block, or null.
static uint8_t* read_block(int fd, uint64_t length) {
    uint8_t* data = (uint8_t*)malloc(length ? length : 1);
    if (data && !read_at(fd, data, 0, length)) {
        free(data);
        data = nullptr;
    }
    return data;
}

uint8_t* load_rom_file(const char* directory, const char* name, uint64_t max_bytes, uint64_t* out_size) {
    uint64_t size = 0;
    int fd = open_rom(directory, name, &size);
    if (fd < 0) return nullptr;
    if (size > max_bytes) size = max_bytes;
    uint8_t* data = read_block(fd, size);
    close(fd);
    if (data) *out_size = size;
    return data;
}

void byteswap16(uint8_t* buffer, uint64_t length) {
    for (uint64_t i = 0; i + 1 < length; i += 2) {
        uint8_t t = buffer[i];
        buffer[i] = buffer[i + 1];
        buffer[i + 1] = t;
    }
}

bool system_rom_fits(const char* name, uint64_t size) {
    if (size >= kSystemRomSize) return true;
    fprintf(stderr, "error: %s is not a 128 KB system ROM\n", name);
    return false;
}

// Each row's range is read straight into its place in the image. Every row
// is tried, so each missing or short file is named in one run; nothing more
// is read once one has failed.
uint8_t* load_rom_layout(const char* directory, const GameSet* game_set) {
    uint8_t* image = (uint8_t*)calloc(game_set->p_image_size ? game_set->p_image_size : 1, 1);
    if (!image) return nullptr;
    bool complete = true;
    for (int i = 0; i < 8 && game_set->p_layout[i].file; i++) {
        const RomLayoutEntry& row = game_set->p_layout[i];
        uint64_t size = 0;
        int fd = open_rom(directory, row.file, &size);
        if (fd < 0) {
            complete = false;
            continue;
        }
        if (size < (uint64_t)row.source_offset + row.length ||
            game_set->p_image_size < (uint64_t)row.dest_offset + row.length) {
            fprintf(stderr, "error: %s is smaller than the layout expects\n", row.file);
            complete = false;
        } else if (complete) {
            complete = read_at(fd, image + row.dest_offset, row.source_offset, row.length);
            if (complete && row.byte_swap) byteswap16(image + row.dest_offset, row.length);
        }
        close(fd);
    }
    if (!complete) {
        free(image);
        return nullptr;
    }
    return image;
}

static const char kEmptySpriteRom[] = "error: %s is empty\n";
static const char kPairSizesDiffer[] = "error: %s and %s differ in size (%" PRIu64 " and %" PRIu64 " bytes)\n";
static const char kPairDoesNotFit[] = "error: %s and %s do not fit into the sprite ROM image of %" PRIu64 " bytes\n";

// Whether the two opened files of a pair can be combined at fill: equal in
// size and within the room left; otherwise names the file or the pair at
// fault. A pair of two empty files combines to nothing.
static bool pair_fits(const RomPair& pair, uint64_t first_size, uint64_t second_size, uint64_t fill,
                      uint64_t image_size) {
    if (first_size != second_size) {
        if (first_size == 0 || second_size == 0)
            fprintf(stderr, kEmptySpriteRom, first_size == 0 ? pair.first : pair.second);
        else
            fprintf(stderr, kPairSizesDiffer, pair.first, pair.second, first_size, second_size);
        return false;
    }
    if (first_size > (image_size - fill) / 2) {
        fprintf(stderr, kPairDoesNotFit, pair.first, pair.second, image_size);
        return false;
    }
    return true;
}

// The sizes of a pair are checked before anything is read, so a pair that
// cannot fit is refused without reading it. Every pair is tried, so each
// file at fault is named in one run; a pair that cannot be combined takes no
// room, and nothing more is read once one pair has failed.
uint8_t* load_interleaved_roms(const char* directory, const GameSet* game_set) {
    uint64_t image_size = game_set->c_image_size;
    uint8_t* image = (uint8_t*)calloc(image_size ? image_size : 1, 1);
    if (!image) return nullptr;
    uint64_t fill = 0;
    bool complete = true;
    for (int i = 0; i < 8 && game_set->c_pairs[i].first; i++) {
        const RomPair& pair = game_set->c_pairs[i];
        uint64_t first_size = 0, second_size = 0;
        int first_fd = open_rom(directory, pair.first, &first_size);
        int second_fd = open_rom(directory, pair.second, &second_size);
        bool fits = first_fd >= 0 && second_fd >= 0 && pair_fits(pair, first_size, second_size, fill, image_size);
        uint8_t* first = fits && complete ? read_block(first_fd, first_size) : nullptr;
        uint8_t* second = first ? read_block(second_fd, second_size) : nullptr;
        if (first_fd >= 0) close(first_fd);
        if (second_fd >= 0) close(second_fd);
        uint8_t* out = image + fill;
        if (fits) fill += 2 * first_size;
        if (!second) {
            complete = false;
            free(first);
            continue;
        }
        for (uint64_t j = 0; j < first_size; j++) {
            out[2 * j] = first[j];
            out[2 * j + 1] = second[j];
        }
        free(first);
        free(second);
    }
    if (!complete) {
        free(image);
        return nullptr;
    }
    return image;
}

// Eight bytes at a time, read little-endian whatever the host, each step a
// multiply and a shift that spread every input bit over the whole state.
uint64_t image_digest(const uint8_t* bytes, uint64_t size) {
    const uint64_t k = 0x9E3779B97F4A7C15u;
    uint64_t h = size * k;
    uint64_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t w = 0;
        for (int b = 7; b >= 0; b--) w = w << 8 | bytes[i + (uint64_t)b];
        h = (h ^ w) * k;
        h ^= h >> 29;
    }
    uint64_t tail = 0;
    for (uint64_t b = size; b > i; b--) tail = tail << 8 | bytes[b - 1];
    h = (h ^ tail) * k;
    return h ^ (h >> 32);
}
