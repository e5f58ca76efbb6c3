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
#include <thread>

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

// Every entry of the directory: a file's bytes, a link's target.
std::map<std::string, std::string> entries(const fs::path& dir) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename();
        found[name] = entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string()
                                         : testing::read_file(entry.path());
    }
    return found;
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
        before = entries(dir.path());
    }
    test_directory dir;
    std::map<std::string, std::string> before;
};

complete_run run_without_fault(const std::string& series) {
    const station_directory s(series, false);
    const auto result = testing::run_o3_avk(s.dir);
    EXPECT_EQ(result.status, 0) << result.err;
    return {entries(s.dir.path()), result.out};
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
    EXPECT_EQ(entries(dir.path()), expected);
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
    EXPECT_EQ(entries(s.dir.path()), s.before);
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
        EXPECT_EQ(entries(s.dir.path()), complete.files);
    }
}

// Waits until the run writes its output under the temporary name.
bool temporary_output_appears(const fs::path& dir) {
    for (int i = 0; i < 300000; ++i) {  // up to a minute: set-up is slow under the sanitizers
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.path().filename().string().rfind("o3_avk_output.dat.tmp-", 0) == 0) return true;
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
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(entries(s.dir.path()), s.before);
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
            EXPECT_EQ(entries(dir.path()), complete.files) << "trial " << trial;
        } else {
            EXPECT_EQ(result.status, 128 + SIGTERM) << "trial " << trial;
            EXPECT_EQ(entries(dir.path()), s.before) << "trial " << trial;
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
        EXPECT_EQ(entries(s.dir.path()), complete.files);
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
        EXPECT_EQ(entries(s.dir.path()), s.before);
    }
}

// An existing output its owner protected against writing is not replaced.
TEST(OutputFault, AWriteProtectedOutputIsNotReplaced) {
    const station_directory s(series_of(10), true);
    const test_directory& dir = s.dir;
    fs::permissions(dir.file("o3_avk_output.dat"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir.path(), fs::perms::all);
    run_options options;
    options.unprivileged = true;  // root may write anything
    const auto result = testing::run_o3_avk(dir, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "o3_avk: error: file o3_avk_output.dat: the output file is write-protected; it stays unchanged\n");
    EXPECT_EQ(entries(dir.path()), s.before);
}

std::string this_host() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

// A run killed outright (SIGKILL, or a signal no handler takes) leaves its
// temporary file; the next run on the host removes those whose process is
// gone, and no other.
TEST(OutputFault, TheNextRunRemovesTheTemporaryFilesOfKilledRuns) {
    const std::string series = series_of(20000);
    const auto complete = run_without_fault(series);
    const station_directory s(series, false);
    const test_directory& dir = s.dir;
    for (const int signal_number : {SIGKILL, SIGQUIT, SIGUSR1}) {
        EXPECT_EQ(run_stopped_mid_way(dir, on_one_thread(), signal_number).status, 128 + signal_number);
    }
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string stem = "o3_avk_output.dat.tmp-";
    const std::string kept[] = {stem + "elsewhere-" + std::to_string(gone) + "-abcdefgh",  // another host
                                stem + this_host() + "-" + std::to_string(::getpid()) + "-abcdefgh"};  // alive
    dir.write(stem + this_host() + "-" + std::to_string(gone) + "-abcdefgh", "abandoned");
    for (const std::string& name : kept) dir.write(name, "kept");
    const auto result = testing::run_o3_avk(dir);
    EXPECT_EQ(result.status, 0) << result.err;
    auto expected = complete.files;
    for (const std::string& name : kept) expected[name] = "kept";
    EXPECT_EQ(entries(dir.path()), expected);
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
    EXPECT_EQ(entries(s.dir.path()), complete.files);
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
    EXPECT_EQ(entries(dir.path()), expected);
    EXPECT_EQ(entries(elsewhere.path()),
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
            EXPECT_EQ(entries(s.dir.path()), complete.files);
        }
    }
#endif
}

}  // namespace
}  // namespace o3avk
