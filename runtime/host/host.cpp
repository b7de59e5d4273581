// The SDL front end: one window with a renderer and a 320 x 224 ARGB8888
// streaming texture whose bytes are exactly the framebuffer's, the event
// loop (quit, Escape, F11, controller hot-plug into two player slots), the
// keyboard and controller maps onto InputState, frame pacing to 59.185606
// frames per second, and the audio device fed from the frame loop through a
// conversion stream, without a callback. Everything runs on the frame loop's
// thread; only SDL's audio thread drains the device queue, so every queued
// size read here is a snapshot.
#include "host.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../core/runtime_main.h"
#include "../sound/ym_audio.h"
#include "../video/render.h"

static constexpr double kFrameRate = 59.185606;
static constexpr int kSourceChannels = 2;
static constexpr int kSourceFrameBytes = 4;
static constexpr int kAxisThreshold = 12000;  // strict: 12000 itself presses nothing
static constexpr int kTransferBytes = 16384;

static SDL_Window* window;
static SDL_Renderer* renderer;
static SDL_Texture* texture;
static int fullscreen;
static SDL_GameController* gamepads[2];
static int window_trace_count;
static uint64_t next_deadline;

static SDL_AudioDeviceID audio_device;
static SDL_AudioStream* audio_stream;
static SDL_AudioSpec audio_obtained;
static int audio_started;
static int audio_trace;
static int64_t frames_fed;
static int64_t queue_max;
static int32_t stalls;
static double rate;  // device bytes per second
static uint32_t queue_high, queue_low, queue_start;
static uint8_t transfer[kTransferBytes];

// The newest audio handed to the device, queue_low bytes at most: a trim
// clears the device queue and queues this again, so the queue keeps exactly
// the most recent 0.08 s. (SDL cannot drop the oldest part of a playback
// queue in place.)
static uint8_t* tail;
static uint32_t tail_size, tail_fill, tail_pos;

// ---------------------------------------------------------------- input maps

struct KeyRow {
    SDL_Scancode key;
    int byte;     // index into InputState
    uint8_t bit;  // bit ORed in; 0: the byte is set to the key's state
};

static const KeyRow key_map[] = {
    {SDL_SCANCODE_UP,    0, 0x01},  // player 1 up
    {SDL_SCANCODE_DOWN,  0, 0x02},  // player 1 down
    {SDL_SCANCODE_LEFT,  0, 0x04},  // player 1 left
    {SDL_SCANCODE_RIGHT, 0, 0x08},  // player 1 right
    {SDL_SCANCODE_Z,     0, 0x10},  // player 1 A
    {SDL_SCANCODE_X,     0, 0x20},  // player 1 B
    {SDL_SCANCODE_C,     0, 0x40},  // player 1 C
    {SDL_SCANCODE_V,     0, 0x80},  // player 1 D
    {SDL_SCANCODE_1,     2, 0},     // start 1
    {SDL_SCANCODE_2,     3, 0},     // start 2
    {SDL_SCANCODE_3,     4, 0},     // select 1
    {SDL_SCANCODE_5,     6, 0},     // coin 1
    {SDL_SCANCODE_6,     7, 0},     // coin 2
    {SDL_SCANCODE_9,     8, 0},     // service
    {SDL_SCANCODE_F2,    9, 0},     // test
};

void host_map_keys(const uint8_t* key_state, InputState* input) {
    uint8_t* bytes = (uint8_t*)input;
    for (const KeyRow& row : key_map) {
        bool held = key_state[row.key] != 0;
        if (row.bit)
            bytes[row.byte] |= held ? row.bit : 0;
        else
            bytes[row.byte] = held ? 1 : 0;
    }
}

enum PadTarget { kStick, kStart, kCoin, kSelect };

struct PadRow {
    SDL_GameControllerButton button;
    PadTarget target;
    uint8_t bit;
    int axis_sign;  // directions: -1 or 1 on the row's stick axis, else 0
    bool y_axis;
};

