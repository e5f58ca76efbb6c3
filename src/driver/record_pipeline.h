// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The record loop as a pipeline: worker threads format blocks of consecutive
// records, and one consumer on the calling thread takes the blocks in record
// order. Records are independent, so the bytes do not depend on the number of
// threads.
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace o3avk {

inline constexpr std::int32_t records_per_block = 256;
// Series of at most this many blocks run on the calling thread alone:
// starting threads would cost more than they save.
inline constexpr std::int32_t blocks_worth_threads = 4;

struct formatted_block {
    std::int32_t first = 0;  // index of its first record
    std::int32_t count = 0;
    std::string output;      // the record lines
    std::string console;     // their progress lines
};

// Fills `block` for its records; runs on worker `worker` (0 to threads - 1),
// at the same time as other workers.
using block_formatter = std::function<void(int worker, formatted_block& block)>;
// Takes the blocks in record order on the calling thread, one or more at a
// time (up to blocks_per_take of those formatted by then), so that their
// lines can go out in one write. An exception stops the pipeline and reaches
// the caller.
inline constexpr int blocks_per_take = 6;
using block_consumer = std::function<void(std::span<const formatted_block* const> blocks)>;

// What a block's text needs per record; the pipeline reserves it on the
// calling thread, so that workers allocate nothing (each thread that
// allocates costs a heap arena of address space).
struct block_sizes {
    std::size_t output_per_record = 0;
    std::size_t console_per_record = 0;
};

void run_record_pipeline(std::int32_t record_count, int threads, const block_formatter& format,
                         const block_consumer& consume, block_sizes sizes = {});

}  // namespace o3avk
