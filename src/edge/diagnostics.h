// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// Every diagnostic of every program, in one form on standard error:
//   PROGRAM: error: TEXT     a failure; the program ends with its kind's status
//   PROGRAM: note: TEXT      what a successful run met that its output does not say
//   PROGRAM: TEXT            the first line of a usage error (GNU's form)
// PROGRAM is the name given to guard_process. Every number in a diagnostic's
// text is written by diagnostic_number.
#include <exception>
#include <string>
#include <string_view>

#include "edge/diagnostic_number.h"

namespace o3avk {

enum class diagnostic_severity { error, note, usage };

// One line, written at once and without allocating (it reports running out
// of memory too).
void report(diagnostic_severity severity, std::string_view text);

// While it lives, every line this thread reports begins with `label` and
// ": " (the directory of a station run beside others), before PROGRAM.
class diagnostics_labelled {
public:
    explicit diagnostics_labelled(const std::string& label);
    ~diagnostics_labelled();
    diagnostics_labelled(const diagnostics_labelled&) = delete;
    diagnostics_labelled& operator=(const diagnostics_labelled&) = delete;

private:
    std::string label_;
    const char* previous_;
};

// The failure that reached a program's edge, reported as an error; returns
// the exit status of its kind. Standard output is flushed first, so that the
// console's lines come before the error in a merged log.
int report_failure(const std::exception_ptr& failure);

}  // namespace o3avk
