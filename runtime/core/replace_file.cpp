// Replacing an output file through a temporary file beside it. The temporary
// name, the target's own followed by ".tmp-XXXXXX" (cut to fit a directory
// entry by name_beside), is made by mkostemp, which creates the file
// exclusively: nothing that already has a name there (a file, a symbolic
// link planted by someone else) is opened or written through. It lies in the
// target's own directory, after any symbolic link of the given name is
// followed, so the rename stays within one file system and replaces the
// target, not the link. A temporary file that cannot be removed after a
// failure (a directory that allows creating but not removing) is remembered
// until the failure is reported, so that the message names what was left
// behind.
#include "replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

static constexpr int kMaxLinkHops = 40;  // as the kernel's own limit for a path
static const char kTemporarySuffix[] = ".tmp-XXXXXX";

const char kNotRegularMessage[] = "error: %s is not a regular file; not written\n";
static const char kCannot[] = "error: cannot %s %s: %s\n";
static const char kCannotLeftBehind[] = "error: cannot %s %s: %s; %s %s left behind\n";
static const char kNoReader[] = "no process reads it";

// The temporary files of failed replacements that could not be removed
// since the last report, ", " between them.
static std::string left_behind;
static int left_behind_count;

static void forget_left_behind() {
    left_behind.clear();
    left_behind_count = 0;
}

// Removes a temporary file this module created, keeping errno; one that
// cannot be removed is remembered for the report.
static void remove_temporary(const char* temporary) {
    int saved = errno;
    if (unlink(temporary) != 0 && errno != ENOENT) {
        if (left_behind_count++ > 0) left_behind += ", ";
        left_behind += temporary;
    }
    errno = saved;
}

char* follow_links(const char* path) {
    std::string current = path;
    for (int hop = 0; hop < kMaxLinkHops; hop++) {
        struct stat info;
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return strdup(current.c_str());
        char link[PATH_MAX];
        ssize_t n = readlink(current.c_str(), link, sizeof link);
        if (n < 0) return nullptr;
        if ((size_t)n == sizeof link) {
            errno = ENAMETOOLONG;
            return nullptr;
        }
        link[n] = '\0';
        size_t slash = current.rfind('/');
        if (link[0] == '/' || slash == std::string::npos)
            current = link;
        else
            current = current.substr(0, slash + 1) + link;  // relative to the link's directory
    }
    errno = ELOOP;
    return nullptr;
}

int output_target(const char* path, char** target, struct stat* info, bool* exists) {
    *target = follow_links(path);
    if (!*target) return -1;
    *exists = stat(*target, info) == 0;
    if (!*exists && stat(path, info) == 0 && !S_ISREG(info->st_mode) && !S_ISDIR(info->st_mode)) {
        free(*target);
        *target = strdup(path);
        if (!*target) return -1;
        *exists = true;
    }
    return 0;
}

// FNV-1a over the bytes of text: a digest that stays the same from run to run.
static uint64_t name_digest(const std::string& text) {
    uint64_t h = 0xCBF29CE484222325u;
    for (unsigned char byte : text) h = (h ^ byte) * 0x100000001B3u;
    return h;
}

