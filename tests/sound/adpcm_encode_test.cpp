// The ADPCM encoders of tools/adpcm_encode: what they write decodes to the
// input within the formats' precision, is padded to 256-byte units, and
// played by the chip from sample memory gives the tone that went in.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../../tools/adpcm_encode.h"
#include "ym_fixture.h"

namespace {

std::vector<int16_t> sine(double rate, double hz, size_t n, double amplitude) {
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; i++) v[i] = (int16_t)std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate));
    return v;
}

// Signal-to-error ratio in dB of decoded against the input (scaled).
template <typename State, typename Decode>
double snr(const std::vector<int16_t>& pcm, const std::vector<uint8_t>& data, State state, Decode decode,
           int shift) {
    // The state comes in by value, so decoding starts from the caller's start state and leaves
    // that untouched. Only pcm.size() nibbles are compared; the padding is ignored.
    double signal = 0, error = 0;
    for (size_t i = 0; i < pcm.size(); i++) {
        // The high nibble comes first: byte 0xA3 holds 0xA for an even sample and 3 for the next.
        uint32_t nibble = (i % 2 == 0) ? data[i / 2] >> 4 : data[i / 2] & 15;
        // Multiplies rather than shifts because d may be negative; a shift of 4 scales the
        // decoder's output by 16.
        int32_t d = decode(&state, nibble) * (1 << shift);
        signal += (double)pcm[i] * pcm[i];
        // The cast comes before the product: a difference of 50000 squared is 2.5e9, too big for
        // an int.
        error += (double)(pcm[i] - d) * (pcm[i] - d);
    }
    // 20 dB, the limit the tests use, means an error energy of one hundredth of the signal's.
    return 10 * std::log10(signal / error);
}

TEST(AdpcmEncode, ARoundTripsATone) {
    for (double hz : {220.0, 440.0, 1500.0}) {
        std::vector<int16_t> pcm = sine(18518.5, hz, 5000, 20000);
        std::vector<uint8_t> data = adpcm_a_encode(pcm.data(), pcm.size());
        // 5000 samples fill 2500 bytes, which padding takes to 2560, or ten units.
        EXPECT_EQ(data.size() % 256, 0u);
        EXPECT_GE(data.size() * 2, pcm.size());
        EXPECT_GT(snr(pcm, data, kAdpcmAStart, adpcm_a_decode, 4), 20.0) << hz;
    }
}

TEST(AdpcmEncode, BRoundTripsATone) {
    for (double hz : {220.0, 440.0, 3000.0}) {
        std::vector<int16_t> pcm = sine(22050, hz, 5000, 20000);
        std::vector<uint8_t> data = adpcm_b_encode(pcm.data(), pcm.size());
        EXPECT_EQ(data.size() % 256, 0u);
        EXPECT_GT(snr(pcm, data, kAdpcmBStart, adpcm_b_decode, 0), 20.0) << hz;
    }
}

TEST(AdpcmEncode, EmptyAndOddInputsArePadded) {
    std::vector<int16_t> none;
    // No input still gives one whole unit, not an empty vector.
    EXPECT_EQ(adpcm_a_encode(none.data(), 0).size(), 256u);
    std::vector<int16_t> three = {1000, 2000, 3000};
    EXPECT_EQ(adpcm_b_encode(three.data(), 3).size(), 256u);
    std::vector<int16_t> full(512, 0);
    // 512 samples fill 256 bytes exactly and get no extra unit; the 513th needs a 257th byte and
    // so a second unit.
    EXPECT_EQ(adpcm_a_encode(full.data(), 512).size(), 256u);
    full.push_back(0);
    EXPECT_EQ(adpcm_a_encode(full.data(), 513).size(), 512u);
}

TEST(AdpcmEncode, DeltaNForRates) {
    // 8 MHz / 144 is the full rate, worth 65536, so half of it gives 32768. Rates out of range are
    // held to 1 and 65535.
    EXPECT_EQ(adpcm_b_delta_n(8000000.0 / 144.0 / 2), 32768u);
    EXPECT_EQ(adpcm_b_delta_n(1e9), 65535u);
    EXPECT_EQ(adpcm_b_delta_n(0), 1u);
}

TEST(AdpcmEncode, TheChipPlaysEncodedSamplesAtTheirPitch) {
    // ADPCM-A at its fixed 18,519 Hz.
    {
        Chip c;
        std::vector<int16_t> pcm = sine(8000000.0 / 432, 440, 8000, 20000);
        std::vector<uint8_t> data = adpcm_a_encode(pcm.data(), pcm.size());
        for (size_t i = 0; i < data.size(); i++) c.board.memory[0x1000 + i] = data[i];
        // The last byte's address, inclusive: 4096 bytes from 0x1000 end at 0x1FFF. The registers
        // take addresses without their low byte, so the end is written as 0x1F and 0x00, which
        // fits because the data fills whole 256-byte units.
        uint32_t end = 0x1000 + (uint32_t)data.size() - 1;
        c.reg(1, 0x01, 0x3F);
        c.reg(1, 0x08, 0xDF);
        c.reg(1, 0x10, 0x10);
        c.reg(1, 0x18, 0x00);
        c.reg(1, 0x20, (uint8_t)(end >> 8));
        c.reg(1, 0x28, (uint8_t)(end >> 16));
        // Key on comes last, once the levels and both addresses are set.
        c.reg(1, 0x00, 0x01);
        std::vector<int32_t> v = c.run(20000, 0);
        EXPECT_NEAR(frequency(v), 440, 2);
        EXPECT_GT(peak(v), 4 * 1000);
    }
    // ADPCM-B at 22,050 Hz through delta-N.
    {
        Chip c;
        std::vector<int16_t> pcm = sine(22050, 440, 8000, 20000);
        std::vector<uint8_t> data = adpcm_b_encode(pcm.data(), pcm.size());
        for (size_t i = 0; i < data.size(); i++) c.board.memory[0x2000 + i] = data[i];
        uint32_t end = 0x2000 + (uint32_t)data.size() - 1;
        // 22050 of 55555.6 Hz is about 26011 of 65536, or 0x659B, written as 0x9B to the low
        // register and 0x65 to the high one.
        uint32_t delta_n = adpcm_b_delta_n(22050);
        c.reg(0, 0x11, 0xC0);
        c.reg(0, 0x12, 0x20);
        c.reg(0, 0x13, 0x00);
        c.reg(0, 0x14, (uint8_t)(end >> 8));
        c.reg(0, 0x15, (uint8_t)(end >> 16));
        c.reg(0, 0x19, (uint8_t)delta_n);
        c.reg(0, 0x1A, (uint8_t)(delta_n >> 8));
        c.reg(0, 0x1B, 0xFF);
        // The start bit goes in last, after the addresses, delta-N and level it plays with.
        c.reg(0, 0x10, 0x80);
        std::vector<int32_t> v = c.run(18000, 1);
        EXPECT_NEAR(frequency(v), 440, 2);
        EXPECT_GT(peak(v), 5000);
    }
}

}  // namespace
