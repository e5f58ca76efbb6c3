// SPDX-License-Identifier: BSD-3-Clause
#include "files/output_target.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "edge/run_error.h"
#include "files/temporary_name.h"

namespace o3avk {

namespace {

constexpr int most_link_hops = 40;

// The path that symbolic links starting at `name` finally lead to.
std::string final_target(const std::string& name) {
    std::string path = name;
    for (int hop = 0; hop < most_link_hops; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        char link[PATH_MAX + 1];
        const ssize_t n = ::readlink(path.c_str(), link, PATH_MAX);
        if (n < 0) {
            const int error = errno;
            throw run_error(failure_kind::output, name, 0, "cannot follow the symbolic link: " + system_message(error),
                            error);
        }
        const std::string next(link, static_cast<std::size_t>(n));
        path = !next.empty() && next.front() == '/' ? next : directory_of(path) + "/" + next;
    }
    throw run_error(failure_kind::output, name, 0, "cannot create the output file: too many levels of symbolic links",
                    ELOOP);
}

// No write permission for anyone, or none for this process.
bool write_protected(const std::string& path, mode_t mode) {
    if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
    return ::access(path.c_str(), W_OK) != 0 && errno == EACCES;
}

}  // namespace

output_target::output_target(const std::string& name, link_handling links)
    : name_(name), target_(links == link_handling::follow ? final_target(name) : name) {
    struct stat info {};
    if (links == link_handling::replace && ::lstat(target_.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        // The rename puts the new file in the link's place; what the link
        // leads to is neither opened nor judged.
        existed_ = true;
        replaces_link_ = true;
        create_temporary();
        return;
    }
    existed_ = ::stat(target_.c_str(), &info) == 0;
    if (existed_ && !S_ISREG(info.st_mode)) {
        // A device is written directly; so is a FIFO, but only when a reader
        // is there (opened without waiting, it is refused at once otherwise).
        direct_ = true;
        fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
        const int error = errno;
        if (fd_ < 0 && error == ENXIO && S_ISFIFO(info.st_mode)) {
            throw run_error(failure_kind::output, name_, 0,
                            "cannot write the output: it is a FIFO that no process reads", error);
        }
        if (fd_ < 0)
            throw run_error(failure_kind::output, name_, 0, "cannot create the output file: " + system_message(error),
                            error);
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        return;
    }
    // The rename would replace a file its owner protected against writing.
    if (existed_ && write_protected(target_, info.st_mode)) {
        throw run_error(failure_kind::output, name_, 0, "the output file is write-protected; it stays unchanged",
                        EACCES);
    }
    create_temporary();
    // A replaced file keeps its permissions.
    if (existed_) ::fchmod(fd_, info.st_mode & 07777);
}

void output_target::create_temporary() {
    temporary_file file = create_temporary_file(target_, name_, O_WRONLY, 0644, "cannot create the output file");
    fd_ = file.fd;
    temporary_ = std::move(file.path);
    registration_ = std::move(file.registration);
}

output_target::~output_target() {
    if (fd_ >= 0) ::close(fd_);
    if (!direct_ && !committed_) {
        const signals_held held;
        ::unlink(temporary_.c_str());
        registration_.release();
    }
}

std::string output_target::unchanged_note() const { return direct_ ? "" : "; " + name_ + " is unchanged"; }

void output_target::reserve_space(long long bytes) {
#ifdef FALLOC_FL_KEEP_SIZE
    // The size stays that of what is written; a filesystem without the call
    // or without the space is left to fail (or not) on the writes, as before.
    if (!direct_ && bytes > 0 && ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) == 0) {
        reserved_ = bytes;
    }
#else
    (void)bytes;
#endif
}

void output_target::release_reserved_space() {
    struct stat info {};
    if (reserved_ > 0 && ::fstat(fd_, &info) == 0 && info.st_size < reserved_) {
        if (::ftruncate(fd_, info.st_size) != 0) {
            // The file is complete; only the space beyond its end stays taken.
        }
    }
    reserved_ = 0;
}

void output_target::close_file() {
    release_reserved_space();
    const int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0) {
        const int error = errno;
        throw run_error(failure_kind::output, name_, 0,
                        "cannot close the output file: " + system_message(error) + unchanged_note(), error);
    }
}

void output_target::commit() { commit_together({this}); }

void commit_together(const std::vector<output_target*>& targets) {
    for (output_target* t : targets) t->close_file();
    std::vector<output_target*> order;
    for (const bool existed : {false, true}) {
        for (output_target* t : targets) {
            if (!t->direct_ && t->existed_ == existed) order.push_back(t);
        }
    }
    const signals_held held;
    for (std::size_t i = 0; i < order.size(); ++i) {
        output_target& t = *order[i];
        if (::rename(t.temporary_.c_str(), t.target_.c_str()) == 0) {
            t.committed_ = true;
            t.registration_.release();
            continue;
        }
        const int error = errno;
        // Undo the new names already put in place; a replaced name cannot be
        // given back, but replacements come last and need no room of their own.
        for (std::size_t j = 0; j < i; ++j) {
            if (!order[j]->existed_) ::unlink(order[j]->target_.c_str());
        }
        throw run_error(failure_kind::output, t.name_, 0,
                        "cannot give the output file its name: " + system_message(error) + t.unchanged_note(), error);
    }
    ignore_stop_signals();
}

}  // namespace o3avk
