// SPDX-License-Identifier: BSD-3-Clause
#include "io/station_name.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace o3avk {

namespace {

namespace fs = std::filesystem;

// Device and inode together identify a directory, whichever path or link led to it; a path that
// cannot be examined counts as different.
bool same_directory(const char* a, const char* b) {
    struct stat sa {}, sb {};
    return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The working directory as the user reached it: $PWD keeps the links that
// getcwd() resolves.
fs::path logical_working_directory() {
    const char* pwd = std::getenv("PWD");
    // PWD is only an inherited string and may be stale, so it counts just when it is absolute and
    // names the current directory.
    if (pwd != nullptr && pwd[0] == '/' && same_directory(pwd, ".")) return pwd;
    std::error_code error;
    return fs::current_path(error);
}

std::string last_name(fs::path path) {
    // Normalising works on the text alone: "/data/site/." becomes "/data/site/", whose empty last
    // name the loop strips to reach "site". The root has no name and gives "station".
    path = path.lexically_normal();
    while (!path.empty() && path.filename().empty() && path != path.root_path()) path = path.parent_path();
    const std::string name = path.filename().string();
    return name.empty() || name == "." || name == ".." ? "station" : name;
}

}  // namespace

std::string station_name_of_directory(const std::string& directory) {
    const fs::path path(directory.empty() ? "." : directory);
    return last_name(path.is_absolute() ? path : logical_working_directory() / path);
}

std::string station_name_of_file(const std::string& file_path) {
    const fs::path path(file_path);
    // The parent is taken before normalising: "../out.txt" seen from /work/a becomes "/work/a/..",
    // which names "work".
    return last_name((path.is_absolute() ? path : logical_working_directory() / path).parent_path());
}

}  // namespace o3avk
