// The crash report: on SIGSEGV, SIGBUS, SIGFPE or SIGILL, a header line with
// an exception code and the faulting instruction's address, then at most 32
// frames walked from the signal's register context, each with its symbol and
// source line where the program's symbols and debug information have them.
// The handler runs on its own stack (a stack overflow has none left), once:
// it then re-raises the signal with the default action so that the exit
// status shows it. SIGABRT is left alone, so an abort stays a plain abort.
// The walk and the lookups use elfutils' libdw, reading the stack through
// process_vm_readv so a corrupt frame ends the walk instead of faulting again.
// libdw allocates, which cannot go on when the fault left the allocator's
// lock held; an alarm therefore cuts a report that is stuck, and the process
// still ends by the fault's signal.
#include "crash_report.h"

#include <elfutils/libdwfl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

static constexpr int kMaxFrames = 32;
static constexpr int kMaxName = 255;
static constexpr uintptr_t kStackOverflowReach = 65536;
static constexpr size_t kAltStackSize = 1 << 20;  // libdw's unwinder and lookups are not small

static const int kCaughtSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
static char alt_stack[kAltStackSize];
static volatile sig_atomic_t fault_signal;
static unsigned report_seconds = 10;  // far more than a report takes unless it is stuck

// The code the header prints, in the numbering a Windows build of the report
// uses for the same fault; docs/crash-report.md has the table.
static unsigned long exception_code(const siginfo_t* info, const ucontext_t* uc) {
    switch (info->si_signo) {
    case SIGSEGV: {
        uintptr_t address = (uintptr_t)info->si_addr;
        uintptr_t sp = (uintptr_t)uc->uc_mcontext.gregs[REG_RSP];
        uintptr_t distance = address > sp ? address - sp : sp - address;
        return distance <= kStackOverflowReach ? 0xC00000FDul : 0xC0000005ul;  // stack overflow, access violation
    }
    case SIGBUS:
        return info->si_code == BUS_ADRALN ? 0x80000002ul : 0xC0000006ul;  // misalignment, in-page error
    case SIGFPE:
        switch (info->si_code) {
        case FPE_INTDIV: return 0xC0000094ul;
        case FPE_INTOVF: return 0xC0000095ul;
        case FPE_FLTDIV: return 0xC000008Eul;
        case FPE_FLTOVF: return 0xC0000091ul;
        case FPE_FLTUND: return 0xC0000093ul;
        case FPE_FLTRES: return 0xC000008Ful;
        case FPE_FLTSUB: return 0xC000008Cul;
        default: return 0xC0000090ul;  // invalid floating-point operation
        }
    case SIGILL:
        return info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG ? 0xC0000096ul : 0xC000001Dul;
    default:
        return 0xC0000005ul;
    }
}

// ------------------------------------------------------------ the stack walk

struct Walk {
    const ucontext_t* context;
    Dwfl* dwfl;
    int frames;
    bool thread_given;
};

static pid_t next_thread(Dwfl*, void* arg, void** thread_arg) {
    Walk* walk = (Walk*)arg;
    if (walk->thread_given) return 0;
    walk->thread_given = true;
    *thread_arg = arg;
    return gettid();
}

static bool read_word(Dwfl*, Dwarf_Addr address, Dwarf_Word* result, void*) {
    struct iovec local = {result, sizeof *result};
    struct iovec remote = {(void*)address, sizeof *result};
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == (ssize_t)sizeof *result;
}

// The DWARF register numbers of x86-64: rax, rdx, rcx, rbx, rsi, rdi, rbp,
// rsp, r8-r15, then the return address column (rip).
static bool initial_registers(Dwfl_Thread* thread, void* arg) {
    const greg_t* g = ((Walk*)arg)->context->uc_mcontext.gregs;
    static const int order[17] = {REG_RAX, REG_RDX, REG_RCX, REG_RBX, REG_RSI, REG_RDI, REG_RBP, REG_RSP, REG_R8,
                                  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15, REG_RIP};
    Dwarf_Word regs[17];
    for (int i = 0; i < 17; i++) regs[i] = (Dwarf_Word)g[order[i]];
    return dwfl_thread_state_registers(thread, 0, 17, regs);
}

static const Dwfl_Thread_Callbacks thread_callbacks = {next_thread, nullptr, read_word, initial_registers,
                                                       nullptr,     nullptr};

