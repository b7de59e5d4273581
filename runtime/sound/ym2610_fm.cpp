// The YM2610's FM part: four channels of four operators each, with the phase
// generator (F-number, block, detune, multiple), the envelope generator
// (attack, decay, sustain, release, key scaling, total and sustain level,
// SSG-EG), the LFO with its amplitude and phase modulation, the eight
// algorithms with operator 1's self-feedback, channel 3 special mode and pan.
// Operators work in the log domain: a 256-entry log-sine quarter wave plus the
// attenuation (1/256 octave units) goes through a 256-entry power table, so an
// operator's output is a signed 14-bit value (at most 8191).
#include <cmath>

#include "ym2610.h"

namespace {

enum : uint8_t { kEnvAttack, kEnvDecay, kEnvSustain, kEnvRelease, kEnvHeld };

constexpr int32_t kEnvSilent = 0x3FF;
constexpr int32_t kOperatorMax = 8191;

uint16_t log_sine[256];   // -log2(sin) of a quarter wave, 1/256 octave units
uint16_t power[256];      // 8191 x 2^(-i/256)
int32_t pm_scale[8][128]; // phase-step change per LFO position, 1/65536 units

// Detune in phase-step units by key code, for detune 1-3 (4-7 negate).
constexpr uint8_t kDetune[4][32] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 8, 8},
    {1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 16, 16, 16},
    {2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22},
};

// Envelope increments: a rate below 48 steps by the row of (rate & 3) once
// every 2^(11 - rate / 4) envelope ticks; from 48 on it steps every tick by
// the row of (rate & 3) in the second table, times 2^(rate / 4 - 12).
constexpr uint8_t kEnvSlow[4][8] = {
    {0, 1, 0, 1, 0, 1, 0, 1},
    {0, 1, 0, 1, 1, 1, 0, 1},
    {0, 1, 1, 1, 0, 1, 1, 1},
    {0, 1, 1, 1, 1, 1, 1, 1},
};
constexpr uint8_t kEnvFast[4][8] = {
    {1, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 2, 1, 1, 1, 2},
    {1, 2, 1, 2, 1, 2, 1, 2},
    {1, 2, 2, 2, 1, 2, 2, 2},
};

// FM samples per step of the 128-step LFO, by LFO rate (about 4 to 87 Hz).
constexpr uint32_t kLfoPeriod[8] = {108, 77, 71, 67, 62, 44, 8, 5};
// Peak pitch deviation in cents by phase modulation sensitivity.
constexpr double kPmCents[8] = {0, 3.4, 6.7, 10, 14, 20, 40, 80};
// Right shift of the 0-126 LFO amplitude by amplitude modulation sensitivity
// (0 dB, 1.4 dB, 5.9 dB, 11.8 dB peak).
constexpr int kAmShift[4] = {8, 3, 1, 0};

void build_tables() {
    for (int i = 0; i < 256; i++) {
        double s = std::sin((i + 0.5) / 256.0 * M_PI / 2.0);
        log_sine[i] = (uint16_t)std::lround(-std::log2(s) * 256.0);
        power[i] = (uint16_t)std::lround(kOperatorMax * std::exp2(-i / 256.0));
    }
    for (int p = 0; p < 8; p++) {
        for (int s = 0; s < 128; s++) {
            // A triangle from 0 up to 1, down to -1 and back over 128 steps.
            double tri = s < 32 ? s / 32.0 : s < 96 ? (64 - s) / 32.0 : (s - 128) / 32.0;
            pm_scale[p][s] = (int32_t)std::lround((std::exp2(kPmCents[p] * tri / 1200.0) - 1.0) * 65536.0);
        }
    }
}

// The tables are ready before any chip can be constructed.
[[maybe_unused]] const bool tables_built = (build_tables(), true);

inline int32_t env_rate(int r5, int kss) {
    if (r5 == 0) return 0;
    int r = 2 * r5 + kss;
    return r > 63 ? 63 : r;
}

inline int32_t env_increment(int rate, uint32_t counter) {
    if (rate < 2) return 0;
    if (rate < 48) {
        int shift = 11 - (rate >> 2);
        if (counter & ((1u << shift) - 1)) return 0;
        return kEnvSlow[rate & 3][(counter >> shift) & 7];
    }
    return kEnvFast[rate & 3][counter & 7] << ((rate >> 2) - 12);
}

inline int32_t sustain_level(const YmOperator& o) {
    return o.sustain_level == 15 ? 0x3E0 : o.sustain_level << 5;
}

inline void update_env_out(YmOperator& o) {
    int32_t e = o.ssg_inverted ? ((0x200 - o.env) & 0x3FF) : o.env;
    e += o.total_level << 3;
    o.env_out = e > kEnvSilent ? kEnvSilent : e;
}

