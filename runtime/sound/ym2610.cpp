// The YM2610 as a whole: the interface base class's own operations, the
// chip's construction and reset, the four ports (register addresses are
// routed to the SSG, ADPCM-B, the end-flag control, FM and ADPCM-A), and the
// generation of one output frame from the units' own clocks. FM and ADPCM-B
// advance once per 144 chip clocks, ADPCM-A once per 432 and the SSG once
// per 32; an output frame is 144 clocks in output-rate mode 2.
#include "ym2610.h"

namespace {

constexpr uint32_t kFmClocks = 144;
constexpr uint32_t kAdpcmAClocks = 432;

}  // namespace

YmInterface::~YmInterface() {}
void YmInterface::mode_write(uint8_t value) {
    if (engine) engine->mode_write(value);
}
void YmInterface::check_interrupts() {
    if (engine) engine->check_interrupts();
}
void YmInterface::set_timer(uint32_t, int32_t) {}
void YmInterface::set_busy_end(uint32_t) {}
bool YmInterface::is_busy() { return false; }
void YmInterface::update_irq(bool) {}
uint8_t YmInterface::external_read(uint32_t, uint32_t) { return 0; }
void YmInterface::external_write(uint32_t, uint32_t, uint8_t) {}

Ym2610::Ym2610(YmInterface& interface, uint8_t mask) : intf(&interface), channel_mask(mask) {
    intf->engine = this;
    update_clocks();
    reset();
}

void Ym2610::set_output_rate_mode(uint8_t value) { rate_mode = value; }

void Ym2610::update_clocks() { frame_clocks = rate_mode < 2 ? kFmClocks >> (2 - rate_mode) : kFmClocks; }

void Ym2610::reset() {
    for (int pair = 0; pair < 2; pair++) {
        address[pair] = 0;
        fnum_latch[pair] = 0;
        for (int i = 0; i < 256; i++) regs[pair][i] = 0;
    }
    for (int i = 0; i < 3; i++) {
        ch3_fnum[i] = 0;
        ch3_block[i] = 0;
        ssg[i] = YmSsgChannel{};
    }
    ch3_latch = 0;
    mode = 0;
    for (int i = 0; i < 6; i++) {
        YmChannel& c = ch[i];
        c = YmChannel{};
        c.enabled = (channel_mask >> i) & 1;
        c.pan_left = c.pan_right = -1;
        for (YmOperator& o : c.op) {
            o.env = o.env_out = 0x3FF;
            o.state = 3;  // released
        }
        update_channel_pitch(i);
    }
    lfo_enabled = lfo_rate = 0;
    lfo_counter = lfo_step = 0;
    eg_counter = eg_divider = 0;
    fm_clock = 0;
    fm_left = fm_right = 0;
    ssg_clock = 0;
    noise_count = 0;
    noise_lfsr = 1;
    env_count = 0;
    env_pos = 0;
    env_up = env_holding = 0;
    adpcm_a_total = 0;
    adpcm_a_clock = 0;
    adpcm_a_left = adpcm_a_right = 0;
    for (int i = 0; i < 6; i++) {
        adpcm_a[i] = YmAdpcmAChannel{};
        update_adpcm_a_volume(i);
    }
    adpcm_b = YmAdpcmB{};
    adpcm_b.decoder = kAdpcmBStart;
    flags = flag_mask = 0;
}

uint8_t Ym2610::read(uint32_t offset) {
    switch (offset & 3) {
    case 1:
        return address[0] < 0x10 ? regs[0][address[0]] : 0;
    case 2:
        return flags;
    default:
        return 0;
    }
}

void Ym2610::write(uint32_t offset, uint8_t value) {
    switch (offset & 3) {
    case 0:
        address[0] = value;
        break;
    case 1: {
        uint8_t a = address[0];
        regs[0][a] = value;
        if (a < 0x10) {
            write_ssg(a, value);
        } else if (a < 0x1C) {
            write_adpcm_b(a, value);
        } else if (a == 0x1C) {
            // Set bits clear their end flags and keep them from rising.
            flag_mask = value;
            flags &= (uint8_t)~value;
        } else {
            write_fm(0, a, value);
        }
        break;
    }
    case 2:
        address[1] = value;
        break;
    case 3: {
        uint8_t a = address[1];
        regs[1][a] = value;
        if (a < 0x30) {
            write_adpcm_a(a, value);
            adpcm_a_mix();
        }
        else write_fm(1, a, value);
        break;
    }
    }
}

void Ym2610::generate(int32_t out[3]) {
    fm_clock += frame_clocks;
    while (fm_clock >= kFmClocks) {
        fm_clock -= kFmClocks;
        fm_tick(&fm_left, &fm_right);
        if (adpcm_b.playing) adpcm_b_tick();
    }
    adpcm_a_clock += frame_clocks;
    while (adpcm_a_clock >= kAdpcmAClocks) {
        adpcm_a_clock -= kAdpcmAClocks;
        adpcm_a_tick();
    }
    uint8_t pan_b = regs[0][0x11];
    int32_t b = adpcm_b.out;
    out[0] = fm_left + adpcm_a_left + ((pan_b & 0x80) ? b : 0);
    out[1] = fm_right + adpcm_a_right + ((pan_b & 0x40) ? b : 0);
    out[2] = ssg_tick_run(frame_clocks);
}
