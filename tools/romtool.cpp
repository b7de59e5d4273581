// romtool: builds the data files of halvorn's own ROM set.
//   pack OUT SIZE [--slot N] [--swap] [--fill B] [IN...]   binaries into a ROM image
//   fix OUT [--shadow]                                       the font as a fix (S) ROM
//   sprites OUT1 OUT2                                        the sprite tiles as a C ROM pair
//   lo OUT                                                   the vertical shrink table
//   patch OUT IN OFFSET BYTE                                 a copy of IN with one byte changed
// pack places input i at i x slot (slot defaults to SIZE), fills the rest
// and can swap the bytes of every 16-bit word, the order the loader undoes.
// Every output is written whole or the tool fails with exit code 1.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "font5x7.h"

typedef std::vector<uint8_t> Bytes;

static bool write_file(const char* path, const Bytes& data) {
    FILE* f = fopen(path, "wb");
    if (!f) {
        fprintf(stderr, "romtool: cannot create %s\n", path);
        return false;
    }
    bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
    ok &= fclose(f) == 0;
    if (!ok) fprintf(stderr, "romtool: cannot write %s\n", path);
    return ok;
}

static bool read_file(const char* path, Bytes* out) {
    FILE* f = fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "romtool: cannot open %s\n", path);
        return false;
    }
    out->clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out->insert(out->end(), buffer, buffer + n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

static bool parse_number(const char* text, uint64_t* out) {
    char* end = nullptr;
    unsigned long long value = strtoull(text, &end, 0);
    if (!*text || *end) {
        fprintf(stderr, "romtool: not a number: %s\n", text);
        return false;
    }
    *out = value;
    return true;
}

static int cmd_pack(int argc, char** argv) {
    if (argc < 2) return 2;
    const char* out_path = argv[0];
    uint64_t size = 0, slot = 0, fill = 0;
    bool swap = false;
    if (!parse_number(argv[1], &size)) return 1;
    slot = size;
    std::vector<const char*> inputs;
    for (int i = 2; i < argc; i++) {
        if (!strcmp(argv[i], "--swap")) {
            swap = true;
        } else if (!strcmp(argv[i], "--slot") && i + 1 < argc) {
            if (!parse_number(argv[++i], &slot)) return 1;
        } else if (!strcmp(argv[i], "--fill") && i + 1 < argc) {
            if (!parse_number(argv[++i], &fill)) return 1;
        } else {
            inputs.push_back(argv[i]);
        }
    }
    Bytes image(size, (uint8_t)fill);
    for (size_t i = 0; i < inputs.size(); i++) {
        Bytes data;
        if (!read_file(inputs[i], &data)) return 1;
        if (data.size() > slot || (i + 1) * slot > size) {
            fprintf(stderr, "romtool: %s does not fit its %llu-byte slot\n", inputs[i], (unsigned long long)slot);
            return 1;
        }
        memcpy(image.data() + i * slot, data.data(), data.size());
    }
    if (swap)
        for (size_t i = 0; i + 1 < image.size(); i += 2) {
            uint8_t t = image[i];
            image[i] = image[i + 1];
            image[i + 1] = t;
        }
    return write_file(out_path, image) ? 0 : 1;
}

// Fix tiles: 8 x 8 pixels, 32 bytes; row r keeps columns 0-1 at byte 16 + r,
// 2-3 at 24 + r, 4-5 at r and 6-7 at 8 + r, the left pixel in the low nibble.
static void put_fix_tile(uint8_t* tile, const uint8_t pixels[8][8]) {
    static const int kColumnPairByte[4] = {16, 24, 0, 8};
    for (int r = 0; r < 8; r++)
        for (int pair = 0; pair < 4; pair++)
            tile[kColumnPairByte[pair] + r] = (uint8_t)(pixels[r][2 * pair] | pixels[r][2 * pair + 1] << 4);
}

// Tiles 0x20-0x7E are the characters (colour 1, with a colour-2 shadow one
// pixel down and right when asked), 0x7F a solid block of colour 1 and
// 0x80 + n a solid block of colour n; all other tiles are empty.
static int cmd_fix(int argc, char** argv) {
    if (argc < 1) return 2;
    bool shadow = argc > 1 && !strcmp(argv[1], "--shadow");
    const int kTiles = 4096;
    Bytes rom(kTiles * 32, 0);
    for (int t = 0x20; t <= 0x8F; t++) {
        uint8_t pixels[8][8] = {};
        if (t < 0x7F) {
            int ch = (t >= 'a' && t <= 'z') ? t - 32 : t;
            if (ch > kFontLast) ch = '?';
            const uint8_t* glyph = kFont5x7[ch - kFontFirst];
            for (int y = 0; y < 7; y++)
                for (int x = 0; x < 5; x++)
                    if (glyph[y] & (0x10 >> x)) pixels[y][x + 1] = 1;
            // The shadow falls one pixel down and right, never over the glyph.
            for (int y = 0; shadow && y < 7; y++)
                for (int x = 0; x < 5; x++)
                    if (glyph[y] & (0x10 >> x) && !pixels[y + 1][x + 2]) pixels[y + 1][x + 2] = 2;
        } else {
            uint8_t colour = t == 0x7F ? 1 : (uint8_t)(t - 0x80);
            memset(pixels, colour, sizeof pixels);
        }
        put_fix_tile(&rom[t * 32], pixels);
    }
    return write_file(argv[0], rom) ? 0 : 1;
}

// Sprite tiles: 16 x 16 pixels, 128 bytes of the interleaved image; bytes
// 64 + 4r .. 67 + 4r hold row r's columns 0-7, bytes 4r .. 4r + 3 its
// columns 8-15; column c of a half is bit c of each byte, and the colour is
// b0 bit 0, b2 bit 1, b1 bit 2, b3 bit 3.
static void put_sprite_tile(uint8_t* tile, const uint8_t pixels[16][16]) {
    memset(tile, 0, 128);
    for (int r = 0; r < 16; r++)
        for (int x = 0; x < 16; x++) {
            uint8_t p = pixels[r][x];
            uint8_t* group = tile + (x < 8 ? 64 : 0) + 4 * r;
            int bit = x & 7;
            group[0] |= (uint8_t)(((p >> 0) & 1) << bit);
            group[2] |= (uint8_t)(((p >> 1) & 1) << bit);
            group[1] |= (uint8_t)(((p >> 2) & 1) << bit);
            group[3] |= (uint8_t)(((p >> 3) & 1) << bit);
        }
}

// The sprite picture set, one function per kind of tile. Coordinates are
// doubled so that pixel centres fall on odd numbers.
static void spinner_frame(int k, uint8_t pixels[16][16]) {
    static const int kDotX[8] = {10, 7, 0, -7, -10, -7, 0, 7};
    static const int kDotY[8] = {0, 7, 10, 7, 0, -7, -10, -7};
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            int dx = 2 * x + 1 - 16, dy = 2 * y + 1 - 16;
            int d2 = dx * dx + dy * dy;
            int ex = dx - kDotX[k], ey = dy - kDotY[k];
            uint8_t p = 0;
            if (d2 >= 100 && d2 <= 196) p = 2;
            if (ex * ex + ey * ey <= 20) p = 3;
            pixels[y][x] = p;
        }
}

