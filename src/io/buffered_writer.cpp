/*
 * Collects lines in a fixed buffer and hands them to the descriptor in bulk. A caller takes space
 * with line_space, fills it and calls commit_line, which makes the bytes count; when the next line
 * would not fit, line_space flushes first. The owner must end with close, since the destructor
 * drops whatever is still buffered.
 */
#include "io/buffered_writer.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "io/run_error.h"

namespace o3avk {

buffered_writer::buffered_writer(int fd, bool owns, std::string name, std::size_t capacity)
    : fd_(fd), owns_(owns), name_(std::move(name)), buffer_(new char[capacity]), capacity_(capacity) {}

buffered_writer::~buffered_writer() {
    if (owns_ && fd_ >= 0) ::close(fd_);
}

char* buffered_writer::line_space(std::size_t length) {
    if (used_ + length > capacity_) flush();
    return buffer_.get() + used_;
}

void buffered_writer::commit_line(std::size_t length) {
    used_ += length;
    ++lines_committed_;
    ++lines_buffered_;
}

void buffered_writer::flush() {
    std::size_t done = 0;
    while (done < used_) {
        const ssize_t n = ::write(fd_, buffer_.get() + done, used_ - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno, done);
        }
        // A write that takes nothing would keep this loop going forever, so it is reported as a
        // full device.
        if (n == 0) fail(ENOSPC, done);
        done += static_cast<std::size_t>(n);
    }
    bytes_written_ += static_cast<long long>(used_);
    used_ = 0;
    lines_buffered_ = 0;
}

void buffered_writer::close() {
    flush();
    if (owns_ && fd_ >= 0) {
        const int fd = fd_;
        // Cleared before the close, so that the destructor does not close the same number again
        // when this throws.
        fd_ = -1;
        if (::close(fd) != 0) {
            throw run_error(name_, 0, std::string("cannot close the file: ") + std::strerror(errno));
        }
    }
}

void buffered_writer::fail(int error, std::size_t bytes_in_file) {
    // Keep only the lines that reached the file whole.
    std::size_t whole = bytes_in_file;
    long whole_lines = 0;
    while (whole > 0 && buffer_[whole - 1] != '\n') --whole;
    for (std::size_t i = 0; i < whole; ++i) whole_lines += buffer_[i] == '\n';
    const long kept = lines_committed_ - lines_buffered_ + whole_lines;
    if (whole < bytes_in_file && owns_) {
        if (::ftruncate(fd_, static_cast<off_t>(bytes_written_ + static_cast<long long>(whole))) != 0) {
            // A device such as /dev/full cannot be cut; nothing more to keep.
        }
    }
    // Emptied so that a later flush or close does not write these lines again.
    used_ = 0;
    lines_buffered_ = 0;
    throw run_error(name_, kept + 1,
                    std::string("cannot write the line: ") + std::strerror(error) + " (the first " +
                        std::to_string(kept) + " lines are in the file)");
}

}  // namespace o3avk
