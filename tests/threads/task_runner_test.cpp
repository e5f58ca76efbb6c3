// SPDX-License-Identifier: BSD-3-Clause
// The task runner: every task once, whatever the thread count; the failure
// of the first failing task; background tasks finished by the caller, the
// first of them alone too.
#include "threads/task_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace o3avk {
namespace {

TEST(TaskRunner, RunsEveryTaskOnceOnAnyNumberOfThreads) {
    for (int threads : {1, 2, 3, 16, 200}) {
        for (std::size_t count : {0u, 1u, 5u, 1000u}) {
            std::vector<std::atomic<int>> runs(count);
            run_tasks(count, threads, [&](std::size_t t) { ++runs[t]; });
            for (std::size_t t = 0; t < count; ++t) ASSERT_EQ(runs[t], 1) << threads << " threads, task " << t;
        }
    }
}

TEST(TaskRunner, RethrowsTheFirstFailureInTaskOrderAfterEveryTaskEnded) {
    std::atomic<int> ended{0};
    const auto task = [&](std::size_t t) {
        ++ended;
        if (t == 3 || t == 7) throw std::runtime_error("task " + std::to_string(t));
    };
    try {
        run_tasks(10, 4, task);
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "task 3");
    }
    EXPECT_EQ(ended, 10);
    std::vector<std::function<void()>> together = {[] {}, [] { throw std::runtime_error("second"); }};
    EXPECT_THROW(run_together(together), std::runtime_error);
}

TEST(TaskRunner, BackgroundTasksRunWhileTheCallerWorksAndFinishThere) {
    std::vector<std::atomic<int>> runs(13);
    background_tasks tasks(13, 2, [&](std::size_t t) { ++runs[t]; });
    tasks.finish();
    for (const auto& r : runs) EXPECT_EQ(r, 1);
    // No thread to be had (none asked for): the caller runs them all.
    std::vector<int> order;
    background_tasks alone(3, 0, [&](std::size_t t) { order.push_back(static_cast<int>(t)); });
    alone.finish();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(TaskRunner, FinishingTheFirstTasksLeavesTheOthersGoingOn) {
    for (const int threads : {0, 1, 3}) {
        SCOPED_TRACE(threads);
        std::vector<std::atomic<int>> runs(9);
        background_tasks tasks(9, threads, [&](std::size_t t) {
            if (t == 1) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++runs[t];
        });
        tasks.finish_first(2);
        EXPECT_EQ(runs[0], 1);
        EXPECT_EQ(runs[1], 1);
        tasks.finish();
        for (const auto& r : runs) EXPECT_EQ(r, 1);
    }
    // With no thread, only the first tasks run before finish().
    std::vector<int> order;
    background_tasks alone(4, 0, [&](std::size_t t) { order.push_back(static_cast<int>(t)); });
    alone.finish_first(2);
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
    alone.finish();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace o3avk