// Indexed by PadInput.
static const PadRow pad_map[kPadInputs] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP,      kStick,  0x01, -1, true},   // or stick Y below -12000
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN,    kStick,  0x02,  1, true},   // or stick Y above 12000
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT,    kStick,  0x04, -1, false},  // or stick X below -12000
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT,   kStick,  0x08,  1, false},  // or stick X above 12000
    {SDL_CONTROLLER_BUTTON_A,            kStick,  0x10,  0, false},  // A
    {SDL_CONTROLLER_BUTTON_B,            kStick,  0x20,  0, false},  // B
    {SDL_CONTROLLER_BUTTON_X,            kStick,  0x40,  0, false},  // C
    {SDL_CONTROLLER_BUTTON_Y,            kStick,  0x80,  0, false},  // D
    {SDL_CONTROLLER_BUTTON_START,        kStart,  1,     0, false},
    {SDL_CONTROLLER_BUTTON_BACK,         kCoin,   1,     0, false},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kSelect, 1,     0, false},
};

void host_map_gamepad(const GamepadReading& r, uint8_t* stick, uint8_t* start, uint8_t* coin, uint8_t* select) {
    uint8_t* targets[] = {stick, start, coin, select};
    for (int i = 0; i < kPadInputs; i++) {
        const PadRow& row = pad_map[i];
        int axis = row.y_axis ? r.axis_y : r.axis_x;
        bool pushed = row.axis_sign != 0 && axis * row.axis_sign > kAxisThreshold;
        if (r.held[i] || pushed) *targets[row.target] |= row.bit;
    }
}

void host_poll_gamepad(SDL_GameController* c, uint8_t* stick, uint8_t* start, uint8_t* coin, uint8_t* select) {
    GamepadReading r;
    r.axis_x = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    r.axis_y = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY);
    for (int i = 0; i < kPadInputs; i++) r.held[i] = SDL_GameControllerGetButton(c, pad_map[i].button) != 0;
    host_map_gamepad(r, stick, start, coin, select);
}

HostRect host_destination(int w, int h, int full) {
    HostRect d = {0, 0, w, h};
    if (full && w > 0 && h > 0) {
        d.w = (4 * h) / 3;
        d.h = h;
        if (d.w > w) {
            d.w = w;
            d.h = (3 * w) / 4;
        }
        d.x = (w - d.w) / 2;
        d.y = (h - d.h) / 2;
    }
    return d;
}

// ------------------------------------------------------------------- opening

static void open_audio() {
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = kAudioRate;
    want.format = AUDIO_S16LSB;
    want.channels = kSourceChannels;
    want.samples = 1024;
    want.callback = nullptr;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 ||
        (audio_device = SDL_OpenAudioDevice(nullptr, 0, &want, &audio_obtained,
                                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_FORMAT_CHANGE |
                                                SDL_AUDIO_ALLOW_CHANNELS_CHANGE)) == 0) {
        fprintf(stderr, "warning: no sound: %s\n", SDL_GetError());
        audio_device = 0;
        return;
    }
    audio_stream = SDL_NewAudioStream(AUDIO_S16LSB, kSourceChannels, kAudioRate, audio_obtained.format,
                                      audio_obtained.channels, audio_obtained.freq);
    int frame_bytes = audio_obtained.channels * ((audio_obtained.format >> 3) & 31);
    rate = (double)audio_obtained.freq * audio_obtained.channels * ((audio_obtained.format >> 3) & 31);
    queue_high = (uint32_t)(rate * 0.15);
    queue_low = (uint32_t)(rate * 0.08);
    queue_start = (uint32_t)(rate * 0.06);
    tail_size = frame_bytes > 0 ? queue_low - queue_low % frame_bytes : 0;
    tail = audio_stream && tail_size > 0 ? (uint8_t*)malloc(tail_size) : nullptr;
    if (!audio_stream || !tail) {
        fprintf(stderr, "warning: no sound: %s\n", audio_stream ? "out of memory" : SDL_GetError());
        if (audio_stream) SDL_FreeAudioStream(audio_stream);
        audio_stream = nullptr;
        SDL_CloseAudioDevice(audio_device);
        audio_device = 0;
    }
}

