// The crash report, through crash_probe faulting in a child process: the
// header with the exception code of the fault, at most 32 frame lines in
// one of the two formats, the faulting function named with its source line
// (or with its offset, where the probe was built without line information),
// and the end by the signal itself.
#include <elfutils/libdw.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

struct Report {
    std::string header;
    std::vector<std::string> frames;
};

// The lines after the header, up to the first that is not a frame line.
Report parse(const std::string& err) {
    Report report;
    size_t at = err.find("\n*** crash: ");
    if (at == std::string::npos) return report;
    std::istringstream lines(err.substr(at + 1));
    std::getline(lines, report.header);
    std::string line;
    while (std::getline(lines, line) && line.compare(0, 2, "  ") == 0) report.frames.push_back(line);
    return report;
}

bool all_of(const std::string& s, const char* allowed) {
    return !s.empty() && s.find_first_not_of(allowed) == std::string::npos;
}

// "  NAME  FILE:LINE": fills name and file.
bool line_form(const std::string& f, std::string* name, std::string* file) {
    size_t colon = f.rfind(':');
    size_t gap = f.rfind("  ", colon);
    if (f.compare(0, 2, "  ") != 0 || colon == std::string::npos || gap == std::string::npos || gap < 3) return false;
    *name = f.substr(2, gap - 2);
    *file = f.substr(gap + 2, colon - gap - 2);
    return !file->empty() && all_of(f.substr(colon + 1), "0123456789");
}

// "  NAME+0xHEX"
bool symbol_form(const std::string& f) {
    size_t plus = f.rfind("+0x");
    return f.compare(0, 2, "  ") == 0 && plus != std::string::npos && plus > 2 &&
           all_of(f.substr(plus + 3), "0123456789abcdef");
}

// Whether the program's debug information has a line table for the
// compilation unit of the source file named (a Release build has none).
bool has_line_table(const char* program, const char* source) {
    int fd = open(program, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool found = false;
    if (Dwarf* dwarf = dwarf_begin(fd, DWARF_C_READ)) {
        Dwarf_Off offset = 0, next;
        size_t header;
        while (!found && dwarf_nextcu(dwarf, offset, &next, &header, nullptr, nullptr, nullptr) == 0) {
            Dwarf_Die unit;
            Dwarf_Lines* lines;
            size_t count;
            const char* name = dwarf_offdie(dwarf, offset + header, &unit) ? dwarf_diename(&unit) : nullptr;
            found = name && strstr(name, source) && dwarf_getsrclines(&unit, &lines, &count) == 0 && count > 0;
            offset = next;
        }
        dwarf_end(dwarf);
    }
    close(fd);
    return found;
}

// "*** crash: exception CODE at 0xHEX"
bool header_form(const std::string& h, const std::string& code) {
    std::string lead = "*** crash: exception " + code + " at 0x";
    return h.compare(0, lead.size(), lead) == 0 && all_of(h.substr(lead.size()), "0123456789abcdef");
}

struct CrashCase {
    const char* fault;
    int signal;
    const char* code;
    const char* first_function;  // null: not looked at
    const char* first_file;
};

TEST(CrashReport, FaultsPrintTheReportAndEndByTheirSignal) {
    const bool lines = has_line_table(CRASH_PROBE, "crash_probe.cpp");
    const CrashCase cases[] = {
        {"null", SIGSEGV, "C0000005", "crash_null_write", "crash_probe.cpp"},
        {"divide", SIGFPE, "C0000094", "crash_divide", "crash_probe.cpp"},
        {"recurse", SIGSEGV, "C00000FD", "crash_recurse", "crash_probe.cpp"},
        {"anonymous", SIGSEGV, "C0000005", nullptr, nullptr},
    };
    for (const CrashCase& c : cases) {
        ChildResult r = run_child({CRASH_PROBE, c.fault}, {"ASAN_OPTIONS=detect_leaks=0"}, 60);
        ASSERT_FALSE(r.timed_out) << c.fault;
        ASSERT_TRUE(WIFSIGNALED(r.status)) << c.fault << " status " << r.status << "\n" << r.err;
        EXPECT_EQ(WTERMSIG(r.status), c.signal) << c.fault;
        EXPECT_NE(r.err.find("[probe] before the fault\n\n*** crash: exception "), std::string::npos) << c.fault;

        Report report = parse(r.err);
        EXPECT_TRUE(header_form(report.header, c.code)) << c.fault << ": " << report.header;
        ASSERT_GE(report.frames.size(), 1u) << c.fault << "\n" << r.err;
        EXPECT_LE(report.frames.size(), 32u) << c.fault;
        std::string name, file;
        for (const std::string& f : report.frames)
            EXPECT_TRUE(line_form(f, &name, &file) || symbol_form(f)) << c.fault << ": " << f;

        if (c.first_function && lines) {
            ASSERT_TRUE(line_form(report.frames[0], &name, &file)) << c.fault << ": " << report.frames[0];
            EXPECT_EQ(name.find(c.first_function), 0u) << c.fault << ": " << report.frames[0];
            EXPECT_NE(file.find(c.first_file), std::string::npos) << c.fault << ": " << report.frames[0];
        } else if (c.first_function) {
            ASSERT_TRUE(symbol_form(report.frames[0])) << c.fault << ": " << report.frames[0];
            EXPECT_EQ(report.frames[0].find(c.first_function), 2u) << c.fault << ": " << report.frames[0];
        }
        if (std::string(c.fault) == "recurse") {
            EXPECT_EQ(report.frames.size(), 32u);
            for (const std::string& f : report.frames) EXPECT_NE(f.find("crash_recurse"), std::string::npos) << f;
        }
        if (std::string(c.fault) == "anonymous") {
            EXPECT_EQ(report.frames[0], "  ?+0x0");
        }
    }
}

// A second fault inside the report (another signal) ends the process at
// once: the report runs only once.
TEST(CrashReport, FaultInsideTheReportEndsTheProcess) {
    ChildResult r = run_child({CRASH_PROBE, "twice"}, {"ASAN_OPTIONS=detect_leaks=0"}, 60);
    ASSERT_FALSE(r.timed_out) << r.err;
    ASSERT_TRUE(WIFSIGNALED(r.status)) << "status " << r.status << "\n" << r.err;
    EXPECT_EQ(WTERMSIG(r.status), SIGFPE);
    size_t first = r.err.find("*** crash: exception C0000005 at ");
    EXPECT_NE(first, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("*** crash:", first + 1), std::string::npos) << r.err;
}

// A report that cannot go on (here: it needs the allocator whose lock the
// fault left held) must not keep the process alive: it is cut short (after
// one second here) and the process still ends by the fault's signal, after
// the header.
TEST(CrashReport, StuckReportStillEndsTheProcess) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator replaces the C library's";
#endif
    ChildResult r = run_child({CRASH_PROBE, "malloc-locked", "1"}, {}, 8);
    ASSERT_FALSE(r.timed_out) << "the crash report hung\n" << r.err;
    ASSERT_TRUE(WIFSIGNALED(r.status)) << "status " << r.status << "\n" << r.err;
    EXPECT_EQ(WTERMSIG(r.status), SIGSEGV);
    EXPECT_TRUE(header_form(parse(r.err).header, "C0000005")) << r.err;
}

}  // namespace
