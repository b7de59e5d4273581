// Faults on purpose under the crash report, for the host tests: the first
// argument names the fault. The faulting functions are kept out of the
// sanitizers, which would otherwise report the fault themselves first.
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/crash_report.h"

#define NO_SANITIZE __attribute__((noinline, no_sanitize("address", "undefined")))

volatile int zero = 0;
volatile int* volatile null_pointer = nullptr;

NO_SANITIZE int crash_null_write() {
    *null_pointer = 1;
    return 0;
}

NO_SANITIZE int crash_divide() { return 7 / zero; }

// Ends only when the stack does (zero is never set).
NO_SANITIZE int crash_recurse(int depth) {
    volatile char frame[256];
    frame[0] = (char)depth;
    if (zero != 0) return 0;
    return crash_recurse(depth + 1) + frame[0];
}

// Machine code in an anonymous mapping: no module, symbol or line covers it.
NO_SANITIZE int crash_anonymous() {
    static const unsigned char store_to_null[] = {0xC7, 0x04, 0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0xC3};
    void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return 1;
    memcpy(page, store_to_null, sizeof store_to_null);
    ((void (*)())page)();
    return 0;
}

// A fault while the C library's allocator holds its lock, as a heap
// corruption met inside malloc or free would cause: malloc_stats prints
// through stderr with the arena locked, and stderr's first write faults. A
// second thread exists, as SDL's audio thread does in a real run; only then
// does the allocator lock at all.
static ssize_t write_faulting_once(void*, const char* bytes, size_t length) {
    static int calls;
    if (calls++ == 0) *null_pointer = 1;
    return write(2, bytes, length);
}

static void* idle_thread(void*) {
    for (;;) pause();
    return nullptr;
}

NO_SANITIZE int crash_in_malloc() {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, idle_thread, nullptr) != 0) return 1;
    cookie_io_functions_t io = {nullptr, write_faulting_once, nullptr, nullptr};
    FILE* stream = fopencookie(nullptr, "w", io);
    if (!stream) return 1;
    setvbuf(stream, nullptr, _IONBF, 0);  // no buffer to allocate while the lock is held
    stderr = stream;
    malloc_stats();
    return 0;
}

// A second fault, of another kind, while the report is being written: the
// first write to stderr after the report's header divides by zero.
static bool header_written;
NO_SANITIZE static ssize_t write_faulting_after_header(void*, const char* bytes, size_t length) {
    static int faults;
    if (header_written && faults++ == 0) return 7 / zero;
    if (memmem(bytes, length, "*** crash", 9)) header_written = true;
    return write(2, bytes, length);
}

NO_SANITIZE int crash_twice() {
    cookie_io_functions_t io = {nullptr, write_faulting_after_header, nullptr, nullptr};
    FILE* stream = fopencookie(nullptr, "w", io);
    if (!stream) return 1;
    setvbuf(stream, nullptr, _IONBF, 0);
    stderr = stream;
    return crash_null_write();
}

// A second argument, when given, is the report's time limit in seconds.
int main(int argc, char** argv) {
    install_crash_handler();
    if (argc > 2) set_crash_report_time_limit((unsigned)atoi(argv[2]));
    fprintf(stderr, "[probe] before the fault\n");
    const char* what = argc > 1 ? argv[1] : "";
    if (!strcmp(what, "null")) return crash_null_write();
    if (!strcmp(what, "divide")) return crash_divide();
    if (!strcmp(what, "recurse")) return crash_recurse(0);
    if (!strcmp(what, "anonymous")) return crash_anonymous();
    if (!strcmp(what, "malloc-locked")) return crash_in_malloc();
    if (!strcmp(what, "twice")) return crash_twice();
    return 3;
}
