// Measures the routines in the text of a generated unit, for the tests of
// how units are balanced: a routine's text runs from its "\nvoid routine_"
// to the next one (or the end of the unit).
#pragma once
#include <algorithm>
#include <cstddef>
#include <string>

struct UnitRoutines {
    size_t size = 0;     // the text of all its routines
    size_t longest = 0;  // the longest routine's text
    size_t count = 0;    // how many routines it defines
};

inline UnitRoutines measure_routines(const std::string& text) {
    UnitRoutines m;
    for (size_t at = text.find("\nvoid routine_"); at != std::string::npos; m.count++) {
        size_t next = text.find("\nvoid routine_", at + 1);
        size_t length = (next == std::string::npos ? text.size() : next) - at;
        m.size += length;
        m.longest = std::max(m.longest, length);
        at = next;
    }
    return m;
}
