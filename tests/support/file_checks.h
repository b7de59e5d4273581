// What a test asks of the files an output left behind: the names in a
// directory (a temporary file left beside an output shows up here), a file's
// permission bits and whether a path is a symbolic link; and a file size
// limit under which an output's write fails.
#pragma once
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <set>
#include <string>

inline std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = d ? readdir(d) : nullptr)
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    if (d) closedir(d);
    return names;
}

inline mode_t mode_of(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

inline bool is_link(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// While it lives, files larger than limit bytes (0: the limit as it is) are
// refused to this process and to the children it starts, and SIGXFSZ is
// ignored, so a write past the limit fails as on a full disk instead of
// ending the process. The limit and the handler before it come back at the
// end of its scope.
struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        saved_handler_ = signal(SIGXFSZ, SIG_IGN);
        if (limit) {
            rlimit small = saved_;
            small.rlim_cur = limit;
            setrlimit(RLIMIT_FSIZE, &small);
        }
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, saved_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved_;
    void (*saved_handler_)(int);
};