// One operator: the sine at the phase plus the modulation (10-bit phase
// units), attenuated by att (0.094 dB units).
inline int32_t operator_out(uint32_t phase, int32_t modulation, uint32_t att) {
    uint32_t p = ((phase >> 10) + (uint32_t)modulation) & 0x3FF;
    uint32_t index = (p & 0x100) ? (~p & 0xFF) : (p & 0xFF);
    uint32_t a = log_sine[index] + (att << 2);
    int32_t m = a < 13 * 256 ? power[a & 0xFF] >> (a >> 8) : 0;
    return (p & 0x200) ? -m : m;
}

void start_attack(YmOperator& o) {
    o.state = kEnvAttack;
    if (o.rates[kEnvAttack] >= 62) {
        o.env = 0;
        o.state = sustain_level(o) == 0 ? kEnvSustain : kEnvDecay;
    }
}

void key_on(YmOperator& o) {
    o.keyed = 1;
    o.phase = 0;
    o.ssg_inverted = (o.ssg_eg & 8) && (o.ssg_eg & 4);
    start_attack(o);
    update_env_out(o);
}

void key_off(YmOperator& o) {
    o.keyed = 0;
    if (o.ssg_inverted) {
        // Release starts from the level the listener hears.
        o.env = (0x200 - o.env) & 0x3FF;
        o.ssg_inverted = 0;
    }
    o.state = kEnvRelease;
    update_env_out(o);
}

// SSG-EG: a decay that reaches 0x200 repeats, alternates or holds.
void ssg_eg_event(YmOperator& o) {
    int shape = o.ssg_eg;
    if (shape & 1) {
        if (shape & 2) o.ssg_inverted ^= 1;
        o.env = o.ssg_inverted ? 0x200 : kEnvSilent;
        o.state = kEnvHeld;
    } else {
        if (shape & 2) o.ssg_inverted ^= 1;
        start_attack(o);
    }
}

void envelope_step(YmOperator& o, uint32_t counter) {
    int32_t inc = env_increment(o.rates[o.state], counter);
    switch (o.state) {
    case kEnvAttack:
        if (o.rates[kEnvAttack] >= 62) {
            o.env = 0;
        } else if (inc) {
            o.env += ((~o.env) * inc) >> 4;
        }
        if (o.env <= 0) {
            o.env = 0;
            o.state = sustain_level(o) == 0 ? kEnvSustain : kEnvDecay;
        }
        break;
    case kEnvDecay:
        o.env += (o.ssg_eg & 8) ? inc << 2 : inc;
        if (o.env >= sustain_level(o)) o.state = kEnvSustain;
        break;
    case kEnvSustain:
    case kEnvRelease:
        o.env += (o.ssg_eg & 8) ? inc << 2 : inc;
        break;
    default:
        break;
    }
    if ((o.ssg_eg & 8) && o.env >= 0x200 && (o.state == kEnvDecay || o.state == kEnvSustain)) ssg_eg_event(o);
    if (o.env > kEnvSilent) o.env = kEnvSilent;
    update_env_out(o);
}

}  // namespace

void Ym2610::update_operator_rates(YmChannel&, YmOperator& o) {
    int kss = o.keycode >> (3 - o.key_scale);
    o.rates[kEnvAttack] = (uint8_t)env_rate(o.attack_rate, kss);
    o.rates[kEnvDecay] = (uint8_t)env_rate(o.decay_rate, kss);
    o.rates[kEnvSustain] = (uint8_t)env_rate(o.sustain_rate, kss);
    o.rates[kEnvRelease] = (uint8_t)env_rate(o.release_rate * 2 + 1, kss);
    o.rates[kEnvHeld] = 0;
}

// Phase steps and key codes of a channel's operators from its F-number and
// block (operators 1-3 of channel index 2 take their own in special mode).
void Ym2610::update_channel_pitch(int index) {
    YmChannel& c = ch[index];
    bool special = index == 2 && (mode & 0xC0) != 0;
    for (int i = 0; i < 4; i++) {
        YmOperator& o = c.op[i];
        uint32_t fnum = c.fnum, block = c.block;
        if (special && i < 3) {
            fnum = ch3_fnum[i];
            block = ch3_block[i];
        }
        uint32_t f11 = (fnum >> 10) & 1, f10 = (fnum >> 9) & 1, f9 = (fnum >> 8) & 1, f8 = (fnum >> 7) & 1;
        uint32_t n3 = (f11 & (f10 | f9 | f8)) | ((f11 ^ 1) & f10 & f9 & f8);
        o.keycode = (uint8_t)(block << 2 | f11 << 1 | n3);
        int32_t base = (int32_t)((fnum << block) >> 1);
        int32_t dt = kDetune[o.detune & 3][o.keycode];
        base = (o.detune & 4) ? base - dt : base + dt;
        base &= 0x1FFFF;
        uint32_t step = o.multiple ? (uint32_t)base * o.multiple : (uint32_t)base >> 1;
        o.step = step & 0xFFFFF;
        update_operator_rates(c, o);
    }
}

