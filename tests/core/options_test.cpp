// Command-line parsing: argv to RunOptions, usage errors (outputs that name
// one file among them) and --help.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/options.h"

namespace {

// The outcome of one parse_options call: its return value (0 accepted, -1 usage error), the
// options it filled in and all it wrote to stderr. The strings in options are pointers into
// storage that parse keeps, so a Parsed can be returned and copied freely.
struct Parsed {
    int result;
    RunOptions options;
    std::string err;
};

// Puts the program name in front, so tests pass only the arguments proper; args is taken by value
// and the caller's list stays unchanged for another call.
Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "halvorn");
    // When keep grows, its inner vectors are moved and their strings stay where they are, so
    // pointers from earlier calls hold even for short text stored inside the string object.
    static std::vector<std::vector<std::string>> keep;  // RunOptions points into argv
    keep.push_back(args);
    static std::vector<std::vector<char*>> argvs;
    std::vector<char*> argv;
    // The pointers must come from the kept copy, since args is gone after the return. For an empty
    // argument, &a[0] points at the terminating null, which makes it a valid empty C string.
    for (std::string& a : keep.back()) argv.push_back(&a[0]);
    argvs.push_back(argv);
    Parsed p;
    // GoogleTest allows one stderr capture at a time, so each must be fetched before the next
    // begins.
    testing::internal::CaptureStderr();
    p.result = parse_options((int)argvs.back().size(), argvs.back().data(), &p.options);
    p.err = testing::internal::GetCapturedStderr();
    return p;
}

TEST(Options, DefaultsWithoutArguments) {
    Parsed p = parse({});
    ASSERT_EQ(0, p.result);
    EXPECT_STREQ("roms", p.options.rom_path);
    EXPECT_STREQ("roms", p.options.bios_path);
    EXPECT_STREQ("sp-s2.sp1", p.options.bios_file);
    EXPECT_EQ(3, p.options.scale);
    // -1 stands for no --frames given; 0 is a value that can be asked for.
    EXPECT_EQ(-1, p.options.frames);
    EXPECT_EQ(nullptr, p.options.record_path);
    EXPECT_EQ(nullptr, p.options.input_path);
    EXPECT_EQ(nullptr, p.options.wav_path);
    EXPECT_EQ(nullptr, p.options.dump_misses_path);
    EXPECT_EQ(0, p.options.headless + p.options.interp + p.options.verify + p.options.mute + p.options.fullscreen);
    EXPECT_EQ(0, p.options.screenshot_count);
}

// The strings and numbers given all differ from one another and from the defaults, so a value
// stored in the wrong field shows up.
TEST(Options, EveryOptionSetsItsField) {
    Parsed p = parse({"--rom-path", "g", "--bios-path", "s", "--bios", "b.rom", "--headless", "--record", "r.mp4",
                      "--frames", "10", "--input", "i.txt", "--interp", "--verify", "--dump-misses", "m.txt",
                      "--scale", "2", "--fullscreen", "--wav", "w.wav", "--mute", "--screenshot", "5:s.png"});
    ASSERT_EQ(0, p.result);
    const RunOptions& o = p.options;
    EXPECT_STREQ("g", o.rom_path);
    EXPECT_STREQ("s", o.bios_path);
    EXPECT_STREQ("b.rom", o.bios_file);
    EXPECT_STREQ("r.mp4", o.record_path);
    EXPECT_STREQ("i.txt", o.input_path);
    EXPECT_STREQ("m.txt", o.dump_misses_path);
    EXPECT_STREQ("w.wav", o.wav_path);
    EXPECT_EQ(1, o.headless);
    EXPECT_EQ(1, o.interp);
    EXPECT_EQ(1, o.verify);
    EXPECT_EQ(1, o.fullscreen);
    EXPECT_EQ(1, o.mute);
    EXPECT_EQ(10, o.frames);
    EXPECT_EQ(2, o.scale);
    // Stops here on a wrong count, so that the entry below is read only if it was stored.
    ASSERT_EQ(1, o.screenshot_count);
    EXPECT_EQ(5, o.screenshots[0].frame);
    EXPECT_STREQ("s.png", o.screenshots[0].path);
}

