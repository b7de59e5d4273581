// Line reading with a cap for the program's text files, and the rule of a
// miss-list line. The last line of a file needs no "\n"; a "\r" before it
// stays part of the line.
#include "text_file.h"

int read_text_line(FILE* file, std::string* line) {
    line->clear();
    int c;
    while ((c = getc(file)) != EOF) {
        if (c == '\n') return 1;
        if (line->size() == kMaxLineBytes) return -1;
        line->push_back((char)c);
    }
    return line->empty() ? 0 : 1;
}

static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

MissLineKind parse_miss_line(const std::string& line, uint32_t* address) {
    size_t at = 0, end = line.size();
    while (at < end && is_blank(line[at])) at++;
    if (at == end || line[at] == '#') return kMissLineNone;
    if (end - at > 2 && line[at] == '0' && (line[at + 1] == 'x' || line[at + 1] == 'X')) at += 2;
    size_t digits = at;
    uint32_t value = 0;
    for (int digit; at < end && (digit = hex_digit(line[at])) >= 0; at++) {
        if (value > 0x0FFFFFFFu) return kMissLineOther;  // the next digit would pass 32 bits
        value = value << 4 | (uint32_t)digit;
    }
    if (at == digits) return kMissLineOther;
    size_t after = at;
    while (at < end && is_blank(line[at])) at++;
    if (at < end && (at == after || line[at] != '#')) return kMissLineOther;
    *address = value;
    return kMissLineAddress;
}
