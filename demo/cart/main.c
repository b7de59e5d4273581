/* The demo cartridge's program. After the set-up (palettes in both banks,
 * sprites, the timer's raster split, the sound ping) it runs the CPU
 * self-test and the P2 bank checks once, then once per VBlank: reads the
 * inputs and acts on new presses (sound commands go out one per frame
 * through a queue), moves and animates the sprites, cycles the palettes,
 * reads the clock and rewrites the text. Work-RAM cells at fixed addresses
 * (hw.h) carry what the interrupt handlers and outside watchers need. */
#include <stdint.h>

#include "hw.h"
#include "selftest.h"
#include "support.h"

#define R8(a) (*(volatile uint8_t*)(a))
#define R16(a) (*(volatile uint16_t*)(a))
#define R32(a) (*(volatile uint32_t*)(a))

extern const uint32_t selftest_expected;
uint32_t bank_call(uint32_t bank, char* name);

enum { PAL_TEXT = 1, PAL_TITLE = 2, PAL_PASS = 3, PAL_FAIL = 4, PAL_BAR = 5, PAL_DIM = 6 };
enum { PAL_BALL = 16, PAL_SPIN = 17, PAL_FLIP = 18, PAL_GROUND = 19 };
enum { SPR_BALL = 1, SPR_SHRUNK = 5, SPR_SPIN = 10, SPR_FLIP = 20, SPR_GROUND = 30, GROUND_COUNT = 21 };
enum { ANIM_SPEED = 5, P2_BANKS = 4 };

/* Buttons of the player bytes, active high. */
enum { BTN_UP = 0x01, BTN_DOWN = 0x02, BTN_LEFT = 0x04, BTN_RIGHT = 0x08,
       BTN_A = 0x10, BTN_B = 0x20, BTN_C = 0x40, BTN_D = 0x80 };

static const uint16_t kHues[15] = {0x0F00, 0x0F40, 0x0F80, 0x0FC0, 0x0FF0, 0x08F0, 0x00F0, 0x00F8,
                                   0x00FF, 0x008F, 0x000F, 0x040F, 0x080F, 0x0F0F, 0x0F08};

static uint8_t palette_variant;  /* 0 in palette bank 0, 1 in bank 1 */
static uint8_t flip_mode;
static int16_t ball_x = 40, ball_y = 100;
static uint8_t last_command;
static uint8_t command_count;
static uint8_t previous_p1, previous_p2;
static uint8_t command_queue[8];  /* sent one per frame, oldest first */
static uint8_t queue_head, queue_count;

/* Sound commands of the cartridge's Z80 program (demo/cart/m1.z80). */
enum { SND_PING = 0x01, SND_TONE = 0x20, SND_SILENCE = 0x30, SND_FM_ON = 0x40, SND_FM_OFF = 0x41,
       SND_ADPCM_A = 0x50, SND_ADPCM_B = 0x60 };

/* ---- video chip helpers ------------------------------------------------ */

static void vram_write(uint16_t address, uint16_t value) {
    R16(LSPC_ADDR) = address;
    R16(LSPC_DATA) = value;
}

static void print(int column, int row, int palette, const char* text) {
    R16(LSPC_MODULO) = 32;
    R16(LSPC_ADDR) = (uint16_t)(VRAM_FIX + column * 32 + row);
    while (*text) R16(LSPC_DATA) = (uint16_t)(palette << 12 | (uint8_t)*text++);
}

static void print_hex(int column, int row, int palette, uint32_t value, int digits) {
    char text[12];
    print(column, row, palette, format_hex(text, value, digits));
}

static void clear_fix(void) {
    R16(LSPC_MODULO) = 1;
    R16(LSPC_ADDR) = VRAM_FIX;
    for (int i = 0; i < 0x500; i++) R16(LSPC_DATA) = 0x0020;
}

/* Bank 1 shows the same scene with red and blue exchanged. */
static uint16_t tint(uint16_t colour) {
    if (!palette_variant) return colour;
    return (uint16_t)((colour & 0xF0F0) | (colour & 0x0F) << 8 | (colour >> 8 & 0x0F));
}

