// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// A fresh temporary working directory per test, files written into it, and
// the real executables run there.
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace o3avk::testing {

class test_directory {
public:
    test_directory();
    ~test_directory();
    test_directory(const test_directory&) = delete;
    test_directory& operator=(const test_directory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path file(const std::string& name) const { return path_ / name; }
    void write(const std::string& name, const std::string& content) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

private:
    std::filesystem::path path_;
};

struct run_result {
    int status = -1;  // exit status, or 128 + signal number
    std::string out;
    std::string err;
};

// Where a run's standard output goes.
enum class console_kind {
    file,         // captured in run_result::out
    closed,       // descriptor 1 closed
    device_full,  // /dev/full: every write fails
    broken_pipe,  // a pipe whose reading end is closed, SIGPIPE ignored
    broken_pipe_killing,  // the same with SIGPIPE at its default: a write kills
};

struct run_options {
    long long file_size_limit = 0;  // bytes, when positive
    long long memory_limit = 0;     // bytes of address space, when positive
    long long open_file_limit = 0;  // descriptors, when positive
    console_kind console = console_kind::file;
    std::vector<std::string> environment;  // NAME=VALUE, added to the test's own
    std::vector<int> ignored_signals;      // ignored when the program starts (as under nohup)
    bool unprivileged = false;             // run as the user nobody when the tests run as root
    int input_fd = -1;    // standard input from this descriptor (else the null device)
    int console_fd = -1;  // standard output onto this descriptor (else as `console` says)
};

// A pipe that a thread of the test fills with `text` and then closes: a
// stream to give a program as its standard input (run_options::input_fd).
// The FIFO form writes `text` into a FIFO at `fifo` once a process opens it.
class fed_stream {
public:
    explicit fed_stream(std::string text);
    fed_stream(std::string text, const std::filesystem::path& fifo);
    ~fed_stream();  // waits for the thread
    fed_stream(const fed_stream&) = delete;
    fed_stream& operator=(const fed_stream&) = delete;
    int read_end() const { return read_fd_; }

private:
    int read_fd_ = -1;
    std::thread writer_;
};

// Runs `program` with `arguments` in `directory`, standard input empty.
run_result run_program(const std::string& program, const std::vector<std::string>& arguments,
                       const std::filesystem::path& directory, const run_options& options = {});

// The o3_avk executable, no arguments.
run_result run_o3_avk(const test_directory& directory, const run_options& options = {});

// A program started in the background; finish() waits for it.
class running_program {
public:
    running_program(const std::string& program, const std::filesystem::path& directory,
                    const run_options& options = {}, const std::vector<std::string>& arguments = {});
    ~running_program();
    running_program(const running_program&) = delete;
    running_program& operator=(const running_program&) = delete;
    int pid() const { return pid_; }
    run_result finish();

private:
    int pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    std::string out_name_, err_name_;
};

std::string read_file(const std::filesystem::path& path);

// Every entry of a directory: a file's bytes, a link's target ("-> TARGET").
std::map<std::string, std::string> directory_entries(const std::filesystem::path& directory);

// The lines of a text whose lines end in `line_end` (a last line without it
// counts), and back.
std::vector<std::string> split_lines(const std::string& text, const std::string& line_end = "\n");
std::string join_lines(const std::vector<std::string>& lines, const std::string& line_end = "\n");
// The same for CR LF line ends (an output file).
inline std::vector<std::string> crlf_lines(const std::string& text) { return split_lines(text, "\r\n"); }
inline std::string crlf_text(const std::vector<std::string>& lines) { return join_lines(lines, "\r\n"); }

}  // namespace o3avk::testing
