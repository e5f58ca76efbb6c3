// SPDX-License-Identifier: BSD-3-Clause
#include "tool_edge.h"

#include <cstdio>
#include <exception>
#include <new>

#include <o3avk/process_guard.h>
#include <o3avk/errors.h>

namespace o3avk::tool {

int run_guarded(const command& tool, const std::function<int()>& work) {
    guard_process(tool.program);
    try {
        return work();
    } catch (const run_error& error) {
        report_error(tool, error.what());
    } catch (const std::bad_alloc&) {
        // The phases name themselves (naming_memory_shortage); this is a
        // shortage so deep that not even that message could be made.
        report_error(tool, "out of memory, before the failing step could be named");
    } catch (const std::exception& error) {
        report_error(tool, error.what());
    }
    return exit_failure;
}

}  // namespace o3avk::tool