static void set_colour(int palette, int index, uint16_t colour) {
    R16(PALETTE_RAM + 2 * (palette * 16 + index)) = tint(colour);
}

/* Fixed colours: palette, index, colour (0x0RGB). */
static const uint16_t kColours[][3] = {
    {PAL_TEXT, 1, 0x0FFF},   {PAL_TEXT, 2, 0x0222},  {PAL_TITLE, 2, 0x0210},  {PAL_PASS, 1, 0x02F4},
    {PAL_PASS, 2, 0x0020},   {PAL_FAIL, 1, 0x0F22},  {PAL_FAIL, 2, 0x0200},   {PAL_DIM, 1, 0x0999},
    {PAL_DIM, 2, 0x0222},    {PAL_BALL, 15, 0x0310}, {PAL_SPIN, 2, 0x08CF},   {PAL_SPIN, 3, 0x0FF0},
    {PAL_FLIP, 4, 0x0F80},   {PAL_FLIP, 5, 0x0444},  {PAL_FLIP, 6, 0x00FF},   {PAL_GROUND, 7, 0x04A4},
    {PAL_GROUND, 8, 0x0262},
};

static void load_palettes(void) {
    for (unsigned i = 0; i < sizeof kColours / sizeof kColours[0]; i++)
        set_colour(kColours[i][0], kColours[i][1], kColours[i][2]);
    for (int i = 0; i < 14; i++) {
        /* The ball: light yellow at the highlight down to deep orange. */
        int r = 15 - i / 4, g = 15 - i, b = 10 - (i * 10) / 13;
        set_colour(PAL_BALL, i + 1, (uint16_t)(r << 8 | g << 4 | b));
    }
    R16(WRAM_BACKDROP_TOP) = tint(0x0013);
    R16(WRAM_BACKDROP_BOTTOM) = tint(0x0301);
}

/* The palette effect: the colour bar's fifteen entries rotate one step per
 * frame, the title steps through the same hues every fourth frame. */
static void cycle_palettes(uint32_t frame) {
    for (int i = 1; i <= 15; i++) set_colour(PAL_BAR, i, kHues[(frame + (uint32_t)i) % 15]);
    set_colour(PAL_TITLE, 1, kHues[(frame / 4) % 15] | 0x0666);  /* a light tint of each */
}

/* ---- sprites ------------------------------------------------------------ */

static void sprite_place(int n, int x, int y, int size, int sticky, uint16_t shrink) {
    vram_write((uint16_t)(VRAM_SHRINK + n), shrink);
    vram_write((uint16_t)(VRAM_YPOS + n), (uint16_t)(((496 - y) & 0x1FF) << 7 | (sticky ? 0x40 : 0) | size));
    vram_write((uint16_t)(VRAM_XPOS + n), (uint16_t)((x & 0x1FF) << 7));
}

static void sprite_tile(int n, int slot, uint16_t tile, uint16_t attribute) {
    vram_write((uint16_t)(n * 64 + slot * 2), tile);
    vram_write((uint16_t)(n * 64 + slot * 2 + 1), attribute);
}

/* A 4 x 4 tile ball as four chained sprites, one per tile column; under a
 * flip the columns and rows swap places too, so the ball flips whole. */
static void ball_tiles(int first, uint8_t flips) {
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) {
            int column = (flips & 1) ? 3 - c : c, row = (flips & 2) ? 3 - r : r;
            sprite_tile(first + c, r, (uint16_t)(32 + column * 4 + row), (uint16_t)(PAL_BALL << 8 | flips));
        }
}

static void place_ball(int first, int x, int y, uint16_t shrink) {
    sprite_place(first, x, y, 4, 0, shrink);
    for (int c = 1; c < 4; c++) sprite_place(first + c, 0, 0, 4, 1, shrink);
}

