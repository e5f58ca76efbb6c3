// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The one exception type of the system: an input or output failure that ends
// the run. It carries the file, the line (0 when there is none) and what was
// wrong; what() reads "file FILE, line N: MESSAGE". The driver catches it once
// and turns it into one diagnostic line.
#include <cerrno>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "io/process_guard.h"

namespace o3avk {

class run_error : public std::runtime_error {
public:
    // `system_error`: the errno of a failed system call behind it, 0 for none.
    run_error(std::string file, long line, std::string message, int system_error = 0);

    const std::string& file() const noexcept { return file_; }
    long line() const noexcept { return line_; }
    const std::string& message() const noexcept { return message_; }
    int system_error() const noexcept { return system_error_; }

private:
    std::string file_;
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

// Runs `work`; a failed allocation in it becomes a run_error naming `file`
// and what was being done, "out of memory while DOING" (system error ENOMEM),
// once `work` has given back what it held.
template <typename Work>
decltype(auto) naming_memory_shortage(const std::string& file, const char* doing, Work&& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        run_error failure(file, 0, std::string("out of memory while ") + doing, ENOMEM);
        restore_memory_reserve();  // for the next failure, now that `work` gave its memory back
        throw std::move(failure);
    }
}

}  // namespace o3avk
