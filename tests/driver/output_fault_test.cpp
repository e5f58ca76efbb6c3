// SPDX-License-Identifier: BSD-3-Clause
// Faults around the output: a full disk, a file-size limit, a console that
// fails or is closed, signals, two runs at once, a link in place of the
// output and a memory limit. Each run ends with the status and message it
// should, and leaves exactly the files it should.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

#include <o3avk/output_writer.h>
#include "support/table_fixtures.h"
#include "support/test_directory.h"

namespace o3avk {
namespace {

using testing::console_kind;
using testing::run_options;
using testing::test_directory;
namespace fs = std::filesystem;

constexpr std::size_t header_bytes = 262;
constexpr std::size_t record_bytes = 708;   // 706 characters and CR LF
constexpr std::size_t progress_bytes = 40;  // two console lines per record
constexpr char earlier_output[] = "an earlier run's output\r\n";

std::string series_of(int records) {
    std::string text;
    for (int i = 0; i < records; ++i) text += "2012 " + std::to_string(15 + i % 300) + ".25 310\n";
    return text;
}

// The files of a run made without any fault, and its console.
struct complete_run {
    std::map<std::string, std::string> files;
    std::string console;
};

// A fresh directory with the station's inputs for `series`, and an earlier
// output beside them where `earlier` says so; then `before` is what it holds,
// which a run that fails or is stopped must leave as it is.
struct station_directory {
    station_directory(const std::string& series, bool earlier) {
        testing::write_station_inputs(dir, "1", series);
        if (!earlier) return;
        dir.write("o3_avk_output.dat", earlier_output);
        before = testing::directory_entries(dir.path());
    }
    test_directory dir;
    std::map<std::string, std::string> before;
};

complete_run run_without_fault(const std::string& series) {
    const station_directory s(series, false);
    const auto result = testing::run_o3_avk(s.dir);
    EXPECT_EQ(result.status, 0) << result.err;
    return {testing::directory_entries(s.dir.path()), result.out};
}

// One thread: a slower run, which a signal catches mid-way.
run_options on_one_thread() {
    run_options options;
    options.environment = {"O3AVK_THREADS=1"};
    return options;
}

TEST(OutputFault, AFullDiskEndsTheRunAndTheLinkStays) {
    const auto complete = run_without_fault(series_of(10));
    const station_directory s(series_of(10), false);
    const test_directory& dir = s.dir;
    fs::create_symlink("/dev/full", dir.file("o3_avk_output.dat"));
    const auto result = testing::run_o3_avk(dir);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "o3_avk: error: file o3_avk_output.dat, line 1: cannot write the line: No space left on device "
              "(the first 0 lines are in the file)\n");
    EXPECT_EQ(result.out, "");  // no record reached the file
    auto expected = complete.files;
    expected["o3_avk_output.dat"] = "-> /dev/full";
    EXPECT_EQ(testing::directory_entries(dir.path()), expected);
}

// An output that cannot be written whole never replaces the earlier one; the
// console shows the records that were written before the failure.
TEST(OutputFault, AFileSizeLimitLeavesTheEarlierOutputAndTheConsoleShowsWhatWasWritten) {
    // 3000 records: several blocks, so the limit strikes in the middle of a
    // line while earlier blocks are already in the file.
    const std::string series = series_of(3000);
    const auto complete = run_without_fault(series);
    const station_directory s(series, true);
    const std::size_t kept_records = 1600;
    run_options options;
    options.file_size_limit = static_cast<long long>(header_bytes + kept_records * record_bytes + 300);
    const auto result = testing::run_o3_avk(s.dir, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "o3_avk: error: file o3_avk_output.dat, line 1606: cannot write the line: File too large "
              "(1605 lines were written before it); o3_avk_output.dat is unchanged\n");
    EXPECT_EQ(result.out, complete.console.substr(0, kept_records * progress_bytes));
    EXPECT_EQ(testing::directory_entries(s.dir.path()), s.before);
}

TEST(OutputFault, AFailingConsoleCostsNoOutputRecord) {
    const std::string series = series_of(3000);
    const auto complete = run_without_fault(series);
    struct console_case {
        console_kind console;
        int status;
        const char* err;
    };
    const console_case cases[] = {
        {console_kind::device_full, 1,
         "o3_avk: error: standard output: cannot write the progress lines: No space left on device (the "
         "first 0 lines reached it); o3_avk_output.dat is complete with its 3000 records\n"},
        {console_kind::broken_pipe, 1,
         "o3_avk: error: standard output: cannot write the progress lines: Broken pipe (the first 0 lines "
         "reached it); o3_avk_output.dat is complete with its 3000 records\n"},
        // A closed descriptor 1 gets the null device: no progress line lands in the output.
        {console_kind::closed, 0, ""},
    };
    for (const console_case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.console));
        const station_directory s(series, false);
        run_options options;
        options.console = c.console;
        const auto result = testing::run_o3_avk(s.dir, options);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(testing::directory_entries(s.dir.path()), complete.files);
    }
}

