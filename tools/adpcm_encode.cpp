// adpcm_encode: makes V-ROM sample data for the YM2610 from 16-bit PCM.
//   adpcm_encode a IN.pcm OUT            ADPCM-A (plays at 18,519 Hz)
//   adpcm_encode b IN.pcm OUT [RATE]     ADPCM-B; prints delta-N for RATE Hz
//   adpcm_encode tone RATE HZ MS OUT     a decaying sine as PCM, for tests and the demo
// PCM files are raw signed 16-bit little-endian mono. The output is padded
// to whole 256-byte units; the line printed gives the 256-byte units to
// write into the start and end registers when the data sits at offset 0.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "adpcm_encode.h"

static const char kUsage[] =
    "usage: adpcm_encode a IN.pcm OUT\n"
    "       adpcm_encode b IN.pcm OUT [RATE]\n"
    "       adpcm_encode tone RATE HZ MS OUT.pcm\n";

static bool read_pcm(const char* path, std::vector<int16_t>* pcm) {
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    uint8_t b[2];
    while (fread(b, 1, 2, f) == 2) pcm->push_back((int16_t)(b[0] | b[1] << 8));
    fclose(f);
    return true;
}

static bool write_file(const char* path, const uint8_t* data, size_t size) {
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    bool ok = fwrite(data, 1, size, f) == size;
    return fclose(f) == 0 && ok;
}

static int encode(char kind, const char* in, const char* out, const char* rate) {
    std::vector<int16_t> pcm;
    if (!read_pcm(in, &pcm)) {
        fprintf(stderr, "error: cannot read %s\n", in);
        return 1;
    }
    std::vector<uint8_t> data = kind == 'a' ? adpcm_a_encode(pcm.data(), pcm.size())
                                            : adpcm_b_encode(pcm.data(), pcm.size());
    if (!write_file(out, data.data(), data.size())) {
        fprintf(stderr, "error: cannot write %s\n", out);
        return 1;
    }
    printf("%s: %zu samples, %zu bytes, units 0x0000-0x%04zX", out, pcm.size(), data.size(), data.size() / 256 - 1);
    if (kind == 'b' && rate) printf(", delta-N 0x%04X", adpcm_b_delta_n(atof(rate)));
    printf("\n");
    return 0;
}

static int tone(const char* rate_text, const char* hz_text, const char* ms_text, const char* out) {
    double rate = atof(rate_text), hz = atof(hz_text), ms = atof(ms_text);
    if (rate <= 0 || hz <= 0 || ms <= 0) {
        fputs(kUsage, stderr);
        return 2;
    }
    size_t n = (size_t)(rate * ms / 1000.0);
    std::vector<uint8_t> bytes(2 * n);
    for (size_t i = 0; i < n; i++) {
        double t = i / rate;
        double envelope = std::exp(-3.0 * t / (ms / 1000.0));
        int v = (int)std::lround(24000.0 * envelope * std::sin(2 * M_PI * hz * t));
        bytes[2 * i] = (uint8_t)(v & 0xFF);
        bytes[2 * i + 1] = (uint8_t)((v >> 8) & 0xFF);
    }
    if (!write_file(out, bytes.data(), bytes.size())) {
        fprintf(stderr, "error: cannot write %s\n", out);
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc >= 4 && (!strcmp(argv[1], "a") || !strcmp(argv[1], "b")) && argc <= 5 && !(argv[1][0] == 'a' && argc == 5))
        return encode(argv[1][0], argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
    if (argc == 6 && !strcmp(argv[1], "tone")) return tone(argv[2], argv[3], argv[4], argv[5]);
    fputs(kUsage, stderr);
    return 2;
}
