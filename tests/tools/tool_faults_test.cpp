// SPDX-License-Identifier: BSD-3-Clause
// The companion tools under the faults the program holds: streams as input,
// a file-size limit, stop signals, a memory limit, few descriptors, a
// write-protected file. Each ends with status 0 and its file complete, or
// with status 1 (128 + n after a signal) and a message naming the file and
// the cause, the earlier file untouched and no temporary or scratch file
// left anywhere.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/test_directory.h"

namespace o3avk {
namespace {

using testing::run_options;
using testing::test_directory;
namespace fs = std::filesystem;

// An output of 3000 records, made once by the programs themselves.
const std::string& generated_output() {
    static const std::string output = [] {
        test_directory dir;
        EXPECT_EQ(testing::run_program(O3AVK_MAKE_INPUTS, {".", "--records", "3000"}, dir.path()).status, 0);
        EXPECT_EQ(testing::run_o3_avk(dir).status, 0);
        return dir.read("o3_avk_output.dat");
    }();
    return output;
}

// A directory for a tool's run with the output in it, and a scratch
// directory of its own ($TMPDIR) to show that no scratch file is left.
struct tool_bench {
    test_directory dir, scratch;
    tool_bench() { dir.write("o3_avk_output.dat", generated_output()); }
    run_options options() const {
        run_options o;
        o.environment = {"TMPDIR=" + scratch.path().string()};
        return o;
    }
    testing::run_result run(const std::string& tool, const std::vector<std::string>& arguments,
                            run_options o) const {
        o.environment.push_back("TMPDIR=" + scratch.path().string());
        return testing::run_program(tool, arguments, dir.path(), o);
    }
    bool scratch_empty() const { return fs::is_empty(scratch.path()); }
};

// The standard output of a shell command.
std::string command_output(const std::string& command) {
    std::string text;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

// The lines of `text` without those holding any of `left_out`.
std::string without_lines(const std::string& text, const std::vector<std::string>& left_out) {
    std::string kept;
    for (const std::string& line : testing::split_lines(text)) {
        bool drop = false;
        for (const std::string& word : left_out) drop = drop || line.find(word) != std::string::npos;
        if (!drop) kept += line + "\n";
    }
    return kept;
}

// What a tool wrote from one input, as far as it does not name the input:
// the picture without its title (the station is the input's directory), the
// netCDF file as ncdump shows it without the attributes that name the input
// or the time of the export.
struct stream_tool {
    const char* path;
    std::vector<std::string> arguments;  // before the input
    const char* written;
    std::function<std::string(const fs::path&)> content;
};

std::vector<stream_tool> stream_tools() {
    std::vector<stream_tool> tools = {
        {O3AVK_PLOT, {"-o", "got.svg"}, "got.svg",
         [](const fs::path& file) { return without_lines(testing::read_file(file), {"O3 column averaging kernels: station"}); }}};
#ifdef O3AVK_TO_NETCDF
    for (const char* kind : {"--station=OHP", "--harp"}) {
        std::vector<std::string> arguments = {"-o", "got.nc", kind};
        if (std::string(kind) == "--harp") arguments.push_back("--station=OHP");
        tools.push_back({O3AVK_TO_NETCDF, arguments, "got.nc", [](const fs::path& file) {
                             return without_lines(command_output("ncdump '" + file.string() + "'"),
                                                  {"netcdf ", ":history", ":source", "datetime"});
                         }});
    }
#endif
    return tools;
}

// Standard input, /dev/stdin, a path to a pipe and a FIFO give what the file
// gives; a stream that is no output is refused at its first line; no scratch
// copy stays.
TEST(ToolInput, PipesAndFifosAreReadAsStreams) {
    for (const stream_tool& tool : stream_tools()) {
        SCOPED_TRACE(testing::join_lines(tool.arguments, " "));
        tool_bench bench;
        std::vector<std::string> arguments = tool.arguments;
        arguments.push_back("o3_avk_output.dat");
        const auto from_file = bench.run(tool.path, arguments, {});
        ASSERT_EQ(from_file.status, 0) << from_file.err;
        const std::string expected = tool.content(bench.dir.file(tool.written));
        ASSERT_FALSE(expected.empty());
        for (const char* input : {"-", "/dev/stdin", "/dev/fd/0", "fifo"}) {
            SCOPED_TRACE(input);
            fs::remove(bench.dir.file(tool.written));
            std::unique_ptr<testing::fed_stream> stream;
            run_options options;
            if (std::string(input) == "fifo") {
                fs::remove(bench.dir.file("fifo"));
                stream = std::make_unique<testing::fed_stream>(generated_output(), bench.dir.file("fifo"));
            } else {
                stream = std::make_unique<testing::fed_stream>(generated_output());
                options.input_fd = stream->read_end();
            }
            arguments.back() = input;
            const auto result = bench.run(tool.path, arguments, options);
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(tool.content(bench.dir.file(tool.written)), expected);
            EXPECT_TRUE(bench.scratch_empty());
        }
        testing::fed_stream garbage("not an output\n");
        run_options options;
        options.input_fd = garbage.read_end();
        arguments.back() = "-";
        const auto refused = bench.run(tool.path, arguments, options);
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find("error: file standard input, line 1: this is not an o3_avk output header line"),
                  std::string::npos) << refused.err;
        EXPECT_TRUE(bench.scratch_empty());
    }
}

// A missing input is named as missing, also where the tool could not write
// either (a directory the user may not write in).
TEST(ToolInput, AMissingInputIsNamedBeforeWhereTheFileWouldGo) {
    std::vector<std::vector<std::string>> tools = {{O3AVK_PLOT, "none.dat"}};
#ifdef O3AVK_TO_NETCDF
    tools.push_back({O3AVK_TO_NETCDF, "none.dat"});
#endif
    for (const auto& tool : tools) {
        test_directory dir;
        fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
        run_options nobody;
        nobody.unprivileged = true;
        const auto result = testing::run_program(tool[0], {tool[1]}, dir.path(), nobody);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("error: file none.dat: cannot open: No such file or directory"), std::string::npos)
            << result.err;
    }
}

// A directory's entries (and those of the set in it), before and after.
using snapshot = std::map<std::string, std::string>;

snapshot snapshot_of(const fs::path& dir) { return testing::directory_entries(dir); }

// A tool that writes a file, with an earlier file in its place.
struct writing_tool {
    const char* name;
    const char* path;
    std::vector<std::string> arguments;
    const char* written;  // in the directory; a directory for make_inputs
};

// `with_export`: also the export, whose writes and allocations the netCDF
// library makes.
std::vector<writing_tool> writing_tools(bool with_export) {
    std::vector<writing_tool> tools = {
        {"o3_avk_plot", O3AVK_PLOT, {"-o", "earlier.svg"}, "earlier.svg"},
        {"o3_avk_make_inputs", O3AVK_MAKE_INPUTS, {"set", "--force"}, "set"},
    };
#ifdef O3AVK_TO_NETCDF
    if (with_export) {
        tools.push_back({"o3_avk_to_netcdf", O3AVK_TO_NETCDF, {"-o", "earlier.nc"}, "earlier.nc"});
        tools.push_back({"o3_avk_to_netcdf", O3AVK_TO_NETCDF, {"--harp", "-o", "earlier.nc"}, "earlier.nc"});
    }
#endif
    return tools;
}

// The bench with an earlier file (or input set) where the tool writes.
void place_earlier(const tool_bench& bench, const writing_tool& tool) {
    if (std::string(tool.written) == "set") {
        ASSERT_EQ(testing::run_program(O3AVK_MAKE_INPUTS, {"set", "--records", "5"}, bench.dir.path()).status, 0);
    } else {
        bench.dir.write(tool.written, "an earlier file");
    }
}

snapshot everything(const tool_bench& bench) {
    snapshot s = snapshot_of(bench.dir.path());
    if (fs::is_directory(bench.dir.file("set"))) {
        for (const auto& [name, bytes] : testing::directory_entries(bench.dir.file("set"))) s["set/" + name] = bytes;
    }
    return s;
}

// Each tool run under each value of one limit, over the earlier files it
// would replace. `failed` looks at a run and says whether it failed (a
// complete file, or the dynamic loader's own failure before the tool starts,
// say no); a failed run must leave what was there before and no scratch file.
void for_each_limited_run(const std::vector<writing_tool>& tools, std::initializer_list<long long> values,
                          long long run_options::*limit, const char* unit,
                          const std::function<bool(const writing_tool&, const testing::run_result&)>& failed) {
    for (const writing_tool& tool : tools) {
        for (const long long value : values) {
            SCOPED_TRACE(testing::join_lines(tool.arguments, " ") + ", " + std::to_string(value) + " " + unit);
            tool_bench bench;
            ASSERT_NO_FATAL_FAILURE(place_earlier(bench, tool));
            const snapshot before = everything(bench);
            run_options options;
            options.*limit = value;
            if (!failed(tool, bench.run(tool.path, tool.arguments, options))) continue;
            EXPECT_EQ(everything(bench), before);
            EXPECT_TRUE(bench.scratch_empty());
        }
    }
}

TEST(ToolFaults, AFileSizeLimitLeavesTheEarlierFileAndNoTemporaryFile) {
    for_each_limited_run(
        writing_tools(true), {1LL << 12, 1LL << 19}, &run_options::file_size_limit, "bytes",
        [](const writing_tool& tool, const testing::run_result& result) {
            if (result.status == 0) return false;  // small enough for the limit (the picture under 512 kB)
            EXPECT_EQ(result.status, 1) << result.err;
            EXPECT_EQ(result.err.rfind(std::string(tool.name) + ": error: file " + tool.written, 0), 0u) << result.err;
            EXPECT_NE(result.err.find("File too large"), std::string::npos) << result.err;
            EXPECT_NE(result.err.find(std::string(tool.written) + (std::string(tool.written) == "set"
                                                                        ? " is left as it was\n"
                                                                        : " is unchanged\n")),
                      std::string::npos)
                << result.err;
            return true;
        });
}

// Every name the file system accepts can be written, its temporary name
// fitting beside it; a longer one is refused as too long, and nothing is left.
TEST(ToolFaults, EveryAcceptedNameIsWrittenAndALongerOneIsRefusedAsSuch) {
    std::vector<writing_tool> tools = writing_tools(false);
    tools.erase(tools.begin() + 1);  // the input set's names are its own
#ifdef O3AVK_TO_NETCDF
    tools.push_back({"o3_avk_to_netcdf", O3AVK_TO_NETCDF, {"-o"}, ""});
#endif
    for (const writing_tool& tool : tools) {
        for (const std::size_t length : {std::size_t{190}, std::size_t{255}, std::size_t{256}}) {
            SCOPED_TRACE(std::string(tool.name) + ", " + std::to_string(length) + " bytes");
            tool_bench bench;
            const bool picture = tool.path == std::string(O3AVK_PLOT);
            const std::string name = std::string(length - 4, 'n') + (picture ? ".svg" : ".nc4");
            const auto result = bench.run(tool.path, {"-o", name}, {});
            std::size_t entries = 0;
            for ([[maybe_unused]] const auto& entry : fs::directory_iterator(bench.dir.path())) ++entries;
            if (length <= 255) {
                EXPECT_EQ(result.status, 0) << result.err;
                EXPECT_GT(fs::file_size(bench.dir.file(name)), 1000u);
                EXPECT_EQ(entries, 2u);  // the output read and the one written
            } else {
                EXPECT_EQ(result.status, 1);
                EXPECT_EQ(result.err, std::string(tool.name) + ": error: file " + name + ": the file name is 256 "
                                      "bytes long; the file system takes 255 at most\n");
                EXPECT_EQ(entries, 1u);
            }
            EXPECT_TRUE(bench.scratch_empty());
        }
    }
}

// A set made in a directory that did not exist leaves no directory when it fails.
TEST(ToolFaults, AFailedInputSetLeavesNoDirectoryItMade) {
    tool_bench bench;
    run_options options;
    options.file_size_limit = 1 << 12;
    const auto before = snapshot_of(bench.dir.path());
    const auto result = bench.run(O3AVK_MAKE_INPUTS, {"new/station"}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "o3_avk_make_inputs: error: file new/station/o3_avk_lat_01.dat, line 7: cannot write the line: File "
              "too large; new/station is left as it was\n");
    EXPECT_EQ(snapshot_of(bench.dir.path()), before);
}

// Even root does not replace a file without any write permission: with
// --force the whole set is refused and stays as it was.
TEST(ToolFaults, AWriteProtectedFileInAnInputSetKeepsTheWholeSet) {
    tool_bench bench;
    ASSERT_EQ(testing::run_program(O3AVK_MAKE_INPUTS, {"set", "--records", "5"}, bench.dir.path()).status, 0);
    fs::permissions(bench.dir.file("set/input_file_o3_avk.dat"), fs::perms::owner_read);
    const snapshot before = everything(bench);
    const auto result = bench.run(O3AVK_MAKE_INPUTS, {"set", "--force", "--records", "7"}, {});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "o3_avk_make_inputs: error: file set/input_file_o3_avk.dat: the output file is write-protected; it "
              "stays unchanged; set is left as it was\n");
    EXPECT_EQ(everything(bench), before);
}

