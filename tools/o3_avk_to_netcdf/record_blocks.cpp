// SPDX-License-Identifier: BSD-3-Clause
#include "record_blocks.h"

#include <netcdf.h>

#include <algorithm>
#include <cstring>

#include <o3avk/export_layout.h>
#include <o3avk/output_writer.h>

namespace o3avk::export_nc {


// Moves record text from the reader to the writer in blocks that are reserved once and reused, and
// cuts float32 kernels into chunks for deflating ahead. Both queues are rings: counters only grow,
// and a counter modulo the ring's size picks the block. A consumer takes a block with next() or
// to_write() and gives it back with done() or written() before asking for another. One mutex per
// ring guards the counters and flags, while a block's contents belong to whichever thread holds
// it.
void record_block::reserve(bool narrow_kernels) {
    text.reserve(block_records * (record_line_length + 1));
    for (auto* v : {&time, &day_number, &ozone_column, &read_day}) v->reserve(block_records);
    year.reserve(block_records);
    index.reserve(block_records);
    status.reserve(block_records);
    flags.reserve(block_records);
    read_year.reserve(block_records);
    if (narrow_kernels) {
        narrow.reserve(block_records * level_count);
    } else {
        kernel.reserve(block_records * level_count);
    }
}

// Clearing keeps the vectors' capacity, so the room from reserve() serves every later use. text,
// start and first_line are left to read().
void record_block::clear_values() {
    for (auto* v : {&time, &day_number, &ozone_column, &kernel, &read_day}) v->clear();
    year.clear();
    index.clear();
    status.clear();
    flags.clear();
    digest = 0;
    narrow.clear();
    read_year.clear();
    beyond_float32 = false;
}

// Two slots per worker, from 1 to 16: 0 workers give 1 slot, 3 give 6, 8 or more give 16.
parsed_blocks::parsed_blocks(output_reader& reader, std::function<void(record_block&)> parse,
                             bool narrow_kernels, int workers)
    : reader_(reader),
      parse_(std::move(parse)),
      slots_(std::clamp<std::size_t>(2 * static_cast<std::size_t>(std::max(workers, 0)), 1, most_parsed_blocks)) {
    for (slot& s : slots_) s.block.reserve(narrow_kernels);
    if (workers > 0) workers_ = std::make_unique<worker_threads>(workers, [this](int) { work(); });
}

// Blocks may finish parsing out of order; waiting for the slot at taken_ restores file order. The
// failure is tested before the text, since a failed read may leave some text behind. Call done()
// only after a block, not after the null at the end.
record_block* parsed_blocks::next() {
    slot& s = slots_[taken_ % slots_.size()];
    if (!workers_ || workers_->started() == 0) {
        read(s);
        if (!s.failure && !s.block.text.empty()) parse(s);
    } else {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return s.parsed; });
    }
    if (s.failure) std::rethrow_exception(s.failure);
    return s.block.text.empty() ? nullptr : &s.block;
}

void parsed_blocks::done() {
    {
        const std::lock_guard lock(mutex_);
        // Reset before the slot can be claimed again, or next() would take the old block for a new
        // one.
        slots_[taken_ % slots_.size()].parsed = false;
        ++taken_;
    }
    changed_.notify_all();
}

void parsed_blocks::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
    // Workers look at stopped_ only before claiming a slot, so this waits for blocks still being
    // read or parsed.
    if (workers_) workers_->join();
}

void parsed_blocks::read(slot& s) {
    s.failure = nullptr;
    s.block.clear_values();
    s.block.text.clear();
    s.block.start = records_read_;
    // Taken before next_lines() moves the reader on.
    s.block.first_line = reader_.line_number() + 1;
    try {
        records_read_ += reader_.next_lines(s.block.text, block_records);
    } catch (...) {
        s.failure = std::current_exception();
    }
}

void parsed_blocks::parse(slot& s) const {
    try {
        parse_(s.block);
    } catch (...) {
        s.failure = std::current_exception();
    }
}

