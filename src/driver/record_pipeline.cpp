// SPDX-License-Identifier: BSD-3-Clause
#include "driver/record_pipeline.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "threads/task_runner.h"

namespace o3avk {

namespace {

// Two slots per worker keep every worker busy while the consumer writes.
constexpr int slots_per_worker = 2;

struct slot {
    formatted_block block;
    std::int32_t ready_block = -1;  // the block index the slot holds, once formatted
    // The one worker that waits for this slot waits here, so that freeing a
    // slot wakes only the worker that needs it.
    std::condition_variable freed;
};

std::int32_t block_count_of(std::int32_t record_count) {
    return (record_count + records_per_block - 1) / records_per_block;
}

void set_range(formatted_block& block, std::int32_t index, std::int32_t record_count,
               std::int32_t records = records_per_block) {
    block.first = index * records;
    block.count = std::min(records, record_count - block.first);
}

// On the calling thread alone the one block is larger: its record lines
// reach the file in writes of about 1 MB, which the page cache takes faster
// than writes of 180 kB (a one-thread run of 500 000 records took 0.378 s
// against 0.390 s).
constexpr std::int32_t records_per_block_alone = 6 * records_per_block;

class pipeline {
public:
    pipeline(std::int32_t record_count, int threads, const block_formatter& format, block_sizes sizes)
        : record_count_(record_count),
          block_count_(block_count_of(record_count)),
          slots_(static_cast<std::size_t>(slots_per_worker * threads)),
          format_(format) {
        for (slot& s : slots_) {
            s.block.output.reserve(sizes.output_per_record * records_per_block);
            s.block.console.reserve(sizes.console_per_record * records_per_block);
        }
        // Fewer threads to be had than asked for: the ones started share the
        // blocks, and with none the caller formats them itself.
        workers_ = std::make_unique<worker_threads>(threads, [this](int w) { work(w); });
    }

    std::size_t worker_count() const { return static_cast<std::size_t>(workers_->started()); }

    ~pipeline() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        for (slot& s : slots_) s.freed.notify_all();
        if (workers_) workers_->join();
    }

    pipeline(const pipeline&) = delete;
    pipeline& operator=(const pipeline&) = delete;

    void consume_all(const block_consumer& consume) {
        std::array<const formatted_block*, blocks_per_take> taken{};
        for (std::int32_t b = 0; b < block_count_;) {
            std::int32_t count = 1;
            {
                std::unique_lock lock(mutex_);
                awaited_block_ = b;
                block_ready_.wait(lock, [&] { return slot_of(b).ready_block == b || worker_error_; });
                awaited_block_ = -1;
                if (worker_error_) std::rethrow_exception(worker_error_);
                // The blocks after it that are ready too go with it.
                while (count < blocks_per_take && b + count < block_count_ &&
                       slot_of(b + count).ready_block == b + count) {
                    ++count;
                }
            }
            for (std::int32_t i = 0; i < count; ++i) taken[static_cast<std::size_t>(i)] = &slot_of(b + i).block;
            consume(std::span(taken.data(), static_cast<std::size_t>(count)));
            {
                const std::lock_guard lock(mutex_);
                consumed_ = b + count;
            }
            for (std::int32_t i = 0; i < count; ++i) slot_of(b + i).freed.notify_one();
            b += count;
        }
    }

private:
    slot& slot_of(std::int32_t block) { return slots_[static_cast<std::size_t>(block) % slots_.size()]; }

    void work(int worker) {
        const auto slot_count = static_cast<std::int32_t>(slots_.size());
        while (true) {
            std::int32_t b = 0;
            {
                std::unique_lock lock(mutex_);
                if (stop_ || next_block_ == block_count_) return;
                b = next_block_++;
                // The slot is free once the block slot_count before has been consumed.
                slot_of(b).freed.wait(lock, [&] { return stop_ || b < consumed_ + slot_count; });
                if (stop_) return;
            }
            slot& s = slot_of(b);
            try {
                set_range(s.block, b, record_count_);
                format_(worker, s.block);
            } catch (...) {
                const std::lock_guard lock(mutex_);
                if (!worker_error_) worker_error_ = std::current_exception();
                stop_ = true;
            }
            bool awaited = false;
            {
                const std::lock_guard lock(mutex_);
                s.ready_block = b;
                awaited = awaited_block_ == b || worker_error_;
            }
            // Wake-ups are dear: only the block the consumer waits for wakes it.
            if (awaited) block_ready_.notify_one();
        }
    }

    const std::int32_t record_count_;
    const std::int32_t block_count_;
    std::vector<slot> slots_;
    const block_formatter& format_;
    std::mutex mutex_;
    std::condition_variable block_ready_;
    std::int32_t awaited_block_ = -1;  // the block the consumer waits for
    std::int32_t next_block_ = 0;  // the next block a worker takes
    std::int32_t consumed_ = 0;    // blocks the consumer has taken
    bool stop_ = false;
    std::exception_ptr worker_error_;
    std::unique_ptr<worker_threads> workers_;  // last: started once everything else exists
};

}  // namespace

void run_record_pipeline(std::int32_t record_count, int threads, const block_formatter& format,
                         const block_consumer& consume, block_sizes sizes) {
    const std::int32_t block_count = block_count_of(record_count);
    const auto on_this_thread = [&] {
        formatted_block block;
        const std::int32_t blocks = (record_count + records_per_block_alone - 1) / records_per_block_alone;
        for (std::int32_t b = 0; b < blocks; ++b) {
            set_range(block, b, record_count, records_per_block_alone);
            format(0, block);
            const formatted_block* const taken = &block;
            consume(std::span(&taken, 1));
        }
    };
    if (threads <= 1 || block_count <= blocks_worth_threads) {
        on_this_thread();
        return;
    }
    // The blocks' buffers are reserved before any block is formatted: with
    // no memory for them, fewer threads (down to the calling one alone) write
    // the same bytes.
    std::unique_ptr<pipeline> p;
    for (int workers = std::min(threads, block_count); workers > 1 && !p; workers /= 2) {
        try {
            p = std::make_unique<pipeline>(record_count, workers, format, sizes);
        } catch (const std::bad_alloc&) {
        }
    }
    if (!p || p->worker_count() == 0) {
        p.reset();
        on_this_thread();
        return;
    }
    p->consume_all(consume);
}

}  // namespace o3avk
