// The SDL front end in-process on SDL's dummy video and audio drivers: the
// audio queue's bound and trim seen through its trace, a run without an
// audio device, quit events, the null first frame, and controller hot-plug
// into the two player slots with SDL's virtual controllers.
#include <gtest/gtest.h>
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/runtime_main.h"
#include "host/output.h"
#include "sound/ym_audio.h"

// The front end's audio device calls, logged while device_log_on is set:
// L lock, U unlock, C clear, Q queue (the linker sends them here).
static bool device_log_on;
static std::string device_log;

extern "C" {
void __real_SDL_LockAudioDevice(SDL_AudioDeviceID device);
void __real_SDL_UnlockAudioDevice(SDL_AudioDeviceID device);
void __real_SDL_ClearQueuedAudio(SDL_AudioDeviceID device);
int __real_SDL_QueueAudio(SDL_AudioDeviceID device, const void* data, Uint32 length);

void __wrap_SDL_LockAudioDevice(SDL_AudioDeviceID device) {
    if (device_log_on) device_log += 'L';
    __real_SDL_LockAudioDevice(device);
}
void __wrap_SDL_UnlockAudioDevice(SDL_AudioDeviceID device) {
    if (device_log_on) device_log += 'U';
    __real_SDL_UnlockAudioDevice(device);
}
void __wrap_SDL_ClearQueuedAudio(SDL_AudioDeviceID device) {
    if (device_log_on) device_log += 'C';
    __real_SDL_ClearQueuedAudio(device);
}
int __wrap_SDL_QueueAudio(SDL_AudioDeviceID device, const void* data, Uint32 length) {
    if (device_log_on) device_log += 'Q';
    return __real_SDL_QueueAudio(device, data, length);
}
}

namespace {

class FrontEnd : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("HV_AUDIO_TRACE");
        unsetenv("HV_WINDOW_TRACE");
    }
    void TearDown() override {
        unsetenv("HV_AUDIO_TRACE");
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_VIDEODRIVER");
    }
    // Opens the window and the sound on the dummy drivers, keeping what
    // they print.
    void open() {
        testing::internal::CaptureStderr();
        ASSERT_EQ(output_open("front end test", 1, 0, 0, nullptr), 0);
        opened_err = testing::internal::GetCapturedStderr();
    }
    std::string opened_err;
};

struct SdlTrace {
    double queued_ms, max_ms;
    long long fed;
    int stalls;
};

std::vector<SdlTrace> fed_lines(const std::string& err) {
    std::vector<SdlTrace> lines;
    for (size_t at = 0; (at = err.find("[audio-sdl] fed ", at)) != std::string::npos; at++) {
        SdlTrace t;
        if (sscanf(err.c_str() + at, "[audio-sdl] fed %lld frames, queued %lf ms, max %lf ms, stalls %d", &t.fed,
                   &t.queued_ms, &t.max_ms, &t.stalls) == 4)
            lines.push_back(t);
    }
    return lines;
}

TEST_F(FrontEnd, AudioQueueStaysWithinItsBoundWhenFedTooFast) {
    setenv("HV_AUDIO_TRACE", "1", 1);
    open();
    EXPECT_NE(opened_err.find("[audio-sdl] device "), std::string::npos) << opened_err;
    EXPECT_NE(opened_err.find("; source 55555 Hz stereo\n"), std::string::npos) << opened_err;

    // Three seconds of source audio in a fraction of that: the queue must be
    // trimmed over and over. The trace checks the queue after every batch.
    std::vector<AudioFrame> batch(939);
    for (size_t i = 0; i < batch.size(); i++) batch[i] = AudioFrame{(int16_t)(i * 50), (int16_t)-(int16_t)(i * 50)};
    testing::internal::CaptureStderr();
    for (int j = 0; j < 178; j++) output_audio(batch.data(), batch.size());
    std::string err = testing::internal::GetCapturedStderr();
    output_close();

    std::vector<SdlTrace> lines = fed_lines(err);
    ASSERT_EQ(lines.size(), 3u) << err;
    EXPECT_EQ(lines[0].fed, 939 * 60);  // the batch that carried the total past 55,555
    for (const SdlTrace& t : lines) {
        EXPECT_LE(t.max_ms, 150.0) << err;
        EXPECT_LE(t.queued_ms, 150.0) << err;
    }
    EXPECT_GE(lines[2].stalls, 10) << err;
    // A trim leaves 0.08 s; the batches after it refill towards 0.15 s.
    EXPECT_GE(lines[2].queued_ms, 50.0) << err;
}

