// The PNG writer for screenshots: one IHDR, one IDAT holding a zlib stream
// of stored (uncompressed) deflate blocks over unfiltered RGB rows, and IEND.
// It needs no image or compression library: the CRC-32 of the chunks and the
// Adler-32 of the zlib stream are computed here. Every write and the close
// are checked, and the picture is written aside and put in place only when
// whole, so a file reported as written is complete and a failed write leaves
// the old picture as it was.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "../core/replace_file.h"
#include "output.h"

static constexpr uint32_t kMaxStoredBlock = 65535;  // LEN of a stored block is 16 bits
static constexpr uint32_t kAdlerModulus = 65521;

static uint32_t crc_table[256];

static void build_crc_table() {
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        crc_table[n] = c;
    }
}

uint32_t png_crc32(uint32_t crc, const uint8_t* data, uint64_t length) {
    if (crc_table[1] == 0) build_crc_table();
    uint32_t r = ~crc;
    for (uint64_t i = 0; i < length; i++) r = (r >> 8) ^ crc_table[(r ^ data[i]) & 0xFF];
    return ~r;
}

static void put_be32(uint8_t* out, uint32_t value) {
    out[0] = (uint8_t)(value >> 24);
    out[1] = (uint8_t)(value >> 16);
    out[2] = (uint8_t)(value >> 8);
    out[3] = (uint8_t)value;
}

static bool write_all(FILE* file, const void* data, size_t length) {
    return length == 0 || fwrite(data, 1, length, file) == length;
}

int png_write_chunk(FILE* file, const char* type, const uint8_t* data, uint32_t length) {
    uint8_t head[8];
    put_be32(head, length);
    memcpy(head + 4, type, 4);
    uint8_t tail[4];
    put_be32(tail, png_crc32(png_crc32(0, head + 4, 4), data, data ? length : 0));
    if (!write_all(file, head, sizeof head)) return -1;
    if (length != 0 && !write_all(file, data, length)) return -1;
    return write_all(file, tail, sizeof tail) ? 0 : -1;
}

static uint64_t zlib_stored_size(uint64_t raw_size) {
    uint64_t blocks = raw_size == 0 ? 1 : (raw_size + kMaxStoredBlock - 1) / kMaxStoredBlock;
    return 2 + raw_size + 5 * blocks + 4;
}

// The zlib stream of raw_size bytes of raw, into out (zlib_stored_size bytes).
static void build_zlib_stored(const uint8_t* raw, uint64_t raw_size, uint8_t* out) {
    uint8_t* p = out;
    *p++ = 0x78;  // deflate, 32 KB window
    *p++ = 0x01;  // no preset dictionary, fastest level; 0x7801 is a multiple of 31
    uint32_t a = 1, b = 0;
    uint64_t done = 0;
    do {
        uint32_t len = (uint32_t)(raw_size - done < kMaxStoredBlock ? raw_size - done : kMaxStoredBlock);
        bool final = done + len == raw_size;
        p[0] = final ? 1 : 0;  // BFINAL in bit 0, BTYPE 00 (stored)
        p[1] = (uint8_t)len;
        p[2] = (uint8_t)(len >> 8);
        p[3] = (uint8_t)~len;
        p[4] = (uint8_t)(~len >> 8);
        p += 5;
        memcpy(p, raw + done, len);
        for (uint32_t i = 0; i < len; i++) {
            a = (a + p[i]) % kAdlerModulus;
            b = (b + a) % kAdlerModulus;
        }
        p += len;
        done += len;
    } while (done < raw_size);
    put_be32(p, (b << 16) | a);
}

int png_write_rgb(const char* path, const uint32_t* pixels, int width, int height) {
    static const uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    uint64_t row_bytes = 1 + 3 * (uint64_t)width;
    uint64_t raw_size = row_bytes * (uint64_t)height;
    uint64_t zlib_size = zlib_stored_size(raw_size);
    if (width < 1 || height < 1 || zlib_size > 0xFFFFFFFFu) {
        errno = EINVAL;
        return -1;
    }

    ReplaceFile output;
    if (replace_open(&output, path) != 0) return -1;
    FILE* file = output.stream;
    uint8_t* raw = (uint8_t*)malloc(raw_size);
    uint8_t* zlib = (uint8_t*)malloc(zlib_size);
    bool ok = raw && zlib;
    if (!ok) errno = ENOMEM;
    if (ok) {
        uint8_t* p = raw;
        for (int y = 0; y < height; y++) {
            const uint32_t* row = pixels + (uint64_t)y * width;
            *p++ = 0;  // filter type None
            for (int x = 0; x < width; x++) {
                *p++ = (uint8_t)(row[x] >> 16);
                *p++ = (uint8_t)(row[x] >> 8);
                *p++ = (uint8_t)row[x];
            }
        }
        build_zlib_stored(raw, raw_size, zlib);

        uint8_t ihdr[13];
        put_be32(ihdr, (uint32_t)width);
        put_be32(ihdr + 4, (uint32_t)height);
        ihdr[8] = 8;   // bit depth
        ihdr[9] = 2;   // truecolour RGB
        ihdr[10] = 0;  // deflate
        ihdr[11] = 0;  // adaptive filtering (every row uses None)
        ihdr[12] = 0;  // no interlace
        ok = write_all(file, kSignature, sizeof kSignature) && png_write_chunk(file, "IHDR", ihdr, 13) == 0 &&
             png_write_chunk(file, "IDAT", zlib, (uint32_t)zlib_size) == 0 &&
             png_write_chunk(file, "IEND", nullptr, 0) == 0;
    }
    free(raw);
    free(zlib);
    return replace_finish(&output, ok);
}
