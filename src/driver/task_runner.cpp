/*
 * Each task's exception is kept in a slot of its own, so the threads need no lock, and the slots
 * are read only after the join.
 */
#include "driver/task_runner.h"

#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace o3avk {

void run_together(std::span<const std::function<void()>> tasks) {
    std::vector<std::exception_ptr> failures(tasks.size());
    const auto run = [&](std::size_t i) {
        try {
            tasks[i]();
        } catch (...) {
            failures[i] = std::current_exception();
        }
    };
    std::vector<std::size_t> left;  // no thread to be had for these
    {
        std::vector<std::jthread> threads;
        threads.reserve(tasks.size());
        for (std::size_t i = 1; i < tasks.size(); ++i) {
            try {
                threads.emplace_back(run, i);
            } catch (const std::system_error&) {
                left.push_back(i);
            }
        }
        // Runs once the other threads are started, so that it overlaps them: of 3 tasks with the
        // thread for index 2 refused, this thread runs 0, then 2.
        if (!tasks.empty()) run(0);
        for (const std::size_t i : left) run(i);
    }  // joins
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

}  // namespace o3avk
