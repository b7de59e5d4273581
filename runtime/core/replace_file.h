// Replacing an output file without ever destroying what it held: the new
// contents go to a temporary file created exclusively beside the target and
// renamed over it only once every byte is written, so a failed run, a full
// disk or a crash leaves the old file whole. Used for every output a run
// replaces (the miss list, the screenshots, the WAV file).
#pragma once
#include <cstdio>

struct ReplaceFile {
    FILE* stream;     // where the contents are written
    char* target;     // the file that is replaced, a symbolic link followed to its target
    char* temporary;  // the file written aside; null when the target is written directly
};

// The file a chain of symbolic links at path ends at (path itself when it is
// no link, whether or not it exists): the file replace_open replaces. A
// malloc'd string, or null with errno set when a link cannot be read or the
// chain does not end.
char* follow_links(const char* path);
// Opens path for writing in binary mode. A symbolic link is followed, so its
// target is replaced and the link stays. An existing regular file keeps its
// permission bits; a new file gets those of a plain create (0666 less the
// umask). A target that exists but is not a regular file (a device such as
// /dev/null, a FIFO) is written directly; a directory is refused. A FIFO
// that no process reads is refused at once (errno ENXIO). 0, or -1 with
// nothing created.
int replace_open(ReplaceFile* file, const char* path);
// Closes the stream and puts the temporary file in place. 0, or -1 when a
// write, the close or the rename failed: the temporary file is then removed
// and the target is as it was.
int replace_commit(ReplaceFile* file);
// Closes the stream and removes the temporary file, leaving the target as it
// was (for an output given up).
void replace_discard(ReplaceFile* file);
// replace_commit when the writer's own writes all succeeded (ok), else
// replace_discard and -1.
int replace_finish(ReplaceFile* file, bool ok);
// Prints "error: cannot write PATH" for an output that failed, followed by
// why when error (an errno value) is ENXIO: the FIFO at PATH has no reader.
void report_cannot_write(const char* path, int error);
