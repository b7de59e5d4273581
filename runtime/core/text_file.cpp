// Line reading with a cap for the program's text files. The last line of a
// file needs no "\n"; a "\r" before it stays part of the line.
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
