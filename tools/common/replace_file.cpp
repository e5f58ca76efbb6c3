#include "replace_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "io/run_error.h"

namespace o3avk::tool {

namespace {

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string system_reason() { return std::strerror(errno); }

}  // namespace

void check_target_path(const std::string& path) {
    if (path.empty()) throw run_error(path, 0, "the output file name is empty");
    const std::string directory = directory_of(path);
    struct stat status {};
    if (::stat(directory.c_str(), &status) != 0) {
        if (errno == ENOENT) throw run_error(path, 0, "the directory " + directory + " does not exist");
        throw run_error(path, 0, "cannot use the directory " + directory + ": " + system_reason());
    }
    if (!S_ISDIR(status.st_mode)) throw run_error(path, 0, directory + " is not a directory");
    if (::access(directory.c_str(), W_OK | X_OK) != 0) {
        throw run_error(path, 0, "cannot create a file in the directory " + directory + ": " + system_reason());
    }
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        throw run_error(path, 0, "is a directory");
    }
}

void write_then_rename(const std::string& path, const std::function<void(const std::string&)>& write) {
    check_target_path(path);
    const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
    try {
        write(temporary);
    } catch (...) {
        std::remove(temporary.c_str());
        throw;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string reason = system_reason();
        std::remove(temporary.c_str());
        throw run_error(path, 0, "cannot replace the file: " + reason);
    }
}

void write_text(const std::string& path, std::string_view text) {
    if (path == "-") {
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            throw run_error("standard output", 0, "cannot write: " + system_reason());
        }
        return;
    }
    write_then_rename(path, [&](const std::string& temporary) {
        std::FILE* out = std::fopen(temporary.c_str(), "wbx");
        if (out == nullptr) throw run_error(path, 0, "cannot create the file: " + system_reason());
        const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
        const int write_errno = errno;
        if (std::fclose(out) != 0 || !written) {
            if (!written) errno = write_errno;
            throw run_error(path, 0, "cannot write the file: " + system_reason());
        }
    });
}

}  // namespace o3avk::tool
