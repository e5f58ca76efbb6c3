// SPDX-License-Identifier: BSD-3-Clause
#include "replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <o3avk/command_line.h>
#include <o3avk/errors.h>
#include <o3avk/output_writer.h>
#include <o3avk/process_guard.h>

namespace o3avk {

namespace {

// All of `bytes` to `fd`; a failure names `path` and its cause.
void write_all(int fd, const char* bytes, std::size_t size, const std::string& path) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            throw run_error(failure_kind::output, path, 0, "cannot write the file: " + system_message(error), error);
        }
        done += static_cast<std::size_t>(n);
    }
}

// The bytes of the scratch file to `fd`, opened again by its name: the
// writer may have made it anew there.
void copy_scratch_to(const scratch_file& scratch, int fd, const std::string& path) {
    const auto cannot_read = [&](int error) {
        return run_error(failure_kind::output, path, 0,
                         "cannot read back the scratch file " + scratch.path() + ": " + system_message(error), error);
    };
    const int in = ::open(scratch.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throw cannot_read(errno);
    char buffer[1 << 16];
    try {
        for (;;) {
            const ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw cannot_read(errno);
            if (n == 0) break;
            write_all(fd, buffer, static_cast<std::size_t>(n), path);
        }
    } catch (...) {
        ::close(in);
        throw;
    }
    ::close(in);
}

// Runs `write` for `target`; a failure about the file it writes says that the
// earlier file stays, and a failed allocation names the file.
template <typename Write>
void writing(const output_target& target, const std::string& path, Write&& write) {
    try {
        naming_memory_shortage(path, "writing it", write);
    } catch (const run_error& error) {
        if (error.file() != path) throw;
        throw run_error(error.kind(), path, error.line(), error.message() + target.unchanged_note(),
                        error.system_error());
    }
}

}  // namespace

void check_target_path(const std::string& path) {
    if (path.empty()) throw run_error(failure_kind::output, path, 0, "the output file name is empty");
    struct stat status {};
    const bool exists = ::stat(path.c_str(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode)) throw run_error(failure_kind::output, path, 0, "is a directory", EISDIR);
    // A device or a FIFO is written where it is: its directory needs no room.
    if (exists && !S_ISREG(status.st_mode)) return;
    const std::string directory = directory_of(path);
    if (::stat(directory.c_str(), &status) != 0) {
        const int error = errno;
        if (error == ENOENT)
            throw run_error(failure_kind::output, path, 0, "the directory " + directory + " does not exist", error);
        throw run_error(failure_kind::output, path, 0,
                        "cannot use the directory " + directory + ": " + system_message(error), error);
    }
    if (!S_ISDIR(status.st_mode))
        throw run_error(failure_kind::output, path, 0, directory + " is not a directory", ENOTDIR);
    if (::access(directory.c_str(), W_OK | X_OK) != 0) {
        const int error = errno;
        throw run_error(failure_kind::output, path, 0,
                        "cannot create a file in the directory " + directory + ": " + system_message(error), error);
    }
}

void write_then_rename(const std::string& path, const std::function<void(const std::string&)>& write) {
    check_target_path(path);
    output_target target(path);
    if (!target.direct()) {
        writing(target, path, [&] { write(target.temporary_path()); });  // the target's destructor removes it on failure
        target.commit();
        return;
    }
    // A writer that needs a file it can seek in: a scratch file, then its bytes.
    const scratch_file scratch(path);
    writing(target, path, [&] {
        write(scratch.path());
        copy_scratch_to(scratch, target.fd(), path);
    });
    target.commit();
}

void write_text(const std::string& path, std::string_view text) {
    if (path == "-") {
        int error = 0;
        if (!write_standard_output(text, error)) {
            throw run_error(failure_kind::output, "standard output", 0, "cannot write: " + system_message(error),
                            error);
        }
        return;
    }
    check_target_path(path);
    output_target target(path);
    writing(target, path, [&] { write_all(target.fd(), text.data(), text.size(), path); });
    target.commit();
}

}  // namespace o3avk
