// Replacing an output file through a temporary file beside it. The temporary
// name is made by mkostemp, which creates the file exclusively: nothing that
// already has a name there (a file, a symbolic link planted by someone else)
// is opened or written through. It lies in the target's own directory, after
// any symbolic link of the given name is followed, so the rename stays within
// one file system and replaces the target, not the link.
#include "replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

static constexpr int kMaxLinkHops = 40;  // as the kernel's own limit for a path
static const char kTemporarySuffix[] = ".tmp-XXXXXX";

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

int replace_open(ReplaceFile* file, const char* path) {
    memset(file, 0, sizeof *file);
    char* target = follow_links(path);
    if (!target) return -1;
    struct stat info;
    bool exists = stat(target, &info) == 0;
    if (!exists && stat(path, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        // A link that the kernel resolves but whose text names no file:
        // /dev/stdout on a pipe reads "pipe:[N]". It is opened by its own name.
        free(target);
        target = strdup(path);
        if (!target) return -1;
        exists = true;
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
        size_t length = strlen(target);
        temporary = (char*)malloc(length + sizeof kTemporarySuffix);
        if (!temporary) {
            free(target);
            return -1;
        }
        memcpy(temporary, target, length);
        memcpy(temporary + length, kTemporarySuffix, sizeof kTemporarySuffix);
        fd = mkostemp(temporary, O_CLOEXEC);  // mode 0600 until the fchmod below
    }
    mode_t mode = exists ? (info.st_mode & 0777) : (0666 & ~current_umask());
    FILE* stream = fd >= 0 && (!temporary || fchmod(fd, mode) == 0) ? fdopen(fd, "wb") : nullptr;
    if (!stream) {
        if (fd >= 0) {
            close(fd);
            if (temporary) unlink(temporary);
        }
        free(temporary);
        free(target);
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

int replace_commit(ReplaceFile* file) {
    // Buffered data reaches the file only at the close, so its result counts.
    bool ok = !ferror(file->stream);
    if (fclose(file->stream) != 0) ok = false;
    if (file->temporary) {
        if (ok && rename(file->temporary, file->target) != 0) ok = false;
        if (!ok) unlink(file->temporary);
    }
    release(file);
    return ok ? 0 : -1;
}

void replace_discard(ReplaceFile* file) {
    fclose(file->stream);
    if (file->temporary) unlink(file->temporary);
    release(file);
}

int replace_finish(ReplaceFile* file, bool ok) {
    if (ok) return replace_commit(file);
    replace_discard(file);
    return -1;
}

void report_cannot_write(const char* path, int error) {
    fprintf(stderr, error == ENXIO ? "error: cannot write %s: no process reads it\n" : "error: cannot write %s\n", path);
}