// Waits until `dir` (which may not exist yet) holds an entry whose name has `part`.
bool entry_appears(const fs::path& dir, const std::string& part) {
    for (int i = 0; i < 300000; ++i) {  // up to a minute: slow under the sanitizers
        std::error_code error;
        for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
            if (it->path().filename().string().find(part) != std::string::npos) return true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

std::string stop_message(const char* program, int signal_number) {
    return std::string(program) + ": stopped by SIG" + sigabbrev_np(signal_number) +
           "; the files it had not finished were removed, the earlier ones stay\n";
}

// A stop signal while the files are being written: the earlier set or file
// stays, every temporary and scratch file goes, a directory made for the set
// too, and the status says so.
TEST(ToolFaults, AStopSignalLeavesWhatWasThereBeforeAndNoTemporaryFile) {
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    for (const int signal_number : signals) {
        SCOPED_TRACE(sigabbrev_np(signal_number));
        // A long series, stopped while the tables are written.
        for (const char* target : {"set", "new/station"}) {
            tool_bench bench;
            if (std::string(target) == "set") {
                ASSERT_EQ(testing::run_program(O3AVK_MAKE_INPUTS, {"set", "--records", "5"}, bench.dir.path()).status, 0);
            }
            const snapshot before = everything(bench);
            testing::running_program run(O3AVK_MAKE_INPUTS, bench.dir.path(), bench.options(),
                                         {target, "--force", "--records", "100000000"});
            ASSERT_TRUE(entry_appears(bench.dir.file(target), ".tmp."));
            ::kill(run.pid(), signal_number);
            const auto result = run.finish();
            EXPECT_EQ(result.status, 128 + signal_number);
            EXPECT_EQ(result.err, stop_message("o3_avk_make_inputs", signal_number));
            EXPECT_EQ(everything(bench), before);
        }
        // A picture of a stream that has not ended: its copy goes.
        {
            tool_bench bench;
            int input[2];
            ASSERT_EQ(::pipe(input), 0);
            run_options options = bench.options();
            options.input_fd = input[0];
            testing::running_program run(O3AVK_PLOT, bench.dir.path(), options, {"-"});
            ::close(input[0]);
            const std::string start = generated_output().substr(0, 100000);
            ASSERT_EQ(::write(input[1], start.data(), start.size()), static_cast<ssize_t>(start.size()));
            ASSERT_TRUE(entry_appears(bench.scratch.path(), "o3avk-scratch.tmp."));
            ::kill(run.pid(), signal_number);
            const auto result = run.finish();
            ::close(input[1]);
            EXPECT_EQ(result.status, 128 + signal_number);
            EXPECT_EQ(result.err, stop_message("o3_avk_plot", signal_number));
            EXPECT_TRUE(bench.scratch_empty());
        }
#ifdef O3AVK_TO_NETCDF
        // A product for a FIFO whose reader does not read: its scratch copy goes.
        {
            tool_bench bench;
            ASSERT_EQ(::mkfifo(bench.dir.file("product.nc").c_str(), 0644), 0);
            const int reader = ::open(bench.dir.file("product.nc").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(reader, 0);
            testing::running_program run(O3AVK_TO_NETCDF, bench.dir.path(), bench.options(),
                                         {"--harp", "-o", "product.nc"});
            ASSERT_TRUE(entry_appears(bench.scratch.path(), "o3avk-scratch.tmp."));
            ::kill(run.pid(), signal_number);
            const auto result = run.finish();
            ::close(reader);
            EXPECT_EQ(result.status, 128 + signal_number);
            EXPECT_EQ(result.err, stop_message("o3_avk_to_netcdf", signal_number));
            EXPECT_TRUE(bench.scratch_empty());
        }
#endif
    }
}

// The scratch copies of entries in `dir`.
std::vector<std::string> scratch_copies(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("o3avk-scratch.tmp.", 0) == 0) names.push_back(name);
    }
    return names;
}

// A tool killed outright (SIGKILL) while it copies a stream leaves the copy;
// the next run of any program removes it, but not the copy of a reader that
// is still at work.
TEST(ToolFaults, AScratchCopyLeftByAKilledToolGoesWithTheNextRunOfAnyProgram) {
    const std::vector<std::vector<std::string>> next_runs = {
        {O3AVK_PLOT, "--version"}, {O3AVK_CHECK, "--version"}, {O3AVK_EXECUTABLE, "--version"}};
    for (const auto& next : next_runs) {
        SCOPED_TRACE(next[0]);
        tool_bench bench;
        int inputs[2][2];
        ASSERT_EQ(::pipe2(inputs[0], O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(inputs[1], O_CLOEXEC), 0);
        std::vector<std::unique_ptr<testing::running_program>> readers;
        const std::string start = generated_output().substr(0, 100000);
        for (auto& input : inputs) {
            run_options options = bench.options();
            options.input_fd = input[0];
            readers.push_back(std::make_unique<testing::running_program>(O3AVK_PLOT, bench.dir.path(), options,
                                                                         std::vector<std::string>{"-"}));
            ::close(input[0]);
            ASSERT_EQ(::write(input[1], start.data(), start.size()), static_cast<ssize_t>(start.size()));
        }
        for (int i = 0; i < 300000 && scratch_copies(bench.scratch.path()).size() < 2; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_EQ(scratch_copies(bench.scratch.path()).size(), 2u);
        const std::string live_pid = "." + std::to_string(readers[1]->pid()) + ".";
        ::kill(readers[0]->pid(), SIGKILL);
        EXPECT_EQ(readers[0]->finish().status, 128 + SIGKILL);
        ::close(inputs[0][1]);
        ASSERT_EQ(scratch_copies(bench.scratch.path()).size(), 2u);  // the killed reader's copy stays for now

        const auto result = bench.run(next[0], {next[1]}, {});
        EXPECT_EQ(result.status, 0) << result.err;
        const auto left = scratch_copies(bench.scratch.path());
        ASSERT_EQ(left.size(), 1u);
        EXPECT_NE(left[0].find(live_pid), std::string::npos) << left[0];  // the live reader's own

        ::close(inputs[1][1]);  // the live reader sees a cut stream, fails and removes its copy
        EXPECT_EQ(readers[1]->finish().status, 1);
        EXPECT_TRUE(bench.scratch_empty());
    }
}

// Under an address-space limit a tool either makes its file or says that it
// ran out of memory, and in which step; never an abort. (The dynamic loader
// failing to map a library before the tool starts is the system's message,
// exit status 127, and counted apart.)
TEST(ToolFaults, AMemoryLimitEndsInTheFileOrANamedShortage) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit allows";
#else
    int shortages = 0;
    for_each_limited_run(
        writing_tools(true), {4LL << 20, 8LL << 20, 16LL << 20, 32LL << 20, 64LL << 20, 128LL << 20},
        &run_options::memory_limit, "bytes of address space",
        [&](const writing_tool& tool, const testing::run_result& result) {
            if (result.status == 127 && result.err.find("error while loading shared libraries") != std::string::npos) {
                return false;
            }
            EXPECT_TRUE(result.status == 0 || result.status == 1) << result.status << ": " << result.err;
            if (result.status == 0) return false;
            EXPECT_EQ(result.err.rfind(std::string(tool.name) + ": error: file ", 0), 0u) << result.err;
            shortages += result.err.find("out of memory while") != std::string::npos;
            return true;
        });
    EXPECT_GT(shortages, 0);
#endif
}

// With few descriptors a tool makes its file or names the one it could not
// open and why.
TEST(ToolFaults, FewDescriptorsEndInTheFileOrANamedFailure) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "UndefinedBehaviorSanitizer's vptr check needs descriptors of its own (a pipe to probe "
                    "memory) and reports every object as invalid without them";
#else
    std::vector<writing_tool> tools = writing_tools(true);
    tools.push_back({"o3_avk_check", O3AVK_CHECK, {"set"}, "set"});
    // 3: the dynamic loader itself finds none.
    for_each_limited_run(
        tools, {4, 5, 6, 8}, &run_options::open_file_limit, "descriptors",
        [](const writing_tool& tool, const testing::run_result& result) {
            if (result.status == 0) return false;
            EXPECT_EQ(result.status, 1) << result.err;
            // The checker reports a file it cannot open among its findings.
            const bool checker = std::string(tool.path) == O3AVK_CHECK;
            const std::string& report = checker ? result.out : result.err;
            if (!checker) {
                EXPECT_EQ(report.rfind(std::string(tool.name) + ": error: ", 0), 0u) << report;
            }
            if (std::string(tool.path) != O3AVK_TO_NETCDF) {  // the netCDF library's causes are the export's own
                EXPECT_NE(report.find("Too many open files"), std::string::npos) << report;
            }
            return true;
        });
#endif
}

TEST(ToolFaults, TheCheckerSaysWhatItCannotReadOrWrite) {
    test_directory dir;
    const auto dash = testing::run_program(O3AVK_CHECK, {"-"}, dir.path());
    EXPECT_EQ(dash.status, 1);
    EXPECT_EQ(dash.err,
              "o3_avk_check: error: file -: the checker reads the input files of a directory, not standard input\n");
    ASSERT_EQ(testing::run_program(O3AVK_MAKE_INPUTS, {".", "--records", "5"}, dir.path()).status, 0);
    run_options full;
    full.console = testing::console_kind::device_full;
    const auto result = testing::run_program(O3AVK_CHECK, {}, dir.path(), full);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "o3_avk_check: error: file standard output: cannot write: No space left on device\n");
}

}  // namespace
}  // namespace o3avk