void Ym2610::key(int index, int slots) {
    YmChannel& c = ch[index];
    if (!c.enabled) return;
    for (int i = 0; i < 4; i++) {
        YmOperator& o = c.op[i];
        bool on = (slots >> i) & 1;
        if (on && !o.keyed) key_on(o);
        else if (!on && o.keyed) key_off(o);
    }
}

void Ym2610::mode_write(uint8_t value) {
    uint8_t old = mode;
    mode = value;
    if ((old ^ value) & 0xC0) update_channel_pitch(2);
}

void Ym2610::write_fm(int pair, uint8_t a, uint8_t v) {
    if (pair == 0 && a < 0x30) {
        switch (a) {
        case 0x22:
            lfo_enabled = (v >> 3) & 1;
            lfo_rate = v & 7;
            if (!lfo_enabled) {
                lfo_counter = 0;
                lfo_step = 0;
            }
            break;
        case 0x27:
            intf->mode_write(v);
            break;
        case 0x28: {
            int c = v & 3;
            if (c == 3) break;
            key((v & 4) ? 3 + c : c, v >> 4);
            break;
        }
        default:
            break;
        }
        return;
    }
    if (a < 0x30) return;
    int cin = a & 3;
    if (cin == 3) return;
    int index = pair * 3 + cin;
    YmChannel& c = ch[index];
    if (a < 0xA0) {
        static constexpr int kSlotOfRegister[4] = {0, 2, 1, 3};  // register order is 1, 3, 2, 4
        YmOperator& o = c.op[kSlotOfRegister[(a >> 2) & 3]];
        switch (a & 0xF0) {
        case 0x30:
            o.detune = (v >> 4) & 7;
            o.multiple = v & 15;
            update_channel_pitch(index);
            break;
        case 0x40:
            o.total_level = v & 0x7F;
            update_env_out(o);
            break;
        case 0x50:
            o.key_scale = v >> 6;
            o.attack_rate = v & 31;
            update_operator_rates(c, o);
            break;
        case 0x60:
            o.am_on = v >> 7;
            o.decay_rate = v & 31;
            update_operator_rates(c, o);
            break;
        case 0x70:
            o.sustain_rate = v & 31;
            update_operator_rates(c, o);
            break;
        case 0x80:
            o.sustain_level = v >> 4;
            o.release_rate = v & 15;
            update_operator_rates(c, o);
            break;
        case 0x90:
            o.ssg_eg = v & 15;
            if (!(o.ssg_eg & 8)) o.ssg_inverted = 0;
            update_env_out(o);
            break;
        }
        return;
    }
    switch (a & 0xFC) {
    case 0xA0:
        c.fnum = (uint16_t)((fnum_latch[pair] & 7) << 8 | v);
        c.block = (fnum_latch[pair] >> 3) & 7;
        update_channel_pitch(index);
        break;
    case 0xA4:
        fnum_latch[pair] = v;
        break;
    case 0xA8:
        if (pair == 0) {
            static constexpr int kSpecialSlot[3] = {2, 0, 1};  // A8 operator 3, A9 operator 1, AA operator 2
            int s = kSpecialSlot[cin];
            ch3_fnum[s] = (uint16_t)((ch3_latch & 7) << 8 | v);
            ch3_block[s] = (ch3_latch >> 3) & 7;
            update_channel_pitch(2);
        }
        break;
    case 0xAC:
        if (pair == 0) ch3_latch = v;
        break;
    case 0xB0:
        c.feedback = (v >> 3) & 7;
        c.algorithm = v & 7;
        break;
    case 0xB4:
        c.pan_left = (v & 0x80) ? -1 : 0;
        c.pan_right = (v & 0x40) ? -1 : 0;
        c.ams = (v >> 4) & 3;
        c.pms = v & 7;
        break;
    }
}

void Ym2610::fm_envelope_tick() {
    eg_counter++;
    for (YmChannel& c : ch) {
        if (!c.enabled) continue;
        for (YmOperator& o : c.op)
            if (o.env < kEnvSilent || o.state == kEnvAttack) envelope_step(o, eg_counter);
    }
}

