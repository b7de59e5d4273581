// The YM2610 sound chip: four FM channels of four operators, the SSG (three
// square-wave tones, noise and an envelope), six ADPCM-A channels and one
// ADPCM-B channel. The chip knows nothing of the board: it reads its sample
// bytes through the external-read operation of the YmInterface it was built
// on, and its timers, IRQ and busy flag are left to its owner, which keeps
// them on its own time line. One generate call advances the chip by one
// output frame (144 clocks of the 8 MHz chip in output-rate mode 2) and
// gives three values: left (FM with ADPCM), right (likewise) and the SSG.
// Every output stays within +-100,000, far inside what a 32-bit mix can hold.
#pragma once
#include <cstdint>

#include "adpcm_codec.h"

class Ym2610;

// Access classes of the chip's external reads and writes.
constexpr uint32_t kYmAccessIo = 0;
constexpr uint32_t kYmAccessAdpcmA = 1;
constexpr uint32_t kYmAccessAdpcmB = 2;

// What the chip asks of the board it sits on. The operations come in this
// slot order; the chip sets `engine` when it is constructed on the interface.
class YmInterface {
public:
    virtual ~YmInterface();
    // A write to the mode register (0x27); forwarded to the chip.
    virtual void mode_write(uint8_t value);
    // A request to look at the interrupt state again; forwarded to the chip.
    virtual void check_interrupts();
    // Timer number 0 (A) or 1 (B) to run for the given clocks, -1 to stop.
    virtual void set_timer(uint32_t timer, int32_t duration);
    // The chip is busy for the given clocks after a write.
    virtual void set_busy_end(uint32_t clocks);
    virtual bool is_busy();
    virtual void update_irq(bool asserted);
    // One byte of sample memory (access class, byte address).
    virtual uint8_t external_read(uint32_t access_class, uint32_t address);
    virtual void external_write(uint32_t access_class, uint32_t address, uint8_t value);

    Ym2610* engine = nullptr;
};

// One FM operator (slot) with its phase and envelope generators.
struct YmOperator {
    uint32_t phase;       // 20-bit phase accumulator; the top 10 bits index the sine
    uint32_t step;        // phase increment per sample, detune and multiple included
    int32_t env;          // envelope attenuation, 0 (loud) .. 0x3FF (silent), 0.094 dB units
    int32_t env_out;      // env with SSG-EG inversion and total level, clamped to 0x3FF
    uint8_t state;        // kEnvAttack .. kEnvRelease
    uint8_t keyed;        // 1 while keyed on
    uint8_t ssg_inverted; // SSG-EG output inversion in effect
    uint8_t detune, multiple, total_level, key_scale, attack_rate, am_on;
    uint8_t decay_rate, sustain_rate, sustain_level, release_rate, ssg_eg;
    uint8_t keycode;      // key code of the operator's own pitch (channel 3 special mode)
    uint8_t rates[5];     // effective rates 0-63 per envelope state (held: 0)
};

struct YmChannel {
    YmOperator op[4];     // operators 1-4 (operator 1 has the self-feedback)
    uint16_t fnum;        // 11-bit F-number
    uint8_t block;        // octave 0-7
    uint8_t feedback;     // 0-7
    uint8_t algorithm;    // 0-7
    uint8_t ams, pms;     // LFO sensitivities
    int32_t pan_left, pan_right;  // all ones when the side is on, else 0
    int32_t feedback_in[2];       // operator 1's last two outputs
    uint8_t enabled;      // the chip has this channel (FM channel mask)
};

struct YmSsgChannel {
    uint32_t count;       // tone counter in SSG ticks
    uint8_t output;       // current square-wave level, 0 or 1
};

struct YmAdpcmAChannel {
    uint32_t start, end;  // first and last byte address
    uint32_t nibble;      // next nibble address (byte address x 2, high nibble first)
    AdpcmAState decoder;
    int32_t volume;       // output multiplier from the channel and total levels
    int32_t out;          // last decoded sample, scaled
    uint8_t playing, level, pan;
    uint8_t data;         // the byte whose low nibble comes next
};

