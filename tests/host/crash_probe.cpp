// Faults on purpose under the crash report, for the host tests: the first
// argument names the fault. The faulting functions are kept out of the
// sanitizers, which would otherwise report the fault themselves first.
#include <sys/mman.h>

#include <cstdio>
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

int main(int argc, char** argv) {
    install_crash_handler();
    fprintf(stderr, "[probe] before the fault\n");
    const char* what = argc > 1 ? argv[1] : "";
    if (!strcmp(what, "null")) return crash_null_write();
    if (!strcmp(what, "divide")) return crash_divide();
    if (!strcmp(what, "recurse")) return crash_recurse(0);
    if (!strcmp(what, "anonymous")) return crash_anonymous();
    return 3;
}
