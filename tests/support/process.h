// Runs a program as a child process for end-to-end tests: argument vector,
// extra environment, captured standard error, exit code, and a timeout after
// which the child is killed (so a hang fails the test instead of stalling it).
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

struct ProcessResult {
    int exit_code = -1;    // -1 when the child did not exit normally
    int signal = 0;        // the signal that ended it, if any
    bool timed_out = false;
    std::string err;
};

struct RunningProcess {
    pid_t pid = -1;
    std::string err_path;
};

// In a forked child: standard error into the file, no input, no output.
inline void redirect_child_output(const std::string& err_path) {
    int fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
}

inline std::string next_err_path() {
    static int counter = 0;
    return "/tmp/hv_stderr_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

inline RunningProcess start_process(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    RunningProcess p;
    p.err_path = next_err_path();
    p.pid = fork();
    if (p.pid == 0) {
        redirect_child_output(p.err_path);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return p;
}

// A copy of this process that runs child() and exits with its result, for
// a run that needs the process's state fresh (the machine's globals).
template <typename Child>
inline RunningProcess start_forked(Child child) {
    RunningProcess p;
    p.err_path = next_err_path();
    p.pid = fork();
    if (p.pid == 0) {
        redirect_child_output(p.err_path);
        _exit(child());
    }
    return p;
}

inline ProcessResult wait_process(RunningProcess& p, double timeout_seconds = 60) {
    ProcessResult r;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
    int status = 0;
    while (waitpid(p.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(p.pid, SIGKILL);
            waitpid(p.pid, &status, 0);
            r.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    if (FILE* f = fopen(p.err_path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) r.err.append(buffer, n);
        fclose(f);
    }
    unlink(p.err_path.c_str());
    return r;
}

inline ProcessResult run_process(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                                 double timeout_seconds = 60) {
    RunningProcess p = start_process(args, env);
    return wait_process(p, timeout_seconds);
}