static void setup_sprites(void) {
    ball_tiles(SPR_BALL, 0);
    ball_tiles(SPR_SHRUNK, 0);
    for (int i = 0; i < 4; i++) {
        /* Three spinners animate over 8 tiles, the last over 4. */
        sprite_tile(SPR_SPIN + i, 0, 8, (uint16_t)(PAL_SPIN << 8 | (i == 3 ? 0x04 : 0x08)));
        sprite_place(SPR_SPIN + i, 24 + 24 * i, 176, 1, 0, 0x0FFF);
        sprite_tile(SPR_FLIP + i, 0, 16, (uint16_t)(PAL_FLIP << 8 | i));
        sprite_place(SPR_FLIP + i, 200 + 24 * i, 176, 1, 0, 0x0FFF);
    }
    for (int i = 0; i < GROUND_COUNT; i++) sprite_tile(SPR_GROUND + i, 0, 48, PAL_GROUND << 8);
}

static uint32_t triangle(uint32_t frame, uint32_t half) {
    uint32_t t = frame % (2 * half);
    return t < half ? t : 2 * half - 1 - t;
}

static void animate_sprites(uint32_t frame) {
    place_ball(SPR_BALL, ball_x, ball_y, 0x0FFF);
    /* The shrunk ball: vertical shrink 63-255, the horizontal one with it. */
    uint32_t s = 63 + 3 * triangle(frame, 65);
    place_ball(SPR_SHRUNK, 150, 96, (uint16_t)((s >> 4) << 8 | s));
    /* The ground: 21 chained sprites scrolling left one pixel a frame. */
    sprite_place(SPR_GROUND, -(int)(frame & 15), 208, 1, 0, 0x0FFF);
    for (int i = 1; i < GROUND_COUNT; i++) sprite_place(SPR_GROUND + i, 0, 0, 1, 1, 0x0FFF);
}

/* ---- raster split ------------------------------------------------------- */

/* The timer is re-armed at every VBlank with the reload written here, so a
 * new split line takes effect one frame later. From VBlank (574 cycles into
 * line 240) to line L of the next frame are 17,858 + 768 L cycles, and a
 * reload r counts 2 r + 2 of them. */
static void set_split_line(uint32_t line) {
    uint32_t reload = 8928 + line * 384;
    R16(LSPC_TIMER_HI) = (uint16_t)(reload >> 16);
    R16(LSPC_TIMER_LO) = (uint16_t)reload;
}

/* ---- real-time clock ---------------------------------------------------- */

static void rtc_write(uint8_t bits) { R8(REG_RTC_CTRL) = bits; }

/* Shifts a 4-bit command in, lowest bit first, and strobes it. */
static void rtc_command(uint8_t command) {
    for (int i = 0; i < 4; i++) {
        uint8_t data = (command >> i) & 1;
        rtc_write(data);
        rtc_write(data | 2);
        rtc_write(data);
    }
    rtc_write(4);
    rtc_write(0);
}

/* Reads the 48 time bits: seconds, minutes, hours, day (BCD), weekday and
 * month (4 bits each), year (BCD), lowest bit first. */
static void rtc_read(uint8_t time[6]) {
    rtc_command(3);
    rtc_command(1);
    memset(time, 0, 6);
    for (int i = 0; i < 48; i++) {
        uint8_t bit = R8(REG_STATUS_A) >> 7;
        time[i / 8] |= (uint8_t)(bit << (i % 8));
        rtc_write(2);
        rtc_write(0);
    }
}

static void show_clock(void) {
    uint8_t t[6];
    char text[32];
    rtc_read(t);
    uint8_t month = t[4] >> 4;
    char* p = text;
    format_hex(p, t[5], 2);
    p[2] = '-';
    format_hex(p + 3, (uint32_t)(month / 10 * 16 + month % 10), 2);
    p[5] = '-';
    format_hex(p + 6, t[3], 2);
    p[8] = ' ';
    format_hex(p + 9, t[2], 2);
    p[11] = ':';
    format_hex(p + 12, t[1], 2);
    p[14] = ':';
    format_hex(p + 15, t[0], 2);
    print(2, 7, PAL_TEXT, "CLOCK");
    print(8, 7, PAL_TEXT, text);
}

/* ---- the one-off checks ------------------------------------------------- */

