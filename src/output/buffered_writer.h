// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// Sequential writing of whole lines to a file descriptor, through a buffer for
// short lines and directly for blocks of many. Data is only ever written out
// at a line end, so that after a failed write the file can be cut back to its
// last complete line.
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace o3avk {

class buffered_writer {
public:
    // `can_truncate`: the file may be cut back after a failed write (not so
    // for a device or a pipe). `name` names it in errors. Never closes `fd`.
    buffered_writer(int fd, bool can_truncate, std::string name, std::size_t capacity);
    buffered_writer(const buffered_writer&) = delete;
    buffered_writer& operator=(const buffered_writer&) = delete;

    // Room for one or more lines of at most `length` bytes in all; fill it,
    // then commit_lines with the bytes used.
    char* line_space(std::size_t length);
    void commit_lines(std::size_t length);
    // `line_count` whole lines, written out at once after the buffer: when
    // this returns, they are in the file.
    void write_lines(std::string_view lines, long long line_count);
    // Several such runs of lines, in order, written out as by write_lines one
    // after the other but in one system call while it writes all of them
    // (fewer, larger writes are quicker for the page cache).
    struct line_run {
        std::string_view lines;
        long long line_count = 0;
    };
    void write_lines(std::span<const line_run> runs);
    // The same lines, kept in the buffer while they fit.
    void append_lines(std::string_view lines, long long line_count);

    // Writes the buffer out. The functions that write throw run_error when the
    // write fails, after the file has been cut back to the lines that reached
    // it whole.
    void flush();

    // Lines that reached the file (after a failure: the whole ones kept).
    long long lines_in_file() const { return lines_in_file_; }
    // Bytes written so far, those still in the buffer included.
    long long bytes_written() const { return bytes_in_file_ + static_cast<long long>(used_); }
    // The system's error number of the failed write, 0 while none failed.
    int last_error() const { return last_error_; }

private:
    // From byte `done` on, the bytes before it having reached the file.
    void write_out(std::string_view bytes, long long line_count, std::size_t done = 0);
    [[noreturn]] void fail(int error, std::string_view bytes, std::size_t bytes_done);

    int fd_;
    bool can_truncate_;
    std::string name_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    std::size_t used_ = 0;
    long long lines_buffered_ = 0;
    long long lines_in_file_ = 0;
    long long bytes_in_file_ = 0;
    int last_error_ = 0;
};

}  // namespace o3avk