static void reset_state(int full) {
    fullscreen = full;
    gamepads[0] = gamepads[1] = nullptr;
    window_trace_count = 0;
    audio_device = 0;
    audio_stream = nullptr;
    audio_started = 0;
    frames_fed = 0;
    queue_max = 0;
    stalls = 0;
    tail = nullptr;
    tail_fill = tail_pos = 0;
}

int host_open(const char* title, int scale, int full) {
    reset_state(full);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "error: SDL_Init: %s\n", SDL_GetError());
        return -1;
    }
    if (full)
        window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 0, 0,
                                  SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_RESIZABLE);
    else
        window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * scale,
                                  kScreenHeight * scale, SDL_WINDOW_RESIZABLE);
    if (!window) {
        fprintf(stderr, "error: SDL_CreateWindow: %s\n", SDL_GetError());
        return -1;
    }
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer) {
        fprintf(stderr, "warning: no accelerated renderer (%s), using software\n", SDL_GetError());
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer)
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                    kScreenHeight);
    if (!renderer || !texture) {
        fprintf(stderr, "error: SDL renderer: %s\n", SDL_GetError());
        return -1;
    }
    next_deadline = SDL_GetPerformanceCounter();

    open_audio();
    audio_trace = getenv("HV_AUDIO_TRACE") != nullptr;
    if (audio_trace && audio_device) {
        fprintf(stderr, "[audio-sdl] device %d Hz, %d ch, %d-bit, %u-sample chunks; source %d Hz stereo\n",
                audio_obtained.freq, audio_obtained.channels, audio_obtained.format & 0xFF,
                (unsigned)audio_obtained.samples, kAudioRate);
        fflush(stderr);
    }
    // Controllers are opened by their device-added events, which SDL also
    // sends for those present now.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        fprintf(stderr, "warning: no gamepads: %s\n", SDL_GetError());
    return 0;
}

// -------------------------------------------------------------------- frames

static void add_gamepad(int device_index) {
    int slot = !gamepads[0] ? 0 : !gamepads[1] ? 1 : -1;
    if (slot < 0) return;
    gamepads[slot] = SDL_GameControllerOpen(device_index);
    if (gamepads[slot]) {
        const char* name = SDL_GameControllerName(gamepads[slot]);  // null when SDL knows no name
        fprintf(stderr, "gamepad: %s is player %d\n", name ? name : "unnamed controller", slot + 1);
    }
}

static void remove_gamepad(SDL_JoystickID instance) {
    for (SDL_GameController*& pad : gamepads) {
        if (pad && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == instance) {
            SDL_GameControllerClose(pad);
            pad = nullptr;
        }
    }
}

// False when the user asked to quit.
static bool handle_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            return false;
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_ESCAPE) return false;
            if (event.key.keysym.sym == SDLK_F11) {  // auto-repeat toggles too
                fullscreen = !fullscreen;
                SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
            }
            break;
        case SDL_CONTROLLERDEVICEADDED:
            add_gamepad(event.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            remove_gamepad(event.cdevice.which);
            break;
        default:
            break;
        }
    }
    return true;
}

static void present(const uint32_t* frame) {
    SDL_UpdateTexture(texture, nullptr, frame, kScreenWidth * (int)sizeof(uint32_t));
    SDL_RenderClear(renderer);
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0) w = h = 0;
    HostRect d = host_destination(w, h, fullscreen);
    if (getenv("HV_WINDOW_TRACE") && window_trace_count++ == 0)
        fprintf(stderr, "[window] output %dx%d dst %d,%d %dx%d fullscreen=%d\n", w, h, d.x, d.y, d.w, d.h,
                fullscreen);
    SDL_Rect dst = {d.x, d.y, d.w, d.h};
    SDL_RenderCopy(renderer, texture, nullptr, &dst);
    SDL_RenderPresent(renderer);
}

// Sleeps in whole milliseconds and keeps the remainder in next_deadline, so
// the average rate holds although each sleep is truncated. More than a tenth
// of a second behind, the lost time is given up rather than run off fast.
static void pace() {
    uint64_t freq = SDL_GetPerformanceFrequency();
    next_deadline += (uint64_t)((double)freq / kFrameRate);
    uint64_t now = SDL_GetPerformanceCounter();
    if (now < next_deadline)
        SDL_Delay((Uint32)((next_deadline - now) * 1000 / freq));
    else if (now - next_deadline > freq / 10)
        next_deadline = now;
}