static void run_selftest(void) {
    print(2, 9, PAL_TEXT, "SELF-TEST RUNNING");
    uint32_t got = selftest_run();
    uint32_t want = selftest_expected;
    R32(WRAM_SELFTEST_GOT) = got;
    R32(WRAM_SELFTEST_WANT) = want;
    R8(WRAM_SELFTEST) = got == want ? 1 : 2;
    print(2, 9, PAL_TEXT, "SELF-TEST        ");
    print(12, 9, got == want ? PAL_PASS : PAL_FAIL, got == want ? "PASS" : "FAIL");
    print_hex(17, 9, PAL_TEXT, got, 8);
    print_hex(26, 9, PAL_DIM, want, 8);
}

static void check_banks(void) {
    uint8_t ok = 0;
    print(2, 10, PAL_TEXT, "P2 BANKS");
    for (uint32_t bank = 0; bank < P2_BANKS; bank++) {
        char name[16] = "";
        char want_name[8] = "BANK 0";
        want_name[5] = (char)('0' + bank);
        uint32_t sum = 0;
        for (uint32_t i = 0; i < 1024; i++) sum += i ^ (bank * 0x0101);
        uint32_t want = (bank << 24) + (sum & 0xFFFF);
        int good = bank_call(bank, name) == want && strcmp(name, want_name) == 0;
        if (good) ok |= (uint8_t)(1 << bank);
        char text[5] = "0:OK";
        text[0] = (char)('0' + bank);
        if (!good) text[2] = text[3] = '-';
        print(11 + 5 * (int)bank, 10, good ? PAL_PASS : PAL_FAIL, text);
    }
    R16(BANK_REGISTER) = 0;
    R8(WRAM_BANKS) = ok;
}

static void send_command(uint8_t command) {
    R8(REG_SOUND) = command;
    last_command = command;
}

/* A command written before the Z80 has read the previous one would replace
 * it in the latch, so the presses of one frame wait in a queue; a full
 * queue drops the newest. */
static void queue_command(uint8_t command) {
    if (queue_count == sizeof command_queue) return;
    command_queue[(queue_head + queue_count++) % sizeof command_queue] = command;
}

static void send_queued_command(void) {
    if (!queue_count) return;
    send_command(command_queue[queue_head]);
    queue_head = (uint8_t)((queue_head + 1) % sizeof command_queue);
    queue_count--;
}

/* ---- per frame ---------------------------------------------------------- */

static void handle_inputs(void) {
    uint8_t p1 = (uint8_t)~R8(REG_P1);
    uint8_t p2 = (uint8_t)~R8(REG_P2);
    uint8_t status_a = (uint8_t)~R8(REG_STATUS_A);
    uint8_t status_b = (uint8_t)~R8(REG_STATUS_B);
    uint8_t test = R8(REG_TEST) == 0x3F;
    /* The record in the order of the machine's input bytes. */
    uint8_t record[10] = {p1, p2, (uint8_t)(status_b & 1), (uint8_t)(status_b >> 2 & 1), (uint8_t)(status_b >> 1 & 1),
                          (uint8_t)(status_b >> 3 & 1), (uint8_t)(status_a & 1), (uint8_t)(status_a >> 1 & 1),
                          (uint8_t)(status_a >> 2 & 1), test};
    char text[32];
    for (int i = 0; i < 10; i++) {
        format_hex(text + 3 * i, record[i], 2);
        text[3 * i + 2] = ' ';
    }
    text[29] = 0;
    print(2, 5, PAL_TEXT, "INPUT");
    print(8, 5, PAL_TEXT, text);

    uint8_t pressed = p1 & (uint8_t)~previous_p1;
    uint8_t pressed2 = p2 & (uint8_t)~previous_p2, released2 = previous_p2 & (uint8_t)~p2;
    previous_p1 = p1;
    previous_p2 = p2;
    if (p1 & BTN_LEFT && ball_x > 0) ball_x -= 2;
    if (p1 & BTN_RIGHT && ball_x < 256) ball_x += 2;
    if (p1 & BTN_UP && ball_y > 72) ball_y -= 2;
    if (p1 & BTN_DOWN && ball_y < 140) ball_y += 2;
    if (pressed & BTN_A) queue_command((uint8_t)(SND_TONE + (command_count++ & 7)));
    /* Player 2's buttons: the FM note while A is held, the ADPCM-A and
     * ADPCM-B samples, silence. */
    if (pressed2 & BTN_A) queue_command(SND_FM_ON);
    if (released2 & BTN_A) queue_command(SND_FM_OFF);
    if (pressed2 & BTN_B) queue_command(SND_ADPCM_A);
    if (pressed2 & BTN_C) queue_command(SND_ADPCM_B);
    if (pressed2 & BTN_D) queue_command(SND_SILENCE);
    send_queued_command();
    if (pressed & BTN_B) {
        flip_mode = (flip_mode + 1) & 3;
        ball_tiles(SPR_BALL, flip_mode);
    }
    if (pressed & BTN_C) {
        palette_variant ^= 1;
        R8(palette_variant ? REG_PAL_BANK1 : REG_PAL_BANK0) = 0;
        load_palettes();
    }
    if (pressed & BTN_D) R8(WRAM_KICK) = 0;
}

