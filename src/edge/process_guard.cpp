// SPDX-License-Identifier: BSD-3-Clause
#include "edge/process_guard.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <new>

#include "edge/diagnostics.h"
#include "edge/run_error.h"
#include "edge/process_state.h"

namespace o3avk {

namespace {

constexpr int stop_signals[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE};

// The names the stop message gives them (strsignal is not async-signal-safe).
const char* stop_signal_name(int signal_number) {
    switch (signal_number) {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        case SIGPIPE: return "SIGPIPE";
        default: return "a signal";
    }
}

// The files a stop signal removes: fixed slots, so that the handler touches
// no heap. A slot is claimed (free -> filling), its path written, then armed;
// the handler reads only armed slots. 64 covers a whole input set of
// o3_avk_make_inputs (32 files) with scratch copies beside it.
constexpr int slot_count = 64;
enum slot_state : int { slot_free, slot_filling, slot_armed };
struct pending_slot {
    std::atomic<int> state{slot_free};
    char path[PATH_MAX + 1];
};
pending_slot pending[slot_count];

// The threads inside a signals_held window (creating and registering a file,
// removing or renaming one). A stop taken on another thread (several
// stations' runs at once) waits until none is, so that no file is created
// after its removal pass; a window opened once the stop has begun never
// does anything (the process is ending).
std::atomic<int> windows_open{0};
std::atomic<bool> stopping{false};

extern "C" void stop_on_signal(int signal_number) {
    stopping.store(true);
    while (windows_open.load() > 0) {
    }
    // Files first, then directories (unlink refuses them), the later ones
    // first, so that a directory created for the files is empty by then.
    bool removed = false;
    for (pending_slot& slot : pending) {
        if (slot.state.load(std::memory_order_acquire) == slot_armed) removed |= ::unlink(slot.path) == 0;
    }
    for (int i = slot_count - 1; i >= 0; --i) {
        if (pending[i].state.load(std::memory_order_acquire) == slot_armed) ::rmdir(pending[i].path);
    }
    // One write of the whole line, so that it is not interleaved with others.
    char line[256];
    std::size_t length = 0;
    const char* parts[] = {guarded_program(), ": stopped by ", stop_signal_name(signal_number),
                           removed ? "; the files it had not finished were removed, the earlier ones stay" : "", "\n"};
    for (const char* part : parts) {
        for (; *part != '\0' && length < sizeof line; ++part) line[length++] = *part;
    }
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, line, length);
    ::_exit(128 + signal_number);
}

}  // namespace

signals_held::signals_held() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : stop_signals) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
    windows_open.fetch_add(1);
    if (stopping.load()) {
        windows_open.fetch_sub(1);
        for (;;) ::pause();  // until the stop ends the process
    }
}

signals_held::~signals_held() {
    windows_open.fetch_sub(1);
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

removed_on_stop register_new_file(int fd, const std::string& path, const std::string& shown_name) {
    try {
        return removed_on_stop(path, shown_name);
    } catch (...) {
        ::close(fd);
        ::unlink(path.c_str());
        throw;
    }
}

removed_on_stop::removed_on_stop(const std::string& path, const std::string& shown_name) {
    if (path.size() > PATH_MAX)
        throw run_error(failure_kind::output, shown_name, 0, "the temporary file's name is too long", ENAMETOOLONG);
    for (int i = 0; i < slot_count; ++i) {
        int expected = slot_free;
        if (!pending[i].state.compare_exchange_strong(expected, slot_filling)) continue;
        std::memcpy(pending[i].path, path.c_str(), path.size() + 1);
        pending[i].state.store(slot_armed, std::memory_order_release);
        slot_ = i;
        return;
    }
    throw run_error(failure_kind::resource, shown_name, 0,
                    "too many temporary files at once (" + diagnostic_number(slot_count) + ")");
}

removed_on_stop& removed_on_stop::operator=(removed_on_stop&& other) noexcept {
    if (this != &other) {
        release();
        slot_ = other.slot_;
        other.slot_ = -1;
    }
    return *this;
}

void removed_on_stop::release() noexcept {
    if (slot_ < 0) return;
    pending[slot_].state.store(slot_free, std::memory_order_release);
    slot_ = -1;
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

void install_stop_handlers(const char* program) {
    set_program_name(program);
    for (const int s : stop_signals) {
        struct sigaction previous {};
        ::sigaction(s, nullptr, &previous);
        // A signal ignored by the caller stays ignored; an ignored SIGPIPE
        // makes a closed console a write error.
        if (previous.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = stop_on_signal;
        sigemptyset(&action.sa_mask);
        for (const int other : stop_signals) sigaddset(&action.sa_mask, other);
        ::sigaction(s, &action, nullptr);
    }
}

namespace {
std::atomic<int> stop_signals_keepers{0};
}  // namespace

stop_signals_kept::stop_signals_kept() { stop_signals_keepers.fetch_add(1); }
stop_signals_kept::~stop_signals_kept() { stop_signals_keepers.fetch_sub(1); }

void ignore_stop_signals() {
    if (stop_signals_keepers.load() > 0) return;
    for (const int s : stop_signals) ::signal(s, SIG_IGN);
}

void guard_process(const char* program) {
    occupy_closed_standard_descriptors();
    std::signal(SIGXFSZ, SIG_IGN);
    install_stop_handlers(program);
    if (!restore_memory_reserve()) {
        char line[160];
        const int n = std::snprintf(line, sizeof line,
                                    "%s: error: out of memory at the start, before any file was read or written\n",
                                    program);
        [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, line, static_cast<std::size_t>(n));
        ::_exit(1);
    }
    give_back_reserve_on_shortage();
}

}  // namespace o3avk