bool host_frame(const uint32_t* frame, InputState* input) {
    if (!handle_events()) return false;
    host_map_keys(SDL_GetKeyboardState(nullptr), input);
    if (gamepads[0]) host_poll_gamepad(gamepads[0], &input->p1, &input->start1, &input->coin1, &input->select1);
    if (gamepads[1]) host_poll_gamepad(gamepads[1], &input->p2, &input->start2, &input->coin2, &input->select2);
    if (frame) present(frame);
    pace();
    return true;
}

// --------------------------------------------------------------------- audio

static void remember_tail(const uint8_t* data, uint32_t length) {
    if (length >= tail_size) {
        memcpy(tail, data + length - tail_size, tail_size);
        tail_pos = 0;
        tail_fill = tail_size;
        return;
    }
    uint32_t first = tail_size - tail_pos < length ? tail_size - tail_pos : length;
    memcpy(tail + tail_pos, data, first);
    memcpy(tail, data + first, length - first);
    tail_pos = (tail_pos + length) % tail_size;
    tail_fill = tail_fill + length < tail_size ? tail_fill + length : tail_size;
}

// Leaves only the newest tail_fill bytes (at most 0.08 s) in the queue. The
// device is locked from the clear to the end of the refill, so the audio
// thread never finds the queue empty between the two.
static void trim_queue() {
    SDL_LockAudioDevice(audio_device);
    SDL_ClearQueuedAudio(audio_device);
    uint32_t oldest = (tail_pos + tail_size - tail_fill) % tail_size;
    uint32_t first = tail_size - oldest < tail_fill ? tail_size - oldest : tail_fill;
    SDL_QueueAudio(audio_device, tail + oldest, first);
    if (tail_fill > first) SDL_QueueAudio(audio_device, tail, tail_fill - first);
    SDL_UnlockAudioDevice(audio_device);
    stalls += 1;
}

void host_queue_audio(const AudioFrame* frames, uint64_t count) {
    if (audio_device == 0 || !audio_stream || count == 0) return;
    if (SDL_AudioStreamPut(audio_stream, frames, (int)(count * kSourceFrameBytes)) < 0) return;
    frames_fed += (int64_t)count;

    // Whatever fails here stays in the stream for the next call.
    for (int available = SDL_AudioStreamAvailable(audio_stream); available > 0;) {
        int got = SDL_AudioStreamGet(audio_stream, transfer, available < kTransferBytes ? available : kTransferBytes);
        if (got <= 0) break;
        if (SDL_QueueAudio(audio_device, transfer, (Uint32)got) != 0) break;
        remember_tail(transfer, (uint32_t)got);
        available -= got;
    }
    if (SDL_GetQueuedAudioSize(audio_device) > queue_high) trim_queue();

    if (!audio_started && SDL_GetQueuedAudioSize(audio_device) >= queue_start) {
        SDL_PauseAudioDevice(audio_device, 0);
        audio_started = 1;
    }
    if (audio_trace) {
        int64_t s = SDL_GetQueuedAudioSize(audio_device);
        if (s > queue_max) queue_max = s;
        if (frames_fed % kAudioRate < (int64_t)count)
            fprintf(stderr, "[audio-sdl] fed %lld frames, queued %.1f ms, max %.1f ms, stalls %d\n",
                    (long long)frames_fed, s * 1000.0 / rate, queue_max * 1000.0 / rate, stalls);
    }
}

// ------------------------------------------------------------------ shutdown

void host_shutdown() {
    for (SDL_GameController*& pad : gamepads) {
        if (pad) SDL_GameControllerClose(pad);
        pad = nullptr;
    }
    if (audio_stream) SDL_FreeAudioStream(audio_stream);
    if (audio_device) SDL_CloseAudioDevice(audio_device);
    audio_stream = nullptr;
    audio_device = 0;
    free(tail);
    tail = nullptr;
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    SDL_Quit();
}
