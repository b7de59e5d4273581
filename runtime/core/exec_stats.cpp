// Where the run spent its time: the uncovered entry points (one bit per
// routine slot, so the mirrors of a slot are noted once, and a list in the
// order first seen) that dump_misses merges into the miss list file for the
// recompiler; the open-addressed profile of the start points the interpreter
// ran from; the end-of-run statistics; and the HV_ trace switches that print
// the guest PC per frame or per dispatch and watch one guest byte.
// The miss list is rewritten through a temporary file beside it that is
// renamed over it, so a failed write never loses the accumulated list, and
// under a lock held from the read to the rename, so runs that merge into one
// list at the same time keep every run's entries. Only a regular file is
// read and replaced: a device, a FIFO or a directory of that name is refused
// before anything is read from it, and so is a file holding any line that is
// not one of a miss list (another program's file named by mistake, such as
// the input script). The rewritten list holds the addresses alone: blank
// lines and comments are not kept.
#include "exec_stats.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../m68k/dasm68k.h"
#include "cpu_state.h"
#include "dispatcher.h"
#include "memory_map.h"
#include "replace_file.h"
#include "text_file.h"
#include "verify.h"

size_t uncovered_count;
static uint64_t uncovered_lost;  // entry points met once the list was full

static constexpr uint32_t kBitmapBits = kRoutineSlotCount;  // one bit per routine slot
static constexpr size_t kListCapacity = 65536;
static constexpr uint32_t kProfileSlots = 4096;
static constexpr int kProfileLines = 20;
static constexpr size_t kMissListSpare = 4096;   // room for the file's lines before the first growth

static const char kListFull[] =
    "warning: %" PRIu64 " more uncovered entry points were met after the first %zu; they are not counted or listed\n";

enum { kTraceOff = 0, kTraceEvery60 = 1, kTraceAll = 2, kTraceHops = 3 };

struct ProfileSlot {
    uint32_t pc;
    uint64_t count;  // interpreter steps; 0 = free
};

static uint8_t* uncovered_bitmap;
static uint32_t uncovered_list[kListCapacity];
static ProfileSlot profile_slots[kProfileSlots];
static int pc_trace_mode;
static int64_t pc_trace_from = -1;
static int64_t pc_trace_to = -1;
bool trace_active;
static uint32_t watch_address;
static uint8_t watch_value;
static int64_t last_traced_frame = -1;

void exec_stats_init() {
    if (!uncovered_bitmap) {
        uncovered_bitmap = (uint8_t*)calloc(kBitmapBits / 8, 1);
        if (!uncovered_bitmap) abort();  // 136 KB at start-up
    } else {
        memset(uncovered_bitmap, 0, kBitmapBits / 8);
    }
    uncovered_count = 0;
    uncovered_lost = 0;
    memset(profile_slots, 0, sizeof profile_slots);
    last_traced_frame = -1;

    const char* mode = getenv("HV_PC_TRACE");
    pc_trace_mode = !mode ? kTraceOff : !strcmp(mode, "all") ? kTraceAll : !strcmp(mode, "hops") ? kTraceHops
                                                                                                   : kTraceEvery60;
    const char* from = getenv("HV_PC_FROM");
    pc_trace_from = from ? strtoll(from, nullptr, 10) : -1;
    const char* to = getenv("HV_PC_TO");
    pc_trace_to = to ? strtoll(to, nullptr, 10) : -1;
    const char* watch = getenv("HV_WATCH");
    watch_address = watch ? (uint32_t)strtoul(watch, nullptr, 16) : 0;
    watch_value = watch_address ? read_guest_byte(watch_address) : 0;
    trace_active = watch_address || pc_trace_mode != kTraceOff;
}

