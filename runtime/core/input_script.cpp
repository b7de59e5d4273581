// The input script: one entry per line, "FIRST-LAST NAMES" or "FRAME NAMES"
// (six frames), NAMES being button names joined by "+"; "#" starts a comment.
// Lines are read whole up to 64 KB (a longer one ends the load with an
// error), and frame numbers are read into 64 bits and clamped to the 32-bit
// range, so neither a long comment nor a huge number can turn into a
// different entry. A names word longer than the reader takes is not cut: the
// name that runs past the limit is an unknown button. A script is bounded at
// a million entries, more than any hand-written or generated one holds, so
// an endless input (a pipe fed by a program) ends the start-up instead of
// filling memory. A directory is refused like a file that cannot be opened;
// a pipe is read like a file. A name echoed in a message shows its
// non-printable bytes as \xNN.
#include "input_script.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime_main.h"
#include "text_file.h"

ScriptedInput* script_rows;
size_t script_row_count;
static size_t script_row_capacity;

struct ScriptButton {
    const char* name;
    uint32_t kind;  // 1 player 1 bit, 2 player 2 bit, 3-9 the single-flag bytes
    uint8_t mask;
};

static const ScriptButton script_buttons[] = {
    {"up", 1, 0x01},      {"down", 1, 0x02},    {"left", 1, 0x04},     {"right", 1, 0x08},
    {"a", 1, 0x10},       {"b", 1, 0x20},       {"c", 1, 0x40},        {"d", 1, 0x80},
    {"p2up", 2, 0x01},    {"p2down", 2, 0x02},  {"p2left", 2, 0x04},   {"p2right", 2, 0x08},
    {"p2a", 2, 0x10},     {"p2b", 2, 0x20},     {"p2c", 2, 0x40},      {"p2d", 2, 0x80},
    {"start", 3, 0},      {"start2", 4, 0},     {"select", 5, 0},      {"coin", 6, 0},
    {"coin2", 7, 0},      {"service", 8, 0},    {"test", 9, 0},
};

// InputState byte set by each single-flag kind (3-9); select 2 (byte 5) has
// no name.
static const int kFlagByte[10] = {0, 0, 0, 2, 3, 4, 6, 7, 8, 9};

static constexpr size_t kNamesMax = 199;
static constexpr size_t kMaxScriptRows = 1000000;

static const char kUnknownButton[] = "%s:%" PRIu64 ": unknown button '%s'\n";
static const char kScriptTooLong[] = "%s:%" PRIu64 ": script too long\n";

static int32_t clamp32(long long value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return (int32_t)value;
}

// A signed decimal number after optional blanks, as a %ld conversion reads
// it; false when there is none.
static bool scan_number(const char** text, long long* value) {
    const char* start = *text;
    while (isspace((unsigned char)*start)) start++;
    const char* digits = start + (*start == '+' || *start == '-');
    if (!isdigit((unsigned char)*digits)) return false;
    char* end;
    errno = 0;
    *value = strtoll(start, &end, 10);  // saturates at the 64-bit limits
    *text = end;
    return true;
}

// One word after optional blanks, whole (the caller judges its length).
static bool scan_word(const char** text, std::string* word) {
    const char* p = *text;
    while (isspace((unsigned char)*p)) p++;
    if (!*p) return false;
    const char* begin = p;
    while (*p && !isspace((unsigned char)*p)) p++;
    word->assign(begin, p);
    *text = p;
    return true;
}

// "FIRST-LAST NAMES", else "FRAME NAMES"; false for a line that is neither.
static bool parse_entry(const char* line, long long* first, long long* last, std::string* names) {
    const char* p = line;
    if (scan_number(&p, first) && *p == '-') {
        p++;
        if (scan_number(&p, last) && scan_word(&p, names)) return true;
    }
    p = line;
    if (scan_number(&p, first) && scan_word(&p, names)) {
        *last = *first > LLONG_MAX - 5 ? LLONG_MAX : *first + 5;
        return true;
    }
    return false;
}

// The text as it is echoed in a message: every byte that is not a printable
// character of the C locale becomes \xNN, so a script cannot send control
// sequences to the terminal.
static std::string printable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += (char)c;
        } else {
            char escape[5];
            snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        }
    }
    return out;
}

// The rows grow by doubling, so a long script costs no copying per line.
static bool append_row(const ScriptedInput& row) {
    if (script_row_count == script_row_capacity) {
        size_t capacity = script_row_capacity ? 2 * script_row_capacity : 64;
        ScriptedInput* grown = (ScriptedInput*)realloc(script_rows, capacity * sizeof *grown);
        if (!grown) return false;
        script_rows = grown;
        script_row_capacity = capacity;
    }
    script_rows[script_row_count++] = row;
    return true;
}

int load_input_script(const char* path) {
    FILE* file = fopen(path, "r");
    struct stat info;
    if (file && (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode))) {
        fclose(file);
        file = nullptr;
    }
    if (!file) {
        fprintf(stderr, "error: cannot open %s\n", path);
        return -1;
    }
    std::string line, names;
    uint64_t line_number = 0;
    int got;
    while ((got = read_text_line(file, &line)) != 0) {
        line_number++;
        if (got < 0) {
            fprintf(stderr, kLineTooLong, path, line_number);
            fclose(file);
            return -1;
        }
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        long long first, last;
        if (!parse_entry(line.c_str(), &first, &last, &names)) continue;
        if (script_row_count == kMaxScriptRows) {
            fprintf(stderr, kScriptTooLong, path, line_number);
            fclose(file);
            return -1;
        }
        ScriptedInput row = {};
        row.first_frame = clamp32(first);
        row.last_frame = clamp32(last);
        size_t start = 0;
        while (start <= names.size()) {
            size_t plus = names.find('+', start);
            if (plus == std::string::npos) plus = names.size();
            std::string piece = names.substr(start, plus - start);
            start = plus + 1;
            if (piece.empty()) continue;
            const ScriptButton* button = nullptr;
            if (plus <= kNamesMax)  // a name reaching past the names limit is none of the table's
                for (const ScriptButton& candidate : script_buttons)
                    if (piece == candidate.name) button = &candidate;
            if (!button) {
                fprintf(stderr, kUnknownButton, path, line_number, printable(piece).c_str());
                fclose(file);
                return -1;
            }
            if (button->kind <= 2)
                row.input[button->kind - 1] |= button->mask;
            else
                row.input[kFlagByte[button->kind]] = 1;
        }
        if (!append_row(row)) {
            fprintf(stderr, "error: cannot read %s\n", path);
            fclose(file);
            return -1;
        }
    }
    fclose(file);
    return 0;
}

void apply_input_script(int64_t frame, InputState* input) {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(input);
    for (size_t i = 0; i < script_row_count; i++) {
        const ScriptedInput& row = script_rows[i];
        if (row.first_frame > frame || row.last_frame < frame) continue;
        for (int b = 0; b < 10; b++)
            if (b != 5) bytes[b] |= row.input[b];
    }
}

void clear_input_script() {
    free(script_rows);
    script_rows = nullptr;
    script_row_count = 0;
    script_row_capacity = 0;
}