// One sample of a channel: the four operators by its algorithm, the carriers
// summed and clamped to 14 bits.
int32_t Ym2610::fm_sample(YmChannel& c, int32_t am) {
    YmOperator* op = c.op;
    uint32_t att0 = op[0].env_out + (op[0].am_on ? am : 0);
    uint32_t att1 = op[1].env_out + (op[1].am_on ? am : 0);
    uint32_t att2 = op[2].env_out + (op[2].am_on ? am : 0);
    uint32_t att3 = op[3].env_out + (op[3].am_on ? am : 0);

    int32_t fb = c.feedback ? (c.feedback_in[0] + c.feedback_in[1]) >> (10 - c.feedback) : 0;
    int32_t o1 = operator_out(op[0].phase, fb, att0);
    c.feedback_in[1] = c.feedback_in[0];
    c.feedback_in[0] = o1;
    int32_t o2, o3, o4, out;
    switch (c.algorithm) {
    case 0:  // 1 -> 2 -> 3 -> 4
        o2 = operator_out(op[1].phase, o1 >> 1, att1);
        o3 = operator_out(op[2].phase, o2 >> 1, att2);
        out = operator_out(op[3].phase, o3 >> 1, att3);
        break;
    case 1:  // (1 + 2) -> 3 -> 4
        o2 = operator_out(op[1].phase, 0, att1);
        o3 = operator_out(op[2].phase, (o1 + o2) >> 1, att2);
        out = operator_out(op[3].phase, o3 >> 1, att3);
        break;
    case 2:  // (1 + (2 -> 3)) -> 4
        o2 = operator_out(op[1].phase, 0, att1);
        o3 = operator_out(op[2].phase, o2 >> 1, att2);
        out = operator_out(op[3].phase, (o1 + o3) >> 1, att3);
        break;
    case 3:  // ((1 -> 2) + 3) -> 4
        o2 = operator_out(op[1].phase, o1 >> 1, att1);
        o3 = operator_out(op[2].phase, 0, att2);
        out = operator_out(op[3].phase, (o2 + o3) >> 1, att3);
        break;
    case 4:  // (1 -> 2) + (3 -> 4)
        o2 = operator_out(op[1].phase, o1 >> 1, att1);
        o3 = operator_out(op[2].phase, 0, att2);
        o4 = operator_out(op[3].phase, o3 >> 1, att3);
        out = o2 + o4;
        break;
    case 5:  // 1 -> 2, 1 -> 3, 1 -> 4
        o2 = operator_out(op[1].phase, o1 >> 1, att1);
        o3 = operator_out(op[2].phase, o1 >> 1, att2);
        o4 = operator_out(op[3].phase, o1 >> 1, att3);
        out = o2 + o3 + o4;
        break;
    case 6:  // (1 -> 2) + 3 + 4
        o2 = operator_out(op[1].phase, o1 >> 1, att1);
        o3 = operator_out(op[2].phase, 0, att2);
        o4 = operator_out(op[3].phase, 0, att3);
        out = o2 + o3 + o4;
        break;
    default:  // 1 + 2 + 3 + 4
        o2 = operator_out(op[1].phase, 0, att1);
        o3 = operator_out(op[2].phase, 0, att2);
        o4 = operator_out(op[3].phase, 0, att3);
        out = o1 + o2 + o3 + o4;
        break;
    }
    if (out > kOperatorMax) out = kOperatorMax;
    if (out < -kOperatorMax) out = -kOperatorMax;
    return out;
}

// One FM sample of every channel, summed by pan into left and right.
void Ym2610::fm_tick(int32_t* left, int32_t* right) {
    if (++eg_divider == 3) {
        eg_divider = 0;
        fm_envelope_tick();
    }
    int32_t am = 0;
    uint32_t lfo = lfo_step;
    if (lfo_enabled) {
        am = (int32_t)(lfo < 64 ? lfo : 127 - lfo) * 2;
        if (++lfo_counter >= kLfoPeriod[lfo_rate]) {
            lfo_counter = 0;
            lfo_step = (lfo_step + 1) & 127;
        }
    }
    int32_t l = 0, r = 0;
    for (YmChannel& c : ch) {
        if (!c.enabled) continue;
        YmOperator* op = c.op;
        if (op[0].env_out >= kEnvSilent && op[1].env_out >= kEnvSilent && op[2].env_out >= kEnvSilent &&
            op[3].env_out >= kEnvSilent) {
            // A silent channel still runs its phases and forgets its feedback.
            for (int i = 0; i < 4; i++) op[i].phase = (op[i].phase + op[i].step) & 0xFFFFF;
            c.feedback_in[0] = c.feedback_in[1] = 0;
            continue;
        }
        int32_t out = fm_sample(c, am >> kAmShift[c.ams]);
        l += out & c.pan_left;
        r += out & c.pan_right;
        if (c.pms && lfo_enabled) {
            int32_t scale = pm_scale[c.pms][lfo];
            for (int i = 0; i < 4; i++) {
                int32_t step = (int32_t)op[i].step;
                step += (int32_t)(((int64_t)step * scale) >> 16);
                op[i].phase = (op[i].phase + (uint32_t)step) & 0xFFFFF;
            }
        } else {
            for (int i = 0; i < 4; i++) op[i].phase = (op[i].phase + op[i].step) & 0xFFFFF;
        }
    }
    *left = l;
    *right = r;
}