// A PC of the vector page while the system ROM's vectors are mapped is
// never noted: the recompiler translates the game's bytes there, not the
// ones that ran.
void note_uncovered_entry(uint32_t pc) {
    if (system_vectors_shown(pc)) return;
    int32_t bit = routine_slot_number(pc);
    if (bit < 0 || !uncovered_bitmap) return;
    uint8_t flag = (uint8_t)(1u << (bit & 7));
    if (uncovered_bitmap[bit >> 3] & flag) return;
    uncovered_bitmap[bit >> 3] |= flag;
    // A PC met when the list is full is lost; its bit keeps it from being
    // tried again.
    if (uncovered_count < kListCapacity)
        uncovered_list[uncovered_count++] = pc & 0xFFFFFE;
    else
        uncovered_lost++;
}

const uint8_t* uncovered_bits() { return uncovered_bitmap; }

void profile_add(uint32_t start, uint64_t steps) {
    uint32_t index = (start * 0xFFFFF9B1u) & (kProfileSlots - 1);
    for (uint32_t probe = 0; probe < kProfileSlots; probe++) {
        ProfileSlot& slot = profile_slots[(index + probe) & (kProfileSlots - 1)];
        if (slot.count == 0 || slot.pc == start) {
            slot.pc = start;
            slot.count += steps;
            return;
        }
    }
    // Every slot holds another start point: these steps go unrecorded.
}

void trace_hook() {
    long long frame = (long long)(cycles / kCyclesPerFrame);
    if (watch_address) {
        uint8_t value = read_guest_byte(watch_address);
        if (value != watch_value) {
            fprintf(stderr, "[watch] f=%lld pc=$%06X $%06X: %02X -> %02X\n", frame, cpu.pc, watch_address,
                    watch_value, value);
            watch_value = value;
        }
    }
    if (pc_trace_mode == kTraceOff) return;
    if (pc_trace_mode == kTraceHops) {
        if (pc_trace_from < 0 || frame < pc_trace_from || (pc_trace_to >= 0 && frame > pc_trace_to)) return;
        if (watch_address)
            fprintf(stderr, "[hop] f=%lld pc=$%06X sr=$%04X watch=%02X\n", frame, cpu.pc, compose_sr(),
                    read_guest_byte(watch_address));
        else
            fprintf(stderr, "[hop] f=%lld pc=$%06X sr=$%04X\n", frame, cpu.pc, compose_sr());
        return;
    }
    if (frame == last_traced_frame) return;
    if (pc_trace_mode == kTraceEvery60 && frame % 60 != 0) return;
    last_traced_frame = frame;
    fprintf(stderr, "[pc] f=%lld pc=$%06X sr=$%04X resets=%lld\n", frame, cpu.pc, compose_sr(),
            (long long)reset_count);
}

// The most interpreted start points, largest count first (the lower slot on
// equal counts); each printed slot is emptied so the next pick finds the
// next largest.
static void print_profile() {
    for (int line = 0; line < kProfileLines; line++) {
        int best = -1;
        for (uint32_t i = 0; i < kProfileSlots; i++)
            if (profile_slots[i].count && (best < 0 || profile_slots[i].count > profile_slots[best].count))
                best = (int)i;
        if (best < 0) return;
        char text[128];
        dasm68k_disassemble(text, sizeof text, profile_slots[best].pc, 1);
        fprintf(stderr, "[profile] %10llu interpreted from $%06X  %s\n", (unsigned long long)profile_slots[best].count,
                profile_slots[best].pc, text);
        profile_slots[best].count = 0;
    }
}

void print_exec_stats() {
    if (verify_enabled)
        fprintf(stderr, "[verify] %llu blocks checked, %llu mismatches\n", (unsigned long long)verify_blocks,
                (unsigned long long)mismatch_count);
    if (getenv("HV_PROFILE")) print_profile();
    uint64_t total = native_instructions + interpreted_instructions;
    double share = total ? 100.0 * (double)native_instructions / (double)total : 0.0;
    fprintf(stderr,
            "[exec] native blocks %llu, native instructions %llu, interpreted instructions %llu (%.2f%% native), "
            "%zu uncovered entry points\n",
            (unsigned long long)native_blocks, (unsigned long long)native_instructions,
            (unsigned long long)interpreted_instructions, share, uncovered_count);
    if (uncovered_lost)
        fprintf(stderr, kListFull, uncovered_lost, kListCapacity);
}

