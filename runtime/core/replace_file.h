// Replacing an output file without ever destroying what it held: the new
// contents go to a temporary file created exclusively beside the target and
// renamed over it only once every byte is written, so a failed run, a full
// disk or a crash leaves the old file whole. Used for every output a run
// replaces (the miss list, the screenshots, the WAV file) and for the
// recompiler's output. The one message of an output that cannot be written
// is formatted here too.
#pragma once
#include <cstdio>
#include <string>

struct stat;

struct ReplaceFile {
    FILE* stream;     // where the contents are written; null once closed
    char* target;     // the file that is replaced, a symbolic link followed to its target
    char* temporary;  // the file written aside; null when the target is written directly
};

// The file a chain of symbolic links at path ends at (path itself when it is
// no link, whether or not it exists): the file replace_open replaces. A
// malloc'd string, or null with errno set when a link cannot be read or the
// chain does not end.
char* follow_links(const char* path);

// The file an output at path writes: follow_links's target, and whether it
// exists, with its stat in *info then. A link that the kernel resolves but
// whose text names no file (/dev/stdout on a pipe reads "pipe:[N]") is its
// own target. 0, or -1 with errno set when follow_links fails; *target is
// malloc'd.
int output_target(const char* path, char** target, struct stat* info, bool* exists);

// The directory that holds path ("." for a bare name, "/" for a name at the
// root) and path's last component.
void split_path(const std::string& path, std::string* directory, std::string* name);

// The file beside target whose name is target's own name followed by
// suffix (a temporary's ".tmp-XXXXXX", a lock's ".lock"). Where the two
// together are longer than the directory's names may be, target's name is
// cut and followed by a digest of the whole name before the suffix, so that
// every target whose own name is valid has one, the same every time, and
// long names that share a beginning have different ones.
std::string name_beside(const char* target, const char* suffix);

// Options of replace_open.
enum : unsigned {
    kReplaceRegularOnly = 1,  // a target that exists must be a regular file
};
// replace_open's result for a target refused by kReplaceRegularOnly.
constexpr int kNotRegularFile = -2;
// "error: PATH is not a regular file; not written" for such a target.
extern const char kNotRegularMessage[];

// Opens path for writing in binary mode. A symbolic link is followed, so its
// target is replaced and the link stays. An existing regular file keeps its
// permission bits; a new file gets those of a plain create (0666 less the
// umask). A target that exists but is not a regular file (a device such as
// /dev/null, a FIFO) is written directly, or refused with kNotRegularFile
// under kReplaceRegularOnly; a directory is refused. A FIFO that no process
// reads is refused at once (errno ENXIO). 0, or -1 with errno set, with
// nothing created.
int replace_open(ReplaceFile* file, const char* path, unsigned options = 0);
// Closes the stream and checks that every byte reached the file: the new
// contents then lie whole aside, not yet in place, so that several files
// can all be written before the first is renamed. 0, or -1 with errno set:
// the temporary file is removed and file is released.
int replace_close(ReplaceFile* file);
// Puts a closed replacement in place and releases file. 0, or -1 with errno
// set when the rename failed: the temporary file is removed and the target
// is as it was.
int replace_rename(ReplaceFile* file);
// replace_close, then replace_rename.
int replace_commit(ReplaceFile* file);
// Closes the stream if it is open and removes the temporary file, leaving
// the target as it was (for an output given up). errno is kept.
void replace_discard(ReplaceFile* file);
// replace_commit when the writer's own writes all succeeded (ok), else
// replace_discard and -1.
int replace_finish(ReplaceFile* file, bool ok);

// Prints "error: cannot write PATH: REASON" for an output that failed with
// errno value error: the system's text, or "no process reads it" for a FIFO
// opened without a reader (ENXIO). When the failed replacement could not
// remove its temporary file (a directory that forbids removing, such as an
// append-only one), the line names it: "...; TEMPORARY is left behind"
// (several, given up since the last report: "...; A, B are left behind").
void report_cannot_write(const char* path, int error);
// The same line with a reason of the caller's ("not a regular file").
void report_cannot_write_because(const char* path, const char* reason);
// The same for a replacement that was written whole but could not be
// renamed into place: "error: cannot replace PATH: REASON".
void report_cannot_replace(const char* path, int error);