// Waits until the run writes its output under the temporary name.
bool temporary_output_appears(const fs::path& dir) {
    for (int i = 0; i < 300000; ++i) {  // up to a minute: set-up is slow under the sanitizers
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.path().filename().string().rfind("o3_avk_output.dat.tmp.", 0) == 0) return true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// Runs o3_avk in `dir`, sends it `signal_number` once it writes its output,
// and waits for its end.
testing::run_result run_stopped_mid_way(const test_directory& dir, const run_options& options, int signal_number) {
    testing::running_program run(O3AVK_EXECUTABLE, dir.path(), options);
    EXPECT_TRUE(temporary_output_appears(dir.path()));
    ::kill(run.pid(), signal_number);
    return run.finish();
}

TEST(OutputFault, AStoppedRunLeavesTheEarlierOutputAndNoTemporaryFile) {
    const std::string series = series_of(60000);
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        const station_directory s(series, true);
        const auto result = run_stopped_mid_way(s.dir, on_one_thread(), signal_number);
        EXPECT_EQ(result.status, 128 + signal_number);
        EXPECT_EQ(result.err, std::string("o3_avk: stopped by SIG") + sigabbrev_np(signal_number) +
                                  "; the files it had not finished were removed, the earlier ones stay\n");
        EXPECT_EQ(testing::directory_entries(s.dir.path()), s.before);
    }
}

// The exit status says which output is in place: 128 + n only ever with the
// earlier output untouched, 0 only with the new one complete, whenever the
// signal arrives: at a delay spread over the run, or right after the output
// took its name.
TEST(OutputFault, AStopSignalNeverTurnsAnInstalledOutputIntoAFailure) {
    const std::string series = series_of(600);
    const auto complete = run_without_fault(series);
    constexpr int trials = 40;
    int installed_then_signalled = 0;
    for (int trial = 0; trial < trials; ++trial) {
        const station_directory s(series, true);
        const test_directory& dir = s.dir;
        testing::running_program run(O3AVK_EXECUTABLE, dir.path(), on_one_thread());
        if (trial % 2 == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(1000 * trial));
        } else {
            // Until the new output has taken its name (seen by its size,
            // should the temporary file come and go between two looks).
            const auto installed = [&] {
                std::error_code error;
                const auto size = fs::file_size(dir.file("o3_avk_output.dat"), error);
                return !error && size != sizeof earlier_output - 1;
            };
            while (!installed()) {
            }
            ++installed_then_signalled;
        }
        ::kill(run.pid(), SIGTERM);
        const auto result = run.finish();
        if (result.status == 0) {
            EXPECT_EQ(testing::directory_entries(dir.path()), complete.files) << "trial " << trial;
        } else {
            EXPECT_EQ(result.status, 128 + SIGTERM) << "trial " << trial;
            EXPECT_EQ(testing::directory_entries(dir.path()), s.before) << "trial " << trial;
        }
    }
    EXPECT_EQ(installed_then_signalled, trials / 2);
}