int compare_pc(const void* a, const void* b) {
    uint32_t x = *(const uint32_t*)a, y = *(const uint32_t*)b;
    return x < y ? -1 : x > y ? 1 : 0;
}

// An address array that grows by doubling.
struct AddressArray {
    uint32_t* items;
    size_t count;
    size_t capacity;
};

static bool append_address(AddressArray* array, uint32_t value) {
    if (array->count == array->capacity) {
        size_t capacity = array->capacity * 2;
        uint32_t* items = (uint32_t*)realloc(array->items, capacity * sizeof(uint32_t));
        if (!items) return false;
        array->items = items;
        array->capacity = capacity;
    }
    array->items[array->count++] = value;
    return true;
}

// Writes the sorted addresses once each and counts the lines.
static bool write_miss_list(const char* path, const AddressArray* array, size_t* lines) {
    ReplaceFile file;
    if (replace_open(&file, path) != 0) return false;
    *lines = 0;
    bool ok = true;
    for (size_t i = 0; i < array->count && ok; i++) {
        if (i > 0 && array->items[i] == array->items[i - 1]) continue;
        ok = fprintf(file.stream, "%06X\n", array->items[i]) > 0;
        ++*lines;
    }
    return replace_finish(&file, ok) == 0;
}

static const char kNotAMissList[] = "error: %s is not a miss list; not written\n";
static const char kListLineTooLong[] = "error: %s:%" PRIu64 ": line too long; %s not written\n";
static const char kWaitingForList[] =
    "[exec] waiting for another run to finish merging into %s; Ctrl+C gives up the merge\n";
static const char kLockSuffix[] = ".lock";
static const char kLockNotRegular[] = "not a regular file";

// The lock that keeps two runs merging into one list from losing each
// other's entries: an exclusive flock on the file TARGET.lock beside the
// list's target (a name cut to fit, by name_beside, where TARGET's is
// long), held from the read to the rename. The list itself cannot
// carry it, since the rename puts a new file in its place and a run waiting
// on the old one would then merge what the holder just replaced. The lock
// file is opened for writing (though nothing is written to it): over NFS an
// exclusive flock is a byte-range lock, which needs that.
struct ListLock {
    int fd;
    std::string path;
    bool created;  // this run made the lock file, and removes it
};

// Takes the lock, saying once on standard error that it waits when another
// run holds it. The lock file is created exclusively, so nothing planted
// under its name (a link, a file) is written through or replaced; one that
// is there already, left by a run that was killed, is used as it is and left
// in place. The run that created the file removes it while still holding
// the lock, so a run that gets the lock checks that its file still has the
// name and starts again when it was removed meanwhile. false when the lock
// file cannot be made or opened, is not a regular file, or the wait was
// interrupted by a signal.
static bool lock_list(const char* target, const char* shown, ListLock* lock) {
    lock->path = name_beside(target, kLockSuffix);
    const char* name = lock->path.c_str();
    bool said = false;
    for (;;) {
        lock->created = true;
        int fd = open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) {
            // Only a regular file is opened as the lock: opening a device or
            // a FIFO planted there could act on it.
            struct stat there;
            if (lstat(name, &there) == 0 && !S_ISREG(there.st_mode)) return false;
            lock->created = false;
            fd = open(name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT) continue;  // its creator removed it meanwhile
        }
        if (fd < 0) return false;
        struct stat held;
        if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            close(fd);
            errno = EEXIST;  // something other than a lock file has its name
            return false;
        }
        int got = flock(fd, LOCK_EX | LOCK_NB);
        if (got != 0 && errno == EWOULDBLOCK) {
            if (!said) fprintf(stderr, kWaitingForList, shown);
            said = true;
            got = flock(fd, LOCK_EX);
        }
        // A file this run created but could not lock stays: removing it
        // without the lock could take it from under a run that holds it.
        if (got != 0) {
            close(fd);
            return false;
        }
        struct stat named;
        if (lstat(name, &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            lock->fd = fd;
            return true;
        }
        close(fd);
    }
}

