// The front end's pure mappings as tables: each key and each controller
// input onto its InputState byte and bit, the strict stick thresholds, and
// the picture's destination rectangle, windowed and letterboxed.
#include <gtest/gtest.h>
#include <SDL2/SDL_scancode.h>

#include <cstring>
#include <vector>

#include "core/runtime_main.h"
#include "host/host.h"

namespace {

// Feeds made-up keyboard arrays, gamepad readings and output sizes to the host's mapping functions
// and compares the results with tables of expected values. Key table rows are compared as the
// whole InputState record, which this helper copies out as raw bytes, so a key that also touched a
// second field fails its row. Gamepad rows check four separate target bytes for the same reason.
// Targets are zeroed before each row, since host_map_keys ORs stick bits into what is already
// there and an earlier row would otherwise leak into the next.
std::vector<uint8_t> bytes_of(const InputState& s) {
    const uint8_t* p = (const uint8_t*)&s;
    return std::vector<uint8_t>(p, p + sizeof s);
}

struct KeyCase {
    const char* name;
    SDL_Scancode key;
    std::vector<uint8_t> expected;  // the 10 bytes with only this key held
};

// Byte 0 is the stick byte, with one bit per direction or button; the other inputs in the table
// set a whole byte to 1. Bytes 1 and 5 stay zero in these rows, and the last three rows hold keys
// that must leave the record untouched.
TEST(KeyMap, EachKeyReachesItsByte) {
    const KeyCase cases[] = {
        {"up", SDL_SCANCODE_UP, {0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"down", SDL_SCANCODE_DOWN, {0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"left", SDL_SCANCODE_LEFT, {0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"right", SDL_SCANCODE_RIGHT, {0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"Z is A", SDL_SCANCODE_Z, {0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"X is B", SDL_SCANCODE_X, {0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"C is C", SDL_SCANCODE_C, {0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"V is D", SDL_SCANCODE_V, {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"1 start 1", SDL_SCANCODE_1, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"2 start 2", SDL_SCANCODE_2, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
        {"3 select 1", SDL_SCANCODE_3, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {"5 coin 1", SDL_SCANCODE_5, {0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {"6 coin 2", SDL_SCANCODE_6, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
        {"9 service", SDL_SCANCODE_9, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
        {"F2 test", SDL_SCANCODE_F2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"keypad 1 is nothing", SDL_SCANCODE_KP_1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"4 is nothing", SDL_SCANCODE_4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"escape is no input", SDL_SCANCODE_ESCAPE, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const KeyCase& c : cases) {
        std::vector<uint8_t> keys(SDL_NUM_SCANCODES, 0);
        keys[c.key] = 1;
        InputState input;
        memset(&input, 0, sizeof input);
        host_map_keys(keys.data(), &input);
        EXPECT_EQ(bytes_of(input), c.expected) << c.name;
    }
}

// Up adds 0x01 and V adds 0x80 to the 0x20 already in p1, giving 0xA1. Key 1 is not held, so the
// start1 set beforehand must fall back to 0.
TEST(KeyMap, StickBitsAreOredAndFlagsAssigned) {
    std::vector<uint8_t> keys(SDL_NUM_SCANCODES, 0);
    keys[SDL_SCANCODE_UP] = keys[SDL_SCANCODE_V] = 1;
    InputState input;
    memset(&input, 0, sizeof input);
    input.p1 = 0x20;      // the stick byte keeps what is already there
    input.start1 = 1;     // a flag byte takes the key's state
    host_map_keys(keys.data(), &input);
    EXPECT_EQ(input.p1, 0xA1);
    EXPECT_EQ(input.start1, 0);
}

struct PadCase {
    const char* name;
    GamepadReading reading;
    uint8_t stick, start, coin, select;
};

// Value-initialised, so no button is held and both axes are at 0. Each row starts from it because
// r is reused and would otherwise keep the previous row's inputs.
GamepadReading pad() { return GamepadReading{}; }

TEST(GamepadMap, EachInputReachesItsTarget) {
    std::vector<PadCase> cases;
    auto add = [&](const char* name, GamepadReading r, uint8_t stick, uint8_t start, uint8_t coin, uint8_t select) {
        cases.push_back({name, r, stick, start, coin, select});
    };
    GamepadReading r;
    r = pad(); r.held[kPadUp] = true;           add("d-pad up", r, 0x01, 0, 0, 0);
    r = pad(); r.held[kPadDown] = true;         add("d-pad down", r, 0x02, 0, 0, 0);
    r = pad(); r.held[kPadLeft] = true;         add("d-pad left", r, 0x04, 0, 0, 0);
    r = pad(); r.held[kPadRight] = true;        add("d-pad right", r, 0x08, 0, 0, 0);
    r = pad(); r.held[kPadA] = true;            add("A", r, 0x10, 0, 0, 0);
    r = pad(); r.held[kPadB] = true;            add("B", r, 0x20, 0, 0, 0);
    r = pad(); r.held[kPadX] = true;            add("X is C", r, 0x40, 0, 0, 0);
    r = pad(); r.held[kPadY] = true;            add("Y is D", r, 0x80, 0, 0, 0);
    r = pad(); r.held[kPadStart] = true;        add("START", r, 0, 1, 0, 0);
    r = pad(); r.held[kPadBack] = true;         add("BACK is coin", r, 0, 0, 1, 0);
    r = pad(); r.held[kPadLeftShoulder] = true; add("left shoulder is select", r, 0, 0, 0, 1);
    // A direction counts strictly beyond 12000: -12000 gives nothing, -12001 gives up. Negative Y
    // is up, positive Y is down.
    r = pad(); r.axis_y = -12000;               add("Y at -12000", r, 0, 0, 0, 0);
    r = pad(); r.axis_y = -12001;               add("Y at -12001", r, 0x01, 0, 0, 0);
    r = pad(); r.axis_y = 12000;                add("Y at 12000", r, 0, 0, 0, 0);
    r = pad(); r.axis_y = 12001;                add("Y at 12001", r, 0x02, 0, 0, 0);
    r = pad(); r.axis_x = -12001;               add("X at -12001", r, 0x04, 0, 0, 0);
    r = pad(); r.axis_x = 12000;                add("X at 12000", r, 0, 0, 0, 0);
    r = pad(); r.axis_x = 32767;                add("X at 32767", r, 0x08, 0, 0, 0);
    // X at -32768 gives left (0x04), Y at 32767 gives down (0x02) and the d-pad gives up (0x01),
    // together 0x07: opposite directions do not cancel out. -32768 has no positive counterpart in
    // 16 bits, so it also covers threshold code that negates the axis.
    r = pad(); r.axis_x = -32768; r.axis_y = 32767; r.held[kPadUp] = true;
    add("stick and d-pad together", r, 0x07, 0, 0, 0);
    for (const PadCase& c : cases) {
        uint8_t stick = 0, start = 0, coin = 0, select = 0;
        host_map_gamepad(c.reading, &stick, &start, &coin, &select);
        EXPECT_EQ(stick, c.stick) << c.name;
        EXPECT_EQ(start, c.start) << c.name;
        EXPECT_EQ(coin, c.coin) << c.name;
        EXPECT_EQ(select, c.select) << c.name;
    }
}

struct RectCase {
    const char* name;
    int w, h, fullscreen;
    HostRect expected;
};

// Fullscreen fits a centred 4:3 picture, rounding down. 1001x301 is limited by its height: width
// 301 * 4 / 3 = 401, x = (1001 - 401) / 2 = 300. 300x1000 is limited by its width: height 225, y =
// 775 / 2 = 387. Windowed output is filled whatever its shape, and a zero size must give an empty
// rectangle.
TEST(Letterbox, DestinationRectangles) {
    const RectCase cases[] = {
        {"1920x1080 fullscreen", 1920, 1080, 1, {240, 0, 1440, 1080}},
        {"1280x1024 fullscreen", 1280, 1024, 1, {0, 32, 1280, 960}},
        {"exactly 4:3", 1024, 768, 1, {0, 0, 1024, 768}},
        {"odd sizes truncate", 1001, 301, 1, {300, 0, 401, 301}},
        {"tall and narrow", 300, 1000, 1, {0, 387, 300, 225}},
        {"windowed stretches", 1000, 300, 0, {0, 0, 1000, 300}},
        {"windowed at scale 3", 960, 672, 0, {0, 0, 960, 672}},
        {"no output size", 0, 0, 1, {0, 0, 0, 0}},
    };
    for (const RectCase& c : cases) {
        HostRect d = host_destination(c.w, c.h, c.fullscreen);
        EXPECT_EQ(d.x, c.expected.x) << c.name;
        EXPECT_EQ(d.y, c.expected.y) << c.name;
        EXPECT_EQ(d.w, c.expected.w) << c.name;
        EXPECT_EQ(d.h, c.expected.h) << c.name;
    }
}

}  // namespace
