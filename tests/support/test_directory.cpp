// SPDX-License-Identifier: BSD-3-Clause
#include "support/test_directory.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <grp.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace o3avk::testing {

// mkdtemp replaces the X's in the string itself, so pattern holds the real name afterwards.
test_directory::test_directory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "o3avk-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a test directory " + pattern + ": " + std::strerror(errno));
    }
    path_ = pattern;
}

// The error_code overloads keep the destructor from throwing. A test may have taken rights away
// from the directory, and without them its entries could not be removed, so the owner's are added
// back first.
test_directory::~test_directory() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void test_directory::write(const std::string& name, const std::string& content) const {
    std::ofstream out(file(name), std::ios::binary);
    out << content;
    // Closing flushes the buffer, so a write that fails only then is still caught by the check
    // below.
    out.close();
    // The cause too: under disk pressure from other jobs, "No space left on device".
    if (!out) throw std::runtime_error("cannot write " + file(name).string() + ": " + std::strerror(errno));
}

std::string test_directory::read(const std::string& name) const { return read_file(file(name)); }

// The link itself is looked at, not its target, so a dangling symbolic link counts as existing.
bool test_directory::exists(const std::string& name) const {
    return std::filesystem::exists(std::filesystem::symlink_status(file(name)));
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::map<std::string, std::string> directory_entries(const std::filesystem::path& directory) {
    std::map<std::string, std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        const std::string name = entry.path().filename();
        // Links are shown as "-> target" and not followed, so a link and a copy of its target
        // compare as different.
        found[name] = entry.is_symlink() ? "-> " + std::filesystem::read_symlink(entry.path()).string()
                                         : read_file(entry.path());
    }
    return found;
}

