// SPDX-License-Identifier: BSD-3-Clause
#include "output/buffered_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/uio.h>
#include <unistd.h>

#include "edge/diagnostics.h"
#include "edge/run_error.h"

namespace o3avk {

namespace {

// Collects whole lines in a buffer and passes them to a file descriptor, keeping count of the
// lines and bytes that arrived. Short lines enter through line_space and commit_lines or
// append_lines; blocks go straight out once the buffer is flushed, which keeps the order. Output
// ends in write_out, and a failed write in fail, which settles the counts on whole lines and
// throws.
long long line_feeds(std::string_view bytes) {
    return static_cast<long long>(std::count(bytes.begin(), bytes.end(), '\n'));
}

}  // namespace

buffered_writer::buffered_writer(int fd, bool can_truncate, std::string name, std::size_t capacity)
    : fd_(fd), can_truncate_(can_truncate), name_(std::move(name)), buffer_(new char[capacity]),
      capacity_(capacity) {}

char* buffered_writer::line_space(std::size_t length) {
    // With capacity 100 and 80 bytes used, a request for 30 flushes and returns the buffer's
    // start. The buffer never grows, so `length` must not exceed the capacity.
    if (used_ + length > capacity_) flush();
    return buffer_.get() + used_;
}

void buffered_writer::commit_lines(std::size_t length) {
    lines_buffered_ += line_feeds(std::string_view(buffer_.get() + used_, length));
    used_ += length;
}

void buffered_writer::write_lines(std::string_view lines, long long line_count) {
    flush();
    write_out(lines, line_count);
}

void buffered_writer::write_lines(std::span<const line_run> runs) {
    flush();
    constexpr std::size_t most = 16;  // runs per system call
    while (!runs.empty()) {
        const std::size_t count = std::min({runs.size(), most, static_cast<std::size_t>(IOV_MAX)});
        std::array<iovec, most> parts{};
        for (std::size_t i = 0; i < count; ++i) {
            parts[i] = {const_cast<char*>(runs[i].lines.data()), runs[i].lines.size()};
        }
        const ssize_t n = ::writev(fd_, parts.data(), static_cast<int>(count));
        // Whatever it did not write, an interruption or a failure included,
        // goes on run by run from where it stopped, as write_lines does.
        auto written = static_cast<std::size_t>(std::max<ssize_t>(n, 0));
        // If 25 bytes of runs of 10, 20 and 30 were written, `done` becomes 10, 15 and 0:
        // write_out only counts the first run, sends the last 5 bytes of the second and all of the
        // third.
        for (std::size_t i = 0; i < count; ++i) {
            const line_run& run = runs[i];
            const std::size_t done = std::min(written, run.lines.size());
            written -= done;
            write_out(run.lines, run.line_count, done);
        }
        runs = runs.subspan(count);
    }
}

void buffered_writer::append_lines(std::string_view lines, long long line_count) {
    if (used_ + lines.size() > capacity_) {
        write_lines(lines, line_count);
        return;
    }
    std::memcpy(buffer_.get() + used_, lines.data(), lines.size());
    used_ += lines.size();
    lines_buffered_ += line_count;
}

void buffered_writer::flush() {
    const std::string_view bytes(buffer_.get(), used_);
    const long long lines = lines_buffered_;
    // Reset before writing, so that if write_out throws, these bytes are neither counted twice nor
    // sent again by a later flush.
    used_ = 0;
    lines_buffered_ = 0;
    write_out(bytes, lines);
}

void buffered_writer::write_out(std::string_view bytes, long long line_count, std::size_t done) {
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno, bytes, done);
        }
        // A return of zero sets no errno and would repeat forever, so it is reported as a full
        // device.
        if (n == 0) fail(ENOSPC, bytes, done);
        done += static_cast<std::size_t>(n);
    }
    // Counted only once the block is complete: until then bytes_in_file_ is the block's starting
    // offset, which fail relies on.
    bytes_in_file_ += static_cast<long long>(bytes.size());
    lines_in_file_ += line_count;
}

void buffered_writer::fail(int error, std::string_view bytes, std::size_t bytes_done) {
    last_error_ = error;
    // Keep only the lines that reached the file whole.
    std::size_t whole = bytes_done;
    while (whole > 0 && bytes[whole - 1] != '\n') --whole;
    // For "ab\ncd\nef" with 7 bytes done, `whole` is 6 and the stray "e" is cut off. The length
    // counts from the start of the file, so a file that can be truncated must be empty when the
    // writer takes it over.
    if (whole < bytes_done && can_truncate_) {
        if (::ftruncate(fd_, static_cast<off_t>(bytes_in_file_ + static_cast<long long>(whole))) != 0) {
            // Nothing more can be done; the diagnostic still counts the whole lines.
        }
    }
    bytes_in_file_ += static_cast<long long>(whole);
    lines_in_file_ += line_feeds(bytes.substr(0, whole));
    throw run_error(failure_kind::output, name_, lines_in_file_ + 1,
                    "cannot write the line: " + system_message(error) + " (the first " +
                        diagnostic_number(lines_in_file_) + " lines are in the file)",
                    error);
}

}  // namespace o3avk
