// Helpers for the host tests: running a program as a child process with a
// time limit and its output captured, scratch directories and whole files.
#pragma once
#include <string>
#include <vector>

struct ChildResult {
    bool timed_out = false;
    int status = 0;  // as waitpid returns it
    std::string out, err;
};

// Runs argv (searched on PATH) with extra "NAME=value" environment entries,
// stdin from /dev/null; kills it after timeout_seconds.
ChildResult run_child(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                      double timeout_seconds = 30);

// A running child with pipes on stdout and stderr, for tests that talk to it.
struct Child {
    int pid = -1;
    int out_fd = -1, err_fd = -1;
    std::string out, err;
};
// Standard input is in_fd when one is given (a pipe or FIFO the test
// writes), else /dev/null.
bool start_child(Child* child, const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                 int in_fd = -1);
// Reads output until stdout contains text or the time runs out.
bool wait_for_output(Child* child, const std::string& text, double timeout_seconds);
// Waits for the exit (killing it after the time limit); the waitpid status,
// or -1 when it had to be killed.
int finish_child(Child* child, double timeout_seconds);

// A fresh directory under the system's temporary directory.
std::string make_temp_dir();
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
// True when a program of that name is on PATH.
bool have_program(const char* name);

// A FIFO made at path, or a symbolic link at path to the write end of a
// pipe (/proc/self/fd/N), with both ends open: a sink that opens path finds
// a reader, and the reader does not see the end of the stream before the
// sink has opened it. Hand read_fd to the reading child and close it; close
// write_fd once the sink has opened path.
struct StreamTarget {
    int read_fd = -1, write_fd = -1;
};
enum StreamKind { kFifo, kPipe };
StreamTarget make_stream_target(const std::string& path, StreamKind kind);
