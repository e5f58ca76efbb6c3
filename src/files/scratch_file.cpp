// SPDX-License-Identifier: BSD-3-Clause
#include "files/scratch_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "edge/run_error.h"
#include "files/temporary_name.h"

namespace o3avk {

namespace {

// What scratch files are temporary files of: o3avk-scratch.tmp.BOOT.NAMESPACE.PID.XXXXXXXX.
std::string scratch_target() { return scratch_directory() + "/o3avk-scratch"; }

}  // namespace

std::string scratch_directory() {
    const char* directory = std::getenv("TMPDIR");
    return directory != nullptr && directory[0] != '\0' ? directory : "/tmp";
}

scratch_file::scratch_file(const std::string& shown_name) {
    temporary_file file = create_temporary_file(scratch_target(), shown_name, O_RDWR, 0600,
                                                "cannot create a scratch file in " + scratch_directory());
    fd_ = file.fd;
    path_ = std::move(file.path);
    registration_ = std::move(file.registration);
}

void remove_abandoned_scratch_files() noexcept {
    try {
        remove_abandoned_temporaries(scratch_target());
    } catch (...) {
        // Out of memory at the start: the clean-up waits for a later run.
    }
}

scratch_file::~scratch_file() {
    const signals_held held;
    ::close(fd_);
    ::unlink(path_.c_str());
    registration_.release();
}

void start_program(const char* program) {
    guard_process(program);
    remove_abandoned_scratch_files();
}

}  // namespace o3avk
