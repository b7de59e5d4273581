// A YM2610 on a test board for the sound tests: sample memory that logs
// every external read, register writes by pair, runs of generated frames,
// and measurements of frequency (rising zero crossings) and peak level.
#pragma once
#include <cmath>
#include <cstdlib>
#include <vector>

#include "sound/ym2610.h"

constexpr double kFrameRate = 8000000.0 / 144.0;

struct Read {
    uint32_t access_class, address;
};

// Sample memory for the chip, logging every read.
class TestBoard : public YmInterface {
public:
    uint8_t external_read(uint32_t access_class, uint32_t address) override {
        reads.push_back({access_class, address});
        return address < memory.size() ? memory[address] : 0;
    }
    std::vector<uint8_t> memory = std::vector<uint8_t>(0x10000, 0);
    std::vector<Read> reads;
};

struct Chip {
    TestBoard board;
    Ym2610 ym{board, 0x36};
    void reg(int pair, uint8_t address, uint8_t value) {
        ym.write(pair * 2, address);
        ym.write(pair * 2 + 1, value);
    }
    // n frames of one output (0 left, 1 right, 2 SSG).
    std::vector<int32_t> run(int n, int which) {
        std::vector<int32_t> v(n);
        for (int i = 0; i < n; i++) {
            int32_t o[3];
            ym.generate(o);
            v[i] = o[which];
        }
        return v;
    }
};

// Rising zero crossings of v (around its mean), in Hz, with interpolation;
// a crossing counts only after the signal went a tenth of its swing below.
inline double frequency(const std::vector<int32_t>& v) {
    double mean = 0, swing = 0;
    for (int32_t x : v) mean += x;
    mean /= v.size();
    for (int32_t x : v) swing = std::max(swing, std::abs(x - mean));
    double first = -1, last = -1;
    int count = 0;
    bool armed = false;
    for (size_t i = 1; i < v.size(); i++) {
        double a = v[i - 1] - mean, b = v[i] - mean;
        if (b < -0.1 * swing) armed = true;
        if (armed && a < 0 && b >= 0) {
            double t = (i - 1) + a / (a - b);
            if (first < 0) first = t;
            last = t;
            count++;
            armed = false;
        }
    }
    if (count < 2) return 0;
    return (count - 1) / (last - first) * kFrameRate;
}

inline int32_t peak(const std::vector<int32_t>& v) {
    int32_t p = 0;
    for (int32_t x : v) p = std::max(p, std::abs(x));
    return p;
}

