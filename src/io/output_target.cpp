// SPDX-License-Identifier: BSD-3-Clause
#include "io/output_target.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "io/run_error.h"

namespace o3avk {

namespace {

constexpr int most_link_hops = 40;
constexpr int temporary_name_attempts = 100;
constexpr int stop_signals[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE};

// The temporary file a signal handler removes; set while armed.
char pending_temporary[PATH_MAX + 1];
std::atomic<bool> temporary_armed{false};

extern "C" void stop_on_signal(int signal_number) {
    if (temporary_armed.load()) ::unlink(pending_temporary);
    ::_exit(128 + signal_number);
}

// Handled signals are held off while the temporary file comes and goes, so
// that none arrives between its creation and its registration.
class signals_held {
public:
    signals_held() {
        sigset_t set;
        sigemptyset(&set);
        for (const int s : stop_signals) sigaddset(&set, s);
        pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~signals_held() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    signals_held(const signals_held&) = delete;
    signals_held& operator=(const signals_held&) = delete;

private:
    sigset_t previous_;
};

// The path that symbolic links starting at `name` finally lead to.
std::string final_target(const std::string& name) {
    std::string path = name;
    for (int hop = 0; hop < most_link_hops; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        char link[PATH_MAX + 1];
        const ssize_t n = ::readlink(path.c_str(), link, PATH_MAX);
        if (n < 0) throw run_error(name, 0, "cannot follow the symbolic link: " + system_message(errno));
        const std::string next(link, static_cast<std::size_t>(n));
        path = !next.empty() && next.front() == '/' ? next : directory_of(path) + "/" + next;
    }
    throw run_error(name, 0, "cannot create the output file: too many levels of symbolic links");
}

// This host's name as a file name can hold it.
std::string host_name() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "host";
    std::string host(name);
    for (char& c : host) {
        if (c == '/') c = '_';
    }
    return host;
}

// Removes the temporary files that runs on this host left behind when they
// were killed (SIGKILL, or a signal no handler takes): those of the pattern
// TARGET.tmp-HOST-PID-XXXXXXXX whose process no longer exists.
void remove_abandoned_temporaries(const std::string& target, const std::string& host) {
    const std::string directory = directory_of(target);
    const std::string prefix = target.substr(target.rfind('/') + 1) + ".tmp-" + host + "-";
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr) return;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix)) continue;
        const std::string_view rest = name.substr(prefix.size());
        const std::size_t dash = rest.find('-');
        if (dash == 0 || dash == std::string_view::npos || rest.substr(0, dash).find_first_not_of("0123456789") !=
                                                                std::string_view::npos || dash > 9) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::stol(std::string(rest.substr(0, dash))));
        if (pid == ::getpid() || (::kill(pid, 0) != 0 && errno == ESRCH)) {
            ::unlinkat(::dirfd(listing), entry->d_name, 0);
        }
    }
    ::closedir(listing);
}

std::string random_suffix() {
    std::random_device device;
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    for (int i = 0; i < 8; ++i) suffix += digits[device() % (sizeof digits - 1)];
    return suffix;
}

}  // namespace

output_target::output_target(const std::string& name) : name_(name), target_(final_target(name)) {
    struct stat info {};
    const bool exists = ::stat(target_.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        // A device is written directly; so is a FIFO, but only when a reader
        // is there (opened without waiting, it is refused at once otherwise).
        direct_ = true;
        fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
        if (fd_ < 0 && errno == ENXIO && S_ISFIFO(info.st_mode)) {
            throw run_error(name_, 0, "cannot write the output: it is a FIFO that no process reads");
        }
        if (fd_ < 0) {
            throw run_error(name_, 0, "cannot create the output file: " + system_message(errno));
        }
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        return;
    }
    // The rename would replace a file its owner protected against writing.
    if (exists && ::access(target_.c_str(), W_OK) != 0 && errno == EACCES) {
        throw run_error(name_, 0, "the output file is write-protected; it stays unchanged");
    }
    const std::string host = host_name();
    remove_abandoned_temporaries(target_, host);
    const signals_held held;
    const std::string stem = target_ + ".tmp-" + host + "-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < temporary_name_attempts && fd_ < 0; ++attempt) {
        temporary_ = stem + random_suffix();
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        throw run_error(name_, 0, "cannot create the output file: " + system_message(errno));
    }
    // A replaced file keeps its permissions.
    if (exists) ::fchmod(fd_, info.st_mode & 07777);
    if (temporary_.size() <= PATH_MAX) {
        std::memcpy(pending_temporary, temporary_.c_str(), temporary_.size() + 1);
        temporary_armed.store(true);
    }
}

output_target::~output_target() {
    if (fd_ >= 0) ::close(fd_);
    if (!direct_ && !committed_) {
        const signals_held held;
        ::unlink(temporary_.c_str());
        temporary_armed.store(false);
    }
}

namespace {

// Once the output is in place the run is complete: a stop signal from then
// on (one held off during the rename included, which is discarded) must not
// turn the success into 128 + n.
void ignore_stop_signals() {
    for (const int s : stop_signals) ::signal(s, SIG_IGN);
}

}  // namespace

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

void output_target::commit() {
    // Space reserved beyond what was written goes back.
    struct stat info {};
    if (reserved_ > 0 && ::fstat(fd_, &info) == 0 && info.st_size < reserved_) {
        if (::ftruncate(fd_, info.st_size) != 0) {
            // The file is complete; only the space beyond its end stays taken.
        }
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        throw run_error(name_, 0, "cannot close the output file: " + system_message(errno));
    }
    const signals_held held;
    if (!direct_) {
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
            throw run_error(name_, 0, "cannot give the output file its name: " + system_message(errno));
        }
        committed_ = true;
        temporary_armed.store(false);
    }
    ignore_stop_signals();
}

std::string directory_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void install_stop_handlers() {
    for (const int s : stop_signals) {
        struct sigaction previous {};
        ::sigaction(s, nullptr, &previous);
        // A signal ignored by the caller stays ignored (nohup, a parent
        // ignoring SIGINT); an ignored SIGPIPE makes a closed console a
        // write error.
        if (previous.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = stop_on_signal;
        sigemptyset(&action.sa_mask);
        ::sigaction(s, &action, nullptr);
    }
}

void occupy_closed_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

}  // namespace o3avk
