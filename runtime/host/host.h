// The SDL front end: window, renderer and streaming texture, keyboard and
// game-controller input, frame pacing and the SDL audio queue. Only the
// output sinks call the host_ functions that touch SDL; the pure mappings
// below them (keys, controllers, letterbox) are what those functions apply
// each frame, declared here so they can be checked on their own.
#pragma once
#include <cstdint>

struct InputState;
struct AudioFrame;
typedef struct _SDL_GameController SDL_GameController;

// Opens SDL video, the window (320 x scale by 224 x scale, resizable, or
// desktop fullscreen), the renderer (accelerated, else software with a
// warning), the texture, the audio device (or none, with a warning) and the
// controller subsystem. 0, or -1 after an "error: " line.
int host_open(const char* title, int scale, int fullscreen);
// Handles events, fills input from keyboard and controllers, presents frame
// (when not null) and paces to 59.185606 frames per second. False when the
// user quits (window closed or Escape): then nothing else of it has run.
bool host_frame(const uint32_t* frame, InputState* input);
// ORs one controller into the stick byte and the three single-flag bytes.
void host_poll_gamepad(SDL_GameController* controller, uint8_t* stick, uint8_t* start, uint8_t* coin,
                       uint8_t* select);
// Feeds count frames through the conversion stream into the device queue,
// keeps that queue at most 0.15 s long, and starts playback once 0.06 s is
// queued. Nothing without an audio device.
void host_queue_audio(const AudioFrame* frames, uint64_t count);
// Closes everything host_open created and shuts SDL down.
void host_shutdown();

// The keyboard map: key_state is indexed by SDL scancode (nonzero = held).
void host_map_keys(const uint8_t* key_state, InputState* input);

// The controller inputs the map reads, in the order it applies them.
enum PadInput {
    kPadUp, kPadDown, kPadLeft, kPadRight,  // d-pad
    kPadA, kPadB, kPadX, kPadY,
    kPadStart, kPadBack, kPadLeftShoulder,
    kPadInputs
};
// One controller's state as host_poll_gamepad reads it.
struct GamepadReading {
    bool held[kPadInputs];
    int16_t axis_x, axis_y;  // left stick
};
// The controller map: ORs the reading into the four bytes.
void host_map_gamepad(const GamepadReading& reading, uint8_t* stick, uint8_t* start, uint8_t* coin,
                      uint8_t* select);

struct HostRect {
    int x, y, w, h;
};
// Where the picture goes on an output of w x h: the whole output, or in
// fullscreen the largest centred 4:3 rectangle.
HostRect host_destination(int w, int h, int fullscreen);
