// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// A file of the process's own in the temporary directory ($TMPDIR, else
// /tmp), for bytes that are written once and then read back: the bytes of a
// file for a device, a copy of a stream read twice. It goes when this object
// goes, and a stop signal removes it too. It is a temporary file
// (temporary_name.h) of $TMPDIR/o3avk-scratch,
// o3avk-scratch.tmp.BOOT.NAMESPACE.PID.XXXXXXXX, so that a later run of any
// program removes it when its writer was killed outright (SIGKILL) and is
// provably gone.
#include <string>

#include "edge/process_guard.h"

namespace o3avk {

class scratch_file {
public:
    // Creates the file, open for reading and writing. `shown_name`, the file
    // it serves, is named in errors (run_error).
    explicit scratch_file(const std::string& shown_name);
    ~scratch_file();
    scratch_file(const scratch_file&) = delete;
    scratch_file& operator=(const scratch_file&) = delete;

    const std::string& path() const { return path_; }
    int fd() const { return fd_; }

private:
    std::string path_;
    int fd_ = -1;
    removed_on_stop registration_;
};

// Where scratch files go: $TMPDIR when it is set, else /tmp.
std::string scratch_directory();

// Removes the scratch files there whose writers are provably gone (every
// program does at its start, start_program).
void remove_abandoned_scratch_files() noexcept;

// How every program starts: guard_process, then the scratch files of killed
// programs removed.
void start_program(const char* program);

}  // namespace o3avk
