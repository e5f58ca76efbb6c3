// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The one exception type of the system: an input or output failure that ends
// the run. It carries the file, the line (0 when there is none) and what was
// wrong; what() reads "file FILE, line N: MESSAGE". The driver catches it once
// and turns it into one diagnostic line.
#include <exception>
#include <stdexcept>
#include <string>

namespace o3avk {

class run_error : public std::runtime_error {
public:
    // `system_error`: the errno of a failed system call behind it, 0 for none.
    run_error(std::string file, long line, std::string message, int system_error = 0);

    long line() const noexcept { return line_; }
    const std::string& message() const noexcept { return message_; }
    int system_error() const noexcept { return system_error_; }

private:
    long line_;
    std::string message_;
    int system_error_;
};

// Whether a failure is the system running short (memory, descriptors,
// threads) rather than something wrong with a file: work done on extra
// threads to save time is then done again in turn instead of failing.
bool is_resource_shortage(const std::exception_ptr& failure);

// The system's text for an errno value, for diagnostics.
std::string system_message(int error);

}  // namespace o3avk
