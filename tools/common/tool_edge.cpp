// SPDX-License-Identifier: BSD-3-Clause
#include "tool_edge.h"

#include <exception>

#include <o3avk/errors.h>
#include <o3avk/process_guard.h>

namespace o3avk {

int run_guarded(const command& tool, const std::function<int()>& work) {
    // Outside the try, so an exception thrown here would bypass report_failure.
    start_program(tool.program);
    try {
        return work();
    } catch (...) {
        // current_exception keeps the type that catch (...) hides.
        return report_failure(std::current_exception());
    }
}

}  // namespace o3avk