void parsed_blocks::work() {
    for (;;) {
        slot* s = nullptr;
        bool at_end = false;
        {
            // One worker at the file at a time, so that the blocks are read
            // in the order of their slots.
            const std::lock_guard reading(read_mutex_);
            {
                std::unique_lock lock(mutex_);
                // With 6 slots, read_ 8 and taken_ 2, all are in use; done() makes taken_ 3 and
                // frees slot 8 % 6 = 2.
                changed_.wait(lock, [&] { return stopped_ || ended_ || read_ - taken_ < slots_.size(); });
                if (stopped_ || ended_) return;
                s = &slots_[read_++ % slots_.size()];
            }
            read(*s);
            // An empty or failed block skips parsing but is still marked parsed below, so that
            // next() wakes to return null or rethrow.
            at_end = s->block.text.empty() || s->failure;
        }
        if (!at_end) parse(*s);
        {
            const std::lock_guard lock(mutex_);
            s->parsed = true;
            ended_ = ended_ || at_end;
        }
        changed_.notify_all();
    }
}

block_ring::block_ring(bool narrow_kernels) : blocks_(blocks_in_flight) {
    for (record_block& b : blocks_) b.reserve(narrow_kernels);
}

// With 4 blocks, filled_ 5 and written_ 1 the filler waits; written() then frees block 5 % 4 = 1.
// The block still holds its earlier values.
record_block* block_ring::to_fill() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || filled_ - written_ < blocks_.size(); });
    return stopped_ ? nullptr : &blocks_[filled_ % blocks_.size()];
}

void block_ring::filled() { advance(filled_); }

record_block* block_ring::to_write() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || ended_ || filled_ > written_; });
    // After end() the blocks already filled are still handed out; after stop() they are dropped.
    return stopped_ || filled_ == written_ ? nullptr : &blocks_[written_ % blocks_.size()];
}

void block_ring::written() { advance(written_); }
void block_ring::end() { set(ended_); }
void block_ring::stop() { set(stopped_); }

// The count goes up only once the caller has finished with the block, and the lock makes its
// contents visible to the other side.
void block_ring::advance(std::size_t& count) {
    {
        const std::lock_guard lock(mutex_);
        ++count;
    }
    changed_.notify_all();
}

void block_ring::set(bool& flag) {
    {
        const std::lock_guard lock(mutex_);
        flag = true;
    }
    changed_.notify_all();
}

kernel_chunk_rows::kernel_chunk_rows(deflate_ahead& ahead, std::size_t records_per_chunk)
    : ahead_(ahead), records_per_chunk_(records_per_chunk) {
    start_row();
}

// Needs blocks with narrow kernels. Rows run on across blocks: at 1000 records per chunk, a first
// block of 2048 hands over two rows and leaves 48 records in the third.
void kernel_chunk_rows::add(const record_block& block) {
    constexpr std::size_t bytes_per_record = kernel_chunk_levels * sizeof(float);
    for (std::size_t r = 0; r < block.size(); ++r) {
        const float* kernel = block.narrow.data() + r * level_count;
        for (std::size_t c = 0; c < chunks_.size(); ++c) {
            std::memcpy(chunks_[c].data() + filled_ * bytes_per_record, kernel + c * kernel_chunk_levels, bytes_per_record);
        }
        if (++filled_ == records_per_chunk_) hand_over();
    }
}

void kernel_chunk_rows::finish() {
    // No records, or a last row that was exactly full and is already handed over.
    if (filled_ == 0) return;
    const float fill = NC_FILL_FLOAT;
    for (auto& bytes : chunks_) {
        for (std::size_t at = filled_ * kernel_chunk_levels * sizeof fill; at < bytes.size(); at += sizeof fill) {
            std::memcpy(bytes.data() + at, &fill, sizeof fill);
        }
    }
    hand_over();
}

void kernel_chunk_rows::start_row() {
    // level_count must be a multiple of kernel_chunk_levels, as the division would drop the levels
    // left over.
    chunks_.assign(level_count / kernel_chunk_levels,
                   std::vector<unsigned char>(records_per_chunk_ * kernel_chunk_levels * sizeof(float)));
    filled_ = 0;
}

void kernel_chunk_rows::hand_over() {
    // The buffers are moved away, in order of level, so start_row() must supply new ones before
    // the next add().
    for (auto& bytes : chunks_) ahead_.add(std::move(bytes));
    start_row();
}

}  // namespace o3avk::export_nc