// A trim clears the device queue and queues the kept tail again (one or two
// pieces) with the device locked throughout.
TEST_F(FrontEnd, TrimHoldsTheDeviceLockFromClearToRefill) {
    open();
    std::vector<AudioFrame> batch(939);
    device_log.clear();
    device_log_on = true;
    for (int j = 0; j < 120; j++) output_audio(batch.data(), batch.size());
    device_log_on = false;
    output_close();
    size_t clears = 0, locked = 0;
    for (size_t at = 0; (at = device_log.find('C', at)) != std::string::npos; at++) {
        clears++;
        locked += at > 0 && (device_log.compare(at - 1, 4, "LCQU") == 0 || device_log.compare(at - 1, 5, "LCQQU") == 0);
    }
    EXPECT_GE(clears, 10u) << device_log;
    EXPECT_EQ(locked, clears) << device_log;
}

// The one audio device open, found by id (SDL numbers opened devices from 2).
SDL_AudioStatus device_status() {
    for (SDL_AudioDeviceID id = 1; id < 16; id++) {
        SDL_AudioStatus status = SDL_GetAudioDeviceStatus(id);
        if (status != SDL_AUDIO_STOPPED) return status;
    }
    return SDL_AUDIO_STOPPED;
}

TEST_F(FrontEnd, PlaybackStartsOnceSixtyMillisecondsAreQueued) {
    setenv("HV_AUDIO_TRACE", "1", 1);
    open();
    // The dummy device takes the source format as it is: 222,220 bytes a
    // second, so the start mark is 13,333 bytes, 3,333.25 frames.
    ASSERT_NE(opened_err.find("[audio-sdl] device 55555 Hz, 2 ch, 16-bit, "), std::string::npos) << opened_err;
    std::vector<AudioFrame> batch(100);
    for (int j = 0; j < 33; j++) output_audio(batch.data(), batch.size());
    EXPECT_EQ(device_status(), SDL_AUDIO_PAUSED) << "3,300 frames queued";
    output_audio(batch.data(), batch.size());
    EXPECT_EQ(device_status(), SDL_AUDIO_PLAYING) << "3,400 frames queued";
    output_close();
}

TEST_F(FrontEnd, MutedRunFeedsNothing) {
    setenv("HV_AUDIO_TRACE", "1", 1);
    open();
    output_set_mute();
    std::vector<AudioFrame> batch(4096);
    testing::internal::CaptureStderr();
    for (int j = 0; j < 30; j++) output_audio(batch.data(), batch.size());
    std::string err = testing::internal::GetCapturedStderr();
    output_close();
    EXPECT_EQ(err, "");
}

TEST_F(FrontEnd, NoAudioDeviceGoesOnSilent) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    setenv("HV_AUDIO_TRACE", "1", 1);
    open();
    EXPECT_NE(opened_err.find("warning: no sound: "), std::string::npos) << opened_err;
    EXPECT_EQ(opened_err.find("[audio-sdl]"), std::string::npos) << opened_err;
    std::vector<AudioFrame> batch(4096);
    testing::internal::CaptureStderr();
    for (int j = 0; j < 30; j++) output_audio(batch.data(), batch.size());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    InputState input = {};
    EXPECT_TRUE(output_frame(nullptr, &input));
    output_close();
}

TEST_F(FrontEnd, VideoFailureFailsTheOpenAndSoftwareRendererIsTheFallback) {
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(output_open("front end test", 1, 0, 0, nullptr), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.compare(0, 15, "error: SDL_Init"), 0) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    SDL_Quit();

    // The dummy driver has no accelerated renderer.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    open();
    EXPECT_EQ(opened_err.compare(0, 34, "warning: no accelerated renderer ("), 0) << opened_err;
    EXPECT_NE(opened_err.find("), using software\n"), std::string::npos) << opened_err;
    output_close();
}

TEST_F(FrontEnd, QuitEventsEndTheRun) {
    std::vector<uint32_t> picture(320 * 224, 0xFF336699u);
    const SDL_EventType kinds[] = {SDL_QUIT, SDL_KEYDOWN};
    for (SDL_EventType kind : kinds) {
        open();
        InputState input = {};
        EXPECT_TRUE(output_frame(nullptr, &input)) << "the first frame has nothing to show";
        EXPECT_TRUE(output_frame(picture.data(), &input));
        SDL_Event event;
        SDL_zero(event);
        event.type = kind;
        event.key.keysym.sym = SDLK_ESCAPE;
        event.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
        SDL_PushEvent(&event);
        EXPECT_FALSE(output_frame(picture.data(), &input)) << kind;
        output_close();
    }
}

