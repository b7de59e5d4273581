// The real window, under a private Xvfb display started by the test:
// window_probe shows a test picture, xwd captures the window and every
// pixel must equal the probe's PNG screenshot scaled by --scale; the
// fullscreen letterbox through the "[window]" trace; a key held with
// xdotool reaching the input record; Escape ending the run with exit code 0
// after the shutdown. Skipped when Xvfb, xdotool or xwd is missing.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

// Search pattern window_id() hands to xdotool; it has to match the title the probe gives its
// window, or the lookup comes back empty.
const char kTitle[] = "halvorn window probe";

// Big-endian, as the xwd header fields are stored. The caller must make sure that at + 3 is inside
// s. Each char goes through uint8_t first, because a negative char would otherwise sign-extend
// into the higher bytes.
uint32_t be32(const std::string& s, size_t at) {
    return (uint32_t)(uint8_t)s[at] << 24 | (uint32_t)(uint8_t)s[at + 1] << 16 | (uint32_t)(uint8_t)s[at + 2] << 8 |
           (uint8_t)s[at + 3];
}

struct Rgb {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // R, G, B
};

// A failed read gives an Rgb of width 0 and height 0, which the caller's size assertions catch.
Rgb decode_png(const std::string& file) {
    Rgb image;
    png_image png;
    memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, file.data(), file.size())) return image;
    // The format has to be set between the two libpng calls: begin_read fills in the picture's own
    // format, and PNG_IMAGE_SIZE computes the buffer size from whatever format is set.
    png.format = PNG_FORMAT_RGB;
    image.pixels.resize(PNG_IMAGE_SIZE(png));
    // Row stride 0 means tightly packed rows. A failure here returns a fresh Rgb, so a half-filled
    // buffer never leaves the function.
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) return Rgb();
    image.width = (int)png.width;
    image.height = (int)png.height;
    return image;
}

// Number of zero bits below the mask's lowest set bit: 0xFF0000 gives 16, 0xFF gives 0. A zero
// mask also gives 0, since the loop would not end without the first test.
int shift_of(uint32_t mask) {
    int s = 0;
    while (mask && !(mask & 1)) mask >>= 1, s++;
    return s;
}

// An xwd dump of a TrueColor window at 24 or 32 bits per pixel.
Rgb decode_xwd(const std::string& file) {
    Rgb image;
    // The header fields read below end at byte 80, so this check keeps every be32() call inside
    // the string.
    if (file.size() < 100) return image;
    uint32_t header_size = be32(file, 0), byte_order = be32(file, 28), bits_per_pixel = be32(file, 44);
    uint32_t bytes_per_line = be32(file, 48), red = be32(file, 56), green = be32(file, 60), blue = be32(file, 64);
    uint32_t ncolors = be32(file, 76);
    int width = (int)be32(file, 16), height = (int)be32(file, 20);
    // Pixels follow the header, whose size includes the window name, and a colour map of 12 bytes
    // per entry. A header of 120 bytes with 256 colours puts them at 120 + 3072 = 3192.
    size_t data = header_size + 12 * (size_t)ncolors;
    if ((bits_per_pixel != 32 && bits_per_pixel != 24) || data + (size_t)bytes_per_line * height > file.size())
        return image;
    image.width = width;
    image.height = height;
    image.pixels.resize((size_t)width * height * 3);
    size_t step = bits_per_pixel / 8;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            // Rows are bytes_per_line apart, which may be more than width * step when the server
            // pads them.
            const uint8_t* p = (const uint8_t*)file.data() + data + (size_t)y * bytes_per_line + x * step;
            uint32_t v = 0;
            // Byte order 0 means least significant byte first: the bytes 30 20 10 00 become
            // 0x00102030. Otherwise the first byte gets the highest shift.
            for (size_t b = 0; b < step; b++) v |= (uint32_t)p[b] << (8 * (byte_order == 0 ? b : step - 1 - b));
            uint8_t* q = &image.pixels[((size_t)y * width + x) * 3];
            q[0] = (uint8_t)((v & red) >> shift_of(red));
            q[1] = (uint8_t)((v & green) >> shift_of(green));
            q[2] = (uint8_t)((v & blue) >> shift_of(blue));
        }
    return image;
}