static void flip_glyph(uint8_t pixels[16][16]) {
    // A large "F" with a marker dot: different under every flip.
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            bool stem = x >= 3 && x <= 5 && y >= 2 && y <= 13;
            bool top = y >= 2 && y <= 4 && x >= 3 && x <= 12;
            bool middle = y >= 7 && y <= 8 && x >= 3 && x <= 9;
            bool dot = x >= 11 && x <= 12 && y >= 12 && y <= 13;
            uint8_t p = 0;
            if (x == 0 || y == 0 || x == 15 || y == 15) p = 5;
            if (stem || top || middle) p = 4;
            if (dot) p = 6;
            pixels[y][x] = p;
        }
}

static void ball_tile(int column, int row, uint8_t pixels[16][16]) {
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            int px = 2 * (column * 16 + x) + 1 - 64, py = 2 * (row * 16 + y) + 1 - 64;
            int d2 = px * px + py * py;
            uint8_t p = 0;
            if (d2 <= 58 * 58) {
                int hx = px + 20, hy = py + 20;
                int shade = (hx * hx + hy * hy) / 600;  // 0 at the highlight, growing outwards
                p = (uint8_t)(shade > 13 ? 14 : shade + 1);
            }
            if (d2 > 58 * 58 && d2 <= 62 * 62) p = 15;
            pixels[y][x] = p;
        }
}