// A stop signal ignored when the program starts (nohup, a parent that
// ignores SIGINT) stays ignored: the run goes on to its end.
TEST(OutputFault, AStopSignalIgnoredAtStartStaysIgnored) {
    const std::string series = series_of(20000);
    const auto complete = run_without_fault(series);
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        const station_directory s(series, false);
        run_options options = on_one_thread();
        options.ignored_signals = {signal_number};
        const auto result = run_stopped_mid_way(s.dir, options, signal_number);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(testing::directory_entries(s.dir.path()), complete.files);
    }
}

// A console whose reader is gone, SIGPIPE at its default: the console's last
// lines go out before the output takes its name, so the run dies first and
// the earlier output stays.
TEST(OutputFault, AClosedConsoleThatKillsTheRunLeavesTheEarlierOutput) {
    for (const int records : {5, 3000}) {
        SCOPED_TRACE(records);
        const station_directory s(series_of(records), true);
        run_options options;
        options.console = console_kind::broken_pipe_killing;
        const auto result = testing::run_o3_avk(s.dir, options);
        EXPECT_EQ(result.status, 128 + SIGPIPE);
        EXPECT_EQ(testing::directory_entries(s.dir.path()), s.before);
    }
}

// An existing output its owner protected against writing is not replaced:
// one without any write permission, also for root (whom access() lets write
// anything), and one that the user running the program may not write.
TEST(OutputFault, AWriteProtectedOutputIsNotReplacedAlsoForRoot) {
    struct protection_case {
        fs::perms mode;
        bool unprivileged;
    };
    const fs::perms read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const protection_case cases[] = {
        {read_only, false},
        {read_only, true},
        {read_only | fs::perms::owner_write, true},  // root's file: the user nobody may not write it
    };
    for (const protection_case& c : cases) {
        if (c.unprivileged && (c.mode & fs::perms::owner_write) != fs::perms::none && ::geteuid() != 0) continue;
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.mode) << (c.unprivileged ? " as nobody" : ""));
        test_directory dir;
        testing::write_station_inputs(dir, "1", series_of(10));
        dir.write("o3_avk_output.dat", earlier_output);
        fs::permissions(dir.file("o3_avk_output.dat"), c.mode);
        fs::permissions(dir.path(), fs::perms::all);
        const auto before = testing::directory_entries(dir.path());
        run_options options;
        options.unprivileged = c.unprivileged;
        const auto result = testing::run_o3_avk(dir, options);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err,
                  "o3_avk: error: file o3_avk_output.dat: the output file is write-protected; it stays unchanged\n");
        EXPECT_EQ(testing::directory_entries(dir.path()), before);
        EXPECT_EQ(fs::status(dir.file("o3_avk_output.dat")).permissions(), c.mode);
    }
}

std::string this_host() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

// Sets a file's modification time `seconds` from now.
void age_file(const fs::path& path, double seconds) {
    const fs::file_time_type now = fs::file_time_type::clock::now();
    fs::last_write_time(path, now + std::chrono::duration_cast<fs::file_time_type::duration>(
                                        std::chrono::duration<double>(seconds)));
}