void split_path(const std::string& path, std::string* directory, std::string* name) {
    size_t slash = path.rfind('/');
    *directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string name_beside(const char* target, const char* suffix) {
    std::string path = target, directory, name;
    split_path(path, &directory, &name);
    long name_max = pathconf(directory.c_str(), _PC_NAME_MAX);
    if (name_max <= 0) name_max = NAME_MAX;
    size_t room = (size_t)name_max, suffix_length = strlen(suffix);
    if (name.size() + suffix_length <= room) return path + suffix;
    char digest[24];
    size_t digest_length = (size_t)snprintf(digest, sizeof digest, "~%016llx", (unsigned long long)name_digest(name));
    size_t keep = room > suffix_length + digest_length ? room - suffix_length - digest_length : 0;
    while (keep > 0 && ((unsigned char)name[keep] & 0xC0) == 0x80) keep--;  // not inside a UTF-8 character
    return path.substr(0, path.size() - name.size()) + name.substr(0, keep) + digest + suffix;
}

// Opens a target that is not a regular file for writing. A FIFO is opened
// without waiting, so one that no process reads fails at once with ENXIO
// instead of blocking the run; the stream is then made blocking again, so a
// reader that is slow holds the writes up instead of failing them.
static int open_stream_target(const char* target) {
    int fd = open(target, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

static mode_t current_umask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

int replace_open(ReplaceFile* file, const char* path, unsigned options) {
    memset(file, 0, sizeof *file);
    forget_left_behind();
    char* target;
    struct stat info;
    bool exists;
    if (output_target(path, &target, &info, &exists) != 0) return -1;
    if (exists && (options & kReplaceRegularOnly) && !S_ISREG(info.st_mode)) {
        free(target);
        return kNotRegularFile;
    }
    if (exists && S_ISDIR(info.st_mode)) {
        free(target);
        errno = EISDIR;
        return -1;
    }
    int fd;
    char* temporary = nullptr;
    if (exists && !S_ISREG(info.st_mode)) {
        // A device or a FIFO takes the stream itself; renaming over it would
        // put a plain file in its place.
        fd = open_stream_target(target);
    } else {
        temporary = strdup(name_beside(target, kTemporarySuffix).c_str());
        if (!temporary) {
            free(target);
            return -1;
        }
        fd = mkostemp(temporary, O_CLOEXEC);  // mode 0600 until the fchmod below
    }
    mode_t mode = exists ? (info.st_mode & 0777) : (0666 & ~current_umask());
    FILE* stream = fd >= 0 && (!temporary || fchmod(fd, mode) == 0) ? fdopen(fd, "wb") : nullptr;
    if (!stream) {
        int error = errno;
        if (fd >= 0) {
            close(fd);
            if (temporary) remove_temporary(temporary);
        }
        free(temporary);
        free(target);
        errno = error;
        return -1;
    }
    file->stream = stream;
    file->target = target;
    file->temporary = temporary;
    return 0;
}

static void release(ReplaceFile* file) {
    free(file->target);
    free(file->temporary);
    memset(file, 0, sizeof *file);
}

int replace_close(ReplaceFile* file) {
    // Buffered data reaches the file only at the close, so its result counts.
    bool ok = !ferror(file->stream);
    if (fclose(file->stream) != 0) ok = false;
    file->stream = nullptr;
    if (ok) return 0;
    if (file->temporary) remove_temporary(file->temporary);
    int error = errno;
    release(file);
    errno = error;
    return -1;
}

int replace_rename(ReplaceFile* file) {
    bool ok = !file->temporary || rename(file->temporary, file->target) == 0;
    if (!ok) remove_temporary(file->temporary);
    int error = errno;
    release(file);
    errno = error;
    return ok ? 0 : -1;
}

int replace_commit(ReplaceFile* file) {
    if (replace_close(file) != 0) return -1;
    return replace_rename(file);
}

void replace_discard(ReplaceFile* file) {
    int error = errno;
    if (file->stream) fclose(file->stream);
    if (file->temporary) remove_temporary(file->temporary);
    release(file);
    errno = error;
}

int replace_finish(ReplaceFile* file, bool ok) {
    if (ok) return replace_commit(file);
    replace_discard(file);
    return -1;
}

// The reason given for errno value error.
static const char* reason_of(int error) { return error == ENXIO ? kNoReader : strerror(error); }

// The one line of a failed output: what could not be done to path, why, and
// the temporary files left behind, if any.
static void report_failure(const char* action, const char* path, const char* reason) {
    if (left_behind_count > 0)
        fprintf(stderr, kCannotLeftBehind, action, path, reason, left_behind.c_str(),
                left_behind_count == 1 ? "is" : "are");
    else
        fprintf(stderr, kCannot, action, path, reason);
    forget_left_behind();
}

void report_cannot_write(const char* path, int error) { report_failure("write", path, reason_of(error)); }

void report_cannot_write_because(const char* path, const char* reason) { report_failure("write", path, reason); }

void report_cannot_replace(const char* path, int error) { report_failure("replace", path, reason_of(error)); }
