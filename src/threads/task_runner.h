// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The one place where threads are decided and started: how many the work may
// use (O3AVK_THREADS, else the cores the process may run on), and running
// work on them, going on with fewer when the system refuses one. Records and
// tables are independent, so the results never depend on how many there were.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace o3avk {

inline constexpr int most_threads = 1024;
inline constexpr char threads_variable[] = "O3AVK_THREADS";

// The cores the process may run on (its CPU affinity).
int available_cores();
// O3AVK_THREADS when set, otherwise available_cores(); nothing when the
// setting is not a whole number from 1 to most_threads.
std::optional<int> thread_count_setting();
// What a usage error says of such a setting, in every program and Python.
std::string thread_count_setting_error();

// Threads started from now on reserve a stack of thread_stack_bytes instead
// of the system's default (8 MiB): what they run needs little (no recursion,
// no large arrays on the stack), and under an address-space limit more of
// them fit (the C library also keeps the stacks of ended threads for reuse).
inline constexpr std::size_t thread_stack_bytes = std::size_t{256} << 10;
void use_small_thread_stacks();

// Threads that run work(worker) for worker = 0, 1, ...: up to `count` of
// them, fewer when the system refuses one (no thread or no memory for it);
// those started are then all there are. Joined by join() or on destruction.
// They never take a stop signal (process_guard.h): the thread that made them
// does.
class worker_threads {
public:
    worker_threads(int count, const std::function<void(int worker)>& work);
    ~worker_threads() { join(); }
    worker_threads(const worker_threads&) = delete;
    worker_threads& operator=(const worker_threads&) = delete;

    int started() const { return static_cast<int>(threads_.size()); }
    void join();

private:
    std::function<void(int)> work_;
    std::vector<std::thread> threads_;
};

// `count` tasks, task(0) to task(count - 1), started in the background on up
// to `threads` threads, each thread taking the next task not yet taken.
// finish() takes the tasks left on the calling thread, waits for the others
// and rethrows the failure of the first task (in index order) that failed;
// with no thread to be had every task runs there.
class background_tasks {
public:
    background_tasks(std::size_t count, int threads, std::function<void(std::size_t task)> task);
    ~background_tasks();
    background_tasks(const background_tasks&) = delete;
    background_tasks& operator=(const background_tasks&) = delete;

    void finish();
    // Takes those of the first `count` tasks not yet taken on the calling
    // thread and waits until all of them have ended; the other tasks go on,
    // and failures wait for finish().
    void finish_first(std::size_t count);

private:
    void take_tasks();
    void run_task(std::size_t task);

    std::size_t count_;
    std::function<void(std::size_t)> task_;
    std::atomic<std::size_t> next_{0};
    std::vector<std::exception_ptr> failures_;
    std::mutex mutex_;
    std::condition_variable task_ended_;
    std::vector<bool> ended_;  // under mutex_
    worker_threads workers_;  // last: started once everything else exists
};

// task(0) to task(count - 1) on the calling thread and up to threads - 1
// others; returns when all have ended, rethrowing the first failure in index
// order.
void run_tasks(std::size_t count, int threads, const std::function<void(std::size_t task)>& task);

// Every task at the same time, each on a thread of its own where one can be
// had; rethrows the failure of the first task (in the order given) that failed.
void run_together(std::span<const std::function<void()>> tasks);

}  // namespace o3avk
