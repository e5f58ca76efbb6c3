// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// What every program (o3_avk and the companion tools) sets up before it opens
// anything, so that it ends by its own exit status and message and leaves no
// unfinished file behind: closed standard streams get the null device,
// SIGXFSZ is ignored (a file-size limit then fails the write with EFBIG
// instead of killing the process), and the stop signals (SIGTERM, SIGINT,
// SIGHUP, SIGPIPE) remove the files registered with removed_on_stop, say so
// on standard error and end the process with status 128 plus the signal's
// number; and the scratch files of earlier runs killed outright are removed
// (scratch_file.h).
#include <csignal>
#include <string>

#include "edge/process_state.h"

namespace o3avk {

// All of the above, and a memory reserve for failed allocations (below);
// `program` names the process in the stop message.
void guard_process(const char* program);

// The name given to guard_process (guarded_program) and the memory reserve
// that a failed allocation gives back (restore_memory_reserve) are in
// process_state.h: a failure that is still being told must not need more
// memory than the reserve. guard_process sets the reserve aside (a process
// without room even for it ends at once with a message, before it opens
// anything).

// Opens the null device onto any of the descriptors 0, 1 and 2 that is closed,
// so that no file opened later takes its place.
void occupy_closed_standard_descriptors();

// From now on each stop signal, unless the process started with it ignored
// (nohup, a parent ignoring SIGINT), removes the registered files, writes
// "PROGRAM: stopped by SIGNAME" on standard error and ends the process with
// status 128 + n.
void install_stop_handlers(const char* program);

// Once a program's work is in place it is complete: a stop signal from then
// on (one held off until now included, which is discarded) must not turn the
// success into 128 + n.
void ignore_stop_signals();

// While one lives, ignore_stop_signals does nothing: a program that puts
// several works in place one after another (the stations of one o3_avk
// command) stays stoppable until the last, and then ignores the signals
// itself. Made before the works begin.
class stop_signals_kept {
public:
    stop_signals_kept();
    ~stop_signals_kept();
    stop_signals_kept(const stop_signals_kept&) = delete;
    stop_signals_kept& operator=(const stop_signals_kept&) = delete;
};

// A file that a stop signal removes while this object holds it: a temporary
// output, a scratch copy, or an empty directory made for such files (removed
// after the files). Destroying or releasing it only ends the registration;
// removing the file is the owner's part.
class removed_on_stop {
public:
    removed_on_stop() = default;
    // Throws run_error naming `shown_name` when the path is too long to hold
    // or too many files are registered at once.
    removed_on_stop(const std::string& path, const std::string& shown_name);
    ~removed_on_stop() { release(); }
    removed_on_stop(removed_on_stop&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
    removed_on_stop& operator=(removed_on_stop&& other) noexcept;
    removed_on_stop(const removed_on_stop&) = delete;
    removed_on_stop& operator=(const removed_on_stop&) = delete;

    void release() noexcept;

private:
    int slot_ = -1;
};

// The registration of a file just created and open on `fd`. When it cannot
// be made, the file is closed and removed before the failure goes on: no file
// is left that a stop would not remove.
removed_on_stop register_new_file(int fd, const std::string& path, const std::string& shown_name);

// The stop signals are held off on this thread while it lives, so that none
// arrives between a file's creation and its registration, or in the middle
// of putting files in place; a stop taken meanwhile on another thread waits
// for it to end.
class signals_held {
public:
    signals_held();
    ~signals_held();
    signals_held(const signals_held&) = delete;
    signals_held& operator=(const signals_held&) = delete;

private:
    sigset_t previous_;
};

}  // namespace o3avk