static void stripe_tile(uint8_t pixels[16][16]) {
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) pixels[y][x] = ((x + y) & 7) < 4 ? 7 : 8;
}

static int cmd_sprites(int argc, char** argv) {
    if (argc < 2) return 2;
    const int kTiles = 1024;  // 64 KB per file
    Bytes image(kTiles * 128, 0);
    uint8_t pixels[16][16];
    memset(pixels, 1, sizeof pixels);
    put_sprite_tile(&image[1 * 128], pixels);
    for (int k = 0; k < 8; k++) {
        spinner_frame(k, pixels);
        put_sprite_tile(&image[(8 + k) * 128], pixels);
    }
    flip_glyph(pixels);
    put_sprite_tile(&image[16 * 128], pixels);
    for (int column = 0; column < 4; column++)
        for (int row = 0; row < 4; row++) {
            ball_tile(column, row, pixels);
            put_sprite_tile(&image[(32 + column * 4 + row) * 128], pixels);
        }
    stripe_tile(pixels);
    put_sprite_tile(&image[48 * 128], pixels);
    // Byte 2k of the interleaved image lives in the first file, 2k + 1 in the second.
    Bytes first(image.size() / 2), second(image.size() / 2);
    for (size_t k = 0; k < first.size(); k++) {
        first[k] = image[2 * k];
        second[k] = image[2 * k + 1];
    }
    return write_file(argv[0], first) && write_file(argv[1], second) ? 0 : 1;
}

// Row s (vertical shrink s) maps line u of a sprite's upper half to the
// source line u x 256 / (s + 1), as tile slot (high nibble) and tile row
// (low nibble); lines past s, which a shrunk sprite does not show, point at
// the last line.
static int cmd_lo(int argc, char** argv) {
    if (argc < 1) return 2;
    Bytes table(65536, 0);
    for (int s = 0; s < 256; s++)
        for (int u = 0; u < 256; u++) table[s * 256 + u] = (uint8_t)(u <= s ? u * 256 / (s + 1) : 0xFF);
    return write_file(argv[0], table) ? 0 : 1;
}

// A ROM file that differs from another in one byte, for the runs that
// must notice a changed ROM set.
static int cmd_patch(int argc, char** argv) {
    if (argc != 4) return 2;
    Bytes data;
    uint64_t offset = 0, value = 0;
    if (!read_file(argv[1], &data) || !parse_number(argv[2], &offset) || !parse_number(argv[3], &value)) return 1;
    if (offset >= data.size() || value > 0xFF) {
        fprintf(stderr, "romtool: %s has no byte %s or %s is not a byte\n", argv[1], argv[2], argv[3]);
        return 1;
    }
    data[offset] = (uint8_t)value;
    return write_file(argv[0], data) ? 0 : 1;
}

int main(int argc, char** argv) {
    static const char kUsage[] =
        "usage: romtool pack OUT SIZE [--slot N] [--swap] [--fill B] [IN...]\n"
        "       romtool fix OUT [--shadow]\n"
        "       romtool sprites OUT1 OUT2\n"
        "       romtool lo OUT\n"
        "       romtool patch OUT IN OFFSET BYTE\n";
    int result = 2;
    if (argc >= 2) {
        if (!strcmp(argv[1], "pack")) result = cmd_pack(argc - 2, argv + 2);
        else if (!strcmp(argv[1], "fix")) result = cmd_fix(argc - 2, argv + 2);
        else if (!strcmp(argv[1], "sprites")) result = cmd_sprites(argc - 2, argv + 2);
        else if (!strcmp(argv[1], "lo")) result = cmd_lo(argc - 2, argv + 2);
        else if (!strcmp(argv[1], "patch")) result = cmd_patch(argc - 2, argv + 2);
    }
    if (result == 2) fputs(kUsage, stderr);
    return result;
}
