// Child processes for the host tests: spawned from an argument vector, with
// their output read through pipes by poll so that no test can hang on a
// program that stops answering; every wait has a time limit.
#include "child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// Spawns programs with stdout and stderr on pipes and gathers their output into a Child, against
// deadlines on a monotonic clock. start_child fills the Child; wait_for_output and finish_child
// then drive pump, which does the reading and sets a descriptor to -1 at its end. finish_child
// also reaps the process, so it comes last; run_child chains the whole sequence. The remaining
// functions make scratch directories, files and stream endpoints for the tests.
extern char** environ;

// Monotonic, so setting the system clock cannot stretch or cut a deadline.
static double now_seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

bool start_child(Child* child, const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 int in_fd) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; e++) environment.push_back(*e);
    for (const std::string& extra : env) {
        // The name keeps its '=', so "PATH=/x" replaces "PATH=..." but leaves "PATHS=..." alone.
        // Replaced entries are only blanked here and are skipped when envp is built; of two extras
        // with one name, the later wins.
        std::string name = extra.substr(0, extra.find('=') + 1);
        for (std::string& e : environment)
            if (e.compare(0, name.size(), name) == 0) e.clear();
        environment.push_back(extra);
    }
    // These arrays point into the strings of argv and environment, so neither may change before
    // the spawn.
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back((char*)a.c_str());
    args.push_back(nullptr);
    for (const std::string& e : environment)
        if (!e.empty()) envp.push_back((char*)e.c_str());
    envp.push_back(nullptr);

    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    if (pipe2(err, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The duplicates on 0, 1 and 2 lose close-on-exec, while the pipes' own descriptors close at
    // the exec.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid;
    int r = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write ends, or read would never report the end of the output.
    close(out[1]);
    close(err[1]);
    if (r != 0) {
        close(out[0]);
        close(err[0]);
        return false;
    }
    child->pid = pid;
    child->out_fd = out[0];
    child->err_fd = err[0];
    child->out.clear();
    child->err.clear();
    return true;
}

// Reads what is there within wait_ms; false once both pipes are closed.
static bool pump(Child* child, int wait_ms) {
    pollfd fds[2];
    int n = 0;
    if (child->out_fd >= 0) fds[n++] = {child->out_fd, POLLIN, 0};
    if (child->err_fd >= 0) fds[n++] = {child->err_fd, POLLIN, 0};
    if (n == 0) return false;
    // A timeout or an interrupted poll counts as still open; only two closed pipes give false.
    if (poll(fds, n, wait_ms) <= 0) return true;
    for (int i = 0; i < n; i++) {
        // A hang-up without data also sets revents; the read then returns 0 and the pipe is closed
        // below.
        if (!fds[i].revents) continue;
        char buffer[4096];
        ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
        bool is_out = fds[i].fd == child->out_fd;
        if (got > 0) {
            (is_out ? child->out : child->err).append(buffer, got);
        } else if (got == 0 || errno != EINTR) {
            close(fds[i].fd);
            (is_out ? child->out_fd : child->err_fd) = -1;
        }
    }
    return true;
}

bool wait_for_output(Child* child, const std::string& text, double timeout_seconds) {
    double end = now_seconds() + timeout_seconds;
    while (child->out.find(text) == std::string::npos) {
        // Pumping also drains stderr, so a child that fills that pipe cannot block before it
        // prints the text.
        if (now_seconds() > end || !pump(child, 50)) return child->out.find(text) != std::string::npos;
    }
    return true;
}

int finish_child(Child* child, double timeout_seconds) {
    double end = now_seconds() + timeout_seconds;
    int status = 0;
    bool killed = false;
    for (;;) {
        // Reading comes before the exit check because a child blocked on a full pipe would never
        // exit.
        pump(child, 20);
        pid_t r = waitpid(child->pid, &status, WNOHANG);
        if (r == child->pid) break;
        if (r < 0) return -1;
        if (!killed && now_seconds() > end) {
            // The loop goes on after the kill so that waitpid still reaps the child.
            kill(child->pid, SIGKILL);
            killed = true;
        }
    }
    // Output can remain in the pipes after the exit: pump takes at most 4096 bytes per pipe, so
    // 10,000 left bytes need three reads.
    while (pump(child, 100)) {
    }
    return killed ? -1 : status;
}

ChildResult run_child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      double timeout_seconds) {
    ChildResult result;
    Child child;
    if (!start_child(&child, argv, env)) {
        // A failed start has status -1 with timed_out still false, unlike a killed child.
        result.status = -1;
        return result;
    }
    int status = finish_child(&child, timeout_seconds);
    result.timed_out = status == -1;
    result.status = status;
    result.out = child.out;
    result.err = child.err;
    return result;
}

std::string make_temp_dir() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base ? base : "/tmp") + "/hv_host_XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    return mkdtemp(buffer.data()) ? std::string(buffer.data()) : std::string();
}

std::string read_file(const std::string& path) {
    std::string bytes;
    FILE* f = fopen(path.c_str(), "rb");
    // A file that cannot be opened reads as empty, just like an empty one.
    if (!f) return bytes;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    fclose(f);
    return bytes;
}

void write_file(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

bool have_program(const char* name) {
    ChildResult r = run_child({"sh", "-c", std::string("command -v ") + name + " >/dev/null"}, {}, 10);
    // The status -1 of a failed start does not pass WIFEXITED, so it counts as not found.
    return !r.timed_out && WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0;
}

StreamTarget make_stream_target(const std::string& path, StreamKind kind) {
    StreamTarget target;
    if (kind == kFifo) {
        // Without O_NONBLOCK the open would wait for a writer.
        if (mkfifo(path.c_str(), 0644) == 0) target.read_fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // Back to blocking, so that a reader given this descriptor waits on an empty FIFO instead
        // of getting EAGAIN.
        if (target.read_fd >= 0) fcntl(target.read_fd, F_SETFL, fcntl(target.read_fd, F_GETFL) & ~O_NONBLOCK);
        // A writer from the start: a reader of a FIFO that no process writes
        // reads its end at once.
        if (target.read_fd >= 0) target.write_fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return target;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return target;
    target.read_fd = fds[0];
    target.write_fd = fds[1];
    // /proc/self resolves in whichever process opens path, so the write end must be open there
    // under this same number.
    symlink(("/proc/self/fd/" + std::to_string(fds[1])).c_str(), path.c_str());
    return target;
}
