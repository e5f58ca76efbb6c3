// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The edge of every companion tool, where it keeps the program's contract:
// the process is guarded as the program's is (guard_process: closed standard
// streams, SIGXFSZ, the stop signals), and whatever failure reaches the edge
// (a run_error, a failed allocation, a thread the system refused) is one
// line on standard error, "PROGRAM: error: ...", and its kind's status.
#include <functional>

#include <o3avk/command_line.h>

namespace o3avk {

// Runs `work` (the whole tool, command line included) and returns its status.
int run_guarded(const command& tool, const std::function<int()>& work);

}  // namespace o3avk