static void show_status(uint32_t frame) {
    char text[12];
    print(28, 3, PAL_TEXT, format_dec(text, frame, 8));
    print(2, 6, PAL_TEXT, "BOOTS");
    print_hex(8, 6, PAL_TEXT, R32(BRAM_BOOTS), 8);
    uint8_t reply = R8(REG_SOUND);
    R8(WRAM_REPLY) = reply;
    print(2, 11, PAL_TEXT, "SOUND CMD");
    print_hex(12, 11, PAL_TEXT, last_command, 2);
    print(15, 11, PAL_TEXT, "REPLY");
    print_hex(21, 11, (reply ^ last_command) == 0xFF ? PAL_PASS : PAL_FAIL, reply, 2);
    print(2, 12, PAL_TEXT, "WATCHDOG");
    print(11, 12, R8(WRAM_KICK) ? PAL_PASS : PAL_FAIL, R8(WRAM_KICK) ? "KICKED " : "STOPPED");
    print(2, 13, PAL_TEXT, "FLIP");
    print_hex(7, 13, PAL_TEXT, flip_mode, 1);
    print(9, 13, PAL_TEXT, "PALETTE BANK");
    print_hex(22, 13, PAL_TEXT, palette_variant, 1);
}

int main(void) {
    R8(WRAM_SELFTEST) = 0;
    R8(WRAM_VBLANK) = 0;
    R8(WRAM_KICK) = 1;
    R32(WRAM_FRAMES) = 0;
    R8(WRAM_BANKS) = 0;
    R8(REG_PAL_BANK0) = 0;
    clear_fix();
    load_palettes();
    cycle_palettes(0);
    setup_sprites();
    animate_sprites(0);
    print(2, 3, PAL_TITLE, "HALVORN DEMO");
    print(22, 3, PAL_TEXT, "FRAME");
    print(2, 28, PAL_DIM, "A SOUND B FLIP C PALETTE D WATCHDOG");
    for (int i = 1; i <= 15; i++) vram_write((uint16_t)(VRAM_FIX + (22 + i) * 32 + 12), (uint16_t)(PAL_BAR << 12 | (0x80 + i)));
    show_clock();
    show_status(0);
    send_command(SND_PING);
    R16(LSPC_MODE) = ANIM_SPEED << 8 | 0x50;  /* timer: interrupt, re-armed at VBlank */
    set_split_line(150);
    __asm__ volatile("move.w #0x2000,%%sr" : : : "cc");
    check_banks();
    run_selftest();

    for (;;) {
        while (!R8(WRAM_VBLANK)) {
        }
        R8(WRAM_VBLANK) = 0;
        uint32_t frame = R32(WRAM_FRAMES);
        handle_inputs();
        animate_sprites(frame);
        cycle_palettes(frame);
        set_split_line(150 + triangle(frame, 32));
        if ((frame & 15) == 0) show_clock();
        show_status(frame);
    }
}