static void print_frame(Dwfl* dwfl, Dwarf_Addr pc, bool activation) {
    // A return address points after its call; look up the call itself.
    Dwarf_Addr lookup = activation ? pc : pc - 1;
    char name[kMaxName + 1] = "?";
    Dwarf_Addr displacement = 0;
    const char* file = nullptr;
    int line = 0;
    Dwfl_Module* module = dwfl ? dwfl_addrmodule(dwfl, lookup) : nullptr;
    if (module) {
        GElf_Off offset = 0;
        GElf_Sym symbol;
        const char* raw = dwfl_module_addrinfo(module, lookup, &offset, &symbol, nullptr, nullptr, nullptr);
        if (raw) {
            int status = -1;
            char* plain = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
            snprintf(name, sizeof name, "%s", status == 0 && plain ? plain : raw);
            free(plain);
            displacement = offset + (pc - lookup);
        }
        Dwfl_Line* source = dwfl_module_getsrc(module, lookup);
        if (source) file = dwfl_lineinfo(source, nullptr, &line, nullptr, nullptr, nullptr);
    }
    if (file)
        fprintf(stderr, "  %s  %s:%lu\n", name, file, (unsigned long)line);
    else
        fprintf(stderr, "  %s+0x%llx\n", name, (unsigned long long)displacement);
}

static int frame_callback(Dwfl_Frame* frame, void* arg) {
    Walk* walk = (Walk*)arg;
    Dwarf_Addr pc = 0;
    bool activation = false;
    if (!dwfl_frame_pc(frame, &pc, &activation) || pc == 0) return DWARF_CB_ABORT;
    print_frame(walk->dwfl, pc, activation);
    return ++walk->frames < kMaxFrames ? DWARF_CB_OK : DWARF_CB_ABORT;
}

static void walk_stack(const ucontext_t* uc) {
    static char* debuginfo_path = nullptr;
    static const Dwfl_Callbacks callbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr,
                                             &debuginfo_path};
    // Debug information comes from the files on this machine only, never
    // from a debuginfod server.
    unsetenv("DEBUGINFOD_URLS");
    Walk walk = {uc, dwfl_begin(&callbacks), 0, false};
    bool reported = false;
    if (walk.dwfl) {
        dwfl_report_begin(walk.dwfl);
        reported = dwfl_linux_proc_report(walk.dwfl, getpid()) == 0;
        dwfl_report_end(walk.dwfl, nullptr, nullptr);
    }
    if (reported && dwfl_attach_state(walk.dwfl, nullptr, getpid(), &thread_callbacks, &walk)) {
        dwfl_getthread_frames(walk.dwfl, gettid(), frame_callback, &walk);
    } else {
        // Without modules or an unwinder, the faulting instruction alone.
        uintptr_t pc = (uintptr_t)uc->uc_mcontext.gregs[REG_RIP];
        if (pc != 0) print_frame(reported ? walk.dwfl : nullptr, pc, true);
    }
    if (walk.dwfl) dwfl_end(walk.dwfl);
}

// --------------------------------------------------------------- the handler

// The report did not finish in time: end by the fault's signal now. Only
// async-signal-safe calls here.
static void report_timeout(int) {
    int s = fault_signal;
    signal(s, SIG_DFL);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, s);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(s);
    _exit(128 + s);
}

static void arm_report_timeout(int signal_number) {
    fault_signal = signal_number;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = report_timeout;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, SIGALRM);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    alarm(report_seconds);
}

static void crash_handler(int signal_number, siginfo_t* info, void* context) {
    arm_report_timeout(signal_number);
    const ucontext_t* uc = (const ucontext_t*)context;
    void* fault_pc = (void*)uc->uc_mcontext.gregs[REG_RIP];
    fprintf(stderr, "\n*** crash: exception %08lX at %p\n", exception_code(info, uc), fault_pc);
    walk_stack(uc);
    fflush(stderr);
    // The disposition is already back to the default (SA_RESETHAND); the
    // raised signal is delivered as soon as the handler returns.
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

void set_crash_report_time_limit(unsigned seconds) { report_seconds = seconds; }

void install_crash_handler() {
    stack_t stack;
    stack.ss_sp = alt_stack;
    stack.ss_size = sizeof alt_stack;
    stack.ss_flags = 0;
    sigaltstack(&stack, nullptr);
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = crash_handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    // A second fault inside the report is blocked, so it takes its default
    // action at once instead of starting another report.
    sigemptyset(&action.sa_mask);
    for (int s : kCaughtSignals) sigaddset(&action.sa_mask, s);
    for (int s : kCaughtSignals) sigaction(s, &action, nullptr);
}