// The BIOS path falls back to the ROM path only once all arguments are read: with a then b as ROM
// paths it ends as b. The word after an option is its value whatever it looks like, so --headless
// after --rom-path leaves the flag at 0. Frame counts too large for the field become INT32_MAX;
// 4294967301 cut to 32 bits would give 5 instead.
TEST(Options, ValuesAndOrder) {
    struct {
        const char* name;
        std::vector<std::string> args;
        const char* rom_path;
        const char* bios_path;
        int32_t frames;
        int32_t headless;
    } cases[] = {
        {"bios path before rom path", {"--bios-path", "s", "--rom-path", "g"}, "g", "s", -1, 0},
        {"bios path follows the final rom path", {"--rom-path", "a", "--rom-path", "b"}, "b", "b", -1, 0},
        {"a value may begin with a dash", {"--rom-path", "--headless"}, "--headless", "--headless", -1, 0},
        {"later frames win", {"--frames", "10", "--frames", "20"}, "roms", "roms", 20, 0},
        {"zero frames", {"--frames", "0"}, "roms", "roms", 0, 0},
        {"explicit plus", {"--frames", "+7"}, "roms", "roms", 7, 0},
        {"huge frames clamp", {"--frames", "99999999999999999999"}, "roms", "roms", INT32_MAX, 0},
        {"2^32 + 5 does not wrap", {"--frames", "4294967301"}, "roms", "roms", INT32_MAX, 0},
    };
    for (auto& c : cases) {
        Parsed p = parse(c.args);
        ASSERT_EQ(0, p.result) << c.name;
        EXPECT_STREQ(c.rom_path, p.options.rom_path) << c.name;
        EXPECT_STREQ(c.bios_path, p.options.bios_path) << c.name;
        EXPECT_EQ(c.frames, p.options.frames) << c.name;
        EXPECT_EQ(c.headless, p.options.headless) << c.name;
    }
}

// The first colon ends the frame number and the rest is the path, further colons included. Entries
// keep the order given, and two may share a frame if their files differ.
TEST(Options, Screenshots) {
    Parsed p = parse({"--screenshot", "120:a.png", "--screenshot", "120:b.png", "--screenshot", "0:c.png",
                      "--screenshot", "7:dir:with:colons.png"});
    ASSERT_EQ(0, p.result);
    ASSERT_EQ(4, p.options.screenshot_count);
    EXPECT_EQ(120, p.options.screenshots[1].frame);
    EXPECT_STREQ("b.png", p.options.screenshots[1].path);
    EXPECT_EQ(0, p.options.screenshots[2].frame);
    EXPECT_STREQ("dir:with:colons.png", p.options.screenshots[3].path);

    // The 65th is refused with its reason before the usage text.
    std::vector<std::string> args;
    // Fills the table exactly, with a different file for each entry, because two screenshots of
    // one file would be refused for that reason instead.
    for (int i = 0; i < kMaxScreenshots; i++)
        args.insert(args.end(), {"--screenshot", std::to_string(i) + ":s" + std::to_string(i) + ".png"});
    EXPECT_EQ(0, parse(args).result);
    args.insert(args.end(), {"--screenshot", "64:s64.png"});
    p = parse(args);
    EXPECT_EQ(-1, p.result);
    EXPECT_EQ(0u, p.err.find("error: at most 64 --screenshot options can be given\nusage: ")) << p.err;
}

// Option names must match whole and in case, and numbers must be digits throughout, without
// leading space or trailing text. Unlike a huge frame count, a huge scale is refused, not clamped.
TEST(Options, UsageErrors) {
    const std::vector<std::string> cases[] = {
        {"--bogus"},
        {"--rom-path"},
        {"--headless", "--frames"},
        {"--screenshot", "shot.png"},
        {"--rom-path=roms"},
        {"--Headless"},
        {"--head"},
        {"extra"},
        {"--scale", "0"},
        {"--scale", "-2"},
        {"--scale", "x"},
        {"--scale", "6710887"},  // 320 times this overflows an int
        {"--scale", "99999999999"},
        {"--scale", "2x"},
        {"--frames", "abc"},
        {"--frames", "12abc"},
        {"--frames", ""},
        {"--frames", "-"},
        {"--frames", " 5"},
        {"--screenshot", "x:a.png"},
        {"--screenshot", ":a.png"},
        {"--screenshot", "5a:a.png"},
        {"--frames", "-5"},  // no frame number is negative
        {"--frames", "-1"},
        {"--frames", "-99999999999"},
        {"--screenshot", "-3:a.png"},
    };
    // Cases of a single word have no args[1] to print.
    for (const auto& args : cases) EXPECT_EQ(-1, parse(args).result) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    // The largest scale accepted: 320 * 6710886 is 2147483520, still within an int, while one more
    // gives 2147483840.
    EXPECT_EQ(0, parse({"--scale", "6710886"}).result);
}