static void unlock_list(ListLock* lock) {
    if (lock->created) unlink(lock->path.c_str());
    close(lock->fd);
}

// Refuses a list that exists but is no regular file (info is its stat): a
// directory leaves EISDIR for the caller's "cannot write" line, anything
// else (a device, a FIFO) is reported here.
static void refuse_irregular(const struct stat& info, const char* path, bool* reported) {
    errno = EISDIR;
    if (S_ISDIR(info.st_mode)) return;
    fprintf(stderr, kNotRegularMessage, path);
    *reported = true;
}

// Appends the addresses of the existing list at path. A missing file is an
// empty list; false when the list exists but is not a regular file, cannot
// be read whole or holds a line of another kind, *reported telling whether
// a message was printed then.
static bool read_miss_list(const char* path, AddressArray* array, bool* reported) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    struct stat info;
    bool known = fstat(fd, &info) == 0;
    FILE* file = known && S_ISREG(info.st_mode) ? fdopen(fd, "r") : nullptr;
    if (!file) {
        int error = errno;
        close(fd);
        errno = error;
        if (known && !S_ISREG(info.st_mode)) refuse_irregular(info, path, reported);
        return false;
    }
    std::string line;
    uint64_t line_number = 0;
    int got;
    bool ok = true;
    while (ok && (got = read_text_line(file, &line)) != 0) {
        line_number++;
        if (got < 0) {
            fprintf(stderr, kListLineTooLong, path, line_number, path);
            *reported = true;
            ok = false;
            break;
        }
        uint32_t value;
        MissLineKind kind = parse_miss_line(line, &value);
        if (kind == kMissLineOther) {
            fprintf(stderr, kNotAMissList, path);
            *reported = true;
            ok = false;
        } else if (kind == kMissLineAddress) {
            ok = append_address(array, value);
        }
    }
    if (ferror(file)) ok = false;
    fclose(file);
    return ok;
}

int dump_misses(const char* path) {
    AddressArray array = {(uint32_t*)malloc((uncovered_count + kMissListSpare) * sizeof(uint32_t)), 0,
                          uncovered_count + kMissListSpare};
    bool ok = array.items != nullptr;

    // A list that exists and is not a regular file, by whatever name (a
    // pipe as /dev/stdout), is refused before a lock file is made beside it
    // (a device's directory is no place for one).
    bool reported = false;
    char* target = nullptr;
    struct stat info;
    bool exists = false;
    ok = ok && output_target(path, &target, &info, &exists) == 0;
    if (ok && exists && !S_ISREG(info.st_mode)) {
        ok = false;
        refuse_irregular(info, path, &reported);
    }
    // A lock that cannot be taken because something has the lock file's
    // name is reported under that name, which the reason is about (anything
    // but a regular file there is never opened as the lock); any other
    // failure (a missing directory) under the list's.
    ListLock lock;
    bool locked = ok && lock_list(target, path, &lock);
    free(target);
    if (ok && !locked) {
        int error = errno;
        struct stat other;
        if (lstat(lock.path.c_str(), &other) != 0)
            report_cannot_write(path, error);
        else if (!S_ISREG(other.st_mode))
            report_cannot_write_because(lock.path.c_str(), kLockNotRegular);
        else
            report_cannot_write(lock.path.c_str(), error);
        reported = true;
    }

    // A list that exists but cannot be read whole is never replaced: the
    // rename would put this run's entries in place of everything it holds.
    ok = locked && read_miss_list(path, &array, &reported);
    for (size_t i = 0; ok && i < uncovered_count; i++) ok = append_address(&array, uncovered_list[i]);
    size_t lines = 0;
    if (ok) {
        qsort(array.items, array.count, sizeof(uint32_t), compare_pc);
        ok = write_miss_list(path, &array, &lines);
    }
    int error = errno;
    if (locked) unlock_list(&lock);
    free(array.items);
    if (!ok) {
        if (!reported) report_cannot_write(path, error);
        return -1;
    }
    fprintf(stderr, "[exec] %zu new entry points; %s now lists %zu\n", uncovered_count, path, lines);
    return 0;
}
