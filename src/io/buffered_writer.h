#pragma once
// Sequential writing of whole lines to a file descriptor through one large
// buffer. The buffer is only ever written out at a line end, so that after a
// failed write the file can be cut back to its last complete line.
#include <cstddef>
#include <memory>
#include <string>

namespace o3avk {

class buffered_writer {
public:
    // Takes ownership of `fd` when `owns` is set. `name` names it in errors.
    buffered_writer(int fd, bool owns, std::string name, std::size_t capacity);
    ~buffered_writer();
    buffered_writer(const buffered_writer&) = delete;
    buffered_writer& operator=(const buffered_writer&) = delete;

    // Room for one line of at most `length` bytes; fill it, then commit_line.
    char* line_space(std::size_t length);
    void commit_line(std::size_t length);

    // Writes the buffer out. Throws run_error when the write fails, after the
    // file has been cut back to the lines that reached it whole.
    void flush();
    // flush, then close the descriptor (when owned).
    void close();

    long lines_written() const { return lines_committed_ - lines_buffered_; }

private:
    [[noreturn]] void fail(int error, std::size_t bytes_in_file);

    int fd_;
    bool owns_;
    std::string name_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    std::size_t used_ = 0;
    long lines_committed_ = 0;  // lines handed over, written or buffered
    long lines_buffered_ = 0;
    long long bytes_written_ = 0;
};

}  // namespace o3avk
