// The YM2610 chip as physics: pitches of the SSG and of FM operators measured
// from generated frames, total level steps, each algorithm's carriers,
// release, pan, masked channels, SSG envelope shapes, LFO depth, SSG-EG,
// channel 3 special mode, and both ADPCM decoders on hand-computed nibbles,
// including the exact sample reads and the end flags of ADPCM-A and ADPCM-B.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "sound/adpcm_codec.h"
#include "sound/ym2610.h"
#include "ym_fixture.h"

namespace {

// FM channel index ch (1, 2, 4 or 5): algorithm, operators by total level
// (operator order 1-4), instant attack, no decay, fastest release.
void fm_voice(Chip& c, int ch, int algorithm, const int tl[4], int multiple = 1) {
    // Channels 0-2 live in register bank 0 and 3-5 in bank 1, so channel 4 becomes bank 1,
    // position 1 within the bank.
    int pair = ch / 3, cin = ch % 3;
    // Register slots run four apart with operator 3 ahead of operator 2, so the two middle offsets
    // are swapped here to let callers list levels in operator order.
    static const int kOffset[4] = {0, 8, 4, 12};  // operators 1, 2, 3, 4
    for (int i = 0; i < 4; i++) {
        int base = cin + kOffset[i];
        c.reg(pair, 0x30 + base, multiple & 15);
        c.reg(pair, 0x40 + base, tl[i]);
        c.reg(pair, 0x50 + base, 0x1F);
        c.reg(pair, 0x60 + base, 0);
        c.reg(pair, 0x70 + base, 0);
        // Sustain level 0 with release rate 15. Tests that need a real decay or a slower release
        // overwrite this and the rate registers after calling fm_voice, before key on.
        c.reg(pair, 0x80 + base, 0x0F);
        c.reg(pair, 0x90 + base, 0);
    }
    c.reg(pair, 0xB0 + cin, algorithm);
    c.reg(pair, 0xB4 + cin, 0xC0);
}

void fm_pitch(Chip& c, int ch, int fnum, int block) {
    int pair = ch / 3, cin = ch % 3;
    // The high byte goes first: the chip holds block and upper F-number bits until the low byte is
    // written, then applies both together. For fnum 1038, block 4, this writes 0x24 and then 0x0E.
    c.reg(pair, 0xA4 + cin, (block << 3) | (fnum >> 8));
    c.reg(pair, 0xA0 + cin, fnum & 0xFF);
}

void fm_key(Chip& c, int ch, int slots) {
    // The key code skips the value 3: channels 0-2 are codes 0-2 and channels 3-5 are codes 4-6.
    // The register sits in bank 0 for both halves. Bits of slots select operators 1-4; 0 releases
    // all four.
    int code = (ch / 3) * 4 + ch % 3;
    c.reg(0, 0x28, (slots << 4) | code);
}

// Under algorithm 7 every operator is a carrier, so silencing three of them leaves the plain sine
// of operator 1, which frequency and level checks can measure directly.
const int kOnlyOp1[4] = {0, 127, 127, 127};

TEST(Ym2610Fm, PitchFollowsFnumBlockAndMultiple) {
    struct Row {
        const char* name;
        int fnum, block, multiple;
    } rows[] = {
        {"A4-ish fnum 1038 block 4", 1038, 4, 1},
        {"fnum 600 block 3", 600, 3, 1},
        {"fnum 1038 block 2", 1038, 2, 1},
        {"multiple 3", 700, 3, 3},
        {"multiple 0 halves", 1000, 5, 0},
        {"block 7", 300, 7, 2},
    };
    for (const Row& r : rows) {
        Chip c;
        fm_voice(c, 1, 7, kOnlyOp1, r.multiple);
        fm_pitch(c, 1, r.fnum, r.block);
        fm_key(c, 1, 0xF);
        // These first 200 frames are generated and dropped, so the measurement starts on a running
        // tone.
        c.run(200, 0);
        double measured = frequency(c.run(20000, 0));
        double mul = r.multiple ? r.multiple : 0.5;
        // The phase counter spans 2^20 units per cycle and advances by fnum x 2^(block - 1) x
        // multiple each frame. For 1038, block 4, multiple 1 that is 8304 units; multiple 0 counts
        // as one half.
        double expected = r.fnum * std::ldexp(1.0, r.block - 1) * mul * kFrameRate / 1048576.0;
        EXPECT_NEAR(measured, expected, expected * 0.002) << r.name;
    }
}

TEST(Ym2610Fm, DetuneMovesThePhaseStepByItsTable) {
    // fnum 1038, block 4: key code 18, where detune 3 is 9 phase-step units.
    struct Row {
        int detune, offset;
    } rows[] = {{0, 0}, {3, 9}, {7, -9}, {1, 3}, {5, -3}};
    for (const Row& r : rows) {
        Chip c;
        fm_voice(c, 1, 7, kOnlyOp1);
        // Detune sits above the multiple in the same register, so the multiple of 1 has to be
        // written again. Values 5 to 7 mirror 1 to 3 with the opposite sign.
        c.reg(0, 0x31, (uint8_t)(r.detune << 4 | 1));
        fm_pitch(c, 1, 1038, 4);
        fm_key(c, 1, 0xF);
        double expected = (((1038 << 4) >> 1) + r.offset) * kFrameRate / 1048576.0;
        // The tolerance must be finer than the smallest detune: 3 units on a step of 8304 is 0.036
        // percent, so 0.02 percent still tells it from no detune.
        EXPECT_NEAR(frequency(c.run(40000, 0)), expected, expected * 0.0002) << "detune " << r.detune;
    }
}

// Frames from key on until the operator is within 1 dB of full level.
int attack_frames(int attack_rate) {
    Chip c;
    fm_voice(c, 1, 7, kOnlyOp1);
    // Replaces the instant attack set by fm_voice, with key scaling left at 0. It has to precede
    // key on, which starts the attack.
    c.reg(0, 0x51, (uint8_t)attack_rate);
    fm_pitch(c, 1, 1000, 4);
    fm_key(c, 1, 0xF);
    for (int block = 0; block < 2000; block++) {
        // The result is the start of the 50-frame window that reached the level, so it is a
        // multiple of 50. 0 means the first window was already loud: at this pitch a cycle lasts
        // 131 frames and its first crest falls near frame 33.
        if (peak(c.run(50, 0)) > 8191 * 0.891) return block * 50;
    }
    // Reached only if 100000 frames pass without getting loud.
    return -1;
}

TEST(Ym2610Fm, AttackTimeHalvesEveryTwoRateSteps) {
    int t16 = attack_frames(16), t18 = attack_frames(18), t20 = attack_frames(20);
    // Stops the test before the divisions below if the fastest of the three timings is 0 or the -1
    // of a failed attack.
    ASSERT_GT(t20, 0);
    EXPECT_NEAR((double)t16 / t18, 2.0, 0.4);
    EXPECT_NEAR((double)t18 / t20, 2.0, 0.4);
    EXPECT_EQ(attack_frames(31), 0);
}

// The effective rate is twice the register rate plus the key scaling: 20 + 3 = 23 for KS 0 and 20
// + 31 = 51 for KS 3. Speed doubles every four steps, so 28 steps give a factor near 128, far
// above the 8 demanded.
TEST(Ym2610Fm, KeyScalingSpeedsUpHighNotes) {
    // Decay rate 10 at block 7: key code 31 adds 31 >> (3 - KS) to the rate.
    int frames_to_fall[2];
    for (int ks : {0, 3}) {
        Chip c;
        fm_voice(c, 1, 7, kOnlyOp1);
        c.reg(0, 0x51, (uint8_t)(ks << 6 | 31));
        c.reg(0, 0x61, 10);
        // Sustain level 15 keeps the envelope in its decay phase past the 20 dB drop being timed.
        // With a higher sustain level it would stop early, since fm_voice sets the sustain rate to
        // 0.
        c.reg(0, 0x81, 0xFF);
        fm_pitch(c, 1, 2000, 7);
        fm_key(c, 1, 0xF);
        // Counts in windows of 20 frames until the peak is a tenth of full level (819 of 8191).
        // The limit of 400000 frames ends the loop if the level never falls.
        int n = 0;
        while (n < 400000 && peak(c.run(20, 0)) > 819) n += 20;
        frames_to_fall[ks ? 1 : 0] = n;
    }
    EXPECT_GT(frames_to_fall[0], 8 * frames_to_fall[1]);
}

TEST(Ym2610Fm, TotalLevelIsThreeQuartersOfADecibelPerStep) {
    int32_t reference = 0;
    // Level 0 must come first, because it sets the reference that the other rows are divided by.
    for (int tl : {0, 1, 8, 16, 24, 40}) {
        Chip c;
        const int levels[4] = {tl, 127, 127, 127};
        fm_voice(c, 2, 7, levels);
        fm_pitch(c, 2, 1000, 3);
        fm_key(c, 2, 0xF);
        c.run(100, 0);
        int32_t p = peak(c.run(4000, 0));
        if (tl == 0) {
            reference = p;
            EXPECT_GT(p, 8000);
            continue;
        }
        double db = 20 * std::log10((double)reference / p);
        // Eight steps make one octave (6.02 dB), as the chip computes it.
        EXPECT_NEAR(db, 0.7526 * tl, 0.1) << "TL " << tl;
    }
}

TEST(Ym2610Fm, EachAlgorithmSoundsOnlyThroughItsCarriers) {
    // Carriers of operators 1-4 by algorithm.
    const bool carriers[8][4] = {
        {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1},
        {0, 1, 0, 1}, {0, 1, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1},
    };
    // One operator at a time is at full level and the other three are silent. A modulator may then
    // run at full strength, yet the output must be exactly 0 because the carriers are muted.
    for (int alg = 0; alg < 8; alg++) {
        for (int op = 0; op < 4; op++) {
            Chip c;
            int levels[4] = {127, 127, 127, 127};
            levels[op] = 0;
            fm_voice(c, 4, alg, levels);
            fm_pitch(c, 4, 900, 4);
            fm_key(c, 4, 0xF);
            int32_t p = peak(c.run(2000, 1));
            if (carriers[alg][op]) EXPECT_GT(p, 8000) << "algorithm " << alg << " operator " << op + 1;
            else EXPECT_EQ(p, 0) << "algorithm " << alg << " operator " << op + 1;
        }
    }
}

TEST(Ym2610Fm, ModulationAndFeedbackChangeTheTimbre) {
    // Algorithm 0 with operator 1 at full level modulates operator 4 through
    // 2 and 3: the waveform is no longer the bare sine of the same peak.
    Chip plain, modulated, feedback;
    const int carrier_only[4] = {127, 127, 127, 0};
    const int chain[4] = {0, 0, 0, 0};
    fm_voice(plain, 1, 0, carrier_only);
    fm_voice(modulated, 1, 0, chain);
    fm_voice(feedback, 1, 7, kOnlyOp1);
    // Feedback 7 with algorithm 7. Without the feedback, operator 1 would give the same sine as
    // operator 4 does in the plain chip, so any difference comes from the feedback.
    feedback.reg(0, 0xB1, 7 << 3 | 7);
    for (Chip* c : {&plain, &modulated, &feedback}) {
        fm_pitch(*c, 1, 800, 4);
        fm_key(*c, 1, 0xF);
    }
    // All three chips share pitch and key-on frame, so their samples can be compared index by
    // index.
    std::vector<int32_t> a = plain.run(3000, 0), b = modulated.run(3000, 0), f = feedback.run(3000, 0);
    int differ_b = 0, differ_f = 0;
    for (int i = 0; i < 3000; i++) {
        // Each comparison adds 1 when the samples differ by more than 500, about 6 percent of full
        // level. More than a third of the frames must differ.
        differ_b += std::abs(a[i] - b[i]) > 500;
        differ_f += std::abs(a[i] - f[i]) > 500;
    }
    EXPECT_GT(differ_b, 1000);
    EXPECT_GT(differ_f, 1000);
}

TEST(Ym2610Fm, ReleaseFallsToSilence) {
    Chip c;
    fm_voice(c, 5, 7, kOnlyOp1);
    fm_pitch(c, 5, 1000, 4);
    fm_key(c, 5, 0xF);
    EXPECT_GT(peak(c.run(500, 0)), 8000);
    fm_key(c, 5, 0);
    // Release rate 15 runs at the top rate: 8 steps of 1024 every third sample.
    EXPECT_GT(peak(c.run(100, 0)), 0);
    // At 8 steps every third sample the 1024 steps take 128 updates, or 384 frames. With the 100
    // frames above, 500 have passed by the end of this run.
    c.run(400, 0);
    EXPECT_EQ(peak(c.run(2000, 0)), 0);
}

TEST(Ym2610Fm, SlowReleaseTakesLonger) {
    Chip c;
    fm_voice(c, 5, 7, kOnlyOp1);
    c.reg(1, 0x82, 0x03);  // operator 1 of channel 5: release rate 3
    fm_pitch(c, 5, 1000, 4);
    fm_key(c, 5, 0xF);
    c.run(500, 0);
    fm_key(c, 5, 0);
    EXPECT_GT(peak(c.run(5000, 0)), 0);
}

TEST(Ym2610Fm, DecayStopsAtTheSustainLevel) {
    Chip c;
    fm_voice(c, 1, 7, kOnlyOp1);
    c.reg(0, 0x61, 0x1F);  // decay rate 31
    c.reg(0, 0x81, 0x4F);  // sustain level 4: 12 dB down
    fm_pitch(c, 1, 1000, 4);
    fm_key(c, 1, 0xF);
    // Lets the decay reach its sustain level. The sustain rate of 0 from fm_voice then holds it
    // there, so the peak measured next is steady near 2057 (8191 less 12 dB).
    c.run(3000, 0);
    int32_t p = peak(c.run(2000, 0));
    EXPECT_NEAR(20 * std::log10(8191.0 / p), 12.0, 0.3);
}

TEST(Ym2610Fm, PanRoutesChannels) {
    struct Row {
        int pan;
        bool left, right;
    } rows[] = {{0xC0, true, true}, {0x80, true, false}, {0x40, false, true}, {0x00, false, false}};
    for (const Row& r : rows) {
        Chip c;
        fm_voice(c, 2, 7, kOnlyOp1);
        // Bit 7 enables left and bit 6 right. This overwrites the 0xC0 that fm_voice wrote for
        // channel 2.
        c.reg(0, 0xB6, r.pan);
        fm_pitch(c, 2, 1000, 4);
        fm_key(c, 2, 0xF);
        int32_t l = 0, rr = 0;
        // Calls generate directly because both sides are needed from the same frames, while run
        // returns one output.
        for (int i = 0; i < 1000; i++) {
            int32_t o[3];
            c.ym.generate(o);
            l = std::max(l, std::abs(o[0]));
            rr = std::max(rr, std::abs(o[1]));
        }
        EXPECT_EQ(l > 0, r.left) << std::hex << r.pan;
        EXPECT_EQ(rr > 0, r.right) << std::hex << r.pan;
    }
}

// Channels 0 and 3, the first of each bank, have no output on this chip. They are programmed and
// keyed like the others and must stay at 0 on both sides.
TEST(Ym2610Fm, MaskedChannelsAreSilent) {
    for (int ch : {0, 3}) {
        Chip c;
        fm_voice(c, ch, 7, kOnlyOp1);
        fm_pitch(c, ch, 1000, 4);
        fm_key(c, ch, 0xF);
        EXPECT_EQ(peak(c.run(1000, 0)), 0) << "channel " << ch;
        EXPECT_EQ(peak(c.run(1000, 1)), 0) << "channel " << ch;
    }
}

TEST(Ym2610Fm, KeyOnPerOperator) {
    Chip c;
    const int all[4] = {0, 0, 0, 0};
    fm_voice(c, 1, 7, all);
    fm_pitch(c, 1, 1000, 4);
    fm_key(c, 1, 0x1);  // operator 1 only
    int32_t one = peak(c.run(1000, 0));
    fm_key(c, 1, 0x0);
    // Gives the released operator time to fade, so that the silence check below does not see its
    // tail.
    c.run(1000, 0);
    EXPECT_GT(one, 8000);
    // A repeated key off on a released channel must not start anything again.
    fm_key(c, 1, 0x0);
    EXPECT_EQ(peak(c.run(500, 0)), 0);
}

TEST(Ym2610Fm, Channel3SpecialModeGivesOperatorsTheirOwnPitch) {
    for (int special : {0, 1}) {
        Chip c;
        fm_voice(c, 2, 7, kOnlyOp1);
        fm_pitch(c, 2, 500, 4);
        // As in fm_pitch, the high part is written before the low part. Here the pair is 0x23 and
        // 0xE8 for fnum 1000, block 4.
        c.reg(0, 0xAD, (4 << 3) | (1000 >> 8));  // operator 1's own F-number
        c.reg(0, 0xA9, 1000 & 0xFF);
        // Bit 6 turns the special mode on. With it clear, operator 1 must ignore the registers
        // above and keep the channel's fnum 500; with it set the pitch doubles.
        c.reg(0, 0x27, special ? 0x40 : 0x00);
        fm_key(c, 2, 0xF);
        double expected = (special ? 1000 : 500) * 8.0 * kFrameRate / 1048576.0;
        EXPECT_NEAR(frequency(c.run(20000, 0)), expected, expected * 0.002) << "special " << special;
    }
}

TEST(Ym2610Fm, LfoAmplitudeModulationDepth) {
    Chip c;
    fm_voice(c, 1, 7, kOnlyOp1);
    c.reg(0, 0x61, 0x80);  // operator 1: AM on
    c.reg(0, 0xB5, 0xC0 | 3 << 4);  // AMS 3: 11.8 dB
    // Bit 3 enables the LFO and the low bits choose its rate, 7 being the fastest.
    c.reg(0, 0x22, 0x08 | 7);
    fm_pitch(c, 1, 1000, 5);
    fm_key(c, 1, 0xF);
    std::vector<int32_t> v = c.run(20000, 0);
    int32_t lo = 1 << 30, hi = 0;
    // Takes the peak of successive 50-frame windows to trace the envelope. A cycle lasts about 65
    // frames here, so every window holds a crest or a trough, and the highest against the lowest
    // window gives the depth.
    for (size_t i = 0; i + 100 < v.size(); i += 50) {
        std::vector<int32_t> w(v.begin() + i, v.begin() + i + 50);
        int32_t p = peak(w);
        lo = std::min(lo, p);
        hi = std::max(hi, p);
    }
    EXPECT_NEAR(20 * std::log10((double)hi / lo), 11.8, 1.0);
}

TEST(Ym2610Fm, LfoPhaseModulationBendsThePitch) {
    Chip c;
    fm_voice(c, 1, 7, kOnlyOp1);
    c.reg(0, 0xB5, 0xC0 | 7);  // PMS 7: 80 cents
    c.reg(0, 0x22, 0x08 | 0);  // about 4 Hz
    fm_pitch(c, 1, 1000, 5);
    fm_key(c, 1, 0xF);
    double lo = 1e9, hi = 0;
    // Each slice of 1000 frames holds about 15 cycles, enough to measure a pitch, yet is short
    // against the slow LFO, so the slices follow the bend.
    for (int k = 0; k < 30; k++) {
        double f = frequency(c.run(1000, 0));
        lo = std::min(lo, f);
        hi = std::max(hi, f);
    }
    double cents = 1200 * std::log2(hi / lo);
    // The bend goes 80 cents up and 80 cents down, so the extremes are 160 cents apart.
    EXPECT_NEAR(cents, 160, 30);
}

TEST(Ym2610Fm, SsgEgRepeatKeepsAFastDecayAlive) {
    // 0x08 is the enable bit with the plain repeating shape: the envelope restarts each time it
    // has decayed. With 0x00 the same rates simply run down to near silence.
    for (int ssg : {0x00, 0x08}) {
        Chip c;
        fm_voice(c, 1, 7, kOnlyOp1);
        c.reg(0, 0x61, 0x10);  // decay rate 16
        c.reg(0, 0x71, 0x10);  // sustain rate 16
        c.reg(0, 0x81, 0xFF);
        c.reg(0, 0x91, ssg);
        fm_pitch(c, 1, 1000, 4);
        fm_key(c, 1, 0xF);
        c.run(30000, 0);
        int32_t p = peak(c.run(5000, 0));
        if (ssg) EXPECT_GT(p, 4000);
        else EXPECT_LT(p, 100);
    }
}

TEST(Ym2610Fm, SsgEgHoldShapes) {
    // Bit 0 holds the level after one pass, bit 1 alternates and bit 2 inverts. The held level is
    // loud when exactly one of bits 1 and 2 is set: 0x0B and 0x0D are loud, 0x09 and 0x0F quiet.
    struct Row {
        int shape;
        bool loud_after;
    } rows[] = {{0x09, false}, {0x0B, true}, {0x0D, true}, {0x0F, false}};
    for (const Row& r : rows) {
        Chip c;
        fm_voice(c, 1, 7, kOnlyOp1);
        c.reg(0, 0x61, 0x18);
        c.reg(0, 0x71, 0x18);
        c.reg(0, 0x81, 0xFF);
        c.reg(0, 0x91, r.shape);
        fm_pitch(c, 1, 1000, 4);
        fm_key(c, 1, 0xF);
        c.run(30000, 0);
        int32_t p = peak(c.run(3000, 0));
        EXPECT_EQ(p > 4000, r.loud_after) << std::hex << r.shape << " peak " << std::dec << p;
    }
}

// SSG ------------------------------------------------------------------------

void ssg_tone(Chip& c, int channel, int period, int volume) {
    // The period is split over two registers: 1000 becomes 0xE8 and 3. The mixer is left alone, so
    // the caller must write register 7 for the tone to be heard.
    c.reg(0, 2 * channel, period & 0xFF);
    c.reg(0, 2 * channel + 1, period >> 8);
    c.reg(0, 8 + channel, volume);
}

TEST(Ym2610Ssg, TonePitchIs125kHzOverThePeriod) {
    for (int period : {284, 100, 1000, 4000, 57}) {
        for (int channel = 0; channel < 3; channel++) {
            Chip c;
            ssg_tone(c, channel, period, 15);
            // Mixer bits are active low: clearing one of bits 0-2 turns that channel's tone on.
            // Channel 1 gives 0x3D.
            c.reg(0, 7, 0x3F & ~(1 << channel));
            double expected = 125000.0 / period;
            EXPECT_NEAR(frequency(c.run(60000, 2)), expected, expected * 0.003)
                << "period " << period << " channel " << channel;
        }
    }
}

TEST(Ym2610Ssg, MixerAndFixedVolume) {
    Chip c;
    ssg_tone(c, 0, 200, 15);
    ssg_tone(c, 1, 300, 7);
    c.reg(0, 7, 0x3F);  // everything off: the channels sit at their level
    std::vector<int32_t> v = c.run(100, 2);
    EXPECT_EQ(v.front(), v.back());
    int32_t both = v.back();
    // Muting channel B leaves A alone. Since the channels add up, B's level is the earlier sum
    // minus this one.
    c.reg(0, 9, 0);
    int32_t a_only = c.run(10, 2).back();
    // Level 15 against level 7: 16 steps of 1.5 dB apart.
    EXPECT_NEAR(20 * std::log10((double)a_only / (both - a_only)), 24.0, 0.2);
    c.reg(0, 8, 0);
    EXPECT_EQ(c.run(10, 2).back(), 0);
}

TEST(Ym2610Ssg, NoiseIsIrregular) {
    Chip c;
    c.reg(0, 6, 4);
    c.reg(0, 8, 15);
    c.reg(0, 7, 0x3F & ~0x08);  // noise on channel A, no tone
    std::vector<int32_t> v = c.run(20000, 2);
    // Collects the lengths of stretches of equal samples. A tone would give nearly equal lengths;
    // noise repeats a level at random, so some stretches grow to several times the shortest.
    std::vector<int> runs;
    int length = 1;
    for (size_t i = 1; i < v.size(); i++) {
        if (v[i] == v[i - 1]) {
            length++;
        } else {
            runs.push_back(length);
            length = 1;
        }
    }
    // Also guarantees that the list is not empty before the shortest and longest are taken.
    ASSERT_GT(runs.size(), 500u);
    int shortest = 1 << 30, longest = 0;
    for (int r : runs) {
        shortest = std::min(shortest, r);
        longest = std::max(longest, r);
    }
    EXPECT_GT(longest, 3 * shortest);
}

TEST(Ym2610Ssg, EnvelopeShapes) {
    // Envelope period 45: a ramp of 32 steps lasts 320 frames. Levels at the
    // start and the end of the first two ramps: 1 high, 0 low.
    struct Row {
        int shape;
        int levels[4];
    } rows[] = {
        {0x00, {1, 0, 0, 0}}, {0x04, {0, 1, 0, 0}}, {0x08, {1, 0, 1, 0}}, {0x09, {1, 0, 0, 0}},
        {0x0A, {1, 0, 0, 1}}, {0x0B, {1, 0, 1, 1}}, {0x0C, {0, 1, 0, 1}}, {0x0D, {0, 1, 1, 1}},
        {0x0E, {0, 1, 1, 0}}, {0x0F, {0, 1, 0, 0}},
    };
    for (const Row& r : rows) {
        Chip c;
        c.reg(0, 7, 0x3F);
        // Bit 4 makes channel A follow the envelope instead of a fixed volume. With the mixer off,
        // the output is the envelope level itself.
        c.reg(0, 8, 0x10);
        c.reg(0, 11, 45);
        c.reg(0, 12, 0);
        // Writing the shape restarts the envelope, so it comes last, after the period is set.
        c.reg(0, 13, r.shape);
        std::vector<int32_t> v = c.run(700, 2);
        // Each step lasts 10 frames, so these frames fall inside the first step (0-9) and last
        // step (310-319) of the first ramp, then the first (320-329) and last (630-639) of the
        // second.
        const int at[4] = {4, 315, 326, 636};
        for (int k = 0; k < 4; k++) {
            int32_t x = v[at[k]];
            if (r.levels[k]) EXPECT_GT(x, 5700) << std::hex << r.shape << " point " << k;
            else EXPECT_LT(x, 60) << std::hex << r.shape << " point " << k;
        }
    }
}

// ADPCM ----------------------------------------------------------------------

TEST(Ym2610Adpcm, ADecoderFollowsHandComputedSteps) {
    // nibble, accumulator, step index after it.
    struct Row {
        uint32_t nibble;
        int32_t acc, index;
    } rows[] = {
        {0x7, 30, 9}, {0x0, 34, 8}, {0x7, 97, 17}, {0x7, 247, 26}, {0x8, 224, 25}, {0xF, -100, 34},
    };
    // Nibble 7 at step size 16 adds 16 x 15 / 8 = 30 and raises the index by 9. Nibble 0 then adds
    // 37 / 8 = 4, for 34, and lowers it by 1. Bit 3 subtracts instead: 0xF at step 173 takes off
    // 324, from 224 to -100.
    AdpcmAState s = kAdpcmAStart;
    for (const Row& r : rows) {
        adpcm_a_decode(&s, r.nibble);
        EXPECT_EQ(s.acc, r.acc) << r.nibble;
        EXPECT_EQ(s.step_index, r.index) << r.nibble;
    }
    // The accumulator wraps at 12 bits.
    AdpcmAState w = {2040, 48};
    adpcm_a_decode(&w, 0x7);  // + 1552 x 15 / 8 = 2910
    EXPECT_EQ(w.acc, 2040 + 2910 - 4096);
}

TEST(Ym2610Adpcm, BDecoderFollowsHandComputedSteps) {
    struct Row {
        uint32_t nibble;
        int32_t acc, delta;
    } rows[] = {
        {0x7, 238, 303}, {0x7, 806, 724}, {0x0, 896, 644}, {0x8, 816, 573}, {0xC, 172, 689},
    };
    // The step starts at 127: nibble 7 adds 127 x 15 / 8 = 238 and scales the step by 153 / 64 to
    // 303. Small nibbles shrink it by 57 / 64, as 724 to 644. Fractions are dropped at each stage.
    AdpcmBState s = kAdpcmBStart;
    for (const Row& r : rows) {
        adpcm_b_decode(&s, r.nibble);
        EXPECT_EQ(s.acc, r.acc) << r.nibble;
        EXPECT_EQ(s.delta, r.delta) << r.nibble;
    }
    // Unlike the ADPCM-A accumulator, this one saturates: 32000 + 46080 stops at 32767, and the
    // step stays at its ceiling of 24576.
    AdpcmBState high = {32000, 24576};
    adpcm_b_decode(&high, 0x7);
    EXPECT_EQ(high.acc, 32767);
    EXPECT_EQ(high.delta, 24576);
}

TEST(Ym2610Adpcm, ASampleReadsItsRangeInOrderAndRaisesItsFlag) {
    Chip c;
    // The high nibble plays first, so these bytes give 7, 0, 7, 7, 8, F, the sequence of the
    // decoder test above.
    c.board.memory[0x200] = 0x70;
    c.board.memory[0x201] = 0x77;
    c.board.memory[0x202] = 0x8F;
    c.reg(1, 0x01, 0x3F);        // total level: full
    c.reg(1, 0x0A, 0xDF);        // channel 2: both sides, level 31
    // Address registers count pages of 256 bytes. The end page is included whole, which makes the
    // sample 256 bytes long.
    c.reg(1, 0x12, 0x02);        // start 0x0200
    c.reg(1, 0x1A, 0x00);
    c.reg(1, 0x22, 0x02);        // end 0x02FF
    c.reg(1, 0x2A, 0x00);
    c.reg(1, 0x00, 0x04);        // key on channel 2
    // Each nibble lasts three frames at four times the accumulator.
    const int32_t expected[6] = {30, 34, 97, 247, 224, -100};
    for (int k = 0; k < 6; k++) {
        std::vector<int32_t> v = c.run(3, 0);
        EXPECT_EQ(v[2], expected[k] * 4) << "nibble " << k;
    }
    // 512 nibbles; the flag rises at the 513th tick (frame 1539).
    c.run(1539 - 18 - 1, 0);
    EXPECT_EQ(c.ym.read(2), 0);
    c.run(1, 0);
    EXPECT_EQ(c.ym.read(2), 0x04);
    EXPECT_EQ(peak(c.run(10, 0)), 0);
    ASSERT_EQ(c.board.reads.size(), 256u);
    for (uint32_t i = 0; i < 256; i++) {
        EXPECT_EQ(c.board.reads[i].access_class, kYmAccessAdpcmA);
        EXPECT_EQ(c.board.reads[i].address, 0x200 + i);
    }
    // Register 0x1C clears the flag and masks it; 0 enables it again.
    c.reg(0, 0x1C, 0x04);
    EXPECT_EQ(c.ym.read(2), 0);
    c.reg(1, 0x00, 0x04);
    // 1600 frames exceed the 1539 of a full play, so the sample ends again, this time with its
    // flag masked.
    c.run(1600, 0);
    EXPECT_EQ(c.ym.read(2), 0);
    c.reg(0, 0x1C, 0x00);
    c.reg(1, 0x00, 0x04);
    c.run(1600, 0);
    EXPECT_EQ(c.ym.read(2), 0x04);
}

TEST(Ym2610Adpcm, ALevelsAttenuateAndDumpStops) {
    // Both levels attenuate by 0.75 dB per step, so 8 steps down (31 to 23, or 0x3F to 0x37) halve
    // the output, and both together quarter it.
    struct Row {
        const char* name;
        int total, level;
        int32_t scale;  // output per accumulator unit
    } rows[] = {{"full", 0x3F, 31, 4}, {"channel -6 dB", 0x3F, 23, 2}, {"total -6 dB", 0x37, 31, 2},
                {"both -12 dB", 0x37, 23, 1}};
    for (const Row& r : rows) {
        Chip c;
        for (int i = 0; i < 256; i++) c.board.memory[0x100 + i] = 0x77;
        c.reg(1, 0x01, r.total);
        c.reg(1, 0x08, 0xC0 | r.level);
        c.reg(1, 0x10, 0x01);
        c.reg(1, 0x20, 0x01);
        c.reg(1, 0x00, 0x01);
        std::vector<int32_t> v = c.run(6, 0);
        EXPECT_EQ(v[2], 30 * r.scale) << r.name;
        // The second nibble 7 adds 37 x 15 / 8 = 69 to 30, giving 99.
        EXPECT_EQ(v[5], 99 * r.scale) << r.name;
        // Bit 7 turns the key-on write into a stop for the channels selected in the low bits.
        // Output and memory reads must cease at once, and no end flag may rise.
        c.reg(1, 0x00, 0x81);  // dump channel 0
        size_t reads = c.board.reads.size();
        EXPECT_EQ(peak(c.run(30, 0)), 0) << r.name;
        EXPECT_EQ(c.board.reads.size(), reads) << r.name;
        EXPECT_EQ(c.ym.read(2), 0) << r.name;
    }
}

TEST(Ym2610Adpcm, APanRoutesChannels) {
    Chip c;
    for (int i = 0; i < 256; i++) c.board.memory[0x100 + i] = 0x77;
    c.reg(1, 0x01, 0x3F);
    c.reg(1, 0x08, 0x80 | 31);  // channel 0 left
    c.reg(1, 0x09, 0x40 | 31);  // channel 1 right
    c.reg(1, 0x10, 0x01);
    c.reg(1, 0x20, 0x01);
    c.reg(1, 0x00, 0x01);
    int32_t o[3];
    for (int i = 0; i < 6; i++) c.ym.generate(o);
    EXPECT_EQ(o[0], 99 * 4);
    EXPECT_EQ(o[1], 0);
    c.reg(1, 0x11, 0x01);
    c.reg(1, 0x21, 0x01);
    c.reg(1, 0x00, 0x02);
    // Channel 0 is still playing, but only on the left, so the right side shows just the first
    // nibble of channel 1.
    for (int i = 0; i < 3; i++) c.ym.generate(o);
    EXPECT_EQ(o[1], 30 * 4);
}

TEST(Ym2610Adpcm, BPlaysAtItsDeltaNAndRaisesItsFlag) {
    Chip c;
    // These bytes give nibbles 7, 7, 0, 8, C, whose accumulator values are the ones worked out in
    // the ADPCM-B decoder test.
    c.board.memory[0x300] = 0x77;
    c.board.memory[0x301] = 0x08;
    c.board.memory[0x302] = 0xC0;
    c.reg(0, 0x11, 0xC0);
    c.reg(0, 0x12, 0x03);  // start 0x0300
    c.reg(0, 0x13, 0x00);
    c.reg(0, 0x14, 0x03);  // end 0x03FF
    c.reg(0, 0x15, 0x00);
    // Delta-N is added to a 16-bit counter each frame and a nibble is decoded on overflow; 0x8000
    // overflows on every second frame, which is why v[1] is checked below.
    c.reg(0, 0x19, 0x00);  // delta-N 0x8000: a nibble every second frame
    c.reg(0, 0x1A, 0x80);
    c.reg(0, 0x1B, 0xFF);
    c.reg(0, 0x10, 0x80);
    const int32_t acc[5] = {238, 806, 896, 816, 172};
    for (int k = 0; k < 5; k++) {
        std::vector<int32_t> v = c.run(2, 1);
        // The product is formed before the shift: 238 x 255 = 60690, and 60690 >> 9 = 118.
        EXPECT_EQ(v[1], acc[k] * 255 >> 9) << "nibble " << k;
    }
    // 512 nibbles: the flag rises on the 513th step, frame 1026.
    c.run(1025 - 10, 0);
    EXPECT_EQ(c.ym.read(2), 0);
    c.run(1, 0);
    EXPECT_EQ(c.ym.read(2), 0x80);
    ASSERT_EQ(c.board.reads.size(), 256u);
    for (uint32_t i = 0; i < 256; i++) {
        EXPECT_EQ(c.board.reads[i].access_class, kYmAccessAdpcmB);
        EXPECT_EQ(c.board.reads[i].address, 0x300 + i);
    }
}

TEST(Ym2610Adpcm, BRepeatStartsAgainWithoutAFlag) {
    Chip c;
    c.board.memory[0x300] = 0x77;
    c.reg(0, 0x11, 0xC0);
    c.reg(0, 0x12, 0x03);
    c.reg(0, 0x14, 0x03);
    c.reg(0, 0x19, 0xFF);
    c.reg(0, 0x1A, 0xFF);
    c.reg(0, 0x1B, 0xFF);
    // Start with the repeat bit (0x10) set. At delta-N 0xFFFF almost every frame decodes a nibble,
    // so 2000 frames read about 1000 bytes, nearly four passes over the 256-byte sample.
    c.reg(0, 0x10, 0x90);
    c.run(2000, 0);
    EXPECT_EQ(c.ym.read(2), 0);
    EXPECT_GT(c.board.reads.size(), 512u);
    // Read 256 is the first of the second pass and must be back at the start address.
    EXPECT_EQ(c.board.reads[256].address, 0x300u);
    c.reg(0, 0x10, 0x01);  // reset stops it
    size_t n = c.board.reads.size();
    EXPECT_EQ(peak(c.run(100, 0)), 0);
    EXPECT_EQ(c.board.reads.size(), n);
}

}  // namespace
