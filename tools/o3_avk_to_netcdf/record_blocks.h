// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The records of an output file on their way to the netCDF file, in blocks:
// read and parsed by worker threads that take turns at the file, checked in
// file order on the calling thread, written by a thread of their own; the cf
// kernels' chunks meanwhile deflated ahead (deflate_ahead.h).
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "deflate_ahead.h"
#include <o3avk/threads.h>
#include <o3avk/output_reader.h>

namespace o3avk::export_nc {

// Records read, parsed and written at a time (about 1.4 MB of text); the
// blocks that may be read or parsed and wait for their turn, and those that
// wait for the writer: few enough to keep the memory small, enough to keep
// the workers busy.
inline constexpr std::size_t block_records = 2048;
inline constexpr std::size_t most_parsed_blocks = 16;
inline constexpr std::size_t blocks_in_flight = 4;

// Up to block_records consecutive records: their lines as read, then the
// record variables' values parsed from them.
struct record_block {
    std::size_t start = 0;  // the index of its first record
    long first_line = 0;    // the line number of its first record
    std::string text;       // the record lines, each ended by a line feed
    std::vector<double> time, day_number, ozone_column;
    std::vector<int> year, index;
    std::vector<signed char> status;  // kernel_status
    std::vector<signed char> flags;   // record_flags
    std::uint64_t digest = 0;         // harp: digest_of_bytes of the text, for source_product
    std::vector<double> kernel;       // records x levels, when the kernels are float64
    std::vector<float> narrow;        // the same, when they are float32
    // Each record's year and day number as read, for the facts.
    std::vector<std::optional<std::int32_t>> read_year;
    std::vector<double> read_day;
    bool beyond_float32 = false;  // a kernel that float32 cannot hold, with narrow kernels

    std::size_t size() const { return time.size(); }
    // Room for block_records records: reserved on the calling thread, so
    // that the workers allocate nothing (each thread that allocates costs
    // the process a heap arena).
    void reserve(bool narrow_kernels);
    void clear_values();
};

// The blocks in file order, read and parsed by `workers` threads (one reads
// while the others parse), or by the calling thread alone with none. A
// failure to read or parse a block reaches the caller at that block.
class parsed_blocks {
public:
    parsed_blocks(output_reader& reader, std::function<void(record_block&)> parse, bool narrow_kernels,
                  int workers);
    ~parsed_blocks() { stop(); }
    parsed_blocks(const parsed_blocks&) = delete;
    parsed_blocks& operator=(const parsed_blocks&) = delete;

    // The next block, parsed; none after the last.
    record_block* next();
    // The block next() gave is done with.
    void done();
    // Nothing more is read or parsed.
    void stop();

private:
    struct slot {
        record_block block;
        std::exception_ptr failure;
        bool parsed = false;
    };
    void read(slot& s);
    void parse(slot& s) const;
    void work();

    output_reader& reader_;
    std::function<void(record_block&)> parse_;
    std::vector<slot> slots_;
    std::size_t records_read_ = 0;      // by the one reading
    std::size_t read_ = 0, taken_ = 0;  // blocks
    bool ended_ = false, stopped_ = false;
    std::mutex read_mutex_, mutex_;
    std::condition_variable changed_;
    std::unique_ptr<worker_threads> workers_;  // last: started once everything else exists
};

// The blocks between the thread that checks them and the writer thread: one
// fills them in turn and the other writes them in the same order.
class block_ring {
public:
    explicit block_ring(bool narrow_kernels);

    // The next block to fill, once it is written; none once stopped.
    record_block* to_fill();
    void filled();
    // The next block to write; none once every block filled is written and
    // the filling has ended, or once stopped.
    record_block* to_write();
    void written();
    // No more blocks to fill.
    void end();
    // Nothing more to fill or write: a failure on either side.
    void stop();

private:
    void advance(std::size_t& count);
    void set(bool& flag);

    std::vector<record_block> blocks_;
    std::size_t filled_ = 0, written_ = 0;
    bool ended_ = false, stopped_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
};

// The cf kernels' chunks as the HDF5 library holds them when it deflates
// them, for deflate_ahead: `records_per_chunk` records by kernel_chunk_levels
// levels, float32, one row of chunks across the levels at a time; the part
// of the last row beyond the records holds the fill value, as the library
// fills a new chunk.
class kernel_chunk_rows {
public:
    kernel_chunk_rows(deflate_ahead& ahead, std::size_t records_per_chunk);
    void add(const record_block& block);
    // After the last block.
    void finish();

private:
    void start_row();
    void hand_over();

    deflate_ahead& ahead_;
    std::size_t records_per_chunk_, filled_ = 0;
    std::vector<std::vector<unsigned char>> chunks_;
};

}  // namespace o3avk::export_nc