void push_key(SDL_Keycode key, int repeat) {
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    event.key.repeat = (Uint8)repeat;
    SDL_PushEvent(&event);
}

// The trace line of the first presented frame after presses of F11 (the
// later ones auto-repeats): each press toggles desktop fullscreen. (The
// dummy driver keeps the desktop size after leaving fullscreen, so the
// windowed rows name only the flag.)
TEST_F(FrontEnd, F11TogglesFullscreenOnEveryPress) {
    struct ToggleCase {
        int presses;
        const char* trace;
    };
    const ToggleCase cases[] = {
        {0, "[window] output 320x224 dst 0,0 320x224 fullscreen=0\n"},
        {1, "[window] output 1024x768 dst 0,0 1024x768 fullscreen=1\n"},
        {2, " fullscreen=0\n"},
        {3, "[window] output 1024x768 dst 0,0 1024x768 fullscreen=1\n"},
    };
    std::vector<uint32_t> picture(320 * 224, 0xFF000000u);
    for (const ToggleCase& c : cases) {
        setenv("HV_WINDOW_TRACE", "1", 1);
        open();
        for (int k = 0; k < c.presses; k++) push_key(SDLK_F11, k > 0);
        InputState input = {};
        testing::internal::CaptureStderr();
        EXPECT_TRUE(output_frame(picture.data(), &input));
        EXPECT_TRUE(output_frame(picture.data(), &input));
        std::string err = testing::internal::GetCapturedStderr();
        std::string expected = c.trace;
        EXPECT_TRUE(err.size() >= expected.size() && err.compare(err.size() - expected.size(), std::string::npos, expected) == 0 &&
                    err.find('\n') == err.size() - 1)
            << c.presses << " presses: " << err;
        output_close();
        unsetenv("HV_WINDOW_TRACE");
    }
}

// A virtual controller with every button and axis; returns its joystick.
SDL_Joystick* plug(const char* name) {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = name;
    int index = SDL_JoystickAttachVirtualEx(&desc);
    return index < 0 ? nullptr : SDL_JoystickOpen(index);
}

void unplug(SDL_Joystick* joystick) {
    int index = -1;
    for (int i = 0; i < SDL_NumJoysticks(); i++)
        if (SDL_JoystickGetDeviceInstanceID(i) == SDL_JoystickInstanceID(joystick)) index = i;
    SDL_JoystickClose(joystick);
    SDL_JoystickDetachVirtual(index);
}

InputState frame() {
    InputState input = {};
    testing::internal::CaptureStderr();
    output_frame(nullptr, &input);
    return input;
}

TEST_F(FrontEnd, ControllersHotPlugIntoTwoSlots) {
    // The dummy window never has the keyboard focus, without which SDL
    // drops controller input.
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    open();
    SDL_Joystick* first = plug("Pad One");
    SDL_Joystick* second = plug("Pad Two");
    SDL_Joystick* third = plug("Pad Three");
    ASSERT_TRUE(first && second && third) << SDL_GetError();
    frame();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "gamepad: Pad One is player 1\ngamepad: Pad Two is player 2\n");

    SDL_JoystickSetVirtualButton(first, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(second, SDL_CONTROLLER_BUTTON_START, 1);
    SDL_JoystickSetVirtualAxis(second, SDL_CONTROLLER_AXIS_LEFTX, -12001);
    SDL_JoystickSetVirtualButton(third, SDL_CONTROLLER_BUTTON_B, 1);  // in no slot
    InputState input = frame();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(input.p1, 0x10);
    EXPECT_EQ(input.p2, 0x04);
    EXPECT_EQ(input.start1, 0);
    EXPECT_EQ(input.start2, 1);

    // Player 1 leaves: player 2 keeps slot 2, and the next controller
    // plugged in becomes player 1.
    unplug(first);
    input = frame();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(input.p1, 0);
    EXPECT_EQ(input.p2, 0x04);
    SDL_Joystick* fourth = plug("Pad Four");
    SDL_JoystickSetVirtualButton(fourth, SDL_CONTROLLER_BUTTON_BACK, 1);
    input = frame();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "gamepad: Pad Four is player 1\n");
    EXPECT_EQ(input.coin1, 1);
    EXPECT_EQ(input.start2, 1);

    unplug(second);
    unplug(third);
    unplug(fourth);
    output_close();
}

}  // namespace
