// SPDX-License-Identifier: BSD-3-Clause
// After a failed write, the file keeps its whole lines and the message counts
// lines, not commits.
#include "output/buffered_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include <o3avk/errors.h>
#include "support/test_directory.h"

namespace o3avk {
namespace {

// In a child process under a 100-byte file-size limit: four times two 30-byte
// lines, as commits written out through a buffer of one commit, or as runs of
// lines handed over together (`in_runs`). Returns the diagnostic the child got.
std::string fail_under_a_size_limit(const std::string& path, bool in_runs) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::string message = "no failure";
        try {
            buffered_writer writer(fd, true, "out.txt", 60);
            const std::string two_lines = std::string(29, 'a') + "\n" + std::string(29, 'b') + "\n";
            if (in_runs) {
                const buffered_writer::line_run run{two_lines, 2};
                const buffered_writer::line_run runs[] = {run, run, run, run};
                writer.write_lines(runs);
            }
            for (int i = 0; i < 4 && !in_runs; ++i) {
                char* space = writer.line_space(two_lines.size());
                two_lines.copy(space, two_lines.size());
                writer.commit_lines(two_lines.size());
            }
            writer.flush();
        } catch (const run_error& e) {
            message = e.what();
        }
        (void)!::write(pipe_fds[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string message;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return message;
}

TEST(BufferedWriter, AFailedWriteKeepsWholeLinesAndCountsThem) {
    for (const bool in_runs : {false, true}) {
        SCOPED_TRACE(in_runs ? "runs in one call" : "commits");
        testing::test_directory dir;
        const std::string message = fail_under_a_size_limit(dir.file("out.txt").string(), in_runs);
        EXPECT_EQ(message,
                  "file out.txt, line 4: cannot write the line: File too large (the first 3 lines are in the file)");
        EXPECT_EQ(dir.read("out.txt"),
                  std::string(29, 'a') + "\n" + std::string(29, 'b') + "\n" + std::string(29, 'a') + "\n");
    }
}

}  // namespace
}  // namespace o3avk