// Each test gets its own server and temporary directory from SetUp, then calls start_probe()
// before any helper that needs the window.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_program("Xvfb") || !have_program("xdotool") || !have_program("xwd"))
            GTEST_SKIP() << "Xvfb, xdotool or xwd is not installed";
        dir = make_temp_dir();
        // -displayfd picks a free display and writes its number.
        ASSERT_TRUE(start_child(&xvfb, {"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}));
        // The newline shows that the whole display number has arrived; stopping earlier could cut
        // it short.
        ASSERT_TRUE(wait_for_output(&xvfb, "\n", 15)) << xvfb.err;
        display = ":" + xvfb.out.substr(0, xvfb.out.find('\n'));
    }
    void TearDown() override {
        // The probe goes before the server it is connected to. After escape_quits() its pid is -1
        // and this step is skipped.
        if (probe.pid > 0) {
            kill(probe.pid, SIGKILL);
            finish_child(&probe, 5);
        }
        if (xvfb.pid > 0) {
            // SIGTERM rather than SIGKILL lets Xvfb remove its lock file and socket.
            kill(xvfb.pid, SIGTERM);
            finish_child(&xvfb, 5);
        }
    }
    // Shared by the probe and the tools, so that xdotool and xwd look at the private display. Leak
    // detection is off because a leak report would change the exit code that escape_quits()
    // checks.
    std::vector<std::string> env() const {
        return {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy", "HV_WINDOW_TRACE=1", "ASAN_OPTIONS=detect_leaks=0"};
    }
    void start_probe(int scale, int fullscreen) {
        png_path = dir + "/shot.png";
        ASSERT_TRUE(start_child(&probe, {WINDOW_PROBE, std::to_string(scale), std::to_string(fullscreen), png_path, "6000"},
                                env()));
        // The tests read the trace and the screenshot as soon as this returns, so it has to wait
        // for the probe's own signal.
        ASSERT_TRUE(wait_for_output(&probe, "ready\n", 30)) << probe.err;
    }
    ChildResult tool(const std::vector<std::string>& argv) { return run_child(argv, env(), 20); }
    // First match only, as xdotool prints one id per line; no match gives an empty string.
    std::string window_id() {
        ChildResult r = tool({"xdotool", "search", "--name", kTitle});
        return r.out.substr(0, r.out.find('\n'));
    }
    // Escape ends the probe: exit code 0 after output_close.
    void escape_quits() {
        std::string id = window_id();
        // Keys sent without a window id go to whichever window has the focus, so the focus must
        // have arrived before the key is sent.
        tool({"xdotool", "windowfocus", "--sync", id});
        tool({"xdotool", "key", "Escape"});
        int status = finish_child(&probe, 20);
        // Cleared before the assertions, because ASSERT_NE can leave the function early and
        // TearDown would then signal a process that has already been waited for.
        probe.pid = -1;
        ASSERT_NE(status, -1) << "the probe did not quit on Escape";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << probe.err;
        EXPECT_NE(probe.out.find("shutdown after "), std::string::npos) << probe.out;
    }

    Child xvfb, probe;
    std::string dir, display, png_path;
};

TEST_F(WindowTest, WindowShowsTheScreenshotScaledPixelForPixel) {
    const int scale = 2;
    start_probe(scale, 0);
    EXPECT_NE(probe.err.find("[window] output 640x448 dst 0,0 640x448 fullscreen=0\n"), std::string::npos) << probe.err;
    std::string id = window_id();
    ASSERT_FALSE(id.empty());
    std::string dump = dir + "/window.xwd";
    // With -id xwd does not wait for a mouse click to choose the window.
    ChildResult r = tool({"xwd", "-silent", "-id", id, "-out", dump});
    ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.err;

    Rgb shot = decode_png(read_file(png_path));
    Rgb window = decode_xwd(read_file(dump));
    // The sizes are checked before the loop indexes the pixels; a failed decode stops here with
    // width 0.
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(window.width, 320 * scale);
    ASSERT_EQ(window.height, 224 * scale);
    int wrong = 0;
    for (int y = 0; y < window.height; y++)
        for (int x = 0; x < window.width; x++) {
            const uint8_t* w = &window.pixels[((size_t)y * window.width + x) * 3];
            // Integer division maps each 2x2 block of the window to one source pixel: window (5,3)
            // reads shot (2,1), pixel 1 * 320 + 2 = 322.
            const uint8_t* s = &shot.pixels[((size_t)(y / scale) * 320 + x / scale) * 3];
            // The count goes up for each mismatch, but only the first five are printed, so a
            // wholly wrong picture does not flood the log.
            if (memcmp(w, s, 3) != 0 && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << (int)w[0] << "," << (int)w[1] << "," << (int)w[2]
                              << ", expected " << (int)s[0] << "," << (int)s[1] << "," << (int)s[2];
        }
    EXPECT_EQ(wrong, 0);
    escape_quits();
}

TEST_F(WindowTest, HeldKeyReachesTheInputRecord) {
    start_probe(1, 0);
    std::string id = window_id();
    tool({"xdotool", "windowfocus", "--sync", id});
    tool({"xdotool", "keydown", "z"});
    EXPECT_TRUE(wait_for_output(&probe, "input p1=10 ", 10)) << probe.out;
    // z is still down, so the expected record shows both keys at once: p1 stays 10 while coin1
    // becomes 1.
    tool({"xdotool", "keydown", "5"});
    EXPECT_TRUE(wait_for_output(&probe, "input p1=10 p2=00 start1=0 start2=0 select1=0 coin1=1", 10)) << probe.out;
    tool({"xdotool", "keyup", "z"});
    tool({"xdotool", "keyup", "5"});
    EXPECT_TRUE(wait_for_output(&probe, "input p1=00 p2=00 start1=0 start2=0 select1=0 coin1=0", 10)) << probe.out;
    escape_quits();
}

TEST_F(WindowTest, FullscreenIsLetterboxedToFourByThree) {
    start_probe(3, 1);
    // On the 1280x1024 screen a 4:3 picture of full width is 1280 * 3 / 4 = 960 high, which leaves
    // (1024 - 960) / 2 = 32 lines above it. The requested scale of 3 does not show in the result.
    EXPECT_NE(probe.err.find("[window] output 1280x1024 dst 0,32 1280x960 fullscreen=1\n"), std::string::npos)
        << probe.err;
    escape_quits();
}

}  // namespace