// A run killed outright (SIGKILL, or a signal no handler takes) leaves its
// temporary file; the next run removes those whose writer is provably gone
// (this boot, this PID namespace, no such process, last changed before the
// run started) and no other. A name of an earlier version's form is removed
// only with this host's exact name and a day old.
TEST(OutputFault, TheNextRunRemovesTheTemporaryFilesOfKilledRunsAndNoOthers) {
    const std::string series = series_of(20000);
    const auto complete = run_without_fault(series);
    const station_directory s(series, false);
    const test_directory& dir = s.dir;
    for (const int signal_number : {SIGKILL, SIGQUIT, SIGUSR1}) {
        EXPECT_EQ(run_stopped_mid_way(dir, on_one_thread(), signal_number).status, 128 + signal_number);
    }
    const pid_t gone_pid = ::fork();
    if (gone_pid == 0) ::_exit(0);
    ::waitpid(gone_pid, nullptr, 0);
    const writer_identity& self = this_writer();
    ASSERT_FALSE(self.boot.empty() || self.pid_namespace.empty()) << "no /proc: the identity is unknown";
    const std::string gone = std::to_string(gone_pid), alive = std::to_string(::getpid());
    const std::string current = "o3_avk_output.dat.tmp.", earlier = "o3_avk_output.dat.tmp-";
    const std::string here = current + self.boot + "." + self.pid_namespace + ".";
    constexpr double hour = 3600, day = 24 * hour;
    struct planted {
        std::string name;
        double age;  // seconds before now
        bool removed;
    };
    const planted files[] = {
        {here + gone + ".abcdefgh", hour, true},
        {here + gone + ".abcdefg1", -hour, false},  // changed after the run started
        {here + alive + ".abcdefgh", hour, false},
        {current + std::string(32, 'a') + "." + self.pid_namespace + "." + gone + ".abcdefgh", hour, false},  // another boot
        {current + self.boot + ".4026531999." + gone + ".abcdefgh", hour, false},  // another PID namespace
        {current + "unknown." + gone + ".abcdefgh", day * 2, false},
        {earlier + this_host() + "-" + gone + "-abcdefgh", day * 2, true},
        {earlier + this_host() + "-" + gone + "-abcdefg1", hour, false},  // not a day old
        {earlier + this_host() + "-" + alive + "-abcdefgh", day * 2, false},
        {earlier + this_host() + "-424242-" + gone + "-abcdefgh", day * 2, false},  // the host "HOST-424242"
        {earlier + "elsewhere-" + gone + "-abcdefgh", day * 2, false},
    };
    auto expected = complete.files;
    for (const planted& file : files) {
        dir.write(file.name, "planted");
        age_file(dir.file(file.name), -file.age);
        if (!file.removed) expected[file.name] = "planted";
    }
    const auto result = testing::run_o3_avk(dir);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(testing::directory_entries(dir.path()), expected);
}

// The program started in `dir` through `wrapper` (unshare and its arguments),
// or nothing when the system refuses the wrapper itself.
std::vector<std::string> wrapped(const std::vector<std::string>& wrapper) {
    std::vector<std::string> arguments(wrapper.begin() + 1, wrapper.end());
    arguments.push_back(O3AVK_EXECUTABLE);
    return arguments;
}

bool unshare_works(const std::vector<std::string>& wrapper) {
    if (!fs::exists(wrapper.front())) return false;
    std::vector<std::string> arguments(wrapper.begin() + 1, wrapper.end());
    arguments.push_back("/bin/true");
    test_directory probe;
    return testing::run_program(wrapper.front(), arguments, probe.path()).status == 0;
}

