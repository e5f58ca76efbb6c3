// SPDX-License-Identifier: BSD-3-Clause
#include "replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <o3avk/errors.h>
#include <o3avk/output_writer.h>

namespace o3avk::tool {

namespace {

// All of `bytes` to `fd`.
void write_all(int fd, const char* bytes, std::size_t size, const std::string& path) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw run_error(path, 0, "cannot write the file: " + (n < 0 ? system_message(errno) : "no space"));
        done += static_cast<std::size_t>(n);
    }
}

// The bytes of the file `from` to `fd`.
void copy_file_to(const std::string& from, int fd, const std::string& path) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throw run_error(path, 0, "cannot read back the scratch file: " + system_message(errno));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const std::string reason = system_message(errno);
            ::close(in);
            throw run_error(path, 0, "cannot read back the scratch file: " + reason);
        }
        if (n == 0) break;
        try {
            write_all(fd, buffer, static_cast<std::size_t>(n), path);
        } catch (...) {
            ::close(in);
            throw;
        }
    }
    ::close(in);
}

}  // namespace

void check_target_path(const std::string& path) {
    if (path.empty()) throw run_error(path, 0, "the output file name is empty");
    struct stat status {};
    const bool exists = ::stat(path.c_str(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode)) throw run_error(path, 0, "is a directory");
    // A device or a FIFO is written where it is: its directory needs no room.
    if (exists && !S_ISREG(status.st_mode)) return;
    const std::string directory = directory_of(path);
    if (::stat(directory.c_str(), &status) != 0) {
        if (errno == ENOENT) throw run_error(path, 0, "the directory " + directory + " does not exist");
        throw run_error(path, 0, "cannot use the directory " + directory + ": " + system_message(errno));
    }
    if (!S_ISDIR(status.st_mode)) throw run_error(path, 0, directory + " is not a directory");
    if (::access(directory.c_str(), W_OK | X_OK) != 0) {
        throw run_error(path, 0, "cannot create a file in the directory " + directory + ": " + system_message(errno));
    }
}

void write_then_rename(const std::string& path, const std::function<void(const std::string&)>& write) {
    check_target_path(path);
    output_target target(path);
    if (!target.direct()) {
        write(target.temporary_path());  // the target's destructor removes it on failure
        target.commit();
        return;
    }
    // A writer that needs a file it can seek in: a scratch file, then its bytes.
    std::string scratch = (std::filesystem::temp_directory_path() / "o3avk-XXXXXX").string();
    const int scratch_fd = ::mkstemp(scratch.data());
    if (scratch_fd < 0) throw run_error(path, 0, "cannot create a scratch file: " + system_message(errno));
    ::close(scratch_fd);
    try {
        write(scratch);
        copy_file_to(scratch, target.fd(), path);
    } catch (...) {
        std::remove(scratch.c_str());
        throw;
    }
    std::remove(scratch.c_str());
    target.commit();
}

void write_text(const std::string& path, std::string_view text) {
    if (path == "-") {
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            throw run_error("standard output", 0, "cannot write: " + system_message(errno));
        }
        return;
    }
    check_target_path(path);
    output_target target(path);
    write_all(target.fd(), text.data(), text.size(), path);
    target.commit();
}

}  // namespace o3avk::tool