// Two outputs, or an output and the input script, that reach one file are a
// usage error naming both, whatever the spelling: another path to the same
// directory, a symbolic or hard link, a link to a file still to be made.
// Devices such as /dev/null can take many outputs.
TEST(Options, OutputsNamingOneFile) {
    char saved[4096];
    ASSERT_NE(nullptr, getcwd(saved, sizeof saved));
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char pattern[] = "/tmp/hv_options_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    std::string d = pattern;
    // The relative names in the cases, and the links, are resolved from here; d gives the absolute
    // spelling of the same directory.
    ASSERT_EQ(0, chdir(pattern));
    FILE* f = fopen("x", "w");
    ASSERT_NE(nullptr, f);
    fclose(f);
    ASSERT_EQ(0, mkdir("sub", 0755));
    ASSERT_EQ(0, symlink("x", "link"));
    ASSERT_EQ(0, link("x", "hard"));
    // Its target does not exist, so there is no file whose identity could be compared; the match
    // has to come from the resolved name.
    ASSERT_EQ(0, symlink("new", "dangling"));
    // The message names the options in a fixed order, not the order given: --screenshot 1:x before
    // --wav x is still reported with --wav first. Paths appear as they were typed. Only the last
    // value of a repeated option counts, so the x of an overridden --wav clashes with nothing.
    struct {
        const char* name;
        std::vector<std::string> args;
        std::string error;  // empty: accepted
    } cases[] = {
        {"wav and miss list", {"--wav", "x", "--dump-misses", "x"}, "--wav x and --dump-misses x"},
        {"screenshot and wav", {"--screenshot", "1:x", "--wav", "x"}, "--wav x and --screenshot 1:x"},
        {"./ spelling", {"--wav", "./x", "--record", d + "/sub/../x"}, "--record " + d + "/sub/../x and --wav ./x"},
        {"symbolic link", {"--dump-misses", "link", "--wav", "x"}, "--wav x and --dump-misses link"},
        {"hard link", {"--record", "hard", "--screenshot", "3:x"}, "--record hard and --screenshot 3:x"},
        {"file still to be made", {"--wav", "new", "--dump-misses", "./new"}, "--wav new and --dump-misses ./new"},
        {"link to a file still to be made", {"--wav", "dangling", "--screenshot", "0:" + d + "/new"},
         "--wav dangling and --screenshot 0:" + d + "/new"},
        {"two screenshots of one file", {"--screenshot", "1:a.png", "--screenshot", "2:./a.png"},
         "--screenshot 1:a.png and --screenshot 2:./a.png"},
        {"script as an output", {"--screenshot", "5:link", "--input", "x"}, "--input x and --screenshot 5:link"},
        {"repeated option keeps the last", {"--wav", "x", "--wav", "y", "--dump-misses", "x"}, ""},
        {"other files", {"--wav", "x", "--dump-misses", "sub/x", "--input", "y"}, ""},
        {"devices", {"--wav", "/dev/null", "--record", "/dev/null", "--screenshot", "1:/dev/null"}, ""},
    };
    for (const auto& c : cases) {
        Parsed p = parse(c.args);
        if (c.error.empty()) {
            EXPECT_EQ(0, p.result) << c.name << ": " << p.err;
            continue;
        }
        EXPECT_EQ(-1, p.result) << c.name;
        EXPECT_EQ(0u, p.err.find("error: " + c.error + " name the same file\nusage: halvorn [options]\n"))
            << c.name << ": " << p.err;
    }
    // Back to the starting directory, since the working directory is shared by the whole process
    // and later tests.
    EXPECT_EQ(0, chdir(saved));
    // remove deletes a link itself, not what it points to, and also takes the empty directory sub.
    // The outputs named in the cases are not listed, as parsing creates none of them.
    for (const char* name : {"x", "link", "hard", "dangling", "sub"}) remove((d + "/" + name).c_str());
    rmdir(d.c_str());
}

// Calls parse_options directly, because parse fixes the program name; halvorn-x shows that the
// usage line takes it from argv[0]. An unknown option prints the usage text with no error line
// before it.
TEST(Options, UsageTextIsPrintedOnErrors) {
    std::vector<std::string> args = {"halvorn-x", "--nope"};
    std::vector<char*> argv = {&args[0][0], &args[1][0]};
    RunOptions options;
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, parse_options(2, argv.data(), &options));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(0u, err.find("usage: halvorn-x [options]\n  --rom-path DIR"));
    EXPECT_NE(std::string::npos, err.find("  --mute                no sound from the window\n"));
}

TEST(Options, HelpExitsWithZero) {
    RunOptions options;
    std::vector<std::string> args = {"halvorn", "--headless", "-h"};
    std::vector<char*> argv = {&args[0][0], &args[1][0], &args[2][0]};
    // Help ends the process, so the call runs in a child process; the pattern is matched against
    // what the child wrote to stderr.
    EXPECT_EXIT(parse_options(3, argv.data(), &options), testing::ExitedWithCode(0), "usage: halvorn");
    // Arguments are handled from left to right, so --bad returns -1 before --help is reached. Were
    // help to win, it would end the test program itself.
    std::vector<std::string> bad = {"halvorn", "--bad", "--help"};
    std::vector<char*> bad_argv = {&bad[0][0], &bad[1][0], &bad[2][0]};
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, parse_options(3, bad_argv.data(), &options));  // the error comes first
    // The text is dropped, but the capture must still be closed for later tests to start their
    // own.
    testing::internal::GetCapturedStderr();
}

}  // namespace