// Two runs in one directory whose writers a name could confuse: hosts whose
// names share a prefix (vm, vm-424242), and a run in a PID namespace of its
// own beside one outside it (either way round). The first run holds its
// temporary file (its console is a pipe nobody reads yet) while the second
// runs from start to end; the second must leave the first's file alone, and
// the first then completes.
TEST(OutputFault, RunsOnHostsOfOnePrefixOrInOtherPidNamespacesKeepEachOthersTemporaryFiles) {
    const std::string series = series_of(20000);  // 800 kB of console: more than a pipe holds
    const auto complete = run_without_fault(series);
    const std::string unshare = "/usr/bin/unshare";
    const std::vector<std::string> on_host_vm = {unshare, "--uts", "sh", "-c", "hostname vm && exec \"$0\""};
    const std::vector<std::string> on_host_vm_424242 = {unshare, "--uts", "sh", "-c", "hostname vm-424242 && exec \"$0\""};
    const std::vector<std::string> in_own_pid_namespace = {unshare, "--pid", "--fork", "--kill-child"};
    const std::vector<std::string> plain = {O3AVK_EXECUTABLE};
    struct pair_case {
        const char* what;
        std::vector<std::string> first, second;
    };
    const pair_case cases[] = {
        {"hosts vm-424242, then vm", on_host_vm_424242, on_host_vm},
        {"outside, then in a PID namespace", plain, in_own_pid_namespace},
        {"in a PID namespace, then outside", in_own_pid_namespace, plain},
    };
    for (const pair_case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto* wrapper : {&c.first, &c.second}) {
            if (wrapper->front() == unshare && !unshare_works(*wrapper)) {
                GTEST_SKIP() << "the system refuses '" << testing::join_lines(*wrapper, " ")
                             << "' (no namespaces for this user or in this container)";
            }
        }
        test_directory dir;
        testing::write_station_inputs(dir, "1", series);
        int console[2];
        ASSERT_EQ(::pipe(console), 0);
        run_options holding;
        holding.console_fd = console[1];
        const auto start = [&](const std::vector<std::string>& wrapper, const run_options& options) {
            if (wrapper.front() != unshare) return std::make_unique<testing::running_program>(O3AVK_EXECUTABLE, dir.path(), options);
            return std::make_unique<testing::running_program>(unshare, dir.path(), options, wrapped(wrapper));
        };
        auto first = start(c.first, holding);
        ::close(console[1]);
        ASSERT_TRUE(temporary_output_appears(dir.path()));
        auto second = start(c.second, {});
        const auto second_result = second->finish();
        EXPECT_EQ(second_result.status, 0) << second_result.err;
        std::thread drain([fd = console[0]] {
            char buffer[1 << 16];
            while (::read(fd, buffer, sizeof buffer) > 0) {
            }
        });
        const auto first_result = first->finish();
        drain.join();
        ::close(console[0]);
        EXPECT_EQ(first_result.status, 0) << first_result.err;
        EXPECT_EQ(first_result.err, "");
        EXPECT_EQ(testing::directory_entries(dir.path()), complete.files);
    }
}

