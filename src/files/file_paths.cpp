// SPDX-License-Identifier: BSD-3-Clause
#include "files/file_paths.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace o3avk {

namespace fs = std::filesystem;

namespace {

// Device and inode together identify a directory, and stat follows links, so a link equals its
// target. If either path cannot be examined, the answer is false.
bool same_directory(const char* a, const char* b) {
    struct stat sa {}, sb {};
    return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

std::string directory_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string working_directory() {
    const char* pwd = std::getenv("PWD");
    // PWD is only an environment variable and may be out of date after a change of directory, so
    // it must prove itself against ".".
    if (pwd != nullptr && pwd[0] == '/' && same_directory(pwd, ".")) return pwd;
    std::error_code error;
    return fs::current_path(error).string();
}

}  // namespace o3avk
