// SPDX-License-Identifier: BSD-3-Clause
#include "threads/task_runner.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include "edge/process_guard.h"

namespace o3avk {

int available_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

std::string thread_count_setting_error() {
    return std::string(threads_variable) + " must be a whole number from 1 to " + std::to_string(most_threads);
}

std::optional<int> thread_count_setting() {
    const char* text = std::getenv(threads_variable);
    // Set but empty (O3AVK_THREADS= in a script, a variable that expanded
    // to nothing) is no number either: a usage error, not the default.
    if (text == nullptr) return std::min(available_cores(), most_threads);
    int threads = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, threads);
    if (error != std::errc() || stop != end || threads < 1 || threads > most_threads) return std::nullopt;
    return threads;
}

void use_small_thread_stacks() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return;
    if (pthread_attr_setstacksize(&attributes, thread_stack_bytes) == 0) pthread_setattr_default_np(&attributes);
    pthread_attr_destroy(&attributes);
#endif
}

worker_threads::worker_threads(int count, const std::function<void(int worker)>& work) : work_(work) {
    // A thread starts with its creator's signal mask: the workers hold the
    // stop signals off for good, so that the thread that creates and renames
    // files takes them and holds them off where it must (signals_held). A
    // worker taking one in such a moment would leave an unregistered file,
    // or end a run whose output was just put in place with 128 + n.
    const signals_held held;
    try {
        threads_.reserve(static_cast<std::size_t>(std::max(count, 0)));
        for (int w = 0; w < count; ++w) threads_.emplace_back([this, w] { work_(w); });
    } catch (const std::system_error&) {
        // No more threads to be had.
    } catch (const std::bad_alloc&) {
        // No memory for another thread's state: the same.
    }
}

void worker_threads::join() {
    for (std::thread& t : threads_) {
        if (t.joinable()) t.join();
    }
}

background_tasks::background_tasks(std::size_t count, int threads, std::function<void(std::size_t task)> task)
    : count_(count),
      task_(std::move(task)),
      failures_(count),
      ended_(count),
      workers_(static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 0)), count)),
               [this](int) { take_tasks(); }) {}

background_tasks::~background_tasks() {
    next_ = count_;  // nothing more is started; what runs ends
    workers_.join();
}

void background_tasks::run_task(std::size_t task) {
    try {
        task_(task);
    } catch (...) {
        failures_[task] = std::current_exception();
    }
    {
        const std::lock_guard lock(mutex_);
        ended_[task] = true;
    }
    task_ended_.notify_all();
}

void background_tasks::take_tasks() {
    for (std::size_t t = next_++; t < count_; t = next_++) run_task(t);
}

void background_tasks::finish_first(std::size_t count) {
    count = std::min(count, count_);
    // Only a task among the first `count` is taken here.
    for (std::size_t t = next_.load(); t < count;) {
        if (next_.compare_exchange_weak(t, t + 1)) {
            run_task(t);
            t = next_.load();
        }
    }
    std::unique_lock lock(mutex_);
    task_ended_.wait(lock, [&] { return std::all_of(ended_.begin(), ended_.begin() + static_cast<std::ptrdiff_t>(count),
                                                    [](bool ended) { return ended; }); });
}

void background_tasks::finish() {
    take_tasks();
    workers_.join();
    for (const std::exception_ptr& failure : failures_) {
        if (failure) std::rethrow_exception(failure);
    }
}

void run_tasks(std::size_t count, int threads, const std::function<void(std::size_t task)>& task) {
    background_tasks tasks(count, threads - 1, task);
    tasks.finish();
}

void run_together(std::span<const std::function<void()>> tasks) {
    run_tasks(tasks.size(), static_cast<int>(tasks.size()), [&](std::size_t t) { tasks[t](); });
}

}  // namespace o3avk
