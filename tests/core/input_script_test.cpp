// The input script: text to rows, the rows' effect on the input record, and
// the errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "core/input_script.h"
#include "core/runtime_main.h"

namespace {

// Writes the text to a new file and returns its path. The process id and the running number keep
// names apart between parallel runs and between calls. Binary mode keeps "\r\n" as written, which
// the Windows line end case depends on, and the unnamed stream closes at the end of its statement,
// so the file is complete before a test opens it.
std::string write_script(const std::string& text) {
    static int n = 0;
    std::string path = testing::TempDir() + "script_" + std::to_string(getpid()) + "_" + std::to_string(n++) + ".txt";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Outcome of one load: the return code and what was printed to stderr. The parsed rows are not
// here; tests read them from script_rows and script_row_count.
struct Loaded {
    int result;
    std::string err;
};

// Clears the previous script first, so the row counts a test checks come from this text alone.
Loaded load(const std::string& text) {
    clear_input_script();
    std::string path = write_script(text);
    testing::internal::CaptureStderr();
    int result = load_input_script(path.c_str());
    return {result, testing::internal::GetCapturedStderr()};
}

// Applies the loaded script to a zeroed record, so whatever is set in the result was pressed by
// the script in that frame.
InputState frame_input(int64_t frame) {
    InputState input = {};
    apply_input_script(frame, &input);
    return input;
}

// A lone frame number n covers n to n + 5: "100 start" gives 100-105 and "-5 start" gives -5 to 0.
// Ends outside the 32-bit range are clamped, not wrapped, and adding the five frames to a 64-bit
// extreme must not overflow either.
TEST(InputScript, LineFormsAndRanges) {
    struct {
        const char* name;
        const char* text;
        int32_t first, last;
        int byte;
        uint8_t value;
    } cases[] = {
        {"single frame covers six", "100 start\n", 100, 105, 2, 1},
        {"range", "100-100 coin\n", 100, 100, 6, 1},
        {"two buttons", "100-200 a+b\n", 100, 200, 0, 0x30},
        {"empty pieces skipped", "3 a++b\n", 3, 8, 0, 0x30},
        {"negative frame", "-5 start\n", -5, 0, 2, 1},
        {"signed range", "+4--2 up\n", 4, -2, 0, 0x01},
        {"comment after entry", "120 start # press start\n", 120, 125, 2, 1},
        {"player 2", "1-2 p2up+p2d\n", 1, 2, 1, 0x81},
        {"flags", "0-0 start2\n", 0, 0, 3, 1},
        {"select", "0-0 select\n", 0, 0, 4, 1},
        {"coin 2", "0-0 coin2\n", 0, 0, 7, 1},
        {"service", "0-0 service\n", 0, 0, 8, 1},
        {"test", "0-0 test\n", 0, 0, 9, 1},
        {"more words ignored", "0-0 right and more\n", 0, 0, 0, 0x08},
        {"windows line end", "0-0 left\r\n", 0, 0, 0, 0x04},
        {"no final newline", "7 c", 7, 12, 0, 0x40},
        {"huge frame clamps", "99999999999-99999999999 d\n", INT32_MAX, INT32_MAX, 0, 0x80},
        {"2^32 does not wrap to 0", "4294967296 a\n", INT32_MAX, INT32_MAX, 0, 0x10},
        {"six frames from the 64-bit maximum", "9223372036854775807 start\n", INT32_MAX, INT32_MAX, 2, 1},
        {"six frames from past the 64-bit maximum", "99999999999999999999 start\n", INT32_MAX, INT32_MAX, 2, 1},
        {"six frames from the 64-bit minimum", "-9223372036854775808 start\n", INT32_MIN, INT32_MIN, 2, 1},
    };
    for (auto& c : cases) {
        Loaded l = load(c.text);
        ASSERT_EQ(0, l.result) << c.name << ": " << l.err;
        ASSERT_EQ(1u, script_row_count) << c.name;
        EXPECT_EQ(c.first, script_rows[0].first_frame) << c.name;
        EXPECT_EQ(c.last, script_rows[0].last_frame) << c.name;
        // Checks all twelve bytes, so a name that also sets a byte other than its own fails here.
        for (int b = 0; b < 12; b++) EXPECT_EQ(b == c.byte ? c.value : 0, script_rows[0].input[b]) << c.name << " byte " << b;
    }
}

// A line lacking either the frame or the names word adds no row and is no error, even "start"
// alone. "5 +" has both words, so it does add a row, with nothing pressed.
TEST(InputScript, SkippedLines) {
    Loaded l = load("\n# only a comment\n   \n100\nstart\n-\n");
    ASSERT_EQ(0, l.result) << l.err;
    EXPECT_EQ(0u, script_row_count);
    l = load("5 +\n");  // a names word of one plus presses nothing
    ASSERT_EQ(0, l.result);
    ASSERT_EQ(1u, script_row_count);
    for (int b = 0; b < 12; b++) EXPECT_EQ(0, script_rows[0].input[b]);
}

TEST(InputScript, UnknownButtonNamesItsLine) {
    Loaded l = load("# header\n\n10 start\n20 START\n30 coin\n");
    EXPECT_EQ(-1, l.result);
    EXPECT_NE(std::string::npos, l.err.find(":4: unknown button 'START'\n")) << l.err;
    l = load("100-200 a+select2\n");
    EXPECT_EQ(-1, l.result);
    EXPECT_NE(std::string::npos, l.err.find(":1: unknown button 'select2'\n"));
}

// A name is echoed with every byte outside printable ASCII as \xNN, so a
// script cannot send control sequences to the terminal.
TEST(InputScript, UnknownButtonIsEchoedPrintably) {
    struct {
        const char* name;
        std::string word;
        std::string shown;
    } cases[] = {
        {"an escape sequence", "\x1b[2J\x1b]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
        {"delete and a high byte", "a\x7f\xff", "a\\x7F\\xFF"},
        {"UTF-8 bytes", "st\xc3\xa4rt", "st\\xC3\\xA4rt"},
        {"printable text as it is", "\\x41~'", "\\x41~'"},
    };
    // The valid "a" in front shows that only the failing piece is echoed, not the whole word. The
    // full message is compared, so a raw byte slipping through would fail.
    for (const auto& c : cases) {
        std::string path = write_script("1 a+" + c.word + "\n");
        clear_input_script();
        testing::internal::CaptureStderr();
        EXPECT_EQ(-1, load_input_script(path.c_str())) << c.name;
        EXPECT_EQ(path + ":1: unknown button '" + c.shown + "'\n", testing::internal::GetCapturedStderr()) << c.name;
    }
}

TEST(InputScript, LongLinesStayWhole) {
    // The tail of a long comment must not become an entry of its own.
    std::string text = "10 a # " + std::string(300, 'x') + " 20 bogus\n" + std::string(1000, ' ') + "30 b\n";
    Loaded l = load(text);
    ASSERT_EQ(0, l.result) << l.err;
    ASSERT_EQ(2u, script_row_count);
    EXPECT_EQ(30, script_rows[1].first_frame);
    l = load(std::string(5000, '#') + "\n40 START\n");
    EXPECT_NE(std::string::npos, l.err.find(":2: unknown button"));
}

// The limit counts the characters before the newline: 65,536 pass and 65,537 fail. A long comment
// is refused as well, since the length alone decides.
TEST(InputScript, LineOver64KBEndsTheLoadWithItsNumber) {
    Loaded l = load("1 a\n" + std::string(65536, '#') + "\n2 b\n");  // exactly 64 KB: read
    ASSERT_EQ(0, l.result) << l.err;
    EXPECT_EQ(2u, script_row_count);
    std::string path = write_script("1 a\n\n" + std::string(65537, '#') + "\n2 b\n");
    clear_input_script();
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, load_input_script(path.c_str()));
    EXPECT_EQ(path + ":3: line too long\n", testing::internal::GetCapturedStderr());
}

// What the reader takes is bounded: the names word at 199 characters, where
// a name that runs past the limit is unknown rather than cut into another
// name, and the script at a million entries.
TEST(InputScript, BoundsOfTheReader) {
    // 193 plus signs and "start2" make 199 characters and load. With 194 the word is 200 long, and
    // cutting it would leave the valid name "start", so the error must show "start2" whole.
    struct {
        const char* name;
        std::string text;
        std::string err;  // empty: the load succeeds
    } cases[] = {
        {"a word of exactly 199 characters", "1 " + std::string(193, '+') + "start2\n", ""},
        {"start2 cut to start", "1 " + std::string(194, '+') + "start2\n", ":1: unknown button 'start2'\n"},
        {"a name past the limit", "1 a" + std::string(198, '+') + "b\n", ":1: unknown button 'b'\n"},
        {"a junk word ending in a name", "1 " + std::string(300, 'x') + "+start\n",
         ":1: unknown button '" + std::string(300, 'x') + "'\n"},
    };
    for (const auto& c : cases) {
        Loaded l = load(c.text);
        if (c.err.empty()) {
            EXPECT_EQ(0, l.result) << c.name << ": " << l.err;
            continue;
        }
        EXPECT_EQ(-1, l.result) << c.name;
        EXPECT_NE(std::string::npos, l.err.find(c.err)) << c.name << ": " << l.err;
    }
    // Byte 3 is start2 and byte 2 is start, so this proves the name at the very limit was read to
    // its last character.
    Loaded l = load("1 " + std::string(193, '+') + "start2\n");
    ASSERT_EQ(1u, script_row_count);
    EXPECT_EQ(1, script_rows[0].input[3]);

    // The 1,000,001st entry, on line 1,000,002 after a comment, ends the load.
    std::string script = "# generated\n";
    for (int i = 0; i < 1000001; i++) script += "0 a\n";
    std::string path = write_script(script);
    clear_input_script();
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, load_input_script(path.c_str()));
    EXPECT_EQ(path + ":1000002: script too long\n", testing::internal::GetCapturedStderr());
    // The million rows accepted before the failure stay in place, hence the clearing below.
    EXPECT_EQ(1000000u, script_row_count);
    clear_input_script();
}

// Both ends of a range are inclusive and overlapping rows are ORed: frames 12-15 give 0x10 | 0x20
// = 0x30, frame 16 only 0x20.
TEST(InputScript, RowsCombineInTheirFrames) {
    ASSERT_EQ(0, load("10-15 a\n12-20 b+coin\n").result);
    EXPECT_EQ(0, frame_input(9).p1);
    EXPECT_EQ(0x10, frame_input(10).p1);
    EXPECT_EQ(0x30, frame_input(12).p1);
    EXPECT_EQ(0x30, frame_input(15).p1);
    EXPECT_EQ(0x20, frame_input(16).p1);
    EXPECT_EQ(1, frame_input(20).coin1);
    EXPECT_EQ(0, frame_input(21).coin1);
    ASSERT_EQ(0, load("20-10 a\n").result);  // first > last never matches
    for (int64_t f = 0; f < 30; f++) EXPECT_EQ(0, frame_input(f).p1);
}

// Builds a row by hand, bypassing the parser, with bytes 0-9 all 0xFF. select2 must stay 0 all the
// same, while test at 0xFF proves the row was applied.
TEST(InputScript, ByteFiveIsNeverTouched) {
    clear_input_script();
    ScriptedInput row = {};
    row.first_frame = 0;
    row.last_frame = 0;
    for (int b = 0; b < 10; b++) row.input[b] = 0xFF;
    script_rows = (ScriptedInput*)malloc(sizeof row);
    script_rows[0] = row;
    script_row_count = 1;
    InputState input = frame_input(0);
    EXPECT_EQ(0, input.select2);
    EXPECT_EQ(0xFF, input.test);
    clear_input_script();
}

// Failing to open gives a message with the path but no line number, and a directory must be
// reported in the same words as a missing file.
TEST(InputScript, MissingFile) {
    clear_input_script();
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, load_input_script("/nonexistent/script.txt"));
    EXPECT_EQ("error: cannot open /nonexistent/script.txt\n", testing::internal::GetCapturedStderr());
    std::string dir = testing::TempDir();  // a directory opens for reading, but is no script
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, load_input_script(dir.c_str()));
    EXPECT_EQ("error: cannot open " + dir + "\n", testing::internal::GetCapturedStderr());
}

}  // namespace
