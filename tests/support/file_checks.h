// What a test asks of the files an output left behind: the names in a
// directory (a temporary file left beside an output shows up here), a file's
// permission bits and whether a path is a symbolic link.
#pragma once
#include <dirent.h>
#include <sys/stat.h>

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
