// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The one exception type of the system: a failure that ends the run. It
// carries its kind (whose fault it is, below), the file, the line (0 when
// there is none), what was wrong and the errno of a failed system call behind
// it; what() reads "file FILE, line N: MESSAGE". Each program catches it once,
// at its edge (diagnostics.h), and the kind's row gives the exit status and
// the Python exception.
#include <cerrno>
#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "edge/process_state.h"

namespace o3avk {

enum class failure_kind : std::uint8_t {
    input,      // an input file missing, unreadable or not as its format says
    output,     // an output that cannot be created, written or put in place
    parameter,  // a run parameter out of its range, or one that selects nothing
    usage,      // a command line or environment setting the program cannot take
    resource,   // the system ran short: memory, descriptors, threads
    internal,   // a fault of the program itself
};

// What each kind means to whoever sees it end: a script (the exit status) and
// Python (the exception o3avk raises). Every Python class but the built-in
// ones derives from `python_base`; InputError first, so that `except
// o3avk.InputError` still catches every failure of a file or parameter.
struct failure_kind_row {
    failure_kind kind;
    int exit_status;           // of o3_avk and every companion tool
    const char* python_class;  // o3avk's class, or a built-in's name
    const char* python_base;   // nullptr: python_class is the built-in itself
    const char* python_doc;
};

inline constexpr failure_kind_row failure_kinds[] = {
    {failure_kind::input, 1, "InputError", "ValueError",
     "An input the program would stop on; the message is its diagnostic, file and line included."},
    {failure_kind::output, 1, "OutputError", "InputError",
     "An output that cannot be created, written or put in place."},
    {failure_kind::parameter, 1, "ParameterError", "InputError",
     "A run parameter out of its range, or one that selects no table."},
    {failure_kind::usage, 2, "ValueError", nullptr, ""},
    {failure_kind::resource, 1, "ResourceError", "InputError",
     "The system ran short (memory, open files, threads) while reading or preparing the inputs."},
    {failure_kind::internal, 1, "RuntimeError", nullptr, ""},
};

constexpr const failure_kind_row& row_of(failure_kind kind) { return failure_kinds[static_cast<std::size_t>(kind)]; }

// Whether an errno value is the system running short rather than something
// wrong with a file.
constexpr bool is_shortage_error(int error) {
    return error == EMFILE || error == ENFILE || error == ENOMEM || error == EAGAIN;
}

class run_error : public std::runtime_error {
public:
    // `system_error`: the errno of a failed system call behind it, 0 for none.
    // A shortage (is_shortage_error) makes the kind `resource` whatever the
    // call was for: it is the system's state, not the file's.
    run_error(failure_kind kind, std::string file, long line, std::string message, int system_error = 0);

    failure_kind kind() const noexcept { return kind_; }
    const std::string& file() const noexcept { return file_; }
    long line() const noexcept { return line_; }
    const std::string& message() const noexcept { return message_; }
    int system_error() const noexcept { return system_error_; }

private:
    failure_kind kind_;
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
        run_error failure(failure_kind::resource, file, 0, std::string("out of memory while ") + doing, ENOMEM);
        restore_memory_reserve();  // for the next failure, now that `work` gave its memory back
        throw std::move(failure);
    }
}

}  // namespace o3avk