namespace {

// Reads from the current offset to the end; a read error ends the text just as the end of file
// does.
std::string slurp(int fd) {
    std::string text;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

}  // namespace

namespace {

// Replaces `name` with the name made, which the caller must unlink. The file lies outside the
// run's directory, so it does not turn up in a listing of the outputs.
int make_capture(std::string& name) {
    name = "/tmp/o3avk-capture-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw std::runtime_error("cannot make a file for a run's output in /tmp: " + std::string(std::strerror(errno)));
    return fd;
}

// In the child: set up the descriptors, limits and environment, then exec.
[[noreturn]] void exec_child(const std::string& program, const std::vector<std::string>& arguments,
                             const std::filesystem::path& directory, const run_options& options,
                             int out_fd, int err_fd) {
    // _exit, unlike exit, does not flush stdio buffers copied from the test process. Status 126
    // means that the setup failed, 127 that the program could not be started.
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    const int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(options.input_fd >= 0 ? options.input_fd : null_fd, 0);
    ::dup2(err_fd, 2);
    // /dev/full fails each write for lack of space. A pipe whose read end is closed either fails
    // the write or kills the program, depending on what is set for SIGPIPE.
    switch (options.console) {
        case console_kind::file: ::dup2(out_fd, 1); break;
        case console_kind::closed: ::close(1); break;
        case console_kind::device_full: ::dup2(::open("/dev/full", O_WRONLY), 1); break;
        case console_kind::broken_pipe:
        case console_kind::broken_pipe_killing: {
            int ends[2];
            if (::pipe(ends) != 0) ::_exit(126);
            ::close(ends[0]);
            ::dup2(ends[1], 1);
            ::signal(SIGPIPE, options.console == console_kind::broken_pipe ? SIG_IGN : SIG_DFL);
            break;
        }
    }
    // Comes after the switch, so a descriptor given by the test wins over `console`.
    if (options.console_fd >= 0) ::dup2(options.console_fd, 1);
    // An ignored signal stays ignored across exec, whereas a handler would be reset.
    for (const int s : options.ignored_signals) ::signal(s, SIG_IGN);
    // The program starts with the three standard descriptors alone, as from
    // a shell: the test's own would count against an open-file limit.
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    // Root bypasses file permissions, which would defeat tests of unreadable or unwritable files.
    // The groups and the group id must go before the user id, since after setuid the process may
    // no longer change them.
    if (options.unprivileged && ::geteuid() == 0) {
        constexpr uid_t nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(126);
    }
    const rlimit no_core{0, 0};  // a run killed by SIGQUIT must leave no core file among the outputs
    ::setrlimit(RLIMIT_CORE, &no_core);
    // Soft and hard limits are set alike, so an unprivileged program cannot raise them again. This
    // one covers the captured console output too, as that also goes to files.
    if (options.file_size_limit > 0) {
        const rlimit limit{static_cast<rlim_t>(options.file_size_limit), static_cast<rlim_t>(options.file_size_limit)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.memory_limit > 0) {
        const rlimit limit{static_cast<rlim_t>(options.memory_limit), static_cast<rlim_t>(options.memory_limit)};
        ::setrlimit(RLIMIT_AS, &limit);
    }
    // The standard descriptors count as well: with all three open, a limit of 10 leaves seven.
    if (options.open_file_limit > 0) {
        const rlimit limit{static_cast<rlim_t>(options.open_file_limit), static_cast<rlim_t>(options.open_file_limit)};
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    // putenv keeps the pointer instead of copying; the strings in `options` live until exec
    // replaces the process.
    for (const std::string& setting : options.environment) ::putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

int start_child(const std::string& program, const std::vector<std::string>& arguments,
                const std::filesystem::path& directory, const run_options& options, int out_fd, int err_fd) {
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) exec_child(program, arguments, directory, options, out_fd, err_fd);
    return pid;
}

// Waits first, so the files are complete when read. The child shares their offsets, which stand
// after its output, hence the seeks. Death by a signal is reported as a shell does: 128 + 9 = 137
// for SIGKILL.
run_result collect(int pid, int out_fd, int err_fd) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    run_result result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ::lseek(out_fd, 0, SEEK_SET);
    ::lseek(err_fd, 0, SEEK_SET);
    result.out = slurp(out_fd);
    result.err = slurp(err_fd);
    return result;
}

}  // namespace

run_result run_program(const std::string& program, const std::vector<std::string>& arguments,
                       const std::filesystem::path& directory, const run_options& options) {
    // Output goes to files, so that a large console output cannot block.
    std::string out_name, err_name;
    const int out_fd = make_capture(out_name);
    const int err_fd = make_capture(err_name);
    const run_result result =
        collect(start_child(program, arguments, directory, options, out_fd, err_fd), out_fd, err_fd);
    ::close(out_fd);
    ::close(err_fd);
    ::unlink(out_name.c_str());
    ::unlink(err_name.c_str());
    return result;
}

run_result run_o3_avk(const test_directory& directory, const run_options& options) {
    return run_program(O3AVK_EXECUTABLE, {}, directory.path(), options);
}

// Returns while the program is still running, so that a test can act on it before calling
// finish().
running_program::running_program(const std::string& program, const std::filesystem::path& directory,
                                 const run_options& options, const std::vector<std::string>& arguments) {
    out_fd_ = make_capture(out_name_);
    err_fd_ = make_capture(err_name_);
    pid_ = start_child(program, arguments, directory, options, out_fd_, err_fd_);
}

// A program not yet collected is waited for, not killed, so this blocks until it ends.
running_program::~running_program() {
    if (pid_ > 0) finish();
    ::close(out_fd_);
    ::close(err_fd_);
    ::unlink(out_name_.c_str());
    ::unlink(err_name_.c_str());
}

// To be called once: it leaves pid_ at -1, which tells the destructor that there is nothing to
// wait for and which waitpid would take to mean any child.
run_result running_program::finish() {
    const run_result result = collect(pid_, out_fd_, err_fd_);
    pid_ = -1;
    return result;
}

namespace {

// All of `text` to `fd`, with SIGPIPE held off on this thread: a reader that
// stops early ends the writing, not the test.
void write_whole(int fd, const std::string& text) {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    // A pipe may take only part of the text at a time. With SIGPIPE blocked, a vanished reader
    // shows up as a failed write, which ends the loop.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

}  // namespace

fed_stream::fed_stream(std::string text) {
    int ends[2];
    // Close-on-exec keeps the write end out of started programs; one that held it open would never
    // see the end of its own input.
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    read_fd_ = ends[0];
    // A thread, because a pipe holds only a limited amount: writing a longer text here would block
    // before anyone could read it.
    writer_ = std::thread([fd = ends[1], text = std::move(text)] { write_whole(fd, text); });
}

fed_stream::fed_stream(std::string text, const std::filesystem::path& fifo) {
    if (::mkfifo(fifo.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
    writer_ = std::thread([fifo, text = std::move(text)] {
        // Until a reader has it open (for a minute at most: the program may never open it).
        for (int attempt = 0; attempt < 60000; ++attempt) {
            // Without a reader, a non-blocking open fails at once, where a blocking one could hang
            // for good. Once open, the flag is cleared so that writes wait for the reader.
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::fcntl(fd, F_SETFL, 0);
                write_whole(fd, text);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
}

// The read end is closed first: a writer stuck on a full pipe then gets an error and finishes,
// where joining first could wait forever.
fed_stream::~fed_stream() {
    if (read_fd_ >= 0) ::close(read_fd_);
    writer_.join();
}

// A line end at the very end adds no empty line, but empty lines in between are kept: "a\n\nb\n"
// gives "a", "" and "b". Empty text gives no lines.
std::vector<std::string> split_lines(const std::string& text, const std::string& line_end) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find(line_end, start);
        // Without a further line end, `end` is npos and the length is far too large; substr cuts
        // it to what is left.
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + line_end.size();
    }
    return lines;
}

// Each line gets a line end, the last included, so splitting and joining "a\nb" gives "a\nb\n".
std::string join_lines(const std::vector<std::string>& lines, const std::string& line_end) {
    std::string text;
    for (const std::string& line : lines) text += line + line_end;
    return text;
}

}  // namespace o3avk::testing
