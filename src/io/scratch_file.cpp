// SPDX-License-Identifier: BSD-3-Clause
#include "io/scratch_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "io/run_error.h"

namespace o3avk {

std::string scratch_directory() {
    const char* directory = std::getenv("TMPDIR");
    return directory != nullptr && directory[0] != '\0' ? directory : "/tmp";
}

scratch_file::scratch_file(const std::string& shown_name) {
    const std::string directory = scratch_directory();
    std::string pattern = directory + "/o3avk-scratch-XXXXXX";
    // Stays in scope from before the file exists until it is registered.
    const signals_held held;
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
        // Saved first, because building the message may change errno.
        const int error = errno;
        throw run_error(failure_kind::output, shown_name, 0,
                        "cannot create a scratch file in " + directory + ": " + system_message(error), error);
    }
    // mkostemp has replaced the six X's in place, so only now does the pattern hold the real name.
    path_ = pattern;
    registration_ = register_new_file(fd_, path_, shown_name);
}

scratch_file::~scratch_file() {
    // The registration is released last, so the file stays registered until it is closed and
    // unlinked.
    const signals_held held;
    ::close(fd_);
    ::unlink(path_.c_str());
    registration_.release();
}

}  // namespace o3avk