// An output that is a FIFO is written only when a process reads it; without
// one the run is refused at once instead of waiting for ever. A device such
// as /dev/null is written directly.
TEST(OutputFault, AnOutputFifoNeedsAReaderAndADeviceIsWrittenDirectly) {
    const auto complete = run_without_fault(series_of(30));
    const station_directory s(series_of(30), false);
    const test_directory& dir = s.dir;
    ASSERT_EQ(::mkfifo(dir.file("o3_avk_output.dat").c_str(), 0644), 0);
    const auto alone = testing::run_o3_avk(dir);
    EXPECT_EQ(alone.status, 1);
    EXPECT_EQ(alone.err,
              "o3_avk: error: file o3_avk_output.dat: cannot write the output: it is a FIFO that no process reads\n");
    std::string received;
    std::thread reader([&] { received = testing::read_file(dir.file("o3_avk_output.dat")); });
    // The reader may not have opened the FIFO yet: try until the run is read.
    testing::run_result read;
    for (int attempt = 0; attempt < 500; ++attempt) {
        read = testing::run_o3_avk(dir);
        if (read.status == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reader.join();
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(received, complete.files.at("o3_avk_output.dat"));
    fs::remove(dir.file("o3_avk_output.dat"));
    fs::create_symlink("/dev/null", dir.file("o3_avk_output.dat"));
    EXPECT_EQ(testing::run_o3_avk(dir).status, 0);
    EXPECT_EQ(fs::read_symlink(dir.file("o3_avk_output.dat")), "/dev/null");
}

TEST(OutputFault, TwoRunsInOneDirectoryNeverMix) {
    const std::string series = series_of(20000);
    const auto complete = run_without_fault(series);
    const station_directory s(series, true);
    testing::running_program first(O3AVK_EXECUTABLE, s.dir.path());
    testing::running_program second(O3AVK_EXECUTABLE, s.dir.path());
    EXPECT_EQ(first.finish().status, 0);
    EXPECT_EQ(second.finish().status, 0);
    EXPECT_EQ(testing::directory_entries(s.dir.path()), complete.files);
}

TEST(OutputFault, ALinkInPlaceOfTheOutputKeepsPointingWhereItPoints) {
    const auto complete = run_without_fault(series_of(30));
    const station_directory s(series_of(30), false);
    const test_directory& dir = s.dir;
    test_directory elsewhere;
    elsewhere.write("kernels.dat", earlier_output);
    const fs::path target = elsewhere.file("kernels.dat");
    fs::create_symlink(target, dir.file("o3_avk_output.dat"));
    const auto result = testing::run_o3_avk(dir);
    EXPECT_EQ(result.status, 0) << result.err;
    auto expected = complete.files;
    expected["o3_avk_output.dat"] = "-> " + target.string();
    EXPECT_EQ(testing::directory_entries(dir.path()), expected);
    EXPECT_EQ(testing::directory_entries(elsewhere.path()),
              (std::map<std::string, std::string>{{"kernels.dat", complete.files.at("o3_avk_output.dat")}}));
}

TEST(OutputFault, ALineLongerThanTheMemoryLimitIsReadInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit allows";
#else
    const std::string records = "2012 15 300\n2013 16 310\n";
    const auto complete = run_without_fault(records + "2014 17 320\n");
    const station_directory s(records + std::string(200 << 20, ' ') + "\n2014 17 320\n", false);
    run_options options = on_one_thread();
    options.memory_limit = 150LL << 20;
    const auto result = testing::run_o3_avk(s.dir, options);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, complete.console);
    EXPECT_EQ(s.dir.read("o3_avk_output.dat"), complete.files.at("o3_avk_output.dat"));
#endif
}

// Below what a run needs, the run ends with a message that names the step
// and its file, never with an abort, and the earlier output stays. (Below a
// few MB the dynamic loader cannot map the libraries: its own message, 127.)
TEST(OutputFault, TooLittleMemoryIsNamedWithTheStepAndItsFile) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit allows";
#else
    const std::string series = series_of(3000);
    int named = 0;
    for (const long long megabytes : {6, 8, 12, 16, 20, 24}) {
        SCOPED_TRACE(::testing::Message() << megabytes << " MB");
        test_directory dir;
        testing::write_station_inputs(dir, "1", series);
        dir.write("o3_avk_output.dat", earlier_output);
        const auto before = testing::directory_entries(dir.path());
        run_options options;
        options.memory_limit = megabytes << 20;
        const auto result = testing::run_o3_avk(dir, options);
        if (result.status == 127 || result.status == 0) continue;
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err.rfind("o3_avk: error: file ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(": out of memory while "), std::string::npos) << result.err;
        named += 1;
        EXPECT_EQ(testing::directory_entries(dir.path()), before);
    }
    EXPECT_GT(named, 0);
#endif
}

// The thread count never decides whether a run can be made: under an
// address-space or an open-file limit where one thread can make the run, any
// number of threads makes it too, with the same bytes (reads done early on
// other threads are done again in turn, and a run the system ran short for
// is made again on one thread before it has shown anything).
TEST(OutputFault, ALimitOneThreadRunsUnderIsOneEveryThreadCountRunsUnder) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit allows";
#else
    const std::string series = series_of(3000);
    const auto complete = run_without_fault(series);
    struct limit_case {
        long long memory_megabytes, open_files;
    };
    std::vector<limit_case> limits;
    for (const long long megabytes : {30, 35, 40, 50, 60, 80, 100, 150, 300, 600}) limits.push_back({megabytes, 0});
    for (const long long files : {5, 6, 7, 8, 10, 12, 16}) limits.push_back({0, files});
    for (const limit_case& limit : limits) {
        for (const char* threads : {"1", "2", "15", "1024"}) {
            SCOPED_TRACE(::testing::Message() << limit.memory_megabytes << " MB, " << limit.open_files << " files, "
                                            << threads << " threads");
            const station_directory s(series, false);
            run_options options;
            options.memory_limit = limit.memory_megabytes << 20;
            options.open_file_limit = limit.open_files;
            options.environment = {std::string("O3AVK_THREADS=") + threads};
            const auto result = testing::run_o3_avk(s.dir, options);
            ASSERT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.out, complete.console);
            EXPECT_EQ(testing::directory_entries(s.dir.path()), complete.files);
        }
    }
#endif
}

}  // namespace
}  // namespace o3avk