struct YmAdpcmB {
    uint32_t start, end, nibble;
    uint32_t position;    // 16-bit fraction, advanced by delta-N per FM sample
    AdpcmBState decoder;
    int32_t out;
    uint8_t playing, repeat, data;
};

class Ym2610 {
public:
    // Builds the chip on intf; channel_mask bit n (0-5) says FM channel n exists.
    Ym2610(YmInterface& intf, uint8_t channel_mask);
    // The output-rate mode: 2 gives one frame per 144 chip clocks, 1 per 72,
    // 0 per 36 (the FM part still computes once per 144 clocks).
    void set_output_rate_mode(uint8_t mode);
    uint8_t output_rate_mode() const { return rate_mode; }
    // Derives the per-frame clock counts from the output-rate mode.
    void update_clocks();
    void reset();
    // Offset 0 status 0 (0: no timers or busy here), 1 the SSG register at the
    // first pair's address, 2 the ADPCM end flags (0-5 ADPCM-A, 7 ADPCM-B), 3 0.
    uint8_t read(uint32_t offset);
    // Offset 0 address / 1 data of the first register pair, 2 / 3 of the second.
    void write(uint32_t offset, uint8_t value);
    // Advances the chip by one output frame: out[0] left, out[1] right, out[2] SSG.
    void generate(int32_t out[3]);
    // The mode register's timer-independent bits (channel 3 special mode).
    void mode_write(uint8_t value);
    void check_interrupts() {}

private:
    void write_fm(int pair, uint8_t address, uint8_t value);
    void write_ssg(uint8_t address, uint8_t value);
    void write_adpcm_a(uint8_t address, uint8_t value);
    void write_adpcm_b(uint8_t address, uint8_t value);
    void update_channel_pitch(int ch);
    void update_operator_rates(YmChannel& c, YmOperator& o);
    void key(int ch, int slots);
    int32_t fm_sample(YmChannel& c, int32_t am);
    void fm_envelope_tick();
    void fm_tick(int32_t* left, int32_t* right);
    int32_t ssg_tick_run(uint32_t clocks);
    void adpcm_a_tick();
    void adpcm_a_mix();
    void adpcm_b_tick();
    void update_adpcm_a_volume(int ch);

    YmInterface* intf;
    uint8_t channel_mask;
    uint8_t rate_mode = 2;
    uint32_t frame_clocks = 144;       // chip clocks per output frame

    uint8_t address[2];                // last address of each register pair
    uint8_t regs[2][256];              // last value written to each register

    // FM
    YmChannel ch[6];
    uint16_t ch3_fnum[3];              // special-mode F-numbers of operators 1-3 of channel index 2
    uint8_t ch3_block[3];
    uint8_t ch3_latch;                 // latched high byte for the special-mode F-numbers
    uint8_t fnum_latch[2];             // latched block / F-number high byte per pair
    uint8_t mode;                      // register 0x27
    uint8_t lfo_enabled, lfo_rate;
    uint32_t lfo_counter, lfo_step;    // lfo_step: 7-bit LFO position
    uint32_t eg_counter, eg_divider;
    uint32_t fm_clock;                 // chip clocks not yet spent on an FM sample
    int32_t fm_left, fm_right;         // last FM sample

    // SSG
    YmSsgChannel ssg[3];
    uint32_t ssg_clock;
    uint32_t noise_count, noise_lfsr;
    uint32_t env_count;
    int32_t env_pos;                   // 0-31 inside the current ramp
    uint8_t env_up, env_holding;

    // ADPCM
    YmAdpcmAChannel adpcm_a[6];
    uint8_t adpcm_a_total;             // total level 0-63
    uint32_t adpcm_a_clock;
    int32_t adpcm_a_left, adpcm_a_right;  // the six channels' outputs summed by pan
    YmAdpcmB adpcm_b;
    uint8_t flags, flag_mask;          // end flags: bits 0-5 ADPCM-A, bit 7 ADPCM-B
};
