#pragma once
// Running independent pieces of work at the same time.
#include <functional>
#include <span>

namespace o3avk {

// Runs every task once and returns when all have ended: the first on the
// calling thread, each other one on a thread of its own, or, when the system
// refuses a thread, on the calling thread after the first. The outcome does
// not depend on how many threads were had. Rethrows the failure of the first
// task (in the order given) that failed.
void run_together(std::span<const std::function<void()>> tasks);

}  // namespace o3avk
